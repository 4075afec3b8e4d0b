// Two windows' documents brought together: what each changed since the base revision, read from
// the exams' stamps, is kept, an exam both changed is kept twice, and the merge is one undo step.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const path = require("node:path");
const Merge = require(path.join(__dirname, "..", "..", "web", "merge.js"));
const Undo = require(path.join(__dirname, "..", "..", "web", "undo.js"));

const ex = (id, updated, title = id) => ({ id, title, updated, questions: [{ id: "q", type: "open", text: title }] });
const copy = (x) => JSON.parse(JSON.stringify(x));
// The base revision: three exams at stamp 1, and the settings as stored then.
const BASE = { exams: [ex("a", 1), ex("b", 1), ex("c", 1)], cur: "a", settings: { school: "ס", teacher: "מ" } };
function how() {
  let n = 0;
  return { id: () => "new" + ++n, title: (t) => t + " (עותק)" };
}
// Each side is the base with its edits; want lists the result's exams as id:title.
const CASES = [
  { name: "no change on either side", mine: (d) => d, stored: (d) => d, want: ["a:a", "b:b", "c:c"], changed: false },
  { name: "the other window changed an exam", mine: (d) => d, stored: (d) => { d.exams[1] = ex("b", 2, "B2"); return d; },
    want: ["a:a", "b:B2", "c:c"], changed: false },
  { name: "this window changed an exam", mine: (d) => { d.exams[0] = ex("a", 3, "A3"); return d; }, stored: (d) => d,
    want: ["a:A3", "b:b", "c:c"], changed: true },
  { name: "each changed a different exam",
    mine: (d) => { d.exams[0] = ex("a", 3, "A3"); return d; }, stored: (d) => { d.exams[2] = ex("c", 2, "C2"); return d; },
    want: ["a:A3", "b:b", "c:C2"], changed: true },
  { name: "both changed one exam: the stored one and this window's copy",
    mine: (d) => { d.exams[1] = ex("b", 3, "Bm"); return d; }, stored: (d) => { d.exams[1] = ex("b", 2, "Bs"); return d; },
    want: ["a:a", "b:Bs", "new1:Bm (עותק)", "c:c"], changed: true, copies: 1 },
  { name: "both made one exam the same",
    mine: (d) => { d.exams[1] = ex("b", 2, "B2"); return d; }, stored: (d) => { d.exams[1] = ex("b", 2, "B2"); return d; },
    want: ["a:a", "b:B2", "c:c"], changed: false },
  { name: "deleted here, changed there: kept",
    mine: (d) => { d.exams.splice(1, 1); return d; }, stored: (d) => { d.exams[1] = ex("b", 2, "B2"); return d; },
    want: ["a:a", "b:B2", "c:c"], changed: false },
  { name: "changed here, deleted there: kept",
    mine: (d) => { d.exams[1] = ex("b", 3, "Bm"); return d; }, stored: (d) => { d.exams.splice(1, 1); return d; },
    want: ["a:a", "c:c", "b:Bm"], changed: true },
  { name: "deleted here, untouched there: gone",
    mine: (d) => { d.exams.splice(2, 1); return d; }, stored: (d) => d, want: ["a:a", "b:b"], changed: true },
  { name: "deleted there, untouched here: gone",
    mine: (d) => d, stored: (d) => { d.exams.splice(0, 1); return d; }, want: ["b:b", "c:c"], changed: false },
  { name: "each side's new exams are kept",
    mine: (d) => { d.exams.push(ex("m", 5)); return d; }, stored: (d) => { d.exams.unshift(ex("s", 4)); return d; },
    want: ["s:s", "a:a", "b:b", "c:c", "m:m"], changed: true },
  { name: "a setting changed here is taken, one changed there is kept",
    mine: (d) => { d.settings.teacher = "דנה"; return d; }, stored: (d) => { d.settings.school = "אורט"; return d; },
    want: ["a:a", "b:b", "c:c"], settings: { school: "אורט", teacher: "דנה" }, changed: true },
  { name: "a setting changed on both sides is this window's",
    mine: (d) => { d.settings.school = "כאן"; return d; }, stored: (d) => { d.settings.school = "שם"; return d; },
    want: ["a:a", "b:b", "c:c"], settings: { school: "כאן", teacher: "מ" }, changed: true },
  { name: "an untouched setting follows the other window",
    mine: (d) => d, stored: (d) => { d.settings.teacher = "רון"; return d; },
    want: ["a:a", "b:b", "c:c"], settings: { school: "ס", teacher: "רון" }, changed: false },
];

