// Graph descriptions in the parts that need no browser: their cleaning, the limits past which a
// description is dropped whole, and the reading of functions typed in ordinary notation.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const path = require("node:path");
const math = require("mathjs");
const Graph = require(path.join(__dirname, "..", "..", "web", "graph.js"));

const L = Graph.LIMITS;
const many = (n, f) => Array.from({ length: n }, (_, i) => f(i));

test("descriptions are cleaned like every stored member", () => {
  const plane = (o) => Object.assign({ kind: "plane", x: [-5, 5], y: [-5, 5], grid: true, xl: "x", yl: "y", fns: [], pts: [] }, o);
  const line = (o) => Object.assign({ kind: "line", x: [-5, 5], pts: [], spans: [] }, o);
  const cases = [
    ["not an object", "x^2", null],
    ["a list", [1, 2], null],
    ["empty gives the default grid", {}, plane({})],
    ["unknown members dropped", { kind: "plane", color: "red", onload: "x", fns: [{ f: "x", extra: 1 }] },
      plane({ fns: [{ f: "x", label: "" }] })],
    ["ranges swapped, clamped, a number in text read", { x: [3, "-3"], y: [-1e9, 1e9] },
      plane({ x: [-3, 3], y: [-L.range, L.range] })],
    ["a range that is no range falls back", { x: [2, 2], y: ["a", 1] }, plane({})],
    ["texts cut and made one line, direction marks out", { xl: "זמן\u202E (שניות) ארוך מאוד מדי", yl: 5,
      fns: [{ f: " 2x+1\n", label: "f".repeat(99) }] },
      plane({ xl: "זמן (שניות)", yl: "", fns: [{ f: "2x+1", label: "f".repeat(L.label) }] })],
    ["a function left empty is dropped", { fns: [{ f: "  " }, "x", { f: "sin(x)" }] },
      plane({ fns: [{ f: "sin(x)", label: "" }] })],
    ["points without a number dropped, open only when true", {
      pts: [{ x: 2, y: 0, label: "A" }, { x: "1", y: null }, { x: NaN, y: 1 }, { x: 1, y: 1, open: "yes" }, { x: 0, y: 0, open: true }] },
      plane({ pts: [{ x: 2, y: 0, label: "A", open: false }, { x: 1, y: 1, label: "", open: false }, { x: 0, y: 0, label: "", open: true }] })],
    ["grid off kept", { grid: false }, plane({ grid: false })],
    ["a number line: points need no y, rays have one end", { kind: "line", x: [0, 10], fns: [{ f: "x" }], y: [1, 2],
      pts: [{ x: 3, y: 7, label: "ב" }],
      spans: [{ from: 2, to: 7, open: [true, false] }, { from: 5 }, { to: 1, open: [false, true] }, { from: 9, to: 4 }, {}, { from: "x" }] },
      line({ x: [0, 10], pts: [{ x: 3, label: "ב", open: false }],
        spans: [{ from: 2, to: 7, open: [true, false] }, { from: 5, to: null, open: [false, false] },
          { from: null, to: 1, open: [false, true] }, { from: 4, to: 9, open: [false, false] }] })],
  ];
  for (const [name, input, want] of cases) {
    const got = Graph.clean(input);
    assert.deepEqual(got, want, name);
    if (got) assert.deepEqual(Graph.clean(JSON.parse(JSON.stringify(got))), got, name + ": cleaning twice changes nothing");
  }
});

test("a description beyond the limits is dropped whole", () => {
  const at = { fns: many(L.fns, () => ({ f: "x" })), pts: many(L.pts, (i) => ({ x: i, y: 0 })) };
  assert.equal(Graph.clean(at).fns.length, L.fns);
  assert.equal(Graph.clean(at).pts.length, L.pts);
  assert.equal(Graph.clean({ kind: "line", spans: many(L.spans, (i) => ({ from: i, to: i + 1 })) }).spans.length, L.spans);
  const over = [
    ["functions", { fns: many(L.fns + 1, () => ({ f: "x" })) }],
    ["points", { pts: many(L.pts + 1, (i) => ({ x: i, y: 0 })) }],
    ["intervals", { kind: "line", spans: many(L.spans + 1, (i) => ({ from: i, to: i + 1 })) }],
  ];
  for (const [name, v] of over) {
    assert.equal(Graph.clean(v), null, name);
    assert.equal(Graph.problem(Graph.clean(v), math), Graph.TEXTS.tooMuch, name);
  }
  assert.match(Graph.TEXTS.tooMuch, new RegExp(L.fns + ".*" + L.pts));
});

