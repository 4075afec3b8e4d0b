// English and Arabic exams written in Word come in with their options, points and keys, and the
// new exam takes the language its text is written in. The Word files are made by python-docx.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { execFileSync } = require("node:child_process");

const ROOT = path.join(__dirname, "..", "..");
const Import = require(path.join(ROOT, "web", "import.js"));
const Core = require(path.join(ROOT, "web", "core.js"));
const mammoth = require(path.join(ROOT, "node_modules", "mammoth", "mammoth.browser.min.js"));
// The Word reader as the page runs it in its worker: the package checked, then read.
const convert = (buf, checked) => Import.docxWork(mammoth, buf, checked);

const FILES = {
  en: ["Unit 4 Quiz", "1. Which word is a noun? (5 points)", "a. run", "b. table", "c. quickly", "d. blue",
    "2. The sun is a star.", "A) True", "B) False", "3. Choose the past tense of \"go\".", "(a) goes", "(b) went", "(c) gone",
    "Answers", "1. b", "2. True", "3. b"],
  ar: ["امتحان في العلوم", "1. ما هو أكبر كوكب في المجموعة الشمسية؟ (10 علامات)", "أ. الأرض", "ب. المشتري", "ج. المريخ", "د. الزهرة",
    "2. الماء يغلي عند 100 درجة.", "أ) صح", "ب) خطأ", "3. كم رجلًا للعنكبوت؟", "أ - ستة", "ب - ثمانية", "ج - عشرة", "هـ) اثنا عشر",
    "الإجابات", "1. ب", "2. صح", "3. ب"]
};

const DIR = fs.mkdtempSync(path.join(os.tmpdir(), "tarsilo-lang-import-"));
test.after(() => fs.rmSync(DIR, { recursive: true, force: true }));
execFileSync("/usr/bin/python3", ["-c", [
  "import docx, json, sys",
  "for name, lines in json.loads(sys.argv[2]).items():",
  "    d = docx.Document()",
  "    d.add_heading(lines[0], 1)",
  "    for t in lines[1:]: d.add_paragraph(t)",
  "    d.save(sys.argv[1] + '/' + name + '.docx')"
].join("\n"), DIR, JSON.stringify(FILES)]);

async function read(name) {
  const b = fs.readFileSync(path.join(DIR, name + ".docx"));
  return Import.readDocx(b.buffer.slice(b.byteOffset, b.byteOffset + b.length), convert, () => {});
}

const items = (r) => r.groups.flatMap((g) => g.items.map((it) => it.q));

test("an English Word exam comes in with its options, points, key and language", async () => {
  const r = await read("en");
  const q = items(r);
  assert.deepEqual(q.map((x) => x.type), ["mc", "tf", "mc"]);
  assert.deepEqual(q[0].options, ["run", "table", "quickly", "blue"]);
  assert.equal(q[0].points, 5);
  assert.equal(q[0].correct, 1, "the key's b");
  assert.equal(q[1].correct, true);
  assert.deepEqual(q[2].options, ["goes", "went", "gone"]);
  assert.equal(q[2].correct, 1);
  const [e] = Import.examsOf(r, {});
  assert.equal(e.lang, "en");
  assert.equal(e.title, "Unit 4 Quiz");
});

test("an Arabic Word exam comes in with its abjad letters, key and language", async () => {
  const r = await read("ar");
  const q = items(r);
  assert.deepEqual(q.map((x) => x.type), ["mc", "tf", "mc"]);
  assert.equal(q[1].correct, true, "the key's صح");
  assert.deepEqual(q[0].options, ["الأرض", "المشتري", "المريخ", "الزهرة"]);
  assert.equal(q[0].points, 10);
  assert.equal(q[0].correct, 1, "the key's ب");
  assert.deepEqual(q[2].options, ["ستة", "ثمانية", "عشرة", "اثنا عشر"]);
  assert.equal(q[2].correct, 1);
  const [e] = Import.examsOf(r, {});
  assert.equal(e.lang, "ar");
});

test("an exam takes the language most of its letters are in", () => {
  const cases = [[["What is 2+2?"], "en"], [["מה זה x?"], "he"], [["ما هو x؟"], "ar"], [["", "12"], "he"],
    [["Read: \"שלום עולם\" and answer"], "en"], [["שאלה על Shakespeare"], "he"]];
  for (const [texts, want] of cases) assert.equal(Core.textLang(texts), want, texts.join(" | "));
  const [he] = Import.examsOf(Import.readText("1. מה בירת ישראל?\nא. ירושלים\nב. חיפה"), {});
  assert.ok(!("lang" in he), "a Hebrew exam stays as it was");
});
