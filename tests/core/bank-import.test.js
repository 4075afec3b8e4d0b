// Import of exams: Word files made by python-docx and read by the same Word reader the page
// carries, pasted text, GIFT and Moodle XML texts written from those formats' documentation, and
// the refusals of hostile files. Each case is an input against the questions it must give.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { execFileSync } = require("node:child_process");

const ROOT = path.join(__dirname, "..", "..");
const Import = require(path.join(ROOT, "web", "import.js"));
const Texts = require(path.join(ROOT, "web", "texts.js"));
const { rawZip, zip64 } = require("./zips.js");
const mammoth = require(path.join(ROOT, "node_modules", "mammoth", "mammoth.browser.min.js"));
const { DOMParser: XmlDom } = require(path.join(ROOT, "node_modules", "@xmldom", "xmldom"));

// The page reads XML with the browser's parser; Node's stand-in reports errors the same way, as a
// document that holds a parsererror element.
class Parser {
  parseFromString(s, type) {
    let bad = false;
    const doc = new XmlDom({ errorHandler: { warning() {}, error() { bad = true; }, fatalError() { bad = true; } } })
      .parseFromString(s, type);
    if (bad) return new XmlDom().parseFromString("<parsererror/>", type);
    return doc;
  }
}

const DIR = fs.mkdtempSync(path.join(os.tmpdir(), "tarsilo-import-"));
execFileSync("/usr/bin/python3", [path.join(__dirname, "bank-fixtures.py"), DIR]);
test.after(() => fs.rmSync(DIR, { recursive: true, force: true }));

function bytes(file) {
  const b = fs.readFileSync(file);
  return b.buffer.slice(b.byteOffset, b.byteOffset + b.length);
}

// Gives the members of a review's questions that a teacher sees, without the fresh ids.
function shown(r) {
  return r.groups.map((g) => ({
    title: g.title,
    items: g.items.map((it) => {
      const q = { ...it.q };
      delete q.id;
      if (q.type === "mc" && q.keep === false) delete q.keep;
      if (q.points === 0) delete q.points;
      if (q.type === "open" && q.answer === "") delete q.answer;
      if (q.type === "fill" && q.answer === "") delete q.answer;
      if (q.img) q.img = PICTURE[q.img] || "another picture";
      if (q.oimg) q.oimg = q.oimg.map((u) => u && (PICTURE[u] || "another picture"));
      const g = Object.keys(it.guess).sort();
      if (g.length) q.guessed = g;
      if (it.notes.length) q.notes = it.notes;
      return q;
    }),
  }));
}

const PIC = Texts.impPic;
// The pictures the fixtures hold, by the name the cases give them.
const PICTURE = Object.fromEntries(["dot", "red", "blue"].map((n) => {
  const f = path.join(DIR, n + ".png");
  return fs.existsSync(f) ? ["data:image/png;base64," + fs.readFileSync(f).toString("base64"), n] : [n, n];
}));
// The package check and the Word reader as the page's worker runs them, with the import's own options.
const convert = (buf, checked) => Import.docxWork(mammoth, buf, checked);

test("Word exams give their questions, marks, points, tables, pictures and key", async (t) => {
  const cases = [
    {
      file: "typed.docx",
      want: [{
        title: "מבחן בהיסטוריה",
        items: [
          { type: "mc", text: "מי היה ראש הממשלה הראשון?", points: 10, options: ["גולדה מאיר", "דוד בן גוריון", "משה שרת", "לוי אשכול"], correct: 1 },
          { type: "tf", text: "ירושלים היא בירת ישראל.", points: 5, correct: true },
          { type: "fill", text: "מלחמת ששת הימים פרצה בשנת _______.", answer: "1967" },
          { type: "match", text: "התאימו כל אירוע לשנה שלו:", pairs: [["קום המדינה", "1948"], ["מלחמת יום כיפור", "1973"], ["הסכם השלום עם מצרים", "1979"]] },
          { type: "open", text: "הסבירו במילים שלכם מהי דמוקרטיה.", points: 20, lines: 3, img: "dot" },
          { type: "mc", text: "איזו עיר שוכנת על חוף הים התיכון?", options: ["ירושלים", "חיפה", "באר שבע"], correct: 1 },
          { type: "mc", text: "מה בירת צרפת?", options: ["לונדון", "פריז"], correct: 1 },
          { type: "mc", text: "כמה רגליים יש לעכביש?", options: ["6", "8"], correct: 1 },
          { type: "mc", text: "מה צבע השמיים?", options: ["כחול", "ירוק"], correct: 0 },
        ],
      }],
    },
    {
      file: "auto.docx",
      want: [{
        title: "בוחן בטבע",
        items: [
          { type: "mc", text: "איזה בעל חיים הוא יונק?", options: ["כריש", "לווייתן", "תמנון"], correct: 1 },
          { type: "tf", text: "לצמחים יש שורשים.", correct: true, guessed: ["correct"] },
          { type: "open", text: "תארו את מחזור המים.", lines: 2 },
        ],
      }],
    },
    {
      file: "letter.docx",
      want: [{
        title: "",
        items: ["הורים יקרים,", "ביום שלישי נצא לטיול שנתי.", "נא להביא כובע ומים."].map((text) =>
          ({ type: "open", text, lines: 4, guessed: ["type"] })),
      }],
    },
  ];
  for (const c of cases) {
    await t.test(c.file, async () => {
      const stages = [];
      const r = await Import.readDocx(bytes(path.join(DIR, c.file)), convert, (st) => stages.push(st));
      assert.equal(r.error, undefined, c.file + ": " + r.error);
      // The page scales each picture as the editor does; here they are kept as they came.
      await Import.placePictures(r, (u) => Promise.resolve(u));
      assert.deepEqual(stages, ["check", "read", "find"], "each step is told as it starts");
      assert.deepEqual(shown(r), c.want, c.file);
    });
  }
});

