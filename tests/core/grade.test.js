// The answer sheet reader's pure parts: a row's decision, the homography, the points, the pixels
// it accepts, and whole sheets drawn here from the layout under a turn, a shadow and noise.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const path = require("node:path");
const { Core } = require("./load.js");
const Grade = require(path.join(__dirname, "..", "..", "web", "grade.js"));

const { HI, LO } = Grade;

test("a row of bubbles: one mark, none, two, a mark beside an erased one, only a light one", () => {
  // Levels as a share of what lies between the sheet's empty level and full ink.
  const base = 0.08, lvl = (x) => base + x * (1 - base), on = lvl(HI + 0.2), faint = lvl((HI + LO) / 2), off = base;
  const cases = [
    [[off, on, off, off], { value: 1, doubt: "" }],
    [[off, off, off, off], { value: -1, doubt: "" }],
    [[on, off, on, off], { value: 0, doubt: "two" }],
    [[off, on + 0.1, on, off], { value: 1, doubt: "two" }],
    [[faint, off, on, off], { value: 2, doubt: "erased" }],
    [[off, faint, off], { value: 1, doubt: "light" }],
    [[faint, off, faint + 0.05], { value: 2, doubt: "light" }],
    [[lvl(LO - 0.001), lvl(HI + 0.001)], { value: 1, doubt: "" }],
    [[lvl(LO + 0.001), lvl(HI + 0.001)], { value: 1, doubt: "erased" }],
    [[lvl(HI - 0.001)], { value: 0, doubt: "light" }],
    [[on], { value: 0, doubt: "" }],
  ];
  for (const [fills, want] of cases) assert.deepEqual(Grade.decide(fills, base), want, JSON.stringify(fills));
  // Ink beyond the sheet's noise (1) or a printed letter gone (2) is never paper, whatever its fill.
  const odd = [
    [[off, off, off], [0, 1, 0], { value: 1, doubt: "light" }],
    [[off, off, off], [0, 0, 2], { value: 2, doubt: "light" }],
    [[off, on, off], [0, 0, 2], { value: 1, doubt: "erased" }],
    [[off, on, off], [0, 1, 0], { value: 1, doubt: "" }],
    [[off, faint, off], [2, 0, 0], { value: 1, doubt: "light" }],
    [[off, off, off], [0, 0, 0], { value: -1, doubt: "" }],
  ];
  for (const [fills, flags, want] of odd) assert.deepEqual(Grade.decide(fills, [base, base, base], flags), want, JSON.stringify([fills, flags]));
});

test("the homography takes the four corners where they were seen, and the points between with them", () => {
  const src = [[14, 14], [196, 14], [196, 283], [14, 283]];
  const cases = [
    [[0, 0], [182, 0], [182, 269], [0, 269]],
    [[300, 120], [1100, 190], [1040, 1500], [210, 1380]],
    [[1040, 1500], [210, 1380], [300, 120], [1100, 190]],
  ];
  for (const dst of cases) {
    const H = Grade.homography(src, dst);
    for (let i = 0; i < 4; i++) {
      const p = Grade.apply(H, src[i][0], src[i][1]);
      assert.ok(Math.hypot(p[0] - dst[i][0], p[1] - dst[i][1]) < 1e-6, JSON.stringify([dst, i, p]));
    }
    // The middle of the page goes to where the diagonals of the seen corners cross.
    const m = Grade.apply(H, 105, 148.5), c = cross(dst[0], dst[2], dst[1], dst[3]);
    assert.ok(Math.hypot(m[0] - c[0], m[1] - c[1]) < 1e-6, JSON.stringify([m, c]));
  }
  assert.equal(Grade.homography(src, [[0, 0], [0, 0], [0, 0], [0, 0]]), null);
});

function cross(a, b, c, d) {
  const t = ((c[0] - a[0]) * (d[1] - c[1]) - (c[1] - a[1]) * (d[0] - c[0])) /
    ((b[0] - a[0]) * (d[1] - c[1]) - (b[1] - a[1]) * (d[0] - c[0]));
  return [a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1])];
}

