// Random JSON values, from a fixed seed, through normalize and on to the sheets and the Word
// blocks: nothing throws, and every document that comes out is within every limit.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const { Core } = require("./load.js");

const { gen: generator } = require("./seeded.js");

const KEYS = ["exams", "cur", "settings", "school", "teacher", "id", "title", "subject", "cls", "date", "minutes",
  "intro", "versions", "shuffleQ", "shuffleA", "nameLine", "grade", "questions", "updated", "type", "text", "points",
  "options", "correct", "keep", "answer", "lines", "pairs", "toString", "valueOf", "__proto__", "constructor", "x"];
const WORDS = ["mc", "tf", "fill", "open", "match", "2", "2025-03-07", "2025-2-3", "", " ", "___", "abc", "שלום",
  "\u202E", "\u200F", "\u0000", "\t\n", "\u00A0", "\uD83D", "\uDE00", "<b>", "&", "\"", "'", "\u2028", "__proto__"];
const NUMS = [0, 1, 2, -1, 0.5, 1.5, 2.5, 7, 12, 30, 100, 150, 600, 601, 1e21, -1e21, 9e15, 1.7e308, 33.333, -0];

// Gives the JSON text of a random value, leaning towards the document's own shape so that the
// deep members are reached too.
function jsonText(next, depth) {
  const pick = (list) => list[Math.floor(next() * list.length)];
  const r = next();
  if (depth > 4 || r < 0.25) {
    const k = next();
    if (k < 0.15) return "null";
    if (k < 0.3) return next() < 0.5 ? "true" : "false";
    if (k < 0.6) return JSON.stringify(pick(NUMS) * (next() < 0.2 ? next() : 1));
    let s = "";
    const n = Math.floor(next() * 6);
    for (let i = 0; i < n; i++) s += next() < 0.6 ? pick(WORDS) : String.fromCharCode(Math.floor(next() * 0x10000));
    return JSON.stringify(s);
  }
  if (r < 0.55) {
    const n = Math.floor(next() * (depth < 2 ? 6 : 4));
    const items = [];
    for (let i = 0; i < n; i++) items.push(jsonText(next, depth + 1));
    return "[" + items.join(",") + "]";
  }
  const n = Math.floor(next() * (depth < 2 ? 8 : 4));
  const members = [];
  for (let i = 0; i < n; i++) members.push(JSON.stringify(pick(KEYS)) + ":" + jsonText(next, depth + 1));
  return "{" + members.join(",") + "}";
}

// Gives the JSON text of a document of roughly the right shape whose members are random.
function shapedText(next) {
  const pick = (list) => list[Math.floor(next() * list.length)];
  const leaf = () => (next() < 0.3 ? JSON.stringify(pick(WORDS)) : jsonText(next, 3));
  const obj = (keys, extra) => "{" + keys.filter(() => next() < 0.7).map((k) => JSON.stringify(k) + ":" +
    (extra[k] ? extra[k]() : leaf())).join(",") + "}";
  const list = (n, item) => "[" + Array.from({ length: Math.floor(next() * n) }, () => (next() < 0.1 ? leaf() : item())).join(",") + "]";
  const question = () => obj(["id", "type", "text", "points", "options", "correct", "keep", "answer", "lines", "pairs", "x"], {
    type: () => JSON.stringify(pick(["mc", "tf", "fill", "open", "match", "mc", "match", "other"])),
    options: () => list(11, leaf),
    pairs: () => list(15, () => (next() < 0.8 ? list(4, leaf) : leaf())),
  });
  const exam = () => obj(["id", "title", "subject", "cls", "date", "minutes", "school", "teacher", "intro", "versions",
    "shuffleQ", "shuffleA", "nameLine", "grade", "questions", "updated", "x"], { questions: () => list(12, question) });
  return obj(["exams", "cur", "settings", "x"], {
    exams: () => list(6, exam),
    settings: () => obj(["school", "teacher", "x"], {}),
  });
}

const HIDDEN = /[\u0000-\u0008\u000B\u000C\u000E-\u001F\u200E\u200F\u202A-\u202E]/;

function checkText(s, max, where) {
  assert.equal(typeof s, "string", where);
  assert.ok(s.length <= max, `${where}: ${s.length} > ${max}`);
  assert.ok(!HIDDEN.test(s), `${where}: hidden characters`);
}

function checkLine(s, max, where) {
  checkText(s, max, where);
  assert.ok(!/[\u0000-\u001F]|\s\s/.test(s) && !/^\s/.test(s), `${where}: not one clean line: ${JSON.stringify(s)}`);
}

function checkWhole(n, lo, hi, where) {
  assert.ok(Number.isInteger(n) && n >= lo && n <= hi, `${where}: ${n}`);
}

