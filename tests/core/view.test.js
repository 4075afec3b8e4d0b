// The preview's size: fitted to its panel or zoomed by steps, and the stored choice read back
// from whatever the page's storage holds.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const path = require("node:path");
const View = require(path.join(__dirname, "..", "..", "web", "view.js"));

test("scale and zoom steps", () => {
  assert.equal(View.scale(818, 0), 1, "a panel as wide as the sheet fits it at full size");
  assert.equal(View.scale(2000, 0), 1, "never above full size when fitted");
  assert.equal(View.scale(421, 0), 0.5);
  assert.equal(View.scale(421, 1.25), 1.25, "a zoom overrides the fit");
  const cases = [
    // [panel width, zoom, press, zoom after]
    [421, 0, 1, 0.6],
    [421, 0, -1, 0.4],
    [421, 0.4, 1, 0],
    [421, 0.6, -1, 0],
    [421, 1.5, 1, 1.5],
    [421, 0.4, -1, 0.4],
    [818, 0, 1, 1.25],
    [818, 1.25, -1, 0],
  ];
  for (const [w, z, d, want] of cases) assert.equal(View.next(w, z, d), want, `${w} px at ${z}, ${d > 0 ? "+" : "−"}`);
});

test("the stored choice", () => {
  const store = (v) => ({ v, getItem() { return this.v; }, setItem(k, x) { this.v = x; } });
  const cases = [
    [null, { zoom: 0, full: false }],
    ["not json", { zoom: 0, full: false }],
    ['{"zoom":0.7,"full":true}', { zoom: 0.7, full: true }],
    ['{"zoom":0.73,"full":"yes"}', { zoom: 0, full: false }],
    ["[1]", { zoom: 0, full: false }],
  ];
  for (const [held, want] of cases) assert.deepEqual(View.read(store(held)), want, String(held));
  const s = store(null);
  View.write(s, { zoom: 1.25, full: true });
  assert.deepEqual(View.read(s), { zoom: 1.25, full: true });
  assert.deepEqual(View.read(null), { zoom: 0, full: false });
});
