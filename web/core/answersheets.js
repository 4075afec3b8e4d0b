// The printed answer sheets and grading keys, drawn where the answer layout puts each element,
// and the table of where each question stands in each version.
var Core = (function (K) {
  "use strict";

  var esc = K.esc, version = K.version, A4 = K.A4, STRIP_Y = K.STRIP_Y,
    STRIP_SQ = K.STRIP_SQ, answerLayout = K.answerLayout, crossTable = K.crossTable,
    header = K.header, wordsOf = K.wordsOf, sheetOpen = K.sheetOpen;

  // Styles of the answer sheet and the grading key, added to a print set only when it holds them,
  // so that every other set keeps its stylesheet. The sheet's page has no margins: each element
  // stands where answerLayout puts it, measured from the paper's own corner.
  var SHEET_CSS = [
    ".pg.as{position:relative;width:210mm;height:297mm;overflow:hidden;font-size:9pt;line-height:1.2;" +
      "break-after:page;page-break-after:always;background:#fff}",
    ".pg.as:last-child{break-after:auto;page-break-after:auto}",
    "@media screen{.pg.as{margin:0 auto 6mm;box-shadow:0 2px 12px rgba(11,29,73,.22)}}",
    ".as>*{position:absolute}",
    ".as .mk{background:#000}",
    ".as .ah{left:22mm;right:22mm;top:18mm;text-align:center;font-size:13pt;font-weight:700;color:#0b1d49;white-space:nowrap;overflow:hidden}",
    ".as .fd{border-bottom:1px solid #4a5675;color:#4a5675;font-size:10pt;padding:0 1mm;display:flex;align-items:flex-end}",
    ".as .bb{border:0.35mm solid #4a5675;border-radius:50%;display:flex;align-items:center;justify-content:center;font-size:7pt;color:#4a5675}",
    ".as .bb.on{background:#000;border-color:#000;color:#fff}",
    ".as .n{width:8mm;margin-left:-4mm;margin-top:-2mm;text-align:center;font-weight:800;color:#0b1d49}",
    ".as .np{width:8mm;margin-left:-4mm;margin-top:1.6mm;text-align:center;font-size:6pt;color:#4a5675}",
    ".as .wb{border:0.35mm solid #4a5675;border-radius:1mm}",
    ".as .nt{font-size:8pt;color:#6a7390;white-space:nowrap;margin-top:-1.6mm}",
    ".as .sq{background:#000}",
    ".as .ct{left:0;right:0;text-align:center;font-size:7pt;color:#4a5675;direction:ltr}",
    ".as .sdl{font-size:8pt;color:#4a5675;white-space:nowrap}",
    ".cross table{width:100%;border-collapse:collapse;margin-top:2mm;font-size:11pt}",
    ".cross th{color:#fff;background:#0b1d49;padding:1.5mm 2mm;text-align:right}",
    ".cross td{padding:1.2mm 2mm;border-bottom:1px solid #e3e7f0}"
  ].join("\n");

  function mm(v) {
    return Math.round(v * 100) / 100 + "mm";
  }

  function box(cls, x, y, w, h, inner) {
    return "<div class=\"" + cls + "\" style=\"left:" + mm(x) + ";top:" + mm(y) + ";width:" + mm(w) +
      ";height:" + mm(h) + "\">" + (inner || "") + "</div>";
  }

  // Gives the answer sheet pages of version v, or with key set the grading key: the same grid
  // with the right bubbles filled and each question's points, to hold over a student's sheet.
  function answerBody(e, v, key) {
    var list = version(e, v), L = answerLayout(e, v, list), h = "", i, j, W = wordsOf(e), say = W.say;
    var ltr = W.dir === "ltr";
    var title = say(key ? "gradingKey" : "answerSheet") + " · " + esc(e.title);
    for (i = 0; i < L.pages.length; i++) {
      var pg = L.pages[i], f = pg.fields;
      h += sheetOpen(e, "pg as");
      for (j = 0; j < 4; j++) h += box("mk", pg.marks[j].x, pg.marks[j].y, pg.marks[j].size, pg.marks[j].size);
      h += "<div class=\"ah\">" + title + "</div>";
      h += box("fd", f.name.x, f.name.y, f.name.w, f.name.h, say("name"));
      h += box("fd", f.cls.x, f.cls.y, f.cls.w, f.cls.h, say("cls"));
      h += box("fd", f.version.x, f.version.y, f.version.w, f.version.h, say("version", W.vname(v)));
      if (pg.sid) {
        var c0 = pg.sid.cells[0], cl = pg.sid.cells[pg.sid.cells.length - 1];
        // The label stands beside the grid on the side the sheet reads from.
        h += "<div class=\"sdl\" style=\"" + (ltr ? "right:" + mm(A4.w - c0.x + 5) : "left:" + mm(cl.x + 5)) + ";top:" +
          mm(c0.y - 2) + "\">" + say("studentNo") + "</div>";
        for (j = 0; j < pg.sid.cells.length; j++) {
          var sc = pg.sid.cells[j];
          h += box("bb", sc.x - sc.r, sc.y - sc.r, 2 * sc.r, 2 * sc.r, String(sc.value));
        }
      }
      for (j = 0; j < pg.items.length; j++) {
        var it = pg.items[j], Q = list[it.q].q;
        h += "<div class=\"n\" style=\"left:" + mm(it.x) + ";top:" + mm(it.y) + "\">" + it.n + "</div>";
        if (key && Q.points) h += "<div class=\"np\" style=\"left:" + mm(it.x) + ";top:" + mm(it.y) + "\">" + Q.points + "</div>";
        for (var k = 0; k < it.bubbles.length; k++) {
          var b = it.bubbles[k];
          h += box("bb" + (key && b.value === it.right ? " on" : ""), b.x - b.r, b.y - b.r, 2 * b.r, 2 * b.r, b.label);
        }
        if (it.box) {
          h += box("wb", it.box.x, it.box.y, it.box.w, it.box.h,
            key && Q.answer ? "<span class=\"nt\" style=\"position:static\">" + K.richHtml(Q, Q.answer.split("\n")[0], esc) + "</span>" : "");
        }
        if (!it.bubbles.length && !it.box) {
          h += "<div class=\"nt\" style=\"" + (ltr ? "left:" + mm(it.x + 7) : "right:" + mm(A4.w - it.x + 7)) + ";top:" +
            mm(it.y) + "\">" + say("onQuestions") + "</div>";
        }
      }
      for (j = 0; j < 64; j++) {
        var q = pg.code.squares[j];
        if (q.on) h += box("sq", q.x, q.y, q.size, q.size);
      }
      // Each field isolated, so that the version's Hebrew letter cannot reorder the figures.
      h += "<div class=\"ct\" style=\"top:" + mm(STRIP_Y + STRIP_SQ + 1) + "\"><bdi>" +
        esc(pg.code.text).split(" · ").join("</bdi> · <bdi>") + "</bdi></div>";
      // The strip's lines stand left to right; the credit of another language's sheet reads in its
      // direction, so that an Arabic one starts at the right.
      h += "<div class=\"ct\" style=\"top:" + mm(STRIP_Y + STRIP_SQ + 5) + "\">" +
        (W.lang === "he" ? esc(say("credit")) : "<bdi dir=\"" + W.dir + "\">" + esc(say("credit")) + "</bdi>") + "</div>";
      h += "</div>";
    }
    return h;
  }

  // Gives the cross-version table sheet: for each version after A and each of its questions,
  // the number the same question has in version A.
  function crossBody(e) {
    var W = wordsOf(e), say = W.say;
    var rows = crossTable(e), h = header(e, 0, true).replace(say("answerKey") + " · ", say("versionTable") + " · ");
    h += "<div class=\"cross\"><table><thead><tr>";
    for (var v = 0; v < e.versions; v++) h += "<th>" + say("version", W.vname(v)) + "</th>";
    h += "</tr></thead><tbody>";
    var byB = rows.slice();
    for (var i = 0; i < byB.length; i++) {
      h += "<tr>";
      for (v = 0; v < e.versions; v++) h += "<td>" + say("questionNo", byB[i][1][v]) + "</td>";
      h += "</tr>";
    }
    return h + "</tbody></table></div>";
  }

  // For the parts after this one and for core.js, which gives the public ones.
  K.SHEET_CSS = SHEET_CSS; K.answerBody = answerBody; K.crossBody = crossBody;
  return K;
})(typeof module !== "undefined" ? require("./print.js") : Core);
if (typeof module !== "undefined") module.exports = Core;
