// The review in which the teacher settles what a file or a pasted text brought: one row a question
// with its type, right answer and notes, what is guessed marked, then the questions kept added as
// new exams or to the exam being edited. The pure parts turn a review into exams.
(function (I) {
  "use strict";

  var C = typeof Core !== "undefined" ? Core : require("./core.js");
  var T = typeof Texts !== "undefined" ? Texts : require("./texts.js");
  // Formulas are set on the page; the pure parts reach it only when they draw a rich question.
  function fx() { return typeof Formula !== "undefined" ? Formula : require("./formula.js"); }
  var MAXQ = C.LIMITS.questions;

  // ---------- turning a review into exams ----------

  // Gives the record of a kept question: fresh, and marked to check where its right answer was
  // guessed or its key and its marks disagree, until the teacher settles it in the editor.
  function record(it) {
    // Made afresh through JSON: the texts the readers give are cut from the file's whole text, and
    // a question kept in the document would keep all of it for as long as the page is open.
    var q = C.q(JSON.parse(JSON.stringify(it.q)));
    q.id = C.uid();
    if ((it.guess.correct || it.check) && (q.type === "mc" || q.type === "tf")) q.check = true;
    return C.q(q);
  }

  // Gives the questions of a review that the teacher kept, each a fresh record.
  function kept(r) {
    var out = [];
    r.groups.forEach(function (g) {
      g.items.forEach(function (it) { if (!it.drop) out.push(record(it)); });
    });
    return out;
  }

  // Gives a promise of the review r with the pictures its items brought put in their questions,
  // each first through scale (a data URI to a promise of the one to keep, as a picture pasted in
  // the editor is scaled); a picture that does not come through is told beside its question.
  function placePictures(r, scale) {
    var jobs = [];
    r.groups.forEach(function (g) {
      g.items.forEach(function (it) {
        if (!it.pics) return;
        var p = it.pics, lost = false;
        delete it.pics;
        function one(u) { return u ? scale(u).then(function (v) { return v || ""; }, function () { lost = true; return ""; }) : Promise.resolve(""); }
        jobs.push(Promise.all([one(p.img)].concat((p.oimg || []).map(one))).then(function (got) {
          var x = Object.assign({}, it.q, { img: got[0] });
          if (p.oimg) x.oimg = got.slice(1);
          it.q = C.q(x);
          if ((p.img && !it.q.img) || (p.oimg && p.oimg.some(function (u, i) { return u && !(it.q.oimg && it.q.oimg[i]); }))) lost = true;
          if (lost && it.notes.indexOf(T.impPic) < 0) it.notes.push(T.impPic);
        }));
      });
    });
    return Promise.all(jobs).then(function () { return r; });
  }

  // Gives a promise of a picture scaled by the editor's own rules, from its data URI. The URI is
  // decoded here, not fetched: the page's policy lets it connect to the program alone.
  function scaleLikeEditor(u) {
    return Promise.resolve().then(function () {
      var bin = atob(u.slice(u.indexOf(",") + 1)), bytes = new Uint8Array(bin.length);
      for (var i = 0; i < bin.length; i++) bytes[i] = bin.charCodeAt(i);
      return Picture.read(new Blob([bytes], { type: u.slice(5, u.indexOf(";")) }));
    });
  }

  // Gives new exams for the review: one per group, cut into exams of at most 200 questions.
  function examsOf(r, settings, fallback) {
    var out = [];
    settings = settings || {};
    r.groups.forEach(function (g) {
      var qs = g.items.filter(function (it) { return !it.drop; }).map(record);
      for (var i = 0, k = 1; i < qs.length; i += MAXQ, k++) {
        var lang = C.textLang(qs.map(function (q) { return q.text; }).concat(g.title || ""));
        var title = g.title || fallback || T.impImportedIn[lang] || T.impImported;
        out.push(C.exam({ title: k > 1 ? title + " (" + k + ")" : title, intro: g.intro || "", school: settings.school,
          teacher: settings.teacher, date: C.today(), questions: qs.slice(i, i + MAXQ), lang: lang }));
      }
    });
    return out;
  }

  // Gives the question record for a change of type in the review, keeping what carries over.
  function retype(q, type) {
    var x = { id: q.id, type: type, text: q.text, points: q.points };
    if (type === "mc" && q.type === "match") x.options = q.pairs.map(function (p) { return p[1]; });
    if (type === "match" && q.type === "mc") x.pairs = q.options.map(function (o) { return ["", o]; });
    if ((type === "fill" || type === "open") && (q.type === "fill" || q.type === "open")) x.answer = q.answer;
    if (type === "fill" && q.type === "mc") x.answer = q.options[q.correct] || "";
    return C.q(x);
  }

  // ---------- the page ----------

  var H = null, R = null, fallback = "";
  var STAGES = { check: T.impChecking, read: T.impReading, find: T.impFinding };
  // The button draws a page of rows; scrolling near the end of the list draws a screen's worth
  // more, so that the review is on screen once its first rows are laid out. The first rows are
  // as many as fill the list on a tall screen: each row laid out before the review shows is
  // time the teacher waits, and those below come as the list is scrolled towards them.
  var PAGE = 300, SCREEN = 40, FIRST = 12, seen = null;
  var CSS = "#impDlg .dlg{max-width:980px;width:calc(100% - 40px)}#impText{width:100%;min-height:140px;margin-top:10px}" +
    "#impList{display:flex;flex-direction:column;gap:8px;max-height:calc(100vh - 330px);overflow-y:auto;padding-inline-end:4px}" +
    ".irow{padding:10px 12px;border-radius:14px;background:rgba(3,9,26,.32);border:1px solid rgba(195,205,230,.14);content-visibility:auto;contain-intrinsic-size:auto 140px}" +
    ".irow.off{opacity:.45}.ihead{display:flex;align-items:center;gap:8px;flex-wrap:wrap}.ihead select{width:auto;min-height:36px;padding:3px 8px}" +
    ".itext{margin-top:6px;font-weight:700;overflow-wrap:anywhere}.iparts{margin-top:4px;font-size:15px;display:flex;flex-wrap:wrap;gap:4px 16px}" +
    ".iparts label{display:inline-flex;gap:6px;align-items:center}.guess{padding:1px 8px;border-radius:999px;font-size:12.5px;font-weight:700;color:var(--night);background:var(--gold)}" +
    ".igrp{margin:8px 0 0;font-size:17px}.inote{font-size:13px;color:var(--mist)}.iparts input[data-ans]{min-height:34px;padding:3px 8px;width:auto}#impSkip{margin-top:8px}#impSkip li{font-size:14px;color:var(--mist)}" +
    // While a file is read, the spinner turns over both veils, and a blur under it is drawn again
    // on every frame: on a computer that draws without a graphics card that is most of a
    // processor taken from the reader. Under two dark veils the blur shows nothing anyway.
    "body:has(#impDlg:not([hidden])):has(#busy:not([hidden])) .overlay{-webkit-backdrop-filter:none;backdrop-filter:none}";

  function $(id) { return document.getElementById(id); }

  function buildImport() {
    if ($("impDlg")) return;
    var st = document.createElement("style");
    st.textContent = CSS;
    document.head.appendChild(st);
    Base.dialog("impDlg", T.impTitle,
      "<div id=\"impSrc\"><p>" + C.esc(T.impIntro) + "</p>" +
      "<div class=\"foot\"><button type=\"button\" class=\"btn btn--gold\" id=\"impFile\">" + C.esc(T.impChoose) + "</button></div>" +
      "<textarea id=\"impText\" aria-label=\"" + C.esc(T.impPaste) + "\" placeholder=\"" + C.esc(T.impPasteHere) + "\"></textarea>" +
      "<div class=\"foot\"><button type=\"button\" class=\"btn\" id=\"impRead\">" + C.esc(T.impRead) + "</button></div>" +
      "<input type=\"file\" id=\"impChoose\" accept=\".docx,.txt,.gift,.xml\" hidden></div>" +
      "<div id=\"impRev\" hidden><p id=\"impSum\" role=\"status\"></p><div id=\"impList\"></div><ul id=\"impSkip\"></ul>" +
      "<div class=\"foot\"><button type=\"button\" class=\"btn btn--gold\" id=\"impNew\">" + C.esc(T.impAsNew) + "</button>" +
      "<button type=\"button\" class=\"btn\" id=\"impCur\">" + C.esc(T.impToCur) + "</button>" +
      "<button type=\"button\" class=\"btn\" id=\"impBack\">" + C.esc(T.impBack) + "</button></div></div>");
    $("impFile").addEventListener("click", function () { $("impChoose").value = ""; $("impChoose").click(); });
    $("impChoose").addEventListener("change", onFile);
    $("impRead").addEventListener("click", function () {
      fallback = "";
      showPictured(I.readText($("impText").value));
    });
    $("impBack").addEventListener("click", function () { $("impRev").hidden = true; $("impSrc").hidden = false; });
    $("impList").addEventListener("change", onEdit);
    $("impList").addEventListener("click", function (ev) {
      if (ev.target.id === "impMore") { more(ev.target, PAGE); }
    });
    // A closed review lets its questions and rows go: a long import is megabytes of both.
    new MutationObserver(function () { if ($("impDlg").hidden) release(); })
      .observe($("impDlg"), { attributes: true, attributeFilter: ["hidden"] });
    $("impNew").addEventListener("click", addNew);
    $("impCur").addEventListener("click", addCur);
  }

  function items() {
    var out = [];
    if (R) R.groups.forEach(function (g) { g.items.forEach(function (it) { out.push(it); }); });
    return out;
  }

  function guessMark(on) { return on ? " <span class=\"guess\">" + C.esc(T.impGuess) + "</span>" : ""; }

  function parts(it, i, abc) {
    var q = it.q, h = "";
    if (q.type === "mc") {
      h = q.options.map(function (o, j) {
        return "<label><input type=\"radio\" name=\"ic" + i + "\" data-c=\"" + j + "\"" + (j === q.correct ? " checked" : "") +
          " aria-label=\"" + C.esc(T.impRight(abc[j])) + "\"><b>" + abc[j] + ".</b> " + fx().html(q, o) + "</label>";
      }).join("");
    } else if (q.type === "tf") {
      h = "<label><input type=\"radio\" name=\"ic" + i + "\" data-tf=\"1\"" + (q.correct ? " checked" : "") + "> " + C.esc(T.impTrue) + "</label>" +
        "<label><input type=\"radio\" name=\"ic" + i + "\" data-tf=\"0\"" + (q.correct ? "" : " checked") + "> " + C.esc(T.impFalse) + "</label>";
    } else if (q.type === "match") {
      h = q.pairs.map(function (p, j) { return "<span>" + (j + 1) + ". " + fx().html(q, p[0]) + " ↔ " + fx().html(q, p[1]) + "</span>"; }).join("");
    } else if (q.type === "open") {
      h = "<span>" + C.esc(T.impLines(q.lines)) + "</span>" + (q.answer ? "<span>" + fx().html(q, q.answer) + "</span>" : "");
    } else {
      h = "<label>" + C.esc(T.impAnswer) + " <input type=\"text\" data-ans maxlength=\"300\" value=\"" + C.esc(q.answer) + "\"></label>";
    }
    return "<div class=\"iparts\">" + h + guessMark(it.guess.correct) + "</div>";
  }

  // Gives the option letters of the exam that item i will come in as: its group's language.
  // Each group's are found when its first row is drawn, as its exam will find its language.
  var abcs = null;
  function lettersAt(i) {
    abcs = abcs || [];
    for (var k = 0; k < R.groups.length; k++) {
      var g = R.groups[k];
      if (i < g.items.length) {
        if (!abcs[k]) abcs[k] = C.words(C.textLang(g.items.map(function (it) { return it.q.text; }).concat(g.title || ""))).letters;
        return abcs[k];
      }
      i -= g.items.length;
    }
    return C.HEBL;
  }

  function row(it, i) {
    var q = it.q;
    var types = Object.keys(C.TYPES).map(function (k) {
      return "<option value=\"" + k + "\"" + (k === q.type ? " selected" : "") + ">" + C.esc(C.TYPES[k].icon + " " + C.TYPES[k].label) + "</option>";
    }).join("");
    return "<div class=\"irow" + (it.drop ? " off" : "") + "\" data-i=\"" + i + "\"><div class=\"ihead\">" +
      "<input type=\"checkbox\" data-keep" + (it.drop ? "" : " checked") + " aria-label=\"" + C.esc(T.impKeep) + "\">" +
      "<b>" + (i + 1) + ".</b><select data-type aria-label=\"" + C.esc(T.impType) + "\">" + types + "</select>" + guessMark(it.guess.type) +
      (q.points ? "<span class=\"inote\">" + C.esc(T.impPoints(q.points)) + "</span>" : "") + "</div>" +
      "<div class=\"itext\">" + fx().html(q, q.text) + "</div>" + parts(it, i, lettersAt(i)) +
      it.notes.map(function (n) { return "<div class=\"inote\">" + C.esc(n) + "</div>"; }).join("") + "</div>";
  }

  function release() {
    R = null;
    abcs = null;
    // The language keeps the text that its last pattern matched (RegExp.lastMatch), which may be
    // cut from the file's whole text and would keep all of it; a match on nothing lets it go.
    /(?:)/.exec("");
    if (seen) { seen.disconnect(); seen = null; }
    $("impList").innerHTML = "";
    $("impSkip").innerHTML = "";
  }

  // Draws n rows more in place of the button b.
  function more(b, n) {
    if (seen) seen.unobserve(b);
    b.remove();
    rows(+b.getAttribute("data-from"), n);
  }

  // Draws the review from item `from` on, n rows at a time, so that ten thousand questions
  // cost no more to show than the rows in view until the teacher scrolls to them.
  function rows(from, n) {
    var all = items(), h = "", first = {}, at = 0;
    // Where the review holds more than one exam (Moodle's categories), each opens with its title.
    if (R.groups.length > 1) R.groups.forEach(function (g) {
      first[at] = (g.title || fallback || T.impImported) + " · " + T.impCount(g.items.length);
      at += g.items.length;
    });
    for (var i = from; i < all.length && i < from + n; i++) {
      if (first[i]) h += "<h3 class=\"igrp\">" + C.esc(first[i]) + "</h3>";
      h += row(all[i], i);
    }
    if (all.length > from + n) h += "<button type=\"button\" class=\"btn\" id=\"impMore\" data-from=\"" + (from + n) + "\">" + C.esc(T.impMore) + "</button>";
    $("impList").insertAdjacentHTML("beforeend", h);
    var b = $("impMore");
    if (!b || typeof IntersectionObserver === "undefined") return;
    if (!seen) seen = new IntersectionObserver(function (es) {
      es.forEach(function (e) { if (e.isIntersecting && e.target.isConnected) more(e.target, SCREEN); });
    }, { root: $("impList"), rootMargin: "100% 0px" });
    seen.observe(b);
    fx().typeset(document, window);
  }

  function count() {
    return items().filter(function (it) { return !it.drop; }).length;
  }

  function summary() {
    var n = count(), all = items().length;
    $("impSum").textContent = T.impSummary(all, n);
    $("impNew").disabled = !n;
    $("impCur").disabled = !n || !H.cur();
  }

  function show(r) {
    Base.busy("");
    if (r.error) { Base.toast(r.error, null, true); return; }
    R = r;
    abcs = null;
    if (!items().length && !r.skipped.length) { Base.toast(T.impNone, null, true); return; }
    if (seen) { seen.disconnect(); seen = null; }
    $("impList").innerHTML = "";
    rows(0, FIRST);
    $("impSkip").innerHTML = r.skipped.map(function (s) {
      return "<li>" + C.esc(T.impSkipped(s.title, s.reason)) + "</li>";
    }).join("");
    summary();
    $("impSrc").hidden = true;
    $("impRev").hidden = false;
  }

  // Shows review r once the pictures it brought are scaled as the editor's own; at once when it
  // brought none.
  function showPictured(r) {
    var any = !r.error && r.groups.some(function (g) { return g.items.some(function (it) { return it.pics; }); });
    if (!any) { show(r); return; }
    Base.busy(T.impReading);
    placePictures(r, scaleLikeEditor).then(show, function (e) { show({ error: e && e.message || T.impBadXml }); });
  }

  function onEdit(ev) {
    var el = ev.target, box = el.closest(".irow");
    if (!box) return;
    var i = +box.getAttribute("data-i"), it = items()[i];
    if (el.hasAttribute("data-keep")) {
      it.drop = !el.checked;
      box.classList.toggle("off", it.drop);
      summary();
      return;
    }
    if (el.hasAttribute("data-type")) {
      it.q = retype(it.q, el.value);
      delete it.guess.type;
      if (it.q.type === "mc" || it.q.type === "tf") it.guess.correct = true;
      else delete it.guess.correct;
    } else if (el.hasAttribute("data-c")) {
      it.q.correct = +el.getAttribute("data-c");
      delete it.guess.correct;
    } else if (el.hasAttribute("data-tf")) {
      it.q.correct = el.getAttribute("data-tf") === "1";
      delete it.guess.correct;
    } else if (el.hasAttribute("data-ans")) {
      it.q = C.q(Object.assign({}, it.q, { answer: el.value }));
      return;
    } else return;
    box.outerHTML = row(it, i);
    fx().typeset(document, window);
  }

  // Runs a change to the document as one step of the editor's own (its undo), where it has one.
  function step(fn, whole) { (H.change || function (f) { f(); })(fn, whole); }

  function done(n) {
    Base.close("impDlg");
    Base.close("bkDlg");
    H.draw();
    Base.toast(T.impAdded(n));
  }

  function addNew() {
    var D = H.doc(), ex = examsOf(R, D.settings, fallback);
    if (!ex.length) return;
    if (D.exams.length + ex.length > H.maxE) { Base.toast(H.fullE, null, true); return; }
    step(function () {
      ex.forEach(function (e) { D.exams.push(e); });
      D.cur = ex[0].id;
    }, true);
    H.save(true);
    done(count());
  }

  function addCur() {
    var e = H.cur(), qs = kept(R);
    if (!e || !qs.length) return;
    if (e.questions.length + qs.length > MAXQ) { Base.toast(H.full, null, true); return; }
    step(function () { qs.forEach(function (q) { e.questions.push(q); }); }, false);
    H.save(true);
    done(qs.length);
  }
  function onFile() {
    var f = $("impChoose").files[0];
    if (!f) return;
    fallback = C.clean(f.name.replace(/\.[^.]*$/, ""), 120);
    Base.busy(T.impReading);
    if (/\.docx$/i.test(f.name)) {
      f.arrayBuffer().then(function (b) { return I.readDocx(b, I._.convert, function (st) { Base.busy(STAGES[st]); }); })
        .then(function (r) { return r.error ? r : placePictures(r, scaleLikeEditor); })
        .then(show, function (e) { show({ error: e && e.message || T.impNotZip }); });
      return;
    }
    // The name says the format where it can; a .txt file is recognised by what it holds.
    var read = /\.gift$/i.test(f.name) ? I.readGift : /\.xml$/i.test(f.name) ? I.readMoodle : I.readText;
    f.text().then(function (t) { showPictured(read(t)); }, function () { show({ error: T.impBadXml }); });
  }

  // Opens the import at its start: a file or pasted text.
  function open() {
    buildImport();
    R = null;
    $("impRev").hidden = true;
    $("impSrc").hidden = false;
    Base.open("impDlg");
  }
  // Wires import and export to the editor: h gives the document (doc), the current exam (cur),
  // save, a full redraw (draw), and the limits with their messages (full, fullE, maxE); and may
  // give change(fn, whole), as the bank's hook says.
  function hook(h) {
    H = h;
    var b = $("impBtn");
    if (b) b.addEventListener("click", open);
    I._.hookExport(h);
  }

  Object.assign(I, { hook: hook, open: open, kept: kept, examsOf: examsOf, retype: retype, placePictures: placePictures });
})(typeof Import !== "undefined" ? Import : require("./import.js"));
