// Export to GIFT and to Moodle XML read back by the import: the same questions come back, as far
// as each format carries them. Each format's list of kept members is written out once below, and
// the comparison takes exactly those.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const path = require("node:path");

const ROOT = path.join(__dirname, "..", "..");
const Core = require(path.join(ROOT, "web", "core.js"));
const Import = require(path.join(ROOT, "web", "import.js"));
const Texts = require(path.join(ROOT, "web", "texts.js"));
const { DOMParser: XmlDom } = require(path.join(ROOT, "node_modules", "@xmldom", "xmldom"));

class Parser {
  parseFromString(s, type) {
    let bad = false;
    const doc = new XmlDom({ errorHandler: { warning() {}, error() { bad = true; }, fatalError() { bad = true; } } })
      .parseFromString(s, type);
    if (bad) return new XmlDom().parseFromString("<parsererror/>", type);
    return doc;
  }
}

// What GIFT carries: the exam's title (as its category), and of each question its type, text,
// the options with text and the right answer among them, the truth of a statement, a fill-in
// answer, an open question's sample answer (as general feedback) and the pairs whose right side is
// written (those without a left side as distractors). GIFT has no points, no "keep the order"
// switch and no answer lines; a fill-in question without an answer cannot be written as one, so
// it goes out as an open question, and so does a matching question with nothing written in it.
// A multiple-choice question whose right answer is empty or that has fewer than two options with
// text, a match of fewer than two full pairs, and a fill-in answer or a pair's left side that
// holds "->", are left out, as Moodle would refuse or misread them.
function giftKeeps(e) {
  const filled = (s) => s.trim() !== "";
  return {
    title: e.title,
    questions: e.questions.map((q) => {
      const r = { type: q.type, text: q.text };
      if (q.type === "mc") {
        const kept = q.options.map((o, i) => [o, i]).filter(([o]) => filled(o));
        if (!filled(q.options[q.correct]) || kept.length < 2) return null;
        Object.assign(r, { options: kept.map(([o]) => o), correct: kept.findIndex(([, i]) => i === q.correct) });
      }
      if (q.type === "tf") r.correct = q.correct;
      if (q.type === "fill" && q.answer.includes("->")) return null;
      if (q.type === "fill" && q.answer) r.answer = q.answer;
      if (q.type === "fill" && !q.answer) Object.assign(r, { type: "open", answer: "" });
      if (q.type === "open") r.answer = q.answer;
      if (q.type === "match") {
        if (q.pairs.filter((p) => filled(p[0]) && filled(p[1])).length >= 2) r.pairs = q.pairs.filter((p) => filled(p[1]));
        if (r.pairs && r.pairs.some((p) => p[0].includes("->"))) return null;
        else if (q.pairs.some((p) => filled(p[0]) || filled(p[1]))) return null;
        else Object.assign(r, { type: "open", answer: "" });
      }
      return JSON.parse(JSON.stringify(r));
    }).filter(Boolean),
  };
}

// What Moodle XML carries: all GIFT does, and the points, the "keep the order" switch, an open
// question's answer lines, and pairs with only a right side (Moodle's extra wrong answers). A
// fill-in question without an answer goes out as an open question of one line.
function moodleKeeps(e) {
  return {
    title: e.title,
    questions: e.questions.map((q) => {
      const r = { type: q.type, text: q.text, points: q.points };
      if (q.type === "mc") Object.assign(r, { options: q.options, correct: q.correct, keep: q.keep });
      if (q.type === "tf") r.correct = q.correct;
      if (q.type === "fill" && q.answer) r.answer = q.answer;
      if (q.type === "fill" && !q.answer) Object.assign(r, { type: "open", lines: 1, answer: "" });
      if (q.type === "open") Object.assign(r, { lines: q.lines, answer: q.answer });
      if (q.type === "match") r.pairs = q.pairs.filter((p) => p[1]);
      return r;
    }),
  };
}

// The same members, read from what the import gives back.
function back(r, keeps) {
  return r.groups.map((g) => keeps({ title: g.title, questions: g.items.map((it) => it.q) }));
}

