// The grading session's pure parts: pages joined into students, corrections over readings, the
// results table and its CSV, the statistics, the review order and the saved file.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const path = require("node:path");
const { Core } = require("./load.js");
const GV = require(path.join(__dirname, "..", "..", "web", "gradeview.js"));
const T = require(path.join(__dirname, "..", "..", "web", "texts.js"));

const exam = Core.exam({ id: "gv", title: "בוחן", versions: 2, sheet: true, questions: [
  { id: "a", type: "mc", options: ["1", "2", "3", "4"], correct: 1, points: 10 },
  { id: "b", type: "tf", correct: true, points: 10 },
  { id: "c", type: "mc", options: ["1", "2", "3"], correct: 0, points: 10 },
  { id: "d", type: "open", points: 20 },
] });

// A page reading as the reader gives it: values per place in the version, doubts by place.
function reading(v, values, doubts = {}, page = 0, count = 1) {
  const items = Core.answerLayout(exam, v).pages[page].items.map((it) => ({
    n: it.n, q: it.q, type: it.type, fills: [], value: it.bubbles.length ? values[it.q] : -1, doubt: doubts[it.q] || "",
  }));
  return { ok: true, version: v, page, count, sid: null, items };
}

// The values a student meant, by place in version v, from their answers by question id.
function byId(v, answers) {
  return Core.version(exam, v).map((en) => {
    const a = answers[en.q.id];
    if (a === undefined || a < 0) return -1;
    return en.q.type === "mc" ? en.order.indexOf(a) : a;
  });
}

test("pages join into students, corrections win over readings, doubtful ones count only once settled", () => {
  const s = GV.session(exam);
  const right = { a: 1, b: 0, c: 0 };
  const sh1 = GV.add(s, "one.jpg", reading(0, byId(0, right)));
  const sh2 = GV.add(s, "two.jpg", reading(1, byId(1, { a: 2, b: 0, c: 0 }), { 0: "two" }));
  assert.equal(s.sheets.length, 2);
  assert.equal(GV.result(exam, sh1).points, 30);
  // Version B's first entry is doubtful: it earns nothing until the teacher settles it.
  const first = Core.version(exam, 1)[0].q.id;
  const before = GV.result(exam, sh2).points;
  assert.deepEqual(GV.open(sh2).map((it) => it.q), [0]);
  assert.deepEqual(GV.order(s), [1, 0], "the sheet with a question to settle comes first");
  sh2.fix[0] = byId(1, right)[0];
  assert.equal(GV.open(sh2).length, 0);
  assert.equal(GV.result(exam, sh2).points, before + 10, "settling " + first + " to its right answer adds its points");
  sh2.typed[Core.version(exam, 1).findIndex((en) => en.q.id === "d")] = 15;
  assert.equal(GV.result(exam, sh2).points, before + 25);
  assert.equal(GV.result(exam, sh2).grade, Math.round((before + 25) / 50 * 100));
});

test("results table and CSV: questions as numbered in version A, points per question, quoting", () => {
  const s = GV.session(exam);
  const a = GV.add(s, "a.jpg", reading(0, byId(0, { a: 1, b: 1, c: 0 })));
  const b = GV.add(s, "b.jpg", reading(1, byId(1, { a: 1, b: 0, c: 2 })));
  a.name = "כהן, \"דנה\"";
  b.name = "=HYPERLINK(\"x\")";
  const t = GV.table(exam, s);
  const q = (n) => T.gradeQuestion + " " + n;
  assert.deepEqual(t.head, [T.gradeName, T.gradeSid, T.gradeVersion, q(1), q(2), q(3), q(4), T.gradePoints, T.gradeGrade]);
  // Question 4 is graded by the teacher: empty until points are typed, a typed 0 shown as 0.
  assert.deepEqual(t.rows[0], [a.name, "", "א׳", 10, 0, 10, "", 20, 40]);
  assert.deepEqual(t.rows[1], [b.name, "", "ב׳", 10, 10, 0, "", 20, 40]);
  const lines = GV.csv(exam, s).split("\r\n");
  assert.equal(lines[1], "\"כהן, \"\"דנה\"\"\",,א׳,10,0,10,,20,40");
  assert.equal(lines[2], "\"'=HYPERLINK(\"\"x\"\")\",,ב׳,10,10,0,,20,40", "a formula is kept as text");
  assert.equal(lines.at(-1), "");
  const open = Core.version(exam, 1).findIndex((x) => x.q.type !== "mc" && x.q.type !== "tf");
  b.typed[open] = 0;
  b.pages[0].sid = { text: "012345674", digits: [] };
  const again = GV.csv(exam, s).split("\r\n");
  assert.equal(again[2].split(",").slice(1, 2).concat(again[2].split(",").slice(6, 7)).join("|"), "=\"012345674\"|0",
    "a student number keeps its zeros as =\"…\" and a typed 0 is a 0");
});

