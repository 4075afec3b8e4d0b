// Pictures and rich texts on the printed sheet, in the key and in the Word request.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const { Core } = require("./load.js");

// A 3 x 2 PNG and a 5 x 7 JPEG: headers only, enough for their sizes.
const PNG = "data:image/png;base64," + Buffer.concat([Buffer.from("89504e470d0a1a0a0000000d49484452", "hex"),
  Buffer.from([0, 0, 0, 3, 0, 0, 0, 2]), Buffer.alloc(8)]).toString("base64");
const JPEG = "data:image/jpeg;base64," + Buffer.from([0xff, 0xd8, 0xff, 0xe0, 0, 4, 0, 0,
  0xff, 0xc0, 0, 11, 8, 0, 7, 0, 5, 3, 0, 0, 0, 0]).toString("base64");

test("picture sizes read from their headers", () => {
  const cases = [[PNG, [3, 2]], [JPEG, [5, 7]], ["data:image/png;base64,AAAA", null], ["data:image/jpeg;base64,AAAAAAAAAAAAAAAA", null]];
  for (const [uri, want] of cases) assert.deepEqual(Core.picSize(uri), want, uri.slice(0, 40));
});

test("pictures print inside their question's block, option pictures with their options", () => {
  const e = Core.exam({ id: "pp", versions: 2, questions: [
    { id: "a", type: "mc", text: "איזה גרף?", img: PNG, imgw: 70, options: ["ראשון", "", "שלישי"], oimg: ["", JPEG, ""], correct: 1 },
    { id: "b", type: "open", text: "בלי תמונה" },
  ] });
  const set = Core.kitParts({ exam: e, parts: ["exam"] });
  assert.ok(set.css.endsWith(Core.RICH_CSS), "the picture styles come with the pictures");
  const blocks = set.body.split("<div class=\"qq\">").slice(1);
  const withPic = blocks.find((b) => b.includes("איזה גרף?"));
  assert.ok(withPic.includes("<div class=\"qi\"><img src=\"" + PNG + "\" style=\"width:70%\""), "the picture at its width, in the block");
  for (let v = 0; v < 2; v++) {
    const en = Core.version(e, v).find((x) => x.q.id === "a");
    const sheet = Core._.examBody(e, v);
    const spans = [...sheet.matchAll(/<span class="c">(.)<\/span><span>(<img class="oi" src="([^"]+)" alt="">)?([^<]*)<\/span>/g)];
    assert.equal(spans.length, en.order.length, "version " + v);
    spans.forEach((m, j) => {
      const k = en.order[j];
      assert.equal(m[3] || "", e.questions[0].oimg[k], `version ${v}, letter ${m[1]}: the picture of option ${k}`);
      assert.equal(m[4], e.questions[0].options[k]);
    });
  }
  const plain = Core.kitParts({ exam: { ...e, questions: [e.questions[1]] }, parts: ["exam"] });
  assert.equal(plain.css, Core.CSS, "an exam without pictures keeps its stylesheet");
});

test("rich texts: formulas for the typesetter, bold and underline; others as typed", () => {
  const mk = (rich, text) => Core.exam({ id: "r", questions: [{ id: "q", type: "fill", rich, text, answer: "$\\frac{1}{2}$" }] });
  const cases = [
    [true, "כמה זה $x^2$?", "כמה זה <span class=\"mx\" dir=\"ltr\"><span class=\"fx\" data-tex=\"x^2\">x^2</span></span>?"],
    [true, "**לא** ___ __תמיד__", "<b>לא</b> <span class=\"bl\"></span> <u>תמיד</u>"],
    [true, "$<b>&$", "<span class=\"mx\" dir=\"ltr\"><span class=\"fx\" data-tex=\"&lt;b&gt;&amp;\">&lt;b&gt;&amp;</span></span>"],
    [false, "$5 או $10 **לא**", "$5 או $10 **לא**"],
  ];
  for (const [rich, text, want] of cases) {
    const body = Core._.examBody(mk(rich, text), 0);
    const [, tb, got] = /<div class="tx( tb)?">(.*?)<\/div><\/div>/.exec(body);
    assert.equal(got.replace(/<bdi dir="ltr">|<\/bdi>/g, ""), want, text);
    // Bold words of a rich text stand out: the text around them is set at the normal weight.
    assert.equal(!!tb, rich && want.includes("<b>"), text + ": the text's weight");
  }
  assert.match(Core.RICH_CSS, /\.tx\.tb\{font-weight:400\}/);
  const key = Core._.keyBody(mk(true, "x"), 0);
  assert.ok(key.includes("data-tex=\"\\frac{1}{2}\""), "the key's answer typeset too");
});

test("Word: pictures sized from imgw and their shape, formulas as pictures with their source", () => {
  const e = Core.exam({ id: "w", questions: [
    { id: "a", type: "mc", rich: true, text: "**שטח** של $\\frac{3}{4}$ ו-$\\bad", img: PNG, imgw: 80,
      options: ["__כן__", "לא"], oimg: ["", JPEG] },
  ] });
  const pics = { "\\frac{3}{4}": { img: PNG, w: 20, h: 14 } };
  const blocks = Core.docx(e, 0, false, pics).blocks;
  const q = blocks.find((b) => b.runs && b.runs.some((r) => r.text === "שטח"));
  // A text with bold words of its own is set at the normal weight around them.
  assert.deepEqual(q.runs.slice(1, 4), [{ text: "שטח", b: true }, { text: " של " },
    { img: PNG, w: 20, h: 14, alt: "\\frac{3}{4}" }]);
  const plain = Core.docx(Core.exam({ id: "p", questions: [{ id: "b", type: "open", rich: true, text: "$x$ ו-__y__" }] }), 0, false, {}).blocks;
  assert.ok(plain.find((b) => b.runs && b.runs.some((r) => r.text === "y")).runs.slice(1, -1).every((r) => r.b), "no bold words: bold as before");
  assert.ok(q.runs.some((r) => r.text === " ו-$\\bad"), "an unclosed dollar stays as typed");
  const pic = blocks[blocks.indexOf(q) + 1];
  assert.deepEqual(pic.runs, [{ img: PNG, w: 400, h: 267 }], "80% of 500 points, 3 by 2");
  const opts = blocks.slice(blocks.indexOf(q) + 2, blocks.indexOf(q) + 4).map((b) => b.runs);
  assert.deepEqual(opts[0].slice(1), [{ text: "כן", u: true }]);
  assert.deepEqual(opts[1][1], { img: JPEG, w: 86, h: 120 }, "an option's picture, 5 by 7 at most 120 wide");
  const key = Core.docxKey(e, 0).blocks[1].rows[1].map((c) => c.paras[0][0].text);
  assert.ok(!key.join(" ").includes("**") && !key.join(" ").includes("__"), "the key reads plain: " + key.join(" | "));
});

test("formulas typeset in every key and list: the Word key, the grading key, the bank and the review", () => {
  const e = Core.exam({ id: "k", sheet: true, questions: [
    { id: "a", type: "mc", rich: true, text: "כמה זה $\\frac{3}{4}$?", options: ["$x^2$", "לא"], correct: 0, points: 50 },
    { id: "b", type: "fill", rich: true, text: "פתרו", answer: "$x=2$", points: 50 },
    { id: "c", type: "fill", text: "כמה זה $5?", answer: "$5", points: 0 },
  ] });
  const pic = (src) => ({ img: PNG, w: 10 + src.length, h: 8 });
  const pics = {};
  for (const src of Core.formulas(e)) pics[src] = pic(src);
  assert.deepEqual(Object.keys(pics).sort(), ["\\frac{3}{4}", "x=2", "x^2"]);
  const rows = Core.docxKey(e, 0, pics).blocks[1].rows.slice(1);
  const runs = (r) => r.paras[0];
  const alts = rows.map((r) => [runs(r[1]), runs(r[2])].map((p) => p.filter((x) => x.img).map((x) => x.alt)));
  assert.deepEqual(alts, [[["\\frac{3}{4}"], ["x^2"]], [[], ["x=2"]], [[], []]]);
  assert.equal(runs(rows[0][2])[0].text, "א · ", "the right option's letter before its formula");
  const plain = rows.map((r) => runs(r[1]).concat(runs(r[2])).map((x) => x.text || "").join(""));
  assert.ok(!plain.slice(0, 2).join(" ").includes("\\frac") && !plain.join(" ").includes("x^2"), plain.join(" | "));
  assert.equal(runs(rows[2][2])[0].text, "$5", "a text that is not rich stays as typed");
  // Without pictures (a formula the typesetter refused) the source stands in as text.
  assert.ok(runs(Core.docxKey(e, 0, {}).blocks[1].rows[2][2]).some((x) => /x=2/.test(x.text || "")));
  assert.equal(Core.wordPics(Core.docxKey(e, 0, pics)).pics.length, 1, "the one picture carried once");

  const grading = Core.kitParts({ exam: e, parts: ["grade"], sheetCopies: 1 }).body;
  assert.ok(grading.includes("data-tex=\"x=2\""), "the grading key's written answer typeset");
  assert.ok(grading.includes(">$5<"), "and a plain one as typed");

  const Formula = require("../../web/formula.js");
  assert.equal(Formula.html(e.questions[0], "**כן** $x<1$\nשורה"),
    "<b>כן</b> <span class=\"mx\" dir=\"ltr\"><span class=\"fx\" data-tex=\"x&lt;1\">x&lt;1</span></span><br>שורה");
  assert.equal(Formula.html(e.questions[2], "$5 <b>\n"), "$5 &lt;b&gt;<br>");
  const Bank = require("../../web/bank.js");
  assert.match(Bank.card(e.questions[0]), /<span class="fx" data-tex="\\frac\{3\}\{4\}">/);
});
