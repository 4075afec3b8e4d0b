// English and Arabic exams on real pages: PDFs made by the real headless Chromium and read back
// word by word with their places, so that each sheet is seen to read in its own direction.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const path = require("node:path");
const fs = require("node:fs");
const { execFileSync } = require("node:child_process");
const H = require("../http/lib.js");
const L = require("./lib.js");
const Core = require(path.join(L.ROOT, "web", "core.js"));

const BROWSER = 'case "$1" in --headless*) exec /usr/bin/chromium "$@" ;; esac\nexit 0\n';
const MM = 72 / 25.4;

// Gives the words of a PDF, page by page, each { t, x0, x1, y0, y1 } in points from the top left.
function words(file) {
  const html = execFileSync("pdftotext", ["-bbox", file, "-"], { encoding: "utf8" });
  return html.split("<page ").slice(1).map((p) => [...p.matchAll(/<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)<\/word>/g)]
    .map((m) => ({ t: m[5].replace(/[\u200E\u200F\u202A-\u202E]/g, ""), x0: +m[1], y0: +m[2], x1: +m[3], y1: +m[4] })));
}

// pdftotext may give an Arabic word in the order its glyphs stand (right to left reversed):
// such a word matches in either order.
const same = (x, w) => x.t === w || [...x.t].reverse().join("") === w;

// Gives the word w of a page whose middle stands on the line of word o (within half a line).
function onLine(page, o, w) {
  const mid = (o.y0 + o.y1) / 2;
  return page.find((x) => same(x, w) && Math.abs((x.y0 + x.y1) / 2 - mid) < (o.y1 - o.y0) * 0.8);
}

const EN = Core.exam({
  id: "enpdf1", title: "Unit Three Test", lang: "en", shuffleQ: false, shuffleA: false, intro: "Read each question.",
  questions: [
    { type: "mc", text: "Which word is a verb?", options: ["running", "table", "yellow", "slowly"], correct: 0, points: 50 },
    { type: "tf", text: "The word \"שלום\" means peace.", correct: true, points: 50 }
  ]
});
const AR = Core.exam({
  id: "arpdf1", title: "امتحان اللغة العربية", lang: "ar", shuffleQ: false, shuffleA: false,
  questions: [
    { type: "mc", text: "ما جمع كلمة كتاب؟", options: ["كتب", "كاتب", "مكتبة", "كتابة"], correct: 0, points: 100 }
  ]
});

