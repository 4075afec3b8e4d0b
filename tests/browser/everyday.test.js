// What a teacher meets every day in the main window: the print dialog's line of what it prints
// and its notice of choices kept from before, Ctrl+P and the browser's own print, the exam list's
// counts, the import on the top bar and at the first start, the terms behind their link, and the
// half-hour copies of the day's work.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const L = require("./lib.js");
const Core = require(path.join(L.ROOT, "web", "core.js"));

const T = L.Texts;

test("the print dialog says what it prints, and Ctrl+P opens it", async (t) => {
  const two = Object.assign(Core.sample().exams[0], { id: "two", updated: 2 });
  assert.equal(Core.exam(two).versions, 2);
  const app = await L.startApp({ accepted: true, data: { exams: [two], cur: "two" } });
  const browser = await L.launch();
  t.after(async () => { await browser.close(); await app.stop(); });
  const page = await L.openWindow(browser, app);
  await page.waitForSelector("[data-f=title]");
  const sent = [];
  await page.route("**/api/print", (r) => {
    sent.push(JSON.parse(r.request().postData()).data);
    r.fulfill({ status: 200, body: '{"ok":true}', contentType: "application/json" });
  });
  const info = () => page.textContent("#prInfo");
  const open = async () => {
    await page.click("#prBtn");
    await page.waitForSelector("#prDlg:not([hidden])");
  };

  await t.test("the line follows every choice, and the kept ones are said and can be reset", async () => {
    await open();
    assert.equal(await info(), "יודפסו המבחן, גרסה א׳ וגרסה ב׳, עותק אחד מכל גרסה.");
    assert.equal(await page.isVisible("#prKept"), false, "nothing kept on a first print");
    // One large-print copy of version A.
    await page.uncheck("[data-pv='1']");
    assert.equal(await info(), "יודפסו המבחן, גרסה א׳ בלבד, עותק אחד.");
    await page.check("#prL");
    assert.equal(await info(), "יודפסו המבחן, גרסה א׳ בלבד, עותק אחד, באותיות מוגדלות.");
    await page.click("#prGo");
    const job = await L.until(() => sent.pop(), 3000, "the print request");
    assert.deepEqual([job.vs, job.large, job.copies, job.parts], [[0], true, 1, ["exam"]]);

    // Opened again for the class: the line and the notice say what was kept.
    await open();
    assert.equal(await info(), "יודפסו המבחן, גרסה א׳ בלבד, עותק אחד, באותיות מוגדלות.");
    assert.equal(await page.textContent("#prKeptT"), "בחירות מההדפסה הקודמת: גרסה א׳ בלבד, אותיות מוגדלות.");
    await L.shot(page, "print-dialog-kept");
    const steps = [
      [() => page.check("[data-pv='1']"), "יודפסו המבחן, גרסה א׳ וגרסה ב׳, עותק אחד מכל גרסה, באותיות מוגדלות."],
      [() => page.fill("#prC", "30"), "יודפסו המבחן, גרסה א׳ וגרסה ב׳, 30 עותקים מכל גרסה, באותיות מוגדלות."],
      [() => page.check("#prK"), "יודפסו המבחן ומפתח התשובות, גרסה א׳ וגרסה ב׳, 30 עותקים מכל גרסה, באותיות מוגדלות."],
      [() => page.uncheck("#prE"), "יודפסו מפתח התשובות, גרסה א׳ וגרסה ב׳, 30 עותקים מכל גרסה, באותיות מוגדלות."],
      [() => page.uncheck("#prK"), T.printNothing],
    ];
    for (const [step, want] of steps) {
      await step();
      assert.equal(await info(), want);
    }
    assert.equal(await page.textContent("#prKeptT"), "בחירות מההדפסה הקודמת: בלי המבחן, 30 עותקים, אותיות מוגדלות.");
    await page.click("#prReset");
    assert.equal(await page.isVisible("#prKept"), false);
    assert.equal(await info(), "יודפסו המבחן, גרסה א׳ וגרסה ב׳, עותק אחד מכל גרסה.");
    await page.click("#prGo");
    const plain = await L.until(() => sent.pop(), 3000, "the print request");
    assert.deepEqual(plain.parts, ["exam"]);
    for (const k of ["vs", "large"]) assert.equal(k in plain, false, "a default job has no " + k);
    assert.equal(plain.copies, 1);
    await open();
    assert.equal(await page.isVisible("#prKept"), false, "defaults again: no notice");
    await page.keyboard.press("Escape");
    await page.waitForSelector("#prDlg", { state: "hidden" });
  });

  await t.test("Ctrl+P opens the print dialog; the browser's print shows no form control", async () => {
    await page.click("[data-f=title]");
    await page.keyboard.press("Control+P");
    await page.waitForSelector("#prDlg:not([hidden])");
    await page.keyboard.press("Escape");
    await page.waitForSelector("#prDlg", { state: "hidden" });
    await page.emulateMedia({ media: "print" });
    const shown = await page.evaluate(() => {
      const seen = (el) => el.getClientRects().length > 0 && getComputedStyle(el).visibility !== "hidden";
      return {
        controls: [...document.querySelectorAll("input, textarea, select, button, [contenteditable]")].filter(seen).length,
        sheet: seen(document.getElementById("pvf")),
      };
    });
    await page.emulateMedia({ media: "screen" });
    assert.deepEqual(shown, { controls: 0, sheet: true });
  });
});

