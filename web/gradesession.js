// Keeps a grading session as the teacher works: from the first reading the session, with the
// small crops its review shows, is stored as a file of its own and replaced after every change;
// opening the screen for an exam offers its stored sessions, newest first.
/* global Core, Base, Texts, GradeView, ClassList */
var GradeSession = (function () {
  "use strict";

  var T = typeof Texts !== "undefined" ? Texts : require("./texts.js");
  var I = typeof GradeView !== "undefined" ? GradeView : require("./gradeview.js");
  var esc = (typeof Core !== "undefined" ? Core : require("./core.js")).esc;
  var CL = typeof ClassList !== "undefined" ? ClassList : require("./classlist.js");
  // A crop is a small picture the page made itself; anything else in a file is dropped.
  var CROP = /^data:image\/(png|jpeg);base64,[A-Za-z0-9+/]+=*$/, CROPMAX = 2000000;
  // Changes that come close together (typing points) are stored once.
  var WAIT = 500;

  function has(o, k) { return Object.prototype.hasOwnProperty.call(o, k); }

  function newId() {
    var b = new Uint8Array(12), h = "";
    (typeof crypto !== "undefined" ? crypto : require("crypto").webcrypto).getRandomValues(b);
    for (var i = 0; i < b.length; i++) h += (b[i] + 256).toString(16).slice(1);
    return h;
  }

  // Gives the crops of the session's sheets found among the screen's views: the name field and
  // each answer box, by sheet id; the photos themselves are never kept.
  function crops(s, views) {
    var out = {};
    for (var k = 0; k < s.sheets.length; k++) {
      var id = s.sheets[k].id, c = {}, any = false, boxes = {};
      if (typeof views[id + "/name"] === "string") { c.name = views[id + "/name"]; any = true; }
      for (var key in views) {
        if (has(views, key) && key.indexOf(id + "/box/") === 0 && typeof views[key] === "string") {
          boxes[key.slice(id.length + 5)] = views[key];
          any = true;
        }
      }
      c.boxes = boxes;
      if (any) out[id] = c;
    }
    return out;
  }

  // Gives the stored form of a session: what GradeView saves, with the session's id, the time of
  // the save, the crops and the class list. The kind comes first: the program finds its
  // sessions by the head of the file.
  function stored(s, store, views, now) {
    var j = JSON.parse(I.save(s));
    var out = { kind: j.kind, exam: j.exam, session: store.session, saved: now, title: j.title, sheets: j.sheets,
      crops: crops(s, views) };
    if (s.classList) out.classList = s.classList;
    return out;
  }

  // Gives the session of a stored file's text for exam e with its crops as views and its id, or
  // an error text: a damaged file, or one of another exam, is refused.
  function restore(text, e) {
    var got = I.parse(text, e);
    if (got.error) return got;
    var j = JSON.parse(text), views = {}, c = j.crops && typeof j.crops === "object" ? j.crops : {};
    function crop(x) { return typeof x === "string" && x.length <= CROPMAX && CROP.test(x); }
    got.session.sheets.forEach(function (sh) {
      var x = has(c, sh.id) && c[sh.id] && typeof c[sh.id] === "object" ? c[sh.id] : null;
      if (!x) return;
      if (crop(x.name)) views[sh.id + "/name"] = x.name;
      var b = x.boxes && typeof x.boxes === "object" ? x.boxes : {};
      for (var q in b) if (has(b, q) && /^\d+$/.test(q) && crop(b[q])) views[sh.id + "/box/" + q] = b[q];
    });
    if (Array.isArray(j.classList)) got.session.classList = CL.clean(j.classList);
    var id = typeof j.session === "string" && /^[0-9a-f]{8,40}$/.test(j.session) ? j.session : newId();
    return { session: got.session, views: views, id: id };
  }

  // ---- The page: the store of the screen's state st, kept as st.store. ----

  function store(st) {
    return st.store || (st.store = { session: newId(), file: "", where: "", path: "", last: "", timer: null, busy: false, again: false, saves: 0 });
  }

  function el(id) { return document.getElementById(id); }

  // Notes a change of the session: it is stored shortly, once for changes close together.
  function changed(st) {
    var k = store(st);
    if (!st.s.sheets.length && !k.file) return;
    // A session begun here is not to be replaced by a click on the offer of another one.
    var offer = el("grOffer");
    if (offer && offer.firstChild && GradeView.state() === st) offer.textContent = "";
    if (k.timer) return;
    k.timer = setTimeout(function () { k.timer = null; flush(st); }, WAIT);
  }

  function flush(st) {
    var k = store(st);
    if (k.busy) { k.again = true; return; }
    var same = JSON.stringify(stored(st.s, k, st.views, 0));
    if (same === k.last) return;
    k.busy = true;
    Base.api("/api/gradingsave", { exam: st.e.id, session: k.session, title: st.e.title, file: k.file, where: k.where,
      data: stored(st.s, k, st.views, Date.now()) }).then(function (r) {
      k.file = r.file;
      k.where = r.where;
      k.path = r.path;
      k.last = same;
      k.saves++;
      k.error = "";
    }, function (err) {
      k.error = err && err.message ? err.message : String(err);
    }).then(function () {
      k.busy = false;
      status(st);
      if (k.again) { k.again = false; changed(st); }
    });
  }

  // Shows where the session is kept; the sheets stored and the count of saves are the facts a
  // test waits on.
  function status(st) {
    var n = el("grStore"), k = store(st);
    if (!n || GradeView.state() !== st) return;
    n.textContent = k.error ? k.error : !k.path ? "" : (k.where === "data" ? T.gradeKeptData : T.gradeKept) + " ";
    // A path reads left to right inside the Hebrew line.
    if (!k.error && k.path) {
      var p = document.createElement("bdi");
      p.dir = "ltr";
      p.textContent = k.path;
      n.appendChild(p);
    }
    n.className = "small" + (k.error || k.where === "data" ? " bad" : "");
    n.setAttribute("data-saves", String(k.saves));
    n.setAttribute("data-sheets", String(JSON.parse(k.last || "{\"sheets\":[]}").sheets.length));
  }

  // Puts the store's line under the bar and, on a screen with nothing read yet, the offer of the
  // exam's stored sessions, newest first.
  function attach(st) {
    var bar = document.querySelector("#grDlg .grbar");
    if (!bar) return;
    bar.insertAdjacentHTML("afterend", "<div id=\"grStore\" class=\"small\" role=\"status\"></div><div id=\"grOffer\"></div>");
    status(st);
    if (st.s.sheets.length || store(st).file) return;
    Base.api("/api/gradings", { exam: st.e.id }).then(function (r) {
      var list = (r.sessions || []).slice().sort(function (a, b) { return b.saved - a.saved; });
      var box = el("grOffer");
      if (!box || GradeView.state() !== st || st.s.sheets.length || !list.length) return;
      var h = "<p class=\"small\">" + esc(T.gradeStored) + "</p>";
      list.forEach(function (x, i) {
        var when = x.saved ? new Date(x.saved).toLocaleString("he-IL", { dateStyle: "short", timeStyle: "short" }) : "";
        h += "<button type=\"button\" class=\"btn sbtn\" data-offer=\"" + i + "\">" +
          esc(T.gradeOpenStored + " · " + when + " · " + x.sheets + " " + T.gradeSheets) + "</button> ";
      });
      box.innerHTML = h;
      box.addEventListener("click", function (ev) {
        var b = ev.target.closest("[data-offer]");
        if (b) openStored(st, list[+b.getAttribute("data-offer")]);
      });
    }, function () {});
  }

  function openStored(st, x) {
    Base.api("/api/gradingread", { file: x.file, where: x.where }).then(function (r) {
      var got = use(st, r.text);
      if (got.error) { Base.toast(got.error, null, true); return; }
      var k = store(st);
      k.file = x.file;
      k.where = x.where;
      k.path = x.path;
      k.last = JSON.stringify(stored(st.s, k, st.views, 0));
      var box = el("grOffer");
      if (box) box.innerHTML = "";
      status(st);
    }, function (err) { Base.toast(err && err.message ? err.message : String(err), null, true); });
  }

  // Puts a stored session's text into the screen; gives the restore, with its error if refused.
  function use(st, text) {
    var got = restore(text, st.e);
    if (got.error) return got;
    st.s = got.session;
    st.views = got.views;
    st.cur = -1;
    var k = store(st);
    k.session = got.id;
    // A session opened from a file of its own goes on in a file the program chooses.
    k.file = "";
    k.where = "";
    k.path = "";
    I._.draw();
    return got;
  }

  return { stored: stored, restore: restore, crops: crops, changed: changed, attach: attach, use: use };
})();
if (typeof module !== "undefined") module.exports = GradeSession;
