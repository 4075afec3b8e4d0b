// The question bank: every question of every exam, searched through Core's folding, filtered by
// type, subject and class, newest exam first, and copied into the exam being edited.
var Bank = (function () {
  "use strict";

  var C = typeof Core !== "undefined" ? Core : require("./core.js");
  var T = typeof Texts !== "undefined" ? Texts : require("./texts.js");
  // Formulas are set on the page; the pure parts reach it only when they draw a rich question.
  function fx() { return typeof Formula !== "undefined" ? Formula : require("./formula.js"); }
  var MAXQ = C.LIMITS.questions;
  var SEP = "\u0001";

  // ---------- pure parts ----------

  // Gives the texts of a question that a search looks through, fields kept apart so that a
  // search never matches across two of them.
  function fields(q) {
    var parts = [q.text];
    if (q.type === "mc") parts = parts.concat(q.options);
    if (q.type === "fill" || q.type === "open") parts.push(q.answer);
    if (q.type === "match") q.pairs.forEach(function (p) { parts.push(p[0], p[1]); });
    return parts;
  }

  function source(q) { return fields(q).join(SEP); }

  // Gives whether two lists of a question's texts hold the same texts.
  function same(a, b) {
    if (a.length !== b.length) return false;
    for (var i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
    return true;
  }

  // Gives the searchable text of a question, folded.
  function folded(q) { return C.fold(source(q)); }

  // Folding is the costly part of an index, so each question keeps its fold while its texts stay
  // the same, and each exam its entries while its stamp, its list of questions and their number
  // do: every change in the editor stamps its exam. An exam whose stamp moved is looked through
  // again, question by question, and only the questions whose texts changed are folded again.
  var qcache = typeof WeakMap !== "undefined" ? new WeakMap() : null;
  var ecache = typeof WeakMap !== "undefined" ? new WeakMap() : null;

  function entries(e, fresh) {
    var k = ecache && ecache.get(e);
    if (!fresh && k && k.updated === e.updated && k.qs === e.questions && k.n === e.questions.length) return k.list;
    var list = [];
    for (var i = 0; i < e.questions.length; i++) {
      // The fold is kept with the question's own texts, not a joined copy of them, so that the
      // cache of 40,000 questions holds one copy of their words, not two.
      var q = e.questions[i], src = fields(q), c = qcache && qcache.get(q);
      if (!c || !same(c.src, src)) {
        c = { src: src, f: C.fold(src.join(SEP)) };
        if (qcache) qcache.set(q, c);
      }
      list.push({ e: e, q: q, f: c.f });
    }
    if (ecache) ecache.set(e, { updated: e.updated, qs: e.questions, n: e.questions.length, list: list });
    return list;
  }

  // Gives every question of the document as {e, q, f}, newest exam first, each exam's questions in
  // their order.
  // The current exam, the one being edited, is looked through question by question whatever its
  // stamp says.
  function index(doc) {
    var ex = doc.exams.map(function (e, i) { return { e: e, i: i }; });
    ex.sort(function (a, b) { return (b.e.updated - a.e.updated) || (a.i - b.i); });
    var out = [];
    for (var k = 0; k < ex.length; k++) {
      var list = entries(ex[k].e, ex[k].e.id === doc.cur);
      for (var j = 0; j < list.length; j++) out.push(list[j]);
    }
    return out;
  }

  // Gives the entries that match the query and the filters {type, subject, cls}; an empty query
  // matches every question.
  function search(idx, query, f) {
    var s = C.fold(query);
    f = f || {};
    var out = [];
    for (var i = 0; i < idx.length; i++) {
      var x = idx[i];
      if (f.type && x.q.type !== f.type) continue;
      if (f.subject && x.e.subject !== f.subject) continue;
      if (f.cls && x.e.cls !== f.cls) continue;
      if (s && x.f.indexOf(s) < 0) continue;
      out.push(x);
    }
    return out;
  }

  // Gives the subjects and classes that the document's exams name, each once, in order.
  function facets(doc) {
    var sub = [], cls = [];
    doc.exams.forEach(function (e) {
      if (e.subject && sub.indexOf(e.subject) < 0) sub.push(e.subject);
      if (e.cls && cls.indexOf(e.cls) < 0) cls.push(e.cls);
    });
    return { subjects: sub.sort(), classes: cls.sort() };
  }

  // Gives the markup of a question as the printed sheet shows it, with its right answer marked.
  function card(q) {
    // A rich question shows its formulas typeset, as on the sheet.
    var h = "<div class=\"bqt\">" + fx().html(q, q.text || "") +
      (q.points ? " <span class=\"bpt\">" + C.esc(T.bankPoints(q.points)) + "</span>" : "") +
      (q.check ? " <span class=\"qchk-b\">" + C.esc(T.bankCheck) + "</span>" : "") + "</div>";
    if (q.type === "mc") {
      h += "<ul class=\"bopts\">" + q.options.map(function (o, i) {
        return "<li" + (i === q.correct ? " class=\"ok\"" : "") + "><b>" + C.HEBL[i] + "</b> " + fx().html(q, o) + "</li>";
      }).join("") + "</ul>";
    } else if (q.type === "tf") {
      h += "<ul class=\"bopts tf\"><li" + (q.correct ? " class=\"ok\"" : "") + ">☐ " + C.esc(T.bankTrue) + "</li><li" +
        (q.correct ? "" : " class=\"ok\"") + ">☐ " + C.esc(T.bankFalse) + "</li></ul>";
    } else if (q.type === "match") {
      h += "<ul class=\"bopts\">" + q.pairs.map(function (p, i) {
        return "<li>" + (i + 1) + ". " + fx().html(q, p[0]) + " ↔ " + fx().html(q, p[1]) + "</li>";
      }).join("") + "</ul>";
    } else if (q.answer) {
      h += "<div class=\"bans\">" + fx().html(q, q.answer) + "</div>";
    }
    return h;
  }

  // Gives the document with copies of qs placed in exam e, at its end or after the question with
  // id after; each copy has a new id and the same content. Gives {error} and changes nothing when
  // the exam would pass 200 questions.
  function copy(e, qs, after) {
    if (e.questions.length + qs.length > MAXQ) return { error: true };
    var copies = qs.map(function (q) { var c = C.q(q); c.id = C.uid(); return c; });
    var at = -1;
    for (var i = 0; after && i < e.questions.length; i++) if (e.questions[i].id === after) at = i;
    var args = [at < 0 ? e.questions.length : at + 1, 0].concat(copies);
    Array.prototype.splice.apply(e.questions, args);
    return { copies: copies };
  }

  // ---------- the panel ----------

  var H = null, idx = [], hits = [], shown = 50, picked = [], selQ = "", after = "";
  var MORE = 50;

  var CSS = "#bankDlg .dlg{max-width:980px;width:calc(100% - 40px)}" +
    ".bfil{display:grid;grid-template-columns:minmax(0,2fr) repeat(3,minmax(0,1fr));gap:8px;margin:10px 0}" +
    "#bankList{display:flex;flex-direction:column;gap:8px;max-height:calc(100vh - 340px);overflow-y:auto;padding-inline-end:4px}" +
    ".bhit{display:grid;grid-template-columns:28px minmax(0,1fr) auto;gap:6px 10px;align-items:start;padding:10px 12px;border-radius:14px;background:rgba(3,9,26,.32);border:1px solid rgba(195,205,230,.14);content-visibility:auto;contain-intrinsic-size:auto 120px}" +
    ".bhit input{margin-top:4px}.bqt{font-weight:700;overflow-wrap:anywhere}.bpt{font-weight:400;color:var(--mist);font-size:14px}" +
    ".bopts{list-style:none;margin:4px 0 0;padding:0;display:flex;flex-wrap:wrap;gap:2px 18px;font-size:15px}" +
    ".bopts li.ok{color:var(--ok);font-weight:700}.bopts b{color:var(--gold)}.bans{font-size:15px;color:var(--ok)}" +
    ".bmeta{grid-column:2;font-size:13px;color:var(--mist)}.bhit .sbtn{min-height:36px;padding:3px 12px;font-size:14px}" +
    "#bankWhere{margin:8px 0 0}";

  function $(id) { return document.getElementById(id); }

  function build() {
    if ($("bankDlg")) return;
    var st = document.createElement("style");
    st.textContent = CSS;
    document.head.appendChild(st);
    var types = Object.keys(C.TYPES).map(function (k) {
      return "<option value=\"" + k + "\">" + C.esc(C.TYPES[k].icon + " " + C.TYPES[k].label) + "</option>";
    }).join("");
    Base.dialog("bankDlg", T.bankTitle,
      "<div class=\"bfil\"><input type=\"search\" id=\"bankQ\" placeholder=\"" + C.esc(T.bankSearch) + "\" aria-label=\"" + C.esc(T.bankSearch) + "\">" +
      "<select id=\"bankType\" aria-label=\"" + C.esc(T.bankType) + "\"><option value=\"\">" + C.esc(T.bankAllTypes) + "</option>" + types + "</select>" +
      "<select id=\"bankSub\" aria-label=\"" + C.esc(T.bankSubject) + "\"></select><select id=\"bankCls\" aria-label=\"" + C.esc(T.bankClass) + "\"></select></div>" +
      "<p id=\"bankInfo\" class=\"small\" role=\"status\"></p><div id=\"bankList\"></div>" +
      "<p id=\"bankWhere\" class=\"small\"></p>" +
      "<div class=\"foot\"><button type=\"button\" class=\"btn btn--gold\" id=\"bankAdd\" disabled>" + C.esc(T.bankCopyPicked(0)) + "</button>" +
      "<button type=\"button\" class=\"btn\" id=\"bankImp\">" + C.esc(T.bankImport) + "</button>" +
      "<button type=\"button\" class=\"btn\" data-close=\"bankDlg\">" + C.esc(T.bankClose) + "</button></div>");
    $("bankQ").addEventListener("input", find);
    ["bankType", "bankSub", "bankCls"].forEach(function (id) { $(id).addEventListener("change", find); });
    $("bankList").addEventListener("click", onList);
    $("bankList").addEventListener("change", onPick);
    $("bankAdd").addEventListener("click", function () { put(picked.slice()); });
    $("bankImp").addEventListener("click", function () { Base.close("bankDlg"); if (typeof Import !== "undefined") Import.open(); });
  }

  function options(id, all, list, keep) {
    var el = $(id);
    el.innerHTML = "<option value=\"\">" + C.esc(all) + "</option>" + list.map(function (v) {
      return "<option value=\"" + C.esc(v) + "\">" + C.esc(v) + "</option>";
    }).join("");
    el.value = list.indexOf(keep) >= 0 ? keep : "";
  }

  function where() {
    var e = H.cur();
    if (!e) { $("bankWhere").textContent = T.bankNoExam; return; }
    var i = -1;
    for (var k = 0; k < e.questions.length; k++) if (e.questions[k].id === after) i = k;
    $("bankWhere").textContent = i >= 0 ? T.bankWhereAfter(e.title, i + 1) : T.bankWhereEnd(e.title);
  }

  function draw() {
    var h = "";
    for (var i = 0; i < hits.length && i < shown; i++) {
      var x = hits[i], e = x.e;
      var meta = [e.title];
      if (e.date) meta.push(C.dShow(e.date));
      meta.push(C.TYPES[x.q.type].icon + " " + C.TYPES[x.q.type].label);
      h += "<div class=\"bhit\"><input type=\"checkbox\" data-bk=\"" + i + "\" aria-label=\"" + C.esc(T.bankPick) + "\"" +
        (picked.indexOf(x.q) >= 0 ? " checked" : "") + "><div>" + card(x.q) + "</div>" +
        "<button type=\"button\" class=\"btn sbtn\" data-bcopy=\"" + i + "\">" + C.esc(T.bankCopy) + "</button>" +
        "<div class=\"bmeta\">" + C.esc(meta.join(" · ")) + "</div></div>";
    }
    if (hits.length > shown) h += "<button type=\"button\" class=\"btn\" id=\"bankMore\">" + C.esc(T.bankMore) + "</button>";
    $("bankList").innerHTML = h || "<p class=\"small\">" + C.esc(T.bankNone) + "</p>";
    fx().typeset(document, window);
    $("bankInfo").textContent = T.bankFound(hits.length);
    $("bankAdd").disabled = !picked.length || !H.cur();
    $("bankAdd").textContent = T.bankCopyPicked(picked.length);
  }

  function find() {
    hits = search(idx, $("bankQ").value, { type: $("bankType").value, subject: $("bankSub").value, cls: $("bankCls").value });
    shown = MORE;
    draw();
  }

  function onPick(ev) {
    var el = ev.target;
    if (!el.hasAttribute("data-bk")) return;
    var q = hits[+el.getAttribute("data-bk")].q, i = picked.indexOf(q);
    if (el.checked && i < 0) picked.push(q);
    if (!el.checked && i >= 0) picked.splice(i, 1);
    $("bankAdd").disabled = !picked.length || !H.cur();
    $("bankAdd").textContent = T.bankCopyPicked(picked.length);
  }

  function onList(ev) {
    var b = ev.target.closest && ev.target.closest("button");
    if (!b) return;
    if (b.id === "bankMore") { shown += MORE; draw(); return; }
    if (b.hasAttribute("data-bcopy")) put([hits[+b.getAttribute("data-bcopy")].q]);
  }

  function put(qs) {
    var e = H.cur();
    if (!e) { Base.toast(T.bankNoExam, null, true); return; }
    if (!qs.length) return;
    var r = null;
    // The editor may run the change as one step of its own (its undo); without that, it just runs.
    (H.change || function (fn) { fn(); })(function () {
      r = copy(e, qs, after);
      return !r.error;
    }, false);
    if (r.error) { Base.toast(H.full, null, true); return; }
    after = r.copies[r.copies.length - 1].id;
    picked = [];
    H.save();
    H.draw();
    idx = index(H.doc());
    find();
    where();
    Base.toast(T.bankCopied(r.copies.length));
  }

  // Opens the bank over the document as it is now.
  function open() {
    build();
    var d = H.doc(), f = facets(d);
    options("bankSub", T.bankAllSubjects, f.subjects, $("bankSub").value);
    options("bankCls", T.bankAllClasses, f.classes, $("bankCls").value);
    idx = index(d);
    picked = [];
    after = selQ;
    where();
    find();
    Base.open("bankDlg");
  }

  // Folds every exam's questions a slice at a time while the page is idle, so that the first
  // opening of the bank finds them folded: folding 40,000 questions at once takes a third of a
  // second. Questions that change later are refolded alone, when the bank next opens.
  function warm() {
    var d = H.doc(), i = 0;
    if (!d.exams.length) { setTimeout(warm, 5000); return; }
    var idle = window.requestIdleCallback || function (f) { return setTimeout(function () { f({ timeRemaining: function () { return 8; } }); }, 50); };
    function slice(dl) {
      var list = H.doc().exams;
      while (i < list.length && dl.timeRemaining() > 1) entries(list[i++]);
      if (i < list.length) idle(slice);
    }
    idle(slice);
  }

  // Wires the bank to the editor: h gives the document (doc), the current exam (cur), save, a
  // full redraw (draw) and the message of a full exam (full); and may give change(fn, whole),
  // which runs fn as one step of the editor's own (undo), fn giving false when it changed nothing
  // and whole telling that more than the current exam changes.
  function hook(h) {
    H = h;
    var b = $("bankBtn");
    if (b) b.addEventListener("click", open);
    setTimeout(warm, 3000);
    // The question card last worked on is where copies go; a field outside the cards sends them
    // to the end again.
    var ed = $("editor");
    if (ed) ed.addEventListener("focusin", function (ev) {
      var c = ev.target.closest && ev.target.closest("[data-q]");
      selQ = c ? c.getAttribute("data-q") : "";
    });
  }

  return { folded: folded, index: index, search: search, facets: facets, card: card, copy: copy, hook: hook, open: open };
})();
if (typeof module !== "undefined") module.exports = Bank;