test("points: right bubbles earn the question's points, typed points are held to the question's", () => {
  const e = Core.exam({ id: "pts", versions: 2, sheet: true, questions: [
    { id: "a", type: "mc", options: ["1", "2", "3"], correct: 2, points: 4 },
    { id: "b", type: "tf", correct: false, points: 3 },
    { id: "c", type: "open", points: 10 },
    { id: "d", type: "fill", points: 2.5 },
  ] });
  for (const v of [0, 1]) {
    const items = Core.answerLayout(e, v).pages[0].items, right = items.map((it) => it.right);
    const wrong = right.map((r, k) => (items[k].bubbles.length ? (r + 1) % items[k].bubbles.length : -1));
    const cases = [
      [right, [], 7],
      [wrong, [], 0],
      [right.map(() => -1), [], 0],
      [right, [0, 0, 0, 0].map((_, k) => (items[k].type === "open" ? 8 : items[k].type === "fill" ? 2.5 : 99)), 17.5],
      [wrong, [0, 0, 0, 0].map((_, k) => (items[k].type === "open" ? 40 : -3)), 10],
    ];
    for (const [values, typed, want] of cases) {
      const got = Grade.score(e, v, values, typed);
      assert.equal(got.points, want, JSON.stringify([v, values, typed]));
      assert.equal(got.total, 19.5);
      assert.equal(got.per.reduce((a, b) => a + b, 0), want);
    }
  }
});

test("pixels: RGBA and gray give the same levels, large images are shrunk, damaged ones refused", () => {
  const w = 5, h = 3, rgba = new Uint8Array(w * h * 4), gray = new Uint8Array(w * h);
  for (let i = 0; i < w * h; i++) {
    gray[i] = (i * 37) % 256;
    rgba.set([gray[i], gray[i], gray[i], 255], i * 4);
  }
  assert.deepEqual(Grade.grayOf({ width: w, height: h, data: rgba }).g, gray);
  assert.deepEqual(Grade.grayOf({ width: w, height: h, data: gray }).g, gray);
  const big = Grade.grayOf({ width: 4000, height: 10, data: new Uint8Array(40000).fill(200) }, 1600);
  assert.deepEqual([big.w, big.h, big.f, big.g[0]], [1333, 3, 3, 200]);
  for (const img of [null, {}, { width: 3, height: 3, data: new Uint8Array(5) }, { width: -1, height: 2, data: [] }, { width: 2, height: 2 }]) {
    assert.equal(Grade.grayOf(img || {}), null);
    assert.deepEqual(Grade.read(img, Core.exam({})), { ok: false, error: Grade.MSG.image }, JSON.stringify(img));
  }
});

