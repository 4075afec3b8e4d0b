// The form's actions: new, sample, copied and deleted exams; the card buttons (move, copy,
// delete, options, pairs); sections; pictures; and the emphasis and formula marks.
var Actions = (function () {
  "use strict";
  var E = Editor, T = Texts, $ = Base.$, L = Core.LIMITS;
  var act = Steps.act, inExam = Steps.inExam, inDoc = Steps.inDoc, exPath = Steps.exPath, qPath = Steps.qPath;
  var save = Doc.save, touch = Doc.touch;

  // The document keeps no more than Core.LIMITS; past them the add controls say so instead of
  // adding something that the next start would drop.
  function fullQ() { Base.toast(T.fullQuestions(L.questions), null, true); }
  function fullE() { Base.toast(T.fullExams(L.exams), null, true); }

  function newExam() {
    var D = E.D;
    if (D.exams.length >= L.exams) { fullE(); return; }
    act(inDoc(), function () {
      var e = Core.exam({ title: T.newExamTitle, school: D.settings.school, teacher: D.settings.teacher, date: Core.today() });
      e.questions.push(Core.q(CheckMark.fresh("mc")));
      D.exams.push(e);
      D.cur = e.id;
    });
    save();
    Form.drawAll();
    var t = document.querySelector("[data-f=title]");
    t.focus();
    t.select();
  }

  function loadSample() {
    var D = E.D;
    if (D.exams.length >= L.exams) { fullE(); return; }
    act(inDoc(), function () {
      var s = Core.sample(), e = s.exams[0];
      D.exams.push(e);
      D.cur = e.id;
      if (!D.settings.school) D.settings = s.settings;
    });
    save(true);
    Form.drawAll();
  }

  function dupExam(e) {
    var D = E.D;
    if (D.exams.length >= L.exams) { fullE(); return; }
    act(inDoc(), function () {
      var c = Core.exam(e);
      c.id = Core.uid();
      c.title = Core.clean(T.copyTitle(e.title), 120);
      c.updated = Date.now();
      c.questions.forEach(function (q) { q.id = Core.uid(); });
      D.exams.push(c);
      D.cur = c.id;
    });
    save();
    Form.drawAll();
    Base.toast(T.copied);
  }

  function delExam(e) {
    Base.ask(T.deleteExamTitle, T.deleteExam(e.title, e.questions.length), T.del, function () {
      var D = E.D;
      var s = act(inDoc(), function () {
        var i = D.exams.indexOf(e);
        if (i < 0) return false;
        D.exams.splice(i, 1);
        D.cur = D.exams.length ? D.exams[0].id : "";
      });
      save(true);
      Form.drawAll();
      Steps.undoToast(T.examGone, s);
    }, null, { safe: true });
  }

  // Puts the focus on the move button of card (or section card) c that moved it in direction
  // dir, or on the other one when that one is off at the end. attr is data-mv or data-smv.
  function focusMove(c, attr, dir) {
    var same = c.querySelector("[" + attr + "='" + dir + "']");
    (same.disabled ? c.querySelector("[" + attr + "='" + -dir + "']") : same).focus();
  }

  // Gives the text a card action's toast says, or "" for actions that throw nothing away.
  var GONE = { "data-del": T.questionGone, "data-orm": T.optionGone, "data-prm": T.pairGone };

  function onCardButton(b, e) {
    var c = b.closest("[data-q]");
    if (!c) return false;
    var Q = Core.byId(e.questions, c.getAttribute("data-q"));
    if (!Q) return false;
    var i = e.questions.indexOf(Q), k, to = -1, d = null, kind = "";
    if (b.hasAttribute("data-mv")) kind = "data-mv";
    else if (b.hasAttribute("data-dup")) kind = "data-dup";
    else if (b.hasAttribute("data-del")) kind = "data-del";
    else if (b.hasAttribute("data-oadd")) kind = "data-oadd";
    else if (b.hasAttribute("data-orm")) kind = "data-orm";
    else if (b.hasAttribute("data-padd")) kind = "data-padd";
    else if (b.hasAttribute("data-prm")) kind = "data-prm";
    else return false;
    if (kind === "data-dup" && e.questions.length >= L.questions) { fullQ(); return true; }
    if (e.sections && (kind === "data-mv" || kind === "data-dup" || kind === "data-del")) {
      outlineAction(e, Q, kind, +b.getAttribute("data-mv"));
      return true;
    }
    var own = kind !== "data-mv" && kind !== "data-dup" && kind !== "data-del";
    var s = act(inExam(e, own ? [qPath(e, Q)] : []), function () {
      if (kind === "data-mv") {
        to = i + Number(b.getAttribute("data-mv"));
        if (to < 0 || to >= e.questions.length) return false;
        e.questions.splice(i, 1);
        e.questions.splice(to, 0, Q);
      } else if (kind === "data-dup") {
        d = Core.q(Q);
        d.id = Core.uid();
        e.questions.splice(i + 1, 0, d);
      } else if (kind === "data-del") {
        e.questions.splice(i, 1);
      } else if (kind === "data-oadd") {
        if (Q.options.length >= L.options) return false;
        Q.options.push("");
        if (Q.oimg) Q.oimg.push("");
      } else if (kind === "data-orm") {
        k = +b.getAttribute("data-orm");
        if (Q.options.length <= 2 || k >= Q.options.length) return false;
        Q.options.splice(k, 1);
        if (Q.oimg) { Q.oimg.splice(k, 1); if (!Q.oimg.some(Boolean)) delete Q.oimg; }
        // The right answer follows its own text; it falls back to the first option only when it
        // was the one removed.
        if (Q.correct === k) Q.correct = 0;
        else if (Q.correct > k) Q.correct--;
        if (Q.correct >= Q.options.length) Q.correct = 0;
      } else if (kind === "data-padd") {
        if (Q.pairs.length >= L.pairs) return false;
        Q.pairs.push(["", ""]);
      } else {
        k = +b.getAttribute("data-prm");
        if (Q.pairs.length <= 2 || k >= Q.pairs.length) return false;
        Q.pairs.splice(k, 1);
      }
      touch(e);
    }, "[data-q=\"" + CSS.escape(Q.id) + "\"] textarea");
    if (!s) return true;
    save();
    // Only the cards that changed are drawn again: a long exam answers each action at once, and
    // the keyboard focus stays on the card the action was about.
    var qs = $("qs");
    if (kind === "data-mv") {
      var other = qs.children[to];
      if (to < i) qs.insertBefore(c, other); else qs.insertBefore(c, other.nextSibling);
      Form.renumber(e);
      focusMove(c, "data-mv", Number(b.getAttribute("data-mv")));
    } else if (kind === "data-dup") {
      var n = Form.cardNode(e, i + 1);
      qs.insertBefore(n, c.nextSibling);
      Form.renumber(e);
      Form.focusIn(n, "textarea");
    } else if (kind === "data-del") {
      var next = c.nextElementSibling || c.previousElementSibling;
      qs.removeChild(c);
      Form.renumber(e);
      if (next) Form.focusIn(next, "textarea");
      else { var a = document.querySelector("[data-add]"); if (a) a.focus(); }
    } else {
      var fresh = Form.replaceCard(c, e, i);
      // A new option or pair takes the focus; after a removal it goes to the row now in its place.
      var rows = fresh.querySelectorAll(kind === "data-oadd" || kind === "data-orm" ? "[data-o]" : "[data-p][data-s='0']");
      var at = kind === "data-oadd" || kind === "data-padd" ? rows.length - 1 : Math.min(k, rows.length - 1);
      if (rows[at]) rows[at].focus();
    }
    Preview.sched();
    if (GONE[kind]) Steps.undoToast(GONE[kind], s);
    return true;
  }

  // A question moved, duplicated or deleted in an exam with sections: the sections' first
  // questions follow (Outline), and the whole form is drawn again, section cards and all.
  function outlineAction(e, Q, kind, dir) {
    var S = kind === "data-del" ? Outline.sectionOf(e, Q.id) : null;
    var run = function () {
      var d = null, gone = null;
      var s = act(inExam(e, [exPath(e).concat("sections")]), function () {
        if (kind === "data-mv") { if (!Outline.move(e, Q.id, dir)) return false; }
        else if (kind === "data-dup") {
          d = Core.q(Q);
          d.id = Core.uid();
          Outline.insertAfter(e, Q.id, d);
        } else gone = Outline.remove(e, Q.id);
        touch(e);
      }, "[data-q=\"" + CSS.escape(Q.id) + "\"] textarea");
      if (!s) return;
      save();
      Form.drawEditor();
      Preview.sched();
      var at = kind === "data-dup" ? d.id : kind === "data-mv" ? Q.id : null;
      if (at) {
        var c = document.querySelector("[data-q=\"" + CSS.escape(at) + "\"]");
        if (kind === "data-mv") focusMove(c, "data-mv", dir);
        else Form.focusIn(c, "textarea");
      }
      if (kind === "data-del") Steps.undoToast(gone ? T.questionAndSectionGone : T.questionGone, s);
    };
    // The last question of a section takes the section with it; a passage is worth a question.
    if (S && S.text.trim() && Outline.size(e, S) === 1) {
      Base.ask(T.deleteLastTitle, T.deleteLast(S.title || T.untitledSection), T.del, run, null, { safe: true });
    } else run();
  }

  // Section actions: move one with its questions, delete one (its questions stay).
  function onSectionButton(b, e) {
    var S = Edits.sectionAt(e, b);
    if (!S) return false;
    var dir = +b.getAttribute("data-smv"), del = b.hasAttribute("data-sdel");
    if (!dir && !del) return false;
    var s = act(inExam(e, [exPath(e).concat("sections")]), function () {
      if (del ? !Outline.removeSection(e, S.id) : !Outline.moveSection(e, S.id, dir)) return false;
      touch(e);
    }, del ? "[data-add]" : "[data-sec=\"" + CSS.escape(S.id) + "\"] [data-sk=title]");
    if (!s) return true;
    save();
    Form.drawEditor();
    Preview.sched();
    if (del) Steps.undoToast(T.sectionGone, s);
    else {
      var n = document.querySelector("[data-sec=\"" + CSS.escape(S.id) + "\"]");
      var same = n && n.querySelector("[data-smv='" + dir + "']");
      if (same) focusMove(n, "data-smv", dir);
    }
    return true;
  }

  // Adds a section starting at question at, or at the end with a question of its own.
  function addSection(e, at) {
    var made = null;
    if (!at && e.questions.length >= L.questions) { fullQ(); return; }
    var S = { id: Core.uid(), title: "", text: "", first: "", pick: 0 };
    var s = act(inExam(e, [exPath(e).concat("sections")]), function () {
      if (!at) {
        // At the end a section needs a question to start at.
        made = Core.q(CheckMark.fresh("mc"));
        e.questions.push(made);
        at = made;
      }
      if (!Outline.addBefore(e, at.id, S)) return false;
      touch(e);
    }, "[data-sec=\"" + CSS.escape(S.id) + "\"] [data-sk=title]");
    if (!s) { Base.toast(T.sectionStartsHere, null, true); return; }
    save();
    Form.drawEditor();
    Preview.sched();
    var t = document.querySelector("[data-sec=\"" + CSS.escape(S.id) + "\"] [data-sk=title]");
    if (t) t.focus();
  }

  // ---------- pictures ----------

  // Puts picture uri ("" removes it) on question id, or on its option o, as one step.
  function setPicture(e, id, o, uri) {
    var Q = Core.byId(e.questions, id);
    if (!Q || (o >= 0 && (Q.type !== "mc" || o >= Q.options.length))) return;
    var old = o >= 0 ? (Q.oimg && Q.oimg[o]) || "" : Q.img || "";
    if (uri && Doc.size() - old.length + uri.length > Doc.LIMIT) {
      Base.toast(T.noRoomForPicture, null, true);
      return;
    }
    var s = act(inExam(e, [qPath(e, Q)]), function () {
      if (old === uri) return false;
      if (o < 0) {
        if (uri) Q.img = uri;
        else { delete Q.img; delete Q.imgw; }
        // A picture of the teacher's own is never redrawn over from a graph's description.
        delete Q.graph;
      } else {
        if (!Q.oimg) Q.oimg = Q.options.map(function () { return ""; });
        Q.oimg[o] = uri;
        if (!Q.oimg.some(Boolean)) delete Q.oimg;
      }
      touch(e);
    }, "[data-q=\"" + CSS.escape(id) + "\"] " + (o >= 0 ? "[data-opic=\"" + o + "\"]" : "[data-pic]"));
    if (!s) return;
    save();
    var c = document.querySelector("[data-q=\"" + CSS.escape(id) + "\"]");
    if (c) {
      var n = Form.replaceCard(c, e, e.questions.indexOf(Q));
      var f = n.querySelector(o >= 0 ? "[data-opic=\"" + o + "\"]" : uri ? "[data-k=imgw]" : "[data-pic]");
      if (f) f.focus();
    }
    Preview.sched();
    if (!uri) Steps.undoToast(T.pictureGone, s);
    else if (Doc.size() > Doc.WARN) Base.toast(T.bigDocument(Doc.WARN / (1024 * 1024)), null, true);
  }

  function takeFile(f, id, o) {
    var e = Doc.cur();
    if (!e || !f) return;
    Base.busy(T.preparingPicture);
    Picture.read(f).then(function (uri) {
      Base.busy("");
      if (Doc.cur() === e) setPicture(e, id, o, uri);
    }, Doc.err);
  }

  // Gives the picture file that a paste or a drop carries, or null.
  function fileOf(list) {
    for (var i = 0; list && i < list.length; i++) {
      var it = list[i], f = it.getAsFile ? (it.kind === "file" ? it.getAsFile() : null) : it;
      if (f) return f;
    }
    return null;
  }

  function pictureTarget(el) {
    var c = el.closest && el.closest("[data-q]");
    if (!c) return null;
    var o = el.closest(".orow") ? +el.closest(".orow").querySelector("[data-o]").getAttribute("data-o") : -1;
    return { q: c.getAttribute("data-q"), o: o };
  }

  function onPicFile() {
    var f = $("picFile").files[0];
    if (f && E.picFor) takeFile(f, E.picFor.q, E.picFor.o);
  }

  function onPaste(ev) {
    var f = fileOf(ev.clipboardData && ev.clipboardData.items), t = pictureTarget(ev.target);
    if (!f || !t) return;
    ev.preventDefault();
    takeFile(f, t.q, t.o);
  }

  function onDragOver(ev) {
    if (pictureTarget(ev.target) && ev.dataTransfer && Array.prototype.indexOf.call(ev.dataTransfer.types, "Files") >= 0) ev.preventDefault();
  }

  function onDrop(ev) {
    var t = pictureTarget(ev.target), f = ev.dataTransfer && fileOf(ev.dataTransfer.files);
    if (!t || !f) return;
    ev.preventDefault();
    takeFile(f, t.q, t.o);
  }

  // ---------- emphasis ----------

  // Wraps the selection of the question's text field (or an option's, or a section's passage) in
  // the marks of kind (b, u or m), and makes the question (or section) rich, so that its marks
  // print as they mean.
  var MARKS = { b: "**", u: "__", m: "$" };

  function format(e, c, kind) {
    if (!c) return;
    var sec = c.hasAttribute("data-sec"), last = E.lastField;
    var el = last && c.contains(last) ? last : c.querySelector(sec ? "textarea[data-sk=text]" : "textarea[data-k=text]");
    var Q = sec ? Core.byId(e.sections || [], c.getAttribute("data-sec")) : Core.byId(e.questions, c.getAttribute("data-q"));
    if (!Q || !el) return;
    var m = MARKS[kind], a = el.selectionStart, z = el.selectionEnd, v = el.value;
    var inner = v.slice(a, z);
    // Marks hold no space at either end, so the spaces of a selection stay outside them.
    var lead = inner.match(/^\s*/)[0], tail = inner.slice(lead.length).match(/\s*$/)[0];
    inner = inner.slice(lead.length, inner.length - tail.length);
    if (!inner && kind !== "m") { el.focus(); return; }
    el.focus();
    var was = !!Q.rich;
    // One step: the marks and the switch that makes them count.
    Steps.begin(el, e);
    if (!was) { Q.rich = true; touch(e); }
    el.setRangeText(lead + m + inner + m + tail, a, z, "end");
    if (!inner) el.setSelectionRange(a + m.length, a + m.length);
    el.dispatchEvent(new Event("input", { bubbles: true }));
    Steps.commit();
    if (!was) {
      var hint = c.querySelector(".qtools");
      if (hint && !hint.querySelector(".hint")) hint.insertAdjacentHTML("beforeend", Form.RICH_HINT);
    }
  }

  // The text fields the emphasis buttons act on.
  function onFocusIn(ev) {
    var el = ev.target;
    if (el.matches && el.matches("textarea[data-k=text], input[data-o], input[data-p], textarea[data-k=answer], input[data-k=answer], textarea[data-sk=text]")) E.lastField = el;
  }

  // The emphasis buttons leave the selection where it is.
  function onMouseDown(ev) {
    if (ev.target.closest && ev.target.closest("[data-fmt]")) ev.preventDefault();
  }

  // Ctrl+B and Ctrl+U, read by their place on the keyboard as the undo keys are.
  function onFormatKey(ev) {
    if (!(ev.ctrlKey || ev.metaKey) || ev.altKey || ev.shiftKey || (ev.code !== "KeyB" && ev.code !== "KeyU")) return;
    var el = ev.target, c = el.closest && (el.closest("[data-q]") || (el.matches("textarea[data-sk=text]") ? el.closest("[data-sec]") : null)), e = Doc.cur();
    if (!c || !e || !el.matches("textarea, input[type=text]")) return;
    ev.preventDefault();
    E.lastField = el;
    format(e, c, ev.code === "KeyB" ? "b" : "u");
  }

  // ---------- the form's buttons ----------

  function onClick(ev) {
    var b = ev.target.closest && ev.target.closest("button");
    if (!b) return;
    if (b.id === "e1") { newExam(); return; }
    if (b.id === "e2") { loadSample(); return; }
    var e = Doc.cur();
    if (!e) return;
    if (b.id === "eDup") dupExam(e);
    else if (b.id === "eDel") delExam(e);
    else if (b.id === "qSpread") {
      var pts = e.questions.map(function (Q) { return qPath(e, Q).concat("points"); });
      act(inExam(e, pts), function () { Core.spread(e); touch(e); }, "#qSpread");
      save();
      Form.drawEditor();
      Preview.sched();
    } else if (b.hasAttribute("data-pic") || b.hasAttribute("data-opic")) {
      var pc = b.closest("[data-q]");
      E.picFor = { q: pc.getAttribute("data-q"), o: b.hasAttribute("data-opic") ? +b.getAttribute("data-opic") : -1 };
      $("picFile").value = "";
      $("picFile").click();
    } else if (b.hasAttribute("data-picrm") || b.hasAttribute("data-opicrm")) {
      var rc = b.closest("[data-q]");
      setPicture(e, rc.getAttribute("data-q"), b.hasAttribute("data-opicrm") ? +b.getAttribute("data-opicrm") : -1, "");
    } else if (b.getAttribute("data-fmt") === "m") {
      FormulaTools.edit(e, b.closest("[data-q], [data-sec]"));
    } else if (b.hasAttribute("data-fmt")) {
      format(e, b.closest("[data-q], [data-sec]"), b.getAttribute("data-fmt"));
    } else if (b.hasAttribute("data-addsec")) {
      addSection(e, null);
    } else if (b.hasAttribute("data-secb")) {
      var qc = b.closest("[data-q]");
      addSection(e, qc && Core.byId(e.questions, qc.getAttribute("data-q")));
    } else if (b.closest("[data-sec]")) {
      onSectionButton(b, e);
    } else if (b.hasAttribute("data-add")) {
      if (e.questions.length >= L.questions) { fullQ(); return; }
      act(inExam(e), function () { e.questions.push(Core.q(CheckMark.fresh(b.getAttribute("data-add")))); touch(e); });
      save();
      var n = Form.cardNode(e, e.questions.length - 1);
      $("qs").appendChild(n);
      Form.renumber(e);
      Preview.sched();
      n.querySelector("textarea[data-k=text]").focus();
    } else {
      onCardButton(b, e);
    }
  }

  return { newExam: newExam, loadSample: loadSample, onClick: onClick, onPicFile: onPicFile, onPaste: onPaste,
           onDragOver: onDragOver, onDrop: onDrop, onFocusIn: onFocusIn, onMouseDown: onMouseDown,
           onFormatKey: onFormatKey };
})();
