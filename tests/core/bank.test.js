// The question bank's pure parts: what a search finds through Core's folding, kept one byte a
// character where it can be, the filters (language among them), the order of the hits, an index
// folded a slice at a time, the refolding of a changed exam, the copies and the printed form of a
// hit in each language.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const path = require("node:path");

const ROOT = path.join(__dirname, "..", "..");
const Core = require(path.join(ROOT, "web", "core.js"));
const Bank = require(path.join(ROOT, "web", "bank.js"));
const Texts = require(path.join(ROOT, "web", "texts.js"));

function doc() {
  return Core.normalize({
    exams: [
      { id: "old", title: "ישן", subject: "תנ״ך", cls: "ח׳2", updated: 1000, questions: [
        { id: "o1", type: "mc", text: "מי הוביל את בני ישראל?", options: ["משה", "אהרן"], correct: 0 },
        { id: "o2", type: "tf", text: "שָׁלוֹם עֲלֵיכֶם", correct: true },
      ] },
      { id: "new", title: "חדש", subject: "מדעים", cls: "ט׳1", updated: 3000, questions: [
        { id: "n1", type: "fill", text: "המים רותחים ב-___ מעלות", answer: "100 צלזיוס" },
        { id: "n2", type: "match", text: "התאימו", pairs: [["ברזל", "Fe"], ["זהב", "Au"]] },
        { id: "n3", type: "open", text: "הסבירו את   מחזור המים", answer: "אידוי ועיבוי" },
        { id: "n4", type: "mc", text: "צ׳יפס הוא מאכל?", options: ["טעים", "מלוח"], correct: 1 },
      ] },
      { id: "mid", title: "אמצע", subject: "תנ״ך", cls: "ח׳2", lang: "ar", updated: 2000, questions: [
        { id: "m1", type: "mc", text: "מלך ישראל הראשון", options: ["שאול", "דוד"], correct: 0 },
      ] },
      { id: "tie", title: "שווה", subject: "", cls: "", lang: "en", updated: 2000, questions: [
        { id: "t1", type: "tf", text: "ABC אבג", correct: false },
        { id: "t2", type: "mc", text: "טקסט שנגמר באבג", options: ["דהו", "זחט"], correct: 0 },
      ] },
    ],
  });
}

const ids = (hits) => hits.map((h) => h.q.id);

test("a search finds every field of a question through the folding, and only within one field", () => {
  const idx = Bank.index(doc());
  const cases = [
    ["", {}, ["n1", "n2", "n3", "n4", "m1", "t1", "t2", "o1", "o2"], "no query: every question, newest exam first, ties in document order"],
    ["שלום", {}, ["o2"], "niqqud in the text is ignored"],
    ["עליכמ", {}, ["o2"], "final letters equal their plain forms"],
    ["מלך", {}, ["m1"], "a final letter in the query equals its plain form in the text"],
    ["צ'יפס", {}, ["n4"], "an ASCII apostrophe finds a geresh"],
    ["תנ\"ך", {}, [], "the subject is not the question's text"],
    ["את מחזור", {}, ["n3"], "repeated spaces in the text are ignored"],
    ["  אהרן ", {}, ["o1"], "an option is found, the query trimmed"],
    ["צלזיוס", {}, ["n1"], "a fill-in answer is found"],
    ["au", {}, ["n2"], "a pair's side is found, case ignored"],
    ["עיבוי", {}, ["n3"], "an open question's sample answer is found"],
    ["abc", {}, ["t1"], "Latin letters fold to lower case"],
    ["באבג דהו", {}, [], "a text and its option are two fields"],
    ["", { type: "mc" }, ["n4", "m1", "t2", "o1"], "by type"],
    ["", { subject: "תנ״ך" }, ["m1", "o1", "o2"], "by subject, newest first"],
    ["ישראל", { cls: "ח׳2" }, ["m1", "o1"], "by class with a query"],
    ["ישראל", { cls: "ט׳1" }, [], "a class that has none of them"],
    ["", { lang: "en" }, ["t1", "t2"], "by language"],
    ["", { lang: "he" }, ["n1", "n2", "n3", "n4", "o1", "o2"], "Hebrew is the language of an exam that names none"],
    ["ישראל", { lang: "ar" }, ["m1"], "by language with a query"],
    ["אבג", {}, ["t1", "t2"], "a query found in two questions of one exam"],
    ["אבג", { type: "mc" }, ["t2"], "the second of them, by type"],
    ["אבג\u0002טקסט", {}, [], "a query never spans two questions"],
    ["ג\u0001ד", {}, ["t2"], "the texts of one question are joined by their own mark"],
  ];
  for (const [q, f, want, name] of cases) assert.deepEqual(ids(Bank.search(idx, q, f)), want, name);
});

