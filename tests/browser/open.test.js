// Opening the main window on a document of 2000 exams: the whole list, the open exam with its
// cards, and saves that leave every exam the teacher did not change as it was stored, also when
// the change comes in the very frame that first shows the list.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const path = require("node:path");
const L = require("./lib.js");
const Core = require(path.join(L.ROOT, "web", "core.js"));

const PNG = "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==";
const KINDS = [
  { type: "mc", options: ["תשובה ראשונה", "תשובה שנייה", "תשובה שלישית", "תשובה רביעית"], correct: 1 },
  { type: "tf", correct: false },
  { type: "fill", answer: "מילה" },
  { type: "open", lines: 4, answer: "תשובה לדוגמה" },
  { type: "match", pairs: [["אחד", "1"], ["שניים", "2"], ["שלושה", "3"]] },
];

// Exam i of the document, stamped so that the list shows e1999 first and e0 last. Most are as
// the program writes them, using every member an exam may have; every 250th is as another
// program or a newer copy may leave it, which the page cleans as it always has.
function examOf(i) {
  const qs = [];
  for (let k = 0; k < 20; k++) {
    qs.push(Object.assign({ id: "q" + i + "-" + k, text: "שאלה " + (k + 1) + " במבחן " + i + " ___ כתובה במשפט שלם", points: 5 }, KINDS[k % 5]));
  }
  if (i % 7 === 0) Object.assign(qs[3], { img: PNG, imgw: 40, rich: true });
  const e = { id: "e" + i, title: "מבחן " + i, subject: "היסטוריה", cls: "ח׳", date: "2025-05-01", versions: 1 + (i % 4),
    questions: qs, updated: 1700000000000 + i };
  if (i % 5 === 0) e.sections = [{ id: "s" + i, title: "פרק א׳", text: "קטע", first: qs[0].id, pick: 0 }, { id: "t" + i, first: qs[10].id, pick: 5 }];
  if (i % 9 === 0) Object.assign(e, { sheet: true, sid: 9 });
  if (i % 250 === 3) return Object.assign(e, { title: "  מבחן   " + i + "  ", cls: "\u202Eח׳", future: { kept: "no" }, minutes: 1e9 });
  return Core.exam(e);
}

const stored = { exams: Array.from({ length: 2000 }, (_, i) => examOf(i)), cur: "e1234", settings: { school: "בית הספר", teacher: "רחל" } };
// What the page has always kept of each stored exam: cleaned once, as it was read.
const kept = Core.normalize(JSON.parse(JSON.stringify(stored)));

// Checks that the stored document holds every exam but those named in changed exactly as the
// page kept it, in the same order.
function untouched(d, changed, where) {
  assert.equal(d.exams.length, 2000, where);
  let same = 0;
  d.exams.forEach((e, i) => {
    assert.equal(e.id, kept.exams[i].id, where + ": the order of the exams");
    if (changed.includes(e.id)) return;
    assert.equal(JSON.stringify(e), JSON.stringify(kept.exams[i]), where + ": " + e.id);
    same++;
  });
  assert.equal(same, 2000 - changed.length, where);
  assert.deepEqual(d.settings, kept.settings, where);
}

const list = (page) => page.$$eval("#eList .eitem", (b) => b.map((x) => [x.getAttribute("data-e"), x.classList.contains("on")]));

