// The question cleaning made cheaper gives what it gave before, to the byte and the member order:
// the cleaning as it stood is kept here alone and both are run on awkward inputs and on thousands
// of seeded random records, since the stored file and every printed sheet are made from them.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const { Core } = require("./load.js");
const { gen } = require("./seeded.js");
const { inspect } = require("node:util");

const K = { clean: Core.clean, str: Core._.str, bool: Core._.bool, num: Core.num, r2: Core.r2, q: Core.q };

// ---------- the cleaning as it stood ----------
const HAS = Object.prototype.hasOwnProperty;
const STRIP = /[\u0000-\u0008\u000B\u000C\u000E-\u001F\u200E\u200F\u202A-\u202E]/g;
const HAS_STRIP = new RegExp(STRIP.source);
const L = Core.LIMITS;

const old = {
  str(v, max) {
    if (typeof v !== "string") return "";
    if (HAS_STRIP.test(v)) v = v.replace(STRIP, "");
    return v.slice(0, max || 200);
  },
  clean(s, max) {
    const squeeze = (t) => t.replace(/[\u0000-\u001F\u200E\u200F\u202A-\u202E]/g, " ").replace(/\s+/g, " ");
    if (s === null || s === undefined) return "";
    max = max || 80;
    try { s = typeof s === "string" ? s : String(s); } catch (err) { s = ""; }
    if (s.length > 4 * max + 64) {
      const head = squeeze(s.slice(0, 4 * max + 64)).replace(/^ /, "");
      if (head.length > max) return head.slice(0, max);
    }
    return squeeze(s).trim().slice(0, max);
  },
  num(v, lo, hi, def) {
    let n;
    try { n = Number(v); } catch (err) { n = NaN; }
    if (!isFinite(n)) return def;
    return n < lo ? lo : n > hi ? hi : n;
  },
  r2(n) {
    try { n = Number(n); } catch (err) { n = NaN; }
    if (n !== n) n = 0;
    return Math.round(n * 100) / 100;
  },
  q(x) {
    const { str, num, r2 } = old, bool = K.bool;
    const rec = (v) => (v !== null && typeof v === "object" && !Array.isArray(v) ? v : {});
    const PICTURE = /^data:image\/(png|jpeg);base64,[A-Za-z0-9+\/]*={0,2}$/;
    const picture = (v) => (typeof v === "string" && v.length <= 1500000 && v.length > 22 && PICTURE.test(v) ? v : "");
    x = rec(x);
    const r = {
      id: str(x.id, 30) || Core.uid(),
      type: typeof x.type === "string" && HAS.call(Core.TYPES, x.type) ? x.type : "mc",
      text: str(x.text, L.question),
      points: r2(num(x.points, 0, L.points, 0)),
    };
    let i;
    if (r.type === "mc") {
      const o = Array.isArray(x.options) ? x.options.slice(0, L.options) : ["", "", "", ""];
      for (i = 0; i < o.length; i++) o[i] = str(o[i], L.option);
      while (o.length < 2) o.push("");
      r.options = o;
      r.correct = Math.round(num(x.correct, 0, o.length - 1, 0));
      r.keep = bool(x.keep, false);
    } else if (r.type === "tf") {
      r.correct = bool(x.correct, true);
    } else if (r.type === "fill") {
      r.answer = str(x.answer, L.fill);
    } else if (r.type === "open") {
      r.lines = Math.round(num(x.lines, 0, L.lines, 4));
      r.answer = str(x.answer, L.open);
    } else {
      const p = Array.isArray(x.pairs) ? x.pairs.slice(0, L.pairs) : [["", ""], ["", ""], ["", ""]];
      for (i = 0; i < p.length; i++) {
        p[i] = Array.isArray(p[i]) ? [str(p[i][0], L.pair), str(p[i][1], L.pair)] : ["", ""];
      }
      r.pairs = p;
    }
    const img = picture(x.img);
    if (img) {
      r.img = img;
      const wv = x.imgw, given = typeof wv === "number" || (typeof wv === "string" && wv.trim() !== "");
      const w = given ? Math.round(num(wv, 10, 100, 50)) : 50;
      if (w !== 50) r.imgw = w;
    }
    if (r.type === "mc" && Array.isArray(x.oimg)) {
      const oi = [];
      let any = false;
      for (i = 0; i < r.options.length; i++) {
        oi.push(picture(x.oimg[i]));
        if (oi[i]) any = true;
      }
      if (any) r.oimg = oi;
    }
    if (bool(x.rich, false)) r.rich = true;
    if (bool(x.check, false)) r.check = true;
    const g = r.img && x.graph !== undefined ? Core.cleanGraph(x.graph) : null;
    if (g) r.graph = g;
    return r;
  },
};

