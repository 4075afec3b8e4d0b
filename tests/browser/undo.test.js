// Nothing lost by one click: undo and redo of every kind of change, compared with the stored
// document; the questions that destroy start on the harmless answer; a type change keeps what the
// question had; the focus stays on the card a keyboard action was about and inside open dialogs.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const L = require("./lib.js");
const T = L.Texts;
const Core = require(path.join(L.ROOT, "web", "core.js"));


const card = (i) => "#qs > .qc:nth-child(" + (i + 1) + ")";

function seed() {
  const e = Core.exam({ id: "ex1", title: "מדעים", cls: "ח׳2", updated: 5000, questions: [
    { id: "m1", type: "mc", text: "מה צבע השמיים?", options: ["כחול", "ירוק", "אדום"], correct: 0, points: 20 },
    { id: "p1", type: "match", text: "התאימו", pairs: [["מים", "נוזל"], ["קרח", "מוצק"], ["אדים", "גז"]], points: 30 },
    { id: "o1", type: "open", text: "הסבירו", lines: 3, answer: "כי", points: 50 },
  ] });
  const other = Core.exam({ id: "ex2", title: "היסטוריה", updated: 4000, questions: [{ id: "h1", type: "tf", text: "נכון?" }] });
  return { exams: [e, other], cur: "ex1", settings: { school: "אורט", teacher: "" } };
}

test("undo and redo", async (t) => {
  const app = await L.startApp({ accepted: true, data: seed() });
  const browser = await L.launch();
  t.after(async () => { await browser.close(); await app.stop(); });
  const page = await L.openWindow(browser, app);
  await page.waitForSelector("[data-f=title]");
  const undoKey = () => page.keyboard.press("Control+KeyZ");
  const redoKeys = ["Control+KeyY", "Control+Shift+KeyZ"];
  const toastButtons = () => page.$$eval("#toastBtns button", (b) => b.map((x) => x.textContent));
  const backup = path.join(app.home, "other.pellid");
  fs.writeFileSync(backup, JSON.stringify({ exams: [Core.exam({ id: "bk1", title: "מהגיבוי" })], cur: "bk1" }));

  // [what, the action, the toast it shows (or null), how it is taken back]
  const cases = [
    ["typing in the title", async () => { await page.click("[data-f=title]"); await page.keyboard.type("ABC"); }, null, "key"],
    ["typing in an option", async () => { await page.click(card(0) + " [data-o='1']"); await page.keyboard.type(" בהיר"); }, null, "key"],
    ["deleting a question", () => page.click(card(1) + " [data-del]"), T.questionGone, "toast"],
    ["deleting an option", () => page.click(card(0) + " [data-orm='2']"), T.optionGone, "key"],
    ["deleting a pair", () => page.click(card(1) + " [data-prm='0']"), T.pairGone, "toast"],
    ["moving a question", () => page.click(card(0) + " [data-mv='1']"), null, "key"],
    ["duplicating a question", () => page.click(card(2) + " [data-dup]"), null, "key"],
    ["changing a type", () => page.selectOption(card(0) + " [data-k=type]", "tf"), null, "key"],
    ["spreading the points", () => page.click("#qSpread"), null, "key"],
    ["a right answer", () => page.check(card(0) + " [data-c='2']"), null, "key"],
    ["deleting the exam", async () => { await page.click("#eDel"); await page.click("#askYes"); }, T.examGone, "toast"],
    ["loading the sample", async () => {
      await page.click("#eDel"); await page.click("#askYes"); await page.click("#eDel"); await page.click("#askYes");
      await page.waitForSelector("#e2");
      await L.saved(page, app);
      return "again";
    }, null, null],
    ["the sample itself", () => page.click("#e2"), null, "key"],
    ["replacing everything with a backup", async () => {
      await page.click("#bkBtn");
      const [chooser] = await Promise.all([page.waitForEvent("filechooser"), page.click("#bkOpen")]);
      await chooser.setFiles(backup);
      await page.waitForSelector("#askDlg:not([hidden])");
      await page.click("#askAlt");
    }, T.replaced, "toast"],
  ];
  let restore = [];
  for (const [what, action, said, how] of cases) {
    await t.test(what, async () => {
      await page.evaluate(() => { document.getElementById("toast").hidden = true; });
      const before = await L.saved(page, app);
      if ((await action()) === "again") { restore = []; return; }
      const after = await L.saved(page, app);
      assert.notDeepEqual(after, before, "the action changed the document");
      if (said) {
        assert.equal(await page.textContent("#toastText"), said);
        assert.deepEqual(await toastButtons(), [T.undo]);
      }
      if (how === "toast") await page.click("#toastBtns button");
      else {
        await page.evaluate(() => document.activeElement && document.activeElement.blur());
        await undoKey();
      }
      assert.deepEqual(await L.saved(page, app), before, "undone, the stored document is the one before");
      for (const k of redoKeys) {
        await page.keyboard.press(k);
        assert.deepEqual(await L.saved(page, app), after, "done again with " + k);
        await undoKey();
        assert.deepEqual(await L.saved(page, app), before, "and undone again");
      }
      restore.push(before);
    });
  }

  await t.test("typing settles into one step per field, and Ctrl+Z works while typing", async () => {
    await page.click("#e2");
    await page.waitForSelector("[data-f=title]");
    const before = await L.saved(page, app);
    await page.click("[data-f=title]");
    await page.keyboard.type(" אחד");
    await page.click("[data-f=subject]");
    await page.keyboard.type("פיזיקה");
    const both = await L.saved(page, app);
    await undoKey();
    const one = await L.saved(page, app);
    const was = Core.byId(before.exams, before.cur).subject;
    assert.equal(Core.byId(one.exams, one.cur).subject, was, "the subject went back whole");
    assert.equal(Core.byId(one.exams, one.cur).title, Core.byId(both.exams, both.cur).title, "the title stayed");
    assert.equal(await page.inputValue("[data-f=subject]"), was, "the field shows it");
    await undoKey();
    assert.deepEqual(await L.saved(page, app), before);
  });

  await t.test("at least the last hundred steps", async () => {
    const before = await L.saved(page, app);
    for (let i = 0; i < 101; i++) await page.click("[data-f=grade]");
    await L.saved(page, app);
    for (let i = 0; i < 101; i++) await undoKey();
    assert.deepEqual(await L.saved(page, app), before);
  });
  assert.deepEqual(page.errors, []);
});