// LibreOffice's own copy of a document, as a teacher who saves from it brings one.
function libreOffice(file) {
  const out = path.join(DIR, "lo");
  execFileSync("soffice", ["--headless", "--norestore", "-env:UserInstallation=file://" + path.join(DIR, "lo-profile"),
    "--convert-to", "docx:MS Word 2007 XML", "--outdir", out, file], { stdio: "ignore", timeout: 120000 });
  return path.join(out, path.basename(file));
}

test("Word files as teachers make them: complex-script bold, colour, a key, header rows, pictures, direction marks", async (t) => {
  const want = [
    { type: "mc", text: "כמה זה 3 פחות 5?", options: ["-2", "2", "8"], correct: 0 },
    { type: "mc", text: "איזו צורה אדומה?", options: ["", ""], correct: 0, img: "red", oimg: ["blue", "red"], guessed: ["correct"] },
    { type: "tf", text: "0 הוא מספר זוגי.", correct: true },
    { type: "mc", text: "מה גדול יותר?", options: ["1/2", "1/3"], correct: 0 },
    { type: "fill", text: "כמה זה 4 ועוד 5? _______", answer: "9" },
    { type: "mc", text: "מה בירת איטליה?", options: ["רומא", "מילאנו"], correct: 1, notes: [Texts.impKeyMark] },
    { type: "mc", text: "כמה צלעות למשולש?", options: ["4", "3"], correct: 1 },
    { type: "match", text: "התאימו כל מושג להגדרה שלו:", pairs: [["ישר", "קו שאין לו סוף"], ["קטע", "חלק של ישר"]] },
    { type: "match", text: "התאימו:", pairs: [["משולש", "3"], ["ריבוע", "4"]] },
    { type: "mc", text: "מה בירת יפן?", options: ["טוקיו", "בייג'ינג"], correct: 0, guessed: ["correct"] },
  ];
  const python = path.join(DIR, "teacher.docx");
  for (const [name, file] of [["python-docx", python], ["LibreOffice", libreOffice(python)]]) {
    await t.test(name, async () => {
      const r = await Import.readDocx(bytes(file), convert);
      assert.equal(r.error, undefined, r.error);
      await Import.placePictures(r, (u) => Promise.resolve(u));
      assert.deepEqual(shown(r)[0].items, want);
      const from = {};
      r.groups[0].items.forEach((it) => { if (it.from) from[it.from] = (from[it.from] || 0) + 1; });
      assert.deepEqual(from, { key: 4, mark: 2, guess: 2 }, "where the right answers came from");
      // The stored exam keeps the mark on every answer that was guessed or disputed, and nowhere else.
      const [exam] = Import.examsOf(r, {}, "");
      assert.deepEqual(exam.questions.map((q, i) => q.check ? i + 1 : 0).filter(Boolean), [2, 6, 10]);
      assert.equal(exam.questions[1].img, Object.keys(PICTURE).find((u) => PICTURE[u] === "red"));
      assert.ok(exam.questions.every((q) => !/[\u200e\u200f\u202a-\u202e\u2066-\u2069\u061c]/.test(JSON.stringify(q))), "no direction marks are kept");
    });
  }
});