// Draws page p of a layout into gray pixels seen through the turn and the scale given: marks,
// code squares, bubble rings, and the marks of fills (bubble -> share of ink).
function draw(L, p, { scale = 4.5, turn = 0, shade = 0, noise = 0, fills = new Map(), sidDigits = null, seed = 1 }) {
  const W = Math.round(260 * scale), Hh = Math.round(330 * scale), g = new Float32Array(W * Hh).fill(235);
  const c = Math.cos(turn), s = Math.sin(turn);
  const toPx = (x, y) => [W / 2 + ((x - 105) * c - (y - 148.5) * s) * scale, Hh / 2 + ((x - 105) * s + (y - 148.5) * c) * scale];
  const toMM = (u, v) => {
    const a = (u - W / 2) / scale, b = (v - Hh / 2) / scale;
    return [105 + a * c + b * s, 148.5 - a * s + b * c];
  };
  function shape(x0, y0, x1, y1, inside, level) {
    const pts = [toPx(x0, y0), toPx(x1, y0), toPx(x0, y1), toPx(x1, y1)];
    const u0 = Math.max(0, Math.floor(Math.min(...pts.map((q) => q[0])))), u1 = Math.min(W - 1, Math.ceil(Math.max(...pts.map((q) => q[0]))));
    const v0 = Math.max(0, Math.floor(Math.min(...pts.map((q) => q[1])))), v1 = Math.min(Hh - 1, Math.ceil(Math.max(...pts.map((q) => q[1]))));
    for (let v = v0; v <= v1; v++) for (let u = u0; u <= u1; u++) {
      const [x, y] = toMM(u + 0.5, v + 0.5);
      if (inside(x, y)) g[v * W + u] = Math.min(g[v * W + u], level);
    }
  }
  // The sheet itself on a darker desk.
  for (let v = 0; v < Hh; v++) for (let u = 0; u < W; u++) {
    const [x, y] = toMM(u, v);
    if (x < 0 || y < 0 || x > 210 || y > 297) g[v * W + u] = 90;
  }
  const pg = L.pages[p];
  for (const m of pg.marks) shape(m.x, m.y, m.x + m.size, m.y + m.size, () => true, 15);
  for (const q of pg.code.squares) if (q.on) shape(q.x, q.y, q.x + q.size, q.y + q.size, () => true, 15);
  const ring = (b, fill) => {
    shape(b.x - b.r, b.y - b.r, b.x + b.r, b.y + b.r, (x, y) => { const d = Math.hypot(x - b.x, y - b.y); return d <= b.r && d >= b.r - 0.35; }, 90);
    shape(b.x - 0.6, b.y - 0.8, b.x + 0.6, b.y + 0.8, () => true, 120);
    if (fill) shape(b.x - 2, b.y - 2, b.x + 2, b.y + 2, (x, y) => Math.hypot(x - b.x, y - b.y) <= 2, 235 - fill * 220);
  };
  for (const it of pg.items) for (const b of it.bubbles) ring(b, fills.get(it.n + ":" + b.value) || 0);
  if (pg.sid) for (const cell of pg.sid.cells) ring(cell, sidDigits && sidDigits[cell.digit] === cell.value ? 0.9 : 0);
  const f = pg.fields.name;
  shape(f.x + 20, f.y + 3, f.x + 60, f.y + 7, () => true, 30);
  let r = seed >>> 0;
  const out = new Uint8Array(W * Hh);
  for (let i = 0; i < W * Hh; i++) {
    r = (Math.imul(r, 1664525) + 1013904223) >>> 0;
    const u = i % W, light = 1 - shade * (u / W);
    out[i] = Math.max(0, Math.min(255, g[i] * light + (r / 4294967296 - 0.5) * 2 * noise));
  }
  return { width: W, height: Hh, data: out };
}

test("drawn sheets: turned, upside down, shaded and noisy, each bubble read or flagged", () => {
  const e = Core.exam({ id: "drawn", versions: 2, sheet: true, sid: 4, questions: Array.from({ length: 30 }, (_, i) =>
    (i % 7 === 3 ? { id: "t" + i, type: "tf", correct: true, points: 1 } : { id: "m" + i, type: "mc", options: ["1", "2", "3", "4"], correct: i % 4, points: 2 })) });
  const cases = [
    { v: 0, turn: 0, shade: 0, noise: 0 },
    { v: 1, turn: 0.2, shade: 0.5, noise: 30 },
    { v: 1, turn: Math.PI - 0.15, shade: 0.3, noise: 20 },
    { v: 0, turn: -0.26, shade: 0.6, noise: 10, scale: 3.6 },
  ];
  for (const cs of cases) {
    const L = Core.answerLayout(e, cs.v), items = L.pages[0].items, fills = new Map(), want = new Map();
    items.forEach((it, k) => {
      const kind = k % 6, n = it.bubbles.length;
      // 0..2 plain marks, 3 nothing, 4 two marks, 5 a light one.
      if (kind <= 2) { fills.set(it.n + ":" + (k % n), 0.85); want.set(it.n, { value: k % n, doubt: "" }); }
      if (kind === 3) want.set(it.n, { value: -1, doubt: "" });
      if (kind === 4) { fills.set(it.n + ":0", 0.9); fills.set(it.n + ":1", 0.8); want.set(it.n, { value: 0, doubt: "two" }); }
      if (kind === 5) { fills.set(it.n + ":" + (n - 1), 0.42); want.set(it.n, { value: n - 1, doubt: "light" }); }
    });
    const img = draw(L, 0, { ...cs, fills, sidDigits: [3, 0, 9, 5] });
    const got = Grade.read(img, e), where = JSON.stringify(cs);
    assert.ok(got.ok, where + ": " + got.error);
    assert.deepEqual([got.version, got.page, got.upside], [cs.v, 0, cs.turn > Math.PI / 2], where);
    assert.equal(got.sid.text, "3095", where);
    assert.deepEqual(got.items.map((x) => ({ value: x.value, doubt: x.doubt })), items.map((it) => want.get(it.n)), where);
    // The name field comes out upright: the written bar stands in its middle, paper beside it.
    const nm = got.name, mid = Math.round(nm.height * 0.55);
    const part = (x0, x1) => nm.data.subarray(mid * nm.width + x0 * 4, mid * nm.width + x1 * 4).reduce((a, b) => a + b, 0) / ((x1 - x0) * 4);
    assert.ok(part(25, 55) < part(66, 86) * 0.5 && part(66, 86) > 100, where + ": name field");
  }
});

