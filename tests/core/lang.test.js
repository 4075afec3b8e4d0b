// Exams in English and Arabic: the table of the sheets' fixed texts, the stored language, and
// each language's direction, letters and words on the printed sheets, the answer sheet and Word.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const { Core } = require("./load.js");
const Pages = require("../../web/pages.js");

const EXAM = {
  id: "lang1", title: "Unit 3", cls: "8B", minutes: 45, versions: 2, sheet: true, sid: 3,
  questions: [
    { id: "a", type: "mc", text: "Which word is a verb?", options: ["run", "table", "blue", "slowly"], correct: 0, points: 1 },
    { id: "b", type: "tf", text: "\"שלום\" means peace, and -2 < 0.", correct: true, points: 2 },
    { id: "c", type: "fill", text: "The opposite of hot is ___", answer: "cold", points: 3 },
    { id: "d", type: "match", text: "Match.", pairs: [["up", "down"], ["big", "small"]], points: 11 },
    { id: "e", type: "open", text: "Why?", lines: 2 }
  ]
};

function of(lang, more) {
  return Core.exam(Object.assign({}, EXAM, lang ? { lang } : {}, more || {}));
}

test("the table holds a Hebrew, an English and an Arabic form of every text", () => {
  for (const [name, forms] of Object.entries(Core.TEXTS)) {
    assert.equal(forms.length, 3, name);
    const kind = typeof forms[0];
    for (const f of forms) {
      assert.equal(typeof f, kind, `${name}: every form of one kind`);
      const t = kind === "function" ? f(7, 9) : f;
      assert.ok(typeof t === "string" && t.trim() !== "", `${name}: ${t}`);
      if (kind === "function") assert.match(t, /7/, `${name} writes its number`);
    }
    // The other languages' forms hold no Hebrew letter.
    for (const f of forms.slice(1)) assert.doesNotMatch(typeof f === "function" ? f(7, 9) : f, /[\u05d0-\u05ea]/, name);
  }
});

test("numbers and their nouns as each language writes them", () => {
  const cases = [
    ["en", "points", [1], "1 pt"], ["en", "points", [2], "2 pts"], ["en", "points", [2.5], "2.5 pts"],
    ["ar", "points", [1], "علامة واحدة"], ["ar", "points", [2], "علامتان"], ["ar", "points", [3], "3 علامات"],
    ["ar", "points", [10], "10 علامات"], ["ar", "points", [11], "11 علامة"], ["ar", "points", [100], "100 علامة"],
    ["ar", "points", [103], "103 علامات"], ["ar", "points", [2.5], "2.5 علامة"], ["he", "points", [5], "5 נק׳"],
    ["en", "pick", [3, 4], "Answer 3 of the 4 questions"], ["ar", "pick", [3, 4], "أجب عن 3 أسئلة من 4"],
    ["ar", "pick", [2, 4], "أجب عن سؤالين من 4"], ["he", "pick", [3, 4], "ענו על 3 מתוך 4 השאלות"],
    ["en", "page", [2, 4], "Page 2 of 4"], ["ar", "page", [2, 4], "صفحة 2 من 4"], ["he", "page", [2, 4], "עמוד 2 מתוך 4"],
    ["en", "minutes", [1], "Time: 1 minute"], ["ar", "minutes", [45], "المدة: 45 دقيقة"],
    ["he", "minutes", [1], "זמן: דקה אחת"], ["he", "minutes", [2], "זמן: 2 דקות"], ["he", "minutes", [45], "זמן: 45 דקות"],
    ["en", "total", [100], "Total: 100 points"], ["ar", "total", [3], "المجموع: 3 علامات"],
    ["en", "name", [], "Name:"], ["ar", "name", [], "الاسم:"], ["en", "cls", [], "Class:"], ["ar", "cls", [], "الصف:"],
    ["en", "goodLuck", [], "Good luck!"], ["ar", "goodLuck", [], "بالتوفيق!"], ["en", "trueFalse", [], "True / False"],
    ["ar", "trueFalse", [], "صح / خطأ"], ["en", "answerKey", [], "Answer key"], ["ar", "answerKey", [], "مفتاح الإجابات"],
    ["en", "answerSheet", [], "Answer sheet"], ["ar", "answerSheet", [], "ورقة الإجابات"], ["en", "pointsHead", [], "pts"],
    ["ar", "pointsHead", [], "علامات"]
  ];
  for (const [lang, name, args, want] of cases) assert.equal(Core.words(lang).say(name, ...args), want, `${lang} ${name} ${args}`);
  const cases2 = [["he", 1, "גרסה ב׳"], ["en", 0, "Version A"], ["ar", 0, "نموذج أ"], ["ar", 3, "نموذج د"]];
  for (const [lang, v, want] of cases2) {
    const W = Core.words(lang);
    assert.equal(W.say("version", W.vname(v)), want);
  }
});

