// Times the editor page in Chromium against the real program: one keystroke's handling and one
// preview drawing with a 200-question exam open, and opening the page on a 2000-exam document
// against a bare page that fetches the same document and lists its exams.
// Run: node bench/browser.bench.js [open [rounds] | heap [rounds]]; "open" times the opening alone,
// "heap" measures the page's JS heap alone.
"use strict";
const path = require("node:path");
const L = require("../tests/browser/lib.js");
const Core = require(path.join(L.ROOT, "web", "core.js"));

const { KINDS } = L;

function bigExam(id, n) {
  const qs = [];
  for (let i = 0; i < n; i++) {
    qs.push(Object.assign({ text: "שאלה מספר " + (i + 1) + " ___ על נושא כלשהו, כתובה במשפט שלם וארוך מעט", points: 0.5 }, KINDS[i % 5]));
  }
  return Core.exam({ id, title: "מבחן גדול " + id, subject: "היסטוריה", cls: "ח׳", date: "2025-05-01", versions: 2,
    questions: qs, updated: 1000 + n });
}

function stats(xs) {
  const s = xs.slice().sort((a, b) => a - b);
  const at = (p) => s[Math.min(s.length - 1, Math.floor(p * s.length))];
  return { median: at(0.5), p95: at(0.95), n: s.length };
}

function report(name, st, budget) {
  const ok = st.p95 < budget ? "ok" : "OVER";
  console.log(name.padEnd(44) + " median " + st.median.toFixed(2).padStart(7) + " ms   p95 " +
    st.p95.toFixed(2).padStart(7) + " ms   budget " + budget + " ms   " + ok + "   (" + st.n + " runs)");
}

// A page with nothing but what opening the document cannot do without: it fetches the stored
// document, decodes and parses it and writes one plain list item per exam, laying out only the
// items in view as the program's list does. (Reading the body piece by piece and decoding each
// piece as it comes is the quickest way found to a parsed document, as in the program's page.)
function barePage(token) {
  return "<!doctype html><html lang=\"he\" dir=\"rtl\"><head><meta charset=\"utf-8\"><title>floor</title>" +
    "<style>.eitem { content-visibility: auto; contain-intrinsic-size: auto 24px; }</style></head>" +
    "<body><ul id=\"eList\"></ul><script>fetch(\"/api/state\", { headers: { \"X-Token\": \"" + token + "\" } })" +
    ".then(function (r) { var rd = r.body.getReader(), dec = new TextDecoder(), p = [];" +
    "function next() { return rd.read().then(function (c) { if (c.done) { p.push(dec.decode()); return p.join(\"\"); }" +
    "p.push(dec.decode(c.value, { stream: true })); return next(); }); } return next(); })" +
    ".then(function (t) { var x = JSON.parse(t).data.exams, h = \"\";" +
    "for (var i = 0; i < x.length; i++) h += \"<li class=\\\"eitem\\\">\" + x[i].title + \"</li>\";" +
    "document.getElementById(\"eList\").innerHTML = h; });</script></body></html>";
}

// Runs in every page before its own scripts: notes in window.drawn[name], for each [name,
// selector, n] of goals, the time from navigation start at which the first frame that holds n
// elements matching selector ends, its style, layout and paint included. That is the end of the
// long animation frame in whose animation callbacks they are first found; a frame too short to
// be reported as long ends before the next animation callback.
function frameWatch(goals) {
  if (window !== window.top) return;
  const frames = [], seen = {}, next = {};
  window.drawn = {};
  const settle = () => {
    for (const name in seen) {
      if (window.drawn[name]) continue;
      const f = frames.find((e) => e.startTime <= seen[name] && seen[name] <= e.startTime + e.duration);
      if (f) window.drawn[name] = f.startTime + f.duration;
    }
  };
  new PerformanceObserver((l) => { frames.push(...l.getEntries()); settle(); })
    .observe({ type: "long-animation-frame", buffered: true });
  const check = () => {
    let open = false;
    for (const [name, sel, n] of goals) {
      if (seen[name]) continue;
      if (document.querySelectorAll(sel).length < n) { open = true; continue; }
      seen[name] = performance.now();
      requestAnimationFrame(() => { next[name] = performance.now(); });
      setTimeout(() => { if (!window.drawn[name]) window.drawn[name] = next[name]; }, 1000);
    }
    settle();
    if (open) requestAnimationFrame(check);
  };
  requestAnimationFrame(check);
}

