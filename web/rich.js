// Rich question texts: formulas between dollar signs, **bold** and __underlined__ words, read into
// runs that the sheet, the preview and the Word export each draw in their own way. It touches no
// page element and keeps no state, so Node's test runner loads this very file.
var Rich = (function () {
  "use strict";

  // Gives the length of the run of character c that starts at i.
  function runOf(s, i, c) {
    var j = i;
    while (s[j] === c) j++;
    return j - i;
  }

  // Gives where the mark (** or __) that closes one opened at i stands, or -1. The mark is
  // exactly two characters, unescaped, and the text between is not empty and neither begins
  // nor ends with a space, so "2 ** 3" and "a __ b" stay as they are typed.
  function closer(s, i, c) {
    var from = i + 2;
    if (from >= s.length || /\s/.test(s[from])) return -1;
    for (var j = from; j < s.length; j++) {
      if (s[j] === "\\") { j++; continue; }
      if (s[j] === "$") {
        var end = mathEnd(s, j);
        if (end > 0) j = end;
        continue;
      }
      if (s[j] !== c) continue;
      var n = runOf(s, j, c);
      if (n === 2 && j > from && !/\s/.test(s[j - 1])) return j;
      j += n - 1;
    }
    return -1;
  }

  // Gives where the dollar sign that closes a formula opened at i stands, or -1.
  function mathEnd(s, i) {
    for (var j = i + 1; j < s.length; j++) {
      if (s[j] === "\\") { j++; continue; }
      if (s[j] === "$") return j > i + 1 ? j : -1;
    }
    return -1;
  }

  // Gives the runs of a rich text: { text, b, u } for words and { math, b, u } for a formula's
  // source. Escapes \$, \* and \_ give the characters themselves; a dollar sign without its pair
  // and a mark without its closer stay as typed; runs of three or more underscores stay text,
  // so the sheet still draws them as the fill-in blank.
  function parse(s) {
    var out = [];
    walk(String(s == null ? "" : s), 0, String(s == null ? "" : s).length, false, false, out);
    return out;
  }

  function walk(s, from, to, b, u, out) {
    var buf = "";
    function flush() {
      if (buf) out.push({ text: buf, b: b, u: u });
      buf = "";
    }
    for (var i = from; i < to; i++) {
      var c = s[i];
      if (c === "\\" && (s[i + 1] === "$" || s[i + 1] === "*" || s[i + 1] === "_")) {
        buf += s[++i];
        continue;
      }
      if (c === "$") {
        var end = mathEnd(s, i);
        if (end > 0 && end < to) {
          flush();
          out.push({ math: s.slice(i + 1, end), b: b, u: u });
          i = end;
          continue;
        }
      }
      if (c === "*" || c === "_") {
        var n = runOf(s, i, c);
        if (n === 2) {
          var close = closer(s, i, c);
          if (close > 0 && close < to) {
            flush();
            walk(s, i + 2, close, b || c === "*", u || c === "_", out);
            i = close + 1;
            continue;
          }
        }
        buf += s.slice(i, i + n);
        i += n - 1;
        continue;
      }
      buf += c;
    }
    flush();
  }

  // Gives whether a text uses any rich form, so the editor knows when a question needs it.
  function uses(s) {
    var r = parse(s);
    return r.some(function (x) { return x.math !== undefined || x.b || x.u; });
  }

  // Gives the text a plain reader sees: formulas as their source, marks taken off.
  function plain(s) {
    return parse(s).map(function (x) { return x.math !== undefined ? x.math : x.text; }).join("");
  }

  // Gives markup of a rich text. opt.text turns a plain piece into markup (escaping it, drawing
  // blanks and line breaks); opt.tex gives a formula's markup or throws when it does not parse;
  // opt.bad gives the markup of a formula that failed (its source, red in the editor).
  function html(s, opt) {
    var h = "";
    parse(s).forEach(function (x) {
      var m;
      if (x.math !== undefined) {
        try {
          m = "<span class=\"mx\" dir=\"ltr\">" + opt.tex(x.math) + "</span>";
        } catch (err) {
          m = opt.bad(x.math);
        }
      } else {
        m = opt.text(x.text);
      }
      if (x.u) m = "<u>" + m + "</u>";
      if (x.b) m = "<b>" + m + "</b>";
      h += m;
    });
    return h;
  }

  return { parse: parse, uses: uses, plain: plain, html: html };
})();
if (typeof module !== "undefined") module.exports = Rich;
