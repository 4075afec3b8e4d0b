// The editor's undo glue: what each change may touch, one step per change or per run of typing
// in one field, the toast that takes a loss back, and the keys that undo and redo.
var Steps = (function () {
  "use strict";
  var E = Editor, T = Texts;

  function exPath(e) { return ["exams", { id: e.id }]; }
  function qPath(e, Q) { return ["exams", { id: e.id }, "questions", { id: Q.id }]; }

  // The places that a change inside exam e may touch: which exam is open, its stamp and its list
  // of questions; more holds the values the change itself edits.
  function inExam(e, more) {
    return { values: [["cur"], exPath(e).concat("updated")].concat(more || []),
      lists: [exPath(e).concat("questions")] };
  }
  function inDoc() { return { values: [["cur"], ["settings"]], lists: [["exams"]] }; }

  // Closes the step of the field being typed in.
  function commit() {
    if (!E.typing) return;
    var s = Undo.end(E.D, E.typing.t);
    if (s) { s.focus = E.typing.focus; E.H.push(s); }
    E.typing = null;
  }

  // Runs one change as one step; fn gives false when it changed nothing. Gives the step.
  function act(watch, fn, focus) {
    commit();
    var t = Undo.begin(E.D, watch);
    if (fn() === false) return null;
    var s = Undo.end(E.D, t);
    if (s) { s.focus = focus; E.H.push(s); }
    return s;
  }

  // A toast that tells what a change threw away, with a button that takes that change back
  // while nothing came after it.
  function undoToast(text, s) {
    if (!s) return;
    Base.toast(text, [[T.undo, function () { if (E.H.top() === s) back(false); }]]);
  }

  // Takes one step back (redo false) or forward again, stores the result and shows it.
  function back(redo) {
    commit();
    var D = E.D, s = redo ? E.H.redo(D) : E.H.undo(D);
    if (!s) return;
    if (!Core.byId(D.exams, D.cur)) D.cur = D.exams.length ? D.exams[0].id : "";
    Doc.save(true);
    Form.drawAll();
    var f = s.focus && document.querySelector(s.focus);
    if (f) f.focus();
  }

  // Ctrl+Z takes the last change back, Ctrl+Y or Ctrl+Shift+Z does it again. The keys are read
  // by their place on the keyboard, so they work with the Hebrew layout too.
  function onKey(ev) {
    if (!(ev.ctrlKey || ev.metaKey) || ev.altKey) return;
    var z = ev.code === "KeyZ", y = ev.code === "KeyY";
    if (!z && !y) return;
    if (Base.dialogs().length || !E.loaded) return;
    ev.preventDefault();
    back(y || (z && ev.shiftKey));
  }

  // The places a field's typing may change, and the selector that finds the field again.
  function fieldWatch(el, e) {
    var f = el.getAttribute("data-f");
    if (f) {
      var v = [exPath(e).concat(f)];
      if (f === "school" || f === "teacher") v.push(["settings", f]);
      return { watch: inExam(e, v), focus: "[data-f=" + f + "]" };
    }
    var sc = el.closest("[data-sec]");
    if (sc) {
      return { watch: inExam(e, [exPath(e).concat("sections")]),
        focus: "[data-sec=\"" + CSS.escape(sc.getAttribute("data-sec")) + "\"] [data-sk=" + el.getAttribute("data-sk") + "]" };
    }
    var c = el.closest("[data-q]"), Q = c && Core.byId(e.questions, c.getAttribute("data-q"));
    if (!Q) return null;
    var at = "[data-q=\"" + CSS.escape(Q.id) + "\"] ";
    var which = ["data-k", "data-o", "data-p", "data-s", "data-c", "data-tf"].filter(function (a) {
      return el.hasAttribute(a);
    }).map(function (a) { return "[" + a + "=\"" + CSS.escape(el.getAttribute(a)) + "\"]"; }).join("");
    return { watch: inExam(e, [qPath(e, Q)]), focus: at + (which || "textarea") };
  }

  // Every keystroke counts into the step of its field; a click on a switch is a step by itself.
  function begin(el, e) {
    if (E.typing && E.typing.el === el) return;
    commit();
    var w = fieldWatch(el, e);
    if (w) E.typing = { el: el, t: Undo.begin(E.D, w.watch), focus: w.focus };
  }

  return { exPath: exPath, qPath: qPath, inExam: inExam, inDoc: inDoc, commit: commit, act: act,
           undoToast: undoToast, back: back, onKey: onKey, begin: begin };
})();
