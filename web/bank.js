// The question bank: every question of every exam, searched through Core's folding, filtered by
// type, subject, class and language, newest exam first, and copied into the exam being edited.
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

  // Gives the searchable text of a question, folded.
  function folded(q) { return C.fold(source(q)); }

  // An exam's questions are searched as one string: their folds joined by QSEP, with where each
  // one ends, so that 40,000 questions cost 2,000 strings and one search walks each exam once.
  // Folding is the costly part, so each exam keeps its folds while its stamp, its list of
  // questions and their number stay the same: every change in the editor stamps its exam.
  var QSEP = "\u0002";
  var ecache = typeof WeakMap !== "undefined" ? new WeakMap() : null;

  // Folded Hebrew has no final letters, and folded Latin-1 no capitals, so the 22 letters take the
  // places of the capitals À to Õ: an exam's folds in Hebrew, Latin letters and signs are then
  // kept one byte a character instead of two, half the memory. An exam with any other letter
  // (Arabic, a dash, a Hebrew mark that folding keeps) is kept as it is, and a query is moved the
  // same way before it is looked for in a moved one.
  var NARROW = (function () {
    var m = new Uint8Array(27), at = 0xC0;
    for (var c = 0; c < 27; c++) if ("ךםןףץ".indexOf(String.fromCharCode(0x5D0 + c)) < 0) m[c] = at++;
    return m;
  })();

  // Gives s with its Hebrew letters moved, or null when it holds a character past Latin-1 that is
  // not one of them.
  function narrow(s) {
    var b = new Uint8Array(s.length), out = "";
    for (var i = 0; i < s.length; i++) {
      var c = s.charCodeAt(i);
      if (c > 0xFF && !(c = c >= 0x5D0 && c <= 0x5EA ? NARROW[c - 0x5D0] : 0)) return null;
      b[i] = c;
    }
    for (i = 0; i < b.length; i += 4096) out += String.fromCharCode.apply(null, b.subarray(i, i + 4096));
    return out;
  }

  function foldExam(e) {
    var qs = e.questions, parts = new Array(qs.length), ends = new Int32Array(qs.length), at = 0;
    for (var i = 0; i < qs.length; i++) {
      parts[i] = folded(qs[i]);
      at += parts[i].length;
      ends[i] = at++;
    }
    var f = parts.join(QSEP), nf = narrow(f);
    var k = { updated: e.updated, qs: qs, n: qs.length, f: nf === null ? f : nf, narrow: nf !== null, ends: ends };
    if (ecache) ecache.set(e, k);
    return k;
  }

  function kept(e, fresh) {
    var k = ecache && ecache.get(e);
    return !fresh && k && k.updated === e.updated && k.qs === e.questions && k.n === e.questions.length ? k : null;
  }

  // Gives the index of the document: its exams newest first, each as {e, k} with k its folds, and
  // the number of questions (n). The current exam, the one being edited, is folded again whatever
  // its stamp says. With lazy, the other exams whose folds are not kept are left for fold(), and
  // left counts them.
  function index(doc, lazy) {
    var ex = doc.exams.map(function (e, i) { return { e: e, i: i }; });
    ex.sort(function (a, b) { return (b.e.updated - a.e.updated) || (a.i - b.i); });
    var list = new Array(ex.length), n = 0, left = 0;
    for (var j = 0; j < ex.length; j++) {
      var e = ex[j].e, k = kept(e, e.id === doc.cur);
      if (!k && (!lazy || e.id === doc.cur)) k = foldExam(e);
      if (!k) left++;
      list[j] = { e: e, k: k };
      n += e.questions.length;
    }
    return { exams: list, n: n, left: left };
  }

  // Folds the exams of idx that wait for it, in the order of the hits, until at least min
  // questions are folded; gives how many exams still wait.
  function fold(idx, min) {
    var done = 0;
    for (var j = 0; j < idx.exams.length && idx.left && done < min; j++) {
      var x = idx.exams[j];
      if (x.k) continue;
      x.k = kept(x.e) || foldExam(x.e);
      done += x.k.n;
      idx.left--;
    }
    return idx.left;
  }

  // Gives the questions that match the query and the filters {type, subject, cls, lang} as {e,
  // q}, in the index's order; an empty query matches every question. While exams wait to be
  // folded, a query's hits are those before the first of them, and the list's `more` is true.
  function search(idx, query, f) {
    var s = C.fold(query), ns = narrow(s), out = [];
    f = f || {};
    out.more = false;
    for (var j = 0; j < idx.exams.length; j++) {
      var x = idx.exams[j], e = x.e;
      if (f.subject && e.subject !== f.subject) continue;
      if (f.cls && e.cls !== f.cls) continue;
      if (f.lang && C.langOf(e) !== f.lang) continue;
      if (!s) {
        for (var i = 0; i < e.questions.length; i++) {
          if (!f.type || e.questions[i].type === f.type) out.push({ e: e, q: e.questions[i] });
        }
        continue;
      }
      if (!x.k) { out.more = true; break; }
      var k = x.k, t = k.f, ends = k.ends, qs = k.qs, from = 0, at = 0, p, w = k.narrow ? ns : s;
      // A query with letters that a moved exam cannot hold finds nothing in it.
      if (w === null) continue;
      // Each match is taken in the question it ends in, unless it starts before that question:
      // a match never spans two questions.
      while ((p = t.indexOf(w, from)) >= 0) {
        while (ends[at] < p + w.length) at++;
        var start = at ? ends[at - 1] + 1 : 0;
        if (p < start) { from = p + 1; continue; }
        if (!f.type || qs[at].type === f.type) out.push({ e: e, q: qs[at] });
        if (++at >= k.n) break;
        from = ends[at - 1] + 1;
      }
    }
    return out;
  }

  // Gives the subjects, classes and languages that the document's exams name, each once, in order
  // (the languages in Core's).
  function facets(doc) {
    var sub = [], cls = [], langs = {};
    doc.exams.forEach(function (e) {
      if (e.subject && sub.indexOf(e.subject) < 0) sub.push(e.subject);
      if (e.cls && cls.indexOf(e.cls) < 0) cls.push(e.cls);
      langs[C.langOf(e)] = true;
    });
    return { subjects: sub.sort(), classes: cls.sort(), langs: C.LANGS.filter(function (l) { return langs[l]; }) };
  }

  // Gives the markup of a question as the printed sheet of language l (Hebrew when not given)
  // shows it, with its right answer marked. The editor's own words in it keep their direction.
  function card(q, l) {
    var w = C.words(C.LANGS.indexOf(l) > 0 ? l : "he"), he = w.lang === "he";
    var own = he ? "" : " dir=\"rtl\" lang=\"he\"";
    var tf = he ? [T.bankTrue, T.bankFalse] : w.say("trueFalse").split(" / ");
    // A rich question shows its formulas typeset, as on the sheet.
    var h = "<div class=\"bqt\">" + fx().html(q, q.text || "") +
      (q.points ? " <span class=\"bpt\"" + own + ">" + C.esc(T.bankPoints(q.points)) + "</span>" : "") +
      (q.check ? " <span class=\"qchk-b\"" + own + ">" + C.esc(T.bankCheck) + "</span>" : "") + "</div>";
    if (q.type === "mc") {
      h += "<ul class=\"bopts\">" + q.options.map(function (o, i) {
        return "<li" + (i === q.correct ? " class=\"ok\"" : "") + "><b>" + w.letters[i] + "</b> " + fx().html(q, o) + "</li>";
      }).join("") + "</ul>";
    } else if (q.type === "tf") {
      h += "<ul class=\"bopts tf\"><li" + (q.correct ? " class=\"ok\"" : "") + ">☐ " + C.esc(tf[0]) + "</li><li" +
        (q.correct ? "" : " class=\"ok\"") + ">☐ " + C.esc(tf[1]) + "</li></ul>";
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

  var H = null, idx = null, hits = [], shown = 50, picked = [], selQ = "", after = "", run = 0;
  var MORE = 50;
  // Folding 40,000 questions takes about a third of a second, so the bank folds them when it
  // first opens rather than while the editor is idle (where the folds would take the page's
  // memory whether or not the bank is ever used): SLICE questions as it opens, which is the
  // whole of most documents, then the rest, newest exam first, in tasks of about TASK ms between
  // which the page answers keys and draws.
  var SLICE = 500, TASK = 10;

  // Runs fn as a task of its own: through the page's scheduler where it has one, since nested
  // timers are held back 4 ms each.
  function later(fn) {
    if (typeof scheduler !== "undefined" && scheduler.postTask) scheduler.postTask(fn, { priority: "user-visible" });
    else setTimeout(fn, 0);
  }

  var CSS = "#bankDlg .dlg{max-width:980px;width:calc(100% - 40px)}" +
    ".bfil{display:grid;grid-template-columns:minmax(0,2fr) repeat(3,minmax(0,1fr));gap:8px;margin:10px 0}" +
    ".bfil.langs{grid-template-columns:minmax(0,2fr) repeat(4,minmax(0,1fr))}" +
    "#bankList{display:flex;flex-direction:column;gap:8px;max-height:calc(100vh - 340px);overflow-y:auto;padding-inline-end:4px}" +
    ".bhit{display:grid;grid-template-columns:28px minmax(0,1fr) auto;gap:6px 10px;align-items:start;padding:10px 12px;border-radius:14px;background:rgba(3,9,26,.32);border:1px solid rgba(195,205,230,.14);content-visibility:auto;contain-intrinsic-size:auto 120px}" +
    ".bhit input{margin-top:4px}.bqt{font-weight:700;overflow-wrap:anywhere}.bpt{font-weight:400;color:var(--mist);font-size:14px}" +
    ".bopts{list-style:none;margin:4px 0 0;padding:0;display:flex;flex-wrap:wrap;gap:2px 18px;font-size:15px}" +
    ".bopts li.ok{color:var(--ok);font-weight:700}.bopts b{color:var(--gold)}.bans{font-size:15px;color:var(--ok)}" +
    ".bmeta{grid-column:2;font-size:13px;color:var(--mist)}.bhit .sbtn{min-height:36px;padding:3px 12px;font-size:14px}" +
    ".blang{color:var(--gold)}#bankWhere{margin:8px 0 0}";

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
      "<div class=\"bfil\" id=\"bankFil\"><input type=\"search\" id=\"bankQ\" placeholder=\"" + C.esc(T.bankSearch) + "\" aria-label=\"" + C.esc(T.bankSearch) + "\">" +
      "<select id=\"bankType\" aria-label=\"" + C.esc(T.bankType) + "\"><option value=\"\">" + C.esc(T.bankAllTypes) + "</option>" + types + "</select>" +
      "<select id=\"bankSub\" aria-label=\"" + C.esc(T.bankSubject) + "\"></select><select id=\"bankCls\" aria-label=\"" + C.esc(T.bankClass) + "\"></select>" +
      "<select id=\"bankLang\" aria-label=\"" + C.esc(T.bankLang) + "\" hidden></select></div>" +
      "<p id=\"bankInfo\" class=\"small\" role=\"status\"></p><div id=\"bankList\"></div>" +
      "<p id=\"bankWhere\" class=\"small\"></p>" +
      "<div class=\"foot\"><button type=\"button\" class=\"btn btn--gold\" id=\"bankAdd\" disabled>" + C.esc(T.bankCopyPicked(0)) + "</button>" +
      "<button type=\"button\" class=\"btn\" id=\"bankImp\">" + C.esc(T.bankImport) + "</button>" +
      "<button type=\"button\" class=\"btn\" data-close=\"bankDlg\">" + C.esc(T.bankClose) + "</button></div>");
    $("bankQ").addEventListener("input", find);
    ["bankType", "bankSub", "bankCls", "bankLang"].forEach(function (id) { $(id).addEventListener("change", find); });
    $("bankList").addEventListener("click", onList);
    $("bankList").addEventListener("change", onPick);
    $("bankAdd").addEventListener("click", function () { put(picked.slice()); });
    $("bankImp").addEventListener("click", function () { Base.close("bankDlg"); if (typeof Import !== "undefined") Import.open(); });
    new MutationObserver(function () { if ($("bankDlg").hidden) release(); })
      .observe($("bankDlg"), { attributes: true, attributeFilter: ["hidden"] });
  }

  // A closed bank lets go of its hits and rows and stops folding; the folds made so far are kept
  // with their exams for the next opening.
  function release() {
    run++;
    idx = null;
    hits = [];
    picked = [];
    $("bankList").innerHTML = "";
    $("bankDlg").removeAttribute("data-busy");
  }

  // Fills the menu id with its "all" choice and list, given as [value, name]; keeps the choice
  // keep while the list holds it.
  function options(id, all, list, keep) {
    var el = $(id);
    el.innerHTML = "<option value=\"\">" + C.esc(all) + "</option>" + list.map(function (v) {
      return "<option value=\"" + C.esc(v[0]) + "\">" + C.esc(v[1]) + "</option>";
    }).join("");
    el.value = list.some(function (v) { return v[0] === keep; }) ? keep : "";
  }

  function where() {
    var e = H.cur();
    if (!e) { $("bankWhere").textContent = T.bankNoExam; return; }
    var i = -1;
    for (var k = 0; k < e.questions.length; k++) if (e.questions[k].id === after) i = k;
    $("bankWhere").textContent = i >= 0 ? T.bankWhereAfter(e.title, i + 1) : T.bankWhereEnd(e.title);
  }

  // The count of hits, or while exams wait to be folded, that the search goes on.
  function info() {
    $("bankInfo").textContent = hits.more ? T.bankSearching(hits.length) : T.bankFound(hits.length);
  }

  function draw() {
    var h = "";
    for (var i = 0; i < hits.length && i < shown; i++) {
      var x = hits[i], e = x.e, l = C.langOf(e);
      var meta = "<bdi>" + C.esc(e.title) + "</bdi>";
      if (e.date) meta += " · " + C.esc(C.dShow(e.date));
      meta += " · " + C.esc(C.TYPES[x.q.type].icon + " " + C.TYPES[x.q.type].label);
      if (l !== "he") meta += " · <span class=\"blang\" lang=\"" + l + "\">" + C.esc(T.langNames[l]) + "</span>";
      h += "<div class=\"bhit\"><input type=\"checkbox\" data-bk=\"" + i + "\" aria-label=\"" + C.esc(T.bankPick) + "\"" +
        (picked.indexOf(x.q) >= 0 ? " checked" : "") + "><div" + (l !== "he" ? " lang=\"" + l + "\" dir=\"" + C.dirOf(e) + "\"" : "") +
        ">" + card(x.q, l) + "</div>" +
        "<button type=\"button\" class=\"btn sbtn\" data-bcopy=\"" + i + "\">" + C.esc(T.bankCopy) + "</button>" +
        "<div class=\"bmeta\">" + meta + "</div></div>";
    }
    if (hits.length > shown) h += "<button type=\"button\" class=\"btn\" id=\"bankMore\">" + C.esc(T.bankMore) + "</button>";
    $("bankList").innerHTML = h || (hits.more ? "" : "<p class=\"small\">" + C.esc(T.bankNone) + "</p>");
    fx().typeset(document, window);
    info();
    $("bankAdd").disabled = !picked.length || !H.cur();
    $("bankAdd").textContent = T.bankCopyPicked(picked.length);
  }

  function query() {
    return search(idx, $("bankQ").value, { type: $("bankType").value, subject: $("bankSub").value, cls: $("bankCls").value, lang: $("bankLang").value });
  }

  function find() {
    hits = query();
    shown = MORE;
    draw();
  }

  // Folds the exams that wait for a task's time and brings the hits up to date: the rows drawn
  // change only when the list had room for more or the search is done, so that rows in view stay
  // put. A task of an index built over again has nothing left to do.
  function more(r) {
    if (r !== run) return;
    var t = performance.now();
    while (fold(idx, 50) && performance.now() - t < TASK) { /* next exams */ }
    if (idx.left) later(function () { more(r); });
    else $("bankDlg").removeAttribute("data-busy");
    if (!hits.more) return;
    var had = hits.length;
    hits = query();
    if (had < shown || !hits.more) draw(); else info();
  }

  // Builds the index over the document as it is now; exams without kept folds are folded in
  // tasks of their own, the dialog marked busy (data-busy) until they all are.
  function reindex() {
    var r = ++run;
    idx = index(H.doc(), true);
    fold(idx, SLICE);
    if (!idx.left) { $("bankDlg").removeAttribute("data-busy"); return; }
    $("bankDlg").setAttribute("data-busy", "");
    later(function () { more(r); });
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
    reindex();
    find();
    where();
    Base.toast(T.bankCopied(r.copies.length));
  }

  // Opens the bank over the document as it is now.
  function open() {
    build();
    var d = H.doc(), f = facets(d);
    var plain = function (v) { return [v, v]; };
    options("bankSub", T.bankAllSubjects, f.subjects.map(plain), $("bankSub").value);
    options("bankCls", T.bankAllClasses, f.classes.map(plain), $("bankCls").value);
    // The language menu shows only where the exams are in more than one language.
    options("bankLang", T.bankAllLangs, f.langs.map(function (l) { return [l, T.langNames[l]]; }), $("bankLang").value);
    $("bankLang").hidden = f.langs.length < 2;
    if (f.langs.length < 2) $("bankLang").value = "";
    $("bankFil").classList.toggle("langs", f.langs.length > 1);
    reindex();
    picked = [];
    after = selQ;
    where();
    find();
    Base.open("bankDlg");
  }

  // Wires the bank to the editor: h gives the document (doc), the current exam (cur), save, a
  // full redraw (draw) and the message of a full exam (full); and may give change(fn, whole),
  // which runs fn as one step of the editor's own (undo), fn giving false when it changed nothing
  // and whole telling that more than the current exam changes.
  function hook(h) {
    H = h;
    var b = $("bankBtn");
    if (b) b.addEventListener("click", open);
    // The question card last worked on is where copies go; a field outside the cards sends them
    // to the end again.
    var ed = $("editor");
    if (ed) ed.addEventListener("focusin", function (ev) {
      var c = ev.target.closest && ev.target.closest("[data-q]");
      selQ = c ? c.getAttribute("data-q") : "";
    });
  }

  return { folded: folded, index: index, fold: fold, search: search, facets: facets, card: card, copy: copy, hook: hook, open: open };
})();
if (typeof module !== "undefined") module.exports = Bank;