function rng(seed) {
  return () => {
    seed = (seed + 0x6d2b79f5) | 0;
    let t = Math.imul(seed ^ (seed >>> 15), 1 | seed);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

// Words that hold every character the two formats must escape, Hebrew with its marks, HTML, and
// what GIFT reads at the start of a text: a format marker, a bracket, a weight.
const WORDS = ["שלום", "מבחן", "a<b", "x&y", "{סוגר}", "~גל", "=שווה", "#סולמית", "נקודה:", "\\לוכסן",
  "\"מרכאות\"", "'גרש'", "ח׳", "תנ״ך", "12.5", "-3", "<b>לא</b>", "&amp;", "e=mc^2", "a/b", "  רווח",
  "[html]<i>נטוי</i>", "[plain]", "[1]", "%50%", "%-100%כלום", "a->b"];

function seeded(seed) {
  const r = rng(seed);
  const pick = (n) => Math.floor(r() * n);
  const text = (n, lines) => {
    let s = "";
    for (let i = 0; i < n; i++) s += (i ? (lines && r() < 0.15 ? "\n" : " ") : "") + WORDS[pick(WORDS.length)];
    return s.trim();
  };
  const questions = [];
  for (let i = 0; i < 40; i++) {
    const type = Object.keys(Core.TYPES)[i % 5];
    const q = { type, text: text(1 + pick(12), true), points: Math.round(r() * 10000) / 100 };
    if (type === "mc") {
      q.options = Array.from({ length: 2 + pick(7) }, () => (r() < 0.1 ? "" : text(1 + pick(4))));
      q.correct = pick(q.options.length);
      q.keep = r() < 0.5;
    } else if (type === "tf") q.correct = r() < 0.5;
    else if (type === "fill") q.answer = r() < 0.2 ? "" : text(1 + pick(3));
    else if (type === "open") { q.lines = pick(31); q.answer = r() < 0.3 ? "" : text(1 + pick(20), true); }
    else q.pairs = Array.from({ length: pick(13) }, () => [r() < 0.15 ? "" : text(1 + pick(3)), r() < 0.15 ? "" : text(1 + pick(3))]);
    questions.push(q);
  }
  return Core.exam({ title: "מבחן " + seed + " / חלק {א}", questions });
}

const EXAMS = [["the sample exam", Core.sample().exams], ["a seeded random exam", [seeded(17)]],
  ["two seeded exams at once", [seeded(5), seeded(99)]]];

test("GIFT export read back gives the members GIFT carries", () => {
  for (const [name, exams] of EXAMS) {
    const text = Import.writeGift(exams);
    const r = Import.readGift(text);
    assert.deepEqual(r.skipped, [], name);
    assert.deepEqual(back(r, giftKeeps), exams.map(giftKeeps), name);
  }
});

test("Moodle XML export read back gives the members Moodle XML carries", () => {
  for (const [name, exams] of EXAMS) {
    const text = Import.writeMoodle(exams);
    const r = Import.readMoodle(text, Parser);
    assert.equal(r.error, undefined, name);
    assert.deepEqual(r.skipped, [], name);
    assert.deepEqual(back(r, moodleKeeps), exams.map(moodleKeeps), name);
  }
});

test("the text guesser hands each export to its own reader", () => {
  const exams = [seeded(3)];
  assert.deepEqual(back(Import.readText(Import.writeGift(exams)), giftKeeps), exams.map(giftKeeps));
  assert.deepEqual(back(Import.readText(Import.writeMoodle(exams), Parser), moodleKeeps), exams.map(moodleKeeps));
});

// Pictures as the page stores them: a PNG of one pixel and a JPEG of four.
const PNG = "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==";
const JPG = "data:image/jpeg;base64,/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAAMCAgICAgMCAgIDAwMDBAYEBAQEBAgGBgUGCQgKCgkICQkKDA8MCgsOCwkJDRENDg8QEBEQCgwSExIQEw8QEBD/2wBDAQMDAwQDBAgEBAgQCwkLEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBD/wAARCAACAAIDAREAAhEBAxEB/8QAFAABAAAAAAAAAAAAAAAAAAAACP/EABQQAQAAAAAAAAAAAAAAAAAAAAD/xAAVAQEBAAAAAAAAAAAAAAAAAAAHCf/EABQRAQAAAAAAAAAAAAAAAAAAAAD/2gAMAwEAAhEDEQA/ADoDFU3/2Q==";

const PICTURED = [Core.exam({ title: "תמונות", questions: [
  { type: "mc", text: "מה רואים?", img: PNG, options: ["חתול", "", "כלב"], oimg: ["", JPG, PNG], correct: 1 },
  { type: "open", text: "", img: JPG, lines: 3 },
  { type: "tf", text: "זה <b>ריבוע</b>", img: PNG, correct: false },
  { type: "mc", text: "בלי תמונות", options: ["א", "ב"], correct: 0 },
] })];

// Gives each element of a written Moodle question that shows pictures, with the names its text
// refers to and the files beside the text, in the form Moodle's own writer gives them.
function pictureAreas(xml) {
  const doc = new Parser().parseFromString(xml, "application/xml");
  const out = [];
  for (const q of Array.from(doc.getElementsByTagName("question"))) {
    for (const el of Array.from(q.childNodes).filter((n) => n.nodeType === 1)) {
      const text = Array.from(el.childNodes).find((n) => n.nodeName === "text");
      const files = Array.from(el.childNodes).filter((n) => n.nodeName === "file");
      const refs = text ? [...text.textContent.matchAll(/<img\b[^>]*\bsrc="@@PLUGINFILE@@\/([^"]+)"/g)].map((m) => decodeURIComponent(m[1])) : [];
      if (!refs.length && !files.length) continue;
      out.push({ q: q.getAttribute("type"), el: el.nodeName, refs, after: files.every((f) => Array.from(el.childNodes).indexOf(f) > Array.from(el.childNodes).indexOf(text)),
        files: files.map((f) => ({ name: f.getAttribute("name"), path: f.getAttribute("path"), encoding: f.getAttribute("encoding"), data: f.textContent })) });
    }
  }
  return out;
}

test("Moodle XML carries the pictures of questions and options as files beside their texts, and reads them back", async () => {
  const xml = Import.writeMoodle(PICTURED);
  const b64 = (u) => u.slice(u.indexOf(",") + 1);
  const file = (name, u) => ({ name, path: "/", encoding: "base64", data: b64(u) });
  assert.deepEqual(pictureAreas(xml), [
    { q: "multichoice", el: "questiontext", refs: ["picture.png"], after: true, files: [file("picture.png", PNG)] },
    { q: "multichoice", el: "answer", refs: ["option2.jpg"], after: true, files: [file("option2.jpg", JPG)] },
    { q: "multichoice", el: "answer", refs: ["option3.png"], after: true, files: [file("option3.png", PNG)] },
    { q: "essay", el: "questiontext", refs: ["picture.jpg"], after: true, files: [file("picture.jpg", JPG)] },
    { q: "truefalse", el: "questiontext", refs: ["picture.png"], after: true, files: [file("picture.png", PNG)] },
  ]);
  const r = Import.readMoodle(xml, Parser);
  const scaled = [];
  await Import.placePictures(r, (u) => { scaled.push(u); return Promise.resolve(u); });
  assert.equal(scaled.filter(Boolean).length, 5, "every picture goes through the editor's scaling");
  const got = r.groups[0].items.map((it) => it.q);
  assert.deepEqual(got.map((q) => [q.img, q.oimg]), PICTURED[0].questions.map((q) => [q.img, q.oimg]));
  assert.deepEqual(back(r, moodleKeeps), PICTURED.map(moodleKeeps));
  assert.deepEqual(r.groups[0].items.map((it) => it.notes), [[], [], [], []]);
});

test("Moodle's own pictures come in through the editor's scaling; those that cannot are told", async () => {
  const xml = require("node:fs").readFileSync(path.join(__dirname, "fixtures", "moodle-pictures.xml"), "utf8");
  const r = Import.readMoodle(xml, Parser);
  assert.deepEqual(r.skipped, []);
  // The editor's scaling turns every kind it takes into a PNG or a JPEG; here a GIF becomes the PNG.
  const scaled = [];
  await Import.placePictures(r, (u) => { scaled.push(u.slice(0, u.indexOf(";"))); return Promise.resolve(/^data:image\/gif/.test(u) ? PNG : u); });
  assert.deepEqual(scaled.sort(), ["data:image/gif", "data:image/jpeg", "data:image/png", "data:image/png", "data:image/png"]);
  const got = r.groups[0].items.map((it) => ({ type: it.q.type, text: it.q.text, img: it.q.img, oimg: it.q.oimg,
    options: it.q.options, notes: it.notes }));
  assert.equal(r.groups[0].title, "תמונות");
  assert.deepEqual(got, [
    { type: "mc", text: "איזו צורה מופיעה כאן?", img: PNG, oimg: [PNG, "", ""], options: ["", "עיגול", "משולש"], notes: [Texts.impPic] },
    { type: "mc", text: "איזה מהם ריבוע?", img: undefined, oimg: [PNG, ""], options: ["", "עיגול"], notes: [] },
    { type: "open", text: "", img: JPG, oimg: undefined, options: undefined, notes: [] },
    { type: "tf", text: "The picture shows a cat.", img: PNG, oimg: undefined, options: undefined, notes: [] },
    { type: "tf", text: "See the drawing.", img: undefined, oimg: undefined, options: undefined, notes: [Texts.impPic] },
  ]);
});

test("GIFT's format markers are taken off every answer and subquestion, and settle how each reads", () => {
  const gift = `::Colours::[html]Which is <b>blue</b>? {
=[plain]blue
~[html]<i>red</i> &amp; pink
~%-25%[markdown]green#[html]<b>no</b>
}

::Fill::Capital of France {=[moodle]Paris}

::Match::[plain]Match them. {
=[html]<b>Canada</b> -> Ottawa
=[plain]Italy -> [plain]Rome
= -> Madrid
}

::Essay::Explain. {####[html]<p>Because&nbsp;so</p>}

::Pic::[html]What is this? <img src="@@PLUGINFILE@@/x.png"> {T}
`;
  const r = Import.readGift(gift);
  assert.deepEqual(r.skipped, []);
  assert.deepEqual(r.groups[0].items.map((it) => {
    const q = it.q, o = { type: q.type, text: q.text };
    for (const k of ["options", "correct", "answer", "pairs"]) if (q[k] !== undefined && !(q.type === "tf" && k === "correct")) o[k] = q[k];
    if (it.notes.length) o.notes = it.notes;
    return o;
  }), [
    { type: "mc", text: "Which is blue?", options: ["blue", "red & pink", "green"], correct: 0 },
    { type: "fill", text: "Capital of France", answer: "Paris" },
    // Moodle reads no marker on a right side: it stays as written.
    { type: "match", text: "Match them.", pairs: [["Canada", "Ottawa"], ["Italy", "[plain]Rome"], ["", "Madrid"]] },
    { type: "open", text: "Explain.", answer: "Because so" },
    { type: "tf", text: "What is this?", notes: [Texts.impPic] },
  ]);
});

test("GIFT is written as Moodle reads it: protected texts, distractors, no empty options, and what it cannot hold told", () => {
  const exam = Core.exam({ title: "כללי", questions: [
    { type: "mc", text: "[1] הראשונה", options: ["[html]<b>x</b>", "", "%50% הנחה", "כן"], correct: 2, img: PNG, oimg: ["", "", JPG, ""] },
    { type: "match", text: "התאימו", pairs: [["אחת", "1"], ["", "0"], ["שתיים", "2"], ["שלוש", ""], ["", ""]] },
    { type: "match", text: "זוג אחד", pairs: [["אחת", "1"], ["", "0"]] },
    { type: "match", text: "ריקה", pairs: [["", ""], ["", ""]] },
    { type: "mc", text: "ריקה נכונה", options: ["א", ""], correct: 1 },
    { type: "mc", text: "אחת בלבד", options: ["א", " "], correct: 0 },
    { type: "open", text: "הסבירו", answer: "%100 [ברור]", img: JPG },
    { type: "fill", text: "השלימו ___", answer: "[x]" },
    { type: "mc", text: "חץ", options: ["a->b", "c"], correct: 0 },
    { type: "fill", text: "חץ ___", answer: "x->y" },
  ] });
  const text = Import.writeGift([exam]);
  const blocks = text.split("\n\n").filter((b) => b.startsWith("::"));
  assert.deepEqual(blocks, [
    "::[1] הראשונה::[moodle][1] הראשונה {\n\t~[moodle][html]<b>x</b>\n\t=[moodle]%50% הנחה\n\t~כן\n}",
    "::התאימו::התאימו {\n\t=אחת -> 1\n\t= -> 0\n\t=שתיים -> 2\n}",
    "::ריקה::ריקה {}",
    "::הסבירו::הסבירו {####[moodle]%100 [ברור]}",
    "::השלימו ___::השלימו ___ {=[moodle][x]}",
    // A wrong answer makes it a multiple choice, for Moodle as for the import, whatever its texts hold.
    "::חץ::חץ {\n\t=a->b\n\t~c\n}",
  ]);
  const back = Import.readGift(text).groups[0].items.map((it) => it.q);
  assert.deepEqual(back.map((q) => [q.text, q.options || q.pairs || q.answer]), [
    ["[1] הראשונה", ["[html]<b>x</b>", "%50% הנחה", "כן"]],
    ["התאימו", [["אחת", "1"], ["", "0"], ["שתיים", "2"]]],
    ["ריקה", ""],
    ["הסבירו", "%100 [ברור]"],
    ["השלימו ___", "[x]"],
    ["חץ", ["a->b", "c"]],
  ]);
  assert.equal(back[0].correct, 1);
  assert.deepEqual(Import.giftLosses([exam]), { pictures: 3, left: [
    { title: "כללי", n: 3, reason: Texts.expMatchFew },
    { title: "כללי", n: 5, reason: Texts.expRightEmpty },
    { title: "כללי", n: 6, reason: Texts.expFewOpts },
    { title: "כללי", n: 10, reason: Texts.expArrow },
  ] });
  assert.deepEqual(Import.giftLosses(Core.sample().exams), { pictures: 0, left: [] });
});
