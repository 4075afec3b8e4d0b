// Made by tools/joincore from the parts in web/core/, which are the ones to change.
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
    try { return typeof require === "function" ? require("./rich.js") : null; } catch (x) { return null; }
  }

  // For the parts after this one and for core.js, which gives the public ones.
  K.HAS = HAS; K.text = text; K.str = str; K.clean = clean; K.esc = esc; K.fold = fold; K.runs = runs;
  K.iso = iso; K.num = num; K.bool = bool; K.r2 = r2; K.uid = uid; K.byId = byId; K.today = today;
  K.addDays = addDays; K.dShow = dShow; K.richReader = richReader;
  return K;
})({});

// The languages an exam may be printed in (Hebrew, English, Arabic): each one's direction, letters,
// fonts and every fixed text of the printed sheets, keys, answer sheets and Word files, side by side.
var Core = (function (K) {
  "use strict";

  var HAS = K.HAS;

  // An exam stores its language only when it is not Hebrew; the Word request its direction and
  // language tag only when they are not Hebrew's.
  var LANGS = ["he", "en", "ar"];
  var DIR = { he: "rtl", en: "ltr", ar: "rtl" };
  var WORD_LANG = { he: "he-IL", en: "en-US", ar: "ar-SA" };

  // Gives the language of a stored exam value: "en" or "ar" as written, "he" for anything else.
  function cleanLang(v) {
    return v === "en" || v === "ar" ? v : "he";
  }

  // Gives the language exam e prints in.
  function langOf(e) {
    return cleanLang(e && e.lang);
  }

  // Gives the direction exam e's sheets read in, "rtl" or "ltr".
  function dirOf(e) {
    return DIR[langOf(e)];
  }

  // Option letters, in each alphabet's own order (Arabic in abjad order, as Arabic exams letter
  // their options); the matching column goes on with the same alphabet to twelve.
  var HE = ["א", "ב", "ג", "ד", "ה", "ו", "ז", "ח"];
  var LETTERS = {
    he: HE,
    en: ["a", "b", "c", "d", "e", "f", "g", "h"],
    ar: ["أ", "ب", "ج", "د", "هـ", "و", "ز", "ح"]
  };
  var MATCH_LETTERS = {
    he: HE.concat(["ט", "י", "כ", "ל"]),
    en: LETTERS.en.concat(["i", "j", "k", "l"]),
    ar: LETTERS.ar.concat(["ط", "ي", "ك", "ل"])
  };
  var VERSION_LETTERS = {
    he: ["א׳", "ב׳", "ג׳", "ד׳"],
    en: ["A", "B", "C", "D"],
    ar: ["أ", "ب", "ج", "د"]
  };

  // English counts one and many; Arabic one, two, three to ten (a plural), and eleven on (a
  // singular), each number's last two figures deciding, as Arabic teachers write a mark under
  // a question. A fraction takes the singular in Arabic and the plural in English. Hebrew writes
  // one minute as words ("דקה אחת") and other numbers in figures.
  function he(n, one, many) {
    return n === 1 ? one : n + " " + many;
  }
  function en(n, one, many) {
    return n + " " + (n === 1 ? one : many);
  }
  function ar(n, one, two, few, many) {
    if (n === 1) return one;
    if (n === 2) return two;
    var h = n % 100;
    return n === Math.floor(n) && h >= 3 && h <= 10 ? n + " " + few : n + " " + many;
  }

  // The line at the foot of every Hebrew sheet, which tests of the served pages read by this name.
  var CREDIT = "הופק בתוכנה החינמית \"Tarsilo\" של Arvendel · @SITE_HOST@";

  // Every fixed text of the printed exam, by name: [Hebrew, English, Arabic]. An entry that holds
  // a number is a function of it (or of them), so that each language writes its own grammar.
  // The Hebrew forms are the sheets' texts as they always were; a change there changes every
  // printed Hebrew exam.
  var TEXTS = {
    name: ["שם:", "Name:", "الاسم:"],
    cls: ["כיתה:", "Class:", "الصف:"],
    grade: ["ציון", "Grade", "العلامة"],
    gradeLine: ["ציון:", "Grade:", "العلامة:"],
    classOf: [function (c) { return "כיתה " + c; }, function (c) { return "Class " + c; },
      function (c) { return "الصف " + c; }],
    teacher: [function (t) { return "המורה: " + t; }, function (t) { return "Teacher: " + t; },
      function (t) { return "المعلم: " + t; }],
    date: [function (d) { return "תאריך: " + d; }, function (d) { return "Date: " + d; },
      function (d) { return "التاريخ: " + d; }],
    minutes: [function (n) { return "זמן: " + he(n, "דקה אחת", "דקות"); },
      function (n) { return "Time: " + en(n, "minute", "minutes"); },
      function (n) { return "المدة: " + ar(n, "دقيقة واحدة", "دقيقتان", "دقائق", "دقيقة"); }],
    total: [function (n) { return "סה״כ " + n + " נקודות"; },
      function (n) { return "Total: " + en(n, "point", "points"); },
      function (n) { return "المجموع: " + ar(n, "علامة واحدة", "علامتان", "علامات", "علامة"); }],
    points: [function (n) { return n + " נק׳"; }, function (n) { return en(n, "pt", "pts"); },
      function (n) { return ar(n, "علامة واحدة", "علامتان", "علامات", "علامة"); }],
    pointsHead: ["נק׳", "pts", "علامات"],
    pick: [function (k, n) { return "ענו על " + k + " מתוך " + n + " השאלות"; },
      function (k, n) { return "Answer " + k + " of the " + n + " questions"; },
      function (k, n) { return "أجب عن " + ar(k, "سؤال واحد", "سؤالين", "أسئلة", "سؤالًا") + " من " + n; }],
    pickShort: [function (k, n) { return "ענו על " + k + " מתוך " + n; },
      function (k, n) { return "Answer " + k + " of " + n; },
      function (k, n) { return "أجب عن " + k + " من " + n; }],
    goodLuck: ["בהצלחה!", "Good luck!", "بالتوفيق!"],
    onSheet: ["את התשובות לשאלות הסגורות מסמנים בגיליון התשובות",
      "Mark the answers to the closed questions on the answer sheet",
      "ظلّل إجابات الأسئلة المغلقة في ورقة الإجابات"],
    yes: ["נכון", "True", "صح"],
    no: ["לא נכון", "False", "خطأ"],
    trueFalse: ["נכון / לא נכון", "True / False", "صح / خطأ"],
    yesMark: ["נ", "T", "ص"],
    noMark: ["ל", "F", "خ"],
    version: [function (l) { return "גרסה " + l; }, function (l) { return "Version " + l; },
      function (l) { return "نموذج " + l; }],
    answerKey: ["מפתח תשובות", "Answer key", "مفتاح الإجابات"],
    answerSheet: ["גיליון תשובות", "Answer sheet", "ورقة الإجابات"],
    gradingKey: ["מפתח בדיקה", "Grading key", "مفتاح التصحيح"],
    versionTable: ["טבלת גרסאות", "Version table", "جدول النماذج"],
    question: ["שאלה", "Question", "السؤال"],
    questionNo: [function (n) { return "שאלה " + n; }, function (n) { return "Question " + n; },
      function (n) { return "السؤال " + n; }],
    answer: ["תשובה", "Answer", "الإجابة"],
    teacherChecks: ["(לבדיקת המורה)", "(marked by the teacher)", "(يصحّحه المعلم)"],
    studentNo: ["מספר תלמיד", "Student number", "رقم الطالب"],
    onQuestions: ["בדף השאלות", "On the question sheet", "في ورقة الأسئلة"],
    // The arrow of a matching key points from the number to its letter, in the reading direction.
    matchArrow: ["←", "→", "←"],
    page: [function (n, m) { return "עמוד " + n + " מתוך " + m; }, function (n, m) { return "Page " + n + " of " + m; },
      function (n, m) { return "صفحة " + n + " من " + m; }],
    credit: [CREDIT,
      "Made with Tarsilo, free software by Arvendel · @SITE_HOST@",
      "أُعدّ ببرنامج Tarsilo المجاني من Arvendel · @SITE_HOST@"]
  };

  // The fonts that carry each language's letters: Segoe UI and Arial on Windows, the Noto
  // families on Linux. Hebrew keeps the sheets' stylesheet as it was.
  var FONTS = {
    en: "\"Segoe UI\",Arial,\"Noto Sans\",sans-serif",
    ar: "\"Segoe UI\",Arial,\"Noto Sans Arabic\",\"Noto Naskh Arabic\",sans-serif"
  };

  // Gives the words of language l (one of LANGS): say(name, ...) is the text of that name, a
  // function entry called with the rest of the arguments.
  function words(l) {
    var at = Math.max(0, LANGS.indexOf(l));
    var say = function (name) {
      var t = HAS.call(TEXTS, name) ? TEXTS[name][at] : "";
      return typeof t === "function" ? t.apply(null, [].slice.call(arguments, 1)) : t;
    };
    return {
      lang: LANGS[at], dir: DIR[LANGS[at]], say: say, letters: LETTERS[LANGS[at]],
      match: MATCH_LETTERS[LANGS[at]],
      vname: function (v) { return v >= 0 && v < 4 && v === Math.floor(v) ? VERSION_LETTERS[LANGS[at]][v] : ""; }
    };
  }

  // Gives the words of the language exam e prints in.
  function wordsOf(e) {
    return words(langOf(e));
  }

  // Right-to-left letters (Hebrew, Arabic and their presentation forms), with the spaces, marks
  // and figures between two of them, so that a Hebrew phrase inside English keeps its order.
  var RTL_RUN = /[\u0590-\u08FF\uFB1D-\uFDFF\uFE70-\uFEFF](?:[\u0590-\u08FF\uFB1D-\uFDFF\uFE70-\uFEFF\s"'׳״\-0-9.,]*[\u0590-\u08FF\uFB1D-\uFDFF\uFE70-\uFEFF])?/g;

  // Gives text cut into pieces [text, isolate] for a left-to-right sheet: its Hebrew and Arabic
  // runs, which are isolated right to left, and the text between them.
  function rtlRuns(t) {
    t = K.text(t);
    var out = [], at = 0, m;
    RTL_RUN.lastIndex = 0;
    while ((m = RTL_RUN.exec(t))) {
      if (m.index > at) out.push([t.slice(at, m.index), false]);
      out.push([m[0], true]);
      at = m.index + m[0].length;
    }
    if (at < t.length || !out.length) out.push([t.slice(at), false]);
    return out;
  }

  // Gives text as escaped markup isolated for a sheet of direction dir: in a right-to-left one its
  // formula runs left to right (as iso), in a left-to-right one its Hebrew and Arabic runs.
  function isoIn(dir) {
    if (dir !== "ltr") return K.iso;
    return function (t) {
      var p = rtlRuns(t), h = "";
      for (var i = 0; i < p.length; i++) h += p[i][1] ? "<bdi dir=\"rtl\">" + K.esc(p[i][0]) + "</bdi>" : K.esc(p[i][0]);
      return h;
    };
  }

  // Gives the language most of the words of texts are in: "en" for Latin, "ar" for Arabic, "he"
  // for Hebrew and for texts without words, so that an imported exam prints in its own. A lone
  // Latin letter is a variable ("x"), no English word.
  function textLang(texts) {
    var n = { he: 0, en: 0, ar: 0 };
    (Array.isArray(texts) ? texts : [texts]).forEach(function (t) {
      t = typeof t === "string" ? t : "";
      n.he += (t.match(/[\u05D0-\u05EA]+/g) || []).length;
      n.en += (t.match(/[A-Za-z]{2,}/g) || []).length;
      n.ar += (t.match(/[\u0621-\u064A]+/g) || []).length;
    });
    return n.en > n.he && n.en >= n.ar ? "en" : n.ar > n.he && n.ar > n.en ? "ar" : "he";
  }

  // For the parts after this one and for core.js, which gives the public ones.
  K.textLang = textLang; K.LANGS = LANGS; K.TEXTS = TEXTS; K.FONTS = FONTS; K.WORD_LANG = WORD_LANG; K.cleanLang = cleanLang;
  K.langOf = langOf; K.dirOf = dirOf; K.words = words; K.wordsOf = wordsOf; K.isoIn = isoIn;
  K.rtlRuns = rtlRuns;
  return K;
})(Core);

// Graph descriptions as the document stores them: the limits of one, and its cleaning, which the
// question's cleaning calls and the graph drawer reuses, so that both keep exactly the same.
var Core = (function (K) {
  "use strict";

  var GRAPH_LIMITS = {
    fns: 6,         // functions on one grid
    pts: 20,        // marked points
    spans: 6,       // intervals of a number line
    range: 10000,   // largest |value| of a range end, a point or an interval end
    fn: 120,        // characters of a function as typed
    label: 30,      // characters of a label
    axis: 12        // characters of an axis label
  };

  var LIMITS = GRAPH_LIMITS;

  function rec(x) {
    return x !== null && typeof x === "object" && !Array.isArray(x) ? x : null;
  }

  // Gives v as a finite number within the range limit, or def.
  function num(v, def) {
    var n = typeof v === "number" ? v : typeof v === "string" && v.trim() !== "" ? Number(v) : NaN;
    if (!isFinite(n)) return def;
    var R = LIMITS.range;
    return Math.round((n < -R ? -R : n > R ? R : n) * 1e6) / 1e6;
  }

  // Gives v as one line of at most max characters, without control characters or direction
  // marks (which could reorder what the picture shows).
  function line(v, max) {
    if (typeof v !== "string") return "";
    return v.replace(/[\u200E\u200F\u202A-\u202E\u2066-\u2069]/g, "").replace(/[\u0000-\u001F\u007F]/g, " ")
      .replace(/\s+/g, " ").trim().slice(0, max).trim();
  }

  // Gives a range [lo, hi] from v, lo below hi, or def.
  function range(v, def) {
    if (!Array.isArray(v) || v.length !== 2) return def.slice();
    var a = num(v[0], NaN), b = num(v[1], NaN);
    if (a !== a || b !== b) return def.slice();
    if (a > b) { var t = a; a = b; b = t; }
    if (b - a < 1e-3) return def.slice();
    return [a, b];
  }

  // Gives the clean description of a graph built from anything, or null when v is no
  // description or holds more than the limits allow: such a one is dropped whole rather than
  // cut, since a graph with some of its functions missing would print a wrong picture.
  function clean(v) {
    v = rec(v);
    if (!v) return null;
    var fns = Array.isArray(v.fns) ? v.fns : [], pts = Array.isArray(v.pts) ? v.pts : [];
    var spans = Array.isArray(v.spans) ? v.spans : [];
    if (fns.length > LIMITS.fns || pts.length > LIMITS.pts || spans.length > LIMITS.spans) return null;
    var kind = v.kind === "line" ? "line" : "plane";
    var g = { kind: kind, x: range(v.x, [-5, 5]) };
    if (kind === "plane") {
      g.y = range(v.y, [-5, 5]);
      g.grid = typeof v.grid === "boolean" ? v.grid : true;
      g.xl = line(v.xl === undefined ? "x" : v.xl, LIMITS.axis);
      g.yl = line(v.yl === undefined ? "y" : v.yl, LIMITS.axis);
      g.fns = [];
      fns.forEach(function (f) {
        f = rec(f) || {};
        var t = line(f.f, LIMITS.fn);
        if (t) g.fns.push({ f: t, label: line(f.label, LIMITS.label) });
      });
    }
    g.pts = [];
    pts.forEach(function (p) {
      p = rec(p) || {};
      var x = num(p.x, NaN), y = kind === "plane" ? num(p.y, NaN) : 0;
      if (x !== x || y !== y) return;
      var c = { x: x };
      if (kind === "plane") c.y = y;
      c.label = line(p.label, LIMITS.label);
      c.open = p.open === true;
      g.pts.push(c);
    });
    if (kind === "line") {
      g.spans = [];
      spans.forEach(function (s) {
        s = rec(s) || {};
        // A missing end is a ray that goes on past the drawn line.
        var a = s.from === null || s.from === undefined ? null : num(s.from, NaN);
        var b = s.to === null || s.to === undefined ? null : num(s.to, NaN);
        if (a !== a || b !== b || (a === null && b === null)) return;
        if (a !== null && b !== null && a > b) { var t = a; a = b; b = t; }
        var o = Array.isArray(s.open) ? s.open : [];
        g.spans.push({ from: a, to: b, open: [o[0] === true, o[1] === true] });
      });
    }
    return g;
  }

  K.GRAPH_LIMITS = GRAPH_LIMITS; K.cleanGraph = clean;
  return K;
})(Core);

// The exam document's records and their cleaning: questions, exams, sections and the document,
// the limits of what it keeps, points and sections' sums, and the ready-made sample exam.
var Core = (function (K) {
  "use strict";

  var HAS = K.HAS, str = K.str, clean = K.clean, num = K.num, bool = K.bool, r2 = K.r2, uid = K.uid,
    today = K.today, addDays = K.addDays;

  var TYPES = {
    mc: { icon: "\uD83D\uDD18", label: "אמריקאית" },
    tf: { icon: "\u2714\uFE0F", label: "נכון / לא נכון" },
    fill: { icon: "\u270F\uFE0F", label: "השלמה" },
    open: { icon: "\uD83D\uDCDD", label: "שאלה פתוחה" },
    match: { icon: "\uD83D\uDD17", label: "התאמה" }
  };

  var HEBL = ["א", "ב", "ג", "ד", "ה", "ו", "ז", "ח"];

  // Labels of the right-hand column of a matching question, which may hold twelve pairs: the
  // alphabet goes on past the eight option letters. Sheet, key and Word all label through here.
  var MATCHL = HEBL.concat(["ט", "י", "כ", "ל"]);

  // Anything that is not a plain JSON object reads as an object without members.
  function rec(x) {
    return x !== null && typeof x === "object" && !Array.isArray(x) ? x : {};
  }

  // How much the document keeps; every page, the import and the bank take their limits from
  // here, so that raising one never leaves another part cutting exams at the old figure.
  var LIMITS = {
    exams: 2000, questions: 200, options: 8, pairs: 12, lines: 30, points: 100, minutes: 600, sid: 12,
    copies: 200,
    // Text lengths, in code units.
    title: 120, subject: 60, cls: 30, school: 80, teacher: 60, intro: 600,
    question: 2000, option: 300, fill: 300, open: 1200, pair: 200, passage: 4000
  };

  function emptyPairs() {
    return [["", ""], ["", ""], ["", ""]];
  }

  // Gives a clean question record built from anything; x itself is never changed. Each type's
  // members are given in one literal, in their stored order: a record that grows member by member
  // takes a second block of memory past its first four, and an import's review holds thousands.
  function q(x) {
    x = rec(x);
    var id = str(x.id, 30) || uid();
    var type = typeof x.type === "string" && HAS.call(TYPES, x.type) ? x.type : "mc";
    var text = str(x.text, LIMITS.question), points = r2(num(x.points, 0, LIMITS.points, 0));
    var r, i;
    if (type === "mc") {
      var o = Array.isArray(x.options) ? x.options.slice(0, LIMITS.options) : ["", "", "", ""];
      for (i = 0; i < o.length; i++) o[i] = str(o[i], LIMITS.option);
      while (o.length < 2) o.push("");
      r = { id: id, type: type, text: text, points: points, options: o,
        correct: Math.round(num(x.correct, 0, o.length - 1, 0)), keep: bool(x.keep, false) };
    } else if (type === "tf") {
      r = { id: id, type: type, text: text, points: points, correct: bool(x.correct, true) };
    } else if (type === "fill") {
      r = { id: id, type: type, text: text, points: points, answer: str(x.answer, LIMITS.fill) };
    } else if (type === "open") {
      r = { id: id, type: type, text: text, points: points, lines: Math.round(num(x.lines, 0, LIMITS.lines, 4)),
        answer: str(x.answer, LIMITS.open) };
    } else {
      var p = Array.isArray(x.pairs) ? x.pairs.slice(0, LIMITS.pairs) : emptyPairs();
      for (i = 0; i < p.length; i++) {
        p[i] = Array.isArray(p[i]) ? [str(p[i][0], LIMITS.pair), str(p[i][1], LIMITS.pair)] : ["", ""];
      }
      r = { id: id, type: type, text: text, points: points, pairs: p };
    }
    // Pictures and rich text are written only when used, so a question without them is stored,
    // printed and shuffled exactly as before they existed.
    var img = picture(x.img);
    if (img) {
      r.img = img;
      // Only a number or its digits is a width: null, false or "" would read as 0 and the smallest.
      var wv = x.imgw, given = typeof wv === "number" || (typeof wv === "string" && wv.trim() !== "");
      var w = given ? Math.round(num(wv, 10, 100, 50)) : 50;
      if (w !== 50) r.imgw = w;
    }
    if (r.type === "mc" && Array.isArray(x.oimg)) {
      var oi = [], any = false;
      for (i = 0; i < r.options.length; i++) {
        oi.push(picture(x.oimg[i]));
        if (oi[i]) any = true;
      }
      if (any) r.oimg = oi;
    }
    if (bool(x.rich, false)) r.rich = true;
    // Set where the right answer was guessed (on import), until the teacher settles it; last of
    // all and only when true, so that a question without it is stored exactly as before.
    if (bool(x.check, false)) r.check = true;
    // The description a graph picture was drawn from, last: it goes with its picture, so a
    // question whose picture was taken away or replaced has none to redraw over it.
    var g = r.img && x.graph !== undefined ? K.cleanGraph(x.graph) : null;
    if (g) r.graph = g;
    return r;
  }

  var PICTURE = /^data:image\/(png|jpeg);base64,[A-Za-z0-9+\/]*={0,2}$/;

  // Gives a copy of exam record e with each picture of its questions (the question's own and its
  // options') as f gives it, or e itself when none holds one. Only the questions with pictures are
  // copied; every other member is shared with e.
  function mapPictures(e, f) {
    if (!e || !Array.isArray(e.questions) || !e.questions.some(function (Q) { return Q && (Q.img || Q.oimg); })) return e;
    var c = {};
    for (var k in e) c[k] = e[k];
    c.questions = e.questions.map(function (Q) {
      if (!Q || !(Q.img || Q.oimg)) return Q;
      var q = {};
      for (var m in Q) q[m] = Q[m];
      if (typeof Q.img === "string") q.img = f(Q.img);
      if (Array.isArray(Q.oimg)) q.oimg = Q.oimg.map(function (u) { return typeof u === "string" ? f(u) : u; });
      return q;
    });
    return c;
  }

  // Gives v when it is a PNG or JPEG data URI of at most 1,500,000 characters, else "".
  function picture(v) {
    return typeof v === "string" && v.length <= 1500000 && v.length > 22 && PICTURE.test(v) ? v : "";
  }

  // Gives whether option k of a multiple-choice question holds something to print.
  function filled(Q, k) {
    return Q.options[k].trim() !== "" || !!(Q.oimg && Q.oimg[k]);
  }

  // Gives a clean exam record built from anything; x itself is never changed.
  function exam(x) {
    x = rec(x);
    return examOf(x, head(x));
  }

  // Gives what the exam list shows of exam x: its id, title, class, date, stamp and number of
  // questions (n), each as exam(x) would clean it, without reading the questions themselves.
  function head(x) {
    x = rec(x);
    return {
      id: str(x.id, 30) || uid(),
      title: clean(x.title, LIMITS.title) || "מבחן",
      cls: clean(x.cls, LIMITS.cls),
      date: typeof x.date === "string" && /^\d{4}-\d{2}-\d{2}$/.test(x.date) ? x.date : "",
      n: Array.isArray(x.questions) ? Math.min(x.questions.length, LIMITS.questions) : 0,
      updated: Math.round(num(x.updated, 0, 9e15, Date.now()))
    };
  }

  // Gives the clean exam record of x (a plain object) whose list facts h already gave.
  function examOf(x, h) {
    var qs = Array.isArray(x.questions) ? x.questions.slice(0, LIMITS.questions) : [];
    for (var i = 0; i < qs.length; i++) qs[i] = q(qs[i]);
    var r = {
      id: h.id,
      title: h.title,
      subject: clean(x.subject, LIMITS.subject),
      cls: h.cls,
      date: h.date,
      minutes: Math.round(num(x.minutes, 0, LIMITS.minutes, 0)),
      school: clean(x.school, LIMITS.school),
      teacher: clean(x.teacher, LIMITS.teacher),
      intro: str(x.intro, LIMITS.intro),
      versions: x.versions === 2 || x.versions === 3 || x.versions === 4 ? x.versions : 1,
      shuffleQ: bool(x.shuffleQ, true),
      shuffleA: bool(x.shuffleA, true),
      nameLine: bool(x.nameLine, true),
      grade: bool(x.grade, true),
      questions: qs
    };
    // The structure members are written only when they differ from their defaults, so an exam
    // that uses none of them is stored exactly as copies that do not know them store it.
    var secs = sections(x.sections, qs);
    if (secs.length) r.sections = secs;
    if (bool(x.sheet, false)) r.sheet = true;
    var sid = Math.round(num(x.sid, 0, LIMITS.sid, 0));
    if (sid) r.sid = sid;
    var lang = K.cleanLang(x.lang);
    if (lang !== "he") r.lang = lang;
    r.updated = h.updated;
    return r;
  }

  // Gives the clean section records of an exam: each names the question it starts at, no two
  // start at the same question, and they stand in the order of those questions. A section whose
  // first question is gone is dropped, and its questions belong to the section above.
  function sections(x, qs) {
    if (!Array.isArray(x)) return [];
    var place = {}, used = {}, out = [], i;
    for (i = qs.length - 1; i >= 0; i--) place["#" + qs[i].id] = i;
    for (i = 0; i < x.length && out.length < qs.length; i++) {
      var s = rec(x[i]), first = str(s.first, 30);
      if (!HAS.call(place, "#" + first) || used["#" + first]) continue;
      used["#" + first] = true;
      var r = {
        id: str(s.id, 30) || uid(),
        title: clean(s.title, LIMITS.title),
        text: str(s.text, LIMITS.passage),
        first: first,
        pick: Math.round(num(s.pick, 0, LIMITS.questions, 0))
      };
      // As in a question: the passage's formulas and emphasis count only once the editor has
      // set rich, so a passage typed before it existed prints exactly as it was typed.
      if (bool(s.rich, false)) r.rich = true;
      out.push(r);
    }
    return out.sort(function (a, b) { return place["#" + a.first] - place["#" + b.first]; });
  }

  // Gives an exam document without exams.
  function blank() {
    return { exams: [], cur: "", settings: { school: "", teacher: "" } };
  }

  // Gives a clean exam document built from anything: every road into the page passes here.
  function normalize(x) {
    var o = opening(x);
    o.rest();
    return o.doc;
  }

  // Gives document x cleaned in two steps, for a page that shows it before it has cleaned it
  // all: doc holds the settings, the current exam's id and that exam alone, clean; heads holds
  // what the exam list shows of every exam, in their order (head), and at the current exam's
  // place among them (-1 without exams); rest(k) cleans up to k more exams, all of them without
  // k, and gives true once doc holds every exam. doc is then what normalize(x) gives, the current
  // exam being the very record it held from the start.
  function opening(x) {
    var d = blank(), list = [], heads = [], out = [], at = -1, next = 0, i;
    if (x !== null && typeof x === "object") {
      list = Array.isArray(x.exams) ? x.exams.slice(0, LIMITS.exams) : [];
      for (i = 0; i < list.length; i++) heads.push(head(list[i]));
      for (i = 0; i < heads.length && at < 0; i++) if (heads[i].id === x.cur) at = i;
      if (at < 0 && list.length) at = 0;
      if (at >= 0) {
        out[at] = examOf(rec(list[at]), heads[at]);
        d.exams = [out[at]];
        d.cur = heads[at].id;
      }
      var s = rec(x.settings);
      d.settings = { school: clean(s.school, 80), teacher: clean(s.teacher, 60) };
    }
    function rest(k) {
      var left = k === undefined ? Infinity : k;
      for (; next < list.length && (next === at || left > 0); next++) {
        if (next === at) continue;
        out[next] = examOf(rec(list[next]), heads[next]);
        left--;
      }
      if (next < list.length) return false;
      if (d.exams !== out) d.exams = out;
      return true;
    }
    return { doc: d, heads: heads, at: at, rest: rest };
  }

  // Gives the sum of the exam's points.
  function total(e) {
    var qs = e && Array.isArray(e.questions) ? e.questions : [], t = 0;
    for (var i = 0; i < qs.length; i++) t += (qs[i] && +qs[i].points) || 0;
    var secs = e && Array.isArray(e.sections) ? e.sections : [];
    for (i = 0; i < secs.length; i++) {
      // A section answered "pick out of n" counts pick of its questions at their average.
      var s = sectionPoints(e, i);
      t += s.points - s.sum;
    }
    return r2(t);
  }

  // Gives a section's questions' places in the exam: [from, to).
  function sectionSpan(e, k) {
    var qs = e.questions, secs = e.sections, from = -1, to = qs.length, i;
    for (i = 0; i < qs.length; i++) {
      if (from < 0 && qs[i].id === secs[k].first) from = i;
      else if (from >= 0 && k + 1 < secs.length && qs[i].id === secs[k + 1].first) { to = i; break; }
    }
    return [Math.max(from, 0), from < 0 ? 0 : to];
  }

  // Gives a section's points: sum, the sum of its questions' points; n, how many it holds; and
  // points, what the section is worth (with pick, pick questions at their average points).
  function sectionPoints(e, k) {
    var span = sectionSpan(e, k), sum = 0, n = span[1] - span[0];
    for (var i = span[0]; i < span[1]; i++) sum += +e.questions[i].points || 0;
    var pick = e.sections[k].pick, points = pick && pick < n ? sum * pick / n : sum;
    return { sum: r2(sum), n: n, points: r2(points) };
  }

  // Shares 100 points among the questions as evenly as whole numbers allow, the extra ones first.
  // Past 100 questions whole points cannot reach every one, so they are shared in halves.
  function spread(e) {
    var qs = e.questions, n = qs.length;
    if (!n) return;
    var unit = n > 100 ? 0.5 : 1, units = 100 / unit;
    var b = Math.floor(units / n), rest = units - b * n;
    for (var i = 0; i < n; i++) qs[i].points = (i < rest ? b + 1 : b) * unit;
  }

  // Gives a document holding a small ready-made exam on the blessings said over foods.
  function sample() {
    var school = "בית הספר \"שבילים\"", teacher = "רחל לוי";
    var e = exam({
      title: "מבחן בדינים · הלכות ברכות",
      subject: "הלכה",
      cls: "ו׳",
      date: addDays(today(), 3),
      minutes: 45,
      school: school,
      teacher: teacher,
      intro: "קראו היטב כל שאלה לפני שאתם עונים. בשאלות האמריקאיות הקיפו בעיגול את התשובה הנכונה.",
      versions: 2,
      questions: [
        q({ type: "mc", text: "איזו ברכה מברכים לפני אכילת תפוח?",
          options: ["בורא פרי האדמה", "בורא פרי העץ", "שהכל נהיה בדברו", "בורא מיני מזונות"],
          correct: 1 }),
        q({ type: "mc", text: "איזו ברכה מברכים לפני אכילת בננה?",
          options: ["שהכל נהיה בדברו", "בורא פרי העץ", "בורא פרי האדמה", "בורא מיני מזונות"],
          correct: 2 }),
        q({ type: "tf", text: "לפני אכילת לחם מברכים \"המוציא לחם מן הארץ\".", correct: true }),
        q({ type: "tf", text: "לפני שתיית מיץ תפוזים מברכים \"בורא פרי העץ\".", correct: false }),
        q({ type: "fill", text: "לפני שתיית יין או מיץ ענבים מברכים \"בורא פרי ___________\".",
          answer: "הגפן" }),
        q({ type: "match", text: "התאימו לכל מאכל את הברכה שמברכים לפני אכילתו.",
          pairs: [["לחם", "המוציא לחם מן הארץ"], ["עוגה", "בורא מיני מזונות"],
            ["מלפפון", "בורא פרי האדמה"], ["גבינה", "שהכל נהיה בדברו"]] }),
        q({ type: "open", text: "הסבירו במילים שלכם: מדוע מברכים לפני שאוכלים או שותים?",
          lines: 4 })
      ]
    });
    spread(e);
    return { exams: [e], cur: e.id, settings: { school: e.school, teacher: e.teacher } };
  }

  // For the parts after this one and for core.js, which gives the public ones.
  K.TYPES = TYPES; K.HEBL = HEBL; K.MATCHL = MATCHL; K.rec = rec; K.LIMITS = LIMITS; K.q = q;
  K.picture = picture; K.mapPictures = mapPictures; K.filled = filled; K.exam = exam; K.head = head; K.blank = blank;
  K.normalize = normalize; K.opening = opening; K.total = total; K.sectionPoints = sectionPoints;
  K.spread = spread; K.sample = sample;
  return K;
})(Core);

// Versions A to D of an exam: the seeded shuffles of its questions, options and matching columns,
// drawn so that a version printed again is the very one printed before.
var Core = (function (K) {
  "use strict";

  var filled = K.filled;

  // Gives a Mulberry32 generator whose state starts at the 31-multiplier hash of the seed text.
  function rng(seed) {
    var s = 0;
    for (var i = 0; i < seed.length; i++) s = (Math.imul(s, 31) + seed.charCodeAt(i)) | 0;
    return function () {
      s = (s + 0x6D2B79F5) | 0;
      var t = Math.imul(s ^ (s >>> 15), s | 1);
      t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
      return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
    };
  }

  // Gives a Fisher-Yates shuffled copy of list, drawing from the end.
  function shuffled(list, next) {
    var a = list.slice();
    for (var i = a.length - 1; i > 0; i--) {
      var j = Math.floor(next() * (i + 1)), t = a[i];
      a[i] = a[j];
      a[j] = t;
    }
    return a;
  }

  // Gives the printed entries of version v of a cleaned exam. The draws from the main generator
  // come in a fixed order (question order first, then each shuffled option list in printed order),
  // so a version B printed next week is the one printed today.
  function version(e, v) {
    var main = rng(e.id + ":" + v);
    var list = [], i, k;
    for (i = 0; i < e.questions.length; i++) list.push({ q: e.questions[i], order: null, match: null });
    var groups = sectionGroups(e, list);
    if (v > 0 && e.shuffleQ) {
      // With sections, the questions before the first section are shuffled first, then each
      // section's questions in section order, all from the main generator; a section never gives
      // a question to another. Without sections this is the one shuffle of the whole list.
      list = [];
      for (k = 0; k < groups.length; k++) list = list.concat(shuffled(groups[k], main));
    }
    for (i = 0; i < list.length; i++) {
      var en = list[i], Q = en.q;
      if (Q.type === "mc") {
        // Empty options after the right one drop out; those before it stay, so the right
        // option keeps its editor letter in version A.
        var idx = [];
        for (k = 0; k < Q.options.length; k++) {
          if (k <= Q.correct || filled(Q, k)) idx.push(k);
        }
        en.order = v > 0 && e.shuffleA && !Q.keep ? shuffled(idx, main) : idx;
      } else if (Q.type === "match") {
        var pairs = [], n = [];
        for (k = 0; k < Q.pairs.length; k++) {
          var p = Q.pairs[k];
          if (p[0].trim() !== "" || p[1].trim() !== "") pairs.push(p);
        }
        for (k = 0; k < pairs.length; k++) n.push(k);
        // Matching shuffles in every version, from a generator of its own, or each item
        // would stand beside its answer.
        en.match = shuffled(n, rng(e.id + ":m:" + v + ":" + Q.id));
        en.pairs = pairs;
      }
    }
    return list;
  }

  // Gives the entries split where sections begin: the questions before the first section (perhaps
  // none), then one list per section. Entries of an exam with sections learn their section's
  // index in sec (-1 before the first section).
  function sectionGroups(e, list) {
    var secs = e.sections || [];
    if (!secs.length) return [list];
    var starts = {}, groups = [[]], cur = -1, i;
    for (i = 0; i < secs.length; i++) starts["#" + secs[i].first] = i;
    for (i = 0; i < list.length; i++) {
      var at = starts["#" + list[i].q.id];
      // A repeated question id starts its section only once, where it first stands.
      if (at !== undefined && at > cur) {
        cur = at;
        groups.push([]);
      }
      list[i].sec = cur;
      groups[groups.length - 1].push(list[i]);
    }
    return groups;
  }

  // Gives the display letter of version v.
  function vname(v) {
    return v >= 0 && v < 4 && v === Math.floor(v) ? ["א׳", "ב׳", "ג׳", "ד׳"][v] : "";
  }

  // For the parts after this one and for core.js, which gives the public ones.
  K.rng = rng; K.shuffled = shuffled; K.version = version; K.vname = vname;
  return K;
})(Core);

// The answer sheet's machine contract: where every mark, bubble and box stands on the page, the
// code strip that names exam, version and page, and its reader, so that grading and print agree.
var Core = (function (K) {
  "use strict";

  var HAS = K.HAS, version = K.version, wordsOf = K.wordsOf, dirOf = K.dirOf;

  // The machine contract of an answer sheet: what a reader of scanned or photographed sheets may
  // rely on. It is computed here from the version's entries alone, so the printed sheet is where
  // these numbers say, with no browser measurement in between. Every length is in millimetres on
  // an upright A4 page (210 x 297), x from the page's left edge and y from its top edge; circles
  // are given by centre and radius, boxes and squares by their top-left corner and size.
  //
  // - Corner marks: four solid squares of 8 mm, each 10 mm in from its page corner (so the top-left
  //   one spans 10..18 both ways). They are the same on every page and every sheet.
  // - Head (every page): the title line, and the name, class and version fields as boxes.
  // - Student number (first page only, when the exam's sid is 1..12): one column of ten bubbles
  //   per digit, digits from the left, values 0..9 from the top.
  // - Questions: three columns of rows, filled from the right-hand column (the sheet reads right
  //   to left), top to bottom; a row per question of the version, in the version's order. A row
  //   holds the question's number and, for multiple choice, one bubble per printed option labelled
  //   with its letter, rightmost first; for true/false the bubbles "נ" and "ל"; for fill-in a box
  //   to write in; for open and matching questions only a note that the answer is on the
  //   question sheet. A question never splits across pages; pages follow as the rows need.
  //   Letters and marks are the exam's language's ("T" and "F" in English, "ص" and "خ" in
  //   Arabic). An English sheet reads left to right: every x of the head fields, numbers,
  //   bubbles and boxes is mirrored (x becomes 210 - x, a box's left edge 210 - x - w), so its
  //   columns fill from the left and each row's bubbles run from its number rightwards.
  // - Code strip (every page): 64 squares of 2.5 mm on a 2.7 mm pitch, left to right, square k
  //   black when bit k of the page's code word is 1. Bits, each field lowest bit first:
  //     0-19  the exam hash (FNV-1a, 32-bit, of the exam id's UTF-16 code units), low 20 bits
  //     20-21 the version (0 = A .. 3 = D)
  //     22-26 the page's index (0 = first)
  //     27-31 the page count less one
  //     32-47 the layout hash, low 16 bits: FNV-1a of, for each entry in printed order, the
  //           question id, U+0001, its type, U+0001, for multiple choice the number of printed
  //           options, then U+0002; then for each section U+0003, its first question's id, ":"
  //           and its pick (0 without one); then U+0004, the student number's digits, U+0004 and
  //           the sheet's direction ("rtl" where the exam names none). A fixed right answer or
  //           typo changes nothing here; a question added, moved or given another option does.
  //     48-55 the key hash, low 8 bits: FNV-1a of each entry's right bubble (its printed place,
  //           -1 where the sheet has no bubbles for it) followed by ",". It tells that the key
  //           changed since printing, not where.
  //     56-63 CRC-8 (polynomial 0x07, initial value 0xA5) of bits 0-55 as seven bytes, byte b
  //           made of bits 8b..8b+7 with bit 8b lowest. A blank or all-black strip never checks.
  //   Sheets printed before the strip carried the layout apart hold in bits 32-55 the grading
  //   hash, low 24 bits: FNV-1a of, for each entry, the question id, U+0001, its type, U+0001, and
  //   for multiple choice the number of printed options, ":" and the right option's printed place,
  //   for true/false 1 or 0, then U+0002; their CRC-8 starts from 0xFF. One word checks under one
  //   initial value only, so the check itself tells the two forms apart.
  //   Under the strip the same fields stand in figures for a person: the exam hash in five hex
  //   digits, the version's letter, page/count, and the layout hash in four hex digits followed by
  //   the key hash in two.

  var A4 = { w: 210, h: 297 };
  var MARK = 8, MARK_IN = 10;
  var COLS = 3, COL_W = 60, COL_RIGHT = 195, ROW = 8, BUBBLE_R = 2.3, BUBBLE_STEP = 6.5;
  var GRID_TOP = 58, GRID_BOTTOM = 258, SID_TOP = 60, SID_STEP = 6;
  var STRIP_X = 18.6, STRIP_Y = 262, STRIP_SQ = 2.5, STRIP_STEP = 2.7;

  // Gives the 32-bit FNV-1a hash of a text's UTF-16 code units.
  function fnv(t) {
    var h = 0x811c9dc5;
    for (var i = 0; i < t.length; i++) h = Math.imul(h ^ t.charCodeAt(i), 0x01000193) >>> 0;
    return h;
  }

  // Gives the right answer of an entry as the answer sheet reads it: the printed place of the
  // right option, 0 for true and 1 for false, or -1 where the sheet has no bubbles for it.
  function sheetRight(en) {
    if (en.q.type === "mc") return en.order.indexOf(en.q.correct);
    if (en.q.type === "tf") return en.q.correct ? 0 : 1;
    return -1;
  }

  // Gives the grading hash of a version's entries (see the contract above), all 32 bits.
  function gradingHash(list) {
    var t = "";
    for (var i = 0; i < list.length; i++) {
      var en = list[i], Q = en.q;
      t += Q.id + "\u0001" + Q.type + "\u0001";
      if (Q.type === "mc") t += en.order.length + ":" + sheetRight(en);
      else if (Q.type === "tf") t += Q.correct ? "1" : "0";
      t += "\u0002";
    }
    return fnv(t);
  }

  // Gives the layout hash of a version's entries (see the contract above), all 32 bits.
  function layoutHash(e, list) {
    var t = "", i;
    for (i = 0; i < list.length; i++) {
      var Q = list[i].q;
      t += Q.id + "\u0001" + Q.type + "\u0001" + (Q.type === "mc" ? list[i].order.length : "") + "\u0002";
    }
    var secs = Array.isArray(e.sections) ? e.sections : [];
    for (i = 0; i < secs.length; i++) t += "\u0003" + secs[i].first + ":" + (secs[i].pick || 0);
    return fnv(t + "\u0004" + (e.sid || 0) + "\u0004" + dirOf(e));
  }

  // Gives the key hash of a version's entries (see the contract above), all 32 bits.
  function keyHash(list) {
    var t = "";
    for (var i = 0; i < list.length; i++) t += sheetRight(list[i]) + ",";
    return fnv(t);
  }

  // The CRC's initial values: the code word as printed now, and that of the older sheets.
  var CRC_NOW = 0xa5, CRC_OLD = 0xff;

  function crc8(bytes, init) {
    var c = init;
    for (var i = 0; i < bytes.length; i++) {
      c ^= bytes[i];
      for (var k = 0; k < 8; k++) c = c & 0x80 ? ((c << 1) ^ 0x07) & 0xff : (c << 1) & 0xff;
    }
    return c;
  }

  // Gives the 64 bits of a page's code word, bit k at place k.
  function codeBits(examHash, v, page, count, gradeHash, init) {
    var bits = [], k;
    function put(value, n) {
      for (var j = 0; j < n; j++) bits.push(Math.floor(value / Math.pow(2, j)) % 2);
    }
    put(examHash & 0xfffff, 20);
    put(v & 3, 2);
    put(page & 31, 5);
    put((count - 1) & 31, 5);
    put(gradeHash & 0xffffff, 24);
    var bytes = [];
    for (k = 0; k < 7; k++) {
      var b = 0;
      for (var j = 0; j < 8; j++) b |= bits[8 * k + j] << j;
      bytes.push(b);
    }
    put(crc8(bytes, init === undefined ? CRC_NOW : init), 8);
    return bits;
  }

  // Gives what a code word says, or null when its check fails: the reader's half of codeBits.
  // form says which contract it follows: "now" with its layout and key, or "old" with grading.
  function readCode(bits) {
    if (!Array.isArray(bits) || bits.length !== 64) return null;
    function get(from, n) {
      var x = 0;
      for (var j = n - 1; j >= 0; j--) x = x * 2 + (bits[from + j] ? 1 : 0);
      return x;
    }
    var bytes = [];
    for (var k = 0; k < 7; k++) bytes.push(get(8 * k, 8));
    var check = get(56, 8), out = { exam: get(0, 20), version: get(20, 2), page: get(22, 5), count: get(27, 5) + 1 };
    if (crc8(bytes, CRC_NOW) === check) { out.form = "now"; out.layout = get(32, 16); out.key = get(48, 8); }
    else if (crc8(bytes, CRC_OLD) === check) { out.form = "old"; out.grading = get(32, 24); }
    else return null;
    return out;
  }

  function hex(n, digits) {
    var t = n.toString(16).toUpperCase();
    while (t.length < digits) t = "0" + t;
    return t;
  }

  // Gives the layout of the answer sheet of version v of a cleaned exam (the contract above):
  // { page: {w, h}, exam, version, layout, key, grading, pages: [{ index, count, marks, fields, sid,
  // items, code }] }; grading is the hash older sheets carry in place of layout and key.
  function answerLayout(e, v, list) {
    list = list || version(e, v);
    var examHash = fnv(e.id) & 0xfffff, lHash = layoutHash(e, list) & 0xffff, kHash = keyHash(list) & 0xff;
    var sid = e.sid || 0, pages = [], i, j, W = wordsOf(e);
    // A left-to-right sheet is the right-to-left one in a mirror: columns, numbers, bubbles and
    // boxes from the left. Only x changes, so the reader finds every mark where this says.
    var ltr = dirOf(e) === "ltr";
    var mx = function (x, w) { return ltr ? A4.w - x - (w || 0) : x; };
    // Rows per column on each page: the first page gives room to the student-number grid.
    var firstTop = sid ? SID_TOP + 10 * SID_STEP + 6 : GRID_TOP;
    function rowsFrom(top) { return Math.floor((GRID_BOTTOM - top) / ROW); }
    var at = 0;
    do {
      var top = pages.length ? GRID_TOP : firstTop, rows = rowsFrom(top);
      var items = [];
      for (var slot = 0; slot < COLS * rows && at < list.length; slot++, at++) {
        var en = list[at], Q = en.q, col = Math.floor(slot / rows), row = slot % rows;
        var right = COL_RIGHT - col * COL_W, y = top + row * ROW + ROW / 2;
        var item = { n: at + 1, q: at, type: Q.type, x: mx(right - 4), y: y, bubbles: [], box: null, right: sheetRight(en) };
        var labels = Q.type === "mc" ? W.letters.slice(0, en.order.length) : Q.type === "tf" ? [W.say("yesMark"), W.say("noMark")] : [];
        for (j = 0; j < labels.length; j++) {
          item.bubbles.push({ value: j, label: labels[j], x: mx(right - 11 - j * BUBBLE_STEP), y: y, r: BUBBLE_R });
        }
        if (Q.type === "fill") item.box = { x: mx(right - COL_W + 3, COL_W - 11), y: y - 3, w: COL_W - 11, h: 6 };
        items.push(item);
      }
      pages.push({ index: pages.length, items: items, top: top });
    } while (at < list.length && pages.length < 32);
    var count = pages.length;
    for (i = 0; i < count; i++) {
      var pg = pages[i];
      pg.count = count;
      pg.marks = [
        { x: MARK_IN, y: MARK_IN, size: MARK }, { x: A4.w - MARK_IN - MARK, y: MARK_IN, size: MARK },
        { x: MARK_IN, y: A4.h - MARK_IN - MARK, size: MARK }, { x: A4.w - MARK_IN - MARK, y: A4.h - MARK_IN - MARK, size: MARK }
      ];
      pg.fields = {
        name: { x: mx(105, 90), y: 34, w: 90, h: 9 },
        cls: { x: mx(60, 40), y: 34, w: 40, h: 9 },
        version: { x: mx(15, 40), y: 34, w: 40, h: 9 }
      };
      pg.sid = null;
      if (i === 0 && sid) {
        var cells = [], x0 = 105 - (sid - 1) * 3.5;
        for (var d = 0; d < sid; d++) {
          for (var k = 0; k < 10; k++) cells.push({ digit: d, value: k, x: x0 + d * 7, y: SID_TOP + k * SID_STEP + SID_STEP / 2, r: BUBBLE_R });
        }
        pg.sid = { digits: sid, cells: cells };
      }
      var bits = codeBits(examHash, v, i, count, lHash + kHash * 65536), squares = [];
      for (j = 0; j < 64; j++) squares.push({ x: STRIP_X + j * STRIP_STEP, y: STRIP_Y, size: STRIP_SQ, on: bits[j] === 1 });
      pg.code = { bits: bits, squares: squares,
        text: hex(examHash, 5) + " · " + W.vname(v) + " · " + (i + 1) + "/" + count + " · " + hex(lHash, 4) + hex(kHash, 2) };
      delete pg.top;
    }
    return { page: { w: A4.w, h: A4.h }, exam: examHash, version: v, layout: lHash, key: kHash,
      grading: gradingHash(list) & 0xffffff, pages: pages };
  }

  // Gives, for every version of the exam after A, where each of its questions stands in each
  // other version: rows of [question id, [number in A, number in B, ...]] in version A's order,
  // numbers from 1. Graders of a mixed pile read "גרסה ב׳ שאלה 7 = גרסה א׳ שאלה 3" from it.
  function crossTable(e) {
    var n = e.versions, places = [], rows = [], v, i;
    for (v = 0; v < n; v++) {
      var list = version(e, v), p = {};
      for (i = 0; i < list.length; i++) if (!HAS.call(p, "#" + list[i].q.id)) p["#" + list[i].q.id] = i + 1;
      places.push(p);
    }
    var qs = version(e, 0);
    for (i = 0; i < qs.length; i++) {
      var id = qs[i].q.id, nums = [];
      for (v = 0; v < n; v++) nums.push(places[v]["#" + id]);
      rows.push([id, nums]);
    }
    return rows;
  }

  // Gives the keys of the answer sheets of versions vs (all of them without vs) as they print now,
  // for the program to keep beside the printed sheets: { exam, keys: [{ v, layout, key, right }] },
  // right holding each entry's right bubble in the version's order (-1 where it has none).
  function sheetKeys(e, vs) {
    var out = [];
    for (var v = 0; v < e.versions; v++) {
      if (vs && vs.indexOf(v) < 0) continue;
      var list = version(e, v), L = answerLayout(e, v, list);
      out.push({ v: v, layout: L.layout, key: L.key, right: list.map(sheetRight) });
    }
    return { exam: e.id, keys: out };
  }

  // Gives the sheet numbers (from 1) of version v's questions whose right answers differ from a
  // kept key of the same layout (see sheetKeys), in order; null when the lengths disagree.
  function keyChanges(e, v, kept) {
    var list = version(e, v), out = [];
    if (!kept || !Array.isArray(kept.right) || kept.right.length !== list.length) return null;
    for (var i = 0; i < list.length; i++) if (sheetRight(list[i]) !== kept.right[i]) out.push(i + 1);
    return out;
  }

  // For the parts after this one and for core.js, which gives the public ones.
  K.sheetKeys = sheetKeys; K.keyChanges = keyChanges;
  K.A4 = A4; K.STRIP_Y = STRIP_Y; K.STRIP_SQ = STRIP_SQ; K.answerLayout = answerLayout;
  K.readCode = readCode; K.crossTable = crossTable; K.sheetRight = sheetRight; K.codeBits = codeBits; K.CRC_OLD = CRC_OLD;
  return K;
})(Core);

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
})(Core);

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
})(Core);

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
})(Core);

