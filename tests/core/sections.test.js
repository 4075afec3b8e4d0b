// Sections, versions C and D, the answer sheet's machine contract and the cross-version table.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const { Core } = require("./load.js");

const qs = (n, type = "mc") => Array.from({ length: n }, (_, i) => ({ id: "q" + i, type, options: ["א1", "ב1", "ג1", "ד1"], correct: i % 4 }));
const ids = (list) => list.map((en) => en.q.id);

test("sections: cleaning", () => {
  const Q = qs(6);
  const cases = [
    ["not a list", "x", undefined],
    ["empty list", [], undefined],
    ["unknown first", [{ first: "nope" }], undefined],
    ["one, every member cleaned",
      [{ id: "s1", title: "  פרק   א׳: הבנת הנקרא ", text: "קטע\nשני", first: "q2", pick: 3.4, extra: 1 }],
      [{ id: "s1", title: "פרק א׳: הבנת הנקרא", text: "קטע\nשני", first: "q2", pick: 3 }]],
    ["pick held to 0..200, title to 120",
      [{ id: "s", title: "x".repeat(300), first: "q0", pick: 999 }, { id: "t", first: "q1", pick: -4 }],
      [{ id: "s", title: "x".repeat(120), text: "", first: "q0", pick: 200 }, { id: "t", title: "", text: "", first: "q1", pick: 0 }]],
    ["the same first twice keeps the earlier one; order by first question",
      [{ id: "b", first: "q4" }, { id: "a", first: "q1" }, { id: "c", first: "q4" }],
      [{ id: "a", title: "", text: "", first: "q1", pick: 0 }, { id: "b", title: "", text: "", first: "q4", pick: 0 }]],
    ["a record that is not an object names no question", [null, 5, ["q1"]], undefined],
  ];
  for (const [what, sections, want] of cases) {
    const e = Core.exam({ id: "e", questions: Q, sections });
    assert.deepEqual(e.sections, want, what);
    if (want) assert.deepEqual(Object.keys(e).slice(-2), ["sections", "updated"], what + ": member order");
  }
  const noId = Core.exam({ questions: Q, sections: [{ first: "q0" }] }).sections[0].id;
  assert.ok(typeof noId === "string" && noId.length > 0, "a section without an id gets one");
});

test("structure members are written only when they differ from their defaults", () => {
  const plain = Core.exam({ id: "e", questions: qs(2), sheet: false, sid: 0, sections: [] });
  assert.deepEqual(Object.keys(plain).slice(-2), ["questions", "updated"]);
  const full = Core.exam({ id: "e", questions: qs(2), sheet: true, sid: 7.6, sections: [{ first: "q1" }] });
  assert.deepEqual(Object.keys(full).slice(-5), ["questions", "sections", "sheet", "sid", "updated"]);
  assert.equal(full.sid, 8);
  for (const [sid, want] of [[13, 12], [-1, undefined], ["x", undefined], [3, 3]]) {
    assert.equal(Core.exam({ sid }).sid, want, "sid " + sid);
  }
  assert.equal(Core.exam({ sheet: "yes" }).sheet, undefined);
});

test("shuffled versions keep every question inside its section", () => {
  const e = Core.exam({ id: "sec", versions: 4, questions: qs(20),
    sections: [{ id: "a", first: "q5" }, { id: "b", first: "q9" }, { id: "c", first: "q10" }] });
  const home = (id) => { const n = Number(id.slice(1)); return n < 5 ? -1 : n < 9 ? 0 : n < 10 ? 1 : 2; };
  for (let v = 0; v < 4; v++) {
    const list = Core.version(e, v);
    assert.deepEqual(list.map((en) => en.sec), list.map((en) => home(en.q.id)), "version " + v + ": sections in order, none leaves its own");
    assert.deepEqual(ids(Core.version(e, v)), ids(list), "version " + v + " comes out the same again");
  }
  assert.deepEqual(ids(Core.version(e, 0)), e.questions.map((q) => q.id), "A stays as written");
  const b = ids(Core.version(e, 1));
  assert.notDeepEqual(b.slice(0, 5), ["q0", "q1", "q2", "q3", "q4"], "the questions before the first section shuffle too");
  // The draws are fixed: a section's shuffle follows the one before it from the same generator,
  // so the first group of B is the first five of one shuffle of five from the seed "sec:1".
  const main = Core._.rng("sec:1");
  const first = Core._.shuffled(["q0", "q1", "q2", "q3", "q4"], main);
  const second = Core._.shuffled(["q5", "q6", "q7", "q8"], main);
  assert.deepEqual(b.slice(0, 9), first.concat(second));
});

