// PDFs made by the real headless Chromium of the system: the stand-in browser records and ends
// for windows but hands headless runs to /usr/bin/chromium. Poppler's tools read the result.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { execFileSync } = require("node:child_process");
const { ROOT, makeHome, start, stop, api, remove } = require("./lib");

const Core = require(path.join(ROOT, "web", "core.js"));
const BROWSER = 'case "$1" in --headless*) exec /usr/bin/chromium "$@" ;; esac\nexit 0\n';

// Hebrew words only: the extracted text carries direction marks and moves punctuation around.
const words = (s) => s.replace(/[\u202A-\u202E]/g, "").match(/[\u05D0-\u05EA\u05F3\u05F4"]+|[A-Za-z0-9.]+/g) || [];
const hebrew = (s) => words(s).filter((w) => /[\u05D0-\u05EA]/.test(w)).map((w) => w.replace(/"/g, ""));
// The text of markup, one element's text a line.
const textOf = (html) => html.replace(/<[^>]*>/g, "\n").replace(/&(quot|#34|#39|lt|gt|amp);/g,
  (m, n) => ({ quot: '"', "#34": '"', "#39": "'", lt: "<", gt: ">", amp: "&" })[n]);

// Whether the page holds the Hebrew words of run one after another; a run without any holds.
// Table cells that wrap are extracted with their later lines after the cells beside them, so on
// the answer keys the words need only come in order.
function holdsRun(page, run, wrapped = false) {
  const want = hebrew(run), have = hebrew(page);
  if (!want.length) return true;
  if (!wrapped) return (" " + have.join(" ") + " ").includes(" " + want.join(" ") + " ");
  let k = 0;
  for (const w of have) if (w === want[k] && ++k === want.length) return true;
  return false;
}

function pages(file) {
  return execFileSync("pdftotext", [file, "-"], { encoding: "utf8" }).split("\f").slice(0, -1);
}

test("the sample exam with both versions, keys and two copies", { timeout: 120000 }, async (t) => {
  const h = makeHome(BROWSER);
  const app = await start(h);
  t.after(async () => { await stop(app); remove(h); });
  const e = Core.sample().exams[0];
  assert.equal(e.versions, 2);
  const job = { exam: e, parts: ["exam", "key"], copies: 2 };
  // The credit as this build fills it in (the site's host is written in when the program is built).
  const credit = JSON.parse('"' + /var CREDIT = "((?:[^"\\]|\\.)*)"/.exec(app.page)[1] + '"');

  const r = await api(app, "/api/pdf", { name: e.title, data: job, parts: [] });
  assert.equal(r.status, 200, r.body);
  const file = path.join(h.docs, e.title + ".pdf");
  assert.deepEqual(r.json, { path: file });
  assert.deepEqual(fs.readdirSync(h.docs), [e.title + ".pdf"], "no .part.pdf is left");
  assert.ok(fs.existsSync(path.join(h.cache, "Kelvorin", "print")), "the headless profile is the program's own");

  await t.test("A4, one page a sheet: A, A, B, B, key A, key B", () => {
    const info = execFileSync("pdfinfo", [file], { encoding: "utf8" });
    assert.match(info, /^Page size:\s+59[45](\.\d+)? x 84[12](\.\d+)? pts \(A4\)$/m);
    assert.match(info, /^Pages:\s+6$/m);
  });

  await t.test("every page holds its header, every question and the credit line, and no browser header or footer", () => {
    const texts = pages(file);
    assert.equal(texts.length, 6);
    const sheets = [Core._.examBody(e, 0), Core._.examBody(e, 1), Core._.keyBody(e, 0), Core._.keyBody(e, 1)].map(textOf);
    const creditWords = hebrew(credit);
    for (const [i, s] of [0, 0, 1, 1, 2, 3].entries()) {
      const page = texts[i], where = "page " + (i + 1), own = new Set(hebrew(sheets[s]));
      assert.ok(holdsRun(page, e.title), where + " lacks the title");
      for (const q of e.questions) {
        for (const run of q.text.split(/_{3,}/)) assert.ok(holdsRun(page, run, s >= 2), where + " lacks " + q.text);
      }
      assert.ok(holdsRun(page, credit) && page.includes(credit.split(" ").at(-1)), where + " lacks the credit line");
      // The whole sheet is there, element by element, and nothing of the other versions or kind.
      for (const run of sheets[s].split(/\n|\s·\s/)) assert.ok(holdsRun(page, run, s >= 2), where + " lacks " + run);
      const foreign = sheets.flatMap((x, j) => (j === s ? [] : hebrew(x))).filter((w) => !own.has(w) && !creditWords.includes(w));
      assert.deepEqual(foreign.filter((w) => hebrew(page).includes(w)), [], where + " shows another sheet's words");
      assert.ok(!/127\.0\.0\.1|kit\?job=/.test(page), where + " carries the browser's header or footer");
    }
  });

  await t.test("two PDFs of מבחן are מבחן.pdf and מבחן (2).pdf", async () => {
    const got = [];
    for (let i = 0; i < 2; i++) got.push((await api(app, "/api/pdf", { name: "מבחן", data: job, parts: [] })).json.path);
    assert.deepEqual(got, [path.join(h.docs, "מבחן.pdf"), path.join(h.docs, "מבחן (2).pdf")]);
    for (const f of got) assert.match(execFileSync("pdfinfo", [f], { encoding: "utf8" }), /^Pages:\s+6$/m);
  });
});
