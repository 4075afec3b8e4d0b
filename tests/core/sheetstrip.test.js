// Answer sheets print as they did before the code strip carried the layout and the key apart:
// for 120 seeded exams with answer sheets (sections with and without picks, student numbers,
// one to four versions), the sheets and grading keys of every version are held, as digests, with
// the strip's squares and its line of figures left out, against what the script gave before.
// What is left out is then checked on its own: the squares are exactly the page's code word.
// Recorded once from that script (never to make a failing test pass):
//   node tests/core/sheetstrip.test.js --record <core.js of that time>
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const crypto = require("node:crypto");

const FIXTURE = path.join(__dirname, "fixtures", "sheet-digests.json");
const digest = (s) => crypto.createHash("sha256").update(s).digest("hex").slice(0, 24);
const { gen } = require("./seeded.js");

const SQUARE = /<div class="sq" style="[^"]*"><\/div>/g;
const FIGURES = /(<div class="ct" style="top:[^"]*"><bdi>)[^<]*<\/bdi> · <bdi>[^<]*<\/bdi> · <bdi>[^<]*<\/bdi> · <bdi>[^<]*(<\/bdi><\/div>)/g;
const masked = (body) => body.replace(SQUARE, "").replace(FIGURES, "$1$2");

function exam(next, i) {
  const pick = (a) => a[Math.floor(next() * a.length)];
  const questions = [], sections = [];
  const n = 1 + Math.floor(next() * 30);
  for (let k = 0; k < n; k++) {
    const type = pick(["mc", "mc", "tf", "fill", "open", "match"]);
    const q = { id: "s" + i + "_" + k, type, text: "שאלה " + k, points: 1 + Math.floor(next() * 12) };
    if (type === "mc") {
      q.options = Array.from({ length: 2 + Math.floor(next() * 5) }, (_, j) => "תשובה " + j);
      q.correct = Math.floor(next() * q.options.length);
    } else if (type === "tf") q.correct = next() < 0.5;
    else if (type === "fill" || type === "open") q.answer = "כן";
    else q.pairs = [["א", "ב"], ["ג", "ד"]];
    questions.push(q);
    if (k > 0 && next() < 0.15) sections.push({ id: "c" + k, title: "חלק", first: q.id, pick: next() < 0.5 ? 1 + Math.floor(next() * 3) : 0 });
  }
  return { id: "sh" + i, title: "בוחן " + i, versions: 1 + Math.floor(next() * 4), shuffleQ: next() < 0.5, shuffleA: next() < 0.5,
    sheet: true, sid: next() < 0.5 ? Math.floor(next() * 13) : 0, questions, sections, updated: 1700000000000 + i };
}

function record(Core) {
  const next = gen(2511);
  return Array.from({ length: 120 }, (_, i) => {
    const e = Core.exam(exam(next, i));
    const set = Core.kitParts({ exam: e, parts: ["sheet", "grade"], sheetCopies: 1 });
    return digest(set.css + masked(set.body));
  });
}

if (process.argv.includes("--record")) {
  const Core = require(path.resolve(process.argv[process.argv.indexOf("--record") + 1]));
  fs.writeFileSync(FIXTURE, JSON.stringify(record(Core)) + "\n");
} else {
  test("answer sheets print as before but for the code strip, and the strip is the page's code word", () => {
    const { Core } = require("./load.js");
    const want = JSON.parse(fs.readFileSync(FIXTURE, "utf8"));
    const got = record(Core);
    assert.equal(got.length, 120);
    for (let i = 0; i < want.length; i++) assert.equal(got[i], want[i], `exam ${i}: the sheet without its strip`);
    const next = gen(2511);
    for (let i = 0; i < 120; i++) {
      const e = Core.exam(exam(next, i));
      const body = Core.kitParts({ exam: e, parts: ["sheet"], sheetCopies: 1 }).body;
      const strips = [];
      for (let v = 0; v < e.versions; v++) for (const pg of Core.answerLayout(e, v).pages) strips.push(pg);
      const pages = body.split('<div class="pg as">').slice(1);
      assert.equal(pages.length, strips.length, `exam ${i}: one printed page a layout page`);
      pages.forEach((p, k) => {
        assert.equal((p.match(SQUARE) || []).length, strips[k].code.bits.filter((b) => b).length, `exam ${i} page ${k}: squares`);
        assert.ok(p.includes(strips[k].code.text.split(" · ").join("</bdi> · <bdi>")), `exam ${i} page ${k}: the strip's figures`);
      });
    }
  });
}