test("versions C and D come from their own seeds and differ from A and B", () => {
  const e = Core.exam({ id: "four", versions: 4, questions: qs(12) });
  const orders = [0, 1, 2, 3].map((v) => JSON.stringify(Core.version(e, v).map((en) => [en.q.id, en.order])));
  assert.equal(new Set(orders).size, 4);
  assert.equal(orders[2], JSON.stringify(Core.version(Core.exam({ ...e }), 2).map((en) => [en.q.id, en.order])));
  const two = Core.exam({ ...e, versions: 2 });
  assert.equal(JSON.stringify(Core.version(two, 1).map((en) => [en.q.id, en.order])), orders[1], "B does not depend on the count");
});

test("the cross-version table agrees with the versions themselves", () => {
  const e = Core.exam({ id: "x", versions: 3, questions: qs(9), sections: [{ first: "q4" }] });
  const rows = Core.crossTable(e);
  assert.deepEqual(rows.map((r) => r[0]), e.questions.map((q) => q.id));
  for (let v = 0; v < 3; v++) {
    const list = Core.version(e, v);
    for (const [id, nums] of rows) assert.equal(list[nums[v] - 1].q.id, id, `version ${v}, ${id}`);
  }
});

test("code words read back, and a damaged or blank strip never checks", () => {
  const e = Core.exam({ id: "code", versions: 4, questions: qs(160), sid: 9 });
  for (let v = 0; v < 4; v++) {
    const L = Core.answerLayout(e, v);
    for (const pg of L.pages) {
      assert.deepEqual(Core.readCode(pg.code.bits),
        { exam: L.exam, version: v, page: pg.index, count: L.pages.length, form: "now", layout: L.layout, key: L.key }, `v${v} p${pg.index}`);
      assert.deepEqual(pg.code.squares.map((s) => (s.on ? 1 : 0)), pg.code.bits);
    }
  }
  const bits = Core.answerLayout(e, 2).pages[1].code.bits;
  for (let k = 0; k < 64; k++) {
    const hurt = bits.slice();
    hurt[k] ^= 1;
    assert.equal(Core.readCode(hurt), null, "one bit flipped at " + k);
  }
  assert.equal(Core.readCode(Array(64).fill(0)), null, "blank strip");
  assert.equal(Core.readCode(Array(64).fill(1)), null, "black strip");
  assert.equal(Core.readCode(bits.slice().reverse()), null, "an upside-down strip");
  // A sheet printed before the layout and the key were apart still reads, as the older form.
  const L = Core.answerLayout(e, 1), old = Core.codeBits(L.exam, 1, 0, L.pages.length, L.grading, Core.CRC_OLD);
  assert.deepEqual(Core.readCode(old), { exam: L.exam, version: 1, page: 0, count: L.pages.length, form: "old", grading: L.grading });
});

test("the layout hash follows where the sheet's bubbles stand, the key hash the right answers", () => {
  const base = { id: "g", versions: 2, sid: 4, questions: qs(6), sections: [{ id: "s1", first: "q3", pick: 0 }] };
  // An exam's direction comes from its language.
  const of = (x, v = 1) => {
    const L = Core.answerLayout(Core.exam(x), v);
    return [L.layout, L.key, L.grading];
  };
  const [lay, key, old] = of(base);
  const edit = (fn) => { const x = JSON.parse(JSON.stringify(base)); fn(x); return x; };
  const cases = [
    ["wording and points", (x) => { x.questions[2].text = "תיקון"; x.questions[3].options[0] = "אחר"; x.questions[1].points = 9; }, true, true],
    ["right answer", (x) => { x.questions[2].correct = (x.questions[2].correct + 1) % 4; }, true, false],
    ["option count", (x) => { x.questions[2].options.push("ה1"); }, false, null],
    ["order", (x) => { x.questions.reverse(); }, false, null],
    ["a section's pick", (x) => { x.sections[0].pick = 2; }, false, true],
    ["student-number digits", (x) => { x.sid = 5; }, false, true],
    ["the sheet's direction", (x) => { x.lang = "en"; }, false, true],
    ["a language of the same direction", (x) => { x.lang = "ar"; }, true, true],
  ];
  for (const [what, fn, sameLayout, sameKey] of cases) {
    const [l, k] = of(edit(fn));
    assert.equal(l === lay, sameLayout, what + ": layout");
    if (sameKey !== null) assert.equal(k === key, sameKey, what + ": key");
  }
  assert.deepEqual(of(edit((x) => { x.dir = "rtl"; })), [lay, key, old], "a missing direction is right to left");
  assert.notEqual(of(base, 0)[0], lay, "another version's order");
  // The older sheets' hash still follows the key, as those sheets were printed with it.
  assert.equal(of(edit((x) => { x.questions[2].text = "תיקון"; }))[2], old);
  assert.notEqual(of(edit((x) => { x.questions[2].correct = (x.questions[2].correct + 1) % 4; }))[2], old);
});