function checkQuestion(q, where) {
  const own = { mc: ["options", "correct", "keep"], tf: ["correct"], fill: ["answer"], open: ["lines", "answer"], match: ["pairs"] };
  assert.ok(Object.hasOwn(own, q.type), `${where}: type ${q.type}`);
  assert.deepEqual(Object.keys(q), ["id", "type", "text", "points"].concat(own[q.type]), where);
  checkText(q.id, 30, where + ".id");
  assert.ok(q.id.length > 0, where);
  checkText(q.text, 2000, where + ".text");
  assert.ok(typeof q.points === "number" && q.points >= 0 && q.points <= 100 && Math.round(q.points * 100) / 100 === q.points, `${where}.points ${q.points}`);
  if (q.type === "mc") {
    assert.ok(Array.isArray(q.options) && q.options.length >= 2 && q.options.length <= 8, where);
    q.options.forEach((o, i) => checkText(o, 300, `${where}.options[${i}]`));
    checkWhole(q.correct, 0, q.options.length - 1, where + ".correct");
    assert.equal(typeof q.keep, "boolean");
  } else if (q.type === "tf") {
    assert.equal(typeof q.correct, "boolean");
  } else if (q.type === "fill") {
    checkText(q.answer, 300, where + ".answer");
  } else if (q.type === "open") {
    checkWhole(q.lines, 0, 30, where + ".lines");
    checkText(q.answer, 1200, where + ".answer");
  } else {
    assert.ok(Array.isArray(q.pairs) && q.pairs.length <= 12, where);
    for (const p of q.pairs) {
      assert.ok(Array.isArray(p) && p.length === 2, where);
      checkText(p[0], 200, where + ".pairs");
      checkText(p[1], 200, where + ".pairs");
    }
  }
}

function checkExam(e, where) {
  assert.deepEqual(Object.keys(e), ["id", "title", "subject", "cls", "date", "minutes", "school", "teacher", "intro",
    "versions", "shuffleQ", "shuffleA", "nameLine", "grade", "questions", "updated"], where);
  checkText(e.id, 30, where + ".id");
  assert.ok(e.id.length > 0);
  checkLine(e.title, 120, where + ".title");
  assert.ok(e.title.length > 0);
  checkLine(e.subject, 60, where + ".subject");
  checkLine(e.cls, 30, where + ".cls");
  checkLine(e.school, 80, where + ".school");
  checkLine(e.teacher, 60, where + ".teacher");
  assert.ok(e.date === "" || /^\d{4}-\d{2}-\d{2}$/.test(e.date), where + ".date");
  checkWhole(e.minutes, 0, 600, where + ".minutes");
  checkText(e.intro, 600, where + ".intro");
  assert.ok(e.versions === 1 || e.versions === 2);
  for (const k of ["shuffleQ", "shuffleA", "nameLine", "grade"]) assert.equal(typeof e[k], "boolean", where + "." + k);
  checkWhole(e.updated, 0, 9e15, where + ".updated");
  assert.ok(Array.isArray(e.questions) && e.questions.length <= 200);
  e.questions.forEach((q, i) => checkQuestion(q, `${where}.questions[${i}]`));
}

function checkDocument(d) {
  assert.deepEqual(Object.keys(d), ["exams", "cur", "settings"]);
  assert.ok(Array.isArray(d.exams) && d.exams.length <= 2000);
  d.exams.forEach((e, i) => checkExam(e, `exams[${i}]`));
  assert.equal(d.cur, d.exams.length ? (Core.byId(d.exams, d.cur) || {}).id : "");
  assert.deepEqual(Object.keys(d.settings), ["school", "teacher"]);
  checkLine(d.settings.school, 80, "settings.school");
  checkLine(d.settings.teacher, 60, "settings.teacher");
}

test("normalize takes thousands of random JSON values and always gives a document within limits", (t) => {
  const next = generator(20240611);
  let exams = 0, questions = 0;
  for (let i = 0; i < 4000; i++) {
    const src = i % 2 ? shapedText(next) : jsonText(next, 0);
    const x = JSON.parse(src);
    let d;
    assert.doesNotThrow(() => { d = Core.normalize(x); }, src);
    checkDocument(d);
    assert.equal(JSON.stringify(x), JSON.stringify(JSON.parse(src)), "the argument is left alone");
    exams += d.exams.length;
    for (const e of d.exams) questions += e.questions.length;
  }
  t.diagnostic(`${exams} exams, ${questions} questions`);
  assert.ok(exams > 500 && questions > 500, `the values reach exams (${exams}) and questions (${questions})`);
});

test("random exams and jobs print and export without throwing", () => {
  const next = generator(77);
  for (let i = 0; i < 1500; i++) {
    const src = i % 2 ? jsonText(next, 1) : shapedText(next);
    const whole = JSON.parse(src);
    const x = i % 2 || !whole || !Array.isArray(whole.exams) ? whole : whole.exams[0];
    const e = Core.exam(x);
    checkExam(e, "exam");
    checkQuestion(Core.q(x), "q");
    const set = Core.kitParts({ exam: x, parts: ["exam", "key"], copies: 2 });
    assert.equal(typeof set.body, "string");
    assert.ok(!/<(script|img|iframe)/i.test(set.body), src);
    Core.kitParts(x);
    for (const v of [0, 1]) {
      const doc = Core.docx(e, v);
      assert.ok(doc.blocks.every((b) => b.runs.every((r) => typeof r.text === "string")), src);
    }
  }
});

test("clean gives the same line for a long text as for a short one", () => {
  const next = generator(5);
  const bits = [" ", "\t", "\n", "\u00A0", "\u202E", "\u0001", "a", "ש", "bc", "  \u2003 "];
  for (let i = 0; i < 300; i++) {
    let s = "";
    const n = Math.floor(next() * 2500);
    const lean = next();
    for (let k = 0; k < n; k++) s += next() < lean ? bits[Math.floor(next() * 6)] : bits[6 + Math.floor(next() * 4)];
    for (const max of [0, 30, 120]) {
      const want = s.replace(/[\u0000-\u001F\u200E\u200F\u202A-\u202E]/g, " ").replace(/\s+/g, " ").trim().slice(0, max || 80);
      assert.equal(Core.clean(s, max), want, JSON.stringify(s.slice(0, 40)) + ` (${s.length}) to ${max}`);
    }
  }
});