// The Word document requests of an exam version and of its answer key: the blocks and runs the
// program's Word writer turns into a file, laid out as the printed sheets are.
var Core = (function (K) {
  "use strict";

  var runs = K.runs, dShow = K.dShow, richReader = K.richReader,
    sectionPoints = K.sectionPoints, version = K.version,
    pointsLabel = K.pointsLabel, hasBlank = K.hasBlank, mark = K.mark, wordsOf = K.wordsOf,
    WORD_LANG = K.WORD_LANG;

  function line(ch, n) {
    return new Array(n + 1).join(ch);
  }

  function para(t, extra) {
    var b = { t: "p", runs: [{ text: t }] };
    if (extra) for (var k in extra) b[k] = extra[k];
    return b;
  }

  var SIX = "      ";

  // Word lays each run out by the Unicode rules, where a sign at the start of a number inside
  // Hebrew lands on its far side; left-to-right marks around each formula run hold its order.
  // The blank of a fill-in question gets the length of the printed one (32 mm of underscores).
  function wtext(t) {
    var p = runs(String(t).replace(/_{3,}/g, function (u) { return u.length < 14 ? line("_", 14) : u; })), out = "";
    for (var i = 0; i < p.length; i++) out += p[i][1] ? "\u200E" + p[i][0] + "\u200E" : p[i][0];
    return out;
  }

  var B64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

  // Gives the pixel size [w, h] of a PNG or JPEG data URI, read from its header, or null.
  function picSize(uri) {
    var at = uri.indexOf(",") + 1, d = uri.slice(at);
    function byte(i) {
      var q = Math.floor(i / 3) * 4, n = 0;
      for (var k = 0; k < 4; k++) { var c = B64.indexOf(d.charAt(q + k)); n = n * 64 + (c < 0 ? 0 : c); }
      return (n >> (16 - (i % 3) * 8)) & 255;
    }
    var len = Math.floor(d.length / 4) * 3;
    if (/^data:image\/png/.test(uri)) {
      if (len < 24) return null;
      var u32 = function (i) { return ((byte(i) << 24) >>> 0) + (byte(i + 1) << 16) + (byte(i + 2) << 8) + byte(i + 3); };
      return [u32(16), u32(20)];
    }
    // JPEG: the segments run one after another until a frame header gives the size.
    for (var i = 2; i + 9 < len;) {
      if (byte(i) !== 0xFF) return null;
      var m = byte(i + 1), size = (byte(i + 2) << 8) + byte(i + 3);
      if (m >= 0xC0 && m <= 0xCF && m !== 0xC4 && m !== 0xC8 && m !== 0xCC) {
        return [(byte(i + 7) << 8) + byte(i + 8), (byte(i + 5) << 8) + byte(i + 6)];
      }
      i += 2 + size;
    }
    return null;
  }

  // Gives the Word picture run of picture uri at width w points (the text column is 500), at
  // most top points high: a question's picture about two thirds of a page, an option's 120.
  function picRun(uri, w, top) {
    var px = picSize(uri), h = px && px[0] ? Math.round(w * px[1] / px[0]) : w;
    if (h > top) { w = Math.max(1, Math.round(w * top / h)); h = top; }
    return { img: uri, w: w, h: h };
  }

  // Gives the Word runs of text t of question Q (or of a section's passage): one run as before,
  // or in a rich one its words with their bold and underline and its formulas as pictures (pics,
  // by source) with the source as their alternative text, or as text where there is no picture.
  function wruns(Q, t, base, pics) {
    var R = Q.rich ? richReader() : null;
    var with_ = function (r) { for (var k in base) if (r[k] === undefined) r[k] = base[k]; return r; };
    if (!R) return [with_({ text: wtext(t) })];
    return R.parse(t).map(function (x) {
      var r;
      if (x.math !== undefined) {
        var p = pics && pics[x.math];
        r = p ? { img: p.img, w: p.w, h: p.h, alt: x.math } : { text: "\u200E" + x.math + "\u200E" };
      } else r = { text: wtext(x.text) };
      if (x.b) r.b = true;
      if (x.u) r.u = true;
      return with_(r);
    });
  }

  // Gives the formulas' sources in the rich texts of exam e, for the page to draw before Word.
  function formulas(e) {
    var R = richReader(), out = [];
    if (!R) return out;
    var add = function (t) {
      R.parse(t).forEach(function (x) { if (x.math !== undefined && out.indexOf(x.math) < 0) out.push(x.math); });
    };
    (e.sections || []).forEach(function (S) { if (S.rich) add(S.text); });
    e.questions.forEach(function (Q) {
      if (!Q.rich) return;
      var texts = [Q.text].concat(Q.options || [], Q.answer ? [Q.answer] : []);
      (Q.pairs || []).forEach(function (p) { texts.push(p[0], p[1]); });
      texts.forEach(add);
    });
    return out;
  }

  // A points label in Word, held to one line with no-break spaces and kept by them on the line of
  // the text before it: "(40 נק׳)" never splits, nor starts a line of its own.
  function wpoints(p, W) { return p ? "\u00a0\u00a0" + pointsLabel(p, W).replace(/ /g, "\u00a0") : ""; }

  // The version on the title's line: the title's last word, the dot and "גרסה א׳" break as one.
  function wversion(e, v, W) { return e.versions > 1 ? "\u00a0·\u00a0" + W.say("version", W.vname(v)).replace(/ /g, "\u00a0") : ""; }

  // Gives the Word document request of version v of a cleaned exam, with the printed sheet's
  // question, option and matching orders. pics holds the pictures of its formulas by source.
  // Gives the Word request of blocks for exam e: its direction and language tag are written only
  // when they are not Hebrew's, so a Hebrew exam's request is what it always was.
  function request(e, blocks) {
    var W = wordsOf(e), doc = { title: e.title, credit: W.say("credit"), blocks: blocks };
    if (W.dir !== "rtl") doc.dir = W.dir;
    if (W.lang !== "he") doc.lang = WORD_LANG[W.lang];
    return doc;
  }

  function docx(e, v, large, pics) {
    v = v || 0;
    var list = version(e, v), blocks = [], i, j, sec = -1, W = wordsOf(e), say = W.say;
    blocks.push({ t: "h1", runs: [{ text: e.title + wversion(e, v, W) }] });
    var d = [];
    if (e.school) d.push(e.school);
    if (e.subject) d.push(e.subject);
    if (e.cls) d.push(say("classOf", e.cls));
    if (e.date) d.push(say("date", dShow(e.date)));
    if (e.minutes) d.push(say("minutes", e.minutes));
    if (d.length) blocks.push({ t: "p", runs: [{ text: d.join(" · "), color: "4A5675" }] });
    if (e.nameLine) {
      blocks.push(para(say("name") + " " + line("_", 20) + "     " + say("cls") + " " + line("_", 10) + "     " +
        say("gradeLine") + " " + line("_", 6), { space: 12 }));
    }
    if (e.intro) blocks.push({ t: "p", runs: [{ text: wtext(e.intro), color: "333C5A" }], space: 10 });
    if (e.sheet) blocks.push(para(say("onSheet"), { space: 10 }));
    for (i = 0; i < list.length; i++) {
      var en = list[i], Q = en.q;
      if (en.sec !== undefined && en.sec !== sec && en.sec >= 0) {
        var S = e.sections[en.sec], sp = sectionPoints(e, en.sec);
        blocks.push({ t: "h2", runs: [{ text: S.title }, { text: wpoints(sp.points, W), color: "6A7390", size: 11 }] });
        if (S.pick && S.pick < sp.n) blocks.push({ t: "p", runs: [{ text: say("pick", S.pick, sp.n), b: true }], keep: true });
        if (S.text) blocks.push({ t: "p", runs: S.rich ? wruns(S, S.text, {}, pics) : [{ text: S.text }], space: 8, keep: true });
      }
      if (en.sec !== undefined) sec = en.sec;
      blocks.push({
        t: "p",
        // A text with bold words of its own is set at the normal weight, as on the sheet.
        runs: [{ text: (i + 1) + ". ", b: true }].concat(wruns(Q, Q.text || "", K.boldIn(Q, Q.text || "") ? {} : { b: true }, pics),
          [{ text: wpoints(Q.points, W), color: "6A7390", size: 10 }]),
        space: 3,
        keep: true
      });
      if (Q.img) blocks.push({ t: "p", runs: [picRun(Q.img, Math.round(500 * (Q.imgw || 50) / 100), 520)], space: 3, keep: true });
      if (Q.type === "mc") {
        for (j = 0; j < en.order.length; j++) {
          var k0 = en.order[j], op = Q.oimg && Q.oimg[k0];
          if (!op && !Q.rich) blocks.push(para(SIX + W.letters[j] + ". " + wtext(Q.options[k0]), { space: 1 }));
          else {
            blocks.push({ t: "p", runs: [{ text: SIX + W.letters[j] + ". " }].concat(op ? [picRun(op, 120, 120), { text: " " }] : [],
              wruns(Q, Q.options[k0], {}, pics)), space: 1 });
          }
        }
      } else if (Q.type === "tf") {
        blocks.push(para(SIX + "☐ " + say("yes") + "        ☐ " + say("no")));
      } else if (Q.type === "open") {
        for (j = 0; j < Q.lines; j++) blocks.push(para(line("_", 73), { space: 2 }));
      } else if (Q.type === "fill") {
        if (!hasBlank(Q.text)) blocks.push(para(line("_", 41)));
      } else if (Q.type === "match") {
        for (j = 0; j < en.pairs.length; j++) {
          blocks.push(para(SIX + "____ " + (j + 1) + ". " + wtext(en.pairs[j][0]) + "            " +
            W.match[j] + ". " + wtext(en.pairs[en.match[j]][1]), { space: 1 }));
        }
      }
      blocks.push(para("", { space: 4 }));
    }
    blocks.push({ t: "p", runs: [{ text: say("goodLuck"), b: true }], align: "center" });
    // Large print sets every run about 1.4 times its size; runs without a size are 12 points.
    if (large) {
      for (i = 0; i < blocks.length; i++) {
        var runs = blocks[i].runs || [], base = blocks[i].t === "h1" ? 22 : blocks[i].t === "h2" ? 15 : 12;
        for (j = 0; j < runs.length; j++) runs[j].size = Math.round((runs[j].size || base) * 1.4);
        if (blocks[i].space) blocks[i].space = Math.round(blocks[i].space * 1.4);
      }
    }
    return request(e, blocks);
  }

  // Gives Word document request doc as it is sent, with each distinct picture once: its data in
  // the request's table pics, and every picture run pointing into the table by pic instead of carrying the
  // data itself. A request without pictures is given back as it is.
  function wordPics(doc) {
    var table = [], at = new Map();
    var run = function (r) {
      if (!r.img) return r;
      var k = at.get(r.img), out = {};
      if (k === undefined) { k = table.length; at.set(r.img, k); table.push(r.img); }
      for (var key in r) if (key !== "img") out[key] = r[key];
      out.pic = k;
      return out;
    };
    var blocks = doc.blocks.map(function (b) {
      if (!b.runs && !b.rows) return b;
      var nb = {};
      for (var key in b) nb[key] = b[key];
      if (b.runs) nb.runs = b.runs.map(run);
      if (b.rows) nb.rows = b.rows.map(function (row) {
        return row.map(function (c) {
          var nc = {};
          for (var key in c) nc[key] = c[key];
          nc.paras = (c.paras || []).map(function (p) { return p.map(run); });
          return nc;
        });
      });
      return nb;
    });
    if (!table.length) return doc;
    var out = { title: doc.title, credit: doc.credit, blocks: blocks, pics: table };
    if (doc.dir) out.dir = doc.dir;
    if (doc.lang) out.lang = doc.lang;
    return out;
  }

  // Gives the key's answer for one version entry as the paragraph's runs: in a rich question its
  // formulas as pictures (pics, by source), as the printed key typesets them.
  function answerRuns(en, pics, W) {
    var Q = en.q;
    W = W || K.words("he");
    if (!Q.rich || Q.type === "tf" || Q.type === "match") return [{ text: answerText(en, W) }];
    if (Q.type === "mc") return [{ text: W.letters[en.order.indexOf(Q.correct)] + " · " }].concat(wruns(Q, Q.options[Q.correct], {}, pics));
    return Q.answer.trim() === "" ? [{ text: W.say("teacherChecks") }] : wruns(Q, Q.answer, {}, pics);
  }

  // Gives the key's answer for one version entry as plain text, as the printed key reads it.
  function answerText(en, W) {
    var Q = en.q, R = Q.rich ? richReader() : null;
    W = W || K.words("he");
    if (R) {
      var plainQ = {}, k;
      for (k in Q) plainQ[k] = Q[k];
      plainQ.options = Q.options && Q.options.map(R.plain);
      plainQ.answer = Q.answer && R.plain(Q.answer);
      plainQ.rich = false;
      return answerText({ q: plainQ, order: en.order, pairs: en.pairs, match: en.match }, W);
    }
    if (Q.type === "mc") return W.letters[en.order.indexOf(Q.correct)] + " · " + wtext(Q.options[Q.correct]);
    if (Q.type === "tf") return W.say(Q.correct ? "yes" : "no");
    if (Q.type === "fill" || Q.type === "open") return Q.answer.trim() === "" ? W.say("teacherChecks") : wtext(Q.answer);
    var a = [];
    for (var j = 0; j < en.pairs.length; j++) a.push((j + 1) + " " + W.say("matchArrow") + " " + W.match[en.match.indexOf(j)]);
    return a.join(" · ");
  }

  function cell(t, b) {
    return { paras: [[b ? { text: t, b: true, color: "FFFFFF" } : { text: t }]] };
  }

  // Gives the Word document request of the answer key of version v: the printed key's heading
  // and its table, in that version's order. pics holds the pictures of its formulas by source.
  function docxKey(e, v, pics) {
    v = v || 0;
    var list = version(e, v), W = wordsOf(e), say = W.say, rows = [];
    var head = [cell("#", true), cell(say("question"), true), cell(say("answer"), true), cell(say("pointsHead"), true)];
    head.forEach(function (c) { c.shade = "0B1D49"; });
    rows.push(head);
    for (var i = 0, sec = -1; i < list.length; i++) {
      var Q = list[i].q, t = Q.text, at = list[i].sec;
      // A section opens with its row, as on the printed key: its title, how many to answer, its points.
      if (at !== undefined && at !== sec && at >= 0) {
        var S = e.sections[at], sp = sectionPoints(e, at);
        var srow = [cell(""), cell(S.title + (S.pick && S.pick < sp.n ? " · " + W.say("pickShort", S.pick, sp.n) : "")), cell(""),
          cell(sp.points ? String(sp.points) : "")];
        srow.forEach(function (c) { c.shade = "E8ECF5"; c.paras[0][0].b = true; });
        rows.push(srow);
      }
      if (at !== undefined) sec = at;
      // A rich question reads whole, its formulas typeset, as in the printed key.
      rows.push([cell(String(i + 1)), Q.rich && richReader() ? { paras: [wruns(Q, t, {}, pics)] } : cell(wtext(t.slice(0, 90)) + (t.length > 90 ? "…" : "")),
        { paras: [answerRuns(list[i], pics, W)] }, cell(Q.points ? String(Q.points) : "")]);
    }
    return request(e, [
      { t: "h1", runs: [{ text: W.say("answerKey") + " · " + e.title + wversion(e, v, W) }] },
      { t: "table", head: true, widths: [8, 46, 36, 10], rows: rows }
    ]);
  }

  // For the parts after this one and for core.js, which gives the public ones.
  K.docx = docx; K.wordPics = wordPics; K.docxKey = docxKey; K.formulas = formulas; K.picSize = picSize;
  return K;
})(Core);