test("Hebrew kept in the places of the Latin-1 capitals is found as typed, and never mistaken for them", () => {
  const d = Core.normalize({ exams: [
    { id: "he", updated: 3, questions: [
      { id: "h1", type: "tf", text: "5 × 3" }, { id: "h4", type: "tf", text: "קו" }, { id: "h2", type: "tf", text: "ÀÕ תוֹת" }, { id: "h3", type: "tf", text: "Ça va, Ñandú" },
    ] },
    { id: "ar", updated: 2, questions: [{ id: "a1", type: "tf", text: "مرحبا שלום" }, { id: "a2", type: "tf", text: "ק ×" }] },
    { id: "dash", updated: 1, questions: [{ id: "d1", type: "tf", text: "קו – ת" }] },
  ] });
  const idx = Bank.index(d);
  assert.deepEqual(idx.exams.map((x) => x.k.narrow), [true, false, false], "only an exam of Hebrew and Latin-1 is moved");
  const cases = [
    ["ק", ["h4", "a2", "d1"], "a Hebrew letter in a moved exam and in two that are not"],
    ["×", ["h1", "a2"], "the sign that sits among the capitals"],
    ["× 3", ["h1"], ""],
    ["ת", ["h2", "d1"], "the last Hebrew letter"],
    ["õ", ["h2"], "the capital in whose place it is kept, lowered"],
    ["Õ ת", ["h2"], "the capital typed"],
    ["çà", [], ""],
    ["ça va, ñandú", ["h3"], "Latin-1 letters"],
    ["ñ", ["h3"], ""],
    ["مرحبا", ["a1"], "Arabic, which no moved exam holds"],
    ["שלום", ["a1"], "Hebrew in an exam with Arabic"],
    ["קו –", ["d1"], "a dash"],
    ["קו", ["h4", "d1"], ""],
  ];
  for (const [q, want, name] of cases) assert.deepEqual(ids(Bank.search(idx, q)), want, q + ": " + name);
});

test("a changed exam is searched as it is now", () => {
  const d = doc();
  assert.deepEqual(ids(Bank.search(Bank.index(d), "ירח")), []);
  const e = d.exams[1];
  e.questions[0].text = "הירח מאיר בלילה";
  e.updated = 4000;
  assert.deepEqual(ids(Bank.search(Bank.index(d), "ירח")), ["n1"]);
  e.questions.push(Core.q({ id: "n5", type: "tf", text: "ירח מלא" }));
  assert.deepEqual(ids(Bank.search(Bank.index(d), "ירח")), ["n1", "n5"], "a question added without a new stamp");
  d.exams[1] = Core.exam(e);
  d.exams[1].questions[4].text = "כוכב";
  assert.deepEqual(ids(Bank.search(Bank.index(d), "ירח")), ["n1"], "an exam replaced by a copy");
  d.exams[1].questions[0].options = undefined;
  d.exams[1].questions[0] = Core.q({ id: "n1", type: "mc", text: "שמש", options: ["ירח", "כוכב"] });
  assert.deepEqual(ids(Bank.search(Bank.index(d), "ירח")), ["n1"], "an option of a question put in its place");
  d.exams[1].questions[0].options[0] = "שבתאי";
  assert.deepEqual(ids(Bank.search(Bank.index(d), "ירח")), ["n1"], "a change without a stamp, outside the current exam, waits for one");
  d.exams[1].updated = 5000;
  assert.deepEqual(ids(Bank.search(Bank.index(d), "ירח")), [], "an option changed in place, then the exam stamped");
  d.cur = d.exams[2].id;
  d.exams[2].questions[0].text = "ירח של המלך";
  assert.deepEqual(ids(Bank.search(Bank.index(d), "ירח")), ["m1"], "the current exam is looked through whatever its stamp");
});

test("the subjects, classes and languages of the filters come from the exams, each once", () => {
  assert.deepEqual(Bank.facets(doc()), { subjects: ["מדעים", "תנ״ך"], classes: ["ח׳2", "ט׳1"], langs: ["he", "en", "ar"] });
  assert.deepEqual(Bank.facets({ exams: [Core.exam({ lang: "xx" }), Core.exam({})] }).langs, ["he"]);
});