test("answer sheet layout: whole pages, nothing overlapping, nothing off the page", () => {
  const mixed = ["mc", "tf", "fill", "open", "match"];
  const e = Core.exam({ id: "lay", sid: 12, questions: Array.from({ length: 200 }, (_, i) => ({ id: "q" + i, type: mixed[i % 5], options: ["1", "2", "3", "4", "5", "6", "7", "8"] })) });
  const L = Core.answerLayout(e, 0);
  assert.ok(L.pages.length > 1);
  assert.deepEqual(L.pages.flatMap((p) => p.items.map((it) => it.n)), Array.from({ length: 200 }, (_, i) => i + 1), "every question once, in order");
  const inside = (x, y, what) => assert.ok(x > 18 && x < 192 && y > 18 && y < 279, `${what} at ${x},${y}`);
  for (const pg of L.pages) {
    assert.deepEqual(pg.marks, [{ x: 10, y: 10, size: 8 }, { x: 192, y: 10, size: 8 }, { x: 10, y: 279, size: 8 }, { x: 192, y: 279, size: 8 }]);
    assert.equal(pg.count, L.pages.length);
    const circles = pg.items.flatMap((it) => it.bubbles).concat(pg.sid ? pg.sid.cells : []);
    for (const c of circles) inside(c.x, c.y, "bubble");
    for (let i = 0; i < circles.length; i++) {
      for (let j = i + 1; j < circles.length; j++) {
        const a = circles[i], b = circles[j];
        assert.ok(Math.hypot(a.x - b.x, a.y - b.y) >= a.r + b.r + 1, `bubbles ${i} and ${j} touch on page ${pg.index}`);
      }
    }
    for (const s of pg.code.squares) assert.ok(s.y + s.size < 279 && s.y > 250);
  }
  assert.ok(L.pages[0].sid && L.pages[0].sid.cells.length === 120 && L.pages.slice(1).every((p) => p.sid === null));
  const items = L.pages[0].items;
  assert.deepEqual(items.slice(0, 5).map((it) => [it.type, it.bubbles.map((b) => b.label).join(""), it.box !== null]),
    [["mc", "אבגדהוזח", false], ["tf", "נל", false], ["fill", "", true], ["open", "", false], ["match", "", false]]);
});

test("answer sheet and grading key markup stand where the layout says", () => {
  const e = Core.exam({ id: "mk", title: "<b>כותרת</b>", versions: 2, sid: 3,
    questions: [{ id: "a", type: "mc", options: ["1", "2", "3"], correct: 2, points: 7 }, { id: "b", type: "tf", correct: false }, { id: "c", type: "fill", answer: "תשובה" }, { id: "d", type: "open" }] });
  const L = Core.answerLayout(e, 1), sheet = Core._.answerBody(e, 1, false), key = Core._.answerBody(e, 1, true);
  assert.equal((sheet.match(/class="pg as"/g) || []).length, L.pages.length);
  assert.ok(sheet.includes("&lt;b&gt;כותרת&lt;/b&gt;") && !sheet.includes("<b>כותרת"), "the title is escaped");
  for (const it of L.pages[0].items) {
    for (const b of it.bubbles) {
      const at = `left:${Math.round((b.x - b.r) * 100) / 100}mm;top:${Math.round((b.y - b.r) * 100) / 100}mm`;
      assert.ok(sheet.includes(at), `bubble ${it.n}/${b.label} at ${at}`);
    }
  }
  assert.equal((sheet.match(/class="bb on"/g) || []).length, 0, "a student's sheet has nothing filled");
  const filled = [...key.matchAll(/class="bb on"[^>]*>([^<]*)</g)].map((m) => m[1]);
  const want = L.pages[0].items.filter((it) => it.right >= 0).map((it) => it.bubbles[it.right].label);
  assert.deepEqual(filled, want, "the key fills exactly the right bubbles");
  assert.ok(key.includes(">7</div>") && key.includes("תשובה"), "points and the fill-in answer on the key");
  assert.equal((sheet.match(/בדף השאלות/g) || []).length, 1);
  assert.equal((sheet.match(/class="sq"/g) || []).length, L.pages[0].code.bits.filter((b) => b).length);
});

