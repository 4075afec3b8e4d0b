// Graphs drawn in the real window from the program's own /lib/: the picture of a parabola read back
// pixel by pixel, a number line's ends, the picture rule, and the refusals with their messages.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const L = require("./lib.js");
const Core = require(path.join(L.ROOT, "web", "core.js"));
const Picture = require(path.join(L.ROOT, "web", "picture.js"));
const Graph = require(path.join(L.ROOT, "web", "graph.js"));

// Runs in the page: decodes PNG data URI uri as a fresh image and gives what its pixels show, by
// colour: the row and column holding most of the axes' ink, the centre of the marked point, and
// the columns of the curve's pixels in given rows, with the curve's lowest pixel.
async function read({ uri, curve, point, ink, rows }) {
  const img = new Image();
  img.src = uri;
  await img.decode();
  const c = document.createElement("canvas");
  c.width = img.naturalWidth;
  c.height = img.naturalHeight;
  const g = c.getContext("2d");
  g.drawImage(img, 0, 0);
  const { data, width, height } = g.getImageData(0, 0, c.width, c.height);
  const rgb = (h) => [1, 3, 5].map((i) => parseInt(h.slice(i, i + 2), 16));
  const near = (i, col) => Math.abs(data[i] - col[0]) + Math.abs(data[i + 1] - col[1]) + Math.abs(data[i + 2] - col[2]) < 40;
  const C = rgb(curve), P = rgb(point), K = rgb(ink);
  const rowInk = new Array(height).fill(0), colInk = new Array(width).fill(0), curveAt = {};
  let px = 0, py = 0, pn = 0, low = null;
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const i = (y * width + x) * 4;
      if (near(i, K)) { rowInk[y]++; colInk[x]++; }
      else if (near(i, P)) { px += x; py += y; pn++; }
      else if (near(i, C)) {
        if (rows.includes(y)) (curveAt[y] = curveAt[y] || []).push(x);
        if (!low || y > low[1]) low = [x, y, x];
        else if (y === low[1]) low[2] = x;
      }
    }
  }
  const most = (a) => a.indexOf(Math.max(...a));
  // The lowest row of the curve is flat for a few pixels: its middle is the vertex.
  return { width, height, axisRow: most(rowInk), axisCol: most(colInk), point: pn ? [px / pn, py / pn] : null, curveAt,
    low: low && [(low[0] + low[2]) / 2, low[1]] };
}

// Gives the middles of the runs of neighbouring columns in xs.
function runs(xs) {
  const out = [];
  let start = null, last = null;
  for (const x of [...(xs || []), Infinity]) {
    if (last !== null && x > last + 3) { out.push((start + last) / 2); start = null; }
    if (start === null) start = x;
    last = x;
  }
  return out;
}