// Opens the program's page and the bare page in turn, each in a new tab after the last one has
// been closed, so that no opening inherits the work that an earlier page left behind.
async function opening(browser, rounds) {
  const many = [];
  for (let i = 0; i < 2000; i++) many.push(bigExam("e" + i, 20));
  const app = await L.startApp({ accepted: true, data: { exams: many, cur: "e0" } });
  try {
    const context = await browser.newContext({ viewport: { width: 1400, height: 900 }, locale: "he-IL" });
    await context.addInitScript(frameWatch, [["list", "#eList .eitem", 2000], ["cards", "#qs .qc", 20]]);
    const floorURL = app.url + "bench-floor";
    await context.route(floorURL, (route) => route.fulfill({ contentType: "text/html; charset=utf-8", body: barePage(app.token) }));
    const times = { list: [], cards: [], floor: [] };
    const once = async (floor, keep) => {
      const page = await context.newPage();
      await page.goto(floor ? floorURL : app.url, { waitUntil: "commit" });
      await page.waitForFunction((floor) => window.drawn.list && (floor || window.drawn.cards), floor, { timeout: 20000 });
      const drawn = await page.evaluate(() => window.drawn);
      if (keep && floor) times.floor.push(drawn.list);
      if (keep && !floor) { times.list.push(drawn.list); times.cards.push(drawn.cards); }
      await page.close();
      await L.sleep(300);
    };
    await once(false, false);
    await once(true, false);
    for (let i = 0; i < rounds; i++) {
      await once(false, true);
      await once(true, true);
    }
    const p = stats(times.list), c = stats(times.cards), f = stats(times.floor);
    const ms = (st) => st.median.toFixed(0) + " ms (p95 " + st.p95.toFixed(0) + ")";
    console.log("open with 2000 exams (" + (Buffer.byteLength(JSON.stringify(many)) / 1048576).toFixed(1) + " MB), " + rounds + " rounds, medians:");
    console.log("  first frame with the whole list: program " + ms(p) + ", bare page " + ms(f) + ", ratio " +
      (p.median / f.median).toFixed(2) + "x; goal under 500 ms: " + (p.median < 500 ? "met" : "missed"));
    console.log("  first frame with the open exam's cards as well: program " + ms(c));
    await context.close();
  } finally {
    await app.stop();
  }
}

