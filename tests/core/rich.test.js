// Rich texts: the runs a text gives, as a table of typed texts against what a reader sees.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const path = require("node:path");
const Rich = require(path.join(__dirname, "..", "..", "web", "rich.js"));

// Writes runs compactly: plain text as is, [b:..], [u:..], [bu:..] and {formula}.
function show(runs) {
  return runs.map((r) => {
    const body = r.math !== undefined ? "{" + r.math + "}" : r.text;
    const f = (r.b ? "b" : "") + (r.u ? "u" : "");
    return f ? "[" + f + ":" + body + "]" : body;
  }).join("");
}

test("runs of rich texts", () => {
  const cases = [
    ["plain", "plain"],
    ["$5 או $10", "{5 או }10"],
    ["מחיר \\$5 או \\$10", "מחיר $5 או $10"],
    ["$\\frac{3}{4}$ של", "{\\frac{3}{4}} של"],
    ["$x^2-5x+6=0$", "{x^2-5x+6=0}"],
    ["$-2$", "{-2}"],
    ["a $ b", "a $ b"],
    ["$$", "$$"],
    ["מה **לא** נכון?", "מה [b:לא] נכון?"],
    ["__תמיד__ כך", "[u:תמיד] כך"],
    ["** לא**", "** לא**"],
    ["**לא **", "**לא **"],
    ["2 ** 3", "2 ** 3"],
    ["***x***", "***x***"],
    ["השלימו: ___ ו-____", "השלימו: ___ ו-____"],
    ["__a__ ___ __b__", "[u:a] ___ [u:b]"],
    ["\\*\\*x\\*\\* \\_\\_y\\_\\_", "**x** __y__"],
    ["**בעל $x^2$ ו__קו__**", "[b:בעל ][b:{x^2}][b: ו][bu:קו]"],
    ["**$a*b$**", "[b:{a*b}]"],
    ["**open", "**open"],
    ["\\frac", "\\frac"],
    ["", ""],
  ];
  for (const [typed, want] of cases) assert.equal(show(Rich.parse(typed)), want, JSON.stringify(typed));
});

test("uses and plain", () => {
  assert.equal(Rich.uses("$5 או $10"), true);
  assert.equal(Rich.uses("a ** b"), false);
  assert.equal(Rich.plain("מה **לא** נכון ב-$x^2$?"), "מה לא נכון ב-x^2?");
});

test("markup: formulas through the typesetter, failures through the fallback, text through its own formatter", () => {
  const opt = {
    text: (t) => t.replace(/</g, "&lt;"),
    tex: (src) => { if (src.includes("\\bad")) throw new Error("parse"); return "<svg>" + src.length + "</svg>"; },
    bad: (src) => "<span class=\"mxbad\">" + src.replace(/</g, "&lt;") + "</span>",
  };
  assert.equal(Rich.html("**<x>** $ab$ $\\bad<$", opt),
    "<b>&lt;x></b> <span class=\"mx\" dir=\"ltr\"><svg>2</svg></span> <span class=\"mxbad\">\\bad&lt;</span>");
  const long = "$" + "x+".repeat(2500) + "$";
  assert.equal(Rich.parse(long).length, 1, "a formula of 5000 characters is one run");
});
