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
})(typeof module !== "undefined" ? require("./graphdesc.js") : Core);
if (typeof module !== "undefined") module.exports = Core;
