// The class list's reader: columns found by header or by content, bad rows reported one by one
// while the rest is used, and numbers matched without the zeros a spreadsheet may have dropped.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const path = require("node:path");
const ROOT = path.join(__dirname, "..", "..");
const T = require(path.join(ROOT, "web", "texts.js"));
const L = require(path.join(ROOT, "web", "classlist.js"));

const read = (text) => L.fromRows(L.parseText(text));

test("columns in any order, found by their header or their content", () => {
  const cases = [
    ["header, tabs as pasted from a spreadsheet", "כיתה\tשם התלמיד\tמספר תלמיד\nי'1\tדנה לוי\t012345674\nי'2\tרון כהן\t000000018\n"],
    ["no header, commas", "012345674,דנה לוי,י'1\r\n000000018,רון כהן,י'2\r\n"],
    ["no header, semicolons, class first", "י'1;דנה לוי;012345674\ny'2;רון כהן;000000018\n".replace("y'2", "י'2")],
    ["quoted cells and =\"…\" numbers from a CSV", "\uFEFF\"שם\",\"ת.ז.\",\"כיתה\"\n\"דנה לוי\",=\"012345674\",\"י'1\"\n\"רון כהן\",=\"000000018\",\"י'2\"\n"],
    ["ת״ז with gershayim, a column the list does not use", "הערה\tת״ז\tשם\tכיתה\n\t012345674\tדנה לוי\tי'1\nחדש\t000000018\tרון כהן\tי'2\n"],
    ["first and last name apart", "שם פרטי,שם משפחה,מספר,כיתה\nדנה,לוי,012345674,י'1\nרון,כהן,000000018,י'2\n"],
  ];
  for (const [what, text] of cases) {
    const got = read(text);
    assert.deepEqual(got.problems, [], what);
    assert.deepEqual(got.list, [{ sid: "012345674", name: "דנה לוי", cls: "י'1" }, { sid: "000000018", name: "רון כהן", cls: "י'2" }], what);
  }
});

test("a repeated number, an empty row, a number with letters: reported by row, the rest used", () => {
  const text = "מספר תלמיד,שם,כיתה\n012345674,דנה לוי,י'1\n\n000000018,רון כהן,י'1\n12a45,מיכל,י'2\n12345674,נועה בר,י'2\n,יובל,י'2\n555555555,עדי,י'2\n\n\n";
  const got = read(text);
  assert.deepEqual(got.list.map((x) => x.sid), ["012345674", "000000018", "555555555"]);
  assert.deepEqual(got.problems, [
    { row: 3, text: T.classRow + " 3: " + T.classEmptyRow },
    { row: 5, text: T.classRow + " 5: " + T.classLetters + " (12a45)" },
    { row: 6, text: T.classRow + " 6: " + T.classRepeated + " 12345674 (" + T.classRow + " 2)" },
    { row: 7, text: T.classRow + " 7: " + T.classNoNumber },
  ], "the blank lines at the end are no rows");
  assert.deepEqual(read("שם,כיתה\nדנה,י'1\n").problems, [{ row: 0, text: T.classNoSid }]);
});

test("sheets matched by number: names filled, unknown numbers and absent students found", () => {
  const sheet = (sid, name = "") => ({ version: 0, pages: { 0: { sid: { text: sid }, items: [] } }, fix: {}, typed: {}, name });
  const s = { sheets: [sheet("012345674"), sheet("000000018", "רון כ."), sheet("999999999")],
    classList: L.clean([{ sid: "12345674", name: "דנה לוי", cls: "י'1" }, { sid: "000000018", name: "רון כהן" }, { sid: "5", name: "עדי" },
      { sid: "x1", name: "bad" }, { sid: "0005", name: "again" }]) };
  assert.deepEqual(s.classList.map((x) => x.sid), ["12345674", "000000018", "5"], "a stored list is cleaned as it is read");
  const m = L.match(s);
  assert.deepEqual(s.sheets.map((x) => x.name), ["דנה לוי", "רון כ.", ""], "a name typed by the teacher stays");
  assert.deepEqual(m.unknown, [2]);
  assert.deepEqual(m.absent.map((x) => x.name), ["עדי"]);
});
