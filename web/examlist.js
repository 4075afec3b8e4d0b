// The exam list beside the form: its search through every exam's texts, and its drawer on
// narrow windows.
var ExamList = (function () {
  "use strict";
  var E = Editor, T = Texts, $ = Base.$, esc = Core.esc;

  // Gives the text that the search looks through: the exam's details and every question's
  // text, options, pairs and answers, folded once per change of the exam.
  function haystack(e) {
    if (e._seen && e._seen.at === e.updated && e._seen.n === e.questions.length) return e._seen.text;
    var a = [e.title, e.subject, e.cls];
    e.questions.forEach(function (Q) {
      a.push(Q.text);
      if (Q.options) a.push(Q.options.join(" "));
      if (Q.pairs) Q.pairs.forEach(function (p) { a.push(p[0], p[1]); });
      if (Q.answer) a.push(Q.answer);
    });
    var text = Core.fold(a.join(" \n "));
    // Not a member of the document: JSON leaves out what is not enumerable.
    Object.defineProperty(e, "_seen", { value: { at: e.updated, n: e.questions.length, text: text },
      configurable: true, enumerable: false, writable: true });
    return text;
  }

  // What the list shows of the open exam, to tell whether a change needs the list drawn again.
  var shown = "";
  function looks() {
    var e = Doc.cur(), first = null;
    (E.opening ? E.opening.heads : E.D.exams).forEach(function (x) { if (!first || x.updated > first.updated) first = x; });
    return e ? [e.id, e.title, e.cls, e.date, e.questions.length, first && first.id === e.id].join("\n") : "";
  }

  // Draws the list again when a change altered what it says of the open exam or its place.
  function changed() {
    if (E.loaded && looks() !== shown) draw();
  }

  function draw() {
    var s = Core.fold($("eQ").value);
    if (s) Doc.whole();
    var heads = E.opening ? E.opening.heads : null, open = Doc.cur();
    // The open exam is read from the document itself: its head was taken when the window opened.
    var list = (heads || E.D.exams).map(function (e, i) { return { e: heads && open && e.id === open.id ? open : e, i: i }; });
    list.sort(function (a, b) { return (b.e.updated - a.e.updated) || (a.i - b.i); });
    var h = "";
    for (var k = 0; k < list.length; k++) {
      var e = list[k].e;
      if (s && haystack(e).indexOf(s) < 0) continue;
      var info = [];
      if (e.cls) info.push(T.listClass(e.cls));
      info.push(T.listQuestions(e.questions ? e.questions.length : e.n));
      if (e.date) info.push(Core.dShow(e.date));
      if (ExamLang.name(e)) info.push(ExamLang.name(e));
      h += "<button type=\"button\" class=\"eitem" + (e.id === E.D.cur ? " on" : "") + "\" data-e=\"" + esc(e.id) +
        "\"><b>" + esc(e.title) + "</b><small>" + esc(info.join(" · ")) + "</small></button>";
    }
    $("eList").innerHTML = h || "<p class=\"small none\">" + T.noExams + "</p>";
    shown = looks();
  }

  // Opens or closes the drawer of the exam list, on windows too narrow for the list beside the form.
  function drawer(on) {
    $("side").classList.toggle("open", on);
    $("listBtn").setAttribute("aria-expanded", on ? "true" : "false");
    if (on) $("eQ").focus();
  }

  return { draw: draw, changed: changed, drawer: drawer };
})();
