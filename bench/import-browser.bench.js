// Times a GIFT file of 10,000 questions through the real program's import, from choosing the file
// to the review's first frame on screen, alternating with its floor in the same page (a plain
// split of the same text into its questions and of each at its answer marks); the page's JS
// heap before the import, with the review open and after it closes, each after a full collection;
// and Word exams of about 50 and 500 pages the same way, against the Word reader alone in its
// worker (the package checked and read, as the import runs it) on the same bytes in the same page.
// Run (after building build/tarsilo; needs Debian's python3-docx):
// tests/netns node bench/import-browser.bench.js [rounds] [gift|word]
"use strict";
const fs = require("node:fs");
const path = require("node:path");
const { execFileSync } = require("node:child_process");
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
  const rounds = Number(process.argv[2]) || 7, only = process.argv[3] || "";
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
    const importOnce = async (chosen) => {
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
      await page.setInputFiles("#impChoose", chosen || file);
      return page.evaluate(() => window.benchDone);
    };
    if (only !== "word") {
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
    }

    // Word exams of 400 and 4000 questions (about 50 and 500 pages), written by python-docx: a
    // numbered question with its points, four lettered options, one of them bold.
    for (const n of only === "gift" ? [] : [400, 4000]) {
      const docx = path.join(app.home, "exam" + n + ".docx");
      execFileSync("/usr/bin/python3", ["-c", `
import sys, docx
d = docx.Document()
for i in range(1, int(sys.argv[2]) + 1):
    d.add_paragraph("%d. שאלה מספר %d על ברכות הנהנין: אדם שלקח בידו פרי שגדל על העץ ורוצה לאכול אותו, מה הוא מברך לפני האכילה? (4 נק׳)" % (i, i))
    for j, o in enumerate(["בורא פרי העץ", "בורא פרי האדמה", "שהכל נהיה בדברו", "בורא מיני מזונות"]):
        p = d.add_paragraph("אבגד"[j] + ". ")
        p.add_run(o).bold = (j == i % 4)
d.save(sys.argv[1])
`, docx, String(n)]);
      await page.evaluate((b) => {
        const bin = atob(b), u = new Uint8Array(bin.length);
        for (let i = 0; i < bin.length; i++) u[i] = bin.charCodeAt(i);
        window.benchDocx = u;
      }, fs.readFileSync(docx).toString("base64"));
      // The reader alone: the same worker the import uses, given a copy of the bytes, as the
      // import gives it the file's.
      const alone = () => page.evaluate(() => {
        const a = performance.now();
        return Import._.convert(window.benchDocx.slice().buffer, () => {}).then((r) => {
          if (!r.html) throw new Error("the reader gave no document");
          return performance.now() - a;
        });
      });
      // The first import fetches the reader and starts its worker, as on any first Word file.
      await importOnce(docx);
      await page.evaluate(() => Base.close("impDlg"));
      const before = await heap();
      const whole = [], bare = [];
      let got = 0;
      for (let i = 0; i < rounds; i++) {
        if (i % 2) bare.push(await alone());
        whole.push(await importOnce(docx));
        got = await page.evaluate(() => document.querySelectorAll("#impList .irow").length);
        await page.evaluate(() => Base.close("impDlg"));
        if (!(i % 2)) bare.push(await alone());
      }
      const w = med(whole), f = med(bare);
      console.log(`Word exam of ${n} questions (${(fs.statSync(docx).size / 1024).toFixed(0)} kB), ${rounds} rounds, medians: ` +
        `file chosen to review on screen ${w.toFixed(0)} ms, the reader alone in its worker ${f.toFixed(0)} ms: ` +
        `${(w / f).toFixed(2)}x (goal 1.3x: ${w / f <= 1.3 ? "met" : "missed"}; ${got} rows drawn)`);
      const after = await heap();
      console.log(`  JS heap after its reviews closed ${MB(after)}, after the first ${MB(before)}: ${(after / before).toFixed(3)}x`);
    }
  } finally {
    await browser.close();
    await app.stop();
  }
})();
