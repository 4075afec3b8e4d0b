// Times typing in a question of a large document against the same in a small one, in one run,
// alternating: a 200-question exam whose every question holds a picture of its own, about 195 KiB
// each in the large document (about 40 MB in all) and about 5 KiB each in the small one (about
// 1 MB). For each keystroke it gives the longest task on the page's main thread from the key to
// the save acknowledged and the preview drawn (from a trace of the renderer), and how long the
// edit took to be stored: from the key to the save acknowledged, less the pause of 400 ms that
// the page waits after the last change. Goals: the longest task within 2 times the small
// document's, the edit stored within 3 times.
// Run: tests/netns node bench/typing.bench.js [rounds [keys]]
"use strict";
const path = require("node:path");
const L = require("../tests/browser/lib.js");
const Core = require(path.join(L.ROOT, "web", "core.js"));

const fs = require("node:fs");
const os = require("node:os");
const { direct } = require("./direct.js");

const PAUSE = 400;

// Gives n distinct JPEG pictures of about chars characters each, drawn as noise in a blank page,
// so that none compresses away and every one decodes as a photograph would.
async function pictures(browser, n, side) {
  const page = await browser.newPage();
  const out = await page.evaluate(async ([n, side]) => {
    const c = document.createElement("canvas");
    c.width = side; c.height = Math.round(side * 0.75);
    const g = c.getContext("2d"), list = [];
    let seed = 1;
    const rnd = () => { seed = (seed * 1103515245 + 12345) & 0x7fffffff; return seed / 0x7fffffff; };
    for (let k = 0; k < n; k++) {
      const img = g.createImageData(c.width, c.height);
      for (let i = 0; i < img.data.length; i += 4) {
        img.data[i] = rnd() * 255; img.data[i + 1] = (i / 4 + k * 7) % 255; img.data[i + 2] = rnd() * 128; img.data[i + 3] = 255;
      }
      g.putImageData(img, 0, 0);
      list.push(c.toDataURL("image/jpeg", 0.8));
    }
    return list;
  }, [n, side]);
  await page.close();
  return out;
}

function exam(pics) {
  const qs = pics.map((p, i) => ({ id: "q" + i, type: "open", text: "שאלה מספר " + (i + 1) + " על התמונה", lines: 3,
    points: 0.5, img: p, imgw: 40 }));
  return Core.exam({ id: "big", title: "מבחן עם תמונות", versions: 2, questions: qs, updated: 1000 });
}

function median(xs) {
  const s = xs.slice().sort((a, b) => a - b);
  return s[Math.floor(s.length / 2)];
}

// Gives the longest task on a renderer's main thread in a trace, in milliseconds.
function longestTask(trace) {
  const events = JSON.parse(trace.toString("utf8")).traceEvents || [];
  const main = new Set();
  for (const e of events) if (e.ph === "M" && e.name === "thread_name" && e.args && e.args.name === "CrRendererMain") main.add(e.pid + "/" + e.tid);
  let most = 0;
  for (const e of events) {
    if (e.ph === "X" && (e.name === "RunTask" || e.name === "ThreadControllerImpl::RunTask") && main.has(e.pid + "/" + e.tid)) most = Math.max(most, e.dur / 1000);
  }
  return most;
}

