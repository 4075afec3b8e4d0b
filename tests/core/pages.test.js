// Cutting a sheet into pages: a question of at most half a page never splits, a taller one fills
// the page it starts on and runs on, and so no page but the last is left more than half empty.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const path = require("node:path");
const Pages = require(path.join(__dirname, "..", "..", "web", "pages.js"));

const H = 100;
const lines = (h, step) => Array.from({ length: Math.floor(h / step) - 1 }, (_, i) => (i + 1) * step);
// The height each page gets filled to, with the head rows that continued units repeat.
const used = (pages, units = []) => pages.map((p) => p.reduce((a, s) => a + s[2] - s[1] +
  (s[1] > 0 ? (units[s[0]] && units[s[0]].lead) || 0 : 0), 0));

test("plan: where each sheet's pages end", () => {
  const cases = [
    // [what, units, pages as [unit, from, to] slices]
    ["all on one page", [{ h: 30 }, { h: 30 }, { h: 40 }], [[[0, 0, 30], [1, 0, 30], [2, 0, 40]]]],
    ["a half-page question goes whole to the next page", [{ h: 60 }, { h: 50, cuts: lines(50, 10) }],
      [[[0, 0, 60]], [[1, 0, 50]]]],
    ["a taller one fills the page and runs on", [{ h: 30 }, { h: 90, cuts: lines(90, 10) }],
      [[[0, 0, 30], [1, 0, 70]], [[1, 70, 90]]]],
    ["a question longer than a page runs over three", [{ h: 20 }, { h: 230, cuts: lines(230, 10) }],
      [[[0, 0, 20], [1, 0, 80]], [[1, 80, 180]], [[1, 180, 230]]]],
    ["cuts only where the lines allow", [{ h: 45 }, { h: 80, cuts: [30, 60] }], [[[0, 0, 45], [1, 0, 30]], [[1, 30, 80]]]],
    ["a unit taller than a page without cuts stands alone", [{ h: 10 }, { h: 150 }], [[[0, 0, 10]], [[1, 0, 150]]]],
    ["a key that runs on leaves room for its head row again", [{ h: 20 }, { h: 150, cuts: lines(150, 10), lead: 10 }],
      [[[0, 0, 20], [1, 0, 80]], [[1, 80, 150]]]],
    ["and its pages hold the head row with the rows", [{ h: 10 }, { h: 200, cuts: lines(200, 10), lead: 10 }],
      [[[0, 0, 10], [1, 0, 90]], [[1, 90, 180]], [[1, 180, 200]]]],
    ["a cut just under a question's top leaves no sliver: the question goes on whole",
      [{ h: 95 }, { h: 80, cuts: [1, 30, 60] }], [[[0, 0, 95]], [[1, 0, 80]]]],
    ["nothing to print", [], [[]]],
  ];
  for (const [what, units, want] of cases) assert.deepEqual(Pages.plan(units, H), want, what);
});

test("plan: every page but the last is more than half full, whatever the heights", () => {
  let seed = 7;
  const rnd = () => (seed = (seed * 48271) % 2147483647) / 2147483647;
  for (let run = 0; run < 300; run++) {
    const units = Array.from({ length: 1 + Math.floor(rnd() * 25) }, () => {
      const h = Math.round(4 + rnd() * (rnd() < 0.2 ? 250 : 45));
      return { h, cuts: lines(h, 6), lead: rnd() < 0.3 ? 5 : 0 };
    });
    const pages = Pages.plan(units, H), fill = used(pages, units);
    fill.slice(0, -1).forEach((f, i) => assert.ok(f > H / 2, `run ${run}, page ${i}: ${f}`));
    fill.forEach((f, i) => assert.ok(f <= H + 0.5, `run ${run}, page ${i} overflows: ${f}`));
    // Every unit is printed whole, once, in order.
    const got = {};
    pages.flat().forEach(([u, a, b]) => { got[u] = (got[u] || 0) + b - a; });
    units.forEach((x, u) => assert.equal(got[u], x.h, `run ${run}, unit ${u}`));
    const small = new Set(units.map((x, u) => (x.h <= H / 2 ? u : -1)));
    const where = {};
    pages.forEach((p, n) => p.forEach(([u]) => { (where[u] = where[u] || new Set()).add(n); }));
    for (const u of small) if (u >= 0) assert.equal(where[u].size, 1, `run ${run}: a short unit ${u} split`);
  }
});

test("the page line", () => {
  assert.equal(Pages.label(2, 3), "עמוד 2 מתוך 3");
  assert.match(Pages.CSS, /@page\{size:A4 portrait;margin:0\}/, "no page margin, so no room for the browser's own header");
});