test("pasted text is recognised as a Word exam is", () => {
  const cases = [
    {
      name: "letters, an asterisk on the right answer, points in words",
      text: "1. כמה זה 2+2? 5 נקודות\nא. 3\nב. *4\nג. 5\n\n2. מה הצבע של הדשא?\na. red\nb. green*",
      want: [
        { type: "mc", text: "כמה זה 2+2?", points: 5, options: ["3", "4", "5"], correct: 1 },
        { type: "mc", text: "מה הצבע של הדשא?", options: ["red", "green"], correct: 1 },
      ],
    },
    {
      name: "questions numbered 1) with options numbered 1.",
      text: "1) איזה מספר זוגי?\n1. 3\n2. 4*\n2) איזה מספר אי-זוגי?\n1. 7\n2. 8",
      want: [
        { type: "mc", text: "איזה מספר זוגי?", options: ["3", "4"], correct: 1 },
        { type: "mc", text: "איזה מספר אי-זוגי?", options: ["7", "8"], correct: 0, guessed: ["correct"] },
      ],
    },
    {
      name: "questions written as שאלה N with numbered options",
      text: "שאלה 1: מה בירת ישראל?\n1. תל אביב\n2. ירושלים *\nשאלה 2: השלימו: ירושלים נמצאת ב___ (4 נק׳)",
      want: [
        { type: "mc", text: "מה בירת ישראל?", options: ["תל אביב", "ירושלים"], correct: 1 },
        { type: "fill", text: "ירושלים נמצאת ב___", points: 4 },
      ],
    },
    {
      name: "true or false in the text and as options, with a key at the end",
      text: "1. השמש היא כוכב. (נכון / לא נכון)\n2. הירח עשוי גבינה.\nא. נכון\nב. לא נכון\n3. מי כתב את התנ\"ך?\n\n\n\nתשובות:\n1-לא נכון, 2-לא נכון\n3. משה",
      want: [
        { type: "tf", text: "השמש היא כוכב.", correct: false },
        { type: "tf", text: "הירח עשוי גבינה.", correct: false },
        { type: "open", text: "מי כתב את התנ\"ך?", lines: 3, answer: "משה" },
      ],
    },
    {
      name: "a key table at the end, rows of number and answer",
      blocks: [
        ...Import.textBlocks("1. כמה זה 1+1?\nא. 1\nב. 2\n2. השמים ירוקים. נכון / לא נכון\n3. בירת צרפת היא ____"),
        { rows: [["שאלה", "תשובה"], ["1", "ב"], ["2", "לא נכון"], ["3", "פריז"]] },
      ],
      want: [
        { type: "mc", text: "כמה זה 1+1?", options: ["1", "2"], correct: 1 },
        { type: "tf", text: "השמים ירוקים.", correct: false },
        { type: "fill", text: "בירת צרפת היא ____", answer: "פריז" },
      ],
    },
    {
      name: "options laid out in a table, a matching table with its header",
      blocks: [
        ...Import.textBlocks("1. איזה מספר ראשוני?"),
        { rows: [["א. 4", "ב. 6"], ["ג. 7 *", "ד. 9"]] },
        ...Import.textBlocks("2. התאימו"),
        { rows: [["טור א׳", "טור ב׳"], ["כלב", "נובח"], ["חתול", "מיילל"]] },
      ],
      want: [
        { type: "mc", text: "איזה מספר ראשוני?", options: ["4", "6", "7", "9"], correct: 2 },
        { type: "match", text: "התאימו", pairs: [["כלב", "נובח"], ["חתול", "מיילל"]] },
      ],
    },
    {
      name: "a key table laid out across: numbers over answers",
      blocks: [
        ...Import.textBlocks("1. כמה זה 1+1?\nא. 1\nב. 2\nג. 3\n2. כמה זה 2+1?\nא. 1\nב. 2\nג. 3"),
        { rows: [["1", "2"], ["ב", "ג"]] },
      ],
      want: [
        { type: "mc", text: "כמה זה 1+1?", options: ["1", "2", "3"], correct: 1 },
        { type: "mc", text: "כמה זה 2+1?", options: ["1", "2", "3"], correct: 2 },
      ],
    },
    {
      name: "a question that runs over two lines, options over two lines",
      text: "1. קראו את הקטע:\nהיה היה מלך.\nמי היה בקטע?\nא. מלך\nשל ממלכה\nב. מלכה",
      want: [
        { type: "mc", text: "קראו את הקטע:\nהיה היה מלך.\nמי היה בקטע?", options: ["מלך של ממלכה", "מלכה"], correct: 0, guessed: ["correct"] },
      ],
    },
    {
      name: "options on one line, a number with a decimal point, the closing line",
      text: "1. כמה זה 1+2?\nא. 2   ב. *3   ג) 4\n2. אורך המגרש:\n3.5 מטר או יותר?\nא. כן\nב. לא\nבהצלחה!",
      want: [
        { type: "mc", text: "כמה זה 1+2?", options: ["2", "3", "4"], correct: 1 },
        { type: "mc", text: "אורך המגרש:\n3.5 מטר או יותר?", options: ["כן", "לא"], correct: 0, guessed: ["correct"] },
      ],
    },
    {
      name: "Word's HTML: options on one line with a bold one, a heading between parts, footnotes",
      blocks: Import.htmlBlocks("<h1>מבחן</h1><p>1. מה גדול יותר?<sup><a href=\"#footnote-1\" id=\"footnote-ref-1\">[1]</a></sup></p>" +
        "<p>א. 1 ב. <strong>7</strong> ג. 3</p><h2>חלק ב</h2><p>2. הסבירו.</p><p></p>" +
        "<ol><li id=\"footnote-1\"><p>הערה של הכותב <a href=\"#footnote-ref-1\">↑</a></p></li></ol>"),
      want: [
        { type: "mc", text: "מה גדול יותר?", options: ["1", "7", "3"], correct: 1 },
        { type: "open", text: "הסבירו.", lines: 1 },
      ],
    },
    {
      name: "options after a letter and a dash, a check mark, points in square brackets, a letter prefix that is no option",
      text: "1. מה בירת יפן? [3 נק׳]\nא - בייג׳ינג\nב - טוקיו ✓\n2. מתי קמה המדינה?\nב-1948 היא קמה, נכון?\nא. כן\nב. לא ✔",
      want: [
        { type: "mc", text: "מה בירת יפן?", points: 3, options: ["בייג׳ינג", "טוקיו"], correct: 1 },
        { type: "mc", text: "מתי קמה המדינה?\nב-1948 היא קמה, נכון?", options: ["כן", "לא"], correct: 1 },
      ],
    },
    {
      name: "Word's HTML: a question and its options in one paragraph, split by line breaks",
      blocks: Import.htmlBlocks("<p>1. מה צבע הדם?<br />א. כחול<br />ב. <u>אדום</u><br />ג. ירוק</p>"),
      want: [{ type: "mc", text: "מה צבע הדם?", options: ["כחול", "אדום", "ירוק"], correct: 1 }],
    },
    {
      name: "text that is no exam",
      text: "רשימת קניות\nלחם\nחלב",
      want: ["רשימת קניות", "לחם", "חלב"].map((text) => ({ type: "open", text, lines: 4, guessed: ["type"] })),
    },
  ];
  for (const c of cases) {
    const r = c.blocks ? Import.recognize(c.blocks) : Import.readText(c.text);
    assert.deepEqual(shown(r).flatMap((g) => g.items), c.want, c.name);
  }
});