test("the list's counts, the import on the top bar, and the first start with its terms", async (t) => {
  const one = { id: "one", title: "מבחן קצר", updated: 5, questions: [{ id: "q1", type: "open", text: "מה?" }] };
  const app = await L.startApp({ data: { exams: [one], cur: "one" } });
  const browser = await L.launch();
  t.after(async () => { await browser.close(); await app.stop(); });
  const page = await L.openWindow(browser, app);
  const item = () => page.textContent("#eList [data-e=one] small");

  await t.test("the first start: the terms behind their link, then the offer to import", async () => {
    await page.waitForSelector("#about:not([hidden])");
    assert.equal(await page.isVisible("#terms"), false);
    await page.click("#termsLink");
    assert.equal(await page.isVisible("#terms"), true);
    assert.equal(await page.isChecked("#agree"), false, "reading the terms is no agreement");
    assert.deepEqual(await page.$$eval("#terms p", (ps) => ps.map((p) => p.textContent)), T.terms);
    await page.check("#agree");
    await page.click("#startBtn");
    await page.waitForSelector("#askDlg:not([hidden])");
    assert.match(await page.textContent("#askText"), new RegExp(T.importOffer.replace(/[?.]/g, "\\$&")));
    assert.equal(await page.textContent("#askMore"), T.importButton);
    await page.click("#askMore");
    await page.waitForSelector("#impDlg:not([hidden])");
    await page.click("#impDlg [data-close=impDlg]");
  });

  await t.test("the import is on the top bar, the terms in the about dialog", async () => {
    await page.click(".top #impBtn");
    await page.waitForSelector("#impDlg:not([hidden])");
    await page.click("#impDlg [data-close=impDlg]");
    await page.click("#aboutBtn");
    assert.equal(await page.isVisible("#terms"), true);
    assert.equal(await page.isVisible("#firstRun"), false);
    await page.click("#aboutX");
  });

  await t.test("the list counts every question as it is added", async () => {
    assert.equal(await item(), "שאלה אחת");
    await page.click("[data-add=mc]");
    assert.equal(await item(), "2 שאלות");
    await page.click("[data-add=tf]");
    assert.equal(await item(), "3 שאלות");
    const d = await L.saved(page, app);
    assert.equal(d.exams[0].questions.length, 3);
  });

  await t.test("a new choice question is marked until its right answer is picked, and the key asks first", async () => {
    const d = await L.saved(page, app);
    const [, mc, tf] = d.exams[0].questions;
    assert.deepEqual([d.exams[0].questions[0].check, mc.check, tf.check], [undefined, true, true], "the open question is not marked");
    assert.equal(await page.locator(".qc .qchk").count(), 2);
    // Printing the key asks about questions 2 and 3; saying no prints nothing.
    await page.click("#prBtn");
    await page.check("#prK");
    await page.click("#prPdf");
    await page.waitForSelector("#askDlg:not([hidden])");
    assert.equal(await page.textContent("#askText"), T.chkAsk([2, 3]));
    await page.click("#askNo");
    await page.keyboard.press("Escape");
    // Picking the multiple-choice question's answer clears its mark, and only its.
    await page.check(".qc[data-q='" + mc.id + "'] [data-c='1']");
    await L.until(() => { const x = app.stored().exams[0].questions; return !x[1].check && x[2].check ? true : undefined; }, 10000, "the picked answer stored unmarked");
    assert.equal(await page.locator(".qc .qchk").count(), 1);
  });
});