test("a picture's size is read from its header, and one too large to decode whole is refused before", () => {
  const { execFileSync } = require("node:child_process");
  const fs = require("node:fs"), os = require("node:os");
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "grade-size-"));
  const made = (ext, extra = []) => {
    const f = path.join(dir, "p." + ext);
    execFileSync("/usr/bin/convert", ["-size", "123x45", "xc:gray", ...extra, f]);
    return new Uint8Array(fs.readFileSync(f));
  };
  // A PNG that claims 20000 x 20000 pixels: its header patched, as a tiny file can.
  const big = made("png");
  big.set([0, 0, 0x4e, 0x20, 0, 0, 0x4e, 0x20], 16);
  const cases = [
    ["png", made("png"), { w: 123, h: 45 }, true],
    ["jpeg with a comment before its frame", made("jpg", ["-set", "comment", "x".repeat(3000)]), { w: 123, h: 45 }, true],
    ["gif", made("gif"), { w: 123, h: 45 }, true],
    ["bmp", made("bmp"), { w: 123, h: 45 }, true],
    ["webp", made("webp"), { w: 123, h: 45 }, true],
    ["png of 20000 x 20000", big, { w: 20000, h: 20000 }, false],
    ["not a picture", new TextEncoder().encode("%PDF-1.4 and some more text to be long enough"), null, false],
    ["a cut header", made("png").subarray(0, 20), null, false],
  ];
  for (const [name, bytes, want, ok] of cases) {
    assert.deepEqual(Grade.size(bytes), want, name);
    assert.equal(Grade.decodable(bytes), ok, name);
  }
  assert.equal(Grade.decodable(Object.assign(big.slice(), { 16: 0, 17: 0, 18: 0x1f, 19: 0x40, 20: 0, 21: 0, 22: 0x1c, 23: 0x20 })), true, "8000 x 7200");
  fs.rmSync(dir, { recursive: true });
});

test("a sheet after its key was mended, a sheet of the older strip, and one the teacher names by hand", () => {
  const qs = Array.from({ length: 12 }, (_, i) => ({ id: "k" + i, type: "mc", options: ["1", "2", "3", "4"], correct: i % 4, points: 1 }));
  const printed = Core.exam({ id: "keyfix", versions: 2, sheet: true, questions: qs });
  const mended = Core.exam({ ...printed, questions: printed.questions.map((q, i) => (i === 5 ? { ...q, correct: 3 } : q)) });
  const grown = Core.exam({ ...printed, questions: printed.questions.map((q, i) => (i === 2 ? { ...q, options: [...q.options, "5"] } : q)) });
  const withStrip = (L, bits) => ({ ...L, pages: L.pages.map((pg) => ({ ...pg, code: { ...pg.code, squares: pg.code.squares.map((q, k) => ({ ...q, on: bits[k] === 1 })) } })) });
  for (const v of [0, 1]) {
    const L = Core.answerLayout(printed, v), fills = new Map();
    L.pages[0].items.forEach((it) => fills.set(it.n + ":" + it.right, 0.85));
    const old = withStrip(L, Core.codeBits(L.exam, v, 0, L.pages.length, L.grading, Core.CRC_OLD));
    const blank = withStrip(L, Array(64).fill(0));
    const cases = [
      ["as printed", L, printed, undefined, { ok: true, form: "now", printed: null, stale: false }],
      ["key mended", L, mended, undefined, { ok: true, form: "now", printed: { layout: L.layout, key: L.key }, stale: false }],
      ["an option added", L, grown, undefined, { ok: false, error: Grade.MSG.changed, hand: true }],
      ["older strip", old, printed, undefined, { ok: true, form: "old", printed: null, stale: false }],
      ["older strip, key mended", old, mended, undefined, { ok: true, form: "old", printed: null, stale: true }],
      ["no strip", blank, printed, undefined, { ok: false, error: Grade.MSG.code, hand: true }],
      ["no strip, named by hand", blank, printed, { version: v, page: 0 }, { ok: true, form: "hand", printed: null, stale: false }],
      ["named a page the version has not", blank, printed, { version: v, page: 3 }, { ok: false, error: Grade.MSG.page }],
    ];
    for (const [what, lay, exam, by, want] of cases) {
      for (const turn of [0.05, Math.PI + 0.1]) {
        const got = Grade.read(draw(lay, 0, { fills, turn, noise: 10 }), exam, by), where = `v${v} ${what} turn ${turn.toFixed(2)}`;
        const seen = {};
        for (const k of Object.keys(want)) seen[k] = got[k];
        assert.deepEqual(seen, want, where);
        if (!got.ok) continue;
        assert.deepEqual([got.version, got.upside], [v, turn > 1], where);
        assert.deepEqual(got.items.map((x) => x.value), L.pages[0].items.map((it) => it.right), where + ": the marks as filled");
        // Graded by the key as it is now: the mended question counts the option now right.
        const right = Grade.score(exam, v, got.items.map((x) => x.value)).points;
        const moved = exam === mended ? 1 : 0;
        assert.equal(right, 12 - moved, where + ": points");
      }
    }
  }
});

