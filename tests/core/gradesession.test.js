// The kept session's stored form and its restore, and the rows of the results spreadsheet: crops
// kept and nothing else, a damaged file or one of another exam refused, numbers as text and an
// ungraded question empty.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const path = require("node:path");
const { Core } = require("./load.js");
const WEB = path.join(__dirname, "..", "..", "web");
const GV = require(path.join(WEB, "gradeview.js"));
const GS = require(path.join(WEB, "gradesession.js"));
const GX = require(path.join(WEB, "gradexlsx.js"));
const T = require(path.join(WEB, "texts.js"));

const exam = Core.exam({ id: "gs", title: "בוחן", versions: 1, sheet: true, sid: 9, questions: [
  { id: "a", type: "mc", options: ["1", "2", "3"], correct: 1, points: 10 },
  { id: "f", type: "fill", answer: "x", points: 5 },
  { id: "o", type: "open", points: 10 },
] });

function reading(sid, value) {
  const items = Core.answerLayout(exam, 0).pages[0].items.map((it) => ({
    n: it.n, q: it.q, type: it.type, fills: [], value: it.bubbles.length ? value : -1, doubt: "" }));
  return { ok: true, version: 0, page: 0, count: 1, sid: { text: sid, digits: [] }, items };
}

const PNG = "data:image/png;base64,iVBORw0KGgo=";

test("the stored session keeps the crops and nothing else, and comes back whole", () => {
  const s = GV.session(exam);
  const a = GV.add(s, "a.jpg", reading("012345674", 1)), b = GV.add(s, "b.jpg", reading("087654321", 0));
  a.typed[2] = 7;
  a.name = "דנה";
  s.classList = [{ sid: "012345674", name: "דנה", cls: "י'1" }];
  const views = {
    [a.id + "/name"]: PNG, [a.id + "/box/1"]: PNG, [b.id + "/box/1"]: PNG,
    // The photo's view is an object URL of this page only; it is never stored.
    [a.id + "/0"]: { url: "blob:x", w: 1, h: 1 },
  };
  const text = JSON.stringify(GS.stored(s, { session: "0123456789abcdef" }, views, 5));
  assert.ok(text.startsWith("{\"kind\":\"tarsilo-grading\""), "the program finds its sessions by the head of the file");
  assert.ok(!text.includes("blob:"));
  const got = GS.restore(text, exam);
  assert.equal(got.id, "0123456789abcdef");
  assert.deepEqual(GV.table(exam, got.session), GV.table(exam, s));
  assert.deepEqual(got.views, { [a.id + "/name"]: PNG, [a.id + "/box/1"]: PNG, [b.id + "/box/1"]: PNG });
  assert.deepEqual(got.session.classList, s.classList);

  // What a file may hold besides the page's own crops is dropped, the rest of it kept.
  const j = JSON.parse(text);
  j.crops[a.id].name = "javascript:alert(1)";
  j.crops[a.id].boxes["1\" onerror=\"x"] = PNG;
  j.crops[a.id].boxes["2"] = "data:image/svg+xml;base64,PHN2Zz4=";
  j.crops["nobody"] = { name: PNG, boxes: {} };
  j.session = "../../x";
  const hostile = GS.restore(JSON.stringify(j), exam);
  assert.deepEqual(hostile.views, { [a.id + "/box/1"]: PNG, [b.id + "/box/1"]: PNG });
  assert.match(hostile.id, /^[0-9a-f]{24}$/, "a bad id is replaced by a new one");
});

test("a damaged session file, or one of another exam, is refused with its message", () => {
  const good = JSON.stringify(GS.stored(GV.session(exam), { session: "0123456789abcdef" }, {}, 1));
  const cases = [
    [good.slice(0, 20), T.gradeBadSession],
    ["[]", T.gradeBadSession],
    [JSON.stringify({ ...JSON.parse(good), kind: "other" }), T.gradeBadSession],
    [JSON.stringify({ ...JSON.parse(good), exam: "another" }), T.gradeOtherSession],
  ];
  for (const [text, want] of cases) assert.deepEqual(GS.restore(text, exam), { error: want }, text.slice(0, 60));
});

test("the results spreadsheet: a row a student, numbers as text with their zeros, ungraded questions empty", () => {
  const s = GV.session(exam);
  const a = GV.add(s, "a.jpg", reading("012345674", 1));
  GV.add(s, "b.jpg", reading("087654321", 0));
  a.typed[1] = 0;
  s.classList = [{ sid: "12345674", name: "דנה לוי", cls: "י'1" }];
  a.name = "דנה לוי";
  const x = GX.sheets(exam, s);
  const q = (n) => T.gradeQuestion + " " + n;
  assert.deepEqual(x.results[0], [T.gradeSid, T.gradeName, T.classClass, T.gradeVersion, q(1), q(2), q(3), T.gradePoints, T.gradeGrade]);
  assert.deepEqual(x.results[1], ["012345674", "דנה לוי", "י'1", "א׳", 10, 0, null, 10, 40]);
  assert.deepEqual(x.results[2], ["087654321", null, null, "א׳", 0, null, null, 0, 0]);
  assert.deepEqual(x.grades, [[T.gradeSid, T.gradeName, T.gradeGrade], ["012345674", "דנה לוי", 40], ["087654321", null, 0]]);
});