test("graphs in the window", async (t) => {
  const { page, asked } = await L.sampleWindow(t);
  await page.addScriptTag({ url: "/lib/graph.js" });
  const draw = (v) => page.evaluate((d) => Graph.draw(d).then((r) => r, (e) => ({ error: e.message })), v);

  await t.test("a parabola crosses the axis at its marked point", async () => {
    const want = { x: [-3, 3], fns: [{ f: "x^2-4" }], pts: [{ x: 2, y: 0, label: "A" }] };
    const got = await draw(want);
    assert.equal(got.error, undefined);
    assert.deepEqual(got.graph, Graph.clean(want));
    fs.mkdirSync(L.OUT, { recursive: true });
    fs.writeFileSync(path.join(L.OUT, "graph-parabola.png"), Buffer.from(got.img.split(",")[1], "base64"));
    assert.ok(asked.includes("/lib/math.js"), "the parser is the program's own");
    // The picture rule: a PNG the question takes as it takes a chosen picture.
    assert.equal(Core.picture(got.img), got.img);
    assert.ok(got.img.length <= Picture.MAX_CHARS, got.img.length + " characters");
    const size = Graph.size(got.graph);
    assert.deepEqual(Core.picSize(got.img), size);
    assert.ok(Math.max(...size) <= Picture.MAX_SIDE);

    const F = Graph.frame(got.graph, size[0], size[1]);
    const at = (x, y) => [F.px(x), F.py(y)];
    const [zx, zy] = at(0, 0), r = Math.round(zy);
    // Rows through the axis and just past the marked point's dot, above and below it.
    const off = 60, rows = [r, r - off, r + off];
    const px = await page.evaluate(read, { uri: got.img, curve: Graph.COLOURS[0], point: Graph.POINT, ink: "#121a33", rows });
    const close = (a, b, tol, what) => assert.ok(Math.abs(a - b) <= tol, what + ": " + a + " against " + b);
    close(px.axisRow, zy, 3, "the x axis stands at y = 0");
    close(px.axisCol, zx, 3, "the y axis stands at x = 0");
    close(px.point[0], at(2, 0)[0], 2, "the point's centre, across");
    close(px.point[1], at(2, 0)[1], 2, "the point's centre, down");
    // On the axis the curve shows left of it at -2; on the right the dot covers it, and the
    // curve passes through the dot: halfway between where it leaves it above and below.
    const onAxis = runs(px.curveAt[r]);
    assert.equal(onAxis.length, 1, "on the axis the curve shows once: " + JSON.stringify(onAxis));
    close(onAxis[0], at(-2, 0)[0], 4, "the left crossing");
    const above = runs(px.curveAt[r - off]), below = runs(px.curveAt[r + off]);
    assert.equal(above.length, 2, JSON.stringify(above));
    assert.equal(below.length, 2, JSON.stringify(below));
    close((above[1] + below[1]) / 2, px.point[0], 4, "the right crossing, at the marked point");
    close(zx - (above[0] + below[0]) / 2, (above[1] + below[1]) / 2 - zx, 4, "the parabola is even");
    close(px.low[0], zx, 4, "the vertex, across");
    close(px.low[1], at(0, -4)[1], 6, "the vertex, down");
  });

  await t.test("a number line shows closed and open ends", async () => {
    const got = await draw({ kind: "line", x: [-5, 5], spans: [{ from: -2, to: 3, open: [false, true] }] });
    assert.equal(got.error, undefined);
    const size = Graph.size(got.graph), F = Graph.frame(got.graph, size[0], size[1]);
    const colours = await L.pixelsAt(page, got.img, [[F.px(-2), F.level(0)], [F.px(3), F.level(0)], [F.px(0), F.level(0)], [F.px(4), F.level(0)]]);
    const hex = Graph.COLOURS[0], c0 = [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16));
    assert.deepEqual(colours[0], c0, "the closed end is filled");
    assert.deepEqual(colours[1], [255, 255, 255], "the open end is hollow");
    assert.deepEqual(colours[2], c0, "the interval between its ends");
    assert.deepEqual(colours[3], [255, 255, 255], "nothing past its end");
  });

  await t.test("a crowded graph still keeps within the size of a stored picture", async () => {
    const fns = ["sin(9x)", "cos(7x)+1", "tan(3x)", "x sin(5x)", "|sin(11x)|-2", "1/(x^2-1)"].map((f) => ({ f }));
    const pts = Array.from({ length: Graph.LIMITS.pts }, (_, i) => ({ x: i - 10, y: (i % 7) - 3, label: "נקודה " + i }));
    const got = await draw({ x: [-10, 10], y: [-5, 5], fns, pts });
    assert.equal(got.error, undefined);
    assert.ok(got.img.length <= Picture.MAX_CHARS, got.img.length + " characters");
    assert.equal(Core.picture(got.img), got.img);
  });

  await t.test("bad functions and too much are refused with their messages", async () => {
    for (const f of ["x^2+", "sqrt(-1-x^2)", "import(x)", "sin x^2"]) {
      assert.deepEqual(await draw({ x: [-3, 3], fns: [{ f: "x" }, { f }] }), { error: "לא הצלחנו לשרטט את הפונקציה" }, f);
    }
    const seven = Array.from({ length: Graph.LIMITS.fns + 1 }, () => ({ f: "x" }));
    assert.deepEqual(await draw({ fns: seven }), { error: Graph.TEXTS.tooMuch });
    assert.deepEqual(page.errors, []);
  });
});