test("opening 2000 exams", async (t) => {
  assert.notEqual(JSON.stringify(kept.exams[3]), JSON.stringify(stored.exams[3]), "the fixture holds exams the page cleans");
  assert.equal(JSON.stringify(kept.exams[1234]), JSON.stringify(stored.exams[1234]), "and exams it keeps as they are");
  const app = await L.startApp({ accepted: true, data: stored });
  const browser = await L.launch();
  t.after(async () => { await browser.close(); await app.stop(); });
  const page = await L.openWindow(browser, app, { width: 1400, height: 900 });

  await t.test("the whole list, and the open exam with its cards", async () => {
    await page.waitForFunction(() => document.querySelectorAll("#eList .eitem").length === 2000, null, { timeout: 20000 });
    const items = await list(page);
    assert.equal(items[0][0], "e1999", "the newest first");
    assert.equal(items[1999][0], "e0", "the oldest last");
    assert.deepEqual(items.filter((x) => x[1]).map((x) => x[0]), ["e1234"], "the stored open exam is the one marked");
    assert.equal(await page.textContent("#eList [data-e=e1999] small"), "כיתה ח׳ · 20 שאלות · 1.5.2025");
    assert.equal(await page.textContent("#eList [data-e=e3] b"), "מבחן 3", "the list shows an exam as it is cleaned");
    await page.waitForFunction(() => document.querySelectorAll("#qs .qc").length === 20);
    assert.equal(await page.inputValue("[data-f=title]"), "מבחן 1234");
    assert.equal(await page.inputValue("#qs > .qc:nth-child(1) [data-k=text]"), "שאלה 1 במבחן 1234 ___ כתובה במשפט שלם");
    assert.equal(await page.inputValue("#qs > .qc:last-child [data-k=text]"), "שאלה 20 במבחן 1234 ___ כתובה במשפט שלם");
    await L.previewText(page, "שאלה 20 במבחן 1234", 10000);
    assert.deepEqual(page.errors, []);
  });

  await t.test("an edit is saved with every other exam as it was", async () => {
    await page.fill("[data-f=title]", "מבחן 1234 אחרי עריכה");
    const d = await L.until(() => { const x = app.stored(); return x && x.exams[1234].title === "מבחן 1234 אחרי עריכה" ? x : undefined; },
      5000, "the edit to be saved");
    untouched(d, ["e1234"], "after an edit");
    assert.equal(d.cur, "e1234");
  });

  await t.test("in the first frames: opening another exam, searching, and an edit", async () => {
    // Each action runs in the very animation frame that first holds the whole list (the edit: the
    // open exam's form), before the page has cleaned any exam but the open one.
    const firstFrame = (act) => page.evaluate((act) => new Promise((done, fail) => {
      const look = () => {
        try {
          const ready = document.querySelectorAll("#eList .eitem").length === 2000 &&
            (act !== "edit" || document.querySelector("[data-f=title]"));
          if (!ready) return requestAnimationFrame(look);
          if (act === "open") document.querySelector("#eList [data-e=e5]").click();
          if (act === "search") {
            const q = document.getElementById("eQ");
            q.value = "במבחן 77 ___";
            q.dispatchEvent(new Event("input", { bubbles: true }));
          }
          if (act === "edit") {
            const f = document.querySelector("[data-f=title]");
            f.value = "נערך מיד";
            f.dispatchEvent(new Event("input", { bubbles: true }));
          }
          done();
        } catch (e) {
          fail(e);
        }
      };
      requestAnimationFrame(look);
    }), act);

    await page.reload({ waitUntil: "commit" });
    await firstFrame("open");
    assert.equal(await page.inputValue("[data-f=title]"), "מבחן 5", "the exam chosen is opened");
    assert.deepEqual((await list(page)).filter((x) => x[1]).map((x) => x[0]), ["e5"]);
    let d = await L.until(() => { const x = app.stored(); return x && x.cur === "e5" ? x : undefined; }, 5000, "the open exam to be stored");
    untouched(d, ["e1234"], "after opening an exam");

    await page.reload({ waitUntil: "commit" });
    await firstFrame("search");
    assert.deepEqual((await list(page)).map((x) => x[0]), ["e77"], "the search looks through every exam");
    await page.fill("#eQ", "");

    await page.reload({ waitUntil: "commit" });
    await firstFrame("edit");
    d = await L.until(() => { const x = app.stored(); return x && x.exams[5].title === "נערך מיד" ? x : undefined; }, 5000, "the edit to be saved");
    untouched(d, ["e1234", "e5"], "after an edit in the first frame of the form");
    assert.equal((await list(page))[0][0], "e5", "the exam just edited goes to the top");
    assert.deepEqual(page.errors, []);
  });
});