test("English sheets read left to right and Arabic ones right to left, on paper", { timeout: 180000 }, async (t) => {
  const h = H.makeHome(BROWSER);
  const app = await H.start(h);
  t.after(async () => { await H.stop(app); H.remove(h); });

  const pdf = async (e, name) => {
    const r = await H.api(app, "/api/pdf", { name: e.title, data: { exam: e, parts: ["exam", "key"], copies: 1 }, parts: [] });
    assert.equal(r.status, 200, r.body);
    fs.mkdirSync(L.OUT, { recursive: true });
    fs.copyFileSync(r.json.path, path.join(L.OUT, name));
    return words(r.json.path);
  };

  await t.test("English: the letters stand left of their options, the numbers at the left margin", async () => {
    const pages = await pdf(EN, "lang-en.pdf");
    const p = pages[0];
    for (const [letter, option] of [["a", "running"], ["b", "table"], ["c", "yellow"], ["d", "slowly"]]) {
      const o = p.find((x) => x.t === option);
      assert.ok(o, option + " on the first page");
      const l = onLine(p, o, letter);
      assert.ok(l, "the letter " + letter + " on the line of " + option);
      assert.ok(l.x1 <= o.x0, letter + " left of " + option + ": " + JSON.stringify([l, o]));
    }
    const n1 = p.find((x) => x.t === "1."), q1 = p.find((x) => x.t === "Which");
    assert.ok(n1 && q1, "question 1 and its number");
    assert.ok(n1.x0 < 20 * MM, "the number at the left margin: " + n1.x0);
    assert.ok(n1.x1 <= q1.x0, "the number left of its text");
    const text = p.map((x) => x.t).join(" ");
    for (const w of ["Name:", "Class:", "True", "False", "(50 pts)", "Good luck!", "Page 1 of 1"]) {
      assert.ok(text.includes(w), w + " in: " + text);
    }
    assert.ok(text.indexOf("Good luck!") > text.indexOf("peace"), "Good luck! after the last question");
    const good = p.find((x) => x.t === "Good");
    assert.ok(good.y0 > p.find((x) => x.t === "peace.").y1, "Good luck! below the last question");
    const key = pages.map((pg) => pg.map((x) => x.t).join(" ")).find((s) => s.includes("Answer key"));
    assert.ok(key && key.includes("Question") && key.includes("pts"), "the key in English");
  });

  await t.test("Arabic: the letters stand right of their options", async () => {
    const pages = await pdf(AR, "lang-ar.pdf");
    const p = pages[0];
    for (const [letter, option] of [["أ", "كتب"], ["ب", "كاتب"], ["ج", "مكتبة"], ["د", "كتابة"]]) {
      const o = p.find((x) => same(x, option));
      assert.ok(o, option + " on the first page: " + p.map((x) => x.t).join(" "));
      const l = onLine(p, o, letter);
      assert.ok(l, "the letter " + letter + " on the line of " + option);
      assert.ok(l.x0 >= o.x1, letter + " right of " + option + ": " + JSON.stringify([l, o]));
    }
    // (Words without a lam-alef, which the reader gives as one ligature in either order.)
    const bare = (x) => ({ t: x.t.replace(/[:!()]/g, "") });
    for (const w of ["الصف", "بالتوفيق", "صفحة", "المجموع"]) {
      assert.ok(p.some((x) => same(bare(x), w)), w + " in: " + p.map((x) => x.t).join(" "));
    }
    const n1 = p.find((x) => same(x, "1."));
    assert.ok(n1 && n1.x1 > 595 - 20 * MM, "the number at the right margin");
  });
});