const GIFT = `// question: 1 name: Grants tomb
::Grants tomb::Who is buried in Grant's tomb in New York City? {
=Grant
~No one
#Was true for 12 years
~Napoleon
~Churchill
~Mother Teresa
}

$CATEGORY: $course$/top/Geography

// true/false
::TrueStatement about Grant::Grant was buried in a tomb in New York City.{T}

The sun rises in the West.{FALSE#Never.}

Two plus two equals {=four =4}.

Write a short biography of Dag Hammarskjöld. {}

Match the following countries with their corresponding capitals. {
=Canada -> Ottawa
=Italy -> Rome
=Japan -> Tokyo
}

Mahatma Gandhi's birthday is an Indian holiday on {~15th ~3rd =2nd} of October.

When was Ulysses S. Grant born?{#1822:5}

What two people are entombed in Grant's tomb? {
~%-100%No one
~%50%Grant
~%50%Grant's wife
}

[html]Which is <b>bigger</b>? 1 \\{or\\} 2 {=2 ~1}

Broken {=a ~b

Is this after the broken one? {TRUE}

::Essay::Explain. {####Because it is so.}

::Formula::Solve $$\\\\frac\\{1\\}\\{2\\} \\= x$$ {=x\\=0.5 ~x\\=2}
`;

test("GIFT gives its questions by type, categories as exam titles, and skips what it cannot keep", () => {
  const r = Import.readGift(GIFT);
  assert.deepEqual(shown(r), [
    { title: "", items: [
      { type: "mc", text: "Who is buried in Grant's tomb in New York City?", options: ["Grant", "No one", "Napoleon", "Churchill", "Mother Teresa"], correct: 0 },
    ] },
    { title: "Geography", items: [
      { type: "tf", text: "Grant was buried in a tomb in New York City.", correct: true },
      { type: "tf", text: "The sun rises in the West.", correct: false },
      { type: "fill", text: "Two plus two equals ___ .", answer: "four", notes: [Texts.impMoreAns] },
      { type: "open", text: "Write a short biography of Dag Hammarskjöld.", lines: 4 },
      { type: "match", text: "Match the following countries with their corresponding capitals.", pairs: [["Canada", "Ottawa"], ["Italy", "Rome"], ["Japan", "Tokyo"]] },
      { type: "mc", text: "Mahatma Gandhi's birthday is an Indian holiday on ___ of October.", options: ["15th", "3rd", "2nd"], correct: 2 },
      { type: "mc", text: "What two people are entombed in Grant's tomb?", options: ["No one", "Grant", "Grant's wife"], correct: 1, guessed: ["correct"], notes: [Texts.impMulti] },
      { type: "mc", text: "Which is bigger? 1 {or} 2", options: ["2", "1"], correct: 0 },
      { type: "tf", text: "Is this after the broken one?", correct: true },
      { type: "open", text: "Explain.", lines: 4, answer: "Because it is so." },
      { type: "mc", text: "Solve $$\\frac{1}{2} = x$$", options: ["x=0.5", "x=2"], correct: 0 },
    ] },
  ]);
  assert.deepEqual(r.skipped.map((s) => s.reason), [Texts.impNumeric, Texts.impBraces]);
});

