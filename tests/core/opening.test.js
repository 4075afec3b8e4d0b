// Opening a document in two steps, the list and the open exam first and the other exams after,
// gives what cleaning it at once gives, in slices of any size.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const { Core } = require("./load.js");
const { gen } = require("./seeded.js");

const KINDS = [
  { type: "mc", options: ["  א ", "ב", "\u202Eג"], correct: 2 },
  { type: "tf", correct: false },
  { type: "fill", answer: "מילה" },
  { type: "open", lines: 40 },
  { type: "match", pairs: [["אחד", "1"], ["שניים"]] },
  { type: "nosuch", text: 7 },
];

// Gives a document of n exams drawn from next: some clean, some as a hand or a newer copy may
// leave them (spaces, long titles, members no copy knows, no id, no stamp, a stray value).
function documentOf(next, n, cur) {
  const exams = [];
  for (let i = 0; i < n; i++) {
    const r = next();
    if (r < 0.03) { exams.push(r < 0.015 ? null : "מבחן"); continue; }
    const qs = [];
    for (let k = Math.floor(next() * 6); k > 0; k--) {
      qs.push(Object.assign({ id: next() < 0.9 ? "q" + i + "-" + k : undefined, text: "שאלה " + k, points: next() * 5 }, KINDS[Math.floor(next() * KINDS.length)]));
    }
    const e = {
      id: next() < 0.9 ? "e" + i : undefined,
      title: next() < 0.2 ? "  מבחן \t בחלל  " + "ש".repeat(Math.floor(next() * 200)) : "מבחן " + i,
      cls: next() < 0.5 ? "ח׳" : 3,
      date: next() < 0.7 ? "2025-0" + (1 + Math.floor(next() * 9)) + "-1" + Math.floor(next() * 10) : "אתמול",
      versions: 1 + Math.floor(next() * 4),
      questions: next() < 0.95 ? qs : "none",
      future: next() < 0.1 ? { kept: false } : undefined,
    };
    if (next() < 0.3 && qs.length > 1) e.sections = [{ first: qs[1].id, title: "פרק", pick: 1 }];
    if (next() < 0.9) e.updated = Math.floor(next() * 1e12);
    exams.push(next() < 0.4 ? Core.exam(e) : e);
  }
  return { exams, cur, settings: { school: " בית  ספר ", teacher: "רחל" }, extra: 1 };
}

// Runs fn with the clock and Math.random fixed, so that the ids and stamps made up for exams
// that lack them come out the same in every run that asks for them in the same order.
function fixed(seed, fn) {
  const now = Date.now, random = Math.random;
  Date.now = () => 1766100000000;
  Math.random = gen(seed);
  try { return fn(); } finally { Date.now = now; Math.random = random; }
}

test("opening in slices gives what normalize gives", () => {
  const next = gen(20261219);
  const cases = [
    ["the open exam in the middle", documentOf(next, 40, "e17")],
    ["the open exam first", documentOf(next, 25, "e0")],
    ["the open exam last", documentOf(next, 30, "e29")],
    ["no such open exam", documentOf(next, 12, "e999")],
    ["one exam", documentOf(next, 1, "e0")],
    ["no exams", { exams: [], cur: "x" }],
    ["no document", null],
    ["more exams than a document keeps", documentOf(next, 2003, "e2001")],
    ["more questions than an exam keeps", { exams: [{ id: "a" }, { id: "b", questions: Array.from({ length: 205 }, (_, i) => ({ id: "q" + i })) }], cur: "a" }],
  ];
  for (const [name, x] of cases) {
    const src = JSON.stringify(x);
    const want = fixed(9, () => JSON.stringify(Core.normalize(JSON.parse(src))));
    for (const [how, k] of [["at once", undefined], ["in slices of 7", 7], ["one by one", 1]]) {
      fixed(9, () => {
        const where = name + ", " + how;
        const o = Core.opening(JSON.parse(src));
        const first = o.doc.exams;
        assert.ok(first.length <= 1, where + ": the first frame holds one exam at most");
        assert.equal(first.length ? first[0].id : "", o.doc.cur, where + ": and that one is the open exam");
        const shown = o.doc.exams[0], heads = o.heads;
        let slices = 0;
        while (!o.rest(k)) slices++;
        assert.equal(JSON.stringify(o.doc), want, where);
        if (shown) assert.equal(o.doc.exams[o.at], shown, where + ": the exam shown first is the record kept");
        assert.deepEqual(heads, o.doc.exams.map((e) => ({ id: e.id, title: e.title, cls: e.cls, date: e.date,
          n: e.questions.length, updated: e.updated })), where + ": the list drawn first is the list of the clean exams");
        if (k === 1) assert.equal(slices, Math.max(0, o.doc.exams.length - 2), where + ": one exam a slice");
        assert.equal(o.rest(3), true, where + ": a finished opening stays finished");
        assert.equal(JSON.stringify(o.doc), want, where);
      });
    }
  }
});

test("a document as the program writes it comes out of opening exactly as it went in", () => {
  const clean = fixed(3, () => Core.normalize(documentOf(gen(4), 300, "e150")));
  const src = JSON.stringify(clean);
  const o = Core.opening(JSON.parse(src));
  o.rest(50);
  o.rest();
  assert.equal(JSON.stringify(o.doc), src);
});
