// The editor's section changes: each keeps every section's first question true, so that the
// cleaning the exam passes through on its next load keeps every section the teacher made.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const path = require("node:path");
const Core = require(path.join(__dirname, "..", "..", "web", "core.js"));
const Outline = require(path.join(__dirname, "..", "..", "web", "outline.js"));

// An exam written as a row: "a b | S c d | T e" is questions a, b before any section, section S
// starting at c and section T starting at e.
function make(row) {
  const qs = [], secs = [];
  let open = null;
  for (const t of row.split(" ")) {
    if (t === "|") continue;
    if (/^[A-Z]$/.test(t)) { open = t; continue; }
    qs.push({ id: t, type: "open", text: t });
    if (open) { secs.push({ id: open, title: "פרק " + open, first: t }); open = null; }
  }
  return Core.exam({ id: "x", questions: qs, sections: secs });
}

function show(e) {
  const starts = {};
  for (const s of e.sections || []) starts[s.first] = s.id;
  return e.questions.map((q) => (starts[q.id] ? starts[q.id] + " " : "") + q.id).join(" ");
}

// What the cleaning on the next load would keep must be what the editor holds.
function stable(e) {
  const again = Core.exam(JSON.parse(JSON.stringify(e)));
  assert.deepEqual(again.sections, e.sections, "cleaning keeps the sections of " + show(e));
}

test("question moves and deletions keep each section's first question", () => {
  const cases = [
    // [start, change, result, whether it took place]
    ["a b S c d T e", (e) => Outline.move(e, "c", -1), "a b c S d T e", true],
    ["a b S c d T e", (e) => Outline.move(e, "c", 1), "a b S d c T e", true],
    ["a b S c d T e", (e) => Outline.move(e, "d", 1), "a b S c T d e", true],
    ["a b S c d T e", (e) => Outline.move(e, "b", 1), "a S b c d T e", true],
    ["a b S c d T e", (e) => Outline.move(e, "e", -1), "a b S c d T e", false],
    ["a b S c d T e", (e) => Outline.move(e, "e", 1), "a b S c d T e", false],
    ["a b S c d T e", (e) => Outline.move(e, "a", -1), "a b S c d T e", false],
    ["a b S c d T e", (e) => Outline.remove(e, "c"), "a b S d T e", "S stays"],
    ["a b S c d T e", (e) => Outline.remove(e, "e"), "a b S c d", "T goes"],
    ["a b S c d T e", (e) => Outline.remove(e, "a"), "b S c d T e", "S stays"],
    ["S c T e", (e) => Outline.remove(e, "c"), "T e", "S goes"],
  ];
  for (const [start, change, want, took] of cases) {
    const e = make(start);
    const got = change(e);
    assert.equal(show(e), want, start);
    if (typeof took === "boolean") assert.equal(got, took, start);
    else assert.equal(got ? got.id : "", took.endsWith("goes") ? took[0] : "", start + ": " + took);
    stable(e);
  }
});

test("sections added, moved and deleted, questions staying", () => {
  const cases = [
    ["a b c", (e) => Outline.addBefore(e, "b", { id: "S", title: "", text: "", first: "", pick: 0 }), "a S b c", true],
    ["a S b c", (e) => Outline.addBefore(e, "b", { id: "T", title: "", text: "", first: "", pick: 0 }), "a S b c", false],
    ["a S b c T d e", (e) => Outline.moveSection(e, "T", -1), "a T d e S b c", true],
    ["a S b c T d e", (e) => Outline.moveSection(e, "S", 1), "a T d e S b c", true],
    ["a S b c T d e", (e) => Outline.moveSection(e, "S", -1), "a S b c T d e", false],
    ["a S b c T d e", (e) => Outline.removeSection(e, "T"), "a S b c d e", true],
    ["a S b", (e) => Outline.removeSection(e, "S"), "a b", true],
    ["a S b c", (e) => Outline.insertAfter(e, "c", { id: "n", type: "open" }), "a S b c n", undefined],
    ["a S b T c", (e) => Outline.insertAfter(e, "b", { id: "n", type: "open" }), "a S b n T c", undefined],
  ];
  for (const [start, change, want, took] of cases) {
    const e = make(start);
    assert.equal(change(e), took, start);
    assert.equal(show(e), want, start);
    stable(e);
  }
  const e = make("a S b");
  Outline.removeSection(e, "S");
  assert.equal("sections" in e, false, "an exam left without sections is stored as one that never had any");
});
