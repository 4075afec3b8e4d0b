// Times the reading of answer sheets in the page against the real program: one phone-size photo
// (12 MP JPEG) and a class of 40, each beside the floor of the same run: the browser decoding the
// same JPEGs and nothing more.
"use strict";
const fs = require("node:fs");
const path = require("node:path");
const { execFileSync } = require("node:child_process");
const { chromium } = require("playwright-core");
const { ROOT, makeHome, start, stop, api, remove, until } = require("../tests/http/lib.js");
const Core = require(path.join(ROOT, "web", "core.js"));

const BROWSER = 'case "$1" in --headless*) exec /usr/bin/chromium "$@" ;; esac\nexit 0\n';
const MAGICK = "/usr/bin/convert";
const DPI = 300, PX = DPI / 25.4;

function stats(xs) {
  const s = xs.slice().sort((a, b) => a - b);
  return { median: s[s.length >> 1], max: s[s.length - 1], n: s.length };
}

async function main() {
  const qs = Array.from({ length: 40 }, (_, i) => ({ id: "q" + i, type: "mc", options: ["א", "ב", "ג", "ד"], correct: i % 4, points: 2.5 }));
  const e = Core.exam({ id: "bench-grade", title: "בוחן", versions: 2, sheet: true, sid: 6, questions: qs });
  const h = makeHome(BROWSER);
  fs.mkdirSync(h.data, { recursive: true });
  fs.writeFileSync(path.join(h.data, "data.json"), JSON.stringify({ exams: [e], cur: e.id }));
  fs.writeFileSync(path.join(h.data, "prefs.json"), JSON.stringify({ accepted: true }));
  const app = await start(h);
  const dir = fs.mkdtempSync(path.join(h.home, "bench-"));
  const browser = await chromium.launch({ executablePath: "/usr/bin/chromium", args: process.getuid() === 0 ? ["--no-sandbox"] : [] });
  try {
    const r = await api(app, "/api/pdf", { name: "sheets", data: { exam: e, parts: ["sheet"], sheetCopies: 4 }, parts: [] });
    execFileSync("pdftoppm", ["-r", String(DPI), "-gray", "-png", r.json.path, path.join(dir, "p")]);
    const pages = fs.readdirSync(dir).filter((f) => f.endsWith(".png")).sort();
    // Eight phone photos: a filled sheet turned a little on a desk, 3000 x 4000, JPEG as phones save.
    const photos = [];
    for (let i = 0; i < 8; i++) {
      const v = i < 4 ? 0 : 1, L = Core.answerLayout(e, v), draw = [];
      for (const it of L.pages[0].items) {
        const b = it.bubbles[(i + it.n) % it.bubbles.length];
        draw.push(`fill gray(40) circle ${(b.x * PX).toFixed(1)},${(b.y * PX).toFixed(1)} ${((b.x + 2) * PX).toFixed(1)},${(b.y * PX).toFixed(1)}`);
      }
      const out = path.join(dir, "photo" + i + ".jpg");
      execFileSync(MAGICK, [path.join(dir, pages[i]), "-draw", draw.join("\n"), "-background", "gray(95)", "-rotate", String(i * 2 - 7),
        "-resize", "2700x3700", "-gravity", "center", "-extent", "3000x4000", "-quality", "88", out]);
      photos.push(out);
    }
    const page = await browser.newPage({ viewport: { width: 1500, height: 1000 } });
    await page.goto(app.url);
    await page.click("#grBtn");
    await page.waitForSelector("#grFiles", { state: "attached" });
    await page.evaluate(() => {
      const inp = document.createElement("input");
      inp.type = "file"; inp.multiple = true; inp.id = "benchIn"; inp.hidden = true;
      document.body.appendChild(inp);
      document.getElementById("grFiles").addEventListener("change", () => { window.benchT0 = performance.now(); }, true);
    });
    // The floor: the browser decoding each photo, as every reading must.
    await page.setInputFiles("#benchIn", photos);
    const floor = await page.evaluate(async () => {
      const out = [];
      for (let k = 0; k < 3; k++) for (const f of document.getElementById("benchIn").files) {
        const t0 = performance.now(), b = await createImageBitmap(f);
        b.close();
        out.push(performance.now() - t0);
      }
      return out;
    });
    async function run(files) {
      const before = await page.evaluate(() => GradeView.state().pages);
      await page.setInputFiles("#grFiles", files);
      await page.waitForFunction((n) => { const s = GradeView.state(); return s.pages === n && s.done === n; }, before + files.length, { polling: 10, timeout: 300000 });
      return page.evaluate(() => performance.now() - window.benchT0);
    }
    const one = [];
    for (let k = 0; k < 8; k++) one.push(await run([photos[k]]));
    const cls = await run(Array.from({ length: 40 }, (_, k) => photos[k % 8]));
    const worker = await page.evaluate(() => GradeView.state().times.slice(8));
    const steps = await page.evaluate(() => GradeView.state().steps.slice(0, 8));
    const bad = await page.locator("#grMsgs").innerText();
    const f = stats(floor), o = stats(one), w = stats(worker);
    console.log("decode of one 12 MP JPEG (floor)".padEnd(44) + " median " + f.median.toFixed(0).padStart(6) + " ms");
    console.log("one 12 MP photo read in the page".padEnd(44) + " median " + o.median.toFixed(0).padStart(6) + " ms   max " +
      o.max.toFixed(0) + " ms   " + (o.median / f.median).toFixed(1) + "x the floor   goal 300 ms");
    console.log("  of it in the worker (decode, shrink, read)".padEnd(44) + " median " + w.median.toFixed(0).padStart(6) + " ms");
    console.log("a class of 40 photos".padEnd(44) + " total  " + (cls / 1000).toFixed(1).padStart(6) + " s    " +
      (cls / (40 * f.median)).toFixed(1) + "x 40 decodes   goal 15 s");
    console.log("  one photo's steps in the worker: decode, shrink, read (ms): " + steps.map((x) => x.join("/")).join("  "));
    if (bad.trim()) console.log("messages: " + bad.trim());
  } finally {
    await browser.close();
    await stop(app);
    remove(h);
  }
}

main().catch((err) => { console.error(err); process.exit(1); });