test("the stored language: en and ar kept after sid and before updated, anything else Hebrew and unwritten", () => {
  const cases = [["en", "en"], ["ar", "ar"], ["he", undefined], ["EN", undefined], ["fr", undefined], [1, undefined],
    [null, undefined], [{ toString: () => "en" }, undefined]];
  for (const [v, want] of cases) {
    const e = Core.exam({ title: "t", sid: 2, lang: v, updated: 5 });
    assert.equal(e.lang, want, String(v));
    assert.equal(Core.langOf(e), want || "he");
    const keys = Object.keys(e);
    if (want) assert.deepEqual(keys.slice(-3), ["sid", "lang", "updated"]);
    else assert.ok(!keys.includes("lang"));
  }
  assert.deepEqual([Core.dirOf({ lang: "en" }), Core.dirOf({ lang: "ar" }), Core.dirOf({}), Core.dirOf(null)], ["ltr", "rtl", "rtl", "rtl"]);
});

test("an English exam's sheets read left to right with its letters and words", () => {
  const e = of("en");
  const set = Core.kitParts({ exam: e, parts: ["exam", "key", "sheet", "grade"], copies: 1 });
  const opens = set.body.match(/<div class="pg[^"]*"[^>]*>/g);
  assert.ok(opens.length >= 5);
  for (const o of opens) assert.match(o, / dir="ltr" lang="en">$/, o);
  const exam = Core._.examBody(e, 0);
  const letters = [...exam.matchAll(/<span class="c">([^<]*)<\/span>/g)].map((m) => m[1]);
  assert.deepEqual(letters, ["a", "b", "c", "d"]);
  for (const t of ["Name:", "Class:", "Good luck!", "True", "False", "Grade", "(1 pt)", "(2 pts)", "Version A",
    "Mark the answers to the closed questions on the answer sheet", "Class 8B", "Time: 45 minutes"]) {
    assert.ok(exam.includes(t), t);
  }
  assert.ok(/<b>a\.<\/b>/.test(exam) && /<b>b\.<\/b>/.test(exam), "matching labels a., b.");
  // A Hebrew word inside English is isolated right to left; the sheet's own texts hold no Hebrew.
  assert.ok(exam.includes("<bdi dir=\"rtl\">שלום</bdi>"), exam);
  assert.doesNotMatch(exam.replace(/<bdi dir="rtl">[^<]*<\/bdi>/g, ""), /[\u05d0-\u05ea]/);
  const key = Core._.keyBody(e, 0);
  for (const t of ["Answer key", "Question", "Answer", "pts", "(marked by the teacher)", "1 → "]) assert.ok(key.includes(t), t);
  assert.ok(set.css.includes("[dir=ltr] .opts"));
  assert.ok(set.css.includes("[lang=en]{font-family:"));
  assert.deepEqual(set.marks.slice(0, 2), ["Unit 3 · Version A", "Unit 3 · Version B"]);
  assert.ok(set.body.includes("Student number") && set.body.includes("Grading key") && set.body.includes("Version table"));
});

