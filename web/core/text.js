// The exam core's plain values: texts cleaned, escaped, folded for search and cut into the formula
// runs that keep their order inside Hebrew, with the numbers, ids and dates and the rich-text reader.
var Core = (function (K) {
  "use strict";

  var HAS = Object.prototype.hasOwnProperty;

  // Control characters other than tab, line feed and carriage return, and the direction marks and
  // overrides: they can hide or reorder text on the printed sheet, so they never survive cleaning.
  var STRIP = /[\u0000-\u0008\u000B\u000C\u000E-\u001F\u200E\u200F\u202A-\u202E]/g;
  var HAS_STRIP = new RegExp(STRIP.source);
  var BLANKS = /[\u0000-\u001F\u200E\u200F\u202A-\u202E]/g;
  var ESC = { "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&#39;" };

  // Gives the text form of any value, or "" when the value refuses one (a JSON object whose own
  // members shadow toString and valueOf cannot be turned into text and would otherwise throw).
  function text(v) {
    if (typeof v === "string") return v;
    try { return String(v); } catch (err) { return ""; }
  }

  // Gives v as a multi-line text without hidden control characters, cut to max code units.
  function str(v, max) {
    if (typeof v !== "string") return "";
    // Looked for first: a text almost never holds one, and a test costs far less than a replace.
    if (HAS_STRIP.test(v)) v = v.replace(STRIP, "");
    max = max || 200;
    return v.length > max ? v.slice(0, max) : v;
  }

  function squeeze(s) {
    return s.replace(BLANKS, " ").replace(/\s+/g, " ");
  }

  // What squeezing and trimming would change: a character squeezing makes a space, white space
  // other than a space, two spaces together, or a space at either end.
  var UNCLEAN = /[\u0000-\u001F\u200E\u200F\u202A-\u202E]|[^\S ]| {2}|^ | $/;

  // Gives v as one trimmed line with single spaces, cut to max code units.
  function clean(s, max) {
    if (s === null || s === undefined) return "";
    max = max || 80;
    s = text(s);
    // Most lines are clean already, and one test costs less than the replaces that would keep them.
    if (s.length <= 4 * max + 64 && !UNCLEAN.test(s)) return s.length > max ? s.slice(0, max) : s;
    // Squeezing keeps the order of what it keeps, so when a head of a long text already gives
    // more than max characters, the rest cannot reach the result: a megabyte pasted into a
    // title costs no more than a line.
    if (s.length > 4 * max + 64) {
      var head = squeeze(s.slice(0, 4 * max + 64)).replace(/^ /, "");
      if (head.length > max) return head.slice(0, max);
    }
    return squeeze(s).trim().slice(0, max);
  }

  // Gives s as text safe to put into markup, inside elements and quoted attributes alike.
  function esc(s) {
    if (s === null || s === undefined) return "";
    s = text(s);
    return /[&<>"']/.test(s) ? s.replace(/[&<>"']/g, function (c) { return ESC[c]; }) : s;
  }

  // Hebrew points and cantillation marks, which a teacher may type or paste but never searches by.
  var MARKS = /[\u0591-\u05BD\u05BF\u05C1\u05C2\u05C4\u05C5\u05C7]/g;
  var QUOTE1 = /[\u05F3\u2019\u0060\u00B4]/g;
  var QUOTE2 = /[\u05F4\u201C\u201D]/g;
  var FINALS = { "ך": "כ", "ם": "מ", "ן": "נ", "ף": "פ", "ץ": "צ" };

  // Arabic is written with or without its vowel marks and the stretching stroke, its alef with or
  // without hamza, and a final yā' or tā' marbūṭa as its look-alike; its own digits are the same
  // numbers as ours.
  var ARABIC = /[\u0600-\u06FF]/;
  var ARABIC_MARKS = /[\u064B-\u065F\u0670\u0640]/g;
  var ARABIC_LIKE = { "أ": "ا", "إ": "ا", "آ": "ا", "ٱ": "ا", "ى": "ي", "ة": "ه" };
  function foldArabic(t) {
    return t.replace(ARABIC_MARKS, "").replace(/[أإآٱىة]/g, function (c) { return ARABIC_LIKE[c]; })
      .replace(/[\u0660-\u0669]/g, function (c) { return String(c.charCodeAt(0) - 0x0660); });
  }

  // Gives text folded for search, so that what a teacher types on any keyboard finds what was
  // typed or pasted before: "ח'2" finds "ח׳2", "שלום" finds "שָׁלוֹם", a word cut before its
  // final letter still matches, and "مدرسة" finds "مَدْرَسَةٌ". A search matches when fold(query)
  // lies inside fold(text).
  function fold(s) {
    if (s === null || s === undefined) return "";
    var t = text(s);
    if (ARABIC.test(t)) t = foldArabic(t);
    return t.replace(MARKS, "").replace(QUOTE1, "'").replace(QUOTE2, "\"")
      .replace(/[ךםןףץ]/g, function (c) { return FINALS[c]; })
      .toLowerCase().replace(/\s+/g, " ").trim();
  }

  // A run of numbers, signs and Latin letters, such as "-2", "−3.5", "+5" or "-x+1". Inside
  // Hebrew text a sign at its start would otherwise be drawn on the wrong side of its number.
  var RUN = /[+\-\u2212\u00B1(]*[0-9A-Za-z](?:[0-9A-Za-z.,:%^*\/=<>\u2264\u2265\u00D7\u00F7+\-\u2212\u00B1()\[\]\u00B2\u00B3]|[ \t\u00A0]+(?=[0-9A-Za-z+\-\u2212\u00B1=<>\u2264\u2265\u00D7\u00F7*\/(]))*/g;
  var PLAIN = /^[0-9A-Za-z]+$/;

  function balanced(r) {
    var open = r.split("(").length, shut = r.split(")").length;
    return open === shut;
  }

  // Gives text cut into pieces [text, isolate]: the runs of numbers, signs and formulas that must
  // keep their left-to-right order inside Hebrew, and the text between them. A full stop or
  // comma that ends a sentence, and a bracket that belongs to the Hebrew around, stay outside.
  function runs(t) {
    t = text(t);
    var out = [], at = 0, m;
    RUN.lastIndex = 0;
    while ((m = RUN.exec(t))) {
      var r = m[0], start = m.index;
      for (;;) {
        var was = r;
        r = r.replace(/[^0-9A-Za-z)%\u00B2\u00B3]+$/, "");
        if (/^\(/.test(r) && !balanced(r)) { r = r.slice(1); start++; }
        if (/\)$/.test(r) && !balanced(r)) r = r.slice(0, -1);
        if (r === was) break;
      }
      // A dash right after a word joins it to what follows ("ו-RNA"): it is no sign.
      while (start > 0 && /[^\s(]/.test(t.charAt(start - 1)) && /^[+\-\u2212\u00B1]/.test(r)) { r = r.slice(1); start++; }
      if (!r || PLAIN.test(r) || !/[0-9A-Za-z]/.test(r)) continue;
      if (start > at) out.push([t.slice(at, start), false]);
      out.push([r, true]);
      at = start + r.length;
    }
    if (at < t.length || !out.length) out.push([t.slice(at), false]);
    return out;
  }

  // Gives text as escaped markup whose formula runs are isolated left to right.
  function iso(t) {
    var p = runs(t), h = "";
    for (var i = 0; i < p.length; i++) h += p[i][1] ? "<bdi dir=\"ltr\">" + esc(p[i][0]) + "</bdi>" : esc(p[i][0]);
    return h;
  }

  // ---------- numbers ----------

  // Gives v as a number clamped to lo..hi, or def when it is not a finite number.
  function num(v, lo, hi, def) {
    var n = v;
    // Number() of an object may run its own members, so only a number skips the guarded call.
    if (typeof n !== "number") try { n = Number(v); } catch (err) { n = NaN; }
    if (!isFinite(n)) return def;
    return n < lo ? lo : n > hi ? hi : n;
  }

  function bool(v, def) {
    return typeof v === "boolean" ? v : def;
  }

  // Gives n rounded to at most two decimals.
  function r2(n) {
    if (typeof n !== "number") try { n = Number(n); } catch (err) { n = NaN; }
    if (n !== n) n = 0;
    return Math.round(n * 100) / 100;
  }

  // ---------- identifiers and dates ----------

  // Gives a new id: the time in base 36 and six random base-36 digits.
  function uid() {
    return Date.now().toString(36) + Math.random().toString(36).slice(2, 8);
  }

  // Gives the first record of list whose id is strictly equal to id, or null.
  function byId(list, id) {
    if (!Array.isArray(list)) return null;
    for (var i = 0; i < list.length; i++) {
      if (list[i] && list[i].id === id) return list[i];
    }
    return null;
  }

  function two(n) {
    return (n < 10 ? "0" : "") + n;
  }

  function ymd(d) {
    return d.getFullYear() + "-" + two(d.getMonth() + 1) + "-" + two(d.getDate());
  }

  // Gives the local date as YYYY-MM-DD.
  function today() {
    return ymd(new Date());
  }

  // Gives the local date n days after k. Noon keeps a daylight-saving shift off the day boundary.
  function addDays(k, n) {
    var p = String(k).split("-");
    return ymd(new Date(+p[0], +p[1] - 1, +p[2] + n, 12));
  }

  // Gives a YYYY-MM-DD date as day.month.year without leading zeros, "" for no date.
  function dShow(k) {
    if (!k) return "";
    var m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(text(k));
    if (!m) return text(k);
    return +m[3] + "." + +m[2] + "." + m[1];
  }

  // The reader of rich texts: a global on the pages, a module in Node; without it a rich text
  // prints as typed.
  function richReader() {
    if (typeof Rich !== "undefined") return Rich;
    try { return typeof require === "function" ? require("../rich.js") : null; } catch (x) { return null; }
  }

  // For the parts after this one and for core.js, which gives the public ones.
  K.HAS = HAS; K.text = text; K.str = str; K.clean = clean; K.esc = esc; K.fold = fold; K.runs = runs;
  K.iso = iso; K.num = num; K.bool = bool; K.r2 = r2; K.uid = uid; K.byId = byId; K.today = today;
  K.addDays = addDays; K.dShow = dShow; K.richReader = richReader;
  return K;
})({});
if (typeof module !== "undefined") module.exports = Core;
