// A save that the system refuses in the output folder, in the real window: the message says why
// beside what failed, and its button opens the folder the teacher has to look at.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const L = require("./lib.js");
const Texts = require("../../web/texts.js");

const SAVE_FAILED = "השמירה לא הצליחה";
const READ_ONLY = "התיקייה הזאת נמצאת על דיסק שאפשר רק לקרוא ממנו.";

test("a backup file refused by a read-only disk says why, and its message opens the folder", async (t) => {
  let docs;
  const app = await L.startApp({
    accepted: true,
    data: { exams: [{ id: "e1", title: "מבחן", questions: [] }], cur: "e1" },
    // A read-only disk over the output folder, in a mount namespace of the program's own.
    wrap: (home) => {
      docs = path.join(home, "Documents", "Tarsilo");
      fs.mkdirSync(docs, { recursive: true });
      return ["unshare", "-m", "sh", "-c", 'mount -t tmpfs -o ro tmpfs "$0" && exec "$@"', docs];
    },
  });
  const browser = await L.launch();
  t.after(async () => { await browser.close(); await app.stop(); });
  const page = await L.openWindow(browser, app);

  await page.click("#bkBtn");
  await page.click("#bkSave");
  const text = await L.until(async () => {
    const s = (await page.textContent("#toastText")) || "";
    return s.includes(SAVE_FAILED) ? s : undefined;
  }, 5000, "the failure's message");
  assert.equal(text, SAVE_FAILED + ". " + READ_ONLY);
  assert.equal(await page.getAttribute("#toast", "class"), "toast bad");
  const opened = () => (fs.existsSync(app.openLog) ? fs.readFileSync(app.openLog, "utf8").split("\n") : []);
  assert.deepEqual(opened().filter((l) => l === docs), [], "no folder opened before the button");
  await page.click("#toastBtns button:text-is('" + Texts.toFolder + "')");
  await L.until(() => (opened().includes(docs) ? true : undefined), 5000, "the folder handed to the shell");
  assert.deepEqual(page.errors, []);
});
