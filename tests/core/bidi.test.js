// Numbers, signs and formulas inside Hebrew text: which runs keep their left-to-right order on the
// sheet and in Word, and which text around them is left alone.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const { Core } = require("./load.js");

test("runs: what is isolated", () => {
  const cases = [
    ["-2", [["-2", true]]],
    ["−3.5", [["−3.5", true]]],
    ["+5", [["+5", true]]],
    ["-x+1", [["-x+1", true]]],
    ["x = -3 או x = 4", [["x = -3", true], [" או ", false], ["x = 4", true]]],
    ["f(x) = 2x+1, ולכן", [["f(x) = 2x+1", true], [", ולכן", false]]],
    ["(-2)", [["(-2)", true]]],
    // left alone: plain numbers and words, a sentence's last stop, brackets of the Hebrew around
    ["12", [["12", false]]],
    ["DNA", [["DNA", false]]],
    ["תשובה 5.", [["תשובה 5.", false]]],
    ["(תשובה 5)", [["(תשובה 5)", false]]],
    ["ו-RNA", [["ו-RNA", false]]],
    ["ב-5 מעלות", [["ב-5 מעלות", false]]],
    ["ח׳2", [["ח׳2", false]]],
    ["<i>", [["<i>", false]]],
    ["", [["", false]]],
  ];
  for (const [text, want] of cases) {
    assert.deepEqual(Core.runs(text), want, JSON.stringify(text));
    assert.equal(Core.runs(text).map((p) => p[0]).join(""), text, "nothing lost from " + JSON.stringify(text));
  }
});

test("the sheet isolates formula runs, escaped", () => {
  assert.equal(Core.iso("x<-2 & y"), "<bdi dir=\"ltr\">x&lt;-2</bdi> &amp; y");
  const e = Core.exam({ questions: [{ type: "mc", text: "כמה זה 3-5?", options: ["-2", "2", "<b>", "8"] }] });
  const body = Core.kitParts({ exam: e }).body;
  assert.ok(body.includes("<span><bdi dir=\"ltr\">-2</bdi></span>"), "the option");
  assert.ok(body.includes("כמה זה <bdi dir=\"ltr\">3-5</bdi>?"), "the question text");
  assert.ok(body.includes("<span>&lt;b&gt;</span>"), "markup stays text");
});

test("Word: marks around formula runs, and a blank as long as the printed one", () => {
  const e = Core.exam({ questions: [
    { type: "mc", options: ["-2", "שלום"] },
    { type: "fill", text: "א ___ ב ____________________ ג" },
  ] });
  const texts = Core.docx(e, 0).blocks.map((b) => b.runs.map((r) => r.text).join(""));
  assert.ok(texts.includes("      א. \u200E-2\u200E"));
  assert.ok(texts.includes("      ב. שלום"));
  assert.ok(texts.includes("2. א " + "_".repeat(14) + " ב " + "_".repeat(20) + " ג"), "a short blank grows, a long one stays");
});