test("an Arabic exam's sheets read right to left with Arabic letters and words", () => {
  const e = of("ar");
  const exam = Core._.examBody(e, 0);
  const letters = [...exam.matchAll(/<span class="c">([^<]*)<\/span>/g)].map((m) => m[1]);
  assert.deepEqual(letters, ["أ", "ب", "ج", "د"]);
  for (const t of ["الاسم:", "الصف:", "بالتوفيق!", "صح", "خطأ", "(علامة واحدة)", "(علامتان)", "(3 علامات)", "(11 علامة)", "نموذج أ"]) {
    assert.ok(exam.includes(t), t);
  }
  assert.ok(exam.includes("<b>أ.</b>") && exam.includes("<b>ب.</b>"));
  // Signed numbers are isolated left to right as in Hebrew.
  assert.ok(exam.includes("-2 &lt; 0</bdi>"), exam);
  const set = Core.kitParts({ exam: e, parts: ["exam"], copies: 1 });
  assert.match(set.body, /^<div class="pg" dir="rtl" lang="ar">/);
  assert.ok(set.css.includes("Noto Sans Arabic"));
  assert.ok(!set.css.includes("[dir=ltr]"));
  // The answer sheet's credit line reads right to left among the strip's left-to-right lines.
  const sheet = Core.kitParts({ exam: e, parts: ["sheet"] }).body;
  assert.ok(sheet.includes("<div class=\"ct\" style=\"top:") && sheet.includes("<bdi dir=\"rtl\">" + Core.words("ar").say("credit") + "</bdi>"), sheet.slice(-600));
});

