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
    "الإجابات", "1. ب", "2. صح", "3. ب"],
  // Headings with the word for question, and options written on one line.
  enLines: ["Animals", "Question 1 (5 pts)", "Which animal gives milk?", "a. cat   b. dog   c. cow   d. hen",
    "Question 2.", "Which one lays eggs?", "(a) cat (b) dog (c) cow (d) hen", "Answer key: 1-c, 2-d"],
  arLines: ["الحيوانات", "السؤال 1 (5 علامات)", "أي حيوان يعطي الحليب؟", "أ. قط   ب. كلب   ج. بقرة   د. دجاجة",
    "السؤال 2", "أي حيوان يبيض؟", "أ) قط ب) كلب ج) بقرة د) دجاجة", "الإجابات", "1. ج", "2. د"]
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

test("Word exams with question headings and options on one line, in English and in Arabic", async () => {
  for (const [name, lang, opts] of [["enLines", "en", ["cat", "dog", "cow", "hen"]], ["arLines", "ar", ["قط", "كلب", "بقرة", "دجاجة"]]]) {
    const r = await read(name);
    const q = items(r);
    assert.deepEqual(q.map((x) => [x.type, x.options, x.correct]), [["mc", opts, 2], ["mc", opts, 3]], name);
    assert.equal(q[0].points, 5, name);
    const [e] = Import.examsOf(r, {});
    assert.equal(e.lang, lang, name);
    assert.equal(e.title, FILES[name][0], name);
  }
});

test("an exam takes the language most of its letters are in", () => {
  const cases = [[["What is 2+2?"], "en"], [["מה זה x?"], "he"], [["ما هو x؟"], "ar"], [["", "12"], "he"],
    [["Read: \"שלום עולם\" and answer"], "en"], [["שאלה על Shakespeare"], "he"]];
  for (const [texts, want] of cases) assert.equal(Core.textLang(texts), want, texts.join(" | "));
  const [he] = Import.examsOf(Import.readText("1. מה בירת ישראל?\nא. ירושלים\nב. חיפה"), {});
  assert.ok(!("lang" in he), "a Hebrew exam stays as it was");
});

// What the review shows of a question: its type, text, options or pairs, and right answer.
const brief = (r) => items(r).map((x) => {
  const o = { type: x.type, text: x.text };
  if (x.options) o.options = x.options;
  if (x.type === "mc" || x.type === "tf") o.correct = x.correct;
  if (x.type === "fill") o.answer = x.answer;
  return o;
});

