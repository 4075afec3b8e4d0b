// The exam document, exam and question records: cleaning rules, limits, defaults, member order,
// and the small shared helpers around them.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const { inspect } = require("node:util");
const { Core, built } = require("./load.js");

const { str, bool, addDays } = Core._;
const show = (v) => inspect(v, { breakLength: Infinity });

function table(name, fn, cases) {
  test(name, () => {
    for (const [args, want] of cases) {
      assert.deepEqual(fn(...args), want, `${name}(${args.map(show).join(", ")})`);
    }
  });
}

test("the script loads as a module and as a page script alike", () => {
  assert.equal(typeof Core.normalize, "function");
  const members = ["esc", "clean", "num", "uid", "byId", "today", "dShow", "r2", "TYPES", "HEBL", "q",
    "exam", "blank", "normalize", "total", "spread", "sample", "version", "vname", "kitParts", "unpack",
    "CSS", "CREDIT", "docx"];
  for (const m of members) assert.ok(m in Core, `Core.${m} is missing`);
  const page = built();
  assert.equal(typeof page.kitParts, "function", "run without a module object, Core is a global");
  // Core's members come from the parts of web/core/: a part that leaves one out leaves it
  // undefined here, in Node and in the page alike.
  for (const [mod, run, at] of [[Core, page, "Core."], [Core._, page._, "Core._."]]) {
    for (const m of Object.keys(mod)) {
      assert.notEqual(mod[m], undefined, `${at}${m} in Node`);
      assert.equal(typeof run[m], typeof mod[m], `${at}${m} in the page`);
    }
  }
});

table("str", str, [
  [[5, 10], ""],
  [[null], ""],
  [[["a"]], ""],
  [["a\u0000b\u0007c\u000Bd\u000Ce\u001Ff"], "abcdef"],
  [["tab\tline\nret\r"], "tab\tline\nret\r"],
  [["\u202Eevil\u202C \u200Ex\u200F \u202Ay\u202B\u202D"], "evil x y"],
  [["abcdef", 3], "abc"],
  [["x".repeat(250)], "x".repeat(200)],
  [["x".repeat(250), 0], "x".repeat(200)],
]);

table("clean", Core.clean, [
  [[null], ""],
  [[undefined], ""],
  [[42], "42"],
  [[false], "false"],
  [["  a \t\n b  "], "a b"],
  [["a\u00A0\u2003b"], "a b"],
  [["a\u202Eb\u200Ec"], "a b c"],
  [["\u0001\u0002 \u0003"], ""],
  [["abc def", 4], "abc "],
  [["y".repeat(90)], "y".repeat(80)],
  [[{ toString: 1, valueOf: 1 }], ""],
]);

table("esc", Core.esc, [
  [[null], ""],
  [[undefined], ""],
  [[0], "0"],
  [["<a href=\"x\" title='y'>&amp;</a>"], "&lt;a href=&quot;x&quot; title=&#39;y&#39;&gt;&amp;amp;&lt;/a&gt;"],
  [["שלום"], "שלום"],
]);

table("num", Core.num, [
  [[null, 0, 10, 7], 0],
  [["", 0, 10, 7], 0],
  [[false, 0, 10, 7], 0],
  [[[], 0, 10, 7], 0],
  [[true, 0, 10, 7], 1],
  [[" 4.5 ", 0, 10, 7], 4.5],
  [["abc", 0, 10, 7], 7],
  [[undefined, 0, 10, 7], 7],
  [[{}, 0, 10, 7], 7],
  [[[1, 2], 0, 10, 7], 7],
  [["Infinity", 0, 10, 7], 7],
  [[-3, 0, 10, 7], 0],
  [[30, 0, 10, 7], 10],
  [[{ valueOf: 1, toString: 1 }, 0, 10, 7], 7],
]);

table("bool", bool, [
  [[true, false], true],
  [[false, true], false],
  [["true", false], false],
  [[1, true], true],
  [[null, false], false],
]);

table("r2", Core.r2, [
  [[33.333], 33.33],
  [[12.345], 12.35],
  [["7.129"], 7.13],
  [["abc"], 0],
  [[15], 15],
]);

table("dShow", Core.dShow, [
  [["2025-03-07"], "7.3.2025"],
  [["2024-12-25"], "25.12.2024"],
  [[""], ""],
]);

table("addDays", addDays, [
  [["2025-01-30", 3], "2025-02-02"],
  [["2024-12-30", 3], "2025-01-02"],
  [["2024-02-27", 3], "2024-03-01"],
  [["2025-02-27", 1], "2025-02-28"],
]);