// The JS heap of the program's page with 2000 exams open, after two full collections, against a
// bare page that keeps the same parsed document (window.doc) and its list, alternating, each in a
// tab of its own; both are measured once the page has been idle for 3 s. The program's page is
// measured again after its question bank has been opened, every question folded, and closed.
async function heap(browser, rounds) {
  const many = [];
  for (let i = 0; i < 2000; i++) many.push(bigExam("e" + i, 20));
  const app = await L.startApp({ accepted: true, data: { exams: many, cur: "e0" } });
  try {
    const context = await browser.newContext({ viewport: { width: 1400, height: 900 }, locale: "he-IL" });
    const floorURL = app.url + "bench-floor";
    const bare = barePage(app.token).replace("var x = JSON.parse(t).data.exams", "window.doc = JSON.parse(t).data; var x = window.doc.exams");
    await context.route(floorURL, (route) => route.fulfill({ contentType: "text/html; charset=utf-8", body: bare }));
    const sizes = { program: [], floor: [], bank: [] };
    const used = async (cdp) => {
      await cdp.send("HeapProfiler.collectGarbage");
      await cdp.send("HeapProfiler.collectGarbage");
      return (await cdp.send("Runtime.getHeapUsage")).usedSize / 1048576;
    };
    const once = async (floor) => {
      const page = await context.newPage();
      await page.goto(floor ? floorURL : app.url);
      await page.waitForFunction(() => document.querySelectorAll("#eList .eitem").length === 2000, null, { timeout: 20000 });
      await L.sleep(3000);
      const cdp = await context.newCDPSession(page);
      sizes[floor ? "floor" : "program"].push(await used(cdp));
      if (!floor) {
        await page.click("#bankBtn");
        await page.waitForSelector("#bankDlg:not([hidden]):not([data-busy])", { timeout: 20000 });
        await page.click("#bankDlg [data-close=bankDlg]");
        await page.waitForSelector("#bankDlg", { state: "hidden" });
        sizes.bank.push(await used(cdp));
      }
      await page.close();
    };
    for (let i = 0; i < rounds; i++) {
      if (i % 2) { await once(true); await once(false); } else { await once(false); await once(true); }
    }
    const p = stats(sizes.program).median, f = stats(sizes.floor).median, b = stats(sizes.bank).median;
    console.log("JS heap with 2000 exams, " + rounds + " rounds, medians: program " + p.toFixed(1) + " MB, bare page " +
      f.toFixed(1) + " MB, ratio " + (p / f).toFixed(2) + "x; goal 1.4x: " + (p / f <= 1.4 ? "met" : "missed"));
    console.log("  the program after its bank has been opened (every question folded) and closed: " + b.toFixed(1) +
      " MB, " + (b / f).toFixed(2) + "x the bare page");
    await context.close();
  } finally {
    await app.stop();
  }
}

async function main() {
  const browser = await L.launch();
  try {
    if (process.argv[2] === "heap") {
      await heap(browser, +process.argv[3] || 5);
      return;
    }
    if (process.argv[2] === "open") {
      await opening(browser, +process.argv[3] || 15);
      return;
    }
    // A 200-question exam open in the editor.
    let app = await L.startApp({ accepted: true, data: { exams: [bigExam("b", 200)], cur: "b" } });
    try {
      const page = await L.openWindow(browser, app, { width: 1400, height: 900 });
      await page.waitForFunction(() => document.querySelectorAll(".qc").length === 200);
      await L.sleep(500);
      const keys = await page.evaluate(() => {
        const el = document.querySelectorAll(".qc")[100].querySelector("[data-k=text]");
        el.focus();
        const out = [];
        for (let i = 0; i < 300; i++) {
          el.value += "א";
          const t0 = performance.now();
          el.dispatchEvent(new InputEvent("input", { bubbles: true, inputType: "insertText", data: "א" }));
          out.push(performance.now() - t0);
        }
        return out;
      });
      report("keystroke in a question (200 questions)", stats(keys), 4);
      const titleKeys = await page.evaluate(() => {
        const el = document.querySelector("[data-f=title]");
        const out = [];
        for (let i = 0; i < 200; i++) {
          el.value += "ב";
          const t0 = performance.now();
          el.dispatchEvent(new InputEvent("input", { bubbles: true, inputType: "insertText", data: "ב" }));
          out.push(performance.now() - t0);
        }
        return out;
      });
      report("keystroke in the title (redraws the list)", stats(titleKeys), 4);

      const draws = [];
      for (let i = 0; i < 30; i++) {
        draws.push(await page.evaluate((mode) => new Promise((done) => {
          // The drawing ends either with the frame's load event (a new frame document) or, when
          // the frame keeps its document, as the change handler returns with the layout done.
          const f = document.getElementById("pvf"), r = document.querySelector("#pvSeg input[value='" + mode + "']");
          let loaded = 0;
          f.addEventListener("load", () => { loaded = performance.now(); }, { once: true });
          const t0 = performance.now();
          r.checked = true;
          r.dispatchEvent(new Event("change", { bubbles: true }));
          const t1 = performance.now();
          setTimeout(() => done((loaded || t1) - t0), 600);
        }), ["0", "1", "k"][i % 3]));
      }
      report("preview drawing, kitParts to frame load", stats(draws), 80);
    } finally {
      await app.stop();
    }

    await opening(browser, 15);
  } finally {
    await browser.close();
  }
}

main().catch((e) => { console.error(e); process.exit(1); });
