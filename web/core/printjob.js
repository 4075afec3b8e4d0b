// The printed page set of a print job: which sheets of which versions, how many copies, with
// which stylesheets.
var Core = (function (K) {
  "use strict";

  var esc = K.esc, num = K.num, rec = K.rec, LIMITS = K.LIMITS, exam = K.exam,
    CSS = K.CSS, SECTION_CSS = K.SECTION_CSS, LARGE_CSS = K.LARGE_CSS, RICH_CSS = K.RICH_CSS,
    SHEET_CSS = K.SHEET_CSS, examBody = K.examBody, keyBody = K.keyBody, mark = K.mark,
    sheet = K.sheet, answerBody = K.answerBody, crossBody = K.crossBody, sheetOpen = K.sheetOpen,
    langCSS = K.langCSS, wordsOf = K.wordsOf;

  // Gives the printed page set of a print job: title, stylesheet and the sheets' markup.
  function kitParts(job) {
    job = rec(job);
    var e = exam(job.exam);
    var parts = Array.isArray(job.parts) ? job.parts : ["exam"];
    // The print dialog sends 1 to 200 copies; holding any other value to that range keeps a
    // damaged job from building a page that no browser could hold.
    var copies = Math.round(num(job.copies, 1, LIMITS.copies, 1));
    var vs = [], body = "", marks = [], i, c;
    // The dialog may send the versions to print (job.vs); without it every version prints.
    var only = Array.isArray(job.vs) ? job.vs : null;
    for (i = 0; i < e.versions; i++) if (!only || only.indexOf(i) >= 0) vs.push(i);
    // Large print (for students with accommodations) changes the exam sheets only.
    var large = job.large === true;
    if (parts.indexOf("exam") >= 0) {
      for (i = 0; i < vs.length; i++) {
        var s = (large ? sheetOpen(e, "pg lp") : sheetOpen(e, "pg")) + examBody(e, vs[i]) + "</div>";
        for (c = 0; c < copies; c++) { body += s; marks.push(mark(e, vs[i], false)); }
      }
    }
    if (parts.indexOf("key") >= 0) {
      for (i = 0; i < vs.length; i++) { body += sheet(keyBody(e, vs[i]), e); marks.push(mark(e, vs[i], true)); }
    }
    // Answer sheets and their grading keys exist only for an exam that has a separate sheet.
    var sheets = e.sheet && parts.indexOf("sheet") >= 0, grading = e.sheet && parts.indexOf("grade") >= 0;
    // An answer sheet's page is laid out whole by answerLayout and carries its own page
    // figures in its code strip, so the print page takes it as it is (no page line: null).
    function whole(markup) {
      body += markup;
      var n = (markup.match(/class="pg as"/g) || []).length;
      for (var k = 0; k < n; k++) marks.push(null);
    }
    if (sheets) {
      var sc = Math.round(num(job.sheetCopies, 1, LIMITS.copies, copies));
      for (i = 0; i < vs.length; i++) {
        var a = answerBody(e, vs[i], false);
        for (c = 0; c < sc; c++) whole(a);
      }
    }
    if (grading) {
      for (i = 0; i < vs.length; i++) whole(answerBody(e, vs[i], true));
      if (e.versions > 1) {
        body += sheet(crossBody(e), e);
        marks.push(wordsOf(e).say("versionTable") + " · " + e.title);
      }
    }
    var css = CSS;
    if (e.sections) css += "\n" + SECTION_CSS;
    if (large) css += "\n" + LARGE_CSS;
    if (sheets || grading) css += "\n" + SHEET_CSS;
    if (langCSS(e)) css += "\n" + langCSS(e);
    if (e.questions.some(function (Q) { return Q.img || Q.oimg || Q.rich; }) ||
      (e.sections || []).some(function (S) { return S.rich; })) css += "\n" + RICH_CSS;
    var credit = wordsOf(e).say("credit");
    return { title: e.title, css: css,
      body: body + "<div class=\"cr\">" + esc(credit) + "</div>", marks: marks };
  }

  // Gives the print job data as the print page received it.
  function unpack(x) {
    return x;
  }

  // For the parts after this one and for core.js, which gives the public ones.
  K.kitParts = kitParts; K.unpack = unpack;
  return K;
})(typeof module !== "undefined" ? require("./answersheets.js") : Core);
if (typeof module !== "undefined") module.exports = Core;