test("print jobs: answer sheets with their own copies, grading keys and the table, only with a separate sheet", () => {
  const x = { id: "pj", versions: 3, sheet: true, questions: qs(4) };
  const count = (b, re) => (b.match(re) || []).length;
  const all = Core.kitParts({ exam: x, parts: ["exam", "key", "sheet", "grade"], copies: 2, sheetCopies: 3 });
  assert.equal(count(all.body, /<div class="pg">/g), 3 * 2 + 3 + 1, "exam copies, keys, the table");
  assert.equal(count(all.body, /<div class="pg as">/g), 3 * 3 + 3, "sheets with their copies, then the grading keys");
  assert.ok(all.css.endsWith(Core.SHEET_CSS));
  const order = [...all.body.matchAll(/(גיליון תשובות|מפתח בדיקה|טבלת גרסאות)/g)].map((m) => m[1]);
  assert.deepEqual([...new Set(order)], ["גיליון תשובות", "מפתח בדיקה", "טבלת גרסאות"]);
  const none = Core.kitParts({ exam: { ...x, sheet: false }, parts: ["exam", "sheet", "grade"] });
  assert.equal(count(none.body, /class="pg as"/g), 0);
  assert.equal(none.css, Core.CSS, "a set without answer sheets keeps its stylesheet");
  const copiesOnly = Core.kitParts({ exam: x, parts: ["sheet"], copies: 2 });
  assert.equal(count(copiesOnly.body, /<div class="pg as">/g), 3 * 2, "sheet copies default to the exam copies");
  // The versions the dialog chose: [vs, the marks of the exam and key sheets in order].
  const cases = [
    [undefined, ["א׳", "ב׳", "ג׳", "א׳", "ב׳", "ג׳"]],
    [[0, 2], ["א׳", "ג׳", "א׳", "ג׳"]],
    [[1], ["ב׳", "ב׳"]],
    [[7], []],
  ];
  for (const [vs, want] of cases) {
    const set = Core.kitParts({ exam: x, parts: ["exam", "key", "grade"], vs });
    assert.deepEqual(set.marks.filter((m) => m && !m.startsWith("טבלת")).map((m) => m.slice(-2)), want, JSON.stringify(vs));
    // The table of versions ties every version, whichever were printed.
    assert.equal(count(set.body, /<th>גרסה /g), 3, "the table's columns for " + JSON.stringify(vs));
  }
});

// A Bagrut-style exam: a passage section answered 3 out of 4, then a closed-questions section.
function bagrut(extra) {
  return Core.exam({
    id: "bg", title: "מבחן", versions: 2,
    questions: [
      { id: "p1", type: "open", text: "שאלה 1", points: 10 }, { id: "p2", type: "open", text: "שאלה 2", points: 10 },
      { id: "p3", type: "open", text: "שאלה 3", points: 10 }, { id: "p4", type: "open", text: "שאלה 4", points: 10 },
      { id: "c1", type: "mc", text: "סגורה 1", options: ["1", "2", "3", "4"], correct: 1, points: 20 },
      { id: "c2", type: "tf", text: "סגורה 2", correct: true, points: 20 },
    ],
    sections: [
      { id: "s1", title: "פרק א׳: הבנת הנקרא", text: "קטע קריאה\nשורה שנייה", first: "p1", pick: 3 },
      { id: "s2", title: "פרק ב׳: שאלות סגורות", first: "c1" },
    ],
    ...extra,
  });
}

