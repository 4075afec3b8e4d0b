// The grading screen itself (page only): its dialog built once, drawn again as readings come,
// the teacher's clicks and typing turned into corrections, and the session and CSV saved. The
// features of their own files (the kept session, the class list, the spreadsheet, grading by
// question) attach to the dialog each time it is built.
/* global Core, Base, Texts, GradeSession, ClassList, GradeXlsx, GradeByQuestion */
(function (I) {
  "use strict";

  var T = typeof Texts !== "undefined" ? Texts : require("./texts.js");
  var esc = (typeof Core !== "undefined" ? Core : require("./core.js")).esc;

  var CSS = ".grwide{max-width:min(1400px,100%)!important;width:100%}" +
    ".grbar{display:flex;flex-wrap:wrap;gap:8px;align-items:center;margin-bottom:10px}" +
    ".grmain{display:grid;grid-template-columns:220px 1fr;gap:12px}" +
    ".grlist{display:flex;flex-direction:column;gap:4px;max-height:70vh;overflow:auto}" +
    ".grs{display:grid;grid-template-columns:1fr 300px;gap:12px}" +
    ".grimg{position:relative}.grimg img{width:100%;display:block}" +
    ".grimg svg{position:absolute;inset:0;width:100%;height:100%}" +
    ".grimg circle{fill:none;stroke-width:2;cursor:pointer;stroke:transparent}" +
    ".grimg circle.on{stroke:#1f9d55;stroke-width:3}.grimg circle.dbt{stroke:#e08a00;stroke-width:3}" +
    ".grimg circle.dbt.on{stroke:#e08a00;fill:rgba(224,138,0,.25)}" +
    ".grq{margin:6px 0}.grq.dbt{outline:2px solid #e08a00;border-radius:8px;padding:4px}" +
    ".sug{outline:2px dashed #e08a00}.grname{max-width:100%;background:#fff}" +
    ".grt{border-collapse:collapse;font-size:13px;margin-top:8px}.grt th,.grt td{border:1px solid var(--line);padding:2px 6px}" +
    ".grt tr.wait td{opacity:.75}.grt td.skip{text-decoration:line-through;opacity:.6}.grc{color:var(--mist)}" +
    ".grnote{color:#f0b44c;font-weight:600;margin:4px 0}";

  var st = null;

  // Opens the grading screen for exam e (cleaned), with the session saved before if any.
  function show(e) {
    if (!e.sheet) { Base.toast(T.gradeNoSheet, null, true); return; }
    // Another exam's screen takes the place of this one, and its readers with it.
    if (st && st.e.id !== e.id && st.workers) st.workers.forEach(function (w) { w.terminate(); });
    if (!st || st.e.id !== e.id) st = { e: e, s: I.session(e), views: {}, cur: -1, pages: 0, done: 0, times: [], steps: [], notes: {} };
    var d = document.getElementById("grDlg");
    if (!d) {
      var style = document.createElement("style");
      style.textContent = CSS;
      document.head.appendChild(style);
      d = document.createElement("div");
      d.id = "grDlg";
      d.className = "overlay";
      d.hidden = true;
      document.body.appendChild(d);
      d.addEventListener("click", click);
      d.addEventListener("change", change);
      d.addEventListener("input", input);
    }
    d.innerHTML = "<div class=\"dlg grwide\" role=\"dialog\" aria-modal=\"true\" aria-labelledby=\"grT\">" +
      "<button type=\"button\" class=\"x\" data-close=\"grDlg\" aria-label=\"" + esc(T.gradeClose) + "\">×</button>" +
      "<h2 id=\"grT\">" + esc(T.gradeTitle + " · " + e.title) + "</h2>" +
      "<div class=\"grbar\"><label class=\"btn btn--gold\">" + esc(T.gradeAdd) +
      "<input type=\"file\" id=\"grFiles\" multiple accept=\"image/*,application/pdf,.pdf\" hidden></label>" +
      "<button type=\"button\" class=\"btn\" id=\"grSave\">" + esc(T.gradeSave) + "</button>" +
      "<label class=\"btn\">" + esc(T.gradeOpen) + "<input type=\"file\" id=\"grOpen\" accept=\".json,application/json\" hidden></label>" +
      "<button type=\"button\" class=\"btn\" id=\"grCsv\">" + esc(T.gradeCsv) + "</button>" +
      "<span id=\"grProg\" class=\"small\" role=\"status\"></span></div>" +
      "<div id=\"grMsgs\" class=\"small\"></div><div id=\"grNotes\" class=\"small\"></div><div id=\"grRules\" class=\"grbar\"></div>" +
      "<div class=\"grmain\"><div class=\"grlist\" id=\"grList\"></div><div id=\"grView\"></div></div>" +
      "<div id=\"grTable\"></div><div id=\"grStats\"></div></div>";
    Base.open("grDlg");
    if (I._.warm) I._.warm();
    draw();
    [GradeSession, ClassList, GradeXlsx, GradeByQuestion].forEach(function (x) { x.attach(st); });
  }

  function el(id) { return document.getElementById(id); }

  function draw() {
    var s = st.s, e = st.e;
    if (s.classList) ClassList.match(s);
    el("grList").innerHTML = I.listHTML(s, st.cur);
    if (st.cur < 0 && s.sheets.length) st.cur = I.order(s)[0];
    if (I._.cropsOf) I._.cropsOf(s.sheets[st.cur]);
    el("grView").innerHTML = st.cur >= 0 && s.sheets[st.cur] ? I.reviewHTML(e, s, st.cur, st.views) : "";
    el("grTable").innerHTML = s.sheets.length ? I.tableHTML(e, s) : "";
    el("grStats").innerHTML = s.sheets.length ? I.statsHTML(I.stats(e, s)) : "";
    I._.drawNotes();
    el("grProg").textContent = !st.pages ? "" : st.done < st.pages ? T.gradeReading + " " + st.done + " " + T.gradeOf + " " + st.pages : T.gradeFinished;
    GradeSession.changed(st);
  }

  // Draws again soon, once for many readings that come close together, so that a long PDF does
  // not redraw the whole class after every page.
  function later() {
    if (st.timer) return;
    st.timer = setTimeout(function () { st.timer = null; draw(); }, 250);
  }

  function message(file, text) {
    var p = document.createElement("div");
    p.className = "bad";
    p.textContent = file + ": " + text;
    el("grMsgs").appendChild(p);
  }

  function sheetOf(node) {
    var n = node.closest("[data-sheet]");
    return n ? st.s.sheets[+n.getAttribute("data-sheet")] : null;
  }

  function click(ev) {
    var t = ev.target, sh;
    if (I._.clicked(t)) return;
    var pick = t.closest("[data-pick]");
    if (pick) { st.cur = +pick.getAttribute("data-pick"); draw(); return; }
    var q = t.closest("[data-q]");
    if (q && (sh = sheetOf(q))) {
      // One click settles a question: the bubble or button clicked is the student's answer.
      var qi = +q.getAttribute("data-q"), v = +q.getAttribute("data-v");
      sh.fix[qi] = I.values(sh)[qi] === v && Object.prototype.hasOwnProperty.call(sh.fix, qi) && t.tagName === "circle" ? -1 : v;
      sh.done = false;
      draw();
      return;
    }
    if (t.closest("[data-done]") && (sh = sheetOf(t))) {
      sh.done = true;
      var next = I.order(st.s).filter(function (k) { return !st.s.sheets[k].done; });
      st.cur = next.length ? next[0] : st.cur;
      draw();
      return;
    }
    if (t.id === "grSave") saveSession();
    if (t.id === "grCsv") saveCSV();
  }

  function input(ev) {
    var t = ev.target, sh = sheetOf(t);
    if (!sh) return;
    if (t.hasAttribute("data-name")) sh.name = t.value;
    else if (t.hasAttribute("data-sid")) sh.fix.sid = t.value;
    else if (t.hasAttribute("data-typed")) sh.typed[+t.getAttribute("data-typed")] = t.value === "" ? undefined : +t.value;
    else return;
    sh.done = false;
    el("grTable").innerHTML = I.tableHTML(st.e, st.s);
    GradeSession.changed(st);
  }

  function change(ev) {
    var t = ev.target;
    if (I._.changed(t)) { draw(); return; }
    if (t.id === "grFiles") { I.addFiles(Array.prototype.slice.call(t.files)); t.value = ""; }
    if (t.id === "grOpen" && t.files[0]) {
      var f = t.files[0];
      t.value = "";
      f.text().then(function (text) {
        var got = GradeSession.use(st, text);
        if (got.error) Base.toast(got.error, null, true);
      });
    }
  }

  function saveSession() {
    Base.api("/api/export", { name: T.gradeTitle + " " + st.e.title, ext: ".json",
      text: JSON.stringify(GradeSession.stored(st.s, st.store || {}, st.views, Date.now())) }).then(function () {
      Base.toast(T.gradeSaved);
    }).catch(function (err) { Base.toast(err && err.message ? err.message : String(err), null, true); });
  }

  function saveCSV() {
    Base.api("/api/csv", { name: st.e.title, text: I.csv(st.e, st.s) }).catch(function (err) {
      Base.toast(err && err.message ? err.message : String(err), null, true);
    });
  }

  Object.assign(I, { show: show, state: function () { return st; } });
  Object.assign(I._, { later: later, message: message, draw: draw });
})(typeof GradeView !== "undefined" ? GradeView : require("./gradeview.js"));
