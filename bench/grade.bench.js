// Times the reading of answer sheets in the page against the real program, each beside its floor
// measured in the same run and the same page: a class of 40 phone photos (12 MP JPEG) against the
// browser decoding the same photos and nothing more, in a fresh session and in one already
// holding 120 sheets; and a copier's PDF of 40 scanned pages against pdfjs drawing its pages alone.
"use strict";
const fs = require("node:fs");
const path = require("node:path");
const { execFileSync } = require("node:child_process");
const { chromium } = require("playwright-core");
const { ROOT, makeHome, start, stop, remove, api, holdWindow } = require("../tests/http/lib.js");
const Core = require(path.join(ROOT, "web", "core.js"));

const BROWSER = 'case "$1" in --headless*) exec /usr/bin/chromium "$@" ;; esac\nexit 0\n';
const MAGICK = "/usr/bin/convert";
const DPI = 300, PX = DPI / 25.4, COPIER_DPI = 200;

function stats(xs) {
  const s = xs.slice().sort((a, b) => a - b);
  return { median: s[s.length >> 1], max: s[s.length - 1], n: s.length };
}

// Gives a PDF whose pages are the JPEG files given, each on an A4 page, as a copier's scan to PDF
// makes them (ImageMagick's PDF writer is off in Debian's policy).
function jpegPDF(files, dpi) {
  const objs = [], kids = [];
  const add = (body) => { objs.push(body); return objs.length; };
  const catalog = add(null), pagesObj = add(null);
  for (const f of files) {
    const jpg = fs.readFileSync(f), [w, h] = execFileSync(MAGICK, [f, "-format", "%w %h", "info:"], { encoding: "utf8" }).split(" ").map(Number);
    const img = add(Buffer.concat([Buffer.from(`<< /Type /XObject /Subtype /Image /Width ${w} /Height ${h} /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /DCTDecode /Length ${jpg.length} >>\nstream\n`), jpg, Buffer.from("\nendstream")]));
    const pw = (w / dpi * 72).toFixed(2), ph = (h / dpi * 72).toFixed(2), draw = `q ${pw} 0 0 ${ph} 0 0 cm /I Do Q`;
    const content = add(`<< /Length ${draw.length} >>\nstream\n${draw}\nendstream`);
    kids.push(add(`<< /Type /Page /Parent ${pagesObj} 0 R /MediaBox [0 0 ${pw} ${ph}] /Resources << /XObject << /I ${img} 0 R >> >> /Contents ${content} 0 R >>`));
  }
  objs[catalog - 1] = `<< /Type /Catalog /Pages ${pagesObj} 0 R >>`;
  objs[pagesObj - 1] = `<< /Type /Pages /Kids [${kids.map((k) => k + " 0 R").join(" ")}] /Count ${kids.length} >>`;
  const parts = [Buffer.from("%PDF-1.4\n")], at = [];
  let len = parts[0].length;
  objs.forEach((o, i) => {
    const b = Buffer.concat([Buffer.from(`${i + 1} 0 obj\n`), Buffer.isBuffer(o) ? o : Buffer.from(o), Buffer.from("\nendobj\n")]);
    at.push(len);
    parts.push(b);
    len += b.length;
  });
  const xref = `xref\n0 ${objs.length + 1}\n0000000000 65535 f \n` + at.map((o) => String(o).padStart(10, "0") + " 00000 n \n").join("") +
    `trailer\n<< /Size ${objs.length + 1} /Root ${catalog} 0 R >>\nstartxref\n${len}\n%%EOF\n`;
  parts.push(Buffer.from(xref));
  return Buffer.concat(parts);
}

// The ImageMagick drawing of one filled bubble a row on page p of version v, at dpi.
function filled(e, v, i, dpi) {
  const px = dpi / 25.4, L = Core.answerLayout(e, v), draw = [];
  for (const it of L.pages[0].items) {
    const b = it.bubbles[(i + it.n) % it.bubbles.length];
    draw.push(`fill gray(40) circle ${(b.x * px).toFixed(1)},${(b.y * px).toFixed(1)} ${((b.x + 2) * px).toFixed(1)},${(b.y * px).toFixed(1)}`);
  }
  return draw.join("\n");
}