test("statistics: share right, the wrong option chosen most as lettered in version A, discrimination", () => {
  const s = GV.session(exam);
  // Four strong students answer all right; four weak ones choose option 3 of question a (its
  // fourth option) and false on b; c is right for everyone, so it tells no one apart.
  for (let i = 0; i < 4; i++) GV.add(s, "s" + i, reading(i % 2, byId(i % 2, { a: 1, b: 0, c: 0 })));
  for (let i = 0; i < 4; i++) GV.add(s, "w" + i, reading(i % 2, byId(i % 2, { a: 3, b: 1, c: 0 })));
  const st = GV.stats(exam, s);
  assert.deepEqual(st.map((x) => [x.n, x.right, x.wrong, x.disc]), [
    [1, 0.5, Core.HEBL[Core.version(exam, 0)[0].order.indexOf(3)], 1],
    [2, 0.5, T.gradeFalse, 1],
    [3, 1, "", 0],
    [4, 0, "", 0],
  ]);
});

test("the saved session holds readings, corrections and typed points, and opens again only for its exam", () => {
  const s = GV.session(exam);
  const sh = GV.add(s, "x.jpg", reading(1, byId(1, { a: 0, b: 1, c: 1 }), { 2: "light" }));
  sh.fix[2] = 1;
  sh.typed[3] = 12;
  sh.name = "נועה";
  sh.done = true;
  const text = GV.save(s);
  assert.ok(!/data:|blob:/.test(text), "no image in the file");
  const back = GV.parse(text, exam);
  assert.deepEqual(GV.table(exam, back.session), GV.table(exam, s));
  assert.equal(back.session.sheets[0].done, true);
  const cases = [
    ["{", T.gradeBadSession],
    ["[]", T.gradeBadSession],
    [JSON.stringify({ kind: "other", sheets: [] }), T.gradeBadSession],
    [text.replace("\"exam\":\"gv\"", "\"exam\":\"zz\""), T.gradeOtherSession],
  ];
  for (const [t, want] of cases) assert.equal(GV.parse(t, exam).error, want, t.slice(0, 40));
  // A sheet of a version the exam no longer has is left out.
  assert.equal(GV.parse(text, Core.exam({ ...exam, versions: 1 })).session.sheets.length, 0);
});

test("markup: every user text is escaped", () => {
  const s = GV.session(exam);
  const sh = GV.add(s, "<img src=x>.jpg", reading(0, byId(0, { a: 1 }), { 1: "two" }));
  sh.name = "<b>דנה</b>";
  const html = GV.tableHTML(exam, s) + GV.listHTML(s, 0) + GV.reviewHTML(exam, s, 0, {});
  assert.ok(!html.includes("<b>דנה") && !html.includes("<img src=x>"), html);
  assert.ok(html.includes("&lt;b&gt;דנה"));
});

test("a later page joins the last sheet of its version still missing it", () => {
  const big = Core.exam({ id: "big", versions: 2, sheet: true, questions: Array.from({ length: 90 }, (_, i) => ({ id: "q" + i, type: "tf", points: 1 })) });
  const L = [0, 1].map((v) => Core.answerLayout(big, v));
  assert.equal(L[0].pages.length, 2);
  const r = (v, page) => ({ ok: true, version: v, page, count: 2, sid: null, items: L[v].pages[page].items.map((it) => ({ n: it.n, q: it.q, value: 0, doubt: "" })) });
  const s = GV.session(big);
  const steps = [[0, 0, 0], [1, 0, 1], [0, 1, 0], [0, 0, 2], [0, 1, 2], [0, 1, 3], [1, 1, 1]];
  for (const [v, page, want] of steps) assert.equal(s.sheets.indexOf(GV.add(s, "f", r(v, page))), want, JSON.stringify([v, page]));
  assert.equal(GV.items(s.sheets[0]).length, 90);
  assert.equal(GV.result(big, s.sheets[0]).points, 90);
});

test("the parts of /lib/gradeview.js, joined as web/bundles.txt lists them, make the same GradeView as requiring it", () => {
  const fs = require("node:fs");
  const vm = require("node:vm");
  const { bundleFiles } = require("./load.js");
  const web = path.join(__dirname, "..", "..", "web");
  const ctx = vm.createContext({ Core, Grade: require(path.join(web, "grade.js")), Texts: T });
  vm.runInContext(bundleFiles("lib/gradeview.js").map((f) => fs.readFileSync(f, "utf8")).join("\n"), ctx, { filename: "gradeview bundle" });
  const members = (o) => Object.keys(o).sort().concat(Object.keys(o._).sort().map((k) => "_." + k));
  assert.deepEqual(members(ctx.GradeView), members(GV));
  const s = ctx.GradeView.session(exam);
  ctx.GradeView.add(s, "a.jpg", reading(0, byId(0, { a: 1, b: 1, c: 0 })));
  assert.equal(ctx.GradeView.csv(exam, s), GV.csv(exam, JSON.parse(JSON.stringify(s))));
});