test("pasted English and Arabic exams: question headings, options on one line, keys and true or false", () => {
  const animals = ["cat", "dog", "cow", "hen"], ar = ["قط", "كلب", "بقرة", "دجاجة"];
  const cases = [
    { name: "\"Question 1\" on a line of its own", lang: "en",
      text: "Question 1\nWhich word is a noun?\na. run\nb. table\nQuestion 2.\nThe sun is a star.\nA) True\nB) False\nAnswers\n1. b\n2. True",
      want: [{ type: "mc", text: "Which word is a noun?", options: ["run", "table"], correct: 1 },
        { type: "tf", text: "The sun is a star.", correct: true }] },
    { name: "\"Question 1.\" and \"QUESTION 2:\" before the text", lang: "en",
      text: "Question 1. Pick one (5 marks)\na. x\nb. y\nQUESTION 2: Pick again\na. p\nb. q\nAnswer key\n1. a\n2. b",
      want: [{ type: "mc", text: "Pick one", options: ["x", "y"], correct: 0 },
        { type: "mc", text: "Pick again", options: ["p", "q"], correct: 1 }] },
    { name: "\"1)\" numbers with \"a)\" options", lang: "en",
      text: "1) Pick an animal\na) cat\nb) dog\n2) Pick a colour\na) red\nb) blue\nAnswers: 1-b, 2-a",
      want: [{ type: "mc", text: "Pick an animal", options: ["cat", "dog"], correct: 1 },
        { type: "mc", text: "Pick a colour", options: ["red", "blue"], correct: 0 }] },
    { name: "Latin options on one line", lang: "en",
      text: "1. Pick an animal\na. cat  b. dog  c. cow  d. hen\nAnswers\n1. c",
      want: [{ type: "mc", text: "Pick an animal", options: animals, correct: 2 }] },
    { name: "Latin options in brackets on one line", lang: "en",
      text: "1. Pick an animal\n(a) cat (b) dog (c) cow (d) hen",
      want: [{ type: "mc", text: "Pick an animal", options: animals, correct: 0 }] },
    { name: "capital options on one line", lang: "en",
      text: "1. Pick an animal\nA) cat B) dog C) cow D) hen\nAnswers\n1. D",
      want: [{ type: "mc", text: "Pick an animal", options: animals, correct: 3 }] },
    { name: "true or false written in the question, fill in, a closing line", lang: "en",
      text: "Name: ____\nUnit 4 Quiz\n1. The sun is a star. (True / False)\n2. True or False: Water boils at 50 degrees.\n3. Fill in: The capital of France is ____.\nGood luck!\nAnswer key\n1. T\n2. F\n3. Paris",
      want: [{ type: "tf", text: "The sun is a star.", correct: true },
        { type: "tf", text: "Water boils at 50 degrees.", correct: false },
        { type: "fill", text: "The capital of France is ____.", answer: "Paris" }] },
    { name: "\"السؤال 1\" on a line of its own", lang: "ar",
      text: "السؤال 1\nما هو الحيوان الأليف؟\nأ. قط\nب. أسد\nالسؤال 2:\nالشمس نجم.\nأ) صح\nب) خطأ\nالإجابات\n1. أ\n2. صح",
      want: [{ type: "mc", text: "ما هو الحيوان الأليف؟", options: ["قط", "أسد"], correct: 0 },
        { type: "tf", text: "الشمس نجم.", correct: true }] },
    { name: "Arabic options on one line, a bare alef and ha", lang: "ar",
      text: "سؤال رقم 1: اختر حيوانًا\nا) قط  ب) كلب  ج) بقرة  د) دجاجة  ه) حصان\nمفتاح الإجابات: 1. ه",
      want: [{ type: "mc", text: "اختر حيوانًا", options: ar.concat("حصان"), correct: 4 }] },
    { name: "Arabic options on one line with full stops", lang: "ar",
      text: "1. اختر حيوانًا\nأ. قط ب. كلب ج. بقرة د. دجاجة\nالإجابات\n1. ج",
      want: [{ type: "mc", text: "اختر حيوانًا", options: ar, correct: 2 }] },
    { name: "Arabic true or false in the question, a key on one line with Arabic commas", lang: "ar",
      text: "امتحان العلوم\n1. الشمس نجم. (صح / خطأ)\n2. صح أم خطأ: الماء يغلي عند 50 درجة.\nبالتوفيق!\nالإجابات: 1. صح، 2. خطأ",
      want: [{ type: "tf", text: "الشمس نجم.", correct: true }, { type: "tf", text: "الماء يغلي عند 50 درجة.", correct: false }] },
    { name: "Hebrew options on one line, as before", lang: undefined,
      text: "שאלה 1\nמה בירת ישראל?\nא. חיפה  ב. ירושלים  ג. אילת\nתשובות\n1. ב",
      want: [{ type: "mc", text: "מה בירת ישראל?", options: ["חיפה", "ירושלים", "אילת"], correct: 1 }] },
  ];
  for (const c of cases) {
    const r = Import.readText(c.text);
    assert.deepEqual(brief(r), c.want, c.name);
    const [e] = Import.examsOf(r, {});
    assert.equal(e.lang, c.lang, c.name + ": the exam's language");
  }
});

test("GIFT and Moodle XML in English and Arabic give exams in their language", () => {
  // The page reads XML with the browser's parser; these texts are well formed, so the stand-in needs no errors.
  const Parser = require(path.join(ROOT, "node_modules", "@xmldom", "xmldom")).DOMParser;
  const cases = [
    ["GIFT in English", "en", () => Import.readText("::Q1::Which planet is the largest? {=Jupiter ~Mars ~Venus}\n\n::Q2::The sun is a star. {TRUE}")],
    ["GIFT in Arabic", "ar", () => Import.readText("::س1::ما هو أكبر كوكب؟ {=المشتري ~المريخ ~الزهرة}\n\n::س2::الشمس نجم. {T}")],
    ["Moodle XML in English", "en", () => Import.readMoodle("<quiz><question type=\"multichoice\"><questiontext><text>Which planet is the largest?</text></questiontext>" +
      "<answer fraction=\"0\"><text>Mars</text></answer><answer fraction=\"100\"><text>Jupiter</text></answer></question></quiz>", Parser)],
    ["Moodle XML in Arabic", "ar", () => Import.readMoodle("<quiz><question type=\"multichoice\"><questiontext><text>ما هو أكبر كوكب؟</text></questiontext>" +
      "<answer fraction=\"0\"><text>المريخ</text></answer><answer fraction=\"100\"><text>المشتري</text></answer></question></quiz>", Parser)],
  ];
  for (const [name, lang, read] of cases) {
    const r = read(), q = items(r);
    assert.equal(q[0].type, "mc", name);
    assert.equal(q[0].options[q[0].correct], lang === "en" ? "Jupiter" : "المشتري", name);
    const [e] = Import.examsOf(r, {});
    assert.equal(e.lang, lang, name);
    // Nothing names the exam, and its title prints on the sheets: it is named in its language.
    assert.equal(e.title, lang === "en" ? "Exam" : "امتحان", name + ": the title");
    assert.equal(Import.examsOf(r, {}, "unit 4")[0].title, "unit 4", name + ": a file's name stays");
  }
});
