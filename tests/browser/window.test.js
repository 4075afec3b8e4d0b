// The main window at the sizes of real school laptops, the preview's zoom and full view, both
// keys of a two-version exam, and the search of the exam list.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const path = require("node:path");
const L = require("./lib.js");
const Core = require(path.join(L.ROOT, "web", "core.js"));

function seed() {
  const a = Core.exam({ id: "sci", title: "מבחן במדעים לכיתה", cls: "ח׳2", date: "2026-03-15", versions: 2, updated: 3000,
    questions: [{ type: "mc", text: "מהו תהליך הפוטוסינתזה?", options: ["יצירת סוכר באור", "נשימה", "עיכול"], correct: 0, points: 50 },
      { type: "match", text: "התאימו", pairs: [["מים", "נוזל"], ["קרח", "מוצק"]], points: 50 }] });
  const b = Core.exam({ id: "heb", title: "שָׁלוֹם   כִּתָּה", subject: "לשון", cls: "ט׳1", updated: 2000,
    questions: [{ type: "open", text: "כתבו על המלך" }] });
  const c = Core.exam({ id: "his", title: "היסטוריה", cls: "ז׳3", updated: 1000, questions: [{ type: "tf", text: "ירושלים נוסדה" }] });
  return { exams: [a, b, c], cur: "sci", settings: { school: "", teacher: "" } };
}

test("the window", { timeout: 240000 }, async (t) => {
  const app = await L.startApp({ accepted: true, data: seed() });
  const browser = await L.launch();
  t.after(async () => { await browser.close(); await app.stop(); });

  await t.test("at 1000, 1280, 1600 and 1920 px and at 150 %, the form keeps 560 px and more", async () => {
    // [name, window width, device scale]: a window of 1280 px at 150 % lays out 853 CSS px.
    const sizes = [["1000", 1000, 1], ["1280", 1280, 1], ["1600", 1600, 1], ["1920", 1920, 1], ["1280-at-150", 853, 1.5]];
    for (const [name, width, scale] of sizes) {
      const context = await browser.newContext({ viewport: { width, height: 900 }, deviceScaleFactor: scale, locale: "he-IL" });
      const page = await context.newPage();
      await page.goto(app.url);
      await page.waitForSelector("[data-f=title]");
      await L.previewText(page, "בהצלחה");
      const form = await page.$eval("#editor", (e) => e.getBoundingClientRect().width);
      assert.ok(form >= 560, name + ": the form is " + form + " px");
      const date = await page.$eval("[data-f=date]", (e) => [e.clientWidth, e.scrollWidth]);
      assert.ok(date[0] >= 130 && date[1] <= date[0] + 1, name + ": the date field shows the whole date " + date);
      const title = await page.$eval("[data-f=title]", (e) => e.clientWidth);
      assert.ok(title >= 220, name + ": the title field is " + title + " px");
      assert.equal(await page.evaluate(() => document.documentElement.scrollWidth <= innerWidth), true, name + ": no sideways scroll");
      const listShown = await page.isVisible("#eList");
      assert.equal(listShown, width >= 1200, name + ": the list beside the form only when there is room");
      await L.shot(page, "window-" + name);
      if (!listShown) {
        await page.click("#listBtn");
        assert.equal(await page.isVisible("#eList"), true, name + ": the drawer opens");
        assert.equal(await page.getAttribute("#listBtn", "aria-expanded"), "true");
        await L.shot(page, "window-" + name + "-list");
        await page.click("[data-e=heb]");
        assert.equal(await page.isVisible("#eList"), false, name + ": choosing an exam closes it");
        assert.equal(await page.inputValue("[data-f=title]"), "שָׁלוֹם   כִּתָּה".replace(/\s+/g, " "));
        await page.click("#listBtn");
        await page.click("[data-e=sci]");
      }
      await context.close();
    }
  });

  const page = await L.openWindow(browser, app);
  await page.waitForSelector("[data-f=title]");
  await L.previewText(page, "בהצלחה");
  const frameScale = () => page.$eval("#pvf", (f) => f.getBoundingClientRect().width / 794);

  await t.test("the key view of a two-version exam shows both keys", async () => {
    await page.click("#pvSeg label:nth-child(3)");
    const text = await L.previewText(page, "מפתח תשובות");
    assert.ok(text.includes("גרסה א׳") && text.includes("גרסה ב׳"), "both keys");
    assert.equal((text.match(/מפתח תשובות/g) || []).length, 2);
    await page.click("#pvSeg label:nth-child(1)");
  });

  await t.test("zoom, full view, and the choice kept by the page", async () => {
    const fit = await frameScale();
    assert.ok(fit < 0.7, "fitted to the panel: " + fit);
    await page.click("#pvIn");
    await page.click("#pvIn");
    const bigger = await frameScale();
    assert.ok(bigger > fit + 0.15, "two steps up: " + bigger);
    await page.click("#pvFull");
    assert.equal(await page.getAttribute("#pvFull", "aria-pressed"), "true");
    const box = await page.$eval(".prev", (p) => p.getBoundingClientRect().width);
    assert.ok(box > 1400, "the full view covers the window: " + box);
    await L.shot(page, "preview-full");
    await page.reload();
    await page.waitForSelector("[data-f=title]");
    await L.previewText(page, "בהצלחה");
    assert.equal(await page.getAttribute("#pvFull", "aria-pressed"), "true", "kept after a new start");
    assert.ok(Math.abs((await frameScale()) - bigger) < 0.01, "the zoom too");
    await page.keyboard.press("Escape");
    assert.equal(await page.getAttribute("#pvFull", "aria-pressed"), "false", "Escape leaves the full view");
    for (let i = 0; i < 2; i++) await page.click("#pvOut");
    assert.ok(Math.abs((await frameScale()) - fit) < 0.01, "back to the fitted size");
    const d = app.stored();
    assert.ok(d === null || !JSON.stringify(d).includes("zoom"), "not a member of the stored document");
  });

  await t.test("search: geresh, spaces, points, final letters, and the questions' own text", async () => {
    const found = () => page.$$eval("#eList .eitem", (b) => b.map((x) => x.getAttribute("data-e")));
    const cases = [
      ["ח'2", ["sci"]],
      ["ח׳2", ["sci"]],
      ["ח\"2", []],
      ["שלום כתה", ["heb"]],
      ["שָׁלוֹם", ["heb"]],
      ["  שלום    כתה ", ["heb"]],
      ["מלכ", ["heb"]],
      ["פוטוסינתזה", ["sci"]],
      ["באור", ["sci"]],
      ["מוצק", ["sci"]],
      ["ירושלים", ["his"]],
      ["לשון", ["heb"]],
      ["אין כזה", []],
    ];
    for (const [q, want] of cases) {
      await page.fill("#eQ", q);
      assert.deepEqual(await found(), want, "search " + JSON.stringify(q));
    }
    await page.fill("#eQ", "");
  });
  assert.deepEqual(page.errors, []);
});
