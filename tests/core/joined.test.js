// web/core.js is the parts of web/core/ joined: tools outside the tree read it alone, so it must
// be the parts as they are now, and whole by itself both as a page script and in Node.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const vm = require("node:vm");
const { joined, OUT } = require(path.join(__dirname, "..", "..", "tools", "joincore"));

test("web/core.js is the parts as they are, and stands alone as a script and as a module", () => {
  const text = fs.readFileSync(OUT, "utf8");
  assert.equal(text, joined(), "web/core.js is out of date: run tools/joincore");
  const ctx = vm.createContext({});
  vm.runInContext(text, ctx, { filename: "core.js" });
  const alone = ctx.Core, node = require(OUT);
  // The script's values come from another realm, so they are compared as JSON.
  assert.equal(JSON.stringify(Object.keys(alone)), JSON.stringify(Object.keys(node)));
  const e = node.exam({ id: "x", versions: 2, questions: [{ type: "mc", text: "?", options: ["1", "2", "3"] }] });
  assert.equal(JSON.stringify(alone.version(alone.exam(e), 1)), JSON.stringify(node.version(e, 1)));
});
