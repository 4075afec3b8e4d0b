var TOKEN = "__TOKEN__";
// The window shell: server calls with the token, messages, the busy overlay, dialogs and their
// keyboard and focus rules, the first-run terms, the update notice and the announcement bar.
var Base = (function () {
  var T = Texts;
  var GONE = T.gone;
  var FAILED = T.failed;
  var SITE = "@SITE_URL@";
  // The elements that had the focus when each open dialog was opened, last opened on top.
  var stack = [];
  var toastTimer = 0;
  // The last reply of the news endpoint; its ads shrink as the user dismisses them.
  var news = null;

  function noop() {}

  // Gives the element with that id.
  function $(id) { return document.getElementById(id); }

  // Gives a promise of the server's JSON reply; a failure carries only the message the user reads.
  // keep asks the browser to finish the request even if the page is going away.
  function api(path, body, keep) {
    var opt = { method: body === undefined ? "GET" : "POST",
                headers: { "X-Token": TOKEN, "Content-Type": "application/json" } };
    if (body !== undefined) opt.body = JSON.stringify(body);
    // The browser refuses keep-alive bodies above 64 KiB; a bigger one goes as an ordinary request.
    if (keep && (opt.body || "").length < 60000) opt.keepalive = true;
    return reply(fetch(path, opt));
  }

  // Gives a promise of the JSON of the reply that request (a promise of fetch) brings.
  function reply(request) {
    return request.then(function (r) {
      return r.text().then(function (t) { return read(r.ok, t); }, gone);
    }, gone);
  }

  // Gives the JSON of a reply's text; a reply that failed (ok false) throws the message it
  // carries.
  function read(ok, text) {
    var j;
    try { j = JSON.parse(text); } catch (e) { j = {}; }
    if (!ok) {
      var e = new Error(j && typeof j.error === "string" && j.error ? j.error : FAILED);
      // A write refused in a folder: the message says why, and the folder can be opened from it.
      if (j && (j.folder === "output" || j.folder === "data")) e.folder = j.folder;
      throw e;
    }
    return j;
  }

  // Gives the buttons of a failure's message: one that opens the folder a write was refused in,
  // or none.
  function failButtons(e) {
    if (!e || !e.folder) return null;
    var which = e.folder;
    return [[Texts.toFolder, function () { api("/api/folder", { folder: which }).catch(noop); }]];
  }

  function gone() { throw new Error(GONE); }

  function hideToast() {
    clearTimeout(toastTimer);
    toastTimer = 0;
    $("toast").hidden = true;
  }

  // Shows a message; buttons is a list of [label, action]. A new toast replaces the one showing.
  function toast(text, buttons, bad) {
    var box = $("toast"), row = $("toastBtns");
    $("toastText").textContent = text == null ? "" : String(text);
    row.textContent = "";
    (buttons || []).forEach(function (b) {
      var el = document.createElement("button");
      el.type = "button";
      el.className = "btn";
      el.textContent = b[0];
      el.addEventListener("click", function () { hideToast(); b[1](); });
      row.appendChild(el);
    });
    box.classList.toggle("bad", bad === true);
    box.hidden = false;
    clearTimeout(toastTimer);
    toastTimer = setTimeout(hideToast, buttons && buttons.length ? 12000 : 5000);
  }

  function busy(text) {
    $("busyText").textContent = text || T.wait;
    $("busy").hidden = !text;
  }

  function shown(el) { return el.getClientRects().length > 0; }

  // Gives the elements of box that Tab can reach, in document order.
  function reachable(box) {
    var all = box.querySelectorAll("a[href], button, input:not([type=hidden]), select, textarea, [tabindex]");
    return [].filter.call(all, function (el) {
      return !el.disabled && el.tabIndex >= 0 && shown(el);
    });
  }

  // first, when given, is the element to start on: a question that destroys something starts on
  // the harmless answer, so that Enter pressed twice cannot confirm it.
  function open(id, first) {
    var d = $(id);
    stack.push(document.activeElement);
    d.hidden = false;
    if (!first) {
      var all = d.querySelectorAll("input:not([type=hidden]), textarea, select, button:not(.x)");
      for (var i = 0; i < all.length && !first; i++) if (!all[i].disabled && shown(all[i])) first = all[i];
    }
    if (!first) first = d.querySelector("button");
    setTimeout(function () { if (first && !d.hidden) first.focus(); }, 30);
  }

  function close(id) {
    var d = $(id);
    if (!d || d.hidden) return;
    d.hidden = true;
    var back = stack.pop();
    if (back && back.isConnected && typeof back.focus === "function") back.focus();
  }

  // Asks a question; alt is an optional second button, [label, action]. how may say
  // safe: start on "ביטול", for a question whose yes destroys something;
  // keep: the yes button is the gold, harmless one that Enter presses, and alt the one that
  // destroys (red), for a question whose second answer throws work away;
  // more: a third, plain answer, [label, action].
  function ask(title, text, yes, run, alt, how) {
    how = how || {};
    $("askTitle").textContent = title;
    $("askText").textContent = text;
    var y = $("askYes"), b = $("askAlt");
    y.textContent = yes || T.yes;
    y.className = how.keep ? "btn btn--gold" : "btn btn--bad";
    b.className = how.keep ? "btn btn--bad" : "btn btn--gold";
    y.onclick = function () { close("askDlg"); if (run) run(); };
    if (alt) {
      b.textContent = alt[0];
      b.hidden = false;
      b.onclick = function () { close("askDlg"); alt[1](); };
    } else {
      b.hidden = true;
      b.onclick = null;
    }
    var m = $("askMore");
    m.hidden = !how.more;
    m.textContent = how.more ? how.more[0] : "";
    m.onclick = how.more ? function () { close("askDlg"); how.more[1](); } : null;
    open("askDlg", how.safe ? $("askNo") : null);
  }

  function firstRunShows() { return !$("firstRun").hidden; }

  // The about dialog shows the terms; the first start's question shows them when its link is followed.
  function showAbout(first) {
    $("terms").hidden = !!first;
    $("firstRun").hidden = !first;
    $("aboutX").hidden = !!first;
    open("about");
  }

  // The busy indicator is an overlay but not a dialog: neither Escape nor a click takes it away.
  function dialogs() {
    return [].filter.call(document.querySelectorAll(".overlay"), function (o) {
      return !o.hidden && !o.classList.contains("busy");
    });
  }

  function onClick(ev) {
    var t = ev.target;
    if (!t || !t.closest) return;
    var c = t.closest("[data-close]");
    if (c) { close(c.getAttribute("data-close")); return; }
    if (t.classList.contains("overlay") && !t.classList.contains("busy")) {
      if (t.id !== "about") close(t.id);
      return;
    }
    var a = t.closest("a[href]");
    if (a && /^https:\/\//.test(a.getAttribute("href"))) {
      // The program's window is no place to browse: the user's own browser opens it.
      ev.preventDefault();
      api("/api/link", { url: a.getAttribute("href") }).catch(noop);
    }
  }

  // Tab and Shift+Tab go round the top dialog's controls and never out into the page behind it.
  function trap(ev, top) {
    var all = reachable(top);
    if (!all.length) { ev.preventDefault(); return; }
    var at = all.indexOf(document.activeElement);
    var to = at < 0 ? (ev.shiftKey ? all.length - 1 : 0) :
      ev.shiftKey ? (at === 0 ? all.length - 1 : -1) : (at === all.length - 1 ? 0 : -1);
    if (to < 0) return;
    ev.preventDefault();
    all[to].focus();
  }

  function onKey(ev) {
    if (ev.key === "Tab") {
      var up = dialogs();
      if (up.length) trap(ev, up[up.length - 1]);
      return;
    }
    if (ev.key !== "Escape") return;
    var open = dialogs(), top = open[open.length - 1];
    if (top && !(top.id === "about" && firstRunShows())) {
      close(top.id);
      ev.preventDefault();
      ev.stopPropagation();
      return;
    }
    if (!$("toast").hidden) hideToast();
  }

  // Keeps the server up while the window is open.
  function alive() { fetch("/alive", { cache: "no-store" }).catch(noop); }

  // Shows the first-run terms when they were not yet accepted, keeps the server up and gives a
  // promise of the server's state. state, when given, is a promise of the reply to /api/state
  // that the page asked for its own way, its ok and text; it fails when the server could not be
  // reached.
  function start(text, onReady, state) {
    $("aboutText").textContent = text;
    $("terms").textContent = "";
    T.terms.forEach(function (t) {
      var p = document.createElement("p");
      p.textContent = t;
      $("terms").appendChild(p);
    });
    setInterval(alive, 5000);
    if (typeof Live !== "undefined") Live.hold(TOKEN);
    var got = state ? state.then(function (m) { return read(m.ok, m.text); }, gone) : api("/api/state");
    return got.then(function (st) {
      $("startBtn").onclick = function () {
        api("/api/accept", {}).catch(noop);
        close("about");
        if (onReady && typeof onReady.firstRunDone === "function") onReady.firstRunDone();
      };
      if (!st || !st.prefs || st.prefs.accepted !== true) showAbout(true);
      setTimeout(function () { checkUpdates(true); }, 1500);
      return st;
    });
  }

  function link(url) { api("/api/link", { url: url }).catch(noop); }

  function checkUpdates(quiet) {
    var out = $("updText");
    if (!quiet) { out.hidden = false; out.textContent = T.checking; }
    return api("/api/news").then(function (n) {
      news = n || {};
      if (!Array.isArray(news.ads)) news.ads = [];
      if (!quiet) {
        if (news.error) out.textContent = T.checkFailedOffline;
        else if (news.newer === true) out.textContent = T.newer(news.latest, news.notes);
        else out.textContent = T.newest;
      }
      if (news.newer === true) {
        var url = news.url;
        if (!quiet) {
          var b = document.createElement("button");
          b.type = "button";
          b.className = "btn btn--gold";
          b.textContent = T.downloadNewer;
          b.addEventListener("click", function () { link(url); });
          out.appendChild(document.createElement("br"));
          out.appendChild(b);
        } else {
          toast(T.newerNotice(news.latest), [[T.download, function () { link(url); }]]);
        }
      }
      showAd();
    }, function () {
      if (!quiet) out.textContent = T.checkFailed;
    });
  }

  function showAd() {
    var bar = $("news");
    if (!bar) return;
    if (!news || !news.ads || !news.ads.length) { bar.hidden = true; return; }
    var ad = news.ads[0] || {};
    bar.textContent = "";
    var ico = document.createElement("span");
    ico.className = "ico";
    ico.textContent = "📣";
    var p = document.createElement("p");
    if (ad.title) {
      var b = document.createElement("b");
      b.textContent = ad.title;
      p.appendChild(b);
      p.appendChild(document.createTextNode(" "));
    }
    p.appendChild(document.createTextNode(ad.text == null ? "" : String(ad.text)));
    bar.appendChild(ico);
    bar.appendChild(p);
    if (ad.link) {
      var go = document.createElement("button");
      go.type = "button";
      go.className = "btn btn--gold tbtn";
      go.textContent = ad.label || T.adMore;
      go.addEventListener("click", function () { link(ad.link); });
      bar.appendChild(go);
    }
    var x = document.createElement("button");
    x.type = "button";
    x.className = "x";
    x.setAttribute("aria-label", T.adClose);
    x.textContent = "×";
    x.addEventListener("click", function () {
      api("/api/adseen", { id: ad.id }).catch(noop);
      news.ads.shift();
      showAd();
    });
    bar.appendChild(x);
    bar.hidden = false;
  }

  function wire() {
    document.addEventListener("click", onClick);
    document.addEventListener("keydown", onKey);
    $("toastX").addEventListener("click", hideToast);
    $("aboutX").addEventListener("click", function () { close("about"); });
    $("agree").addEventListener("change", function () { $("startBtn").disabled = !this.checked; });
    // Following the link reads the terms; it does not tick the box of the label it stands in.
    $("termsLink").addEventListener("click", function (ev) {
      ev.preventDefault();
      $("terms").hidden = false;
      $("terms").scrollIntoView({ block: "nearest" });
    });
    $("siteBtn").addEventListener("click", function () { link(SITE); });
    $("updBtn").addEventListener("click", function () { checkUpdates(false); });
  }
  if (typeof document !== "undefined" && document.getElementById("toast")) wire();

  // Gives a new modal dialog in the shell's own frame, added to the page hidden: the close button,
  // the title that names it, then inner, markup the caller builds with every user text escaped.
  function dialog(id, title, inner) {
    var d = document.createElement("div");
    d.id = id;
    d.className = "overlay";
    d.hidden = true;
    d.innerHTML = "<div class=\"dlg\" role=\"dialog\" aria-modal=\"true\" aria-labelledby=\"" + id + "T\">" +
      "<button type=\"button\" class=\"x\" data-close=\"" + id + "\" aria-label=\"" + T.close + "\">×</button>" +
      "<h2 id=\"" + id + "T\"></h2>" + inner + "</div>";
    d.querySelector("h2").textContent = title;
    document.body.appendChild(d);
    return d;
  }

  return { $: $, api: api, toast: toast, busy: busy, open: open, close: close, ask: ask, dialog: dialog,
           showAbout: showAbout, start: start, checkUpdates: checkUpdates, showAd: showAd,
           dialogs: dialogs, failButtons: failButtons };
})();
if (typeof module !== "undefined") module.exports = Base;
