// Keeps the document of a window whose program has gone (started again or upgraded, so that it
// refuses this window's token, or not answering at all) in the browser's own store for the page's
// address, which takes far more than local storage; offers it as a backup file that the browser
// itself downloads, needing no program; and gives it to the next window opened on that address.
var Keep = (function () {
  "use strict";
  var E = Editor, T = Texts, $ = Base.$;
  var DB = "kept", STORE = "docs";
  // The ending of the backup files the program saves, which its backup dialog opens.
  var EXT = ".pellid";
  // This window's entry: each window kept aside is offered on its own.
  var key = Date.now().toString(36) + Math.random().toString(36).slice(2, 8);
  var held = 0;

  // Gives a promise of the store, made on first use.
  function open() {
    return new Promise(function (ok, no) {
      var rq = indexedDB.open(DB, 1);
      rq.onupgradeneeded = function () { rq.result.createObjectStore(STORE); };
      rq.onsuccess = function () { ok(rq.result); };
      rq.onerror = function () { no(rq.error); };
    });
  }

  // Gives a promise of fn's request on the store, run in a transaction of mode.
  function run(mode, fn) {
    return open().then(function (db) {
      return new Promise(function (ok, no) {
        var tx = db.transaction(STORE, mode), rq = fn(tx.objectStore(STORE));
        tx.oncomplete = function () { db.close(); ok(rq && rq.result); };
        tx.onerror = tx.onabort = function () { db.close(); no(tx.error); };
      });
    });
  }

  // Keeps doc as this window's entry, in place of what it kept before. The root element's
  // data-kept counts the times it was kept, for anyone watching the page.
  function hold(doc) {
    var text = JSON.stringify(doc);
    return run("readwrite", function (s) { return s.put(text, key); }).then(function () {
      document.documentElement.dataset.kept = String(++held);
    }, function (e) {
      Base.toast(T.saveFailed(e && e.message ? e.message : T.failed), null, true);
    });
  }

  // Gives the document as a backup file through the browser's own download.
  function download(doc) {
    var a = document.createElement("a");
    a.href = URL.createObjectURL(new Blob([JSON.stringify(doc)], { type: "application/json" }));
    a.download = T.backupName + EXT;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(function () { URL.revokeObjectURL(a.href); }, 60000);
  }

  var box = null;
  // The window can save no more: keeps doc and says so, with the backup file and a fresh window
  // of the program (the page's own address, which the program now running answers) at hand.
  function orphan(doc) {
    hold(doc);
    if (!box) {
      box = Base.dialog("keptDlg", T.keptTitle,
        "<p id=\"keptText\"></p><div class=\"foot\"><button type=\"button\" class=\"btn btn--gold\" id=\"keptSave\"></button>" +
        "<button type=\"button\" class=\"btn\" id=\"keptOpen\"></button></div>");
      $("keptText").textContent = T.keptText;
      $("keptSave").textContent = T.keptBackup;
      $("keptOpen").textContent = T.keptReopen;
      $("keptSave").addEventListener("click", function () { download(E.D); });
      $("keptOpen").addEventListener("click", function () {
        Doc.whole();
        hold(E.D).then(function () { location.assign(location.origin + "/"); });
      });
    }
    Base.open("keptDlg");
  }

  // Asks, one after another, what to do with each document that windows of an earlier run kept
  // aside (the question a backup file gets), and forgets each once it has been answered.
  function offer() {
    if (typeof indexedDB === "undefined") return;
    var found = [];
    run("readonly", function (s) {
      var rq = s.openCursor();
      rq.onsuccess = function () {
        var c = rq.result;
        if (!c) return;
        if (c.key !== key) found.push({ key: c.key, text: c.value });
        c.continue();
      };
      return null;
    }).then(function () { ask(found); }, function () { /* a store that cannot be read keeps nothing to give */ });
  }

  function forget(k) { return run("readwrite", function (s) { return s.delete(k); }); }

  function ask(list) {
    var f = list.shift();
    if (!f) return;
    var d = null;
    try { d = JSON.parse(f.text); } catch (e) { d = null; }
    if (!d || !Core.normalize(d).exams.length) { forget(f.key).then(function () { ask(list); }); return; }
    Outputs.restore(d, T.inKept, function () {
      forget(f.key).then(function () { ask(list); });
    });
  }

  return { hold: hold, orphan: orphan, offer: offer, download: download };
})();