test("questions that destroy, and a type change", async (t) => {
  const app = await L.startApp({ accepted: true, data: seed() });
  const browser = await L.launch();
  t.after(async () => { await browser.close(); await app.stop(); });
  const page = await L.openWindow(browser, app);
  await page.waitForSelector("[data-f=title]");
  const active = () => page.evaluate(() => document.activeElement.id || document.activeElement.textContent);

  await t.test("deleting an exam starts on cancel: Enter twice deletes nothing", async () => {
    await page.focus("#eDel");
    await page.keyboard.press("Enter");
    await L.until(async () => (await active()) === "askNo" || undefined, 2000, "the focus on cancel");
    assert.equal(await page.textContent("#askNo"), "ביטול");
    await page.keyboard.press("Enter");
    assert.equal(await page.isVisible("#askDlg"), false, "the second Enter cancelled");
    const d = await L.saved(page, app);
    assert.equal(d === null || d.exams.length === 2, true, "both exams are still there");
  });

  await t.test("a backup question: adding is gold and what Enter presses, replacing is not", async () => {
    const file = path.join(app.home, "one.pellid");
    fs.writeFileSync(file, JSON.stringify({ exams: [Core.exam({ id: "new9", title: "חדש" })] }));
    await page.click("#bkBtn");
    const [chooser] = await Promise.all([page.waitForEvent("filechooser"), page.click("#bkOpen")]);
    await chooser.setFiles(file);
    await page.waitForSelector("#askDlg:not([hidden])");
    assert.deepEqual(await page.$eval("#askYes", (b) => [b.textContent, b.className]), [T.addMissing, "btn btn--gold"]);
    assert.deepEqual(await page.$eval("#askAlt", (b) => [b.textContent, b.className]), [T.replaceAll, "btn btn--bad"]);
    await L.until(async () => (await active()) === "askYes" || undefined, 2000, "the focus on adding");
    await page.keyboard.press("Enter");
    const d = await L.until(() => { const d = app.stored(); return d && d.exams.length === 3 ? d : undefined; }, 3000, "the merge");
    assert.deepEqual(d.exams.map((e) => e.id), ["ex1", "ex2", "new9"]);
    await L.saved(page, app);
    assert.equal(await page.isVisible("#askDlg"), false, "no question is left open: " + await page.textContent("#askTitle"));
    assert.equal(await page.isVisible("#bkDlg"), false);
  });

  await t.test("an arrow key on the type menu changes nothing; switching back gives the answers back", async () => {
    await page.click("[data-e=ex1]");
    await page.waitForSelector(card(0) + " [data-k=type]");
    const before = await L.saved(page, app);
    await page.focus(card(0) + " [data-k=type]");
    for (const k of ["ArrowDown", "ArrowDown", "ArrowUp", "End", "n"]) await page.keyboard.press(k);
    assert.equal(await page.inputValue(card(0) + " [data-k=type]"), "mc");
    assert.deepEqual(await L.saved(page, app), before, "nothing stored");
    const m1 = Core.byId(Core.byId(before.exams, "ex1").questions, "m1");
    for (const type of ["match", "open", "fill", "tf"]) {
      await page.selectOption(card(0) + " [data-k=type]", type);
      const q = Core.byId((await L.saved(page, app)).exams, "ex1").questions[0];
      assert.deepEqual(q, Core.q({ id: "m1", type, text: m1.text, points: m1.points }), "as " + type + " it carries its own members only");
    }
    await page.selectOption(card(0) + " [data-k=type]", "mc");
    assert.deepEqual(Core.byId((await L.saved(page, app)).exams, "ex1").questions[0], m1);
    assert.deepEqual(await page.$$eval(card(0) + " [data-o]", (x) => x.map((i) => i.value)), m1.options);
  });

  await t.test("the focus stays with the card after a keyboard move, duplicate or delete", async () => {
    const inCard = () => page.evaluate(() => {
      const a = document.activeElement, c = a.closest(".qc");
      return [c ? c.getAttribute("data-q") : a.tagName, [...document.querySelectorAll("#qs > .qc")].indexOf(c)];
    });
    await page.focus(card(0) + " [data-mv='1']");
    await page.keyboard.press("Enter");
    assert.deepEqual(await inCard(), ["m1", 1], "moved down, the focus went with it");
    await page.keyboard.press("Enter");
    assert.deepEqual(await inCard(), ["m1", 2], "moved to the end");
    assert.equal(await page.evaluate(() => document.activeElement.getAttribute("data-mv")), "-1", "the down button is off at the end");
    await page.focus(card(0) + " [data-dup]");
    await page.keyboard.press("Enter");
    const [id, at] = await inCard();
    assert.equal(at, 1, "the copy has the focus");
    assert.ok(!["m1", "p1", "o1"].includes(id));
    await page.focus(card(1) + " [data-del]");
    await page.keyboard.press("Enter");
    assert.deepEqual(await inCard(), ["o1", 1], "after a delete, the neighbour");
  });

  await t.test("Tab stays inside an open dialog", async () => {
    for (const [open, id] of [["#prBtn", "prDlg"], ["#aboutBtn", "about"], ["#bkBtn", "bkDlg"], ["#eDel", "askDlg"]]) {
      await page.click(open);
      await page.waitForSelector("#" + id + ":not([hidden])");
      // The dialog takes the focus a moment after it opens.
      await page.waitForFunction((d) => document.getElementById(d).contains(document.activeElement), id);
      for (const k of ["Tab", "Shift+Tab"]) {
        for (let i = 0; i < 12; i++) {
          await page.keyboard.press(k);
          assert.equal(await page.evaluate((d) => document.getElementById(d).contains(document.activeElement), id), true,
            id + " after " + (i + 1) + " × " + k);
        }
      }
      await page.keyboard.press("Escape");
    }
  });
  assert.deepEqual(page.errors, []);
});
