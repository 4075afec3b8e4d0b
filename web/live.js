// Holds one WebSocket to the program for as long as this window is open. The program counts these
// sockets and stays while any is open, however seldom the browser lets a hidden or frozen page run
// its timers; the socket closes with its window.
//
// The program also tells every window over this socket of each stored change of the document: a
// text message {"stored": REVISION}, REVISION being what "/api/state" and each successful save
// give in the reply header X-Rev. A save sends the revision it was made on in X-Base-Rev; on one
// the stored document has left, the program answers 409 with {"error": "…"} and the current
// revision in X-Rev, and stores nothing. A message naming the revision this window's own save was
// given is that save's echo. The editor listens (listen) and keeps its document in step.
var Live = (function () {
  "use strict";

  // Gives the liveness address of a page served from host ("127.0.0.1:47954").
  function address(host, token) {
    return "ws://" + host + "/live?token=" + encodeURIComponent(token);
  }

  // Gives the wait in ms before reconnect number n (from 0): 1 s, doubling, at most 30 s.
  function backoff(n) {
    return Math.min(30000, 1000 * Math.pow(2, Math.min(n, 5)));
  }

  // The window's listener to what the program tells it, a message (parsed JSON) at a time.
  var heard = null;
  function listen(fn) { heard = fn; }

  // Opens the socket and opens it again whenever it drops while the window lives on.
  function hold(token) {
    if (typeof WebSocket === "undefined") return;
    var tries = 0;
    function open() {
      var ws;
      try {
        ws = new WebSocket(address(location.host, token));
      } catch (e) {
        setTimeout(open, backoff(tries++));
        return;
      }
      ws.onopen = function () { tries = 0; };
      ws.onmessage = function (ev) {
        var m = null;
        try { m = JSON.parse(ev.data); } catch (e) { m = null; }
        if (m && heard) heard(m);
      };
      ws.onclose = function () { setTimeout(open, backoff(tries++)); };
    }
    open();
  }

  var Live = { address: address, backoff: backoff, hold: hold, listen: listen };
  if (typeof module !== "undefined") module.exports = Live;
  return Live;
})();