test("GIFT read where it stands: comments inside a question, CRLF, blank lines of other spaces, runs of backslashes", () => {
  const src = "\uFEFF// head\r\n$CATEGORY: $course$/top/כימיה\r\n\r\n" +
    "::A\\:: name::Question one\r\n// a note\r\n{=yes ~no}\r\n\u00a0\t\r\n" +
    "Two \\\\{=a ~b}\n\n" +
    "Three \\\\\\{ still text {TRUE}\n  \u2003\n" +
    "  // not a comment inside braces? {\n// kept\n=x ~y}\n\n" +
    "Four {=a ~b\\ }\n";
  const r = Import.readGift(src);
  assert.deepEqual(shown(r), [
    { title: "כימיה", items: [
      { type: "mc", text: "Question one", options: ["yes", "no"], correct: 0 },
      { type: "mc", text: "Two \\", options: ["a", "b"], correct: 0 },
      { type: "tf", text: "Three \\{ still text", correct: true },
      // The backslash that ends the block escapes nothing, so the last answer keeps it.
      { type: "mc", text: "Four", options: ["a", "b\\"], correct: 0 },
    ] },
  ]);
  assert.deepEqual(r.skipped.map((s) => s.reason), [Texts.impNoAnswers]);
});

test("a GIFT question reads the same whether it stands alone or after a comment line", () => {
  // A comment line before a question sends its piece of the text through the line walk, where a
  // piece without one is taken whole: both must give the same review.
  let seed = 11;
  const rnd = () => ((seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648);
  const bits = ["::n::", "{", "}", "=", "~", "#", "####", "->", "%50%", "%-25%", "[html]", "[plain]", "\\", "\\{", "\\=",
    "TRUE", "F", "<b>x</b>", "&amp;", "\n", "\n\t", "\n\n", " \n\u00a0\n", "\n\u2028\n", "\r\n", " ", "שאלה", "word", "$CATEGORY: a/b\n"];
  const noIds = (r) => JSON.stringify(r, (k, v) => (k === "id" ? undefined : v));
  for (let i = 0; i < 3000; i++) {
    let t = "";
    const n = 1 + Math.floor(rnd() * 40);
    for (let k = 0; k < n; k++) t += bits[Math.floor(rnd() * bits.length)];
    const commented = t.replace(/\n\s*\n/g, (m) => m + "// note\n");
    assert.equal(noIds(Import.readGift(commented)), noIds(Import.readGift(t)), JSON.stringify(t));
  }
});

const MOODLE = `<?xml version="1.0" encoding="UTF-8"?>
<quiz>
  <question type="category"><category><text>$course$/top/Science/Physics</text></category></question>
  <question type="multichoice">
    <name><text>Speed</text></name>
    <questiontext format="html"><text><![CDATA[<p>What is the speed of <b>light</b>?</p><p>Choose&nbsp;one.</p>]]></text></questiontext>
    <defaultgrade>5</defaultgrade>
    <single>true</single><shuffleanswers>0</shuffleanswers>
    <answer fraction="0" format="html"><text>100 km/h</text></answer>
    <answer fraction="100" format="html"><text><![CDATA[<p>300,000 km/s</p>]]></text></answer>
  </question>
  <question type="truefalse">
    <name><text>Earth</text></name>
    <questiontext format="moodle_auto_format"><text>The earth is flat: $$r = \\infty$$ &lt; 1</text></questiontext>
    <answer fraction="0"><text>true</text></answer>
    <answer fraction="100"><text>false</text></answer>
  </question>
  <question type="shortanswer">
    <name><text>Gas</text></name>
    <questiontext format="html"><text>Water boils at ___ degrees.</text></questiontext>
    <defaultgrade>2.5</defaultgrade>
    <answer fraction="100"><text>100</text></answer>
  </question>
  <question type="essay">
    <name><text>Gravity</text></name>
    <questiontext format="html"><text>Explain gravity &amp; mass.</text></questiontext>
    <responsefieldlines>10</responsefieldlines>
    <graderinfo format="html"><text>Mass attracts mass.</text></graderinfo>
  </question>
  <question type="category"><category><text>$course$/Chemistry</text></category></question>
  <question type="matching">
    <name><text>Symbols</text></name>
    <questiontext format="html"><text>Match the symbols.</text></questiontext>
    <subquestion format="html"><text>Iron</text><answer><text>Fe</text></answer></subquestion>
    <subquestion format="html"><text>Gold</text><answer><text>Au</text></answer></subquestion>
    <subquestion format="html"><text></text><answer><text>Ag</text></answer></subquestion>
  </question>
  <question type="numerical">
    <name><text>Atoms</text></name>
    <questiontext format="html"><text>How many?</text></questiontext>
  </question>
  <question type="description">
    <name><text>Intro</text></name>
    <questiontext format="html"><text>Read this.</text></questiontext>
  </question>
</quiz>`;

test("Moodle XML gives its questions by type and skips the kinds the program has not", () => {
  const r = Import.readMoodle(MOODLE, Parser);
  assert.deepEqual(shown(r), [
    { title: "Physics", items: [
      { type: "mc", text: "What is the speed of light?\nChoose one.", points: 5, options: ["100 km/h", "300,000 km/s"], correct: 1, keep: true },
      { type: "tf", text: "The earth is flat: $$r = \\infty$$ < 1", correct: false },
      { type: "fill", text: "Water boils at ___ degrees.", points: 2.5, answer: "100" },
      { type: "open", text: "Explain gravity & mass.", lines: 10, answer: "Mass attracts mass." },
    ] },
    { title: "Chemistry", items: [
      { type: "match", text: "Match the symbols.", pairs: [["Iron", "Fe"], ["Gold", "Au"], ["", "Ag"]] },
    ] },
  ]);
  assert.deepEqual(r.skipped.map((s) => [s.title, s.reason]), [
    ["Atoms", Texts.impKind + Texts.impKinds.numerical], ["Intro", Texts.impKind + Texts.impKinds.description],
  ]);
});

test("XML that declares a document type or entities is refused before it is parsed", () => {
  let parsed = 0;
  class Counting extends Parser { parseFromString(s, t) { parsed++; return super.parseFromString(s, t); } }
  const cases = [
    ['<?xml version="1.0"?><!DOCTYPE quiz [<!ENTITY x "boom">]><quiz>&x;</quiz>', Texts.impEntities],
    ['<?xml version="1.0"?><!DOCTYPE quiz SYSTEM "file:///etc/passwd"><quiz/>', Texts.impEntities],
    ['<?xml version="1.0"?><quiz><question type="essay">', Texts.impBadXml],
    ['<?xml version="1.0"?><html/>', Texts.impBadXml],
  ];
  for (const [xml, want] of cases) assert.equal(Import.readMoodle(xml, Counting).error, want, xml);
  assert.equal(parsed, 2, "only the two texts without declarations reach the parser");
});

test("ten thousand Moodle questions come in as exams of at most 200 questions", () => {
  let xml = '<?xml version="1.0"?><quiz><question type="category"><category><text>$course$/Big</text></category></question>';
  for (let i = 0; i < 10000; i++) {
    xml += `<question type="truefalse"><name><text>q${i}</text></name><questiontext format="html"><text>Statement ${i}</text></questiontext>` +
      `<answer fraction="${i % 2 ? 0 : 100}"><text>true</text></answer><answer fraction="${i % 2 ? 100 : 0}"><text>false</text></answer></question>`;
  }
  const r = Import.readMoodle(xml + "</quiz>", Parser);
  assert.equal(r.groups[0].items.length, 10000);
  assert.equal(r.groups[0].items[9999].q.text, "Statement 9999");
  assert.equal(r.groups[0].items[9999].q.correct, false);
  r.groups[0].items[5].drop = true;
  const exams = Import.examsOf(r, { school: "שבילים", teacher: "רחל" });
  assert.equal(exams.length, 50);
  assert.deepEqual(exams.map((e) => e.questions.length), [...Array(49).fill(200), 199]);
  assert.equal(exams[0].title, "Big");
  assert.equal(exams[1].title, "Big (2)");
  assert.equal(exams[0].school, "שבילים");
  assert.equal(exams[0].questions[5].text, "Statement 6", "the dropped question is not added");
  assert.equal(new Set(exams.flatMap((e) => e.questions.map((q) => q.id))).size, 9999, "every question gets an id of its own");
});

// Writes a ZIP package with python's zipfile: names to contents, each deflated.
function zip(parts) {
  const file = path.join(DIR, "z" + Math.random().toString(36).slice(2) + ".zip");
  execFileSync("/usr/bin/python3", ["-c", `
import sys, zipfile, json
parts = json.loads(sys.argv[2])
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    for name, part in parts.items():
        z.writestr(name, part["text"] if "text" in part else b"\\0" * part["zeros"])
`, file, JSON.stringify(parts)]);
  return bytes(file);
}

test("a package that is no ZIP, a ZIP bomb and a part with a document type are refused", async () => {
  const doc = '<?xml version="1.0"?><w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body/></w:document>';
  const cases = [
    ["text named .docx", new TextEncoder().encode("just text, not a package").buffer, "zip"],
    ["empty", new ArrayBuffer(0), "zip"],
    ["a part of 51 MB", zip({ "word/document.xml": { text: doc }, "word/media/big.bin": { zeros: 51 * 1024 * 1024 } }), "big"],
    ["a part with a document type", zip({ "word/document.xml": { text: '<?xml version="1.0"?><!DOCTYPE d [<!ENTITY a "aaaa">]><d>&a;</d>' } }), "entities"],
    ["a part of 49 MB", zip({ "word/document.xml": { text: doc }, "word/media/ok.bin": { zeros: 49 * 1024 * 1024 } }), undefined],
  ];
  for (const [name, buf, want] of cases) assert.equal((await Import.unpack(buf.slice(0))).error, want, name);
  // The Word reader never sees a refused package.
  let read = 0;
  const stages = [];
  const r = await Import.readDocx(cases[2][1], (buf, checked) => Import.unpack(buf).then((u) => {
    if (u.error) return u;
    checked();
    read++;
    return { html: "" };
  }), (st) => stages.push(st));
  assert.equal(r.error, Texts.impTooBig);
  assert.equal(read, 0);
  assert.deepEqual(stages, ["check"]);
  // A reader that gives up past its time says so; any other failure reads as a file that is no Word file.
  const slow = await Import.readDocx(cases[4][1], () => Promise.reject(new Error(Texts.impSlow)));
  assert.equal(slow.error, Texts.impSlow);
  const broken = await Import.readDocx(cases[4][1], () => Promise.reject(new Error("whatever")));
  assert.equal(broken.error, Texts.impNotZip);
});

test("the check reads the directory the Word reader reads, and caps the parts, their sizes and their total", { timeout: 120000 }, async () => {
  const doc = Buffer.from('<?xml version="1.0"?><w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body/></w:document>');
  const zeros = Buffer.alloc(49 * 1024 * 1024);
  const deep = 100000;
  const deepDoc = Buffer.from('<?xml version="1.0"?><w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>' +
    "<w:sdt><w:sdtContent>".repeat(deep) + "<w:p><w:r><w:t>x</w:t></w:r></w:p>" + "</w:sdtContent></w:sdt>".repeat(deep) + "</w:body></w:document>");
  const types = Buffer.from('<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="xml" ContentType="application/xml"/><Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>');
  const rels = Buffer.from('<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="r1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>');
  const word = (d) => [{ name: "[Content_Types].xml", data: types }, { name: "_rels/.rels", data: rels }, { name: "word/document.xml", data: d }];
  const cases = [
    ["a plain package", rawZip(word(doc)), undefined],
    ["ZIP64 records that agree with the classic ones", rawZip(word(doc), zip64({}, 3)), undefined],
    // The classic end says "see ZIP64" for its count; the ZIP64 record names another directory.
    ["ZIP64 records that name another directory", rawZip(word(doc), zip64({ count: 2 }, 0xFFFF)), Texts.impNotZip],
    ["a ZIP64 file split over disks", rawZip(word(doc), zip64({ disk: 1 }, 0xFFFF)), Texts.impNotZip],
    ["a wide bomb: 100 parts of 49 MB", rawZip(word(doc).concat(Array.from({ length: 100 }, (_, i) => ({ name: "word/media/z" + i + ".bin", data: zeros, deflate: true })))), Texts.impTooBig],
    ["20,000 stored parts", rawZip(Array.from({ length: 20000 }, (_, i) => ({ name: "p" + i + ".xml", data: Buffer.from("<a/>") }))), Texts.impTooBig],
    ["a deep bomb: elements nested 100,000 deep", rawZip(word(deepDoc).map((e) => ({ ...e, deflate: true }))), Texts.impNotZip],
  ];
  for (const [name, buf, want] of cases) {
    const r = await Import.readDocx(buf, convert);
    assert.equal(r.error, want, name);
  }
  // A stored part past the cap is refused by its size, as a deflated one is by what it inflates to.
  assert.equal((await Import.unpack(rawZip([{ name: "big.bin", data: Buffer.alloc(51 * 1024 * 1024) }]))).error, "big");
});

test("any text through any reader gives a review of clean questions, never an exception or a hang", { timeout: 60000 }, () => {
  let seed = 7;
  const rnd = () => ((seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648);
  const bits = ["{", "}", "=", "~", "#", "->", "::", "\\", "%50%", "\n", "\n\n", " ", "1. ", "א. ", "(ב) ", "*", "___",
    "$CATEGORY: x", "TRUE", "נכון / לא נכון", "(5 נק׳)", "<b>", "</p>", "&amp;", "<li>", "<ol>", "</ol>", "<table><tr><td>",
    "מפתח", "תשובות:", "שאלה 3:", "ג.", "x", "שלום"];
  const texts = [];
  for (let i = 0; i < 400; i++) {
    let t = "";
    const n = 1 + Math.floor(rnd() * 60);
    for (let k = 0; k < n; k++) t += bits[Math.floor(rnd() * bits.length)];
    texts.push(t);
  }
  // Long texts that would cost a careless pattern the square of their length.
  texts.push("{" + "a".repeat(300000), "1. " + " ".repeat(300000) + "x", "<p>" + "<b>".repeat(100000),
    "::" + ":".repeat(200000), "{=" + "\\".repeat(200000), "א. " + "ב ".repeat(150000));
  for (const t of texts) {
    for (const r of [Import.readText(t), Import.readGift(t), Import.recognize(Import.htmlBlocks(t))]) {
      assert.ok(Array.isArray(r.groups) && Array.isArray(r.skipped), JSON.stringify(t.slice(0, 80)));
      for (const g of r.groups) for (const it of g.items) assert.deepEqual(it.q, require(path.join(ROOT, "web", "core.js")).q(it.q));
    }
  }
});

test("the page's parts, joined as web/bundles.txt lists them, make the same Import as requiring import.js", () => {
  const vm = require("node:vm");
  const { bundleFiles } = require("./load.js");
  const files = bundleFiles("editor").filter((f) => /^(import.*|export)\.js$/.test(path.basename(f)));
  const ctx = vm.createContext({ Core: require(path.join(ROOT, "web", "core.js")), Texts });
  vm.runInContext(files.map((f) => fs.readFileSync(f, "utf8")).join("\n"), ctx, { filename: "editor bundle" });
  const members = (o) => Object.keys(o).sort().concat(Object.keys(o._).sort().map((k) => "_." + k));
  assert.deepEqual(members(ctx.Import), members(Import));
  // Every question gets a fresh id, so the ids are left out of the comparison.
  const read = (I, t) => JSON.stringify(I.readText(t), (k, v) => (k === "id" ? undefined : v));
  const written = "שאלה 1: מה בירת ישראל?\nא. תל אביב\nב. ירושלים *";
  for (const t of [written, Import.writeGift([{ title: "x", questions: [{ type: "tf", text: "כן", correct: true }] }])]) {
    assert.equal(read(ctx.Import, t), read(Import, t));
    assert.ok(JSON.parse(read(Import, t)).groups[0].items.length, t);
  }
});