test("half an hour of changes leaves a copy that the backups dialog lists and restores", async (t) => {
  // The program's clock is read from a file that the test moves on.
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "tarsilo-clock-"));
  const clock = path.join(dir, "clock");
  const at = (time) => fs.writeFileSync(clock, "@2027-03-01 " + time);
  at("10:00:00");
  const wrap = ["env", "LD_PRELOAD=/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1", "FAKETIME_TIMESTAMP_FILE=" + clock,
    "FAKETIME_NO_CACHE=1", "FAKETIME_DONT_FAKE_MONOTONIC=1"];
  const e = { id: "m", title: "מבחן הבוקר", updated: 1, questions: [{ id: "q1", type: "open", text: "מה?" }] };
  const app = await L.startApp({ accepted: true, data: { exams: [e], cur: "m" }, wrap });
  const browser = await L.launch();
  t.after(async () => { await browser.close(); await app.stop(); fs.rmSync(dir, { recursive: true, force: true }); });
  const page = await L.openWindow(browser, app);
  await page.waitForSelector("[data-f=title]");
  const title = async (text) => {
    await page.fill("[data-f=title]", text);
    return L.saved(page, app);
  };
  await title("גרסה ראשונה");
  await title("גרסה שנייה");
  at("10:31:00");
  await title("גרסה שלישית");
  const d = await title("גרסה רביעית");
  assert.equal(d.exams[0].title, "גרסה רביעית");

  await page.click("#bkBtn");
  await page.click("#bkAuto");
  await page.waitForSelector("#bkList:not([hidden]) [data-recent]");
  const listed = await page.$$eval("#bkList .btn", (b) => b.map((x) => [x.getAttribute("data-recent") || x.getAttribute("data-day"), x.textContent]));
  const recent = listed.filter(([k]) => k.length > 10);
  assert.deepEqual(recent, [
    ["2027-03-01-1031", T.recentCopy + " 1.3.2027 10:31 · " + T.examsCount(1)],
    ["2027-03-01-1000", T.recentCopy + " 1.3.2027 10:00 · " + T.examsCount(1)],
  ]);
  assert.deepEqual(listed.filter(([k]) => k.length === 10).map(([k]) => k), ["2027-03-01"], "the day's copy is listed beside them");
  await L.shot(page, "backups-recent");
  await page.click("#bkList [data-recent='2027-03-01-1031']");
  await page.waitForSelector("#askDlg:not([hidden])");
  assert.equal(await page.textContent("#askText"), T.restoreText(T.inBackupOf("1.3.2027 10:31"), 1, 0));
  await page.click("#askAlt");
  await page.waitForSelector("#bkDlg", { state: "hidden" });
  const back = await L.saved(page, app);
  assert.equal(back.exams[0].title, "גרסה שלישית", "the copy of the save after half an hour");
  assert.equal(await page.inputValue("[data-f=title]"), "גרסה שלישית");
  // The day's copy follows the day's work: it holds the last save, the restored document.
  // The copies follow the save's reply; reading them back waits for them.
  const day = await page.evaluate(() => Base.api("/api/backupread", { day: "2027-03-01" }));
  assert.equal(day.exams[0].title, "גרסה שלישית");
});

test("eight Word files open their folder once instead of each file", async (t) => {
  const e = Object.assign(Core.sample().exams[0], { id: "four", versions: 4, updated: 3 });
  const app = await L.startApp({ accepted: true, data: { exams: [e], cur: "four" } });
  const browser = await L.launch();
  t.after(async () => { await browser.close(); await app.stop(); });
  const page = await L.openWindow(browser, app);
  await page.waitForSelector("[data-f=title]");
  await page.click("#wordBtn");
  await page.waitForSelector("#wdDlg:not([hidden])");
  await page.check("#wdK");
  await page.click("#wdGo");
  await page.waitForSelector("#busy", { state: "hidden", timeout: 60000 });
  await L.until(async () => ((await page.textContent("#toastText")) === T.wordSavedMany(8).replace("__DOCS__", app.docs)) || undefined,
    10000, "the toast of eight files");
  const files = fs.readdirSync(app.docs).filter((f) => f.endsWith(".docx"));
  assert.equal(files.length, 8);
  // The stand-in opener records each run's arguments, one a line: the folder, once. Each file's
  // opening would have been started before the folder's.
  const log = () => (fs.existsSync(app.openLog) ? fs.readFileSync(app.openLog, "utf8") : "");
  const opened = await L.until(() => (log().includes(app.docs + "\n") ? log() : undefined), 5000, "the folder opened");
  assert.deepEqual(opened.trim().split("\n"), [app.docs]);
  await L.shot(page, "word-eight-files");
});