test("uid, today and byId", () => {
  const ids = new Set();
  for (let i = 0; i < 50; i++) {
    const id = Core.uid();
    assert.match(id, /^[0-9a-z]{9,14}$/);
    ids.add(id);
  }
  assert.ok(ids.size > 45, "ids made in a row differ");
  const d = new Date();
  const want = `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
  assert.equal(Core.today(), want);
  const a = { id: "x" }, b = { id: "x" };
  assert.equal(Core.byId([null, 3, a, b], "x"), a, "the first match");
  assert.equal(Core.byId([{ id: 1 }], "1"), null, "strict equality");
  assert.equal(Core.byId("xyz", "x"), null);
});

test("TYPES and HEBL", () => {
  assert.deepEqual(Object.keys(Core.TYPES), ["mc", "tf", "fill", "open", "match"]);
  assert.equal(Core.TYPES.mc.icon, "\u{1F518}");
  assert.equal(Core.TYPES.tf.icon, "\u2714\uFE0F");
  assert.equal(Core.TYPES.fill.icon, "\u270F\uFE0F");
  assert.equal(Core.TYPES.open.icon, "\u{1F4DD}");
  assert.equal(Core.TYPES.match.icon, "\u{1F517}");
  assert.deepEqual(Object.values(Core.TYPES).map((t) => t.label),
    ["אמריקאית", "נכון / לא נכון", "השלמה", "שאלה פתוחה", "התאמה"]);
  assert.deepEqual(Core.HEBL, ["\u05D0", "\u05D1", "\u05D2", "\u05D3", "\u05D4", "\u05D5", "\u05D6", "\u05D7"]);
});

test("normalize of anything that is not a document gives the empty document", () => {
  for (const x of [null, undefined, 5, "doc", true, [], [1, 2], {}]) {
    assert.deepEqual(Core.normalize(x), { exams: [], cur: "", settings: { school: "", teacher: "" } }, show(x));
  }
  assert.deepEqual(Core.blank(), { exams: [], cur: "", settings: { school: "", teacher: "" } });
});

test("exam record: defaults and member order", () => {
  const before = Date.now();
  const e = Core.exam(null);
  assert.deepEqual(Object.keys(e), ["id", "title", "subject", "cls", "date", "minutes", "school", "teacher",
    "intro", "versions", "shuffleQ", "shuffleA", "nameLine", "grade", "questions", "updated"]);
  const { id, updated, ...rest } = e;
  assert.match(id, /^[0-9a-z]+$/);
  assert.ok(updated >= before && updated <= Date.now());
  assert.deepEqual(rest, { title: "מבחן", subject: "", cls: "", date: "", minutes: 0, school: "",
    teacher: "", intro: "", versions: 1, shuffleQ: true, shuffleA: true, nameLine: true, grade: true,
    questions: [] });
});

test("exam record: cleaning of each member", () => {
  const cases = [
    [{ title: " \u0001\u0002 \t" }, "title", "מבחן"],
    [{ title: "בוחן\nאמצע" }, "title", "בוחן אמצע"],
    [{ title: "a\u202Eb\u200Fc" }, "title", "a b c"],
    [{ title: "t".repeat(130) }, "title", "t".repeat(120)],
    [{ subject: "s".repeat(70) }, "subject", "s".repeat(60)],
    [{ cls: " ו׳   2 " }, "cls", "ו׳ 2"],
    [{ school: 5 }, "school", "5"],
    [{ teacher: "t".repeat(70) }, "teacher", "t".repeat(60)],
    [{ date: "2025-02-30" }, "date", "2025-02-30"],
    [{ date: "2025-2-3" }, "date", ""],
    [{ date: 20250203 }, "date", ""],
    [{ date: "2025-02-03x" }, "date", ""],
    [{ minutes: 45.5 }, "minutes", 46],
    [{ minutes: 700 }, "minutes", 600],
    [{ minutes: "" }, "minutes", 0],
    [{ minutes: "90" }, "minutes", 90],
    [{ intro: "קראו\nהיטב\t" + "x".repeat(700) }, "intro", ("קראו\nהיטב\t" + "x".repeat(700)).slice(0, 600)],
    [{ versions: 2 }, "versions", 2],
    [{ versions: "2" }, "versions", 1],
    [{ versions: 3 }, "versions", 3],
    [{ versions: 4 }, "versions", 4],
    [{ versions: 5 }, "versions", 1],
    [{ versions: 0 }, "versions", 1],
    [{ versions: 2.5 }, "versions", 1],
    [{ shuffleQ: false }, "shuffleQ", false],
    [{ shuffleA: 0 }, "shuffleA", true],
    [{ nameLine: "no" }, "nameLine", true],
    [{ grade: false }, "grade", false],
    [{ questions: "many" }, "questions", []],
    [{ updated: 1700000000000.6 }, "updated", 1700000000001],
    [{ updated: -5 }, "updated", 0],
    [{ updated: 1e20 }, "updated", 9e15],
  ];
  for (const [x, key, want] of cases) {
    assert.deepEqual(Core.exam(x)[key], want, `exam(${JSON.stringify(x).slice(0, 60)}).${key}`);
  }
});

test("exam and question ids", () => {
  for (const x of [{}, { id: 17 }, { id: "" }, { id: "\u0001" }]) {
    assert.match(Core.exam(x).id, /^[0-9a-z]{9,}$/, JSON.stringify(x));
    assert.match(Core.q(x).id, /^[0-9a-z]{9,}$/, JSON.stringify(x));
  }
  const long = "i".repeat(40);
  assert.equal(Core.exam({ id: long }).id, long.slice(0, 30));
  assert.equal(Core.q({ id: long }).id, long.slice(0, 30));
});

test("question record: members of each type, in order and no others", () => {
  const want = {
    mc: ["id", "type", "text", "points", "options", "correct", "keep"],
    tf: ["id", "type", "text", "points", "correct"],
    fill: ["id", "type", "text", "points", "answer"],
    open: ["id", "type", "text", "points", "lines", "answer"],
    match: ["id", "type", "text", "points", "pairs"],
  };
  const all = { options: ["a", "b"], correct: 1, keep: true, answer: "x", lines: 2, pairs: [["a", "b"]] };
  for (const [type, keys] of Object.entries(want)) {
    assert.deepEqual(Object.keys(Core.q({ ...all, type })), keys, type);
  }
  const d = (type) => { const { id, ...r } = Core.q({ type }); return r; };
  assert.deepEqual(d("mc"), { type: "mc", text: "", points: 0, options: ["", "", "", ""], correct: 0, keep: false });
  assert.deepEqual(d("tf"), { type: "tf", text: "", points: 0, correct: true });
  assert.deepEqual(d("fill"), { type: "fill", text: "", points: 0, answer: "" });
  assert.deepEqual(d("open"), { type: "open", text: "", points: 0, lines: 4, answer: "" });
  assert.deepEqual(d("match"), { type: "match", text: "", points: 0, pairs: [["", ""], ["", ""], ["", ""]] });
  for (const t of ["MC", "essay", 3, null, "toString", "__proto__"]) {
    assert.equal(Core.q({ type: t }).type, "mc", show(t));
  }
});

test("question record: cleaning of each member", () => {
  const opts = (n) => Array.from({ length: n }, (_, i) => "o" + i);
  const cases = [
    [{ points: 33.333 }, "points", 33.33],
    [{ points: -5 }, "points", 0],
    [{ points: 150 }, "points", 100],
    [{ points: "abc" }, "points", 0],
    [{ points: "12.5" }, "points", 12.5],
    [{ text: "א\u202Eב\u200Eג\u200Fד\tה\nו" }, "text", "אבגד\tה\nו"],
    [{ text: "t".repeat(2100) }, "text", "t".repeat(2000)],
    [{ options: opts(10) }, "options", opts(8)],
    [{ options: ["only"] }, "options", ["only", ""]],
    [{ options: [] }, "options", ["", ""]],
    [{ options: "a,b" }, "options", ["", "", "", ""]],
    [{ options: [1, null, { a: 1 }, "x".repeat(310)] }, "options", ["", "", "", "x".repeat(300)]],
    [{ options: opts(3), correct: 7 }, "correct", 2],
    [{ options: opts(4), correct: 1.5 }, "correct", 2],
    [{ options: opts(4), correct: -1 }, "correct", 0],
    [{ options: opts(4), correct: "3" }, "correct", 3],
    [{ options: opts(10), correct: 9 }, "correct", 7],
    [{ keep: "yes" }, "keep", false],
    [{ type: "tf", correct: false }, "correct", false],
    [{ type: "tf", correct: 0 }, "correct", true],
    [{ type: "fill", answer: "a".repeat(310) }, "answer", "a".repeat(300)],
    [{ type: "open", lines: "" }, "lines", 0],
    [{ type: "open" }, "lines", 4],
    [{ type: "open", lines: 2.5 }, "lines", 3],
    [{ type: "open", lines: 40 }, "lines", 30],
    [{ type: "open", answer: "ש\n".repeat(700) }, "answer", "ש\n".repeat(600)],
    [{ type: "match", pairs: [] }, "pairs", []],
    [{ type: "match", pairs: [["left"]] }, "pairs", [["left", ""]]],
    [{ type: "match", pairs: [null, "ab", [1, 2], ["l", "r", "extra"]] }, "pairs",
      [["", ""], ["", ""], ["", ""], ["l", "r"]]],
    [{ type: "match", pairs: Array(15).fill(["a", "b"]) }, "pairs", Array(12).fill(["a", "b"])],
    [{ type: "match", pairs: [["x".repeat(210), "y"]] }, "pairs", [["x".repeat(200), "y"]]],
  ];
  for (const [x, key, want] of cases) {
    assert.deepEqual(Core.q(x)[key], want, `q(${JSON.stringify(x).slice(0, 70)}).${key}`);
  }
});

test("normalize: exams, cur and settings", () => {
  const a = { id: "a" }, b = { id: "b" };
  const cases = [
    [{ exams: [a, b], cur: "b" }, "b"],
    [{ exams: [a, b], cur: "zzz" }, "a"],
    [{ exams: [a, b] }, "a"],
    [{ exams: [], cur: "a" }, ""],
    [{ exams: [{ id: "L".repeat(40) }], cur: "L".repeat(40) }, "L".repeat(30)],
  ];
  for (const [x, cur] of cases) assert.equal(Core.normalize(x).cur, cur, JSON.stringify(x));

  const d = Core.normalize({ exams: [null, 7, "x"], settings: { school: " בית\tספר ", teacher: "t".repeat(70) }, extra: 1 });
  assert.deepEqual(Object.keys(d), ["exams", "cur", "settings"]);
  assert.equal(d.exams.length, 3);
  for (const e of d.exams) assert.equal(e.title, "מבחן");
  assert.equal(d.cur, d.exams[0].id);
  assert.deepEqual(d.settings, { school: "בית ספר", teacher: "t".repeat(60) });
  assert.deepEqual(Core.normalize({ exams: "x", settings: "y" }).settings, { school: "", teacher: "" });

  const many = Core.normalize({ exams: Array.from({ length: 2100 }, (_, i) => ({ id: "e" + i })) });
  assert.equal(many.exams.length, 2000);
  assert.equal(many.exams[1999].id, "e1999");
  const big = Core.exam({ questions: Array.from({ length: 10000 }, (_, i) => ({ id: "q" + i, type: "tf" })) });
  assert.equal(big.questions.length, 200);
  assert.equal(big.questions[199].id, "q199");
});

test("members that are not of their kind take their defaults", () => {
  const d = Core.normalize(JSON.parse(`{"exams":[{"title":{"toString":1,"valueOf":1},"minutes":{"valueOf":1,"toString":1},
    "questions":[{"type":"mc","options":[{"toString":1}],"points":[{"valueOf":1,"toString":1}]},
    {"__proto__":{"type":"tf"}, "text":["a"]}]}],"settings":{"school":{"toString":1,"valueOf":1}}}`));
  const e = d.exams[0];
  assert.equal(e.title, "מבחן");
  assert.equal(e.minutes, 0);
  assert.deepEqual(e.questions[0].options, ["", ""]);
  assert.equal(e.questions[0].points, 0);
  assert.equal(e.questions[1].type, "mc");
  assert.equal(e.questions[1].text, "");
  assert.equal(d.settings.school, "");
});

test("q, exam and normalize never change their argument", () => {
  const x = {
    exams: [{ id: "L".repeat(40), title: "  t  ", questions: [
      { type: "mc", options: ["a", "b", "c", "d", "e", "f", "g", "h", "i"], correct: 12 },
      { type: "match", pairs: [["a"], null] },
      { type: "open", lines: 99 },
    ] }, null],
    cur: "nothing",
    settings: { school: " s ", other: 1 },
  };
  const copy = JSON.parse(JSON.stringify(x));
  Core.normalize(x);
  Core.exam(x.exams[0]);
  Core.q(x.exams[0].questions[1]);
  Core.kitParts({ exam: x.exams[0], parts: ["exam", "key"], copies: 2 });
  assert.deepEqual(x, copy);
  const e = Core.exam(x.exams[0]);
  assert.notEqual(e.questions[0].options, x.exams[0].questions[0].options, "a new options list");
  assert.notEqual(e.questions[1].pairs[0], x.exams[0].questions[1].pairs[0], "new pairs");
});

test("a 1 MB title and 1 MB texts are cut, not choked on", () => {
  const mb = "א ".repeat(512 * 1024);
  const e = Core.exam({ title: mb, intro: mb, questions: [{ text: mb, options: [mb] }] });
  assert.equal(e.title.length, 120);
  assert.equal(e.intro.length, 600);
  assert.equal(e.questions[0].text.length, 2000);
  assert.equal(e.questions[0].options[0].length, 300);
});

test("total and spread", () => {
  const ex = (n) => Core.exam({ questions: Array.from({ length: n }, () => ({ type: "tf" })) });
  const e0 = ex(0);
  Core.spread(e0);
  assert.equal(Core.total(e0), 0);
  const cases = [
    [1, [100]],
    [3, [34, 33, 33]],
    [7, [15, 15, 14, 14, 14, 14, 14]],
  ];
  for (const [n, want] of cases) {
    const e = ex(n);
    Core.spread(e);
    assert.deepEqual(e.questions.map((q) => q.points), want, `spread over ${n}`);
    assert.equal(Core.total(e), 100);
  }
  // Past 100 questions whole points would leave the last ones with nothing: halves reach them all.
  const many = [
    [100, Array(100).fill(1)],
    [101, Array(99).fill(1).concat([0.5, 0.5])],
    [150, Array(50).fill(1).concat(Array(100).fill(0.5))],
    [200, Array(200).fill(0.5)],
  ];
  for (const [n, want] of many) {
    const e = ex(n);
    Core.spread(e);
    assert.deepEqual(e.questions.map((q) => q.points), want, `spread over ${n}`);
    assert.equal(Core.total(e), 100, `total over ${n}`);
    assert.ok(e.questions.every((q) => q.points > 0), `no question left with 0 over ${n}`);
  }
  const thirds = Core.exam({ questions: [{ points: 33.33 }, { points: 33.33 }, { points: 33.34 }] });
  assert.equal(Core.total(thirds), 100, "the sum is rounded to two decimals");
});

test("the sample exam", () => {
  const d = Core.sample();
  assert.equal(d.exams.length, 1);
  const e = d.exams[0];
  assert.equal(d.cur, e.id);
  assert.deepEqual(d.settings, { school: e.school, teacher: e.teacher });
  assert.ok(e.school && e.teacher);
  assert.deepEqual(Core.exam(e), { ...e, updated: Core.exam(e).updated }, "already clean");
  assert.equal(e.title, "מבחן בדינים · הלכות ברכות");
  assert.equal(e.subject, "הלכה");
  assert.equal(e.cls, "ו\u05F3");
  assert.equal(e.date, addDays(Core.today(), 3));
  assert.equal(e.minutes, 45);
  assert.equal(e.versions, 2);
  assert.ok(e.intro && !e.intro.includes("\n"));
  assert.deepEqual([e.shuffleQ, e.shuffleA, e.nameLine, e.grade], [true, true, true, true]);
  const qs = e.questions;
  assert.deepEqual(qs.map((q) => q.type), ["mc", "mc", "tf", "tf", "fill", "match", "open"]);
  assert.deepEqual(qs.map((q) => q.points), [15, 15, 14, 14, 14, 14, 14]);
  assert.equal(Core.total(e), 100);
  assert.equal(qs[0].correct, 1);
  assert.equal(qs[1].correct, 2);
  assert.deepEqual([...qs[0].options].sort(), [...qs[1].options].sort(), "the same four blessings");
  assert.notDeepEqual(qs[0].options, qs[1].options, "in another order");
  assert.equal(qs[0].options.length, 4);
  assert.deepEqual([qs[2].correct, qs[3].correct], [true, false]);
  assert.match(qs[4].text, /(^|[^_])_{11}([^_]|$)/);
  assert.ok(qs[4].answer);
  assert.equal(qs[5].pairs.length, 4);
  for (const p of qs[5].pairs) assert.ok(p[0] && p[1]);
  assert.equal(qs[6].lines, 4);
  assert.equal(qs[6].answer, "");
  for (const q of qs) assert.ok(q.text.trim(), "every question has its text");
});