test("sections print as headings with their points, pick and passage, on the sheet, the key and in Word", () => {
  const e = bagrut();
  assert.equal(Core.total(e), 30 + 40, "pick 3 of 4 questions at 10 counts 30");
  for (const v of [0, 1]) {
    const body = Core._.examBody(e, v);
    const at = (t) => body.indexOf(t);
    assert.ok(at("פרק א׳: הבנת הנקרא") < at("קטע קריאה<br>שורה שנייה"), "title, then the passage");
    assert.ok(at("ענו על 3 מתוך 4 השאלות") > 0 && at("(30 נק׳)") > 0 && at("(40 נק׳)") > 0);
    const qs = [...body.matchAll(/שאלה \d|סגורה \d/g)].map((m) => m[0]);
    assert.ok(at("פרק ב׳") > body.lastIndexOf("שאלה ") && at("פרק ב׳") < Math.min(at("סגורה 1"), at("סגורה 2")), `v${v}: ${qs}`);
    const key = Core._.keyBody(e, v);
    assert.equal((key.match(/class="ks"/g) || []).length, 2);
    assert.ok(key.includes("ענו על 3 מתוך 4"));
  }
  const word = Core.docx(e, 1);
  const h2 = word.blocks.filter((b) => b.t === "h2").map((b) => b.runs[0].text);
  assert.deepEqual(h2, ["פרק א׳: הבנת הנקרא", "פרק ב׳: שאלות סגורות"]);
  assert.ok(word.blocks.some((b) => b.runs && b.runs[0].text === "קטע קריאה\nשורה שנייה"));
  const css = Core.kitParts({ exam: e }).css;
  assert.ok(css.startsWith(Core.CSS) && css.length > Core.CSS.length, "section styles only where sections are");
});

test("a separate answer sheet: the question sheet says so and keeps no marking boxes", () => {
  const body = Core._.examBody(bagrut({ sheet: true }), 0);
  assert.ok(body.includes("את התשובות לשאלות הסגורות מסמנים בגיליון התשובות"));
  assert.ok(!body.includes("<i></i>"), "no true/false boxes");
  assert.ok(Core._.examBody(bagrut(), 0).includes("<i></i>נכון"));
  assert.equal(Core.docx(bagrut({ sheet: true }), 0).blocks.filter((b) => b.runs && b.runs[0].text.startsWith("את התשובות")).length, 1);
});