// Runs fn with the clock and the random generator replaced by fixed sequences, so that the ids
// both cleanings make for a record without one come out the same.
function fixed(fn) {
  const now = Date.now, random = Math.random;
  let t = 1700000000000, s = gen(7);
  Date.now = () => t++;
  Math.random = s;
  try { return fn(); } finally { Date.now = now; Math.random = random; }
}

// Both cleanings of x: the same values (-0 apart from 0, undefined apart from a missing member)
// and the same text when stored, which holds the members' order.
function same(name, x) {
  const a = fixed(() => old.q(x)), b = fixed(() => K.q(x));
  assert.deepStrictEqual(b, a, name);
  assert.equal(JSON.stringify(b), JSON.stringify(a), name + ": stored text");
  assert.deepEqual(Object.keys(b), Object.keys(a), name + ": member order");
}

const PNG = "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAE=";
const JPEG = "data:image/jpeg;base64,/9j/4AAQSkZJRgABAQ==";
const throwing = { toString() { throw new Error("no text"); }, valueOf() { throw new Error("no number"); } };
const TEXTS = [
  "", " ", "שאלה", "a\u0000b\u0007c\u001Fd", "tab\tline\ncr\r\nend", "\u200Fמימין\u200E", "\u202Aembed\u202E",
  "\u202F\u00A0nbsp\u00A0", "lone \uD800 high", "lone \uDC00 low", "\uD83D\uDE00 pair", "12", " 7 ", "-0",
  "1e3", "0x10", "Infinity", "x".repeat(L.question + 5), "א\u0001".repeat(1500), "\u200E".repeat(40),
  "=~#{}:\\n", "\u2028\u2029", "\uFEFFbom", "a  b", " lead", "trail ", "a \u00A0b", "a\u3000b", "one line",
  "x ".repeat(200), " ".repeat(600) + "late", "y".repeat(90) + "  z", "\u200Fx\u001Cy", "exactly eighty".padEnd(80, "."),
];
const VALUES = [undefined, null, true, false, 0, -0, 0.005, 1.234, 2.5, -3, 99.995, 150, NaN, Infinity, -Infinity,
  1e21, "", "3", " 4.5 ", "abc", [], [5], {}, { valueOf: () => 6 }, throwing, ...TEXTS];

test("text and numbers clean as before", () => {
  for (const v of VALUES) {
    for (const max of [undefined, 0, 1, 2, 30, 200, 2000]) {
      assert.equal(K.str(v, max), old.str(v, max), `str(${inspect(v)}, ${max})`);
      assert.equal(K.clean(v, max), old.clean(v, max), `clean(${inspect(v)}, ${max})`);
    }
    for (const [lo, hi, def] of [[0, 100, 0], [0, 30, 4], [10, 100, 50], [0, 9e15, 17], [-5, 5, -1]]) {
      assert.ok(Object.is(K.num(v, lo, hi, def), old.num(v, lo, hi, def)), `num(${inspect(v)}, ${lo}, ${hi}, ${def})`);
    }
    assert.ok(Object.is(K.r2(v), old.r2(v)), `r2(${inspect(v)})`);
  }
});

