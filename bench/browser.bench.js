// Times the editor page in Chromium against the real program: one keystroke's handling and one
// preview drawing with a 200-question exam open, and opening the page on a 2000-exam document.
"use strict";
const path = require("node:path");
const L = require("../tests/browser/lib.js");
const Core = require(path.join(L.ROOT, "web", "core.js"));

const KINDS = [
  { type: "mc", options: ["תשובה ראשונה", "תשובה שנייה", "תשובה שלישית", "תשובה רביעית"], correct: 1 },
  { type: "tf", correct: false },
  { type: "fill", answer: "מילה" },
  { type: "open", lines: 4, answer: "תשובה לדוגמה" },
  { type: "match", pairs: [["אחד", "1"], ["שניים", "2"], ["שלושה", "3"], ["ארבעה", "4"]] },
];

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

async function main() {
  const browser = await L.launch();
  try {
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

    // Opening the page on 2000 exams of 20 questions each.
    const many = [];
    for (let i = 0; i < 2000; i++) many.push(bigExam("e" + i, 20));
    app = await L.startApp({ accepted: true, data: { exams: many, cur: "e0" } });
    try {
      const context = await browser.newContext({ viewport: { width: 1400, height: 900 } });
      const page = await context.newPage();
      const opens = [];
      for (let i = 0; i < 5; i++) {
        await page.goto(app.url, { waitUntil: "commit" });
        await page.waitForFunction(() => document.querySelectorAll("#eList .eitem").length === 2000, null, { polling: "raf", timeout: 20000 });
        opens.push(await page.evaluate(() => performance.now()));
      }
      report("open with 2000 exams to a drawn list", stats(opens), 1000);
      await context.close();
    } finally {
      await app.stop();
    }
  } finally {
    await browser.close();
  }
}

main().catch((e) => { console.error(e); process.exit(1); });
