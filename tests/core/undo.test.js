// Undo steps of the exam document: each keeps only what one change touched, and taking steps
// back and forth gives each earlier document exactly.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const path = require("node:path");
const Core = require("./load.js").Core;
const Undo = require(path.join(__dirname, "..", "..", "web", "undo.js"));

function doc() {
  return Core.normalize({ exams: [
    { id: "e1", title: "א", questions: [{ id: "q1", type: "mc", text: "1", options: ["x", "y"] },
      { id: "q2", type: "tf", text: "2" }, { id: "q3", type: "open", text: "3" }] },
    { id: "e2", title: "ב" },
  ], cur: "e1" });
}
const copy = (x) => JSON.parse(JSON.stringify(x));
const E1 = ["exams", { id: "e1" }], QS = E1.concat("questions");
const q = (id) => QS.concat({ id });

// Each change, with the places it is watched at (or a function giving them for the document).
const changes = [
  ["edit a title", { values: [E1.concat("title")] }, (d) => { d.exams[0].title = "חדש"; }],
  ["edit a question", { values: [q("q1")] }, (d) => { d.exams[0].questions[0].options.push("z"); }],
  ["change a type", { values: [q("q2")], lists: [QS] }, (d) => { d.exams[0].questions[1] = Core.q({ id: "q2", type: "fill" }); }],
  ["move a question", { lists: [QS] }, (d) => { const l = d.exams[0].questions; l.push(l.shift()); }],
  ["delete a question", { lists: [QS] }, (d) => { d.exams[0].questions.splice(1, 1); }],
  ["add a question", { lists: [QS] }, (d) => { d.exams[0].questions.push(Core.q({ id: "q9", type: "match" })); }],
  ["spread points", (d) => ({ values: d.exams[0].questions.map((x) => q(x.id).concat("points")) }), (d) => { Core.spread(d.exams[0]); }],
  ["delete an exam", { values: [["cur"]], lists: [["exams"]] }, (d) => { d.exams.splice(0, 1); d.cur = "e2"; }],
  ["replace everything", { values: [["cur"], ["settings"]], lists: [["exams"]] }, (d) => {
    d.exams.length = 0; d.exams.push(Core.exam({ id: "n1" })); d.cur = "n1"; d.settings = { school: "s", teacher: "t" };
  }],
];

test("each change taken back and done again gives the documents before and after it", () => {
  for (const [name, watch, fn] of changes) {
    const d = doc(), h = Undo.history(10);
    const was = copy(d);
    const t = Undo.begin(d, typeof watch === "function" ? watch(d) : watch);
    fn(d);
    const after = copy(d);
    const s = Undo.end(d, t);
    assert.ok(s, name + " makes a step");
    h.push(s);
    assert.deepEqual(h.undo(d) !== null, true, name);
    assert.deepEqual(d, was, name + ": undone");
    h.redo(d);
    assert.deepEqual(d, after, name + ": done again");
    h.undo(d);
    assert.deepEqual(d, was, name + ": undone twice");
  }
});

test("a run of changes goes back step by step to the first document", () => {
  const d = doc(), h = Undo.history(100), seen = [copy(d)];
  for (const [, watch, fn] of changes) {
    const t = Undo.begin(d, typeof watch === "function" ? watch(d) : watch);
    fn(d);
    const s = Undo.end(d, t);
    assert.ok(s, "each change of the run makes a step");
    h.push(s);
    seen.push(copy(d));
  }
  for (let i = seen.length - 2; i >= 0; i--) {
    h.undo(d);
    assert.deepEqual(d, seen[i], "back to state " + i);
  }
  assert.equal(h.undo(d), null, "nothing left to undo");
  for (let i = 1; i < seen.length; i++) {
    h.redo(d);
    assert.deepEqual(d, seen[i], "forward to state " + i);
  }
});

test("a step holds what changed, not the document", () => {
  const big = doc();
  big.exams[1].intro = "x".repeat(500);
  for (let i = 0; i < 200; i++) big.exams.push(Core.exam({ id: "b" + i, intro: "y".repeat(500) }));
  const t = Undo.begin(big, { values: [E1.concat("title")], lists: [QS] });
  big.exams[0].title = "שונה";
  big.exams[0].questions.splice(0, 1);
  const s = Undo.end(big, t);
  const size = JSON.stringify(s).length;
  assert.ok(size < 1000, "a step of a title and a removal weighs " + size + " characters");
  assert.equal(Undo.end(big, Undo.begin(big, { values: [["cur"]], lists: [["exams"]] })), null, "no change, no step");
});

test("the history keeps its newest steps and a new change drops what was undone", () => {
  const d = { n: 0 }, h = Undo.history(3);
  for (let i = 1; i <= 5; i++) {
    const t = Undo.begin(d, { values: [["n"]] });
    d.n = i;
    h.push(Undo.end(d, t));
  }
  while (h.undo(d)) { /* back as far as kept */ }
  assert.equal(d.n, 2, "three steps kept");
  h.redo(d);
  const t = Undo.begin(d, { values: [["n"]] });
  d.n = 9;
  h.push(Undo.end(d, t));
  assert.equal(h.redo(d), null, "a new change ends the redo");
  assert.deepEqual(h.size(), [2, 0]);
});

test("an undone record is never shared with the live document", () => {
  const d = doc(), h = Undo.history(5);
  const t = Undo.begin(d, { values: [q("q1")] });
  d.exams[0].questions[0].text = "שונה";
  h.push(Undo.end(d, t));
  h.undo(d);
  d.exams[0].questions[0].text = "שוב";
  h.redo(d);
  h.undo(d);
  assert.equal(d.exams[0].questions[0].text, "1");
});
