// The printed exam sheets and answer keys of a version, as markup, and the sheets' stylesheets.
var Core = (function (K) {
  "use strict";

  var esc = K.esc, iso = K.iso, dShow = K.dShow, richReader = K.richReader, HEBL = K.HEBL,
    MATCHL = K.MATCHL, total = K.total, sectionPoints = K.sectionPoints, version = K.version,
    vname = K.vname, wordsOf = K.wordsOf, isoIn = K.isoIn, FONTS = K.FONTS;

  var CREDIT = K.TEXTS.credit[0];
  var HEBREW = K.words("he");

  var CSS = [
    "@page{size:A4 portrait;margin:14mm 15mm 16mm 15mm}",
    "*,*::before,*::after{box-sizing:border-box}",
    "html,body{background:#fff;color:#121a33;font-family:\"Segoe UI\",Arial,sans-serif;font-size:12pt;" +
      "line-height:1.5;-webkit-print-color-adjust:exact;print-color-adjust:exact}",
    "body{margin:0}",
    ".pg+.pg{break-before:page;page-break-before:always}",
    ".top{display:grid;grid-template-columns:1fr auto;gap:6mm;align-items:start;" +
      "border-bottom:2.5px solid #0b1d49;padding-bottom:3mm;margin-bottom:4mm}",
    ".top h1{font-size:19pt;color:#0b1d49;line-height:1.2;margin:0}",
    ".s{font-size:10.5pt;color:#4a5675}",
    ".grade{width:30mm;height:22mm;border:2px solid #0b1d49;border-radius:3mm;text-align:center;" +
      "padding-top:1mm;font-size:9pt;color:#4a5675}",
    ".vt{display:inline-block;color:#fff;background:#0b1d49;border-radius:999px;padding:0 3mm;" +
      "font-size:10pt;line-height:1.6;font-weight:600;margin-inline-start:3mm;vertical-align:middle}",
    ".who{display:grid;grid-template-columns:1fr 1fr;gap:8mm;margin-bottom:4mm;font-size:11pt}",
    ".who>div{border-bottom:1px solid #8a93ab;padding-bottom:1mm;color:#4a5675}",
    ".intro{font-size:11pt;background:#f2f5fb;padding:2.5mm 4mm;border-radius:2mm;margin-bottom:4mm}",
    ".qq{margin-bottom:4.5mm;break-inside:avoid;page-break-inside:avoid}",
    ".qh{display:grid;grid-template-columns:9mm 1fr auto;gap:2mm;align-items:baseline}",
    ".no{font-weight:800;color:#0b1d49}",
    ".tx{font-weight:600}",
    ".pt{font-size:9.5pt;color:#6a7390;white-space:nowrap}",
    ".opts{margin-top:1.5mm;margin-right:11mm;display:grid;grid-template-columns:1fr;gap:1mm}",
    ".opts.two{grid-template-columns:1fr 1fr;column-gap:6mm}",
    ".opts>div{display:flex;gap:2.5mm;align-items:baseline}",
    ".c{flex:none;display:inline-flex;align-items:center;justify-content:center;width:5.6mm;" +
      "height:5.6mm;border:1.4px solid #4a5675;border-radius:50%;font-size:9pt;font-weight:700;line-height:1}",
    ".tf{margin-top:1.5mm;margin-right:11mm;display:flex;gap:10mm}",
    ".tf i{display:inline-block;width:5mm;height:5mm;border:1.4px solid #4a5675;border-radius:1mm;" +
      "margin-inline-end:2mm;vertical-align:middle}",
    ".bl{display:inline-block;min-width:32mm;border-bottom:1.3px solid #121a33;margin:0 1mm;" +
      "vertical-align:1mm}",
    ".ln{margin-top:2mm;margin-right:11mm;height:8.5mm;border-bottom:1px solid #a7afc4}",
    ".mt{margin-top:2mm;margin-right:11mm;display:grid;grid-template-columns:1fr 14mm 1fr;" +
      "gap:1.5mm 3mm;align-items:center}",
    ".a,.b{display:flex;align-items:center}",
    ".bx{flex:none;width:9mm;height:6.5mm;border:1.3px solid #4a5675;border-radius:1mm;" +
      "margin-inline-end:2mm}",
    ".b b{color:#0b1d49;margin-inline-end:2mm}",
    ".key{font-size:11pt}",
    ".key table{width:100%;border-collapse:collapse;margin-top:2mm}",
    ".key th{color:#fff;background:#0b1d49;padding:1.5mm 2mm;text-align:right}",
    ".key td{padding:1.5mm 2mm;border-bottom:1px solid #e3e7f0;vertical-align:top}",
    ".key th:first-child{width:12mm}",
    ".key th:last-child{width:16mm}",
    ".ok{color:#11804a;font-weight:800}",
    ".end{text-align:center;margin-top:5mm;font-weight:700;color:#0b1d49}",
    ".cr{position:fixed;left:0;right:0;bottom:-10mm;text-align:center;font-size:8pt;color:#5d6784}",
    // The browser lays a fixed box that reaches below the page area onto the top of the next sheet
    // instead of into the margin, so on paper the same line is drawn by the page's bottom margin
    // box, at the same place, and the box itself stays for screens and the editor's preview.
    "@media print{.cr{display:none}}",
    "@page{@bottom-center{content:\"" + CREDIT.replace(/["\\]/g, "\\$&") + "\";vertical-align:bottom;" +
      "padding-bottom:6mm;font-family:\"Segoe UI\",Arial,sans-serif;font-size:8pt;color:#5d6784}}"
  ].join("\n");

  // Gives question text as markup: escaped, blanks drawn, line breaks kept.
  function fmtText(s, isoL) {
    return (isoL || iso)(s).replace(/_{3,}/g, "<span class=\"bl\"></span>").replace(/\n/g, "<br>");
  }

  // Gives a formula's markup before typesetting: its source, which the page that shows it
  // replaces with the typeset formula, and which stays as it is where typesetting fails.
  function formula(src) {
    return "<span class=\"fx\" data-tex=\"" + esc(src) + "\">" + esc(src) + "</span>";
  }

  // Gives text of question Q (or of a section's passage) as markup through fmt (fmtText or iso):
  // in a rich one its formulas, bold and underline; in any other exactly as fmt draws it.
  function rich(Q, t, fmt) {
    var R = Q.rich ? richReader() : null;
    if (!R) return fmt(t);
    return R.html(t, { text: fmt, tex: formula, bad: function (src) { return esc(src); } });
  }

  // Gives whether text t of rich question Q has bold words: the question's text, bold on the
  // sheet, is then set at the normal weight so that they stand out.
  function boldIn(Q, t) {
    var R = Q.rich ? richReader() : null;
    return !!R && R.parse(t).some(function (x) { return x.b; });
  }

  // Gives the markup of question Q's picture, or "" without one.
  function qPicture(Q) {
    return Q.img ? "<div class=\"qi\"><img src=\"" + Q.img + "\" style=\"width:" + (Q.imgw || 50) + "%\" alt=\"\"></div>" : "";
  }

  // The question's text holds its own blank.
  function hasBlank(s) {
    return /_{3,}/.test(s);
  }

  // Gives the top of a sheet of version v: title, details, grade box, and on exam sheets the
  // name line and the instructions.
  function header(e, v, key) {
    var W = wordsOf(e), say = W.say;
    var h = "<div class=\"top\"><div><h1>" + (key ? say("answerKey") + " · " : "") + esc(e.title);
    if (e.versions > 1) h += "<span class=\"vt\">" + say("version", W.vname(v)) + "</span>";
    h += "</h1>";
    var a = [];
    if (e.school) a.push(esc(e.school));
    if (e.subject) a.push(esc(e.subject));
    if (e.cls) a.push(say("classOf", esc(e.cls)));
    if (e.teacher) a.push(say("teacher", esc(e.teacher)));
    h += "<div class=\"s\">" + a.join(" · ") + "</div>";
    var b = [], t = total(e);
    if (e.date) b.push(say("date", esc(dShow(e.date))));
    if (e.minutes) b.push(say("minutes", e.minutes));
    if (t) b.push(say("total", t));
    h += "<div class=\"s\">" + b.join(" · ") + "</div></div>";
    h += !key && e.grade ? "<div class=\"grade\">" + say("grade") + "</div>" : "<div></div>";
    h += "</div>";
    if (!key) {
      if (e.nameLine) h += "<div class=\"who\"><div>" + say("name") + "</div><div>" + say("cls") + "</div></div>";
      if (e.intro) h += "<div class=\"intro\">" + fmtText(e.intro, isoIn(W.dir)) + "</div>";
    }
    return h;
  }

  function pointsLabel(p, W) {
    return p ? "(" + (W || HEBREW).say("points", p) + ")" : "";
  }

  // Gives the heading of section k: its title and points, "pick out of n" when set, and its text.
  function sectionHead(e, k) {
    var s = e.sections[k], p = sectionPoints(e, k), W = wordsOf(e), isoL = isoIn(W.dir);
    var h = "<div class=\"sec\"><div class=\"sh\">" + esc(s.title) +
      (p.points ? " <span class=\"pt\">" + pointsLabel(p.points, W) + "</span>" : "") + "</div>";
    if (s.pick && s.pick < p.n) h += "<div class=\"spk\">" + W.say("pick", s.pick, p.n) + "</div>";
    if (s.text) h += "<div class=\"stx\">" + rich(s, s.text, function (t) { return fmtText(t, isoL); }) + "</div>";
    return h + "</div>";
  }

  // Gives one exam sheet of version v.
  function examBody(e, v) {
    var list = version(e, v), h = header(e, v, false), W = wordsOf(e), say = W.say, isoL = isoIn(W.dir);
    var fmt = function (t) { return fmtText(t, isoL); }, END = "<div class=\"end\">" + say("goodLuck") + "</div>";
    if (e.sheet) h += "<div class=\"intro\">" + say("onSheet") + "</div>";
    if (!list.length) return h + END;
    for (var i = 0, sec = -1; i < list.length; i++) {
      var en = list[i], Q = en.q, j;
      // A section's heading and passage open its first question's block, so the two never part:
      // a long passage runs on across pages and its last lines stay with the question.
      var head = en.sec !== undefined && en.sec !== sec && en.sec >= 0 ? sectionHead(e, en.sec) : "";
      if (en.sec !== undefined) sec = en.sec;
      h += "<div class=\"qq\">" + head + "<div class=\"qh\"><span class=\"no\">" + (i + 1) + ".</span>" +
        "<div class=\"tx" + (boldIn(Q, Q.text) ? " tb" : "") + "\">" + rich(Q, Q.text, fmt) + "</div>" +
        (Q.points ? "<span class=\"pt\">" + pointsLabel(Q.points, W) + "</span>" : "") + "</div>" + qPicture(Q);
      if (Q.type === "mc") {
        var wide = en.order.length < 4, o = "";
        for (j = 0; j < en.order.length; j++) {
          var t = Q.options[en.order[j]], pic = Q.oimg && Q.oimg[en.order[j]];
          if (t.length > 34) wide = true;
          o += "<div><span class=\"c\">" + W.letters[j] + "</span><span>" +
            (pic ? "<img class=\"oi\" src=\"" + pic + "\" alt=\"\">" : "") + rich(Q, t, isoL) + "</span></div>";
        }
        h += "<div class=\"opts" + (wide ? "" : " two") + "\">" + o + "</div>";
      } else if (Q.type === "tf") {
        // With a separate answer sheet the marks go there, so the question sheet has no boxes.
        h += e.sheet ? "<div class=\"tf\"><span>" + say("yes") + "</span><span>" + say("no") + "</span></div>" :
          "<div class=\"tf\"><span><i></i>" + say("yes") + "</span><span><i></i>" + say("no") + "</span></div>";
      } else if (Q.type === "fill") {
        if (!hasBlank(Q.text)) h += "<div class=\"ln\"></div>";
      } else if (Q.type === "open") {
        for (j = 0; j < Q.lines; j++) h += "<div class=\"ln\"></div>";
      } else if (Q.type === "match" && en.pairs.length) {
        h += "<div class=\"mt\">";
        for (j = 0; j < en.pairs.length; j++) {
          h += "<div class=\"a\"><span class=\"bx\"></span><span>" + (j + 1) + ". " +
            rich(Q, en.pairs[j][0], isoL) + "</span></div><div></div><div class=\"b\"><b>" + W.match[j] +
            ".</b><span>" + rich(Q, en.pairs[en.match[j]][1], isoL) + "</span></div>";
        }
        h += "</div>";
      }
      if (i === list.length - 1) h += END;
      h += "</div>";
    }
    return h;
  }

  // Gives the key's answer cell for one version entry.
  function answer(en, W) {
    var Q = en.q, isoL;
    W = W || HEBREW;
    isoL = isoIn(W.dir);
    if (Q.type === "mc") {
      return "<span class=\"ok\">" + W.letters[en.order.indexOf(Q.correct)] + "</span> · " +
        rich(Q, Q.options[Q.correct], isoL);
    }
    if (Q.type === "tf") return "<span class=\"ok\">" + W.say(Q.correct ? "yes" : "no") + "</span>";
    if (Q.type === "fill" || Q.type === "open") {
      if (Q.answer.trim() === "") return "<span style=\"color:#5d6784\">" + W.say("teacherChecks") + "</span>";
      return "<span class=\"ok\">" + rich(Q, Q.answer, isoL).replace(/\n/g, "<br>") + "</span>";
    }
    var a = [];
    for (var j = 0; j < en.pairs.length; j++) {
      a.push((j + 1) + " " + W.say("matchArrow") + " <span class=\"ok\">" + W.match[en.match.indexOf(j)] + "</span>");
    }
    return a.join(" · ");
  }

  // Gives the answer key sheet of version v.
  function keyBody(e, v) {
    var list = version(e, v), W = wordsOf(e), say = W.say, isoL = isoIn(W.dir);
    var h = header(e, v, true) + "<div class=\"key\"><table><thead><tr><th>#</th><th>" + say("question") + "</th>" +
      "<th>" + say("answer") + "</th><th>" + say("pointsHead") + "</th></tr></thead><tbody>";
    for (var i = 0, sec = -1; i < list.length; i++) {
      var Q = list[i].q, t = Q.text, at = list[i].sec;
      if (at !== undefined && at !== sec && at >= 0) {
        var sp = sectionPoints(e, at);
        h += "<tr class=\"ks\"><td colspan=\"3\">" + esc(e.sections[at].title) +
          (e.sections[at].pick && e.sections[at].pick < sp.n ? " · " + say("pickShort", e.sections[at].pick, sp.n) : "") +
          "</td><td>" + (sp.points ? sp.points : "") + "</td></tr>";
      }
      if (at !== undefined) sec = at;
      h += "<tr><td>" + (i + 1) + "</td><td>" + (Q.rich ? rich(Q, t, isoL) : isoL(t.slice(0, 90)) + (t.length > 90 ? "…" : "")) +
        "</td><td>" + answer(list[i], W) + "</td><td>" + (Q.points ? Q.points : "") + "</td></tr>";
    }
    return h + "</tbody></table></div>";
  }

  // Gives the text that ties each printed page to its sheet: the title, the version when there
  // are two, and for a key its name.
  function mark(e, v, key) {
    var W = wordsOf(e);
    return (key ? W.say("answerKey") + " · " : "") + e.title + (e.versions > 1 ? " · " + W.say("version", W.vname(v)) : "");
  }

  // Gives the opening tag of a sheet of exam e, of class cls: a Hebrew one as it always was, one
  // in another language with its direction and language, which the page boxes cut from it keep.
  function sheetOpen(e, cls) {
    var W = wordsOf(e);
    return "<div class=\"" + cls + "\"" + (W.lang === "he" ? "" : " dir=\"" + W.dir + "\" lang=\"" + W.lang + "\"") + ">";
  }

  function sheet(inner, e) {
    return (e ? sheetOpen(e, "pg") : "<div class=\"pg\">") + inner + "</div>";
  }

  // Styles of section headings and of large print, added only to the sets that use them.
  var SECTION_CSS = [
    ".sec{margin:5mm 0 3mm;break-after:avoid;page-break-after:avoid}",
    ".sh{font-size:14pt;font-weight:800;color:#0b1d49;border-bottom:1.5px solid #0b1d49;padding-bottom:1mm;break-after:avoid}",
    ".spk{font-size:11pt;font-weight:700;color:#4a5675;margin-top:1mm;break-after:avoid}",
    ".stx{font-size:11.5pt;margin-top:2mm;orphans:3;widows:3}",
    ".key tr.ks td{font-weight:800;color:#0b1d49;background:#f2f5fb}"
  ].join("\n");
  var LARGE_CSS = [
    ".lp{font-size:17pt;line-height:1.75}",
    ".lp .top h1{font-size:25pt}",
    ".lp .s,.lp .who,.lp .intro{font-size:15pt}",
    ".lp .pt{font-size:13pt}",
    ".lp .qh{grid-template-columns:13mm 1fr auto}",
    ".lp .opts,.lp .tf,.lp .ln,.lp .mt{margin-right:15mm}",
    ".lp .c{width:8mm;height:8mm;font-size:13pt}",
    ".lp .tf i{width:7mm;height:7mm}",
    ".lp .ln{height:13mm}",
    ".lp .bx{width:12mm;height:9mm}",
    ".lp .bl{min-width:45mm}",
    ".lp .sh{font-size:19pt}",
    ".lp .spk,.lp .stx{font-size:15pt}"
  ].join("\n");

  // Styles of pictures and formulas, added only to the sets of exams that hold them. A picture
  // never runs past the text column nor past a page, so it stays within its question's block.
  var RICH_CSS = [
    ".qi{margin:2mm 11mm 0 0}",
    ".qi img{display:block;max-width:100%;max-height:180mm;height:auto;object-fit:contain}",
    ".oi{display:block;max-width:100%;max-height:45mm;height:auto;margin-bottom:1mm}",
    ".opts>div>span:not(.c){min-width:0}",
    // A run with no place to break (a formula's source cut short, a long address) breaks
    // where it must rather than run past the column; a typeset formula shrinks to fit instead.
    ".tx,.stx,.opts>div>span:not(.c){overflow-wrap:anywhere}",
    ".mx{unicode-bidi:isolate;white-space:nowrap}",
    ".fx.src{white-space:normal}",
    ".fx.bad{color:#c0262d}",
    ".tx.tb{font-weight:400}",
    ".tx.tb b{font-weight:700}"
  ].join("\n");

  // Styles of sheets in another language, added only to their sets: each language's fonts, and
  // on a left-to-right sheet the indents, the key's heads and the notes turned to the other side.
  function langCSS(e) {
    var W = wordsOf(e);
    if (W.lang === "he") return "";
    var css = ["[lang=" + W.lang + "]{font-family:" + FONTS[W.lang] + "}"];
    if (W.dir === "ltr") {
      css.push("[dir=ltr] .opts,[dir=ltr] .tf,[dir=ltr] .ln,[dir=ltr] .mt{margin-right:0;margin-left:11mm}",
        ".lp[dir=ltr] .opts,.lp[dir=ltr] .tf,.lp[dir=ltr] .ln,.lp[dir=ltr] .mt{margin-right:0;margin-left:15mm}",
        "[dir=ltr] .qi{margin:2mm 0 0 11mm}",
        "[dir=ltr] .key th,[dir=ltr] .cross th{text-align:left}");
    }
    return css.join("\n");
  }

  // For the parts after this one and for core.js, which gives the public ones.
  K.langCSS = langCSS; K.sheetOpen = sheetOpen; K.CREDIT = CREDIT; K.CSS = CSS; K.SECTION_CSS = SECTION_CSS; K.LARGE_CSS = LARGE_CSS;
  K.RICH_CSS = RICH_CSS; K.boldIn = boldIn; K.richHtml = rich; K.fmtText = fmtText; K.hasBlank = hasBlank; K.pointsLabel = pointsLabel;
  K.header = header; K.examBody = examBody; K.answer = answer; K.keyBody = keyBody; K.mark = mark;
  K.sheet = sheet;
  return K;
})(typeof module !== "undefined" ? require("./answerlayout.js") : Core);
if (typeof module !== "undefined") module.exports = Core;