test("large print enlarges the exam sheets only, in print and in Word", () => {
  const e = bagrut();
  const plain = Core.kitParts({ exam: e, parts: ["exam", "key"] }), large = Core.kitParts({ exam: e, parts: ["exam", "key"], large: true });
  assert.equal((large.body.match(/class="pg lp"/g) || []).length, 2, "both exam sheets");
  assert.equal((large.body.match(/<div class="pg">/g) || []).length, 2, "both keys unchanged");
  assert.equal(large.body.replace(/class="pg lp"/g, "class=\"pg\""), plain.body);
  assert.ok(/\.lp\{font-size:17pt/.test(large.css) && !/\.lp/.test(plain.css));
  const w = Core.docx(e, 0), wl = Core.docx(e, 0, true);
  assert.equal(wl.blocks.length, w.blocks.length);
  for (let i = 0; i < w.blocks.length; i++) {
    for (let j = 0; j < (w.blocks[i].runs || []).length; j++) {
      const base = w.blocks[i].runs[j].size || (w.blocks[i].t === "h1" ? 22 : w.blocks[i].t === "h2" ? 15 : 12);
      assert.equal(wl.blocks[i].runs[j].size, Math.round(base * 1.4), `block ${i} run ${j}`);
    }
  }
});

// Passages typed before they could hold formulas and emphasis print as they were typed: 100
// seeded exams with sections whose passages hold $, *, _ and \, every version and key, and the
// Word requests, held as digests against the script of the time before rich passages.
// A change that mends the print may record this again, in a commit of its own and from the mended
// script, only once this test has shown that exactly the exams the mend should change differ and
// every other exam is unchanged; that commit's message lists the changed exams and why. Nothing
// else records it again, least of all a failing test:
//   node tests/core/sections.test.js --record <core.js of that time>
const crypto = require("node:crypto");
const fs = require("node:fs");
const path = require("node:path");
const { gen } = require("./seeded.js");
const PASSAGES = path.join(__dirname, "fixtures", "passage-digests.json");

function passageDigests(C) {
  const digest = (s) => crypto.createHash("sha256").update(s).digest("hex").slice(0, 24);
  const WORDS = ["", "קטע", "$5 או $10", "$x^2$", "**לא**", "__תמיד__", "___", "a\\b", "\\$", "2 ** 3", "\n"];
  const next = gen(2715);
  const pick = (a) => a[Math.floor(next() * a.length)];
  const word = () => pick(WORDS) + pick(WORDS) + pick(WORDS) + pick(WORDS);
  return Array.from({ length: 100 }, (_, i) => {
    const n = 2 + Math.floor(next() * 8);
    const questions = Array.from({ length: n }, (_, k) => ({ id: "q" + k, type: pick(["mc", "open", "fill"]), text: word(),
      points: 5, options: [word(), word(), word()], answer: word() }));
    const sections = [];
    for (let k = 0; k < n; k++) if (next() < 0.35) sections.push({ id: "s" + k, title: word(), text: word(), first: "q" + k });
    const e = C.exam({ id: "ps" + i, title: "מבחן", versions: 2, questions, sections, updated: 1700000000000 + i });
    const set = C.kitParts({ exam: e, parts: ["exam", "key"] });
    const words = [0, 1].map((v) => JSON.stringify(C.docx(e, v)) + JSON.stringify(C.docxKey(e, v))).join("");
    return [digest(set.css + set.body), digest(words)];
  });
}

if (process.argv.includes("--record")) {
  fs.writeFileSync(PASSAGES, JSON.stringify(passageDigests(require(path.resolve(process.argv[process.argv.indexOf("--record") + 1])))) + "\n");
}

test("passages without rich print and go to Word exactly as before", () => {
  const want = JSON.parse(fs.readFileSync(PASSAGES, "utf8")), got = passageDigests(Core);
  assert.equal(got.length, 100);
  // Every exam that differs is named at once, which is what a mend's record is judged by.
  const differ = [];
  for (let i = 0; i < want.length; i++) {
    if (got[i][0] !== want[i][0]) differ.push(`exam ${i}: print markup`);
    if (got[i][1] !== want[i][1]) differ.push(`exam ${i}: Word requests`);
  }
  assert.deepEqual(differ, [], differ.length + " differ from the record");
});

test("a rich passage: the member written only when true, its formulas and emphasis on the sheet and in Word", () => {
  for (const [rich, want] of [[true, true], [false, undefined], ["yes", undefined], [1, undefined]]) {
    const s = Core.exam({ id: "e", questions: qs(2), sections: [{ id: "s", first: "q0", rich }] }).sections[0];
    assert.equal(s.rich, want, "rich " + JSON.stringify(rich));
    assert.deepEqual(Object.keys(s), ["id", "title", "text", "first", "pick"].concat(want ? ["rich"] : []));
  }
  const TEXT = "קראו **היטב**: $\\frac{3}{4}$ ו-__לא__ $5";
  const mk = (rich) => bagrut({ sections: [{ id: "s1", title: "פרק", text: TEXT, first: "p1", rich }] });
  const plain = mk(false), rich = mk(true);
  const stx = (e) => /<div class="stx">(.*?)<\/div><\/div>/.exec(Core._.examBody(e, 0))[1].replace(/<bdi dir="ltr">|<\/bdi>/g, "");
  assert.equal(stx(rich), "קראו <b>היטב</b>: <span class=\"mx\" dir=\"ltr\"><span class=\"fx\" data-tex=\"\\frac{3}{4}\">\\frac{3}{4}</span></span>" +
    " ו-<u>לא</u> $5");
  assert.equal(stx(plain), Core._.fmtText(TEXT).replace(/<bdi dir="ltr">|<\/bdi>/g, ""), "without rich, as typed");
  assert.ok(Core.kitParts({ exam: rich }).css.endsWith(Core.RICH_CSS), "the formula styles come with a rich passage");
  assert.ok(!Core.kitParts({ exam: plain }).css.includes(Core.RICH_CSS));
  for (let v = 0; v < 2; v++) assert.deepEqual(Core.version(rich, v), Core.version(plain, v), "version " + v + " does not read rich");

  assert.deepEqual(Core.formulas(rich), ["\\frac{3}{4}"], "the passage's formula is drawn for Word");
  assert.deepEqual(Core.formulas(plain), []);
  const pics = { "\\frac{3}{4}": { img: "data:image/png;base64,AAAA", w: 11, h: 16 } };
  const passage = (e) => Core.docx(e, 0, false, pics).blocks.find((b) => b.space === 8 && b.keep);
  assert.deepEqual(passage(rich).runs, [{ text: "קראו " }, { text: "היטב", b: true }, { text: ": " },
    { img: pics["\\frac{3}{4}"].img, w: 11, h: 16, alt: "\\frac{3}{4}" }, { text: " ו-" }, { text: "לא", u: true }, { text: " $5" }]);
  assert.deepEqual(passage(plain).runs, [{ text: TEXT }]);
});
