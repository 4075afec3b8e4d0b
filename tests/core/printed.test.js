// Exams that use no picture, formula or emphasis print exactly as they did before those existed:
// for 200 seeded exams whose texts hold $, *, _ and \, the print markup of every version with its
// key and the Word requests are held, as digests, against what the script gave before pictures
// and rich texts came in.
// A change that mends the print may record this again, in a commit of its own and from the mended
// script, only once this test has shown that exactly the exams the mend should change differ and
// every other exam is unchanged; that commit's message lists the changed exams and why. Nothing
// else records it again, least of all a failing test:
//   node tests/core/printed.test.js --record <core.js of that time>
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const crypto = require("node:crypto");

const FIXTURE = path.join(__dirname, "fixtures", "printed-digests.json");
const digest = (s) => crypto.createHash("sha256").update(s).digest("hex").slice(0, 24);

const { gen } = require("./seeded.js");

const WORDS = ["", "א", "מים", "$5 או $10", "$x^2$", "**לא**", "__תמיד__", "___", "a\\b", "\\$", "2 ** 3", "-2", "\n"];

function exam(next, i) {
  const pick = (a) => a[Math.floor(next() * a.length)];
  const word = () => pick(WORDS) + pick(WORDS) + pick(WORDS);
  const questions = [];
  const n = 1 + Math.floor(next() * 12);
  for (let k = 0; k < n; k++) {
    const type = pick(["mc", "tf", "fill", "open", "match"]);
    const q = { id: "q" + i + "_" + k, type, text: word(), points: Math.floor(next() * 20) };
    if (type === "mc") {
      q.options = Array.from({ length: 2 + Math.floor(next() * 5) }, word);
      q.correct = Math.floor(next() * q.options.length);
    } else if (type === "tf") q.correct = next() < 0.5;
    else if (type === "fill" || type === "open") q.answer = word();
    else q.pairs = Array.from({ length: 2 + Math.floor(next() * 4) }, () => [word(), word()]);
    questions.push(q);
  }
  return { id: "pr" + i, title: word() || "מבחן", versions: next() < 0.7 ? 2 : 1, intro: word(), questions, updated: 1700000000000 + i };
}

function record(Core) {
  const next = gen(1512);
  return Array.from({ length: 200 }, (_, i) => {
    const e = Core.exam(exam(next, i));
    const set = Core.kitParts({ exam: e, parts: ["exam", "key"], copies: 1 });
    const word = [0, 1].map((v) => JSON.stringify(Core.docx(e, v)) + JSON.stringify(Core.docxKey(e, v))).join("");
    return [digest(set.css + set.body + JSON.stringify(set.marks)), digest(word)];
  });
}

if (process.argv.includes("--record")) {
  const Core = require(path.resolve(process.argv[process.argv.indexOf("--record") + 1]));
  fs.writeFileSync(FIXTURE, JSON.stringify(record(Core)) + "\n");
} else {
  test("200 exams without the new members print and go to Word as before", () => {
    const { Core } = require("./load.js");
    const want = JSON.parse(fs.readFileSync(FIXTURE, "utf8"));
    const got = record(Core);
    assert.equal(got.length, 200);
    // Every exam that differs is named at once, which is what a mend's record is judged by.
    const differ = [];
    for (let i = 0; i < want.length; i++) {
      if (got[i][0] !== want[i][0]) differ.push(`exam ${i}: print markup`);
      if (got[i][1] !== want[i][1]) differ.push(`exam ${i}: Word requests`);
    }
    assert.deepEqual(differ, [], differ.length + " differ from the record");
  });
}
