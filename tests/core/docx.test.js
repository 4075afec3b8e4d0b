// The Word blocks of one version of an exam: a small fixture compared whole, and the edge cases.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const { Core } = require("./load.js");

const S6 = " ".repeat(6);
const u = (n) => "_".repeat(n);
const p = (text, extra) => ({ t: "p", runs: [{ text }], ...extra });
const head = (n, text, pts) => ({
  t: "p",
  runs: [{ text: n + ". ", b: true }, { text, b: true }, { text: pts, color: "6A7390", size: 10 }],
  space: 3,
  keep: true,
});
const spacer = p("", { space: 4 });
const closing = { t: "p", runs: [{ text: "בהצלחה!", b: true }], align: "center" };

// Version B of the worked example's exam with every type, details and instructions.
const fixture = {
  id: "abc", title: "בוחן ברכות", subject: "הלכה", cls: "ו׳", school: "שבילים", teacher: "רחל",
  date: "2025-03-07", minutes: 45, intro: "קראו היטב.\nבהצלחה.", versions: 2,
  questions: [
    { id: "Q1", type: "tf", text: "על לחם מברכים המוציא.", points: 10 },
    { id: "Q2", type: "mc", text: "על תפוח מברכים:", options: ["האדמה", "העץ", "שהכל", "מזונות"], correct: 1, points: 12.5 },
    { id: "q1", type: "match", text: "התאימו.", pairs: [["לחם", "המוציא"], ["עוגה", "מזונות"], ["גבינה", "שהכל"]], points: 0 },
  ],
};

test("a small exam, version B, whole", () => {
  const want = {
    title: "בוחן ברכות",
    credit: Core.CREDIT,
    blocks: [
      { t: "h1", runs: [{ text: "בוחן ברכות\u00a0·\u00a0גרסה\u00a0ב׳" }] },
      { t: "p", runs: [{ text: "שבילים · הלכה · כיתה ו׳ · תאריך: 7.3.2025 · זמן: 45 דקות", color: "4A5675" }] },
      p("שם: " + u(20) + "     כיתה: " + u(10) + "     ציון: " + u(6), { space: 12 }),
      { t: "p", runs: [{ text: "קראו היטב.\nבהצלחה.", color: "333C5A" }], space: 10 },
      head(1, "על לחם מברכים המוציא.", "\u00a0\u00a0(10\u00a0נק׳)"),
      p(S6 + "☐ נכון" + " ".repeat(8) + "☐ לא נכון"),
      spacer,
      head(2, "התאימו.", ""),
      p(S6 + "____ 1. לחם" + " ".repeat(12) + "א. מזונות", { space: 1 }),
      p(S6 + "____ 2. עוגה" + " ".repeat(12) + "ב. שהכל", { space: 1 }),
      p(S6 + "____ 3. גבינה" + " ".repeat(12) + "ג. המוציא", { space: 1 }),
      spacer,
      head(3, "על תפוח מברכים:", "\u00a0\u00a0(12.5\u00a0נק׳)"),
      p(S6 + "א. מזונות", { space: 1 }),
      p(S6 + "ב. העץ", { space: 1 }),
      p(S6 + "ג. שהכל", { space: 1 }),
      p(S6 + "ד. האדמה", { space: 1 }),
      spacer,
      closing,
    ],
  };
  const e = Core.exam(fixture);
  const copy = JSON.stringify(e);
  const got = Core.docx(e, 1);
  // Compared as JSON text: the same keys, in the same order, and no key that is not set.
  assert.equal(JSON.stringify(got), JSON.stringify(want));
  assert.equal(JSON.stringify(Core.docx(e, 1)), JSON.stringify(got), "the same blocks every time");
  assert.equal(JSON.stringify(e), copy, "the exam is left alone");
});

