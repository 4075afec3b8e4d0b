// Folding text for search: what a teacher types on any keyboard finds what was typed or pasted
// before, and the matching rule built on it.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const { Core, built } = require("./load.js");

const finds = (query, text) => Core.fold(text).includes(Core.fold(query));

test("fold: each kind of difference folds away", () => {
  const cases = [
    // niqqud and cantillation
    ["שָׁלוֹם", "שלומ"],
    ["בְּרֵאשִׁ֖ית", "בראשית"],
    ["וַיֹּ֥אמֶר", "ויאמר"],
    // geresh, gershayim and the typographic and ASCII stand-ins for them
    ["ח׳2", "ח'2"],
    ["ח’2", "ח'2"],
    ["ח`2", "ח'2"],
    ["ח´2", "ח'2"],
    ["סה״כ", "סה\"כ"],
    ["“ציטוט”", "\"ציטוט\""],
    // final letters
    ["ךםןףץ", "כמנפצ"],
    ["מלך ים חן כף ארץ", "מלכ ימ חנ כפ ארצ"],
    // Arabic vowel marks and the stretching stroke, alef with hamza or madda, final yā' and
    // tā' marbūṭa, and the Arabic digits
    ["مَدْرَسَةٌ", "مدرسه"],
    ["كـــتاب", "كتاب"],
    ["أحمد إلى آخر", "احمد الي اخر"],
    ["السؤال ١٢", "السؤال 12"],
    // case, white space runs, trimming
    ["  Hello\t\tWORLD \n", "hello world"],
    ["א\u00A0\u00A0ב", "א ב"],
    ["", ""],
    [null, ""],
    [undefined, ""],
    [42, "42"],
  ];
  for (const [input, want] of cases) assert.equal(Core.fold(input), want, JSON.stringify(input));
});

test("fold keeps the Hebrew punctuation that is not a mark: maqaf, paseq, sof pasuq", () => {
  assert.equal(Core.fold("בית־ספר"), "בית־ספר");
  assert.equal(Core.fold("א׀ב׃"), "א׀ב׃");
});

test("a search matches when the folded query lies inside the folded text", () => {
  const cases = [
    ["ח'2", "מבחן לכיתה ח׳2", true],
    ["ח״2", "ח\"2", true],
    ["שלום   עולם", "שָׁלוֹם עוֹלָם", true],
    ["מל", "מלך", true],
    ["מלכ", "מלך", true],
    ["PHOTO", "photosynthesis", true],
    ["ח'3", "ח׳2", false],
    ["מבחן", "בוחן", false],
  ];
  for (const [query, text, want] of cases) {
    assert.equal(finds(query, text), want, `${query} in ${text}`);
  }
});

test("fold is the same in the page script as in the module", () => {
  const page = built();
  for (const s of ["ח׳2", "שָׁלוֹם  ", "ץ"]) assert.equal(page.fold(s), Core.fold(s));
});
