// The print, Word and backup dialogs of the main window: what each button sends, what the user is
// told, and how a backup merges into or replaces the document.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const L = require("./lib.js");
const Core = require(path.join(L.ROOT, "web", "core.js"));

const T = L.Texts;
// A text as the served page has it, the output folder filled in as Linux names it.
let docs = "";
const titled = (text) => text.split("__DOCS__").join(docs);

test("print, Word and backup", async (t) => {
  const empty = Core.exam({ id: "none", title: "ריק", updated: 1 });
  const two = Object.assign(Core.sample().exams[0], { id: "two", updated: 2 });
  const app = await L.startApp({ accepted: true, data: { exams: [empty, two], cur: "none", settings: { school: "שלנו", teacher: "" } } });
  docs = app.docs;
  const browser = await L.launch();
  t.after(async () => { await browser.close(); await app.stop(); });
  const page = await L.openWindow(browser, app);
  await page.waitForSelector("[data-f=title]");
  const toast = async () => [await page.textContent("#toastText"),
    await page.evaluate(() => document.getElementById("toast").classList.contains("bad"))];

  // The print, PDF and Word requests are caught here, so no print window or file is made.
  const sent = [];
  let reply = () => ({ status: 200, body: '{"ok":true}' });
  for (const p of ["print", "pdf", "docx"]) {
    await page.route("**/api/" + p, (r) => {
      sent.push({ path: p, body: JSON.parse(r.request().postData()) });
      const { status, body } = reply(p);
      r.fulfill({ status, body, contentType: "application/json" });
    });
  }

  // A dialog moves the focus into itself a moment after it opens; typing waits for that, as a person would.
  const openPrint = async () => {
    await page.click("#prBtn");
    await L.until(async () => (await page.evaluate(() => document.activeElement.id)) === "prE" || undefined, 2000, "focus in the dialog");
  };

  await t.test("print dialog", async () => {
    await page.click("#prBtn");
    assert.deepEqual(await toast(), [T.noQuestions, true]);
    assert.equal(await page.isVisible("#prDlg"), false);

    await page.click("[data-e=two]");
    await openPrint();
    assert.equal(await page.textContent("#prInfo"), "יודפסו המבחן, גרסה א׳ וגרסה ב׳, עותק אחד מכל גרסה.");
    for (const [typed, want] of [["0", 1], ["250", 200], ["2.5", 3], ["", 1], ["7", 7]]) {
      if (!(await page.isVisible("#prDlg"))) await openPrint();
      await page.fill("#prC", typed);
      await page.click("#prGo");
      assert.equal(await page.isVisible("#prDlg"), false);
      const s = await L.until(() => sent.pop(), 2000, "the print request");
      assert.equal(s.path, "print");
      assert.equal(s.body.data.copies, want, "copies " + JSON.stringify(typed));
      assert.deepEqual(s.body.data.parts, ["exam"]);
      assert.deepEqual(s.body.parts, []);
      assert.equal(s.body.data.exam.id, "two");
    }
    await openPrint();
    assert.equal(await page.inputValue("#prC"), "7", "the dialog keeps its choices");
    await page.uncheck("#prE");
    await page.click("#prGo");
    await page.click("#prPdf");
    await L.sleep(200);
    assert.equal(await page.isVisible("#prDlg"), true, "nothing to print: the dialog stays");
    assert.equal(sent.length, 0);
    await page.check("#prK");
    await page.click("#prGo");
    assert.deepEqual((await L.until(() => sent.pop(), 2000, "print")).body.data.parts, ["key"]);
  });

  await t.test("PDF: busy, then the folder toast or the server's message", async () => {
    let release;
    const held = new Promise((r) => { release = r; });
    await page.unroute("**/api/pdf");
    await page.route("**/api/pdf", async (r) => {
      sent.push({ path: "pdf", body: JSON.parse(r.request().postData()) });
      await held;
      r.fulfill({ status: 200, body: '{"ok":true}', contentType: "application/json" });
    });
    await page.click("#prBtn");
    await page.check("#prE");
    await page.click("#prPdf");
    await page.waitForSelector("#busy:not([hidden])");
    assert.equal(await page.textContent("#busyText"), "מכינים PDF...");
    release();
    await page.waitForSelector("#busy", { state: "hidden" });
    assert.deepEqual(await toast(), [titled(T.pdfSaved), false]);
    assert.equal(await page.textContent("#toastBtns"), "📁 לתיקייה");
    const s = sent.pop();
    assert.equal(s.body.name, two.title);
    assert.deepEqual(s.body.data.parts, ["exam", "key"]);

    await page.unroute("**/api/pdf");
    await page.route("**/api/pdf", (r) => r.fulfill({ status: 400, body: '{"error":"צריך דפדפן"}', contentType: "application/json" }));
    await page.click("#prBtn");
    await page.click("#prPdf");
    await page.waitForSelector("#toast.bad");
    assert.deepEqual(await toast(), ["צריך דפדפן", true]);
    assert.equal(await page.isVisible("#busy"), false);
  });

  await t.test("Word: one file a version, each named by its version, the keys when asked, B only after A", async () => {
    await page.click("#wordBtn");
    await page.waitForSelector("#wdDlg:not([hidden])");
    await page.click("#wdGo");
    await L.until(() => (sent.length === 2 ? true : undefined), 3000, "two Word requests");
    assert.deepEqual(sent.map((s) => s.body.name), [two.title + " גרסה א", two.title + " גרסה ב"]);
    assert.ok(Array.isArray(sent[0].body.doc.blocks) && sent[0].body.doc.blocks.length > 0);
    assert.notDeepEqual(sent[0].body.doc, sent[1].body.doc);
    assert.deepEqual(sent.map((s) => s.body.open), [false, false], "two files are shown in their folder, not opened each");
    await page.waitForSelector("#busy", { state: "hidden" });
    assert.deepEqual(await toast(), [titled(T.wordSavedMany(2)), false]);

    sent.length = 0;
    await page.click("#wordBtn");
    await page.check("#wdK");
    await page.click("#wdGo");
    await L.until(() => (sent.length === 4 ? true : undefined), 3000, "four Word requests");
    assert.deepEqual(sent.map((s) => s.body.name), [two.title + " גרסה א", two.title + " גרסה ב",
      two.title + " מפתח תשובות גרסה א", two.title + " מפתח תשובות גרסה ב"]);
    const e = Core.exam(two);
    assert.deepEqual(sent[2].body.doc.blocks, Core.docxKey(e, 0).blocks);
    assert.deepEqual(sent[3].body.doc.blocks, Core.docxKey(e, 1).blocks);
    await page.waitForSelector("#busy", { state: "hidden" });

    sent.length = 0;
    await page.click("#wordBtn");
    await page.uncheck("#wdE");
    await page.uncheck("#wdK");
    await page.click("#wdGo");
    await L.sleep(300);
    assert.equal(sent.length, 0, "nothing chosen, nothing sent");
    assert.equal(await page.isVisible("#wdDlg"), true, "and the dialog stays open");
    await page.check("#wdE");

    reply = () => ({ status: 400, body: '{"error":"לא נכתב"}' });
    await page.click("#wdGo");
    await page.waitForSelector("#toast.bad");
    assert.deepEqual(await toast(), ["לא נכתב", true]);
    await L.sleep(300);
    assert.equal(sent.length, 1, "no version B after a failed version A");
    reply = () => ({ status: 200, body: '{"ok":true}' });
  });

  await t.test("backup file saved into the output folder", async () => {
    await page.click("#bkBtn");
    await page.click("#bkSave");
    await L.until(async () => (await page.textContent("#toastText")).startsWith("קובץ הגיבוי") || undefined, 3000, "toast");
    assert.deepEqual(await toast(), [titled(T.backupSaved), false]);
    assert.equal(await page.isVisible("#bkDlg"), true, "the dialog stays open");
    const dir = path.join(app.home, "Documents", "Tarsilo");
    const files = fs.readdirSync(dir).filter((f) => f.endsWith(".pellid"));
    assert.equal(files.length, 1);
    const saved = JSON.parse(fs.readFileSync(path.join(dir, files[0]), "utf8"));
    assert.deepEqual(saved.exams.map((e) => e.id).sort(), ["none", "two"]);
  });

  const choose = async (name, text) => {
    const file = path.join(app.home, name);
    fs.writeFileSync(file, text);
    const [chooser] = await Promise.all([page.waitForEvent("filechooser"), page.click("#bkOpen")]);
    await chooser.setFiles(file);
  };

  await t.test("opening a backup file: add what is missing, or replace everything", async () => {
    await choose("bad.pellid", "{not json");
    await page.waitForSelector("#toast.bad");
    assert.deepEqual(await toast(), [T.notBackup, true]);

    const five = ["none", "two", "n1", "n2", "two"].map((id, i) => Core.exam({ id, title: "גיבוי " + i }));
    five[4].id = "n3";
    five[2].id = "none"; // present already: never added, whatever it holds
    await choose("five.pellid", JSON.stringify({ exams: five, cur: "n1", settings: { school: "אחר", teacher: "" } }));
    await page.waitForSelector("#askDlg:not([hidden])");
    assert.equal(await page.textContent("#askTitle"), T.restoreTitle);
    assert.equal(await page.textContent("#askText"), "בקובץ יש 5 מבחנים. אפשר להוסיף את אלה שחסרים (2), או להחליף הכל.");
    await page.click("#askYes");
    assert.deepEqual(await toast(), [T.added(2), false]);
    assert.equal(await page.isVisible("#bkDlg"), false);
    const d = await L.until(() => { const d = app.stored(); return d && d.exams.length === 4 ? d : undefined; }, 2000, "the merge");
    assert.deepEqual(d.exams.map((e) => e.id), ["none", "two", "n2", "n3"]);
    assert.equal(Core.byId(d.exams, "none").title, "ריק");
    assert.equal(d.settings.school, "שלנו", "a merge keeps the settings");

    // A file that holds no exam is no backup: no question, nothing offered to replace.
    const before = JSON.stringify(app.stored());
    for (const [name, text] of [["number.pellid", "42"], ["hello.pellid", '{"hello":"world"}'],
      ["empty.pellid", JSON.stringify({ exams: [], cur: "", settings: { school: "x", teacher: "" } })],
      ["junk.pellid", JSON.stringify({ exams: "none" })]]) {
      await page.click("#bkBtn");
      await page.evaluate(() => { document.getElementById("toast").hidden = true; });
      await choose(name, text);
      await page.waitForSelector("#toast.bad:not([hidden])");
      assert.deepEqual(await toast(), [T.notBackup, true], name);
      assert.equal(await page.isVisible("#askDlg"), false, name + " asks nothing");
      await page.keyboard.press("Escape");
    }
    assert.equal(JSON.stringify(await L.saved(page, app)), before, "the stored document is untouched");
  });

  await t.test("automatic backups list and restore", async () => {
    await page.click("#bkBtn");
    assert.equal(await page.isVisible("#bkList"), false);
    await page.click("#bkAuto");
    await page.waitForSelector("#bkList:not([hidden]) [data-day]");
    const days = await page.$$eval("#bkList [data-day]", (b) => b.map((x) => [x.getAttribute("data-day"), x.textContent]));
    const shown = Core.dShow(Core.today()).replace(/\./g, "\\.");
    assert.equal(days.length, 1);
    assert.equal(days[0][0], Core.today());
    assert.match(days[0][1], new RegExp("^" + T.dayCopy + " " + shown + " \\d{2}:\\d{2} · (\\d+ מבחנים|מבחן אחד)$"));
    assert.equal(await page.locator("#bkList [data-recent]").count(), 1, "the half-hour copy of the first save");
    await page.click("#bkList [data-day]");
    await page.waitForSelector("#askDlg:not([hidden])");
    // Today's backup holds the document as the day's last save left it, with its time.
    assert.match(await page.textContent("#askText"), new RegExp("^בגיבוי מ-" + shown + " \\d{2}:\\d{2} יש \\d+ מבחנים"));
    await page.click("#askAlt");
    await L.until(() => { const d = app.stored(); return d && d.exams.length > 0 ? d : undefined; }, 2000, "the restore");
    assert.equal(await page.isVisible("#editor .big"), false);
  });
  assert.deepEqual(page.errors, []);
});
