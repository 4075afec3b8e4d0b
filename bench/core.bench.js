// Times the Core script's heavy calls on a full exam and a full document, against the budgets
// that keep the editor's live preview smooth and its opening quick on a school laptop.
// Run: node bench/core.bench.js
"use strict";
const path = require("node:path");
const Core = require(path.join(__dirname, "..", "web", "core.js"));

const WORDS = "ברכה מברכים לפני אכילת פרי העץ האדמה שהכל נהיה בדברו מזונות המוציא לחם מן הארץ הגפן יין מים".split(" ");

function words(n, k) {
  let s = "";
  for (let i = 0; i < n; i++) s += (i ? " " : "") + WORDS[(k + i * 7) % WORDS.length];
  return s;
}

// One question of each type in turn, with texts of a real exam's length.
function question(i) {
  const base = { id: "q" + i, text: words(14, i) + "?", points: 0.5 };
  switch (i % 5) {
    case 0: return { ...base, type: "mc", options: [words(3, i), words(4, i + 1), words(3, i + 2), words(5, i + 3)], correct: i % 4 };
    case 1: return { ...base, type: "tf", correct: i % 2 === 0 };
    case 2: return { ...base, type: "fill", text: words(8, i) + " ___________ " + words(4, i), answer: words(2, i) };
    case 3: return { ...base, type: "open", lines: 4, answer: words(20, i) };
    default: return { ...base, type: "match", pairs: [0, 1, 2, 3, 4, 5].map((j) => [words(2, i + j), words(3, i + j + 1)]) };
  }
}

function examOf(id, n) {
  return {
    id, title: "מבחן " + id + " · הלכות ברכות", subject: "הלכה", cls: "ו׳", date: "2025-03-07", minutes: 45,
    school: "בית הספר שבילים", teacher: "רחל לוי", intro: words(25, 3), versions: 2,
    questions: Array.from({ length: n }, (_, i) => question(i)), updated: 1700000000000,
  };
}

// Gives the median and the 95th percentile of fn's time in milliseconds.
function time(fn, runs) {
  for (let i = 0; i < Math.min(20, runs); i++) fn();
  const t = [];
  for (let i = 0; i < runs; i++) {
    const s = process.hrtime.bigint();
    fn();
    t.push(Number(process.hrtime.bigint() - s) / 1e6);
  }
  t.sort((a, b) => a - b);
  return { median: t[Math.floor(runs / 2)], p95: t[Math.floor(runs * 0.95)] };
}

const big = Core.exam(examOf("bench", 200));
const doc = JSON.parse(JSON.stringify({
  exams: Array.from({ length: 2000 }, (_, i) => examOf("e" + i, 20)),
  cur: "e7", settings: { school: "בית הספר שבילים", teacher: "רחל לוי" },
}));
const docBytes = Buffer.byteLength(JSON.stringify(doc));
const job = { exam: big, parts: ["exam", "key"], copies: 3 };

const rows = [
  ["kitParts, 200 questions, A and B, keys, 3 copies", 15, time(() => Core.kitParts(job), 200)],
  ["version B, 200 questions", 1, time(() => Core.version(big, 1), 2000)],
  ["docx version B, 200 questions", 3, time(() => Core.docx(big, 1), 1000)],
  [`normalize, 2000 exams of 20 questions (${(docBytes / 1048576).toFixed(1)} MB)`, 300, time(() => Core.normalize(doc), 15)],
  // What opening the page cleans before its first frame: every exam's list facts and the open exam.
  ["opening's first step, the same document", 10, time(() => Core.opening(doc), 50)],
];

console.log(`Core on Node ${process.version}, ${require("node:os").cpus()[0].model}`);
console.log(`sheet markup of the kitParts job: ${(Buffer.byteLength(Core.kitParts(job).body) / 1024).toFixed(0)} KiB`);
for (const [what, budget, r] of rows) {
  const verdict = r.p95 <= budget ? "within" : "OVER";
  console.log(`${what.padEnd(62)} median ${r.median.toFixed(3).padStart(8)} ms  p95 ${r.p95.toFixed(3).padStart(8)} ms  budget ${budget} ms  ${verdict}`);
}