test("merge keeps every side's work, exam by exam", () => {
  const b = Merge.base(BASE.exams, BASE.settings);
  for (const c of CASES) {
    const mine = c.mine(copy(BASE)), stored = c.stored(copy(BASE));
    stored.cur = "c";
    const r = Merge.merge(b, mine, stored, how());
    assert.deepEqual(r.doc.exams.map((e) => e.id + ":" + e.title), c.want, c.name);
    assert.equal(r.changed, c.changed, c.name + ": changed");
    assert.equal(r.copies, c.copies || 0, c.name + ": copies");
    assert.deepEqual(r.doc.settings, c.settings || BASE.settings, c.name + ": settings");
    // Each window keeps its open exam while it is there, else takes the stored one's.
    assert.equal(r.doc.cur, c.want.includes("a:a") || c.want.includes("a:A3") ? "a" : "c", c.name + ": cur");
  }
});

test("the copy of a doubly changed exam holds this window's questions under ids of its own", () => {
  const b = Merge.base(BASE.exams, BASE.settings);
  const mine = copy(BASE), stored = copy(BASE);
  mine.exams[0] = ex("a", 3, "mine");
  stored.exams[0] = ex("a", 2, "theirs");
  const r = Merge.merge(b, mine, stored, how());
  const [s, c] = r.doc.exams;
  assert.deepEqual([s.id, s.questions[0].text, c.id, c.questions[0].text], ["a", "theirs", "new1", "mine"]);
  assert.notEqual(c, mine.exams[0], "the copy shares no record with this window's exam");
});

test("the base notes stamps, not exams", () => {
  const b = Merge.base([{ id: "a", updated: 7, questions: [{ text: "long" }] }, { id: "b", updated: 9 }], { school: "x" });
  assert.deepEqual(b, { stamps: { a: 7, b: 9 }, settings: JSON.stringify({ school: "x" }) });
});

test("the merge is one undo step, taken back and done again exactly", () => {
  const b = Merge.base(BASE.exams, BASE.settings);
  const D = copy(BASE);
  D.exams[0] = ex("a", 3, "mine");
  D.exams.splice(2, 1);
  D.settings.teacher = "דנה";
  const stored = copy(BASE);
  stored.exams[0] = ex("a", 2, "theirs");
  stored.exams[1] = ex("b", 2, "B2");
  stored.exams.push(ex("s", 2));
  stored.settings.school = "אורט";
  const before = copy(D);
  const r = Merge.merge(b, D, stored, how());
  const h = Undo.history(10);
  const t = Undo.begin(D, Merge.watch(D, r.doc.exams));
  D.exams.length = 0;
  D.exams.push(...r.doc.exams);
  D.settings = r.doc.settings;
  D.cur = r.doc.cur;
  h.push(Undo.end(D, t));
  const after = copy(D);
  assert.deepEqual(after.exams.map((e) => e.title), ["theirs", "mine (עותק)", "B2", "s"]);
  h.undo(D);
  assert.deepEqual(copy(D), before, "undo gives this window's document before the merge");
  h.redo(D);
  assert.deepEqual(copy(D), after, "redo gives the merged document");
  assert.deepEqual(h.size(), [1, 0]);
});
