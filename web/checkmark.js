// The mark on a question whose right answer was guessed on import: shown on its card until the
// teacher sets or confirms the answer, and asked about before a key or a grading uses it.
var CheckMark = (function () {
  "use strict";

  var T = typeof Texts !== "undefined" ? Texts : require("./texts.js");
  var H = null;
  var CSS = ".qchk{display:flex;align-items:center;gap:8px;margin-top:6px;padding:4px 10px;border-radius:999px;" +
    "background:var(--gold);color:var(--night);font-size:13.5px;font-weight:700;width:fit-content}" +
    ".qchk button{min-height:28px;padding:2px 10px;font-size:13px}" +
    ".qchk-b{padding:1px 8px;border-radius:999px;font-size:12.5px;font-weight:700;color:var(--night);background:var(--gold)}";

  // Gives the record of a question of that type made new in the editor: one whose right answer is
  // a choice is marked until the teacher picks it, so that a forgotten answer never prints as the
  // first option in the key.
  function fresh(type) {
    var x = { type: type };
    if (type === "mc" || type === "tf") x.check = true;
    return x;
  }

  // Gives the numbers (from 1) of the questions of exam e that still wait to be checked.
  function pending(e) {
    var out = [];
    ((e && e.questions) || []).forEach(function (q, i) { if (q.check) out.push(i + 1); });
    return out;
  }

  // Gives the mark a question's card shows, or nothing.
  function markup(q) {
    if (!q || !q.check) return "";
    return "<div class=\"qchk\" role=\"status\">" + Core.esc(T.chkMark) +
      " <button type=\"button\" class=\"btn sbtn\" data-chkok>" + Core.esc(T.chkOk) + "</button></div>";
  }

  // Runs go once printing job j (an exam and its parts) may go on: where it prints the key or
  // the grading key and some answer is still unchecked, the teacher is asked first, in the
  // program's own question dialog.
  function ask(j, go) {
    var uses = j && j.parts && (j.parts.indexOf("key") >= 0 || j.parts.indexOf("grade") >= 0);
    var list = uses ? pending(j.exam) : [];
    if (!list.length) return go();
    Base.ask(T.chkAskTitle, T.chkAsk(list), T.chkGo, go, null, { safe: true });
  }

  // Clears the mark of the question whose card holds el, once its answer is set or confirmed.
  function settle(el) {
    var card = el.closest && el.closest(".qc[data-q]"), e = H && H.cur();
    if (!card || !e) return;
    var id = card.getAttribute("data-q");
    var q = e.questions.filter(function (x) { return x.id === id; })[0];
    if (!q || !q.check) return;
    // One step of the editor's undo, and a change of the exam's stamp like any other edit.
    H.change(function () { delete q.check; H.touch(e); });
    var m = card.querySelector(".qchk");
    if (m) m.remove();
    H.save();
  }

  // Wires the mark to the editor: h gives the current exam (cur) and save.
  function hook(h) {
    H = h;
    var st = document.createElement("style");
    st.textContent = CSS;
    document.head.appendChild(st);
    document.addEventListener("click", function (ev) { if (ev.target.closest("[data-chkok]")) settle(ev.target); });
    document.addEventListener("change", function (ev) {
      if (ev.target.hasAttribute("data-c") || ev.target.hasAttribute("data-tf")) settle(ev.target);
    });
  }

  return { fresh: fresh, pending: pending, markup: markup, ask: ask, hook: hook };
})();
if (typeof module !== "undefined") module.exports = CheckMark;
