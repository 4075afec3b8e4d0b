// The exam core shared by the main window and the print page: the exam document and its cleaning,
// versions A and B, the printed sheets with their answer keys, and an exam's Word blocks.
// It touches no page element and keeps no state, so Node's test runner loads this very file.
var Core = (function () {
  "use strict";

  var HAS = Object.prototype.hasOwnProperty;

  // ---------- text ----------

  // Control characters other than tab, line feed and carriage return, and the direction marks and
  // overrides: they can hide or reorder text on the printed sheet, so they never survive cleaning.
  var STRIP = /[\u0000-\u0008\u000B\u000C\u000E-\u001F\u200E\u200F\u202A-\u202E]/g;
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
    return v.replace(STRIP, "").slice(0, max || 200);
  }

  function squeeze(s) {
    return s.replace(BLANKS, " ").replace(/\s+/g, " ");
  }

  // Gives v as one trimmed line with single spaces, cut to max code units.
  function clean(s, max) {
    if (s === null || s === undefined) return "";
    max = max || 80;
    s = text(s);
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

  // Gives text folded for search, so that what a teacher types on any keyboard finds what was
  // typed or pasted before: "ח'2" finds "ח׳2", "שלום" finds "שָׁלוֹם", a word cut before its
  // final letter still matches. A search matches when fold(query) lies inside fold(text).
  function fold(s) {
    if (s === null || s === undefined) return "";
    return text(s).replace(MARKS, "").replace(QUOTE1, "'").replace(QUOTE2, "\"")
      .replace(/[ךםןףץ]/g, function (c) { return FINALS[c]; })
      .toLowerCase().replace(/\s+/g, " ").trim();
  }

  // ---------- numbers ----------

  // Gives v as a number clamped to lo..hi, or def when it is not a finite number.
  function num(v, lo, hi, def) {
    var n;
    try { n = Number(v); } catch (err) { n = NaN; }
    if (!isFinite(n)) return def;
    return n < lo ? lo : n > hi ? hi : n;
  }

  function bool(v, def) {
    return typeof v === "boolean" ? v : def;
  }

  // Gives n rounded to at most two decimals.
  function r2(n) {
    try { n = Number(n); } catch (err) { n = NaN; }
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

  // ---------- records ----------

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

  function emptyPairs() {
    return [["", ""], ["", ""], ["", ""]];
  }

  // Gives a clean question record built from anything; x itself is never changed.
  function q(x) {
    x = rec(x);
    var r = {
      id: str(x.id, 30) || uid(),
      type: typeof x.type === "string" && HAS.call(TYPES, x.type) ? x.type : "mc",
      text: str(x.text, 2000),
      points: r2(num(x.points, 0, 100, 0))
    };
    var i;
    if (r.type === "mc") {
      var o = Array.isArray(x.options) ? x.options.slice(0, 8) : ["", "", "", ""];
      for (i = 0; i < o.length; i++) o[i] = str(o[i], 300);
      while (o.length < 2) o.push("");
      r.options = o;
      r.correct = Math.round(num(x.correct, 0, o.length - 1, 0));
      r.keep = bool(x.keep, false);
    } else if (r.type === "tf") {
      r.correct = bool(x.correct, true);
    } else if (r.type === "fill") {
      r.answer = str(x.answer, 300);
    } else if (r.type === "open") {
      r.lines = Math.round(num(x.lines, 0, 30, 4));
      r.answer = str(x.answer, 1200);
    } else {
      var p = Array.isArray(x.pairs) ? x.pairs.slice(0, 12) : emptyPairs();
      for (i = 0; i < p.length; i++) {
        p[i] = Array.isArray(p[i]) ? [str(p[i][0], 200), str(p[i][1], 200)] : ["", ""];
      }
      r.pairs = p;
    }
    return r;
  }

  // Gives a clean exam record built from anything; x itself is never changed.
  function exam(x) {
    x = rec(x);
    var qs = Array.isArray(x.questions) ? x.questions.slice(0, 200) : [];
    for (var i = 0; i < qs.length; i++) qs[i] = q(qs[i]);
    return {
      id: str(x.id, 30) || uid(),
      title: clean(x.title, 120) || "מבחן",
      subject: clean(x.subject, 60),
      cls: clean(x.cls, 30),
      date: typeof x.date === "string" && /^\d{4}-\d{2}-\d{2}$/.test(x.date) ? x.date : "",
      minutes: Math.round(num(x.minutes, 0, 600, 0)),
      school: clean(x.school, 80),
      teacher: clean(x.teacher, 60),
      intro: str(x.intro, 600),
      versions: x.versions === 2 ? 2 : 1,
      shuffleQ: bool(x.shuffleQ, true),
      shuffleA: bool(x.shuffleA, true),
      nameLine: bool(x.nameLine, true),
      grade: bool(x.grade, true),
      questions: qs,
      updated: Math.round(num(x.updated, 0, 9e15, Date.now()))
    };
  }

  // Gives an exam document without exams.
  function blank() {
    return { exams: [], cur: "", settings: { school: "", teacher: "" } };
  }

  // Gives a clean exam document built from anything: every road into the page passes here.
  function normalize(x) {
    var d = blank();
    if (x === null || typeof x !== "object") return d;
    var list = Array.isArray(x.exams) ? x.exams.slice(0, 2000) : [];
    for (var i = 0; i < list.length; i++) list[i] = exam(list[i]);
    d.exams = list;
    d.cur = list.length && byId(list, x.cur) ? x.cur : list.length ? list[0].id : "";
    var s = rec(x.settings);
    d.settings = { school: clean(s.school, 80), teacher: clean(s.teacher, 60) };
    return d;
  }

  // Gives the sum of the exam's points.
  function total(e) {
    var qs = e && Array.isArray(e.questions) ? e.questions : [], t = 0;
    for (var i = 0; i < qs.length; i++) t += (qs[i] && +qs[i].points) || 0;
    return r2(t);
  }

  // Shares 100 points among the questions as evenly as whole numbers allow, the extra ones first.
  function spread(e) {
    var qs = e.questions, n = qs.length;
    if (!n) return;
    var b = Math.floor(100 / n), rest = 100 - b * n;
    for (var i = 0; i < n; i++) qs[i].points = i < rest ? b + 1 : b;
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

  // ---------- versions ----------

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
    if (v > 0 && e.shuffleQ) list = shuffled(list, main);
    for (i = 0; i < list.length; i++) {
      var en = list[i], Q = en.q;
      if (Q.type === "mc") {
        // Empty options after the right one drop out; those before it stay, so the right
        // option keeps its editor letter in version A.
        var idx = [];
        for (k = 0; k < Q.options.length; k++) {
          if (k <= Q.correct || Q.options[k].trim() !== "") idx.push(k);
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

  // Gives the display letter of version v.
  function vname(v) {
    return v === 0 ? "א׳" : v === 1 ? "ב׳" : "";
  }

  // ---------- printed pages ----------

  var CREDIT = "הופק בתוכנה החינמית \"Tarsilo\" של Arvendel · @SITE_HOST@";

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
    ".cr{position:fixed;left:0;right:0;bottom:-10mm;text-align:center;font-size:8pt;color:#8a93ab}",
    // The browser lays a fixed box that reaches below the page area onto the top of the next sheet
    // instead of into the margin, so on paper the same line is drawn by the page's bottom margin
    // box, at the same place, and the box itself stays for screens and the editor's preview.
    "@media print{.cr{display:none}}",
    "@page{@bottom-center{content:\"" + CREDIT.replace(/["\\]/g, "\\$&") + "\";vertical-align:bottom;" +
      "padding-bottom:6mm;font-family:\"Segoe UI\",Arial,sans-serif;font-size:8pt;color:#8a93ab}}"
  ].join("\n");

  // Gives question text as markup: escaped, blanks drawn, line breaks kept.
  function fmtText(s) {
    return esc(s).replace(/_{3,}/g, "<span class=\"bl\"></span>").replace(/\n/g, "<br>");
  }

  // The question's text holds its own blank.
  function hasBlank(s) {
    return /_{3,}/.test(s);
  }

  // Gives the top of a sheet of version v: title, details, grade box, and on exam sheets the
  // name line and the instructions.
  function header(e, v, key) {
    var h = "<div class=\"top\"><div><h1>" + (key ? "מפתח תשובות · " : "") + esc(e.title);
    if (e.versions === 2) h += "<span class=\"vt\">גרסה " + vname(v) + "</span>";
    h += "</h1>";
    var a = [];
    if (e.school) a.push(esc(e.school));
    if (e.subject) a.push(esc(e.subject));
    if (e.cls) a.push("כיתה " + esc(e.cls));
    if (e.teacher) a.push("המורה: " + esc(e.teacher));
    h += "<div class=\"s\">" + a.join(" · ") + "</div>";
    var b = [], t = total(e);
    if (e.date) b.push("תאריך: " + esc(dShow(e.date)));
    if (e.minutes) b.push("זמן: " + e.minutes + " דקות");
    if (t) b.push("סה״כ " + t + " נקודות");
    h += "<div class=\"s\">" + b.join(" · ") + "</div></div>";
    h += !key && e.grade ? "<div class=\"grade\">ציון</div>" : "<div></div>";
    h += "</div>";
    if (!key) {
      if (e.nameLine) h += "<div class=\"who\"><div>שם:</div><div>כיתה:</div></div>";
      if (e.intro) h += "<div class=\"intro\">" + fmtText(e.intro) + "</div>";
    }
    return h;
  }

  function pointsLabel(p) {
    return p ? "(" + p + " נק׳)" : "";
  }

  // Gives one exam sheet of version v.
  function examBody(e, v) {
    var list = version(e, v), h = header(e, v, false), END = "<div class=\"end\">בהצלחה!</div>";
    if (!list.length) return h + END;
    for (var i = 0; i < list.length; i++) {
      var en = list[i], Q = en.q, j;
      h += "<div class=\"qq\"><div class=\"qh\"><span class=\"no\">" + (i + 1) + ".</span>" +
        "<div class=\"tx\">" + fmtText(Q.text) + "</div>" +
        (Q.points ? "<span class=\"pt\">" + pointsLabel(Q.points) + "</span>" : "") + "</div>";
      if (Q.type === "mc") {
        var wide = en.order.length < 4, o = "";
        for (j = 0; j < en.order.length; j++) {
          var t = Q.options[en.order[j]];
          if (t.length > 34) wide = true;
          o += "<div><span class=\"c\">" + HEBL[j] + "</span><span>" + esc(t) + "</span></div>";
        }
        h += "<div class=\"opts" + (wide ? "" : " two") + "\">" + o + "</div>";
      } else if (Q.type === "tf") {
        h += "<div class=\"tf\"><span><i></i>נכון</span><span><i></i>לא נכון</span></div>";
      } else if (Q.type === "fill") {
        if (!hasBlank(Q.text)) h += "<div class=\"ln\"></div>";
      } else if (Q.type === "open") {
        for (j = 0; j < Q.lines; j++) h += "<div class=\"ln\"></div>";
      } else if (Q.type === "match" && en.pairs.length) {
        h += "<div class=\"mt\">";
        for (j = 0; j < en.pairs.length; j++) {
          h += "<div class=\"a\"><span class=\"bx\"></span><span>" + (j + 1) + ". " +
            esc(en.pairs[j][0]) + "</span></div><div></div><div class=\"b\"><b>" + MATCHL[j] +
            ".</b><span>" + esc(en.pairs[en.match[j]][1]) + "</span></div>";
        }
        h += "</div>";
      }
      if (i === list.length - 1) h += END;
      h += "</div>";
    }
    return h;
  }

  // Gives the key's answer cell for one version entry.
  function answer(en) {
    var Q = en.q;
    if (Q.type === "mc") {
      return "<span class=\"ok\">" + HEBL[en.order.indexOf(Q.correct)] + "</span> · " +
        esc(Q.options[Q.correct]);
    }
    if (Q.type === "tf") return "<span class=\"ok\">" + (Q.correct ? "נכון" : "לא נכון") + "</span>";
    if (Q.type === "fill" || Q.type === "open") {
      if (Q.answer.trim() === "") return "<span style=\"color:#8a93ab\">(לבדיקת המורה)</span>";
      return "<span class=\"ok\">" + esc(Q.answer).replace(/\n/g, "<br>") + "</span>";
    }
    var a = [];
    for (var j = 0; j < en.pairs.length; j++) {
      a.push((j + 1) + " ← <span class=\"ok\">" + MATCHL[en.match.indexOf(j)] + "</span>");
    }
    return a.join(" · ");
  }

  // Gives the answer key sheet of version v.
  function keyBody(e, v) {
    var list = version(e, v);
    var h = header(e, v, true) + "<div class=\"key\"><table><thead><tr><th>#</th><th>שאלה</th>" +
      "<th>תשובה</th><th>נק׳</th></tr></thead><tbody>";
    for (var i = 0; i < list.length; i++) {
      var Q = list[i].q, t = Q.text;
      h += "<tr><td>" + (i + 1) + "</td><td>" + esc(t.slice(0, 90)) + (t.length > 90 ? "…" : "") +
        "</td><td>" + answer(list[i]) + "</td><td>" + (Q.points ? Q.points : "") + "</td></tr>";
    }
    return h + "</tbody></table></div>";
  }

  function sheet(inner) {
    return "<div class=\"pg\">" + inner + "</div>";
  }

  // Gives the printed page set of a print job: title, stylesheet and the sheets' markup.
  function kitParts(job) {
    job = rec(job);
    var e = exam(job.exam);
    var parts = Array.isArray(job.parts) ? job.parts : ["exam"];
    // The print dialog sends 1 to 200 copies; holding any other value to that range keeps a
    // damaged job from building a page that no browser could hold.
    var copies = Math.round(num(job.copies, 1, 200, 1));
    var vs = e.versions === 2 ? [0, 1] : [0];
    var body = "", i, c;
    if (parts.indexOf("exam") >= 0) {
      for (i = 0; i < vs.length; i++) {
        var s = sheet(examBody(e, vs[i]));
        for (c = 0; c < copies; c++) body += s;
      }
    }
    if (parts.indexOf("key") >= 0) {
      for (i = 0; i < vs.length; i++) body += sheet(keyBody(e, vs[i]));
    }
    return { title: e.title, css: CSS, body: body + "<div class=\"cr\">" + esc(CREDIT) + "</div>" };
  }

  // Gives the print job data as the print page received it.
  function unpack(x) {
    return x;
  }

  // ---------- Word blocks ----------

  function line(ch, n) {
    return new Array(n + 1).join(ch);
  }

  function para(t, extra) {
    var b = { t: "p", runs: [{ text: t }] };
    if (extra) for (var k in extra) b[k] = extra[k];
    return b;
  }

  var SIX = "      ";

  // Gives the Word document request of version v of a cleaned exam, with the printed sheet's
  // question, option and matching orders.
  function docx(e, v) {
    v = v || 0;
    var list = version(e, v), blocks = [], i, j;
    blocks.push({ t: "h1", runs: [{ text: e.title + (e.versions === 2 ? " · גרסה " + vname(v) : "") }] });
    var d = [];
    if (e.school) d.push(e.school);
    if (e.subject) d.push(e.subject);
    if (e.cls) d.push("כיתה " + e.cls);
    if (e.date) d.push("תאריך: " + dShow(e.date));
    if (e.minutes) d.push("זמן: " + e.minutes + " דקות");
    if (d.length) blocks.push({ t: "p", runs: [{ text: d.join(" · "), color: "4A5675" }] });
    if (e.nameLine) {
      blocks.push(para("שם: " + line("_", 20) + "     כיתה: " + line("_", 10) + "     ציון: " +
        line("_", 6), { space: 12 }));
    }
    if (e.intro) blocks.push({ t: "p", runs: [{ text: e.intro, color: "333C5A" }], space: 10 });
    for (i = 0; i < list.length; i++) {
      var en = list[i], Q = en.q;
      blocks.push({
        t: "p",
        runs: [
          { text: (i + 1) + ". ", b: true },
          { text: Q.text || "", b: true },
          { text: Q.points ? "  " + pointsLabel(Q.points) : "", color: "6A7390", size: 10 }
        ],
        space: 3,
        keep: true
      });
      if (Q.type === "mc") {
        for (j = 0; j < en.order.length; j++) {
          blocks.push(para(SIX + HEBL[j] + ". " + Q.options[en.order[j]], { space: 1 }));
        }
      } else if (Q.type === "tf") {
        blocks.push(para(SIX + "☐ נכון        ☐ לא נכון"));
      } else if (Q.type === "open") {
        for (j = 0; j < Q.lines; j++) blocks.push(para(line("_", 73), { space: 2 }));
      } else if (Q.type === "fill") {
        if (!hasBlank(Q.text)) blocks.push(para(line("_", 41)));
      } else if (Q.type === "match") {
        for (j = 0; j < en.pairs.length; j++) {
          blocks.push(para(SIX + "____ " + (j + 1) + ". " + en.pairs[j][0] + "            " +
            MATCHL[j] + ". " + en.pairs[en.match[j]][1], { space: 1 }));
        }
      }
      blocks.push(para("", { space: 4 }));
    }
    blocks.push({ t: "p", runs: [{ text: "בהצלחה!", b: true }], align: "center" });
    return { title: e.title, credit: CREDIT, blocks: blocks };
  }

  return {
    esc: esc, clean: clean, fold: fold, num: num, uid: uid, byId: byId, today: today, dShow: dShow,
    r2: r2,
    TYPES: TYPES, HEBL: HEBL, q: q, exam: exam, blank: blank, normalize: normalize, total: total,
    spread: spread, sample: sample, version: version, vname: vname, kitParts: kitParts,
    unpack: unpack, CSS: CSS, CREDIT: CREDIT, docx: docx,
    // Used inside the script; reachable so that the tests can pin their exact behaviour.
    _: { str: str, bool: bool, addDays: addDays, rng: rng, shuffled: shuffled, fmtText: fmtText,
      header: header, examBody: examBody, answer: answer, keyBody: keyBody, MATCHL: MATCHL }
  };
})();
if (typeof module !== "undefined") module.exports = Core;