// An English answer sheet printed by the program, its bubbles filled by the test (ImageMagick),
// read back by the grading reader and scored.
test("an English answer sheet, mirrored, is read and graded right", { timeout: 180000 }, async (t) => {
  const Grade = require(path.join(L.ROOT, "web", "grade.js"));
  const MAGICK = "/usr/bin/convert", DPI = 150, PX = DPI / 25.4;
  const questions = [];
  for (let i = 0; i < 12; i++) {
    questions.push(i % 3 === 2 ? { id: "t" + i, type: "tf", text: "Statement " + i, correct: i % 2 === 0, points: 5 }
      : { id: "m" + i, type: "mc", text: "Question " + i, options: ["one", "two", "three", "four"], correct: i % 4, points: 10 });
  }
  const e = Core.exam({ id: "ensheet1", title: "English sheet", lang: "en", versions: 2, sheet: true, sid: 3, questions });
  const h = H.makeHome(BROWSER);
  const app = await H.start(h);
  const dir = fs.mkdtempSync(path.join(h.home, "sheets-"));
  t.after(async () => { await H.stop(app); H.remove(h); });
  const r = await H.api(app, "/api/pdf", { name: "sheets", data: { exam: e, parts: ["sheet"], sheetCopies: 1 }, parts: [] });
  assert.equal(r.status, 200, r.body);
  fs.copyFileSync(r.json.path, path.join(L.OUT, "lang-en-sheet.pdf"));

  const layouts = [0, 1].map((v) => Core.answerLayout(e, v));
  const pages = words(r.json.path);
  layouts.forEach((Lv, v) => {
    const pg = Lv.pages[0], p = pages[v];
    // The columns fill from the left, each row's letters running rightwards from its number.
    assert.ok(pg.items[0].x < 30, "the first number at the left: " + pg.items[0].x);
    for (const it of pg.items) {
      for (const b of it.bubbles) {
        const hit = p.find((w) => w.t === b.label && Math.hypot((w.x0 + w.x1) / 2 / MM - b.x, (w.y0 + w.y1) / 2 / MM - b.y) < 1.2);
        assert.ok(hit, `version ${v} question ${it.n}: ${b.label} where the layout puts it`);
      }
    }
    assert.ok(p.some((w) => w.t === "Name:") && p.some((w) => w.t === "Student"));
  });

  execFileSync("pdftoppm", ["-r", String(DPI), "-gray", "-png", r.json.path, path.join(dir, "p")]);
  const files = fs.readdirSync(dir).filter((f) => f.endsWith(".png")).sort();
  assert.equal(files.length, 2);
  for (const [v, f] of files.entries()) {
    const pg = layouts[v].pages[0], values = [];
    // Every third question answered wrong, the rest right; the student number 4 0 7.
    const marks = pg.items.map((it) => {
      const b = it.q % 3 === 1 ? (it.right + 1) % it.bubbles.length : it.right;
      values[it.q] = b;
      return it.bubbles[b];
    }).concat([4, 0, 7].map((val, d) => pg.sid.cells.find((c) => c.digit === d && c.value === val)));
    const mvg = marks.map((m) => `fill gray(30) circle ${(m.x * PX).toFixed(1)},${(m.y * PX).toFixed(1)} ${((m.x + 2) * PX).toFixed(1)},${(m.y * PX).toFixed(1)}`).join("\n");
    const photo = path.join(dir, f + ".jpg");
    execFileSync(MAGICK, [path.join(dir, f), "-draw", mvg, "-rotate", "4", "-quality", "60", photo]);
    const img = execFileSync(MAGICK, [photo, "-colorspace", "Gray", "-depth", "8", "pgm:-"], { maxBuffer: 1 << 28 });
    const head = /^P5\s+(\d+)\s+(\d+)\s+255\s/.exec(img.subarray(0, 40).toString("latin1"));
    const got = Grade.read({ width: +head[1], height: +head[2], data: new Uint8Array(img.buffer, img.byteOffset + head[0].length, +head[1] * +head[2]) }, e);
    assert.ok(got.ok, "version " + v + ": " + got.error);
    assert.equal(got.version, v);
    assert.equal(got.sid.text, "407");
    const read = got.items.map((x) => x.value);
    assert.deepEqual(read, values, "version " + v);
    const s = Grade.score(e, v, read, []);
    const want = pg.items.reduce((n, it) => n + (it.q % 3 === 1 ? 0 : Core.version(e, v)[it.q].q.points), 0);
    assert.equal(s.points, want, "version " + v + " scores " + s.points);
  }
});

