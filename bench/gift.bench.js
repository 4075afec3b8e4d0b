// Times reading a GIFT text of 10,000 questions into the review (Import.readGift) against its
// floor in the same run, alternating: a plain split of the same text into its questions and of
// each question at its answer marks, the least any reader of the format pays.
// Run: node bench/gift.bench.js [rounds]
"use strict";
const path = require("node:path");
const Import = require(path.join(__dirname, "..", "web", "import.js"));

const WORDS = "בְּרָכָה מברכים לפני אכילת פרי העץ האדמה שהכל נהיה בדברו מזונות המוציא לחם מן הארץ הגפן יין מים ח׳2 תנ״ך".split(" ");
function words(n, k) {
  let s = "";
  for (let i = 0; i < n; i++) s += (i ? " " : "") + WORDS[(k * 13 + i * 7) % WORDS.length];
  return s;
}
function question(i) {
  const head = "::" + words(3, i) + "::" + words(14, i) + "? ";
  switch (i % 5) {
    case 0: return head + "{\n\t=" + words(3, i) + "\n\t~" + words(4, i + 1) + "\n\t~" + words(3, i + 2) + "\n\t~" + words(5, i + 3) + "\n}";
    case 1: return head + "{TRUE}";
    case 2: return "::" + words(2, i) + "::" + words(8, i) + " {=" + words(2, i) + "} " + words(4, i) + ".";
    case 3: return head + "{####" + words(20, i) + "}";
    default: return head + "{\n" + [0, 1, 2, 3].map((j) => "\t=" + words(2, i + j) + " -> " + words(3, i + j)).join("\n") + "\n}";
  }
}
const N = 10000;
let text = "// Tarsilo\n\n";
for (let i = 0; i < N; i++) {
  if (i % 500 === 0) text += "$CATEGORY: $course$/מבחן " + i / 500 + "\n\n";
  text += question(i) + "\n\n";
}

function floor(s) {
  let n = 0;
  for (const q of s.split("\n\n")) n += q.split(/[=~{}]/).length;
  return n;
}
function reader(s) {
  const r = Import.readGift(s);
  return r.groups.reduce((n, g) => n + g.items.length, 0);
}

const rounds = Number(process.argv[2]) || 15;
const got = reader(text);
if (got !== N) throw new Error("read " + got + " questions of " + N);
const times = { reader: [], floor: [] };
for (let i = 0; i < 3; i++) { reader(text); floor(text); }
for (let i = 0; i < rounds; i++) {
  for (const [name, fn] of i % 2 ? [["floor", floor], ["reader", reader]] : [["reader", reader], ["floor", floor]]) {
    const t = process.hrtime.bigint();
    fn(text);
    times[name].push(Number(process.hrtime.bigint() - t) / 1e6);
  }
}
const med = (a) => a.slice().sort((x, y) => x - y)[a.length >> 1];
const r = med(times.reader), f = med(times.floor);
console.log(`GIFT, ${N} questions, ${(text.length / 1e6).toFixed(1)} M characters, ${rounds} rounds, medians`);
console.log(`readGift ${r.toFixed(1)} ms, plain split ${f.toFixed(1)} ms: ${(r / f).toFixed(2)}x (goal 5x: ${r / f <= 5 ? "met" : "missed"})`);