test("functions typed as on the board are read", () => {
  const cases = [
    ["x^2-4", [[3, 5], [2, 0], [0, -4]]],
    ["2x+1", [[0, 1], [-1, -1]]],
    ["sin(x)", [[Math.PI / 2, 1]]],
    ["sin x", [[Math.PI / 2, 1]]],
    ["|x|", [[-3, 3], [2, 2]]],
    ["|x-1|+|x+1|", [[0, 2], [3, 6]]],
    ["√x", [[9, 3], [-1, NaN]]],
    ["2√(x+1)", [[3, 4]]],
    ["y = x² − 4", [[1, -3]]],
    ["f(x)=x(x-1)", [[3, 6]]],
    ["(x+1)(x-2)", [[2, 0], [0, -2]]],
    ["3x·2", [[1, 6]]],
    ["x÷2", [[3, 1.5]]],
    ["x^(1/3)", [[-8, -2], [8, 2]]],
    ["log(x)", [[100, 2]]],
    ["ln(x)", [[Math.E, 1]]],
    ["1/x", [[0, Infinity], [2, 0.5]]],
    ["πx", [[1, Math.PI]]],
    ["e^x", [[0, 1]]],
  ];
  for (const [text, points] of cases) {
    const f = Graph.compile(text, math);
    assert.ok(f, JSON.stringify(text) + " should be read");
    for (const [x, want] of points) {
      const got = f(x);
      if (Number.isNaN(want) || !Number.isFinite(want)) assert.equal(got, want, text + " at " + x);
      else assert.ok(Math.abs(got - want) < 1e-9, text + " at " + x + ": got " + got + ", want " + want);
    }
  }
});

test("what cannot be read or drawn is refused with its message", () => {
  const refused = ["", "x!", "a+b", "x=3", "import(x)", "evaluate(\"1\")", "createUnit(x)", "[1,2]", "\"x\"", "sin x^2",
    "x;1", "f(x)", "2 cm", "x > 1", "sqrt(x, 2)", "x ? 1 : 2", "x'", "(x"];
  for (const t of refused) assert.equal(Graph.compile(t, math), null, JSON.stringify(t));
  const bad = (f) => Graph.problem(Graph.clean({ x: [-3, 3], fns: [{ f: "x" }, { f }] }), math);
  assert.equal(bad("x^2+"), Graph.TEXTS.noPlot);
  assert.equal(bad("sqrt(-1-x^2)"), Graph.TEXTS.noPlot, "undefined over the whole range");
  assert.equal(bad("ln(x-5)"), Graph.TEXTS.noPlot, "defined only right of the range");
  assert.equal(bad("ln(x-2)"), "", "defined on part of the range");
  assert.equal(bad("1/x"), "");
  assert.equal(Graph.TEXTS.noPlot, "לא הצלחנו לשרטט את הפונקציה");
});

test("the picture keeps within the picture rule", () => {
  const Picture = require(path.join(__dirname, "..", "..", "web", "picture.js"));
  assert.equal(Graph.MAX_CHARS, Picture.MAX_CHARS);
  const cases = [{ x: [-3, 3], y: [-5, 5] }, { x: [-100, 100], y: [0, 1] }, { x: [0, 1], y: [-100, 100] },
    { kind: "line", spans: many(L.spans, (i) => ({ from: i })) }];
  for (const c of cases) {
    const [w, h] = Graph.size(Graph.clean(c));
    assert.ok(Math.max(w, h) <= Picture.MAX_SIDE && Math.min(w, h) >= 200, JSON.stringify(c) + ": " + w + "x" + h);
  }
});

