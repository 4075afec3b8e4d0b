// The grading session through the real program: sheets printed by it and filled by the test, the
// session kept in a file of its own as the teacher works and offered again after the program was
// killed, the class list, the results as an .xlsx read back by openpyxl, and grading by question.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { execFileSync } = require("node:child_process");
const { ROOT, makeHome, start, stop, api, remove, until } = require("../http/lib");
const { chromium } = require("playwright-core");
const { shot, OUT, sheetMarks, markSheet } = require("./lib.js");

const Core = require(path.join(ROOT, "web", "core.js"));
const T = require(path.join(ROOT, "web", "texts.js"));
const BROWSER = 'case "$1" in --headless*) exec /usr/bin/chromium "$@" ;; esac\nexit 0\n';
const DPI = 150;
const SIDS = ["012345674", "087654321", "123456782"];

function exam() {
  return Core.exam({ id: "grade-session", title: "בוחן כיתה", versions: 1, sheet: true, sid: 9, questions: [
    { id: "a", type: "mc", text: "שאלה", options: ["1", "2", "3"], correct: 1, points: 10 },
    { id: "f", type: "fill", text: "השלימו ___", answer: "ירושלים", points: 5 },
    { id: "o", type: "open", text: "הסבירו", points: 10 },
    { id: "g", type: "fill", text: "עוד ___", answer: "חיפה", points: 5 },
    { id: "m", type: "match", text: "התאימו", pairs: [["א", "1"], ["ב", "2"], ["ג", "3"]], points: 6 },
  ] });
}

// Waits for the page to say that the session file holds what it should.
async function stored(page, file, probe, what) {
  return until(() => {
    if (!fs.existsSync(file)) return undefined;
    let j;
    try { j = JSON.parse(fs.readFileSync(file, "utf8")); } catch (e) { return undefined; }
    return probe(j) ? j : undefined;
  }, 15000, what);
}

