// Times the question bank in the real program's window with 2000 exams of 20 questions: its
// opening, one keystroke in the bank's search, from the input event to the hits laid out; and a
// Word exam of about 500 pages through the page's import. Run (after building
// build/tarsilo): tests/netns node bench/bank-browser.bench.js
"use strict";
const path = require("node:path");
const { execFileSync } = require("node:child_process");
const L = require(path.join(__dirname, "..", "tests", "browser", "lib.js"));
const Core = require(path.join(__dirname, "..", "web", "core.js"));

const WORDS = "בְּרָכָה מברכים לפני אכילת פרי העץ האדמה שהכל נהיה בדברו מזונות המוציא לחם מן הארץ הגפן יין מים".split(" ");
const words = (n, k) => Array.from({ length: n }, (_, i) => WORDS[(k * 13 + i * 7) % WORDS.length]).join(" ");
const doc = {
  exams: Array.from({ length: 2000 }, (_, k) => Core.exam({
    id: "e" + k, title: "מבחן " + k, subject: "הלכה", cls: "ו׳", updated: 1700000000000 + k,
    questions: Array.from({ length: 20 }, (_, i) => Core.q({ type: "mc", text: words(14, i + k) + "?", options: [words(3, i), words(4, k), words(3, i + k), words(5, i)] })),
  })),
  cur: "e0", settings: { school: "", teacher: "" },
};

const med = (a) => a.slice().sort((x, y) => x - y)[Math.floor(a.length / 2)];
const p95 = (a) => a.slice().sort((x, y) => x - y)[Math.floor(a.length * 0.95)];

(async () => {
  const app = await L.startApp({ accepted: true, data: doc });
  const browser = await L.launch();
  try {
    const page = await L.openWindow(browser, app);
    await page.waitForSelector("[data-f=title]");
    // Opening the bank: the click's handler with the layout it leaves, the first time and again;
    // the first time, also until every question is folded and searchable (the dialog's data-busy
    // gone), the folding running in slices after the first.
    const opening = () => page.evaluate(() => new Promise((done) => {
      const dlg = () => document.getElementById("bankDlg");
      const a = performance.now();
      document.getElementById("bankBtn").click();
      void document.getElementById("bankList").offsetHeight;
      const shown = performance.now() - a;
      if (!dlg().hasAttribute("data-busy")) { done([shown, shown]); return; }
      new MutationObserver((l, o) => {
        if (dlg().hasAttribute("data-busy")) return;
        o.disconnect();
        done([shown, performance.now() - a]);
      }).observe(dlg(), { attributes: true, attributeFilter: ["data-busy"] });
    }));
    const [first, folded] = await opening();
    await page.click("#bankDlg [data-close=bankDlg]");
    const [again] = await opening();
    const t = await page.evaluate(() => {
      const q = document.getElementById("bankQ"), out = [];
      for (let round = 0; round < 5; round++) {
        for (const v of Array.from("מברכים לפני", (_, i) => "מברכים לפני".slice(0, i + 1))) {
          const a = performance.now();
          q.value = v;
          q.dispatchEvent(new Event("input", { bubbles: true }));
          void document.getElementById("bankList").offsetHeight;
          out.push(performance.now() - a);
        }
      }
      return out;
    });
    console.log(`bank over ${doc.exams.length * 20} questions: opening ${first.toFixed(0)} ms the first time (every question searchable after ${folded.toFixed(0)} ms), ${again.toFixed(0)} ms again; ` +
      `one keystroke to hits laid out: median ${med(t).toFixed(1)} ms, p95 ${p95(t).toFixed(1)} ms (budget 50 ms ${p95(t) <= 50 ? "within" : "OVER"})`);

    // A Word exam of about 500 pages through the page: the packed reader unpacked, run in its
    // worker, the questions recognised and the review drawn; from choosing the file to the review.
    const big = path.join(app.home, "big.docx");
    execFileSync("/usr/bin/python3", ["-c", `
import sys, docx
d = docx.Document()
for i in range(1, 4001):
    d.add_paragraph("%d. שאלה מספר %d על ברכות הנהנין: אדם שלקח בידו פרי שגדל על העץ ורוצה לאכול אותו, מה הוא מברך לפני האכילה? (4 נק׳)" % (i, i))
    for j, o in enumerate(["בורא פרי העץ", "בורא פרי האדמה", "שהכל נהיה בדברו", "בורא מיני מזונות"]):
        p = d.add_paragraph("אבגד"[j] + ". ")
        p.add_run(o).bold = (j == i % 4)
d.save(sys.argv[1])
`, big]);
    const imports = [];
    for (let i = 0; i < 3; i++) {
      await page.evaluate(() => { ["bankDlg", "impDlg", "bkDlg"].forEach((d) => Base.close(d)); Import.open(); });
      // The same file chosen again is a change only once the chooser is cleared, as its button does.
      await page.evaluate(() => { document.getElementById("impChoose").value = ""; });
      const a = Date.now();
      await page.setInputFiles("#impChoose", big);
      await page.waitForSelector("#impRev:not([hidden])", { timeout: 60000 });
      imports.push(Date.now() - a);
    }
    console.log(`Word exam of 4000 questions through the page: ${imports.join(", ")} ms (the first fetches the reader; budget 5000 ms ${Math.max(...imports) <= 5000 ? "within" : "OVER"}); ` +
      `${await page.textContent("#impSum")}`);

  } finally {
    await browser.close();
    await app.stop();
  }
})();