test("pick sections: the rule's column, the rule kept in the saved session, the other rule's total beside", () => {
  const e = Core.exam({ id: "gp", title: "בחירה", sheet: true, questions: [
    { id: "a", type: "mc", options: ["1", "2"], correct: 0, points: 10 },
    { id: "b", type: "mc", options: ["1", "2"], correct: 1, points: 10 },
    { id: "c", type: "tf", correct: true, points: 20 },
    { id: "d", type: "open", points: 30 },
  ], sections: [{ id: "s", title: "בחירה", first: "b", pick: 2 }] });
  const items = Core.answerLayout(e, 0).pages[0].items;
  const s = GV.session(e);
  // b wrong, c right, d typed full: the first two answered are b and c, 20 of 30 scaled to 40.
  const sh = GV.add(s, "x.jpg", { ok: true, version: 0, page: 0, count: 1, sid: null,
    items: items.map((it, k) => ({ n: it.n, q: it.q, type: it.type, fills: [], value: [0, 0, 0, -1][k], doubt: "" })) });
  sh.typed[3] = 30;
  let t = GV.table(e, s);
  assert.equal(t.head.at(-1), T.gradeMethod);
  assert.deepEqual(t.rows[0].slice(3), [10, 0, 20, 30, 36.67, 73, T.gradeFirst]);
  assert.deepEqual(t.skip[0], [false, false, false, true], "d is the one that does not count");
  assert.match(GV.rowHTML(e, s, 0), /<td class="skip">30<\/td>/);
  assert.match(GV.rowHTML(e, s, 0), /36\.67 <span class="small">\(50\)<\/span>/, "by the best two: c and d, 50 of 50 scaled to 40");
  assert.match(GV.rulesHTML(e, s), new RegExp(T.gradeBestOption));
  s.rules.s = "best";
  t = GV.table(e, s);
  assert.deepEqual(t.rows[0].slice(-3), [50, 100, T.gradeBest]);
  const back = GV.parse(GV.save(s), e).session;
  assert.deepEqual(back.rules, { s: "best" });
  assert.deepEqual(GV.table(e, back).rows, t.rows);
  assert.deepEqual(GV.parse(GV.save({ ...s, rules: { s: "worst", x: 5 } }), e).session.rules, {}, "a rule not known is dropped");
  // An exam without a pick section keeps its table as it was.
  assert.ok(!GV.table(exam, GV.session(exam)).head.includes(T.gradeMethod));
});

test("a mended key's notice names the questions as numbered on the sheet, or only that the key changed", () => {
  const e = Core.exam({ id: "kn", versions: 2, shuffleQ: true, sheet: true, questions: Array.from({ length: 16 }, (_, i) =>
    ({ id: "q" + i, type: i === 3 ? "open" : "mc", options: ["1", "2", "3", "4"], correct: i % 4 })) });
  const kept = Core.sheetKeys(e);
  assert.deepEqual(kept.keys.map((k) => k.v), [0, 1]);
  const mended = Core.exam({ ...e, questions: e.questions.map((q) => (q.id === "q5" || q.id === "q13" ? { ...q, correct: (q.correct + 1) % 4 } : q)) });
  for (const v of [0, 1]) {
    const nums = Core.keyChanges(mended, v, kept.keys[v]);
    const list = Core.version(mended, v).map((en) => en.q.id);
    assert.deepEqual(nums, [list.indexOf("q5") + 1, list.indexOf("q13") + 1].sort((a, b) => a - b), "version " + v);
    assert.equal(GV._.keyText(nums), T.gradeKeyAt + nums.join(", ") + T.gradeKeyNow);
    assert.equal(Core.answerLayout(mended, v).layout, kept.keys[v].layout);
    assert.notEqual(Core.answerLayout(mended, v).key, kept.keys[v].key);
  }
  assert.deepEqual(Core.keyChanges(e, 0, kept.keys[0]), []);
  assert.equal(Core.keyChanges(e, 0, { right: [1] }), null, "a kept key of another length says nothing");
  assert.equal(GV._.keyText(null), T.gradeKeyChanged);
  assert.equal(GV._.keyText([7]), T.gradeKeyAtOne + "7" + T.gradeKeyNow);
  assert.deepEqual(Core.sheetKeys(e, [1]).keys.map((k) => k.v), [1], "only the versions printed");
});