test("a Hebrew exam's sheets carry no direction or language of their own", () => {
  const set = Core.kitParts({ exam: of(null), parts: ["exam", "key", "sheet", "grade"], copies: 1 });
  for (const o of set.body.match(/<div class="pg[^"]*"[^>]*>/g)) assert.match(o, /^<div class="pg( as| lp)?">$/);
  assert.equal(set.css, Core.kitParts({ exam: of(null, { lang: "xx" }), parts: ["exam", "key", "sheet", "grade"] }).css);
});

test("the English answer sheet is the Hebrew one in a mirror, with its letters; versions do not change", () => {
  const he = of(null), en = of("en"), ar = of("ar");
  for (let v = 0; v < 2; v++) {
    const A = Core.answerLayout(he, v), B = Core.answerLayout(en, v), C = Core.answerLayout(ar, v);
    assert.deepEqual(Core.version(en, v).map((x) => [x.q.id, x.order, x.match]), Core.version(he, v).map((x) => [x.q.id, x.order, x.match]));
    assert.equal(A.pages.length, B.pages.length);
    for (let p = 0; p < A.pages.length; p++) {
      const a = A.pages[p], b = B.pages[p];
      for (const f of ["name", "cls", "version"]) {
        assert.equal(b.fields[f].x, 210 - a.fields[f].x - a.fields[f].w, f);
        assert.equal(b.fields[f].y, a.fields[f].y);
      }
      assert.deepEqual(b.marks, a.marks);
      assert.deepEqual(b.sid, a.sid);
      assert.deepEqual(b.code.squares.map((s) => [s.x, s.y]), a.code.squares.map((s) => [s.x, s.y]));
      a.items.forEach((it, i) => {
        const m = b.items[i];
        assert.equal(m.x, 210 - it.x);
        assert.equal(m.y, it.y);
        assert.equal(m.right, it.right);
        assert.deepEqual(m.bubbles.map((x) => [x.value, 210 - x.x, x.y]), it.bubbles.map((x) => [x.value, x.x, x.y]));
        if (it.box) assert.equal(m.box.x, 210 - it.box.x - it.box.w);
        const want = it.type === "mc" ? ["a", "b", "c", "d"] : it.type === "tf" ? ["T", "F"] : [];
        assert.deepEqual(m.bubbles.map((x) => x.label), want);
        // The Arabic sheet stands where the Hebrew one does, with its own letters.
        assert.deepEqual(C.pages[p].items[i].bubbles.map((x) => x.x), it.bubbles.map((x) => x.x));
        assert.deepEqual(C.pages[p].items[i].bubbles.map((x) => x.label),
          it.type === "mc" ? ["أ", "ب", "ج", "د"] : it.type === "tf" ? ["ص", "خ"] : []);
      });
    }
    assert.match(B.pages[0].code.text, / · [AB] · /);
  }
});

test("Word requests carry the direction and language only when they are not Hebrew's", () => {
  const cases = [[null, undefined, undefined], ["en", "ltr", "en-US"], ["ar", undefined, "ar-SA"]];
  for (const [lang, dir, tag] of cases) {
    const e = of(lang);
    for (const doc of [Core.docx(e, 0), Core.docxKey(e, 1), Core.wordPics(Core.docx(of(lang, {
      questions: [{ id: "p", type: "mc", img: "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==" }]
    }), 0))]) {
      assert.equal(doc.dir, dir, String(lang));
      assert.equal(doc.lang, tag, String(lang));
      assert.equal("dir" in doc, dir !== undefined);
      assert.equal("lang" in doc, tag !== undefined);
    }
  }
  const w = JSON.stringify(Core.docx(of("en"), 0));
  for (const t of ["      a. run", "Good luck!", "Name: ", "Class: ", "Grade: ", "☐ True        ☐ False", "Version\u00a0A"]) assert.ok(w.includes(t), t);
  const k = JSON.stringify(Core.docxKey(of("ar"), 0));
  for (const t of ["مفتاح الإجابات", "أ · run", "صح", "السؤال", "علامات", "1 ← أ"]) assert.ok(k.includes(t), t);
});

test("the page line in the sheet's language", () => {
  assert.equal(Pages.label(2, 4), "עמוד 2 מתוך 4");
  global.Core = Core;
  try {
    assert.equal(Pages.label(2, 4, "en"), "Page 2 of 4");
    assert.equal(Pages.label(2, 4, "ar"), "صفحة 2 من 4");
  } finally {
    delete global.Core;
  }
});

test("the grading review settles a question with the letters its sheet's bubbles carry", () => {
  const GV = require("../../web/gradeview.js");
  const cases = [[null, ["א", "ב", "ג", "ד"], ["נ", "ל"]], ["en", ["a", "b", "c", "d"], ["T", "F"]],
    ["ar", ["أ", "ب", "ج", "د"], ["ص", "خ"]]];
  for (const [lang, letters, marks] of cases) {
    const e = of(lang), items = Core.answerLayout(e, 0).pages[0].items;
    // Each student of version A chooses the bubble after the right one, wrong on every question.
    const read = (doubt) => ({ ok: true, version: 0, page: 0, count: 1, sid: null,
      items: items.map((it) => ({ n: it.n, q: it.q, type: it.type, fills: [],
        value: it.bubbles.length ? (it.right + 1) % it.bubbles.length : -1, doubt: it.bubbles.length ? doubt : "" })) });
    const s = GV.session(e);
    GV.add(s, "a.jpg", read("two"));
    const html = GV.reviewHTML(e, s, 0, {});
    const list = Core.version(e, 0), got = {};
    for (const m of html.matchAll(/data-q="(\d+)" data-v="(\d+)">([^<]*)<\/button>/g)) (got[list[+m[1]].q.type] ||= []).push(m[3]);
    assert.deepEqual(got, { mc: letters, tf: marks }, String(lang));
    // An English sheet's buttons stand in its bubbles' order, from the left.
    assert.equal(html.includes("<div dir=\"ltr\"><button"), lang === "en", String(lang));
    const t = GV.session(e);
    GV.add(t, "b.jpg", read(""));
    const wrong = items.filter((it) => it.bubbles.length).map((it) => (it.type === "mc" ? letters : marks)[(it.right + 1) % it.bubbles.length]);
    assert.deepEqual(GV.stats(e, t).slice(0, 2).map((x) => x.wrong), wrong, "the wrong answer chosen most, " + lang);
  }
});
