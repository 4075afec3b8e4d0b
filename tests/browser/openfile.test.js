// A backup file double-clicked in the file manager: the program starts with its path, and the
// window asks the same question as opening the file from the backup dialog, once the stored
// document is there; a file that is no backup gets the same message as there.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const L = require("./lib");
const Core = require(path.join(L.ROOT, "web", "core.js"));

test("a backup file given at start", { timeout: 120000 }, async (t) => {
  const browser = await L.launch();
  t.after(() => browser.close());
  const kept = Core.exam({ id: "kept", title: "מבחן שכבר יש" });
  const dir = fs.mkdtempSync(path.join(require("node:os").tmpdir(), "tarsilo-arg-"));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const backup = path.join(dir, "גיבוי מהמורה.pellid");
  fs.writeFileSync(backup, JSON.stringify({ exams: [kept, Core.exam({ id: "new1", title: "מבחן מהקובץ" })], cur: "new1" }));
  const notBackup = path.join(dir, "hello.pellid");
  fs.writeFileSync(notBackup, '{"hello":"world"}');

  // Each case stops its program before the next starts, which would otherwise hand its file over.
  await t.test("asks whether to add its exams, and adds only the missing one", async (st) => {
    const app = await L.startApp({ accepted: true, data: { exams: [kept], cur: "kept" }, args: [backup] });
    st.after(() => app.stop());
    assert.match(app.windowURL, /\?file=[0-9a-f]+$/);
    const page = await L.openWindow(browser, app);
    await page.waitForSelector("#askDlg:not([hidden])");
    assert.equal(await page.textContent("#askTitle"), L.Texts.restoreTitle);
    assert.equal(await page.textContent("#askText"), "בקובץ יש 2 מבחנים. אפשר להוסיף את אלה שחסרים (1), או להחליף הכל.");
    await page.click("#askYes");
    const d = await L.until(() => { const s = app.stored(); return s && s.exams.length === 2 ? s : undefined; }, 5000, "the added exam");
    assert.deepEqual(d.exams.map((e) => e.title), ["מבחן שכבר יש", "מבחן מהקובץ"]);
  });

  await t.test("a file that is no backup gets the dialog's own message and no question", async (st) => {
    const app = await L.startApp({ accepted: true, data: { exams: [kept], cur: "kept" }, args: [notBackup] });
    st.after(() => app.stop());
    const page = await L.openWindow(browser, app);
    await L.until(async () => ((await page.textContent("#toastText")) === L.Texts.notBackup ? true : undefined), 5000, "the message");
    assert.equal(await page.isVisible("#askDlg"), false);
    assert.deepEqual(app.stored().exams.map((e) => e.id), ["kept"], "nothing changed");
  });
});
