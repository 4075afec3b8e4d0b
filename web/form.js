// The form: the exam's details, its question and section cards and the add row, drawn as
// markup, and the cards drawn again one by one as they change.
var Form = (function () {
  "use strict";
  var E = Editor, T = Texts, $ = Base.$, esc = Core.esc;
  var L = Core.LIMITS, TYPE_KEYS = Object.keys(Core.TYPES);

  function typeName(k) { return Core.TYPES[k].icon + " " + Core.TYPES[k].label; }

  function field(label, f, value, attrs) {
    return "<label class=\"field\"><span>" + label + "</span><input data-f=\"" + f + "\" " + attrs +
      " value=\"" + esc(value) + "\"></label>";
  }

  function check(f, on, label) {
    return "<label class=\"check\"><input type=\"checkbox\" data-f=\"" + f + "\"" + (on ? " checked" : "") +
      "> " + label + "</label>";
  }

  // Gives the badge's text; a section answered "pick out of n" counts at its questions' average.
  function badgeText(e) {
    var picks = (e.sections || []).some(function (s, k) { return s.pick && s.pick < Outline.size(e, s); });
    return T.badge(e.questions.length, Core.total(e), picks);
  }

  function badge(e) {
    var t = Core.total(e);
    return "<span class=\"tot" + (t === 100 ? "" : " bad") + "\" id=\"qTot\">" + esc(badgeText(e)) + "</span>";
  }

  function updateBadge(e) {
    var b = $("qTot"), t = Core.total(e);
    if (!b) return;
    b.textContent = badgeText(e);
    b.classList.toggle("bad", t !== 100);
  }

  function details(e) {
    return "<div class=\"box\"><div class=\"hrow\"><h2>" + T.detailsTitle + "</h2><div class=\"end\">" +
      "<button type=\"button\" class=\"btn sbtn\" id=\"eDup\">" + T.dupExam + "</button>" +
      "<button type=\"button\" class=\"btn btn--bad sbtn\" id=\"eDel\">" + T.del + "</button></div></div>" +
      "<div class=\"row g2\">" +
      field(T.fTitle, "title", e.title, "type=\"text\" maxlength=\"120\"") +
      field(T.fSchool, "school", e.school, "type=\"text\" maxlength=\"80\"") + "</div>" +
      "<div class=\"row g4\">" +
      field(T.fSubject, "subject", e.subject, "type=\"text\" maxlength=\"60\"") +
      field(T.fCls, "cls", e.cls, "type=\"text\" maxlength=\"30\"") +
      field(T.fDate, "date", e.date, "type=\"date\"") +
      field(T.fMinutes, "minutes", e.minutes ? e.minutes : "", "type=\"number\" min=\"0\" max=\"600\"") + "</div>" +
      "<div class=\"row g2\">" +
      field(T.fTeacher, "teacher", e.teacher, "type=\"text\" maxlength=\"60\"") +
      field(T.fIntro, "intro", e.intro, "type=\"text\" maxlength=\"600\"") + "</div>" +
      "<div class=\"checks\">" +
      "<label class=\"check\">" + versionMenu(e.versions) + "</label>" + ExamLang.menu(e) +
      check("shuffleQ", e.shuffleQ, T.shuffleQ) +
      check("shuffleA", e.shuffleA, T.shuffleA) +
      check("nameLine", e.nameLine, T.nameLine) +
      check("grade", e.grade, T.gradeBox) +
      check("sheet", !!e.sheet, T.sheet) +
      "<label class=\"check sidf\">" + T.sidDigits + " <input type=\"number\" data-f=\"sid\" min=\"0\" max=\"12\" value=\"" +
      (e.sid || 0) + "\"" + (e.sheet ? "" : " disabled") + "></label></div></div>";
  }

  // The version count: 2 is what the two-version switch wrote, so older exams open unchanged.
  function versionMenu(n) {
    var h = "<select data-f=\"versions\" aria-label=\"" + T.versionsLabel + "\">";
    for (var k = 1; k <= 4; k++) h += "<option value=\"" + k + "\"" + (k === n ? " selected" : "") + ">" + T.versionCounts[k - 1] + "</option>";
    return h + "</select>";
  }

  function ib(attr, label, glyph, tip, off) {
    return "<button type=\"button\" class=\"ib\" " + attr + " aria-label=\"" + label + "\"" +
      (tip ? " title=\"" + tip + "\"" : "") + (off ? " disabled" : "") + ">" + glyph + "</button>";
  }

  // Gives the card's own part for question Q of exam e: the letters, the true/false words and the
  // matching columns as the exam's sheet prints them, its rows in the sheet's direction.
  function own(Q, e) {
    var h = "", j, id = esc(Q.id), W = Core.words(Core.langOf(e)), LET = W.letters;
    var ltr = W.dir === "ltr", row = ltr ? " dir=\"ltr\"" : "";
    // A Hebrew exam keeps the editor's own words; another takes its sheet's, marked as its language.
    var tf = function (he, name) { return W.lang === "he" ? he : "<span lang=\"" + W.lang + "\">" + esc(W.say(name)) + "</span>"; };
    if (Q.type === "mc") {
      for (j = 0; j < Q.options.length; j++) {
        h += "<div class=\"orow" + (j === Q.correct ? " ok" : "") + "\"" + row + "><input type=\"radio\" name=\"c_" + id +
          "\" data-c=\"" + j + "\"" + (j === Q.correct ? " checked" : "") +
          " aria-label=\"" + T.rightAnswerOf(LET[j]) + "\" title=\"" + T.rightAnswer + "\"><span class=\"ol\">" + LET[j] +
          "</span><input type=\"text\" data-o=\"" + j + "\" maxlength=\"300\" placeholder=\"" + T.optionPh + "\" aria-label=\"" +
          T.optionOf(LET[j]) + "\" value=\"" +
          esc(Q.options[j]) + "\">" + ib("data-opic=\"" + j + "\"", T.optionPicOf(LET[j]), "🖼️", T.optionPic, false) +
          ib("data-orm=\"" + j + "\"", T.optionDel, "✕", "", Q.options.length <= 2) +
          (Q.oimg && Q.oimg[j] ? "<div class=\"opv\"><img src=\"" + Q.oimg[j] + "\" alt=\"\">" +
            ib("data-opicrm=\"" + j + "\"", T.optionPicDelOf(LET[j]), "✕", T.picDelTip, false) + "</div>" : "") +
          "</div>";
      }
      h += "<div class=\"qfoot\">" + (Q.options.length < L.options ?
        "<button type=\"button\" class=\"btn sbtn\" data-oadd>" + T.addOption + "</button>" : "") +
        "<label class=\"check\"><input type=\"checkbox\" data-k=\"keep\"" + (Q.keep ? " checked" : "") +
        "> " + T.keepOrder + "</label>" +
        "<p class=\"hint\">" + T.markRight + "</p></div>";
    } else if (Q.type === "tf") {
      h += "<div class=\"tfrow\"><span>" + T.rightAnswerIs + "</span>" +
        "<label class=\"check\"><input type=\"radio\" name=\"tf_" + id + "\" data-tf=\"1\"" + (Q.correct ? " checked" : "") + "> " + tf(T.tfTrue, "yes") + "</label>" +
        "<label class=\"check\"><input type=\"radio\" name=\"tf_" + id + "\" data-tf=\"0\"" + (Q.correct ? "" : " checked") + "> " + tf(T.tfFalse, "no") + "</label></div>";
    } else if (Q.type === "fill") {
      h += "<label class=\"field\"><span>" + T.fillAnswer + "</span><input type=\"text\" data-k=\"answer\" maxlength=\"300\" value=\"" +
        esc(Q.answer) + "\"></label>";
    } else if (Q.type === "open") {
      h += "<div class=\"row gopen\"><label class=\"field\"><span>" + T.answerLines + "</span><input type=\"number\" data-k=\"lines\" min=\"0\" max=\"30\" value=\"" +
        Q.lines + "\"></label><label class=\"field\"><span>" + T.sampleAnswer + "</span><textarea data-k=\"answer\" rows=\"2\" maxlength=\"1200\">" +
        esc(Q.answer) + "</textarea></label></div>";
    } else if (Q.type === "match") {
      // A left-to-right sheet prints the numbered column at the left.
      h += "<div class=\"mhead\"" + row + "><span></span><span>" + (ltr ? T.leftColumn : T.rightColumn) + "</span><span></span><span>" +
        T.itsPair + "</span><span></span></div>";
      for (j = 0; j < Q.pairs.length; j++) {
        h += "<div class=\"prow\"" + row + "><span class=\"pn\">" + (j + 1) + "</span>" +
          "<input type=\"text\" data-p=\"" + j + "\" data-s=\"0\" maxlength=\"200\" aria-label=\"" + (ltr ? T.leftColumnOf : T.rightColumnOf)(j + 1) +
          "\" value=\"" + esc(Q.pairs[j][0]) + "\">" +
          "<span class=\"ar\">↔</span>" +
          "<input type=\"text\" data-p=\"" + j + "\" data-s=\"1\" maxlength=\"200\" aria-label=\"" + T.pairOf(j + 1) +
          "\" value=\"" + esc(Q.pairs[j][1]) + "\">" +
          ib("data-prm=\"" + j + "\"", T.pairDel, "✕", "", Q.pairs.length <= 2) + "</div>";
      }
      if (Q.pairs.length < L.pairs) h += "<div class=\"qfoot\"><button type=\"button\" class=\"btn sbtn\" data-padd>" + T.addPair + "</button></div>";
    }
    return h;
  }

  // The emphasis and formula buttons, on each question and on each section's passage.
  var FMT_BUTTONS =
      "<button type=\"button\" class=\"ib fmt\" data-fmt=\"b\" aria-label=\"" + T.bold + "\" title=\"" + T.boldTip + "\"><b>B</b></button>" +
      "<button type=\"button\" class=\"ib fmt\" data-fmt=\"u\" aria-label=\"" + T.underline + "\" title=\"" + T.underlineTip + "\"><u>U</u></button>" +
      "<button type=\"button\" class=\"ib fmt\" data-fmt=\"m\" aria-label=\"" + T.formula + "\" title=\"" + T.formulaTip + "\">∑</button>";
  var RICH_HINT = "<span class=\"hint\">" + T.richHint + "</span>";

  // Gives the row under a question's text: emphasis and formula buttons, the picture and graph
  // buttons, and the question's picture with its size and its remove button.
  function tools(Q) {
    var h = "<div class=\"qtools\">" + FMT_BUTTONS +
      "<button type=\"button\" class=\"btn sbtn\" data-pic>" + T.picture + "</button>" +
      "<button type=\"button\" class=\"btn sbtn\" data-graph>" + T.graph + "</button>";
    // The marks' hint is always there to read, and a plain text using them offers to read them.
    h += FormulaTools.offer(Q) + RICH_HINT + "</div>";
    if (Q.img) {
      h += "<div class=\"qpic\"><img src=\"" + Q.img + "\" alt=\"\" style=\"width:" + (Q.imgw || 50) + "%\">" +
        "<label class=\"check\">" + T.size + " <input type=\"range\" data-k=\"imgw\" min=\"10\" max=\"100\" step=\"5\" value=\"" + (Q.imgw || 50) +
        "\" aria-label=\"" + T.picSize + "\"></label>" +
        "<button type=\"button\" class=\"btn sbtn\" data-picrm>" + T.picRemove + "</button></div>";
    }
    return h;
  }

  function card(Q, i, n, e) {
    var sec = e && e.sections;
    var opts = "";
    for (var k = 0; k < TYPE_KEYS.length; k++) {
      opts += "<option value=\"" + TYPE_KEYS[k] + "\"" + (TYPE_KEYS[k] === Q.type ? " selected" : "") + ">" +
        esc(typeName(TYPE_KEYS[k])) + "</option>";
    }
    var ph = Q.type === "match" ? T.phMatch : Q.type === "fill" ? T.phFill : T.phQuestion;
    return "<div class=\"qc\" data-q=\"" + esc(Q.id) + "\"><div class=\"qhead\"><span class=\"qn\">" + (i + 1) + "</span>" +
      "<select data-k=\"type\" aria-label=\"" + T.qType + "\">" + opts + "</select>" +
      "<input type=\"number\" class=\"pt\" data-k=\"points\" min=\"0\" max=\"100\" step=\"any\" aria-label=\"" + T.points +
      "\" placeholder=\"" + T.pointsShort + "\" value=\"" +
      (Q.points ? Q.points : "") + "\"><span class=\"pl\">" + T.pointsShort + "</span><div class=\"end\">" +
      ib("data-mv=\"-1\"", T.up, "▲", "", sec ? !Outline.canMove(e, Q.id, -1) : i === 0) +
      ib("data-mv=\"1\"", T.down, "▼", "", sec ? !Outline.canMove(e, Q.id, 1) : i === n - 1) +
      ib("data-secb", T.sectionFromHere, "📂", T.sectionFromHereTip, false) +
      ib("data-dup", T.qDup, "📑", T.qDupTip, false) +
      ib("data-del", T.qDel, "🗑", T.qDelTip, false) + "</div></div>" +
      "<textarea data-k=\"text\" rows=\"2\" maxlength=\"2000\" placeholder=\"" + ph + "\">" + esc(Q.text) + "</textarea>" +
      tools(Q) + own(Q, e) + CheckMark.markup(Q) + "</div>";
  }

  function questions(e) {
    var h = "<div class=\"box\"><div class=\"hrow\"><h2>" + T.questionsTitle + "</h2>" + badge(e) + "<div class=\"end\">" +
      "<button type=\"button\" class=\"btn sbtn\" id=\"qSpread\">" + T.spread + "</button></div></div>" +
      "<div class=\"qs\" id=\"qs\">";
    var starts = {}, secs = e.sections || [], i;
    for (i = 0; i < secs.length; i++) starts["#" + secs[i].first] = i;
    for (i = 0; i < e.questions.length; i++) {
      var k0 = starts["#" + e.questions[i].id];
      if (k0 !== undefined) { h += secCard(e, k0); delete starts["#" + e.questions[i].id]; }
      h += card(e.questions[i], i, e.questions.length, e);
    }
    h += "</div><div class=\"addq\"><span>" + T.addLead + "</span>";
    for (var k = 0; k < TYPE_KEYS.length; k++) {
      h += "<button type=\"button\" class=\"btn sbtn\" data-add=\"" + TYPE_KEYS[k] + "\">" + esc(typeName(TYPE_KEYS[k])) + "</button>";
    }
    h += "<button type=\"button\" class=\"btn sbtn\" data-addsec>" + T.addSection + "</button>";
    return h + "</div><p class=\"hint\">" + T.fillHint + "</p></div>";
  }

  // Gives the card of section k: its title, its passage or instructions and its pick, above the
  // card of its first question.
  function secCard(e, k) {
    var S = e.sections[k], n = Outline.size(e, S);
    return "<div class=\"sc\" data-sec=\"" + esc(S.id) + "\"><div class=\"qhead\"><span class=\"sl\">" + T.sectionMark + "</span>" +
      "<input type=\"text\" data-sk=\"title\" maxlength=\"120\" placeholder=\"" + T.sectionTitlePh + "\" aria-label=\"" + T.sectionTitle + "\" value=\"" +
      esc(S.title) + "\"><div class=\"end\">" +
      ib("data-smv=\"-1\"", T.sectionUp, "▲", "", k === 0) +
      ib("data-smv=\"1\"", T.sectionDown, "▼", "", k === e.sections.length - 1) +
      ib("data-sdel", T.sectionDel, "🗑", T.sectionDelTip, false) + "</div></div>" +
      "<textarea data-sk=\"text\" rows=\"3\" maxlength=\"4000\" placeholder=\"" + T.sectionTextPh + "\" aria-label=\"" + T.sectionText + "\">" +
      esc(S.text) + "</textarea><div class=\"qtools\">" + FMT_BUTTONS + FormulaTools.offer(S) + RICH_HINT + "</div>" +
      "<div class=\"qfoot\"><label class=\"check\">" + T.pickLead + " <input type=\"number\" data-sk=\"pick\" min=\"0\" max=\"200\" value=\"" +
      (S.pick || "") + "\" placeholder=\"" + T.pickAll + "\" aria-label=\"" + T.pickLabel + "\"> " + T.pickOf(n) + "</label></div></div>";
  }

  function drawEditor() {
    var e = Doc.cur();
    $("editor").innerHTML = e ? details(e) + questions(e) :
      "<div class=\"box empty\"><p class=\"big\"><b>" + T.noExamsYet + "</b></p><p>" + T.noExamsHint + "</p>" +
      "<div class=\"ebtns\"><button type=\"button\" class=\"btn btn--gold\" id=\"e1\">" + T.newExam + "</button>" +
      "<button type=\"button\" class=\"btn\" id=\"e2\">" + T.seeSample + "</button></div></div>";
  }

  // Draws the whole window again: the list, the form and the preview.
  function drawAll() {
    ExamList.draw();
    drawEditor();
    Preview.drawSeg(Doc.cur());
    Preview.draw();
  }

  // ---------- the cards, updated one by one ----------

  function cardNode(e, i) {
    var t = document.createElement("template");
    t.innerHTML = card(e.questions[i], i, e.questions.length, e);
    return t.content.firstChild;
  }

  function replaceCard(c, e, i) {
    var n = cardNode(e, i);
    c.parentNode.replaceChild(n, c);
    return n;
  }

  // Puts the numbers and the ends of the move buttons right after cards came, went or moved.
  function renumber(e) {
    var list = $("qs").querySelectorAll(":scope > .qc"), n = list.length;
    for (var k = 0; k < n; k++) {
      var no = list[k].firstChild.firstChild;
      if (no.textContent !== String(k + 1)) no.textContent = k + 1;
      var up = list[k].querySelector("[data-mv='-1']"), down = list[k].querySelector("[data-mv='1']");
      var id = list[k].getAttribute("data-q");
      var u = e.sections ? !Outline.canMove(e, id, -1) : k === 0, d = e.sections ? !Outline.canMove(e, id, 1) : k === n - 1;
      if (up.disabled !== u) up.disabled = u;
      if (down.disabled !== d) down.disabled = d;
    }
    updateBadge(e);
  }

  function focusIn(node, sel) {
    var f = node && (node.querySelector(sel + ":not(:disabled)") || node.querySelector("textarea"));
    if (f) f.focus();
  }

  return { drawEditor: drawEditor, drawAll: drawAll, updateBadge: updateBadge, cardNode: cardNode,
           replaceCard: replaceCard, renumber: renumber, focusIn: focusIn, RICH_HINT: RICH_HINT };
})();
