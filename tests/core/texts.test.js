// The editor's texts: each name is given once (a second one would silently win over the first),
// and every name the page scripts and the browser tests ask for is there.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");

const ROOT = path.join(__dirname, "..", "..");
const FILE = path.join(ROOT, "web", "texts.js");
const Texts = require(FILE);

test("each text is named once", () => {
  const names = [...fs.readFileSync(FILE, "utf8").matchAll(/^ {4}([A-Za-z_$][\w$]*):/gm)].map((m) => m[1]);
  const twice = names.filter((n, i) => names.indexOf(n) !== i);
  assert.deepEqual(twice, [], "named more than once in web/texts.js");
  assert.ok(names.length > 100);
});

test("every text asked for by name is there", () => {
  // A script takes the texts as Texts, or as T after "T = Texts"; a browser test as L.Texts or T.
  const files = fs.readdirSync(path.join(ROOT, "web")).filter((f) => f.endsWith(".js") && f !== "texts.js")
    .map((f) => path.join(ROOT, "web", f))
    .concat(fs.readdirSync(path.join(ROOT, "tests", "browser")).filter((f) => f.endsWith(".js"))
      .map((f) => path.join(ROOT, "tests", "browser", f)));
  const missing = [];
  for (const f of files) {
    const src = fs.readFileSync(f, "utf8");
    const asT = /\bT = (L\.)?Texts\b/.test(src);
    const uses = [...src.matchAll(/\bTexts\.([A-Za-z_$][\w$]*)/g)].map((m) => m[1]);
    if (asT) uses.push(...[...src.matchAll(/\bT\.([A-Za-z_$][\w$]*)/g)].map((m) => m[1]));
    for (const n of new Set(uses)) if (!(n in Texts)) missing.push(path.relative(ROOT, f) + ": " + n);
  }
  assert.deepEqual(missing, []);
});