test("an index left to fold a slice at a time finds, slice by slice, the first of the hits, then all of them", () => {
  const want = ids(Bank.search(Bank.index(doc()), "א")), d = doc();
  assert.deepEqual(want, ["n2", "n3", "n4", "m1", "t1", "t2", "o1"]);
  const idx = Bank.index(d, true);
  assert.deepEqual(ids(Bank.search(idx, "")), ["n1", "n2", "n3", "n4", "m1", "t1", "t2", "o1", "o2"], "no query needs no folds");
  assert.equal(Bank.search(idx, "").more, false);
  const seen = [];
  for (let left = idx.left; ; left = Bank.fold(idx, 1)) {
    const hits = Bank.search(idx, "א");
    seen.push([ids(hits), hits.more]);
    if (!left) break;
  }
  // The oldest exam is the current one (the first of the document), so it is folded at once.
  assert.equal(d.cur, "old");
  assert.deepEqual(seen, [[[], true], [want.slice(0, 3), true], [want.slice(0, 4), true], [want, false]]);
  const again = Bank.index({ exams: [doc().exams[0]].concat(d.exams.slice(1)), cur: "mid" }, true);
  assert.equal(again.left, 1, "only the exam never folded waits: not the ones folded before, nor the current one");
});

test("copies get new ids, the same content, and go to the end or after the chosen question", () => {
  const d = doc(), to = d.exams[2], from = d.exams[1].questions;
  const r = Bank.copy(to, [from[1], from[3]], "");
  assert.deepEqual(to.questions.map((q) => q.text), ["מלך ישראל הראשון", "התאימו", "צ׳יפס הוא מאכל?"]);
  assert.ok(r.copies.every((c) => c.id !== "n2" && c.id !== "n4"));
  assert.deepEqual({ ...to.questions[1], id: "" }, { ...from[1], id: "" });
  assert.notEqual(to.questions[1].pairs, from[1].pairs, "a copy shares no list with its source");
  Bank.copy(to, [d.exams[0].questions[0]], "m1");
  assert.deepEqual(to.questions.map((q) => q.text)[1], "מי הוביל את בני ישראל?");
  Bank.copy(to, [from[0]], "gone");
  assert.equal(to.questions[to.questions.length - 1].text, from[0].text, "a question that is gone sends the copy to the end");
});

test("copies that would pass 200 questions are refused whole", () => {
  const e = Core.exam({ questions: Array.from({ length: 198 }, () => ({ type: "tf" })) });
  const qs = [Core.q({ type: "open" }), Core.q({ type: "open" }), Core.q({ type: "open" })];
  assert.deepEqual(Bank.copy(e, qs, ""), { error: true });
  assert.equal(e.questions.length, 198);
  Bank.copy(e, qs.slice(0, 2), "");
  assert.equal(e.questions.length, 200);
});

test("a hit shows its question with the right answer marked and every text escaped", () => {
  const cases = [
    [{ type: "mc", text: "<b>x</b>", points: 5, options: ["a&b", "c"], correct: 1 },
      ["&lt;b&gt;x&lt;/b&gt;", Texts.bankPoints(5), "<li><b>א</b> a&amp;b</li>", "<li class=\"ok\"><b>ב</b> c</li>"]],
    [{ type: "tf", text: "שורה\nשנייה", correct: false }, ["שורה<br>שנייה", "<li class=\"ok\">☐ " + Texts.bankFalse + "</li>"]],
    [{ type: "match", text: "t", pairs: [["<l>", "r"]] }, ["1. &lt;l&gt; ↔ r"]],
    [{ type: "open", text: "t", answer: "\"ok\"" }, ["<div class=\"bans\">&quot;ok&quot;</div>"]],
  ];
  for (const [q, parts] of cases) {
    const h = Bank.card(Core.q(q));
    for (const p of parts) assert.ok(h.includes(p), JSON.stringify(q) + " shows " + p + " in " + h);
    assert.ok(!/<(?!\/?(div|span|ul|li|b|br)\b)/.test(h), "no markup but the card's own: " + h);
  }
});

test("a hit of an English or Arabic exam shows the letters and words of its sheet, the editor's own words kept right to left", () => {
  const mc = Core.q({ type: "mc", text: "Pick one", points: 2, options: ["x", "y"], correct: 1 });
  const tf = Core.q({ type: "tf", text: "t", correct: false });
  const cases = [
    ["en", mc, ["<li><b>a</b> x</li>", "<li class=\"ok\"><b>b</b> y</li>", "<span class=\"bpt\" dir=\"rtl\" lang=\"he\">" + Texts.bankPoints(2)]],
    ["ar", mc, ["<li><b>أ</b> x</li>", "<li class=\"ok\"><b>ب</b> y</li>"]],
    ["en", tf, ["<li>☐ True</li><li class=\"ok\">☐ False</li>"]],
    ["ar", tf, ["<li>☐ صح</li><li class=\"ok\">☐ خطأ</li>"]],
    ["he", mc, ["<li><b>א</b> x</li>", "<span class=\"bpt\">"]],
    ["xx", tf, ["<li>☐ " + Texts.bankTrue + "</li><li class=\"ok\">☐ " + Texts.bankFalse + "</li>"]],
  ];
  for (const [l, q, parts] of cases) {
    const h = Bank.card(q, l);
    for (const p of parts) assert.ok(h.includes(p), l + " shows " + p + " in " + h);
  }
});