async function main() {
  const qs = Array.from({ length: 40 }, (_, i) => ({ id: "q" + i, type: "mc", options: ["א", "ב", "ג", "ד"], correct: i % 4, points: 2.5 }));
  const e = Core.exam({ id: "bench-grade", title: "בוחן", versions: 2, sheet: true, sid: 6, questions: qs });
  const h = makeHome(BROWSER);
  fs.mkdirSync(h.data, { recursive: true });
  fs.writeFileSync(path.join(h.data, "data.json"), JSON.stringify({ exams: [e], cur: e.id }));
  fs.writeFileSync(path.join(h.data, "prefs.json"), JSON.stringify({ accepted: true }));
  const app = await start(h);
  // The page is opened afresh for each measure: a held window keeps the program between them.
  const hold = await holdWindow(app);
  const dir = fs.mkdtempSync(path.join(h.home, "bench-"));
  const browser = await chromium.launch({ executablePath: "/usr/bin/chromium", args: process.getuid() === 0 ? ["--no-sandbox"] : [] });
  try {
    const r = await api(app, "/api/pdf", { name: "sheets", data: { exam: e, parts: ["sheet"], sheetCopies: 4 }, parts: [] });
    execFileSync("pdftoppm", ["-r", String(DPI), "-gray", "-png", r.json.path, path.join(dir, "p")]);
    execFileSync("pdftoppm", ["-r", String(COPIER_DPI), "-gray", "-png", r.json.path, path.join(dir, "c")]);
    const pages = fs.readdirSync(dir).filter((f) => /^p.*\.png$/.test(f)).sort();
    const copied = fs.readdirSync(dir).filter((f) => /^c.*\.png$/.test(f)).sort();
    // Eight phone photos: a filled sheet turned a little on a desk, 3000 x 4000, JPEG as phones save.
    const photos = [], scans = [];
    for (let i = 0; i < 8; i++) {
      const v = i < 4 ? 0 : 1, out = path.join(dir, "photo" + i + ".jpg");
      execFileSync(MAGICK, [path.join(dir, pages[i]), "-draw", filled(e, v, i, DPI), "-background", "gray(95)", "-rotate", String(i * 2 - 7),
        "-resize", "2700x3700", "-gravity", "center", "-extent", "3000x4000", "-quality", "88", out]);
      photos.push(out);
      // The copier's page: 200 dpi, black and white, a little askew, saved as a gray JPEG.
      const scan = path.join(dir, "scan" + i + ".jpg");
      execFileSync(MAGICK, [path.join(dir, copied[i]), "-draw", filled(e, v, i, COPIER_DPI), "-background", "white", "-rotate", String((i % 3) - 1),
        "-threshold", "55%", "-gravity", "center", "-extent", `${Math.round(210 / 25.4 * COPIER_DPI)}x${Math.round(297 / 25.4 * COPIER_DPI)}`,
        "-colorspace", "Gray", "-quality", "75", scan]);
      scans.push(scan);
    }
    const copier = path.join(dir, "copier.pdf");
    fs.writeFileSync(copier, jpegPDF(Array.from({ length: 40 }, (_, k) => scans[k % 8]), COPIER_DPI));
    const cls = Array.from({ length: 40 }, (_, k) => photos[k % 8]);

    const page = await browser.newPage({ viewport: { width: 1500, height: 1000 } });
    async function open() {
      await page.goto(app.url);
      await page.click("#grBtn");
      await page.waitForSelector("#grFiles", { state: "attached" });
      // The teacher chooses the files once the screen is open: its workers have started by then.
      await page.waitForFunction(() => GradeView.state().up === GradeView.state().workers.length, null, { polling: 10 });
      await page.evaluate(() => {
        const inp = document.createElement("input");
        inp.type = "file"; inp.multiple = true; inp.id = "benchIn"; inp.hidden = true;
        document.body.appendChild(inp);
        document.getElementById("grFiles").addEventListener("change", () => { window.benchT0 = performance.now(); }, true);
      });
    }
    async function run(files) {
      const before = await page.evaluate(() => GradeView.state().pages);
      await page.setInputFiles("#grFiles", files);
      await page.waitForFunction((n) => { const s = GradeView.state(); return s.pages >= n && s.done === s.pages; }, before + files.length, { polling: 10, timeout: 600000 });
      return page.evaluate(() => performance.now() - window.benchT0);
    }
    const ROUNDS = 3, floors = [], freshes = [], pdfFloors = [], pdfRuns = [];
    let cores = 0, one = [], held = 0, later = 0, steps = [], bad = "", pdfRead = 0, pdfBad = "";
    // Each round in fresh pages, floor and reading side by side, so that the machine's other work
    // falls on both; the figures are the rounds' medians.
    for (let round = 0; round < ROUNDS; round++) {
      await open();
      cores = await page.evaluate(() => navigator.hardwareConcurrency);
      // The floor: the browser decoding the class's photos one after another, and all at once as
      // its own decoders take them.
      await page.setInputFiles("#benchIn", cls);
      floors.push(await page.evaluate(async () => {
        const files = [...document.getElementById("benchIn").files];
        let t0 = performance.now();
        for (const f of files) (await createImageBitmap(f)).close();
        const seq = performance.now() - t0;
        t0 = performance.now();
        (await Promise.all(files.map((f) => createImageBitmap(f)))).forEach((b) => b.close());
        return { seq, par: performance.now() - t0 };
      }));
      await open();
      freshes.push(await run(cls));
      if (round === 0) {
        await run(cls);
        await run(cls);
        held = await page.evaluate(() => GradeView.state().s.sheets.length);
        later = await run(cls);
        bad = await page.locator("#grMsgs").innerText();
        await open();
        for (let k = 0; k < 8; k++) one.push(await run([photos[k]]));
        steps = await page.evaluate(() => GradeView.state().steps.slice(0, 8));
      }
      // The PDF's floor: pdfjs loaded and drawing each page at the size the screen draws it, one
      // after another.
      await open();
      await page.setInputFiles("#benchIn", copier);
      pdfFloors.push(await page.evaluate(async () => {
        // Loading the library counts on both sides: the screen loads it too once the page is new.
        const t0 = performance.now(), m = await import("/lib/pdf.min.mjs");
        m.GlobalWorkerOptions.workerSrc = "/lib/pdf.worker.min.mjs";
        const data = new Uint8Array(await document.getElementById("benchIn").files[0].arrayBuffer());
        const doc = await m.getDocument({ data, isEvalSupported: false }).promise;
        for (let n = 1; n <= doc.numPages; n++) {
          const pg = await doc.getPage(n), vp0 = pg.getViewport({ scale: 1 }), vp = pg.getViewport({ scale: 1300 / Math.max(vp0.width, vp0.height) });
          const cv = document.createElement("canvas");
          cv.width = Math.round(vp.width); cv.height = Math.round(vp.height);
          const cx = cv.getContext("2d", { willReadFrequently: true });
          await pg.render({ canvasContext: cx, viewport: vp }).promise;
          cx.getImageData(0, 0, cv.width, cv.height);
          pg.cleanup();
        }
        const ms = performance.now() - t0;
        await doc.destroy();
        return ms;
      }));
      await open();
      pdfRuns.push(await run([copier]));
      pdfRead = await page.evaluate(() => GradeView.state().s.sheets.length);
      pdfBad = await page.locator("#grMsgs").innerText();
    }
    const med = (xs) => stats(xs).median;
    const floor = { seq: med(floors.map((f) => f.seq)), par: med(floors.map((f) => f.par)) };
    const fresh = med(freshes), pdfFloor = med(pdfFloors), pdfRun = med(pdfRuns);
    const ratios = (xs, ys) => xs.map((x, i) => (x / ys[i]).toFixed(2)).join(" ");
    const o = stats(one), line = (what, ms, rest) => console.log(what.padEnd(58) + (ms / 1000).toFixed(2).padStart(7) + " s  " + rest);
    console.log(`cores ${cores}: ${Math.max(1, cores - 1)} reading workers`);
    line("floor: decoding the 40 photos one after another", floor.seq, "");
    line("       decoding the 40 photos all at once", floor.par, "");
    line("a class of 40 photos, fresh session", fresh, (fresh / floor.seq).toFixed(2) + "x the floor (goal 1.5x)   " + (fresh / floor.par).toFixed(2) + "x all at once" +
      "   rounds " + ratios(freshes, floors.map((f) => f.seq)));
    line(`a class of 40 photos, session holding ${held} sheets`, later, (later / floor.seq).toFixed(2) + "x the floor (goal 1.5x)   " + (later / floor.par).toFixed(2) + "x all at once");
    console.log("one photo read alone (eight runs)".padEnd(58) + " median " + o.median.toFixed(0) + " ms, max " + o.max.toFixed(0) + " ms");
    console.log("  its steps in the worker: decode, shrink, read (ms): " + steps.map((x) => x.join("/")).join("  "));
    line("floor: pdfjs drawing the copier PDF's 40 pages", pdfFloor, "");
    line(`the copier PDF read (${pdfRead} sheets)`, pdfRun, (pdfRun / pdfFloor).toFixed(2) + "x the floor (goal 1.3x)   rounds " + ratios(pdfRuns, pdfFloors));
    if (bad.trim() || pdfBad.trim()) console.log("messages: " + (bad + "\n" + pdfBad).trim());
  } finally {
    await browser.close();
    hold.destroy();
    await stop(app);
    remove(h);
  }
}

main().catch((err) => { console.error(err); process.exit(1); });
