// The preview's size: fitted to its panel or zoomed by steps, and the stored choice read back
// from whatever the page's storage holds.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const path = require("node:path");
const View = require(path.join(__dirname, "..", "..", "web", "view.js"));

test("scale and zoom steps", () => {
  assert.equal(View.scale(818, 0), 1, "a panel as wide as the sheet fits it at full size");
  assert.equal(View.scale(2000, 0), 1, "never above full size when fitted");
  assert.equal(View.scale(421, 0), 0.5);
  assert.equal(View.scale(421, 1.25), 1.25, "a zoom overrides the fit");
  const cases = [
    // [panel width, zoom, press, zoom after]
    [421, 0, 1, 0.6],
    [421, 0, -1, 0.4],
    [421, 0.4, 1, 0],
    [421, 0.6, -1, 0],
    [421, 1.5, 1, 1.5],
    [421, 0.4, -1, 0.4],
    [818, 0, 1, 1.25],
    [818, 1.25, -1, 0],
  ];
  for (const [w, z, d, want] of cases) assert.equal(View.next(w, z, d), want, `${w} px at ${z}, ${d > 0 ? "+" : "−"}`);
});

test("the stored choice", () => {
  const store = (v) => ({ v, getItem() { return this.v; }, setItem(k, x) { this.v = x; } });
  const cases = [
    [null, { zoom: 0, full: false }],
    ["not json", { zoom: 0, full: false }],
    ['{"zoom":0.7,"full":true}', { zoom: 0.7, full: true }],
    ['{"zoom":0.73,"full":"yes"}', { zoom: 0, full: false }],
    ["[1]", { zoom: 0, full: false }],
  ];
  for (const [held, want] of cases) assert.deepEqual(View.read(store(held)), want, String(held));
  const s = store(null);
  View.write(s, { zoom: 1.25, full: true });
  assert.deepEqual(View.read(s), { zoom: 1.25, full: true });
  assert.deepEqual(View.read(null), { zoom: 0, full: false });
});

// ---------- the sheet in the preview frame ----------

const { Core } = require("./load.js");

function exam(n, extra = {}) {
  const kinds = [
    { type: "mc", options: ["אחת", "שתיים", "שלוש", "ארבע"], correct: 2 },
    { type: "tf", correct: true },
    { type: "fill", text: "השלימו ___ כאן", answer: "מילה\nועוד" },
    { type: "open", lines: 3 },
    { type: "match", pairs: [["א", "1"], ["ב", "2"]] },
  ];
  const questions = Array.from({ length: n }, (_, i) => Object.assign({ id: "q" + i, text: "שאלה " + (i + 1) + " <b>&amp;", points: 2 }, kinds[i % 5]));
  return Core.exam(Object.assign({ id: "v", title: "מבחן", versions: 2, questions, sections: [{ id: "s", title: "פרק", first: "q3" }] }, extra));
}

// The preview's own additions taken out again: the held heights and the key's groups.
function unframe(body) {
  return body
    .replace(/<div class="qq" style="[^"]*">/g, "<div class=\"qq\">")
    .replace(/<\/tbody><\/table><\/div><div class="key kg" style="[^"]*"><table><colgroup>.*?<\/colgroup><tbody>/g, "")
    .replace(/<div class="key kg" style="[^"]*"><table><colgroup>.*?<\/colgroup><thead>/g, "<div class=\"key\"><table><thead>");
}

