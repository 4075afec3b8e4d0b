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
})(typeof module !== "undefined" ? require("./text.js") : Core);
if (typeof module !== "undefined") module.exports = Core;