test("the Word orders are the printed sheet's orders", () => {
  const e = Core.exam({ ...fixture, questions: [...fixture.questions,
    { id: "m2", type: "mc", text: "ש", options: ["a1", "b1", "c1", "d1", "e1"], correct: 3 }] });
  for (const v of [0, 1]) {
    const entries = Core.version(e, v);
    const texts = Core.docx(e, v).blocks.filter((b) => b.keep).map((b) => b.runs[1].text);
    assert.deepEqual(texts, entries.map((en) => en.q.text), `question order, version ${v}`);
    const en = entries.find((x) => x.q.id === "m2");
    const lines = Core.docx(e, v).blocks.filter((b) => /^ {6}.\. [a-e]1$/.test(b.runs[0].text)).map((b) => b.runs[0].text.slice(6));
    assert.deepEqual(lines, en.order.map((k, j) => Core.HEBL[j] + ". " + e.questions[3].options[k]), `options, version ${v}`);
  }
});

test("heading, details and name line by the exam's members", () => {
  const h1 = (x, v) => Core.docx(Core.exam(x), v).blocks[0].runs[0].text;
  // The version is held to the title's last word by no-break spaces.
  assert.equal(h1({ title: "ת", versions: 2 }, 0), "ת\u00a0·\u00a0גרסה\u00a0א׳");
  assert.equal(h1({ title: "ת", versions: 2 }), "ת\u00a0·\u00a0גרסה\u00a0א׳", "a missing version is A");
  assert.equal(h1({ title: "ת", versions: 1 }, 1), "ת");

  const blocks = (x) => Core.docx(Core.exam(x), 0).blocks;
  const bare = blocks({ title: "ת", teacher: "דנה", nameLine: false, grade: true, questions: [{ type: "tf", points: 100 }] });
  assert.equal(bare.length, 5, "heading, question line, answer line, spacer, closing line");
  assert.ok(!JSON.stringify(bare).includes("ציון"), "no grade field without the name line");
  assert.ok(!JSON.stringify(bare).includes("דנה"), "no teacher");
  assert.ok(!JSON.stringify(bare).includes("100 נקודות"), "no total");
  assert.deepEqual(blocks({ date: "2025-03-07", nameLine: false })[1], { t: "p", runs: [{ text: "תאריך: 7.3.2025", color: "4A5675" }] });
  assert.ok(blocks({ grade: false })[1].runs[0].text.endsWith("ציון: " + u(6)), "the grade field stands with the name line");
});

test("answer lines by type", () => {
  const after = (q) => {
    const b = Core.docx(Core.exam({ nameLine: false, questions: [q] }), 0).blocks;
    return b.slice(2, -2); // between the question line and the spacer
  };
  const cases = [
    [{ type: "open", lines: 0 }, []],
    [{ type: "open", lines: 2 }, [p(u(73), { space: 2 }), p(u(73), { space: 2 })]],
    [{ type: "fill", text: "הבירה היא ___." }, []],
    [{ type: "fill", text: "השלימו __" }, [p(u(41))]],
    [{ type: "match", pairs: [["", ""], [" ", ""]] }, []],
    [{ type: "mc", options: ["x", "", "y", ""], correct: 0 }, [p(S6 + "א. x", { space: 1 }), p(S6 + "ב. y", { space: 1 })]],
  ];
  for (const [q, want] of cases) assert.equal(JSON.stringify(after(q)), JSON.stringify(want), JSON.stringify(q));
});

test("an exam without questions gives its heading, its lines and the closing line", () => {
  const d = Core.docx(Core.exam({ title: "ריק", nameLine: false }), 0);
  assert.equal(JSON.stringify(d.blocks), JSON.stringify([{ t: "h1", runs: [{ text: "ריק" }] }, closing]));
});

test("a matching question past eight pairs labels its answers as the sheet does", () => {
  const pairs = Array.from({ length: 12 }, (_, i) => ["l" + i, "r" + i]);
  const e = Core.exam({ id: "lbl", nameLine: false, questions: [{ id: "p", type: "match", pairs }] });
  const words = Object.fromEntries(Core.docx(e, 0).blocks.slice(2, -2).map((b) => {
    const m = /(.)\. (r\d+)$/.exec(b.runs[0].text);
    return [m[2], m[1]];
  }));
  const sheet = Core.kitParts({ exam: e }).body;
  const printed = Object.fromEntries([...sheet.matchAll(/<b>(.)\.<\/b><span>(r\d+)<\/span>/g)].map((m) => [m[2], m[1]]));
  assert.equal(Object.keys(words).length, 12);
  assert.deepEqual(words, printed);
});