test("the frame's sheets are the printed markup with held heights and the key in groups", () => {
  const cases = [
    // [what, print job, question blocks, key groups]
    ["25 questions, both versions", { exam: exam(25), parts: ["exam"] }, 50, 0],
    ["large print", { exam: exam(3), parts: ["exam"], large: true }, 6, 0],
    ["both keys of 40 rows", { exam: exam(40), parts: ["key"] }, 0, 6],
    ["a key of one row", { exam: exam(1), parts: ["key"] }, 0, 2],
    ["an exam without questions", { exam: exam(0), parts: ["exam", "key"] }, 0, 2],
    ["answer sheets stay as they are", { exam: exam(12, { sheet: true }), parts: ["sheet"] }, 0, 0],
  ];
  for (const [what, job, blocks, groups] of cases) {
    const body = Core.kitParts(job).body, framed = View.frameBody(body);
    assert.equal(unframe(framed), body, what + ": the same markup");
    assert.equal(framed.split("<div class=\"qq\" style=\"").length - 1, blocks, what + ": question blocks");
    assert.equal(framed.split("<div class=\"key kg\"").length - 1, groups, what + ": key groups");
    // The model of the body gives the body back.
    const u = View.units(framed);
    assert.equal(u.sheets.map((s) => s.open + s.head + s.blocks.join("") + "</div>").join("") + u.tail, framed, what + ": units");
  }
  const framed = View.frameBody(Core.kitParts({ exam: exam(40), parts: ["exam", "key"] }).body);
  const u = View.units(framed);
  // The first 20 questions of a sheet are always drawn, the rest as they come near the view.
  assert.deepEqual(u.sheets[0].blocks.map((b) => b.includes("content-visibility:auto")), Array.from({ length: 40 }, (_, i) => i >= 20));
  const rows = u.sheets[2].blocks.map((b) => b.split("<tr").length - 1 - (b.includes("<thead>") ? 1 : 0));
  assert.deepEqual(rows, [View.ROWS, View.ROWS, 41 - 2 * View.ROWS], "rows per group: 40 questions and the section's row");
  assert.ok(u.sheets[2].blocks[0].includes("<thead>") && !u.sheets[2].blocks[1].includes("<thead>"), "the head row in the first group alone");
});

test("held heights follow what a question holds", () => {
  const h = (q, extra) => {
    const job = Object.assign({ exam: Core.exam({ versions: 1, questions: [q] }), parts: ["exam"] }, extra);
    return +/auto (\d+)px/.exec(View.units(View.frameBody(Core.kitParts(job).body)).sheets[0].blocks[0])[1];
  };
  const open = (lines) => h({ type: "open", text: "שאלה", lines });
  assert.ok(open(6) - open(2) > 4 * 35 && open(6) - open(2) < 4 * 45, "an answer line is about 40 px");
  const long = h({ type: "tf", text: "מילה ".repeat(60) }), short = h({ type: "tf", text: "מילה" });
  assert.ok(long - short >= 3 * 24, "a text of four lines: " + short + " → " + long);
  const mc = (options) => h({ type: "mc", text: "שאלה", options });
  assert.ok(mc(["א", "ב", "ג", "ד"]) < mc(["תשובה ארוכה מאוד שאינה נכנסת בחצי שורה של הדף", "ב", "ג", "ד"]), "two columns take half the rows");
  assert.ok(h({ type: "tf", text: "שאלה" }, { large: true }) > short, "large print is taller");
});

test("key columns share the width by what their rows hold", () => {
  const key = (q, a) => ["<tr><td>1</td><td>" + q + "</td><td>" + a + "</td><td>2</td></tr>"];
  const cases = [
    // [what, question text, answer text, question column wider]
    ["long questions, short answers", "שאלה ארוכה מאוד ".repeat(5), "כן", true],
    ["short questions, long answers", "מה?", "תשובה ארוכה מאוד ".repeat(5), false],
  ];
  for (const [what, q, a, wider] of cases) {
    const [wq, wa] = View.keyColumns(key(q, a));
    assert.ok(Math.abs(wq + wa - 152) < 0.2, what + ": the columns fill the table: " + [wq, wa]);
    assert.equal(wq > wa, wider, what + ": " + [wq, wa]);
  }
});

