// Export to GIFT and to Moodle XML read back by the import: the same questions come back, as far
// as each format carries them. Each format's list of kept members is written out once below, and
// the comparison takes exactly those.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const path = require("node:path");

const ROOT = path.join(__dirname, "..", "..");
const Core = require(path.join(ROOT, "web", "core.js"));
const Import = require(path.join(ROOT, "web", "import.js"));
const { DOMParser: XmlDom } = require(path.join(ROOT, "node_modules", "@xmldom", "xmldom"));

class Parser {
  parseFromString(s, type) {
    let bad = false;
    const doc = new XmlDom({ errorHandler: { warning() {}, error() { bad = true; }, fatalError() { bad = true; } } })
      .parseFromString(s, type);
    if (bad) return new XmlDom().parseFromString("<parsererror/>", type);
    return doc;
  }
}

// What GIFT carries: the exam's title (as its category), and of each question its type, text,
// the options and right answer, the truth of a statement, a fill-in answer, an open question's
// sample answer (as general feedback) and the pairs whose two sides are written. GIFT has no
// points, no "keep the order" switch and no answer lines; a fill-in question without an answer
// cannot be written as one, so it goes out as an open question, and so does a matching question
// without a single full pair.
function giftKeeps(e) {
  return {
    title: e.title,
    questions: e.questions.map((q) => {
      const r = { type: q.type, text: q.text };
      if (q.type === "mc") Object.assign(r, { options: q.options, correct: q.correct });
      if (q.type === "tf") r.correct = q.correct;
      if (q.type === "fill" && q.answer) r.answer = q.answer;
      if (q.type === "fill" && !q.answer) Object.assign(r, { type: "open", answer: "" });
      if (q.type === "open") r.answer = q.answer;
      if (q.type === "match") r.pairs = q.pairs.filter((p) => p[0] && p[1]);
      if (q.type === "match" && !r.pairs.length) Object.assign(r, { type: "open", answer: "" }, { pairs: undefined });
      return JSON.parse(JSON.stringify(r));
    }),
  };
}

// What Moodle XML carries: all GIFT does, and the points, the "keep the order" switch, an open
// question's answer lines, and pairs with only a right side (Moodle's extra wrong answers). A
// fill-in question without an answer goes out as an open question of one line.
function moodleKeeps(e) {
  return {
    title: e.title,
    questions: e.questions.map((q) => {
      const r = { type: q.type, text: q.text, points: q.points };
      if (q.type === "mc") Object.assign(r, { options: q.options, correct: q.correct, keep: q.keep });
      if (q.type === "tf") r.correct = q.correct;
      if (q.type === "fill" && q.answer) r.answer = q.answer;
      if (q.type === "fill" && !q.answer) Object.assign(r, { type: "open", lines: 1, answer: "" });
      if (q.type === "open") Object.assign(r, { lines: q.lines, answer: q.answer });
      if (q.type === "match") r.pairs = q.pairs.filter((p) => p[1]);
      return r;
    }),
  };
}

// The same members, read from what the import gives back.
function back(r, keeps) {
  return r.groups.map((g) => keeps({ title: g.title, questions: g.items.map((it) => it.q) }));
}

function rng(seed) {
  return () => {
    seed = (seed + 0x6d2b79f5) | 0;
    let t = Math.imul(seed ^ (seed >>> 15), 1 | seed);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

// Words that hold every character the two formats must escape, Hebrew with its marks, and HTML.
const WORDS = ["שלום", "מבחן", "a<b", "x&y", "{סוגר}", "~גל", "=שווה", "#סולמית", "נקודה:", "\\לוכסן",
  "\"מרכאות\"", "'גרש'", "ח׳", "תנ״ך", "12.5", "-3", "<b>לא</b>", "&amp;", "e=mc^2", "a/b", "  רווח"];

function seeded(seed) {
  const r = rng(seed);
  const pick = (n) => Math.floor(r() * n);
  const text = (n, lines) => {
    let s = "";
    for (let i = 0; i < n; i++) s += (i ? (lines && r() < 0.15 ? "\n" : " ") : "") + WORDS[pick(WORDS.length)];
    return s.trim();
  };
  const questions = [];
  for (let i = 0; i < 40; i++) {
    const type = Object.keys(Core.TYPES)[i % 5];
    const q = { type, text: text(1 + pick(12), true), points: Math.round(r() * 10000) / 100 };
    if (type === "mc") {
      q.options = Array.from({ length: 2 + pick(7) }, () => (r() < 0.1 ? "" : text(1 + pick(4))));
      q.correct = pick(q.options.length);
      q.keep = r() < 0.5;
    } else if (type === "tf") q.correct = r() < 0.5;
    else if (type === "fill") q.answer = r() < 0.2 ? "" : text(1 + pick(3));
    else if (type === "open") { q.lines = pick(31); q.answer = r() < 0.3 ? "" : text(1 + pick(20), true); }
    else q.pairs = Array.from({ length: pick(13) }, () => [r() < 0.15 ? "" : text(1 + pick(3)), r() < 0.15 ? "" : text(1 + pick(3))]);
    questions.push(q);
  }
  return Core.exam({ title: "מבחן " + seed + " / חלק {א}", questions });
}

const EXAMS = [["the sample exam", Core.sample().exams], ["a seeded random exam", [seeded(17)]],
  ["two seeded exams at once", [seeded(5), seeded(99)]]];

test("GIFT export read back gives the members GIFT carries", () => {
  for (const [name, exams] of EXAMS) {
    const text = Import.writeGift(exams);
    const r = Import.readGift(text);
    assert.deepEqual(r.skipped, [], name);
    assert.deepEqual(back(r, giftKeeps), exams.map(giftKeeps), name);
  }
});

test("Moodle XML export read back gives the members Moodle XML carries", () => {
  for (const [name, exams] of EXAMS) {
    const text = Import.writeMoodle(exams);
    const r = Import.readMoodle(text, Parser);
    assert.equal(r.error, undefined, name);
    assert.deepEqual(r.skipped, [], name);
    assert.deepEqual(back(r, moodleKeeps), exams.map(moodleKeeps), name);
  }
});

test("the text guesser hands each export to its own reader", () => {
  const exams = [seeded(3)];
  assert.deepEqual(back(Import.readText(Import.writeGift(exams)), giftKeeps), exams.map(giftKeeps));
  assert.deepEqual(back(Import.readText(Import.writeMoodle(exams), Parser), moodleKeeps), exams.map(moodleKeeps));
});