// The language menu in the exam's details: the stored exam, its fields, the letters and words of
// its cards, the preview and the list follow it, also for cards added after the switch, and one
// undo takes each step back.
test("the editor's language menu", { timeout: 120000 }, async (t) => {
  const T = L.Texts;
  const e = Core.exam({ id: "ex1", title: "Vocabulary", updated: 5000, questions: [
    { id: "m1", type: "mc", text: "Pick the noun", options: ["table", "run"], correct: 0, points: 100 }] });
  const app = await L.startApp({ accepted: true, data: { exams: [e], cur: "ex1", settings: { school: "", teacher: "" } } });
  const browser = await L.launch();
  t.after(async () => { await browser.close(); await app.stop(); });
  const page = await L.openWindow(browser, app);
  await page.waitForSelector("[data-f=lang]");
  assert.equal(await page.$eval("[data-f=lang]", (s) => s.value), "he");
  const names = await page.$$eval("[data-f=lang] option", (os) => os.map((o) => o.textContent));
  assert.deepEqual(names, ["עברית", "English", "العربية"]);

  // Every text field of the exam, the details, sections, questions, options, pairs and answers.
  const FIELDS = "#editor input[type=text], #editor textarea";
  const fieldsIn = (lang, dir) => page.waitForFunction(([sel, l, d]) => {
    const list = [...document.querySelectorAll(sel)];
    return list.length > 0 && list.every((x) => (l ? x.getAttribute("lang") === l && x.getAttribute("dir") === d :
      !x.hasAttribute("lang") && !x.hasAttribute("dir")));
  }, [FIELDS, lang, dir]);
  // Gives, card by card, the option letters, true/false words and matching column head shown.
  const cards = () => page.$$eval("#qs > .qc", (l) => l.map((c) => [...c.querySelectorAll(".ol, .tfrow label, .mhead span:nth-child(2)")]
    .map((x) => x.textContent.trim()).join(" ")));
  const savedLang = (want, what) => L.until(() => { const d = app.stored(); return d && d.exams[0].lang === want ? d : undefined; }, 5000, what);

  await page.selectOption("[data-f=lang]", "en");
  const stored = await savedLang("en", "the language saved");
  assert.deepEqual(Object.keys(stored.exams[0]).slice(-2), ["lang", "updated"]);
  await fieldsIn("en", "ltr");
  assert.equal(await page.evaluate(() => document.activeElement.getAttribute("data-f")), "lang", "the menu keeps the focus");
  assert.deepEqual(await cards(), ["a b"]);
  assert.equal(await page.getAttribute("#qs .orow", "dir"), "ltr");
  assert.equal(await page.getAttribute("#qs .orow [data-c]", "aria-label"), T.rightAnswerOf("a"));
  await L.previewText(page, "Good luck!");
  assert.equal(await page.frameLocator("#pvf").locator(".pg").first().getAttribute("dir"), "ltr");
  assert.match(await page.textContent("#eList"), /English/);

  // Cards and a section added after the switch take the language too.
  for (const add of ["[data-add=tf]", "[data-add=match]", "[data-add=fill]", "[data-addsec]"]) {
    const n = await page.$$eval("#qs > .qc", (l) => l.length);
    await page.click(add);
    await page.waitForFunction((k) => document.querySelectorAll("#qs > .qc").length > k, n);
  }
  await fieldsIn("en", "ltr");
  assert.ok(await page.$$eval(FIELDS, (l) => l.some((x) => x.matches("[data-sk=title]")) && l.some((x) => x.matches("[data-p]")) &&
    l.some((x) => x.matches("[data-k=answer]"))), "section titles, pairs and answers among the fields");
  assert.deepEqual(await cards(), ["a b", "True False", T.leftColumn, "", "a b c d"]);

  await page.selectOption("[data-f=lang]", "ar");
  await savedLang("ar", "Arabic saved");
  await fieldsIn("ar", "rtl");
  assert.deepEqual(await cards(), ["أ ب", "صح خطأ", T.rightColumn, "", "أ ب ج د"]);
  assert.equal(await page.getAttribute("#qs .orow", "dir"), null);
  await L.previewText(page, "بالتوفيق!");

  await page.keyboard.press("Control+KeyZ");
  await savedLang("en", "undo back to English");
  await page.waitForFunction(() => document.querySelector("[data-f=lang]").value === "en");
  await fieldsIn("en", "ltr");
  assert.deepEqual(await cards(), ["a b", "True False", T.leftColumn, "", "a b c d"]);
  // The four cards added, then the switch to English.
  for (let k = 0; k < 4; k++) {
    const n = await page.$$eval("#qs > .qc", (l) => l.length);
    await page.keyboard.press("Control+KeyZ");
    await page.waitForFunction((m) => document.querySelectorAll("#qs > .qc").length < m, n);
  }
  await page.keyboard.press("Control+KeyZ");
  await L.until(() => (!("lang" in app.stored().exams[0]) ? true : undefined), 5000, "undo back to Hebrew, unwritten");
  await page.waitForFunction(() => document.querySelector("[data-f=lang]").value === "he");
  await fieldsIn(null, null);
  assert.deepEqual(await cards(), ["א ב"]);
  await L.previewText(page, "בהצלחה!");
  assert.deepEqual(page.errors, []);
});