test("a question keeps its graph's description only with its picture, as its last member", () => {
  const Core = require(path.join(__dirname, "..", "..", "web", "core.js"));
  const img = "data:image/png;base64,iVBORw0KGgo=";
  const graph = { kind: "plane", x: [-3, 3], fns: [{ f: "x^2-4" }], pts: [{ x: 2, y: 0 }], colour: "red" };
  assert.strictEqual(Core.cleanGraph, Graph.clean, "the drawer cleans as the document does");
  const cases = [
    ["with its picture", { img, graph, check: true }, Graph.clean(graph)],
    ["without a picture", { graph }, undefined],
    ["beyond the limits", { img, graph: { fns: many(L.fns + 1, () => ({ f: "x" })) } }, undefined],
    ["no object", { img, graph: "x^2" }, undefined],
  ];
  for (const [name, x, want] of cases) {
    const q = Core.q(Object.assign({ type: "open", text: "שרטטו" }, x));
    assert.deepEqual(q.graph, want, name);
    if (want) assert.equal(Object.keys(q).pop(), "graph", name + ": last member");
    else assert.ok(!("graph" in q), name + ": not written");
  }
  // A question without one is stored exactly as before.
  const plain = Core.q({ type: "open", text: "שרטטו", img });
  assert.deepEqual(Object.keys(Core.q(Object.assign({ graph: null }, plain))), Object.keys(plain));
});

test("the graph dialog reads points and intervals as written in class, and opens again on what it read", () => {
  const Dialog = require(path.join(__dirname, "..", "..", "web", "graphdialog.js"));
  const Texts = require(path.join(__dirname, "..", "..", "web", "texts.js"));
  const plane = (o) => Object.assign({ kind: "plane", x0: "-3", x1: "3", y0: "-5", y1: "5", grid: true, xl: "x", yl: "y", fns: "x^2-4", pts: "", spans: "" }, o);
  const line = (o) => Object.assign(plane({ kind: "line", fns: "", y0: "", y1: "" }), o);
  const cases = [
    ["a point with its label", plane({ pts: "(2,0) A" }), { pts: [{ x: 2, y: 0, label: "A" }] }],
    ["without brackets, a true minus, a Hebrew label", plane({ pts: "2, -1.5\n(\u22122;0) נקודה ב" }),
      { pts: [{ x: 2, y: -1.5, label: "" }, { x: -2, y: 0, label: "נקודה ב" }] }],
    ["an unclosed bracket", plane({ pts: "(2,0 A" }), { error: Texts.graphBadPoint("(2,0 A") }],
    ["one number on a grid", plane({ pts: "2 A" }), { error: Texts.graphBadPoint("2 A") }],
    ["ranges the wrong way", plane({ x0: "3", x1: "-3" }), { error: Texts.graphBadRange }],
    ["an empty range", plane({ y1: "" }), { error: Texts.graphBadRange }],
    ["functions one a line", plane({ fns: "x^2-4\n\n 2x+1 " }), { fns: [{ f: "x^2-4" }, { f: "2x+1" }] }],
    ["a number line's points and intervals", line({ pts: "3 A\n(-1)", spans: "[2,5)\n(-\u221E, 3]\n(1,inf)" }),
      { pts: [{ x: 3, label: "A" }, { x: -1, label: "" }], spans: [{ from: 2, to: 5, open: [false, true] },
        { from: null, to: 3, open: [true, false] }, { from: 1, to: null, open: [true, true] }] }],
    ["an interval the wrong way", line({ spans: "[5,2]" }), { error: Texts.graphBadSpan("[5,2]") }],
    ["an interval without its brackets", line({ spans: "2,5" }), { error: Texts.graphBadSpan("2,5") }],
  ];
  for (const [name, form, want] of cases) {
    const got = Dialog.read(form);
    if (want.error) { assert.deepEqual(got, want, name); continue; }
    for (const k of Object.keys(want)) assert.deepEqual(got[k], want[k], name + ": " + k);
    // The dialog opens on a stored description as the form that reads back to it.
    const g = Graph.clean(got);
    assert.deepEqual(Graph.clean(Dialog.read(Dialog.values(g))), g, name + ": opened again");
  }
});
