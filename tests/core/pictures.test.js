// Pictures on questions and options: cleaning, members written only when used, and version B
// carrying option pictures with their options.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const { Core } = require("./load.js");

const PNG = "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==";
const JPG = "data:image/jpeg;base64,/9j/4AAQSkZJRgABAQ==";

test("question pictures: what a picture is, and the members written only when used", () => {
  const cases = [
    ["png", PNG, PNG],
    ["jpeg", JPG, JPG],
    ["svg is refused (it may hold scripts)", "data:image/svg+xml;base64,PHN2Zz4=", undefined],
    ["gif", "data:image/gif;base64,R0lGODlh", undefined],
    ["not base64", "data:image/png;base64,<script>", undefined],
    ["an address", "https://example.com/a.png", undefined],
    ["not text", 5, undefined],
    ["too long", "data:image/png;base64," + "A".repeat(1500000), undefined],
    ["empty", "", undefined],
  ];
  for (const [what, img, want] of cases) assert.equal(Core.q({ type: "open", img }).img, want, what);
  const keys = (x) => Object.keys(Core.q(x));
  assert.deepEqual(keys({ id: "a", type: "tf" }), ["id", "type", "text", "points", "correct"], "no picture, no members");
  assert.deepEqual(keys({ id: "a", type: "tf", img: PNG, imgw: 50, rich: false }), ["id", "type", "text", "points", "correct", "img"]);
  assert.deepEqual(keys({ id: "a", type: "mc", img: PNG, imgw: 30, oimg: ["", JPG], rich: true }),
    ["id", "type", "text", "points", "options", "correct", "keep", "img", "imgw", "oimg", "rich"]);
  for (const [imgw, want] of [[10, 10], [100, 100], [5, 10], [300, 100], [33.6, 34], ["x", undefined], [50, undefined],
    [null, undefined], [false, undefined], [true, undefined], ["", undefined], [" ", undefined], [[], undefined], [{}, undefined], ["70", 70], [0, 10]]) {
    assert.equal(Core.q({ type: "open", img: PNG, imgw }).imgw, want, "imgw " + imgw);
  }
  assert.equal(Core.q({ type: "open", imgw: 30 }).imgw, undefined, "imgw only with a picture");
});

test("option pictures: parallel to the options, only on multiple choice, only when one is there", () => {
  const mc = (options, oimg) => Core.q({ type: "mc", options, oimg }).oimg;
  assert.deepEqual(mc(["a", "b", "c"], [PNG]), [PNG, "", ""], "filled to the options' length");
  assert.deepEqual(mc(["a", "b"], ["", JPG, PNG, PNG]), ["", JPG], "cut to the options' length");
  assert.deepEqual(mc(["a", "b"], ["x", 7]), undefined, "no picture among them");
  assert.equal(Core.q({ type: "tf", oimg: [PNG] }).oimg, undefined);
});

test("an option with only a picture counts as filled", () => {
  const e = Core.exam({ id: "pic", versions: 2, questions: [
    { id: "g", type: "mc", text: "איזה גרף?", options: ["", "", "", ""], oimg: [PNG, JPG, PNG.replace("Ck", "Cl"), JPG.replace("Q==", "A==")], correct: 0 },
    { id: "h", type: "mc", options: ["x", "", "", ""], correct: 0 },
  ] });
  const [a] = Core.version(e, 0);
  assert.deepEqual(a.order, [0, 1, 2, 3], "four picture options all print");
  assert.equal(Core.version(e, 1).find((en) => en.q.id === "g").order.length, 4);
  assert.deepEqual(Core.version(e, 0).find((en) => en.q.id === "h").order, [0], "without pictures nothing changes");
});
