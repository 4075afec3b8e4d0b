// The update notice, the about dialog's check and the announcement bar in the real browser,
// against the test build and a fake site on loopback.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { chromium } = require("playwright-core");
const { SITE_BIN, makeHome, start, stop, remove, runs, until, sleep } = require("./lib");
const { startSite, answer, VERSION, ADS } = require("./site");

const NEWER = { version: "1.0.1", url: "https://example.org/get", notes: "תיקונים" };

let browser;
test.before(async () => { browser = await chromium.launch({ executablePath: "/usr/bin/chromium", args: ["--no-sandbox"] }); });
test.after(async () => { await browser.close(); });

// Runs fn with the program, the fake site and a page of the main window, the terms accepted.
async function withPage(routes, fn) {
  const site = await startSite(routes);
  const h = makeHome();
  fs.mkdirSync(h.data, { recursive: true });
  fs.writeFileSync(path.join(h.data, "prefs.json"), '{"accepted":true}');
  const app = await start(h, { bin: SITE_BIN });
  const page = await browser.newPage();
  try {
    const loaded = Date.now();
    await page.goto(app.url);
    await fn({ page, app, site, h, loaded });
  } finally {
    await page.close();
    await stop(app);
    remove(h);
    await site.close();
  }
}

const toastText = (page) => page.evaluate(() => (document.getElementById("toast").hidden ? null : document.getElementById("toastText").textContent));
const opened = (h) => runs(h.logs.open).map((r) => r[0]);

test("the quiet check: a toast with the download button 1.5 s after start, only when newer", async () => {
  await withPage({ [VERSION]: answer.json(NEWER), [ADS]: answer.json({ ads: [] }) }, async ({ page, site, h, loaded }) => {
    await page.waitForFunction(() => !document.getElementById("toast").hidden, null, { timeout: 6000 });
    const after = (Date.now() - loaded) / 1000;
    assert.ok(after >= 1.4, "the check waits 1.5 s after the state: " + after);
    assert.equal(await toastText(page), "יש גרסה חדשה של התוכנה (1.0.1). העבודות השמורות יישארו.");
    assert.equal(await page.textContent("#toastBtns"), "⬇ להורדה");
    assert.equal(site.count(VERSION), 1);
    await page.click("#toastBtns button");
    await until(() => (opened(h).includes("https://example.org/get") ? true : undefined), 3000, "the download page");
  });
  for (const version of [{ version: "1.0.0" }, { version: "0.9.9", url: "https://example.org/get" }]) {
    await withPage({ [VERSION]: answer.json(version), [ADS]: answer.json({ ads: [] }) }, async ({ page, site }) => {
      await until(() => (site.count(ADS) ? true : undefined), 6000, "the quiet check");
      await sleep(700);
      assert.equal(await toastText(page), null, JSON.stringify(version));
    });
  }
});

test("the about dialog's check: 'בודקים...' while it waits, then each final text", async () => {
  const cases = [
    [answer.late(3000, NEWER), "יש גרסה חדשה: 1.0.1. תיקונים⬇ להורדת הגרסה החדשה"],
    [answer.late(3000, { version: "1.0.1" }), "יש גרסה חדשה: 1.0.1⬇ להורדת הגרסה החדשה"],
    [answer.late(3000, { version: "1.0.0" }), "יש לכם את הגרסה החדשה ביותר."],
    [answer.late(3000, "<html>"), "לא הצלחנו לבדוק עכשיו. אולי אין חיבור לאינטרנט."],
  ];
  for (const [handler, final] of cases) {
    await withPage({ [VERSION]: handler, [ADS]: answer.json({ ads: [] }) }, async ({ page, site, h }) => {
      // The quiet check has begun and holds the site; the visible one waits for it.
      await until(() => (site.count(VERSION) ? true : undefined), 6000, "the quiet check");
      await page.click("#updTop");
      assert.equal(await page.textContent("#updText"), "בודקים...");
      await page.waitForFunction(() => document.getElementById("updText").textContent !== "בודקים...", null, { timeout: 10000 });
      assert.equal(await page.textContent("#updText"), final);
      assert.equal(site.count(VERSION), 1, "the second check came from the cache");
      // The download button opens the file's https page; the test site's own address is plain
      // http, which the link endpoint refuses like any other.
      if (final.includes("⬇")) {
        await page.click("#updText button");
        await sleep(500);
        assert.deepEqual(opened(h), final.includes("תיקונים") ? ["https://example.org/get"] : [], final);
      }
    });
  }
});

test("the announcement bar: in order, markup as text, a button only for https, closed ones gone for good", async () => {
  const ads = { ads: [
    { id: "one", title: "<b>כותרת</b>", body: "<img src=x onerror=alert(1)>גוף", link: "https://example.org/one", linkText: "לפרטים נוספים" },
    { id: "two", text: "בלי קישור מאובטח", link: "http://example.org/two", label: "לא" },
    { id: 3, title: "שלישית", text: "", link: "https://example.org/three" },
  ] };
  await withPage({ [VERSION]: answer.json({ version: "1.0.0" }), [ADS]: answer.json(ads) }, async ({ page, h, app }) => {
    const bar = async () => page.evaluate(() => {
      const n = document.getElementById("news");
      return n.hidden ? null : { text: n.querySelector("p").textContent, b: (n.querySelector("p b") || {}).textContent || null,
        imgs: n.querySelectorAll("img").length, go: (n.querySelector(".tbtn") || {}).textContent || null };
    });
    await page.waitForFunction(() => !document.getElementById("news").hidden, null, { timeout: 6000 });
    assert.deepEqual(await bar(), { text: "<b>כותרת</b> <img src=x onerror=alert(1)>גוף", b: "<b>כותרת</b>", imgs: 0, go: "לפרטים נוספים" });
    await page.click("#news .tbtn");
    await until(() => (opened(h).includes("https://example.org/one") ? true : undefined), 3000, "the announcement's link");
    await page.click("#news .x");
    assert.deepEqual(await bar(), { text: "בלי קישור מאובטח", b: null, imgs: 0, go: null });
    await page.click("#news .x");
    assert.deepEqual(await bar(), { text: "שלישית ", b: "שלישית", imgs: 0, go: "לפרטים" });
    await until(() => {
      const p = path.join(h.data, "prefs.json");
      const seen = fs.existsSync(p) && JSON.parse(fs.readFileSync(p, "utf8")).seen;
      return seen && seen.one && seen.two ? true : undefined;
    }, 3000, "the closed ones to be stored");
    // After a reload only the one left open shows.
    await page.reload();
    await page.waitForFunction(() => !document.getElementById("news").hidden, null, { timeout: 6000 });
    assert.deepEqual(await bar(), { text: "שלישית ", b: "שלישית", imgs: 0, go: "לפרטים" });
    await page.click("#news .x");
    await page.reload();
    await sleep(2500);
    assert.equal(await bar(), null, "all closed");
    assert.deepEqual(JSON.parse(fs.readFileSync(path.join(h.data, "prefs.json"), "utf8")),
      { accepted: true, seen: { "3": true, "one": true, "two": true } });
    assert.equal(app.exited, false);
  });
});
