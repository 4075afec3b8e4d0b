// The print page in the real program: a job posted to /api/print is served at /kit, renders its
// sheets in Chromium, keeps the program alive, and prints and closes itself only with auto=1.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { execFileSync } = require("node:child_process");
const L = require("./lib.js");
const Core = require(path.join(L.ROOT, "web", "core.js"));
const Pages = require(path.join(L.ROOT, "web", "pages.js"));

const SITE_HOST = (process.env.TARSILO_SITE_URL || "https://arvendel.org/").replace(/^[a-z]+:\/\//, "").replace(/[/:].*$/, "");

function hasPdftotext() {
  try { execFileSync("pdftotext", ["-v"], { stdio: "ignore" }); return true; } catch (e) { return false; }
}

// Posts a print job and gives the address of the print window the program opened for it.
async function printJob(app, data) {
  const before = fs.existsSync(app.edgeLog) ? fs.readFileSync(app.edgeLog, "utf8") : "";
  const r = await fetch(app.url + "api/print", {
    method: "POST",
    headers: { "X-Token": app.token, "Content-Type": "application/json" },
    body: JSON.stringify({ data, parts: [] }),
  });
  assert.equal(r.status, 200, await r.clone().text());
  return L.until(() => {
    const log = fs.readFileSync(app.edgeLog, "utf8").slice(before.length);
    const m = /--app=(http:\/\/127\.0\.0\.1:\d+\/kit\?auto=1&job=[0-9a-f]{20})/.exec(log);
    return m ? m[1] : undefined;
  }, 5000, "the print window to be opened");
}

// Opens a print page with window.print replaced by a recorder, so that the test sees when the
// page asks for the print dialog and can answer it with afterprint as the browser would. The page
// is opened by a script, as the browser lets a script close only such windows (the program's own
// application window, with one page in its history, is another such case).
async function openKit(browser, url) {
  const context = await browser.newContext({ viewport: { width: 900, height: 1000 }, locale: "he-IL" });
  await context.addInitScript(() => {
    window.__printed = [];
    window.print = () => { window.__printed.push(performance.now()); };
  });
  const errors = [];
  context.on("weberror", (e) => errors.push(String(e.error())));
  const alive = [];
  context.on("request", (rq) => { if (new URL(rq.url()).pathname === "/alive") alive.push(Date.now()); });
  const opener = await context.newPage();
  const [page] = await Promise.all([context.waitForEvent("page"), opener.evaluate((u) => { window.open(u); }, url)]);
  let closed = false;
  page.on("close", () => { closed = true; });
  await page.waitForLoadState("load");
  return { context, page, errors, alive, isClosed: () => closed };
}

test("print page", async (t) => {
  const app = await L.startApp({ accepted: true });
  const browser = await L.launch();
  t.after(async () => { await browser.close(); await app.stop(); });

  const sample = Core.sample().exams[0];
  sample.title = "מבחן <ברכות> & \"עוד\"";
  const auto = await printJob(app, { exam: sample, parts: ["exam", "key"], copies: 2 });
  const plain = auto.replace("auto=1&", "");

  await t.test("renders the job's sheets, Hebrew and right to left", async () => {
    const k = await openKit(browser, plain);
    t.after(() => k.context.close());
    const { page } = k;
    // Each sheet is cut into A4 page boxes, every page one box.
    await page.waitForSelector("main > .sp");
    assert.deepEqual(k.errors, []);
    assert.equal(await page.title(), "מבחן <ברכות> & \"עוד\"");
    const root = await page.$eval("html", (h) => [h.lang, h.dir, h.getAttribute("translate")]);
    assert.deepEqual(root, ["he", "rtl", "no"]);
    assert.equal(await page.$eval("#kitcss", (s) => s.textContent), Core.CSS.split("@SITE_HOST@").join(SITE_HOST) + "\n" + Pages.CSS);
    const heads = await page.$$eval(".sp h1", (hs) => hs.map((h) => h.textContent));
    assert.deepEqual(heads, [
      "מבחן <ברכות> & \"עוד\"גרסה א׳", "מבחן <ברכות> & \"עוד\"גרסה א׳",
      "מבחן <ברכות> & \"עוד\"גרסה ב׳", "מבחן <ברכות> & \"עוד\"גרסה ב׳",
      "מפתח תשובות · מבחן <ברכות> & \"עוד\"גרסה א׳", "מפתח תשובות · מבחן <ברכות> & \"עוד\"גרסה ב׳",
    ]);
    assert.equal(await page.$$eval(".sp:first-child .qq", (q) => q.length), 7);
    assert.deepEqual(await page.$$eval(".sp .pl span:last-child", (s) => s.map((x) => x.textContent)), Array(6).fill("עמוד 1 מתוך 1"));
    assert.equal(await page.$$eval(".pg", (p) => p.length), 0, "no sheet is left outside its pages");
    assert.equal(await page.$eval(".cr", (c) => c.textContent), `הופק בתוכנה החינמית "Tarsilo" של Arvendel · ${SITE_HOST}`);
    // The sheets flow right to left: a question's number stands right of its text.
    const [no, tx] = await page.$eval(".qh", (qh) => [...qh.children].map((e) => e.getBoundingClientRect().left));
    assert.ok(no > tx, `number at ${no}, text at ${tx}`);

    fs.mkdirSync(L.OUT, { recursive: true });
    await page.emulateMedia({ media: "print" });
    await page.screenshot({ path: path.join(L.OUT, "kit-sheet.png") });
    const pdf = path.join(L.OUT, "kit-sheets.pdf");
    await page.pdf({ path: pdf, preferCSSPageSize: true, printBackground: true });
    const pages = +/\/Type\s*\/Pages[^>]*\/Count (\d+)/.exec(fs.readFileSync(pdf, "latin1"))[1];
    assert.equal(pages, 6, "one A4 sheet for each exam copy and key");
    if (hasPdftotext()) {
      for (let i = 1; i <= pages; i++) {
        const text = execFileSync("pdftotext", ["-f", String(i), "-l", String(i), pdf, "-"]).toString()
          .replace(/[\u202A-\u202E\u200E\u200F]/g, "");
        assert.ok(text.includes("Tarsilo") && text.includes(SITE_HOST), `the credit line on sheet ${i}`);
        assert.ok(text.includes(i <= 4 ? "בהצלחה!" : "מפתח תשובות"), `sheet ${i}`);
      }
    }
  });

  await t.test("without auto=1 it never prints nor closes, and it keeps the program alive", async () => {
    const k = await openKit(browser, plain);
    t.after(() => k.context.close());
    await L.sleep(5600);
    assert.deepEqual(await k.page.evaluate(() => window.__printed), []);
    assert.equal(k.isClosed(), false);
    assert.ok(k.alive.length >= 1, "an /alive request within 5.6 s");
  });

  await t.test("with auto=1 it opens the print dialog after 500 ms and closes 200 ms after printing", async () => {
    const k = await openKit(browser, auto);
    t.after(() => k.context.close());
    const loaded = await k.page.evaluate(() => performance.getEntriesByType("navigation")[0].loadEventStart);
    const at = await L.until(async () => { const p = await k.page.evaluate(() => window.__printed); return p.length ? p[0] : undefined; },
      3000, "the print dialog");
    assert.ok(at - loaded >= 480 && at - loaded < 1500, `print dialog ${Math.round(at - loaded)} ms after load`);
    assert.equal(k.isClosed(), false, "the window stays while the dialog is open");
    const sent = Date.now();
    await k.page.evaluate(() => dispatchEvent(new Event("afterprint")));
    await L.until(() => (k.isClosed() ? true : undefined), 3000, "the window to close");
    assert.ok(Date.now() - sent >= 180, "not before 200 ms");
  });

  await t.test("a later parameter auto=1 counts too", async () => {
    const k = await openKit(browser, plain + "&auto=1");
    t.after(() => k.context.close());
    await L.until(async () => ((await k.page.evaluate(() => window.__printed.length)) ? true : undefined), 3000, "the print dialog");
  });

  await t.test("a job holding a script end tag or a line separator renders as text", async () => {
    const exam = Core.exam({ title: "</script><b>x</b>\u2028", questions: [{ type: "tf", text: "</script>\u2029__TITLE__" }] });
    const url = (await printJob(app, { exam })).replace("auto=1&", "");
    const k = await openKit(browser, url);
    t.after(() => k.context.close());
    await k.page.waitForSelector(".sp");
    assert.deepEqual(k.errors, []);
    assert.equal(await k.page.$$eval(".sp", (p) => p.length), 1);
    assert.equal(await k.page.$eval(".tx", (e) => e.textContent), "</script>\u2029__TITLE__");
    assert.equal(await k.page.$$eval(".sp b", (b) => b.length), 0, "no markup from the title");
  });
});