// Opens the exam in a window of the program and types keys into its 100th question one at a
// time, each once the one before it was stored and drawn. Gives [longest task, stored] per key.
async function typing(browser, doc, keys) {
  const app = await L.startApp({ accepted: true, data: doc });
  try {
    const page = await L.openWindow(browser, app, { width: 1400, height: 900 });
    await page.waitForFunction(() => document.querySelectorAll(".qc").length === 200, null, { timeout: 60000 });
    await L.drawn(page);
    await L.saved(page, null, 60000);
    const field = page.locator(".qc").nth(100).locator("[data-k=text]");
    await field.click();
    // The page makes its pictures' blobs in idle moments after opening; a teacher reads first.
    await L.sleep(1500);
    const out = [];
    for (let k = 0; k < keys; k++) {
      const before = await page.evaluate(() => ({ saved: +document.documentElement.dataset.saved, drawn: +(document.documentElement.dataset.drawn || 0) }));
      await browser.startTracing(page, { categories: ["toplevel", "disabled-by-default-devtools.timeline"] });
      const t0 = await page.evaluate((was) => {
        window.benchSaved = 0;
        new MutationObserver((m, o) => {
          if (+document.documentElement.dataset.saved <= was) return;
          window.benchSaved = performance.now();
          o.disconnect();
        }).observe(document.documentElement, { attributes: true, attributeFilter: ["data-saved"] });
        return performance.now();
      }, before.saved);
      await page.keyboard.insertText("א");
      await page.waitForFunction((b) => +document.documentElement.dataset.saved > b.saved &&
        +(document.documentElement.dataset.drawn || 0) > b.drawn && document.documentElement.dataset.pending === "0",
      before, { timeout: 60000, polling: 10 });
      const t1 = await page.evaluate(() => window.benchSaved);
      // The frame's own drawing (its load and its pictures) follows the redraw's hand-over.
      await L.sleep(300);
      const trace = await browser.stopTracing();
      out.push([longestTask(trace), t1 - t0 - PAUSE]);
      await L.sleep(200);
    }
    if (page.errors.length) throw new Error(page.errors.join("\n"));
    await page.context().close();
    return out;
  } finally {
    await app.stop();
  }
}

async function main() {
  const rounds = +process.argv[2] || 3, keys = +process.argv[3] || 5;
  const browser = await L.launch();
  try {
    const small = { exams: [exam(await pictures(browser, 200, 80))], cur: "big" };
    const large = { exams: [exam(await pictures(browser, 200, 615))], cur: "big" };
    const mb = (d) => (Buffer.byteLength(JSON.stringify(d)) / 1048576).toFixed(1);
    console.log("typing in question 100 of 200, each with a picture of its own: " + mb(small) + " MB against " + mb(large) + " MB");
    const runs = { small: [], large: [] }, disk = { small: [], large: [] };
    // What the disk alone takes to store each document as the program does (write, flush, rename,
    // flush the folder), timed between the rounds: the part of a save that no sending can save.
    const folder = fs.mkdtempSync(path.join(os.tmpdir(), "tarsilo-typing-"));
    const bytes = { small: Buffer.from(JSON.stringify(small)), large: Buffer.from(JSON.stringify(large)) };
    for (let r = 0; r < rounds; r++) {
      for (const [name, doc] of r % 2 ? [["large", large], ["small", small]] : [["small", small], ["large", large]]) {
        runs[name].push(...await typing(browser, doc, keys));
        for (let i = 0; i < keys; i++) disk[name].push(direct(folder, bytes[name]));
      }
    }
    fs.rmSync(folder, { recursive: true, force: true });
    const task = (n) => median(runs[n].map((x) => x[0])), stored = (n) => median(runs[n].map((x) => x[1]));
    const show = (what, a, b, goal) => console.log(what.padEnd(34) + " small " + a.toFixed(1).padStart(7) + " ms   large " +
      b.toFixed(1).padStart(7) + " ms   " + (b / a).toFixed(2) + "x   goal " + goal + "x: " + (b / a <= goal ? "met" : "missed"));
    console.log("medians of " + runs.small.length + " keys each");
    show("longest main-thread task", task("small"), task("large"), 2);
    show("stored (key to saved, less 400 ms)", stored("small"), stored("large"), 3);
    console.log("the disk alone, writing and flushing the document: small " + median(disk.small).toFixed(1) + " ms, large " +
      median(disk.large).toFixed(1) + " ms");
    const worst = (n) => Math.max(...runs[n].map((x) => x[0]));
    console.log("longest task of any key (the first after opening included): small " + worst("small").toFixed(1) + " ms, large " +
      worst("large").toFixed(1) + " ms");
  } finally {
    await browser.close();
  }
}

if (require.main === module) main().catch((e) => { console.error(e); process.exit(1); });
module.exports = { pictures, exam };
