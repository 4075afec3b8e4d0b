// Times a GIFT file of 10,000 questions through the real program's import, from choosing the file
// to the review's first frame on screen, alternating with its floor in the same page (a plain
// split of the same text into its questions and of each at its answer marks); and the page's JS
// heap before the import, with the review open and after it closes, each after a full collection.
// Run (after building build/tarsilo): tests/netns node bench/import-browser.bench.js [rounds]
"use strict";
const fs = require("node:fs");
const path = require("node:path");
const L = require(path.join(__dirname, "..", "tests", "browser", "lib.js"));
const Core = require(path.join(__dirname, "..", "web", "core.js"));

const WORDS = "בְּרָכָה מברכים לפני אכילת פרי העץ האדמה שהכל נהיה בדברו מזונות המוציא לחם מן הארץ הגפן יין מים".split(" ");
const words = (n, k) => Array.from({ length: n }, (_, i) => WORDS[(k * 13 + i * 7) % WORDS.length]).join(" ");
let gift = "";
for (let i = 0; i < 10000; i++) {
  if (i % 500 === 0) gift += "$CATEGORY: $course$/מבחן " + i / 500 + "\n\n";
  gift += "::" + words(3, i) + "::" + words(14, i) + "? {\n\t=" + words(3, i) + "\n\t~" + words(4, i + 1) +
    "\n\t~" + words(3, i + 2) + "\n\t~" + words(5, i + 3) + "\n}\n\n";
}
const med = (a) => a.slice().sort((x, y) => x - y)[Math.floor(a.length / 2)];
const MB = (b) => (b / 1048576).toFixed(1) + " MB";

(async () => {
  const rounds = Number(process.argv[2]) || 7;
  const app = await L.startApp({ accepted: true, data: {
    exams: [Core.exam({ id: "e0", title: "מבחן", questions: [Core.q({ type: "tf", text: "שאלה" })] })], cur: "e0",
    settings: { school: "", teacher: "" } } });
  const browser = await L.launch();
  try {
    const page = await L.openWindow(browser, app);
    await page.waitForSelector("[data-f=title]");
    const file = path.join(app.home, "big.gift");
    fs.writeFileSync(file, gift);
    const cdp = await page.context().newCDPSession(page);
    const heap = async () => {
      await cdp.send("HeapProfiler.collectGarbage");
      await cdp.send("HeapProfiler.collectGarbage");
      return (await cdp.send("Runtime.getHeapUsage")).usedSize;
    };
    const text = gift;
    const reader = [], floor = [], heaps = [];
    // One import first, so that the dialog and its style are built as on any later import.
    const importOnce = async () => {
      // Timed in the page from the file input's change to the second frame after the review shows.
      await page.evaluate(() => {
        Base.close("impDlg");
        Import.open();
        document.getElementById("impChoose").value = "";
        window.benchDone = new Promise((done) => document.addEventListener("change", (e) => {
          const t0 = performance.now(), rev = document.getElementById("impRev");
          const mo = new MutationObserver(() => {
            if (rev.hidden) return;
            mo.disconnect();
            requestAnimationFrame(() => requestAnimationFrame(() => done(performance.now() - t0)));
          });
          mo.observe(rev, { attributes: true });
        }, { capture: true, once: true }));
      });
      await page.setInputFiles("#impChoose", file);
      return page.evaluate(() => window.benchDone);
    };
    await importOnce();
    await page.evaluate(() => Base.close("impDlg"));
    await page.evaluate((t) => { window.benchText = t; }, text);
    for (let i = 0; i < rounds; i++) {
      const f = () => page.evaluate(() => {
        const a = performance.now();
        let n = 0;
        for (const q of window.benchText.split("\n\n")) n += q.split(/[=~{}]/).length;
        return performance.now() - a + (n < 0 ? 1 : 0);
      });
      if (i % 2) floor.push(await f());
      const before = await heap();
      reader.push(await importOnce());
      const open = await heap();
      await page.evaluate(() => Base.close("impDlg"));
      const after = await heap();
      heaps.push([before, open, after]);
      if (!(i % 2)) floor.push(await f());
    }
    const parse = await page.evaluate(() => {
      const t = [];
      for (let i = 0; i < 5; i++) { const a = performance.now(); Import.readGift(window.benchText); t.push(performance.now() - a); }
      return t.sort((x, y) => x - y)[2];
    });
    const r = med(reader), fl = med(floor);
    console.log(`of it, Import.readGift alone in the page: ${parse.toFixed(1)} ms (${(parse / fl).toFixed(1)}x the split)`);
    console.log(`GIFT of 10000 questions through the page, ${rounds} rounds, medians: file chosen to review on screen ` +
      `${r.toFixed(1)} ms, plain split ${fl.toFixed(1)} ms: ${(r / fl).toFixed(1)}x`);
    const b = med(heaps.map((h) => h[0])), o = med(heaps.map((h) => h[1])), c = med(heaps.map((h) => h[2]));
    console.log(`JS heap: before ${MB(b)}, review open ${MB(o)}, closed ${MB(c)}: ${(c / b).toFixed(3)}x of before ` +
      `(goal 1.10x: ${c / b <= 1.1 ? "met" : "missed"})`);
  } finally {
    await browser.close();
    await app.stop();
  }
})();
