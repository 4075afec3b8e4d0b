// The formula editor's reading of texts: which formula the caret stands in, how an edited
// formula goes back into its text, when a plain question is offered its formulas and emphasis,
// and the TeX the editing library gives made readable.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const path = require("node:path");
const MathEdit = require(path.join(__dirname, "..", "..", "web", "mathedit.js"));
const Rich = require(path.join(__dirname, "..", "..", "web", "rich.js"));

test("the formula around the caret", () => {
  const s = "חשבו $\\frac{3}{4}$ ועוד \\$5 ו-$x^2$.";
  const f1 = s.indexOf("$"), e1 = s.indexOf("$", f1 + 1) + 1, f2 = s.lastIndexOf("$x"), e2 = s.lastIndexOf("$") + 1;
  const cases = [
    [0, null], [f1, null], [f1 + 1, [f1, e1]], [e1 - 1, [f1, e1]], [e1, null],
    [s.indexOf("\\$") + 1, null], [f2 + 2, [f2, e2]], [s.length, null],
  ];
  for (const [caret, want] of cases) {
    const got = MathEdit.around(s, caret);
    assert.deepEqual(got && [got.from, got.to], want, "caret at " + caret);
    if (got) assert.equal("$" + got.tex + "$", s.slice(got.from, got.to));
  }
  // The pairs are the rich reader's own.
  assert.deepEqual(MathEdit.formulas(s).map((f) => f.tex), Rich.parse(s).filter((x) => x.math !== undefined).map((x) => x.math));
  for (const t of ["$$ a $b$", "\\$a$ b$", "$a\\$b$", "$", "$a", "**$x$** __$y^2$__"]) {
    assert.deepEqual(MathEdit.formulas(t).map((f) => f.tex), Rich.parse(t).filter((x) => x.math !== undefined).map((x) => x.math), t);
  }
});

test("an edited formula goes back in its place", () => {
  const s = "פתרו $x+1=2$ מהר";
  const at = s.indexOf("x");
  // Each want marks with | where the caret lands.
  const cases = [
    ["inside a formula: replaced", [at, at], "x^2=4", "פתרו $x^2=4$| מהר"],
    ["a selection inside it", [at, at + 3], "y", "פתרו $y$| מהר"],
    ["outside: put at the caret", [4, 4], "\\pi", "פתרו$\\pi$| $x+1=2$ מהר"],
    ["over a selection of words", [s.length - 3, s.length], "1", "פתרו $x+1=2$ $1$|"],
    ["emptied: the formula goes", [at, at], "", "פתרו | מהר"],
  ];
  for (const [name, [a, b], tex, want] of cases) {
    const got = MathEdit.put(s, a, b, tex);
    assert.equal(got.text.slice(0, got.caret) + "|" + got.text.slice(got.caret), want, name);
  }
});

test("a plain text is offered its formulas and emphasis, never its prices", () => {
  const cases = [
    ["$\\frac{1}{2}$", true],
    ["חשבו את $x^2-5x+6=0$", true],
    ["מה הוא $x$?", true],
    ["$3+4$ שווה", true],
    ["הזווית $90^{\\circ}$", true],
    ["המילה **חשובה** כאן", true],
    ["קו __תחתון__", true],
    ["$5", false],
    ["מחיר $5 ועוד $10", false],
    ["בין $5-$10 לזוג", false],
    ["$5 $6", false],
    ["עלה $5.50$", false],
    ["$ x $", false],
    ["$מחיר$", false],
    ["2 ** 3 ו-a __ b", false],
    ["\\$x\\$", false],
    ["", false],
  ];
  for (const [text, want] of cases) assert.equal(MathEdit.offer(text), want, JSON.stringify(text));
});

test("the library's TeX made readable for the teacher", () => {
  const cases = [
    ["\\frac34", "\\frac{3}{4}"],
    ["x^2-5x+6=0", "x^2-5x+6=0"],
    ["\\frac{x+1}2", "\\frac{x+1}{2}"],
    ["\\frac\\pi2", "\\frac{\\pi}{2}"],
    ["\\sqrt2+\\sqrt[3]x", "\\sqrt{2}+\\sqrt[3]{x}"],
    ["\\frac{\\frac12}{3}", "\\frac{\\frac{1}{2}}{3}"],
    ["\\begin{cases}x+y=5\\\\ x-y=1\\end{cases}", "\\begin{cases}x+y=5\\\\ x-y=1\\end{cases}"],
    ["a+\\placeholder{}", "a+"],
    ["\\fractal", "\\fractal"],
    [" \\frac ", "\\frac"],
  ];
  for (const [tex, want] of cases) assert.equal(MathEdit.tidy(tex), want, tex);
});