test("a grading session kept, killed and offered again; the class list; the .xlsx; grading by question", { timeout: 300000 }, async (t) => {
  const h = makeHome(BROWSER);
  const e = exam();
  fs.mkdirSync(h.data, { recursive: true });
  fs.writeFileSync(path.join(h.data, "data.json"), JSON.stringify({ exams: [e], cur: e.id }));
  fs.writeFileSync(path.join(h.data, "prefs.json"), JSON.stringify({ accepted: true }));
  // A file of the teacher's under the session's name is never replaced: the session takes the next.
  fs.mkdirSync(h.docs, { recursive: true });
  const theirs = path.join(h.docs, "בוחן כיתה · בדיקה.json");
  fs.writeFileSync(theirs, "{\"mine\":1}");
  let app = await start(h);
  const browser = await chromium.launch({ executablePath: "/usr/bin/chromium", args: process.getuid() === 0 ? ["--no-sandbox"] : [] });
  t.after(async () => { await browser.close(); await stop(app); remove(h); });

  // Three students' sheets, each with its student number marked, as photos of the printed PDF.
  const r = await api(app, "/api/pdf", { name: "sheets", data: { exam: e, parts: ["sheet"], sheetCopies: 3 }, parts: [] });
  assert.equal(r.status, 200, r.body);
  const dir = fs.mkdtempSync(path.join(h.home, "sheets-"));
  execFileSync("pdftoppm", ["-r", String(DPI), "-gray", "-png", r.json.path, path.join(dir, "p")]);
  const pngs = fs.readdirSync(dir).filter((f) => f.endsWith(".png")).sort();
  const L = Core.answerLayout(e, 0);
  assert.equal(pngs.length, 3 * L.pages.length);
  const photos = pngs.map((f, i) => {
    const pg = L.pages[i % L.pages.length], sid = SIDS[Math.floor(i / L.pages.length)];
    const marks = sheetMarks(pg, sid, Object.fromEntries(pg.items.map((it) => [it.q, 1])));
    return markSheet(path.join(dir, f), marks, path.join(dir, "student" + i + ".jpg"), DPI);
  });
  const boxed = L.pages.flatMap((p) => p.items).filter((x) => x.box).map((x) => x.q);
  assert.ok(boxed.length >= 2, "the exam has fill-in boxes");

  let page = await browser.newPage({ viewport: { width: 1500, height: 1000 } });
  const errors = [];
  page.on("pageerror", (x) => errors.push(String(x)));
  await page.goto(app.url);
  await page.click("#grBtn");
  await page.waitForSelector("#grFiles", { state: "attached" });
  await page.setInputFiles("#grFiles", photos);
  await until(async () => ((await page.evaluate(() => { const s = GradeView.state(); return s.pages > 0 && s.done >= s.pages; })) ? true : undefined), 60000, "every photo read");
  assert.equal(await page.evaluate(() => GradeView.state().s.sheets.length), 3);
  await page.waitForSelector("#grStore[data-sheets=\"3\"]");
  const file = path.join(h.docs, "בוחן כיתה · בדיקה (2).json");
  assert.equal(fs.readFileSync(theirs, "utf8"), "{\"mine\":1}", "the teacher's file is left alone");
  assert.match(await page.locator("#grStore").innerText(), new RegExp(T.gradeKept));
  let j = await stored(page, file, (x) => x.sheets.length === 3, "the session's file");
  assert.equal(j.kind, "tarsilo-grading");
  for (const sh of j.sheets) {
    const c = j.crops[sh.id];
    assert.match(c.name, /^data:image\/png;base64,/, "the name field's crop is kept");
    assert.deepEqual(Object.keys(c.boxes).map(Number).sort(), boxed.slice().sort(), "each fill-in box's crop is kept");
  }
  assert.ok(!/blob:/.test(fs.readFileSync(file, "utf8")), "no photo in the session");

  await t.test("grading by question reaches every crop; digits and Enter go from student to student", async () => {
    await page.click("#grByqBtn");
    const qs = await page.locator("#grByq [data-byqq]").count();
    assert.equal(qs, 4, "the fill-in, open and matching questions");
    for (let k = 0; k < qs; k++) {
      await page.click(`#grByq [data-byqq="${k}"]`);
      const n = +(await page.locator("#grByq").getAttribute("data-byqn"));
      const q = n - 1, cards = page.locator("#grByq .grcard");
      assert.equal(await cards.count(), 3, "a card a student");
      assert.equal(await page.locator("#grByq .grcard img").count(), boxed.includes(q) ? 3 : 0, "question " + n + ": every crop shown");
    }
    // The open question: 7 for the first student, 4 for the second, the third left ungraded.
    await page.click("#grByq [data-byqq=\"1\"]");
    await page.locator("#grByq input[data-byq=\"0\"]").focus();
    await page.keyboard.type("7");
    await page.keyboard.press("Enter");
    assert.equal(await page.evaluate(() => document.activeElement.getAttribute("data-byq")), "1");
    await page.keyboard.type("4");
    await page.keyboard.press("Enter");
    assert.equal(await page.evaluate(() => document.activeElement.getAttribute("data-byq")), "2");
    await page.click("#grByq [data-byqq=\"0\"]");
    await shot(page, "grade-byquestion");
    await page.click("#grByq [data-byqq=\"1\"]");
    const typed = await page.evaluate(() => GradeView.state().s.sheets.map((sh) => sh.typed[2]));
    assert.deepEqual(typed, [7, 4, undefined]);
    await page.click("#grByqBtn");
  });

  await t.test("the class list fills the names, its bad rows reported, unknown and absent students listed", async () => {
    await page.click("#grClassBtn");
    await page.fill("#grClassText", "כיתה\tשם\tמספר תלמיד\nי'1\tדנה לוי\t012345674\n\nי'1\tיוסי כהן\t87654321\nי'2\tרון\t12a45\nי'2\tמיכל\t012345674\nי'2\tנועה בר\t555555555\n");
    await page.click("#grClassUse");
    await page.waitForSelector("#grClassReport[data-done]");
    const report = (await page.locator("#grClassReport").innerText()).split("\n");
    assert.deepEqual(report, [
      T.classCount + " 3",
      T.classRow + " 3: " + T.classEmptyRow,
      T.classRow + " 5: " + T.classLetters + " (12a45)",
      T.classRow + " 6: " + T.classRepeated + " 012345674 (" + T.classRow + " 2)",
      T.classUnknown + " " + SIDS[2],
      T.classAbsent + " נועה בר",
    ]);
    assert.deepEqual(await page.evaluate(() => GradeView.state().s.sheets.map((sh) => sh.name)), ["דנה לוי", "יוסי כהן", ""]);
    j = await stored(page, file, (x) => x.sheets[0].name === "דנה לוי" && x.sheets[1].typed[2] === 4 && x.classList, "the names stored");
  });

  await t.test("a class list opened as .xlsx is read in a worker; an old .xls is refused with the way out", async () => {
    // Written by openpyxl, numbers as numbers in one column and as text in another row: the
    // zeros a spreadsheet dropped do not keep a student from being found.
    const xlsx = path.join(dir, "class.xlsx"), xls = path.join(dir, "class.xls");
    execFileSync("/usr/bin/python3", ["-c", "import sys,openpyxl\nwb=openpyxl.Workbook();ws=wb.active\n" +
      "for r in [['שם','כיתה','ת.ז.'],['דנה לוי','י\\'1',12345674],['יוסי כהן','י\\'1','087654321'],['תום','י\\'3','123456782']]: ws.append(r)\n" +
      "wb.save(sys.argv[1])\n", xlsx]);
    fs.writeFileSync(xls, Buffer.concat([Buffer.from([0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1]), Buffer.alloc(504)]));
    await page.evaluate(() => GradeView.state().s.sheets[2].name = "");
    const before = await page.locator("#grClassReport").getAttribute("data-done");
    await page.setInputFiles("#grClassFile", xlsx);
    await until(async () => ((await page.locator("#grClassReport").getAttribute("data-done")) !== before ? true : undefined), 30000, "the .xlsx read");
    assert.deepEqual((await page.locator("#grClassReport").innerText()).split("\n"), [T.classCount + " 3"]);
    assert.deepEqual(await page.evaluate(() => GradeView.state().s.sheets.map((sh) => sh.name)), ["דנה לוי", "יוסי כהן", "תום"]);
    const mid = await page.locator("#grClassReport").getAttribute("data-done");
    await page.setInputFiles("#grClassFile", xls);
    await until(async () => ((await page.locator("#grClassReport").getAttribute("data-done")) !== mid ? true : undefined), 10000, "the .xls refused");
    assert.equal(await page.locator("#grClassReport").innerText(), T.classOldXls);
    // The list of the rest of the test is the pasted one.
    await page.click("#grClassUse");
    await page.evaluate(() => { GradeView.state().s.sheets[2].name = ""; GradeView._.draw(); });
    j = await stored(page, file, (x) => x.sheets[2].name === "" && x.classList.length === 3 && x.classList[1].sid === "87654321", "the pasted list again");
  });

  await t.test("the results as .xlsx: numbers and names as text, an ungraded question empty, a sheet for the grade system", async () => {
    await page.click("#grXlsx");
    const xlsx = await until(() => fs.readdirSync(h.docs).find((f) => f.endsWith(".xlsx")), 30000, "the .xlsx");
    const py = "import json,sys,openpyxl\nwb=openpyxl.load_workbook(sys.argv[1])\n" +
      "print(json.dumps([[[[c.value, c.data_type] for c in r] for r in ws.iter_rows()] for ws in wb.worksheets]))\n";
    const sheets = JSON.parse(execFileSync("/usr/bin/python3", ["-c", py, path.join(h.docs, xlsx)], { encoding: "utf8" }));
    const [res, grades] = sheets;
    const head = res[0].map((c) => c[0]);
    assert.deepEqual(head.slice(0, 4), [T.gradeSid, T.gradeName, T.classClass, T.gradeVersion]);
    const col = (n) => head.indexOf(T.gradeQuestion + " " + n);
    assert.deepEqual(res.slice(1).map((r) => r[0]), SIDS.map((s) => [s, "s"]), "student numbers as text, their zeros kept");
    assert.deepEqual(res.slice(1).map((r) => r[1][0]), ["דנה לוי", "יוסי כהן", null]);
    assert.deepEqual(res.slice(1).map((r) => r[2][0]), ["י'1", "י'1", null]);
    assert.deepEqual(res.slice(1).map((r) => r[col(3)][0]), [7, 4, null], "the open question: typed points, ungraded empty");
    assert.deepEqual(res.slice(1).map((r) => [r[col(1)][0], r[col(2)][0]]), [[10, null], [10, null], [10, null]]);
    assert.deepEqual(grades[0].map((c) => c[0]), [T.gradeSid, T.gradeName, T.gradeGrade]);
    assert.deepEqual(grades.slice(1).map((r) => [r[0][0], r[0][1], r[1][0], typeof r[2][0]]), [
      [SIDS[0], "s", "דנה לוי", "number"], [SIDS[1], "s", "יוסי כהן", "number"], [SIDS[2], "s", null, "number"]]);
  });

  await t.test("killed mid-grading and started again: the session is offered and whole", async () => {
    const before = await page.evaluate(() => ({ table: GradeView.table(GradeView.state().e, GradeView.state().s),
      crops: Object.keys(GradeView.state().views).filter((k) => /\/(name|box\/\d+)$/.test(k)).length }));
    await page.close();
    await stop(app);
    app = await start(h);
    page = await browser.newPage({ viewport: { width: 1500, height: 1000 } });
    page.on("pageerror", (x) => errors.push(String(x)));
    await page.goto(app.url);
    await page.click("#grBtn");
    await page.waitForSelector("#grOffer [data-offer]");
    assert.equal(await page.locator("#grOffer [data-offer]").count(), 1, "the teacher's own file is not offered");
    await page.click("#grOffer [data-offer]");
    await until(async () => ((await page.evaluate(() => GradeView.state().s.sheets.length)) === 3 ? true : undefined), 10000, "the session opened");
    const after = await page.evaluate(() => ({ table: GradeView.table(GradeView.state().e, GradeView.state().s),
      crops: Object.keys(GradeView.state().views).filter((k) => /\/(name|box\/\d+)$/.test(k)).length }));
    assert.deepEqual(after, before);
    assert.equal(await page.locator("#grView img.grname").count() > 0, true, "the review shows the kept crops");
    // Going on replaces the same file.
    await page.locator("input[data-name]").fill("שם חדש");
    await stored(page, file, (x) => x.sheets.some((sh) => sh.name === "שם חדש"), "the same file replaced");
    assert.deepEqual(fs.readdirSync(h.docs).filter((f) => f.endsWith(".json")).sort(), ["בוחן כיתה · בדיקה (2).json", "בוחן כיתה · בדיקה.json"]);
    // A class begun afresh beside the offer takes the offer away, and a file of its own.
    await page.close();
    page = await browser.newPage({ viewport: { width: 1500, height: 1000 } });
    page.on("pageerror", (x) => errors.push(String(x)));
    await page.goto(app.url);
    await page.click("#grBtn");
    await page.waitForSelector("#grOffer [data-offer]");
    await page.setInputFiles("#grFiles", photos[0]);
    await page.waitForSelector("#grStore[data-sheets=\"1\"]");
    assert.equal(await page.locator("#grOffer [data-offer]").count(), 0);
    assert.ok(fs.existsSync(path.join(h.docs, "בוחן כיתה · בדיקה (3).json")));
    assert.equal(JSON.parse(fs.readFileSync(file, "utf8")).sheets.length, 3, "the other session is left as it was");
  });

  await t.test("a damaged session file, or one of another exam, is refused with its message", async () => {
    const bad = path.join(dir, "bad.json"), other = path.join(dir, "other.json");
    fs.writeFileSync(bad, fs.readFileSync(file, "utf8").slice(0, 500));
    fs.writeFileSync(other, JSON.stringify({ ...JSON.parse(fs.readFileSync(file, "utf8")), exam: "another" }));
    for (const [f, want] of [[bad, T.gradeBadSession], [other, T.gradeOtherSession]]) {
      await page.evaluate(() => { document.getElementById("toastText").textContent = ""; });
      await page.setInputFiles("#grOpen", f);
      await until(async () => ((await page.locator("#toastText").innerText()) === want ? true : undefined), 5000, want);
    }
    assert.equal(await page.evaluate(() => GradeView.state().s.sheets.length), 1, "the session on the screen stays");
  });
  assert.deepEqual(errors, []);
});
