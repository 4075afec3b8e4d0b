// Exams already stored and printed must come out the same from every later copy of the script: for
// 200 seeded exams that use only the members every copy knows, the cleaned record and the printed
// order of versions A and B are held against what this script gave when they were recorded.
// A change that mends the print (or the cleaning) may record this again, in a commit of its own and
// from the mended script, only once this test has shown that exactly the exams the mend should
// change differ and every other exam is unchanged; that commit's message lists the changed exams
// and why. Nothing else records it again, least of all a failing test:
//   node tests/core/recorded.test.js --record
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { Core } = require("./load.js");

const FIXTURE = path.join(__dirname, "fixtures", "recorded-versions.json");

const { gen } = require("./seeded.js");

// Texts include the characters that later markup may give a meaning to: $, *, _ and \.
const WORDS = ["", "א", "בית ספר", "מים", "$5 או $10", "**לא**", "__תמיד__", "___", "a\\b", "x^2", "-2", "12", " "];

function exam(next, i) {
  const pick = (a) => a[Math.floor(next() * a.length)];
  const word = () => pick(WORDS) + pick(WORDS);
  const questions = [];
  const n = Math.floor(next() * 25);
  for (let k = 0; k < n; k++) {
    const type = pick(["mc", "tf", "fill", "open", "match"]);
    const q = { id: "q" + i + "_" + k, type, text: word(), points: Math.floor(next() * 20) };
    if (type === "mc") {
      q.options = Array.from({ length: 2 + Math.floor(next() * 7) }, word);
      q.correct = Math.floor(next() * q.options.length);
      q.keep = next() < 0.2;
    } else if (type === "tf") q.correct = next() < 0.5;
    else if (type === "fill") q.answer = word();
    else if (type === "open") { q.lines = Math.floor(next() * 8); q.answer = word(); }
    else q.pairs = Array.from({ length: Math.floor(next() * 10) }, () => [word(), word()]);
    questions.push(q);
  }
  return { id: "ex" + i, title: word() || "מבחן", versions: next() < 0.8 ? 2 : 1, shuffleQ: next() < 0.8, shuffleA: next() < 0.8, questions, updated: 1700000000000 + i };
}

// What a version is to a student: the question ids in order, each option order and matching order.
function printed(e, v) {
  return Core.version(e, v).map((en) => [en.q.id, en.order, en.match]);
}

function record() {
  const next = gen(20261219);
  return Array.from({ length: 200 }, (_, i) => {
    const e = Core.exam(exam(next, i));
    return { exam: e, a: printed(e, 0), b: printed(e, 1) };
  });
}

if (process.argv.includes("--record")) {
  fs.writeFileSync(FIXTURE, JSON.stringify(record()) + "\n");
} else {
  test("200 recorded exams clean and shuffle as they did when recorded", () => {
    const want = JSON.parse(fs.readFileSync(FIXTURE, "utf8"));
    const got = record();
    assert.equal(got.length, want.length);
    for (let i = 0; i < want.length; i++) {
      assert.deepEqual(got[i].exam, want[i].exam, `exam ${i}: cleaned record`);
      assert.deepEqual(got[i].a, want[i].a, `exam ${i}: version A`);
      assert.deepEqual(got[i].b, want[i].b, `exam ${i}: version B`);
    }
    // The set is worth holding: most exams really shuffle.
    assert.ok(want.filter((r) => JSON.stringify(r.a) !== JSON.stringify(r.b)).length > 100);
  });
}
