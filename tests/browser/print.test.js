// The printed exam on real pages: a PDF made by the real headless Chromium, read page by page,
// and the print page itself measured as the browser prints it.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { execFileSync } = require("node:child_process");
const H = require("../http/lib.js");
const L = require("./lib.js");
const Core = require(path.join(L.ROOT, "web", "core.js"));

const BROWSER = 'case "$1" in --headless*) exec /usr/bin/chromium "$@" ;; esac\nexit 0\n';
const plain = (s) => s.replace(/[\u200E\u200F\u202A-\u202E]/g, "");

function pdfPages(file) {
  return execFileSync("pdftotext", ["-layout", file, "-"], { encoding: "utf8" }).split("\f").slice(0, -1).map(plain);
}

// An exam of two versions that runs over several pages: short questions, and one question of
// thirty answer lines, taller than a page, which must run on rather than jump.
function longExam() {
  const qs = [];
  for (let i = 0; i < 14; i++) qs.push({ type: "open", text: "שאלה קצרה מספר " + (i + 1), lines: 3, points: 5 });
  qs.splice(3, 0, { type: "open", text: "שאלה ארוכה מאוד", lines: 30, points: 20 });
  qs.push({ type: "mc", text: "כמה זה 3 פחות 5?", options: ["-2", "−3.5", "+5", "-x+1"], correct: 0, points: 10 });
  return Core.exam({ id: "longexam1", title: "מבחן ארוך", versions: 2, shuffleQ: false, shuffleA: false, questions: qs });
}