// The exam core shared by the main window, the print page and the grading worker: the exam
// document and its cleaning, versions A to D, the printed sheets with their answer keys, the answer
// sheets' layout, and an exam's Word blocks, gathered into the one global Core.
//
// Its parts are the files of web/core/, one role each, which run before this file in the order
// web/bundles.txt lists them. Each part receives what the ones before it built (in a page the
// global Core, in Node the module it requires) and adds its own; this file then gives the public
// members alone. Core touches no page element and keeps no state, so Node's test runner loads
// these very files, and require("web/core.js") gives the whole of it.
var Core = (function (K) {
  "use strict";

  return {
    esc: K.esc, clean: K.clean, fold: K.fold, runs: K.runs, iso: K.iso, num: K.num, uid: K.uid,
    byId: K.byId, today: K.today, dShow: K.dShow, r2: K.r2, LIMITS: K.LIMITS, TYPES: K.TYPES,
    HEBL: K.HEBL, q: K.q, exam: K.exam, head: K.head, blank: K.blank, normalize: K.normalize,
    opening: K.opening, total: K.total, spread: K.spread, sample: K.sample, version: K.version,
    vname: K.vname, kitParts: K.kitParts, unpack: K.unpack, CSS: K.CSS, CREDIT: K.CREDIT, docx: K.docx,
    wordPics: K.wordPics, docxKey: K.docxKey, formulas: K.formulas, picture: K.picture, mapPictures: K.mapPictures,
    picSize: K.picSize, answerLayout: K.answerLayout, readCode: K.readCode, crossTable: K.crossTable,
    codeBits: K.codeBits, CRC_OLD: K.CRC_OLD, sectionPoints: K.sectionPoints, sheetKeys: K.sheetKeys,
    keyChanges: K.keyChanges,
    SHEET_CSS: K.SHEET_CSS, RICH_CSS: K.RICH_CSS, LANGS: K.LANGS, TEXTS: K.TEXTS, words: K.words,
    langOf: K.langOf, dirOf: K.dirOf, textLang: K.textLang,
    cleanGraph: K.cleanGraph, GRAPH_LIMITS: K.GRAPH_LIMITS,
    // Used inside the parts; reachable so that the tests can pin their exact behaviour.
    _: { str: K.str, bool: K.bool, addDays: K.addDays, rng: K.rng, shuffled: K.shuffled, fmtText: K.fmtText,
      header: K.header, examBody: K.examBody, answer: K.answer, keyBody: K.keyBody, MATCHL: K.MATCHL,
      answerBody: K.answerBody, crossBody: K.crossBody }
  };
})(Core);
if (typeof module !== "undefined") module.exports = Core;