test("a section answered 2 of 3 counts its first answered or its best, scaled to its printed points", () => {
  const e = Core.exam({ id: "pick", versions: 2, shuffleQ: true, sheet: true, questions: [
    { id: "a", type: "mc", options: ["1", "2"], correct: 0, points: 10 },
    { id: "b", type: "mc", options: ["1", "2"], correct: 1, points: 10 },
    { id: "c", type: "tf", correct: true, points: 20 },
    { id: "d", type: "open", points: 30 },
  ], sections: [{ id: "s", first: "b", pick: 2 }] });
  // Printed: 10 + 2 of (10, 20, 30) at their average, 40: 50 in all, as the printed exam says.
  assert.equal(Core.total(e), 50);
  const list = Core.version(e, 0).map((en) => en.q.id);
  assert.deepEqual(list, ["a", "b", "c", "d"]);
  // values and typed by question id; [first, best] by hand.
  const cases = [
    [{ a: 0, b: 1, c: 1 }, { d: 30 }, [10 + 10 * 40 / 30, 50], "b right, c wrong, d full: first counts b and c"],
    [{ a: 0 }, {}, [10, 10], "nothing answered in the section"],
    [{ a: 0, c: 0 }, { d: 0 }, [10 + 20 * 40 / 50, 10 + 20 * 40 / 30], "b left blank: c and d are the first answered; 0 typed is an answer"],
    [{ a: 0, b: 1, c: 0 }, { d: 30 }, [50, 50], "everything right"],
    [{ a: 1, b: 0, c: 0 }, {}, [20 * 40 / 30, 20 * 40 / 30], "a wrong, b wrong, c right"],
  ];
  const r2 = (x) => Math.round(x * 100) / 100;
  for (const [vals, typed, want, what] of cases) {
    const values = list.map((id) => (id in vals ? vals[id] : -1)), t = list.map((id) => typed[id]);
    const first = Grade.score(e, 0, values, t), best = Grade.score(e, 0, values, t, null, { s: "best" });
    assert.deepEqual([first.points, best.points], want.map(r2), what);
    assert.equal(first.total, 50, what);
    assert.equal(first.skip.filter(Boolean).length, 1, what + ": one of the three does not count");
  }
  // The first answered are the first in the sheet's order, which the version shuffled.
  const v1 = Core.version(e, 1).map((en) => en.q.id), sec = v1.filter((id) => id !== "a");
  assert.notDeepEqual(sec, ["b", "c", "d"], "the shuffle moved the section's questions");
  const allRight = v1.map((id) => ({ a: 0, b: 1, c: 0, d: -1 })[id]), typed = v1.map((id) => (id === "d" ? 15 : undefined));
  const got = Grade.score(e, 1, allRight, typed);
  assert.deepEqual(v1.filter((id, k) => got.skip[k]), [sec[2]], "the last of the section in the sheet's order does not count");
});