test("page numbers within each sheet, the version mark, and tall questions that run on", { timeout: 180000 }, async (t) => {
  const h = H.makeHome(BROWSER);
  const app = await H.start(h);
  const browser = await L.launch();
  t.after(async () => { await browser.close(); await H.stop(app); H.remove(h); });
  const e = longExam();
  const job = { exam: e, parts: ["exam", "key"], copies: 2 };

  const r = await H.api(app, "/api/pdf", { name: e.title, data: job, parts: [] });
  assert.equal(r.status, 200, r.body);
  const pages = pdfPages(r.json.path);
  fs.mkdirSync(L.OUT, { recursive: true });
  fs.copyFileSync(r.json.path, path.join(L.OUT, "print-long.pdf"));

  await t.test("every page says its page of its own sheet, the title and the version", () => {
    // Cut the pages into sheets by their own numbers: each sheet starts again at page 1.
    const sheets = [];
    for (const p of pages) {
      const m = /עמוד\s*(\d+)\s*מתוך\s*(\d+)/.exec(p);
      assert.ok(m, "a page without its number:\n" + p.slice(-300));
      if (+m[1] === 1) sheets.push([]);
      sheets.at(-1).push([+m[1], +m[2], p]);
    }
    assert.equal(sheets.length, 6, "A, A, B, B, key A, key B");
    const marks = ["גרסה א׳", "גרסה א׳", "גרסה ב׳", "גרסה ב׳", "גרסה א׳", "גרסה ב׳"];
    sheets.forEach((s, i) => {
      const m = s[0][1];
      assert.ok(i >= 4 || m >= 3, "an exam sheet runs over at least three pages, not " + m);
      assert.deepEqual(s.map((x) => [x[0], x[1]]), Array.from({ length: m }, (_, k) => [k + 1, m]), "sheet " + i);
      for (const [, , p] of s) {
        assert.ok(p.includes("מבחן ארוך"), "the title on every page of sheet " + i);
        assert.ok(p.includes(marks[i]), marks[i] + " on every page of sheet " + i);
      }
    });
    assert.ok(!pages.some((p) => /עמוד\s*\d+\s*מתוך\s*(\d{2,})/.test(p)), "no page counts the whole print job");
  });

  await t.test("no browser header or footer: no date, no address", () => {
    for (const p of pages) {
      assert.ok(!/127\.0\.0\.1|kit\?job|about:blank/.test(p), "an address on a page");
      assert.ok(!/\d{1,2}\/\d{1,2}\/\d{2,4}/.test(p), "a date stamp on a page");
    }
  });

  await t.test("the tall question runs on and leaves no page above it empty", () => {
    const first = pages.findIndex((p) => p.includes("שאלה ארוכה מאוד"));
    assert.ok(first >= 0);
    assert.ok(pages[first].includes("שאלה קצרה מספר 3"), "it starts on the page of the questions before it");
  });

  // The print page as the browser prints it: no page but a sheet's last is more than half empty.
  const sent = await H.api(app, "/api/print", { data: job, parts: [] });
  assert.equal(sent.status, 200, sent.body);
  const url = await L.until(() => {
    const a = H.runs(h.logs.edge).flat().find((x) => /--app=.*\/kit\?auto=1&job=/.test(x));
    return a ? a.slice(6).replace("auto=1&", "") : undefined;
  }, 5000, "the print window");
  const context = await browser.newContext({ viewport: { width: 900, height: 1200 } });
  const page = await context.newPage();
  await page.goto(url);
  await page.emulateMedia({ media: "print" });
  await t.test("every page but a sheet's last is at least half full", async () => {
    const fill = await page.$$eval("main > .sp", (ps) => ps.map((p) => {
      const box = p.getBoundingClientRect(), pl = p.querySelector(".pl").textContent;
      let bottom = box.top;
      for (const c of p.children) if (!c.matches(".pl,.pc")) bottom = Math.max(bottom, c.getBoundingClientRect().bottom);
      return [pl, (bottom - box.top) / box.height];
    }));
    assert.ok(fill.length >= 14, "pages: " + fill.length);
    for (let i = 0; i < fill.length; i++) {
      const [n, m] = /(\d+) מתוך (\d+)/.exec(fill[i][0]).slice(1).map(Number);
      if (n < m) assert.ok(fill[i][1] > 0.5, "page " + i + " (" + fill[i][0] + ") is " + Math.round(fill[i][1] * 100) + "% full");
    }
  });
  await t.test("signs and numbers keep their order: -2 reads -2", async () => {
    for (const t2 of ["-2", "+5", "-x+1"]) {
      const order = await page.evaluate((want) => {
        const span = [...document.querySelectorAll(".opts span:not(.c)")].find((s) => s.textContent === want);
        const node = span.querySelector("bdi") ? span.querySelector("bdi").firstChild : span.firstChild;
        const x = (i) => { const r = document.createRange(); r.setStart(node, i); r.setEnd(node, i + 1); return r.getBoundingClientRect().left; };
        return x(0) < x(1);
      }, t2);
      assert.equal(order, true, t2 + ": its sign stands on its left");
    }
  });
  await t.test("the page has no margin left for the print dialog's date and address", async () => {
    // The print dialog's "Headers and footers" draws into the page margins, and a page whose
    // margins are none leaves it no room. (DevTools' PDF templates draw regardless, so the dialog
    // itself is not what this can drive; the margins it would use are.)
    const margins = await page.evaluate(() => {
      const out = [];
      for (const sheet of document.styleSheets) {
        for (const r of sheet.cssRules) if (r.type === CSSRule.PAGE_RULE && r.style.margin) out.push(r.style.margin);
      }
      return out;
    });
    assert.ok(margins.length > 0);
    assert.equal(margins.at(-1), "0px", "the last page margin rule: " + margins.join(" | "));
    const box = await page.$eval("main > .sp", (p) => [p.getBoundingClientRect().width, p.getBoundingClientRect().height]);
    assert.ok(Math.abs(box[0] - 210 * 96 / 25.4) < 1 && Math.abs(box[1] - 297 * 96 / 25.4) < 1, "a page box is a whole A4 sheet: " + box);
  });
  await page.screenshot({ path: path.join(L.OUT, "print-page.png") });

  await t.test("a key longer than a page repeats its head row on each page", async () => {
    const qs = Array.from({ length: 70 }, (_, i) => ({ type: "mc", text: "שאלה " + (i + 1), options: ["כן", "לא"], points: 1 }));
    const r2 = await H.api(app, "/api/print", { data: { exam: Core.exam({ title: "מפתח ארוך", questions: qs }), parts: ["key"] }, parts: [] });
    assert.equal(r2.status, 200);
    const u2 = await L.until(() => {
      const a = H.runs(h.logs.edge).flat().filter((x) => /--app=.*\/kit\?auto=1&job=/.test(x)).at(-1);
      return a && a !== "--app=" + url.replace("/kit?", "/kit?auto=1&") ? a.slice(6).replace("auto=1&", "") : undefined;
    }, 5000, "the second print window");
    const p2 = await context.newPage();
    await p2.goto(u2);
    await p2.emulateMedia({ media: "print" });
    // Head rows that show: those outside a page's cut windows, or inside one within its bounds.
    const heads = await p2.$$eval("main > .sp", (ps) => ps.map((p) => [[...p.querySelectorAll("thead")].filter((h) => {
      const w = h.closest(".sl"), r = h.getBoundingClientRect();
      if (!w) return true;
      const b = w.getBoundingClientRect();
      return r.bottom > b.top + 1 && r.top < b.bottom - 1;
    }).length, p.querySelector(".pl span:last-child").textContent]));
    assert.ok(heads.length >= 2, "the key runs over " + heads.length + " pages");
    heads.forEach(([n, pl], i) => {
      assert.equal(n, 1, "one head row on page " + (i + 1));
      assert.equal(pl, "עמוד " + (i + 1) + " מתוך " + heads.length);
    });
    await (await p2.$$("main > .sp"))[1].screenshot({ path: path.join(L.OUT, "print-key-page-2.png") });
  });
});
