// What the preview does to draw a long exam quickly stays out of the print: a 200-question exam
// saved as PDF by the real browser gives the same pages with the same text as the print markup
// gave before the preview drew only its view, and the print page lays out every sheet in full.
// A change that mends the print may record this again, in a commit of its own and from the mended
// script, only once this test has shown that exactly the pages the mend should change differ and
// every other page is unchanged; that commit's message lists the changed pages and why. Nothing
// else records it again, least of all a failing test:
//   tests/netns node tests/browser/preview-print.test.js --record
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const crypto = require("node:crypto");
const { execFileSync } = require("node:child_process");
const H = require("../http/lib.js");
const L = require("./lib.js");
const Core = require(path.join(L.ROOT, "web", "core.js"));

const FIXTURE = path.join(__dirname, "fixtures", "print-200.json");
const BROWSER = 'case "$1" in --headless*) exec /usr/bin/chromium "$@" ;; esac\nexit 0\n';
const plain = (s) => s.replace(/[\u200E\u200F\u202A-\u202E]/g, "");
const digest = (s) => crypto.createHash("sha256").update(s).digest("hex").slice(0, 24);

const { KINDS } = L;

function longExam() {
  const qs = [];
  for (let i = 0; i < 200; i++) {
    const long = i % 7 === 3 ? " ובה גם משפט נוסף וארוך שממשיך עוד ועוד כדי שהשאלה תתפרש על פני שתי שורות ואולי יותר" : "";
    qs.push(Object.assign({ id: "p" + i, text: "שאלה מספר " + (i + 1) + " על נושא כלשהו" + long, points: 0.5 }, KINDS[i % 5]));
  }
  return Core.exam({ id: "longprint", title: "מבחן ארוך להדפסה", subject: "היסטוריה", date: "2026-02-01", versions: 2,
    questions: qs, updated: 9 });
}

// Gives the text of each page of the PDF of a print job, made by the real program.
async function pdfPages(app, job) {
  const r = await H.api(app, "/api/pdf", { name: "ארוך", data: job, parts: [] });
  assert.equal(r.status, 200, r.body);
  return execFileSync("pdftotext", ["-layout", r.json.path, "-"], { encoding: "utf8", maxBuffer: 64 << 20 })
    .split("\f").slice(0, -1).map(plain);
}

const JOB = { exam: longExam(), parts: ["exam", "key"], copies: 1 };

if (process.argv.includes("--record")) {
  (async () => {
    const h = H.makeHome(BROWSER);
    const app = await H.start(h);
    try {
      const pages = await pdfPages(app, JOB);
      fs.mkdirSync(path.dirname(FIXTURE), { recursive: true });
      fs.writeFileSync(FIXTURE, JSON.stringify({ pages: pages.length, text: pages.map(digest) }, null, 1) + "\n");
    } finally {
      await H.stop(app);
      H.remove(h);
    }
  })();
} else {
  test("the print of a 200-question exam", { timeout: 300000 }, async (t) => {
    const h = H.makeHome(BROWSER);
    const app = await H.start(h);
    const browser = await L.launch();
    t.after(async () => { await browser.close(); await H.stop(app); H.remove(h); });

    await t.test("the PDF has the pages and the text of the baseline", async () => {
      const want = JSON.parse(fs.readFileSync(FIXTURE, "utf8"));
      const pages = await pdfPages(app, JOB);
      assert.equal(pages.length, want.pages, "pages");
      pages.forEach((p, i) => assert.equal(digest(p), want.text[i], "the text of page " + (i + 1) + ":\n" + p.slice(0, 400)));
    });

    await t.test("the print page lays out every sheet in full", async () => {
      const sent = await H.api(app, "/api/print", { data: JOB, parts: [] });
      assert.equal(sent.status, 200, sent.body);
      const url = await L.until(() => {
        const a = H.runs(h.logs.edge).flat().find((x) => /--app=.*\/kit\?auto=1&job=/.test(x));
        return a ? a.slice(6).replace("auto=1&", "") : undefined;
      }, 5000, "the print window");
      const page = await browser.newPage({ viewport: { width: 900, height: 1200 } });
      await page.goto(url);
      await page.emulateMedia({ media: "print" });
      await page.waitForSelector("main > .sp");
      const got = await page.evaluate(() => {
        const skipped = [...document.querySelectorAll("*")].filter((el) => getComputedStyle(el).contentVisibility !== "visible");
        // innerText leaves out what the browser skips drawing.
        const text = document.body.innerText;
        const missing = [];
        for (let i = 1; i <= 200; i++) if (text.split("שאלה מספר " + i + " על").length - 1 < 4) missing.push(i);
        return { skipped: skipped.map((el) => el.className || el.tagName), missing, pages: document.querySelectorAll("main > .sp").length };
      });
      assert.deepEqual(got.skipped, [], "no part of the print page is left undrawn");
      assert.deepEqual(got.missing, [], "each question in version A, version B and both keys");
      assert.ok(got.pages > 20, "pages: " + got.pages);
    });
  });
}
