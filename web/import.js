// Bringing questions in and taking them out: the one Import object, the text helpers that every
// format shares and the guess of a pasted text's format. Its parts follow it in the page, each adding
// its members: the written exam, GIFT, Moodle XML, the Word package, the review and the export. In
// Node this file loads them itself, so that requiring it gives the whole object.
var Import = (function () {
  "use strict";

  var C = typeof Core !== "undefined" ? Core : require("./core.js");

  var ENT = { amp: "&", lt: "<", gt: ">", quot: "\"", apos: "'", nbsp: " " };

  // Gives s with HTML character references turned into their characters.
  function unent(s) {
    return s.replace(/&(#x[0-9a-f]+|#[0-9]+|[a-z]+);/gi, function (m, e) {
      if (e[0] === "#") {
        var n = e[1] === "x" || e[1] === "X" ? parseInt(e.slice(2), 16) : parseInt(e.slice(1), 10);
        if (n === 160) return " ";
        return n > 0 && n < 0x110000 ? String.fromCodePoint(n) : "";
      }
      var k = e.toLowerCase();
      return Object.prototype.hasOwnProperty.call(ENT, k) ? ENT[k] : m;
    });
  }

  // Gives the text an HTML fragment shows: breaks and block ends become line feeds, other markup
  // goes, runs of white space read as one space as a browser shows them.
  function htmlText(h) {
    h = String(h == null ? "" : h);
    if (h.indexOf("<") < 0 && h.indexOf("&") < 0) return h.replace(/[ \t\r\n]+/g, " ").trim();
    h = h.replace(/<(script|style)\b[\s\S]*?<\/\1\s*>/gi, "")
      .replace(/<!-{2}[\s\S]*?-{2}>/g, "")
      .replace(/[ \t\r\n]+/g, " ")
      .replace(/<br\b[^>]*>/gi, "\n")
      .replace(/<\/(p|div|li|h[1-6]|tr|table|ul|ol|blockquote|pre)\s*>/gi, "\n")
      .replace(/<[^>]*>/g, "");
    // A no-break space is the one space that the writer uses to keep spaces that HTML would fold.
    h = h.replace(/&nbsp;|&#160;|&#xa0;/gi, "\u00a0");
    return unent(h).split("\n").map(function (l) { return l.replace(/^[ \t]+|[ \t]+$/g, ""); }).join("\n")
      .replace(/^[ \t\n]+|[ \t\n]+$/g, "").replace(/\u00a0/g, " ");
  }

  // Gives text as HTML whose reading through htmlText gives the text back.
  function textHtml(t) {
    return C.esc(t).replace(/ {2,}/g, function (s) { return " " + new Array(s.length).join("&nbsp;"); })
      .replace(/^ /gm, "&nbsp;").replace(/ $/gm, "&nbsp;").replace(/\r?\n/g, "<br>");
  }

  // JavaScript's own trim takes exactly the white space of \s, no-break space included, and runs
  // in time linear in the text, where a pattern anchored at the end retries from every space.
  function trim(s) { return s.trim(); }

  // Gives the last part of a Moodle category path ("$course$/top/כימיה"), the exam's title.
  function catTitle(path) {
    var parts = path.replace(/\/\//g, "\u0000").split("/").map(function (p) { return trim(p.replace(/\u0000/g, "/")); });
    parts = parts.filter(function (p, i) { return p && !(i === 0 && /^\$[a-z]+\$$/.test(p)) && !(i <= 1 && /^(top|ברירת מחדל.*|default.*)$/i.test(p)); });
    return parts.length ? parts[parts.length - 1] : "";
  }

  // Gives the name a question goes by in Moodle's formats: its text, or else its type.
  function questionName(q) {
    var t = C.clean(q.text, 60);
    return t || C.TYPES[q.type].label;
  }

  // Gives the review of a text whose kind is guessed from its content: Moodle XML, GIFT or plain.
  function readText(s, Parser) {
    s = String(s);
    if (/^\s*(?:\uFEFF)?<\?xml|^\s*<quiz[\s>]/.test(s)) return api.readMoodle(s, Parser);
    if (api._.giftLike(s) && !/(^|\n)\s*\d{1,3}\s*[.)]\s/.test(s)) return api.readGift(s);
    return api.recognize(api.textBlocks(s));
  }

  var api = {
    htmlText: htmlText, textHtml: textHtml, readText: readText,
    // Shared by the parts, not meant for the page.
    _: { unent: unent, trim: trim, catTitle: catTitle, questionName: questionName }
  };
  return api;
})();
if (typeof module !== "undefined") {
  module.exports = Import;
  // The parts, in the order web/bundles.txt joins them for the page; each finds this object
  // through the exports set above.
  ["./import-written.js", "./import-gift.js", "./import-moodle.js", "./import-package.js",
    "./import-review.js", "./export.js"].forEach(function (f) { require(f); });
}