test("steps from the sheets shown to the next", () => {
  const model = (...sheets) => ({ sheets: sheets.map(([open, head, blocks]) => ({ open, head, blocks: blocks.split("") })), tail: "" });
  const P = "<div class=\"pg\">", LP = "<div class=\"pg lp\">";
  const cases = [
    // [what, shown, next, steps]
    ["nothing changed", [P, "h", "abcd"], [P, "h", "abcd"], [{ fresh: false, head: false, from: 4, to: 4, upto: 4 }]],
    ["one question typed in", [P, "h", "abcd"], [P, "h", "abXd"], [{ fresh: false, head: false, from: 2, to: 3, upto: 3 }]],
    ["one added at the end", [P, "h", "abc"], [P, "h", "abcd"], [{ fresh: false, head: false, from: 3, to: 3, upto: 4 }]],
    ["one taken out", [P, "h", "abcd"], [P, "h", "abd"], [{ fresh: false, head: false, from: 2, to: 3, upto: 2 }]],
    ["the head alone", [P, "h", "ab"], [P, "H", "ab"], [{ fresh: false, head: true, from: 2, to: 2, upto: 2 }]],
    ["another version", [P, "h", "abc"], [P, "H", "cab"], [{ fresh: false, head: true, from: 0, to: 3, upto: 3 }]],
    ["a sheet of another kind", [P, "h", "ab"], [LP, "h", "ab"], [{ fresh: true, head: false, from: 0, to: 0, upto: 2 }]],
  ];
  for (const [what, a, b, want] of cases) assert.deepEqual(View.diff(model(a), model(b)), want, what);
  assert.deepEqual(View.diff(model([P, "h", "ab"]), model([P, "h", "ab"], [P, "k", "cd"])),
    [{ fresh: false, head: false, from: 2, to: 2, upto: 2 }, { fresh: true, head: false, from: 0, to: 0, upto: 2 }], "a second sheet");
  assert.equal(View.diff(null, model([P, "h", "ab"])), null, "nothing shown yet");
});

test("the preview's exam holds stand-ins of its pictures, and only of pictures the print keeps", () => {
  const png = "data:image/png;base64," + "iVBORw0KGgo".padEnd(400, "A"), jpg = "data:image/jpeg;base64," + "/9j/".padEnd(400, "B");
  const bad = ["data:image/png;base64,!!!!!!!!", "data:image/gif;base64,R0lGODlhAQABAAAAACw=", "data:image/png;base64," + "A".repeat(1500000)];
  const e = Core.exam({ id: "p", questions: [{ id: "a", type: "mc", img: png, options: ["א", "ב"], oimg: [jpg, ""] }, { id: "b", type: "tf", text: "ת" }] });
  e.questions.push({ id: "c", type: "open", img: bad[0] }, { id: "d", type: "open", img: bad[1] }, { id: "e", type: "open", img: bad[2] });
  const l = View.light(e), again = View.light(e);
  assert.ok(l.questions[0].img.length < 40 && l.questions[0].img.startsWith("data:image/png;base64,"), l.questions[0].img);
  assert.ok(l.questions[0].oimg[0].startsWith("data:image/jpeg;base64,") && l.questions[0].oimg[0].length < 40);
  assert.equal(again.questions[0].img, l.questions[0].img, "the same stand-in at every drawing");
  assert.equal(l.questions[1], e.questions[1], "a question without pictures is taken as it is");
  assert.deepEqual(l.questions.slice(2).map((q) => q.img), bad, "what the cleaning drops is left for it to drop");
  assert.equal(e.questions[0].img, png, "the exam itself keeps its pictures");
  // The stand-ins print as pictures where the pictures print.
  const shown = Core.kitParts({ exam: Core.exam(l) }).body.replace(/data:image\/(png|jpeg);base64,pv\d+/g, "P");
  const real = Core.kitParts({ exam: Core.exam(e) }).body.replace(/data:image\/(png|jpeg);base64,[A-Za-z0-9+/]+={0,2}/g, "P");
  assert.equal(shown, real);
});