test("questions of every kind clean as before", () => {
  const graph = { kind: "plane", x: [-3, 3], fns: [{ f: "x^2-4" }], pts: [{ x: 2, y: 0 }] };
  const cases = [
    ["nothing", undefined], ["null", null], ["an array", [1, 2]], ["a number", 5], ["empty", {}],
    ["a plain choice", { id: "q1", type: "mc", text: "מה?", points: 5, options: ["א", "ב", "ג"], correct: 2 }],
    ["no id", { type: "tf", text: "נכון?", correct: false }],
    ["an id to clean", { id: "\u202Eab\u0000c" + "d".repeat(40), type: "fill", answer: "x" }],
    ["an unknown type", { type: "essay", text: "t" }], ["a type not a string", { type: ["mc"] }],
    ["a type from the prototype", { type: "toString" }],
    ["points as text", { type: "open", points: " 12.345 ", lines: "7" }],
    ["points past the limit", { type: "open", points: 1e9, lines: -3 }],
    ["points that throw", { type: "open", points: throwing, lines: throwing }],
    ["negative zero", { type: "mc", points: -0, correct: -0, options: ["a", "b"] }],
    ["too many options", { type: "mc", options: TEXTS.slice(0, 12), correct: 11, keep: true }],
    ["one option", { type: "mc", options: ["solo"], correct: 3 }],
    ["options not strings", { type: "mc", options: [1, null, {}, ["x"], true], correct: "1.6" }],
    ["sparse options", { type: "mc", options: [, "b", , "d"], correct: 1 }], // eslint-disable-line no-sparse-arrays
    ["options not an array", { type: "mc", options: "abc", keep: "yes" }],
    ["mc from nothing", { type: "mc" }],
    ["pairs", { type: "match", pairs: [["a\u0007", "b"], "x", null, [1], ["c", "d", "e"]] }],
    ["too many pairs", { type: "match", pairs: Array.from({ length: 15 }, (_, i) => ["l" + i, "r" + i]) }],
    ["pairs not an array", { type: "match", pairs: { 0: ["a", "b"] } }],
    ["a long answer", { type: "open", answer: "y\r\n".repeat(800) }],
    ["a long fill", { type: "fill", answer: "\u05D0".repeat(400) }],
    ["a picture", { type: "tf", img: PNG, imgw: "70" }],
    ["a picture at its usual width", { type: "tf", img: JPEG, imgw: 50.2 }],
    ["a width of nothing", { type: "tf", img: PNG, imgw: "" }], ["a width of null", { type: "tf", img: PNG, imgw: null }],
    ["a width too small", { type: "fill", img: PNG, imgw: 3 }],
    ["no picture", { type: "tf", img: "data:image/gif;base64,R0lGOD", imgw: 70 }],
    ["option pictures", { type: "mc", options: ["a", "b", "c"], oimg: [PNG, "", JPEG, PNG] }],
    ["option pictures none", { type: "mc", options: ["a", "b"], oimg: ["", "nope"] }],
    ["option pictures outside a choice", { type: "tf", oimg: [PNG] }],
    ["rich and check", { type: "open", rich: true, check: true, text: "$x^2$" }],
    ["rich not a boolean", { type: "open", rich: 1, check: "true" }],
    ["a graph", { type: "open", img: PNG, graph }], ["a graph without its picture", { type: "open", graph }],
    ["a graph of nothing", { type: "open", img: PNG, graph: null }],
    ["extra members", { type: "tf", text: "t", extra: 1, __proto__: { points: 4 }, sections: [] }],
  ];
  for (const [name, x] of cases) {
    const before = JSON.stringify(x);
    same(name, x);
    assert.equal(JSON.stringify(x), before, name + ": the input is left as it was");
  }
});

// Gives a random question record: each member now missing, now of the wrong kind, now awkward.
function randomRecord(rnd) {
  const pick = (a) => a[Math.floor(rnd() * a.length)];
  const maybe = (p) => rnd() < p;
  const list = (n, f) => Array.from({ length: n }, f);
  const any = () => (maybe(0.5) ? pick(TEXTS) : pick(VALUES));
  const x = {};
  if (maybe(0.9)) x.id = maybe(0.8) ? "q" + Math.floor(rnd() * 1e6) : any();
  if (maybe(0.95)) x.type = maybe(0.9) ? pick(["mc", "tf", "fill", "open", "match"]) : any();
  if (maybe(0.9)) x.text = any();
  if (maybe(0.8)) x.points = any();
  if (maybe(0.7)) x.options = maybe(0.9) ? list(Math.floor(rnd() * 11), any) : any();
  if (maybe(0.7)) x.correct = any();
  if (maybe(0.3)) x.keep = any();
  if (maybe(0.5)) x.answer = any();
  if (maybe(0.4)) x.lines = any();
  if (maybe(0.5)) x.pairs = maybe(0.9) ? list(Math.floor(rnd() * 15), () => (maybe(0.9) ? [any(), any()] : any())) : any();
  if (maybe(0.2)) x.img = pick([PNG, JPEG, "data:image/png;base64,***", any()]);
  if (maybe(0.2)) x.imgw = any();
  if (maybe(0.15)) x.oimg = list(Math.floor(rnd() * 9), () => pick([PNG, "", JPEG, any()]));
  if (maybe(0.2)) x.rich = any();
  if (maybe(0.2)) x.check = any();
  if (maybe(0.1)) x.graph = pick([{ x: [-2, 2], fns: [{ f: "x" }] }, { kind: "line", spans: [{ from: 1 }] }, null, any()]);
  return x;
}

test("thousands of random questions clean as before", () => {
  const rnd = gen(30);
  for (let i = 0; i < 5000; i++) same("record " + i, randomRecord(rnd));
});

test("a question's record is its own: changing it leaves what it was made from", () => {
  const x = { type: "mc", options: ["a", "b"], oimg: [PNG, ""] };
  const m = { type: "match", pairs: [["a", "b"]] };
  const a = K.q(x), b = K.q(m);
  a.options[0] = "z"; a.oimg[1] = PNG; b.pairs[0][0] = "z";
  assert.deepEqual(x, { type: "mc", options: ["a", "b"], oimg: [PNG, ""] });
  assert.deepEqual(m, { type: "match", pairs: [["a", "b"]] });
});
