// Times the question bank's search over 2000 exams of 20 questions, and the import of a Word exam
// of about 500 pages, each against a floor measured in the same run. Run: node bench/bank.bench.js
"use strict";
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { execFileSync } = require("node:child_process");
const ROOT = path.join(__dirname, "..");
const Core = require(path.join(ROOT, "web", "core.js"));
const Bank = require(path.join(ROOT, "web", "bank.js"));
const Import = require(path.join(ROOT, "web", "import.js"));
const mammoth = require(path.join(ROOT, "node_modules", "mammoth", "mammoth.browser.min.js"));

const WORDS = "בְּרָכָה מברכים לפני אכילת פרי העץ האדמה שהכל נהיה בדברו מזונות המוציא לחם מן הארץ הגפן יין מים ח׳2 תנ״ך".split(" ");
function words(n, k) {
  let s = "";
  for (let i = 0; i < n; i++) s += (i ? " " : "") + WORDS[(k * 13 + i * 7) % WORDS.length];
  return s;
}
function question(i, k) {
  const base = { text: words(14, i + k) + "?", points: 5 };
  switch ((i + k) % 5) {
    case 0: return { ...base, type: "mc", options: [words(3, i), words(4, i + 1), words(3, i + 2), words(5, i + 3)], correct: 1 };
    case 1: return { ...base, type: "tf", correct: true };
    case 2: return { ...base, type: "fill", text: words(8, i) + " ___ " + words(4, k), answer: words(2, i) };
    case 3: return { ...base, type: "open", answer: words(20, i + k) };
    default: return { ...base, type: "match", pairs: [0, 1, 2, 3].map((j) => [words(2, i + j), words(3, k + j)]) };
  }
}
const doc = Core.normalize({ exams: Array.from({ length: 2000 }, (_, k) => ({
  title: "מבחן " + k, subject: ["הלכה", "תנ״ך", "מדעים"][k % 3], cls: "ו׳" + (k % 4), updated: 1700000000000 + k,
  questions: Array.from({ length: 20 }, (_, i) => question(i, k)),
})) });

function time(fn, runs) {
  for (let i = 0; i < Math.min(5, runs); i++) fn();
  const t = [];
  for (let i = 0; i < runs; i++) {
    const s = process.hrtime.bigint();
    fn();
    t.push(Number(process.hrtime.bigint() - s) / 1e6);
  }
  t.sort((a, b) => a - b);
  return { median: t[Math.floor(runs / 2)], p95: t[Math.floor(runs * 0.95)] };
}

function line(what, r, budget, floor) {
  const ratio = floor ? `  ${(r.median / floor.median).toFixed(1)}× the floor` : "";
  console.log(`${what.padEnd(58)} median ${r.median.toFixed(2).padStart(8)} ms  p95 ${r.p95.toFixed(2).padStart(8)} ms` +
    (budget ? `  budget ${budget} ms ${r.p95 <= budget ? "within" : "OVER"}` : "") + ratio);
}

console.log(`Bank and import on Node ${process.version}, ${os.cpus()[0].model}`);

// The floor of a search: one plain substring test over every folded question, the least that any
// search through all of them pays.
const cold = time(() => Bank.index({ exams: doc.exams.map((e) => Core.exam(e)) }), 5);
const idx = Bank.index(doc);
const strings = [];
for (const e of doc.exams) for (const q of e.questions) strings.push(Bank.folded(q));
const typed = "מברכים לפני";
const prefixes = Array.from(typed, (_, i) => typed.slice(0, i + 1));
let k = 0;
const floor = time(() => { const s = Core.fold(prefixes[k++ % prefixes.length]); let n = 0; for (const f of strings) if (f.indexOf(s) >= 0) n++; return n; }, 400);
k = 0;
const key = time(() => Bank.search(idx, prefixes[k++ % prefixes.length], {}), 400);
k = 0;
const filtered = time(() => Bank.search(idx, prefixes[k++ % prefixes.length], { type: "mc", subject: "תנ״ך" }), 400);
const reopen = time(() => Bank.index(doc), 50);
console.log(`${idx.n} questions in ${doc.exams.length} exams`);
line("every question folded (as the bank first opens)", cold, 0, floor);
line("opening the bank again: the index from kept folds", reopen, 50, floor);
line("one keystroke: the search", key, 50, floor);
line("one keystroke with type and subject filters", filtered, 50, floor);
line("floor: one substring test per folded question", floor);

// A Word exam of about 500 pages: 4000 questions of four options, one bold, with points.
const dir = fs.mkdtempSync(path.join(os.tmpdir(), "tarsilo-bench-"));
const file = path.join(dir, "big.docx");
execFileSync("/usr/bin/python3", ["-c", `
import sys, docx
d = docx.Document()
for i in range(1, 4001):
    d.add_paragraph("%d. שאלה מספר %d על ברכות הנהנין: אדם שלקח בידו פרי שגדל על העץ ורוצה לאכול אותו, מה הוא מברך לפני האכילה? (4 נק׳)" % (i, i))
    for j, o in enumerate(["בורא פרי העץ", "בורא פרי האדמה", "שהכל נהיה בדברו", "בורא מיני מזונות"]):
        p = d.add_paragraph("אבגד"[j] + ". ")
        p.add_run(o).bold = (j == i % 4)
d.save(sys.argv[1])
`, file]);
const b = fs.readFileSync(file);
const buf = b.buffer.slice(b.byteOffset, b.byteOffset + b.length);
const reader = (x) => mammoth.convertToHtml({ arrayBuffer: x }, Import.docxOptions(mammoth)).then((r) => r.value);
// What the page's worker runs: the package checked, then read.
const convert = (x, checked) => Import.docxWork(mammoth, x, checked || (() => {}));

(async () => {
  const runs = 3, whole = [], parts = { check: [], reader: [], recognize: [] };
  let html = "", got = null;
  for (let i = 0; i < runs; i++) {
    let s = performance.now();
    got = await Import.readDocx(buf, convert);
    whole.push(performance.now() - s);
    s = performance.now();
    await Import.unpack(buf);
    parts.check.push(performance.now() - s);
    s = performance.now();
    html = await reader(buf);
    parts.reader.push(performance.now() - s);
    s = performance.now();
    Import.recognize(Import.htmlBlocks(html));
    parts.recognize.push(performance.now() - s);
  }
  const med = (a) => a.slice().sort((x, y) => x - y)[Math.floor(a.length / 2)];
  const n = got.groups[0].items.length;
  const right = got.groups[0].items.filter((it, i) => it.q.correct === (i + 1) % 4).length;
  console.log(`Word exam of ${n} questions (${(b.length / 1024).toFixed(0)} KiB package, ${(html.length / 1048576).toFixed(1)} MB of HTML), ${right} right answers recognised`);
  console.log(`  whole import median ${med(whole).toFixed(0)} ms (budget 5000 ms ${med(whole) <= 5000 ? "within" : "OVER"}); ` +
    `package checks ${med(parts.check).toFixed(0)} ms, Word reader ${med(parts.reader).toFixed(0)} ms, ` +
    `recognition ${med(parts.recognize).toFixed(0)} ms; the reader alone is the floor: ${(med(whole) / med(parts.reader)).toFixed(2)}×`);
  fs.rmSync(dir, { recursive: true, force: true });
})();
