// Versions A and B: the seed hash, the generator, the fixed order of draws and what each version
// entry holds.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const { Core } = require("./load.js");

const { rng, shuffled } = Core._;

// The published Mulberry32, written out again from its definition, to check the script's
// generator and the seed hash against.
function mulberry32(a) {
  return function () {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const draws = (next, n) => Array.from({ length: n }, () => next().toFixed(6));
const ids = (list) => list.map((en) => en.q.id);

// The three-question exam of the worked example.
function worked(extra) {
  return Core.exam({
    id: "abc",
    versions: 2,
    questions: [
      { id: "Q1", type: "tf", text: "נכון?" },
      { id: "Q2", type: "mc", options: ["א1", "ב1", "ג1", "ד1"], correct: 1 },
      { id: "q1", type: "match", pairs: [["1", "x"], ["2", "y"], ["3", "z"]] },
    ],
    ...extra,
  });
}

test("seed hashes and the generator's values", () => {
  const cases = [
    ["abc:1", 92598041, ["0.498784", "0.526950", "0.152502", "0.884596", "0.888650"]],
    ["abc:0", 92598040, null],
    ["abc:m:1:q1", 931978958, ["0.227408", "0.114050"]],
    ["abc:m:0:q1", 931949167, ["0.958515", "0.641103"]],
  ];
  for (const [seed, hash, values] of cases) {
    assert.deepEqual(draws(rng(seed), 8), draws(mulberry32(hash), 8), `${seed} hashes to ${hash}`);
    if (values) assert.deepEqual(draws(rng(seed), values.length), values, seed);
  }
  // The hash wraps to 32 bits: a long seed still gives a generator of values in [0, 1).
  const next = rng("x".repeat(5000) + "\uFFFF");
  for (let i = 0; i < 1000; i++) {
    const v = next();
    assert.ok(v >= 0 && v < 1, String(v));
  }
  const a = rng("abc:1"), b = rng("abc:1");
  a();
  assert.equal(b().toFixed(6), "0.498784", "each generator keeps its own state");
});

test("shuffled draws n - 1 times from the end and leaves its list alone", () => {
  const list = [0, 1, 2, 3];
  let n = 0;
  const seq = [0.1, 0.9, 0.5];
  const out = shuffled(list, () => seq[n++]);
  assert.equal(n, 3);
  // i = 3: j = 0; i = 2: j = 2; i = 1: j = 1.
  assert.deepEqual(out, [3, 1, 2, 0]);
  assert.deepEqual(list, [0, 1, 2, 3]);
  for (const short of [[], [7]]) {
    let calls = 0;
    assert.deepEqual(shuffled(short, () => calls++), short);
    assert.equal(calls, 0);
  }
});

test("the worked example, version B", () => {
  const e = worked();
  const b = Core.version(e, 1);
  assert.deepEqual(ids(b), ["Q1", "q1", "Q2"]);
  assert.deepEqual(b.map((en) => Object.keys(en)), [["q", "order", "match"], ["q", "order", "match", "pairs"],
    ["q", "order", "match"]]);
  assert.equal(b[0].q, e.questions[0], "the exam's own record");
  assert.deepEqual([b[0].order, b[0].match], [null, null]);
  assert.deepEqual(b[1].match, [1, 2, 0]);
  assert.equal(b[1].order, null);
  assert.deepEqual(b[1].pairs, e.questions[2].pairs);
  assert.deepEqual(b[2].order, [3, 1, 2, 0]);
  assert.equal(b[2].order.indexOf(1), 1, "the right option is printed at place 1, letter ב");
  assert.equal(b[2].match, null);
});

test("the worked example, version A", () => {
  const a = Core.version(worked(), 0);
  assert.deepEqual(ids(a), ["Q1", "Q2", "q1"]);
  assert.deepEqual(a[1].order, [0, 1, 2, 3]);
  assert.deepEqual(a[2].match, [0, 1, 2]);
});

test("a version comes out the same every time and version changes nothing", () => {
  const e = worked();
  const copy = JSON.parse(JSON.stringify(e));
  const first = JSON.stringify(Core.version(e, 1));
  Core.version(e, 0);
  Core.version(e, 0);
  assert.equal(JSON.stringify(Core.version(e, 1)), first);
  assert.deepEqual(e, copy);
});

test("switches and keep decide which draws the main generator gives", () => {
  const opts = ["a", "b", "c", "d"];
  const e = (extra, qs) => Core.exam({ id: "sw", versions: 2, questions: qs, ...extra });
  const mc = (id, keep) => ({ id, type: "mc", options: opts, keep });

  // shuffleQ off: written order, options still shuffled with the first draws.
  const noQ = Core.version(e({ shuffleQ: false }, [mc("m1"), mc("m2")]), 1);
  assert.deepEqual(ids(noQ), ["m1", "m2"]);
  const main = rng("sw:1");
  assert.deepEqual(noQ[0].order, shuffled([0, 1, 2, 3], main));
  assert.deepEqual(noQ[1].order, shuffled([0, 1, 2, 3], main));

  // Both off: B is A, but for the seed of its matching questions.
  const qs = [mc("m1"), { id: "t", type: "tf" }, { id: "p", type: "match", pairs: [["1", "a"], ["2", "b"], ["3", "c"], ["4", "d"]] }];
  const off = e({ shuffleQ: false, shuffleA: false }, qs);
  const a = Core.version(off, 0), b = Core.version(off, 1);
  assert.deepEqual(ids(b), ids(a));
  assert.deepEqual(b[0].order, a[0].order);
  assert.deepEqual(b[2].match, shuffled([0, 1, 2, 3], rng("sw:m:1:p")));
  assert.deepEqual(a[2].match, shuffled([0, 1, 2, 3], rng("sw:m:0:p")));

  // keep: the question takes no draw, so the next one takes the draws it would have had.
  const kept = Core.version(e({ shuffleQ: false }, [mc("m1", true), mc("m2")]), 1);
  assert.deepEqual(kept[0].order, [0, 1, 2, 3]);
  assert.deepEqual(kept[1].order, shuffled([0, 1, 2, 3], rng("sw:1")));
  assert.deepEqual(kept[1].order, noQ[0].order);

  // Questions of other types and matching questions take nothing from the main generator.
  const mixed = Core.version(e({ shuffleQ: false }, [{ type: "tf" }, { type: "open" }, { type: "fill" },
    { type: "match", pairs: [["1", "2"], ["3", "4"]] }, mc("m9")]), 1);
  assert.deepEqual(mixed[4].order, shuffled([0, 1, 2, 3], rng("sw:1")));

  // The question shuffle comes first: n - 1 draws, then the options in B's printed order.
  const full = e({}, [mc("m1"), mc("m2"), mc("m3")]);
  const next = rng("sw:1");
  const order = shuffled(full.questions, next).map((q) => q.id);
  const got = Core.version(full, 1);
  assert.deepEqual(ids(got), order);
  for (const en of got) assert.deepEqual(en.order, shuffled([0, 1, 2, 3], next), en.q.id);
});

test("empty options before and after the right one", () => {
  const cases = [
    [["x", "", "y", ""], 0, [0, 2]],
    [["x", "", "y", ""], 3, [0, 1, 2, 3]],
    [["", "", "y", " "], 1, [0, 1, 2]],
    [["a", "b", "  ", "\t"], 1, [0, 1]],
    [["", ""], 0, [0]],
  ];
  for (const [options, correct, want] of cases) {
    const e = Core.exam({ id: "o", questions: [{ type: "mc", options, correct }] });
    assert.deepEqual(Core.version(e, 0)[0].order, want, `${JSON.stringify(options)} correct ${correct}`);
  }
  // Only the kept options are shuffled, with k - 1 draws.
  const e = Core.exam({ id: "o", versions: 2, questions: [{ type: "mc", options: ["x", "", "y", ""], correct: 0 }] });
  assert.deepEqual(Core.version(e, 1)[0].order, shuffled([0, 2], rng("o:1")));
});

test("matching: only pairs with text, shuffled in every version from their own seed", () => {
  const e = (pairs) => Core.exam({ id: "m", questions: [{ id: "p", type: "match", pairs }] });
  const none = Core.version(e([["", " "], ["\t", ""]]), 0)[0];
  assert.deepEqual(none.pairs, []);
  assert.deepEqual(none.match, []);
  const one = Core.version(e([["", ""], ["a", ""], ["", ""]]), 0)[0];
  assert.deepEqual(one.pairs, [["a", ""]]);
  assert.deepEqual(one.match, [0]);
  const many = Core.version(e(Array.from({ length: 12 }, (_, i) => ["l" + i, "r" + i])), 1)[0];
  assert.deepEqual([...many.match].sort((x, y) => x - y), [...Array(12).keys()]);
});

test("one question takes no draw for the question order", () => {
  const e = Core.exam({ id: "one", versions: 2, questions: [{ id: "m", type: "mc", options: ["a", "b", "c", "d"] }] });
  assert.deepEqual(Core.version(e, 1)[0].order, shuffled([0, 1, 2, 3], rng("one:1")));
});

test("editing wording leaves B alone; structure and a new id change it", () => {
  const base = {
    id: "ed", versions: 2,
    questions: Array.from({ length: 6 }, (_, i) => ({ id: "q" + i, type: "mc", text: "ש" + i, options: ["a", "b", "c", "d", "e"] })),
  };
  const b = (x) => Core.version(Core.exam(x), 1).map((en) => en.q.id + ":" + en.order.join(""));
  const before = b(base);
  const reworded = JSON.parse(JSON.stringify(base));
  reworded.questions[2].text = "נוסח אחר";
  reworded.questions[4].options[1] = "תשובה אחרת";
  assert.deepEqual(b(reworded), before);
  const emptied = JSON.parse(JSON.stringify(base));
  emptied.questions[0].options[4] = "";
  assert.notDeepEqual(b(emptied), before);
  assert.notDeepEqual(b({ ...base, id: "ed2" }), before);
});

test("vname", () => {
  assert.equal(Core.vname(0), "א\u05F3");
  assert.equal(Core.vname(1), "ב\u05F3");
  assert.equal(Core.vname(2), "ג\u05F3");
  assert.equal(Core.vname(3), "ד\u05F3");
  for (const v of [4, -1, 1.5, "0", null, undefined]) assert.equal(Core.vname(v), "", String(v));
});
