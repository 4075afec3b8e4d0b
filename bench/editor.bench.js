// Times the card actions of the editor (add, move, duplicate, delete) with a 200-question exam
// open, each measured from the click to the end of the layout it causes, against a redraw of the
// whole editor measured in the same run (the spread button draws every card again).
"use strict";
const path = require("node:path");
const L = require("../tests/browser/lib.js");
const Core = require(path.join(L.ROOT, "web", "core.js"));

const { KINDS } = L;

function exam(n) {
  const qs = [];
  for (let i = 0; i < n; i++) qs.push(Object.assign({ text: "שאלה מספר " + (i + 1) + " על נושא כלשהו" }, KINDS[i % 5]));
  return Core.exam({ id: "big", title: "מבחן גדול", versions: 2, questions: qs });
}

function median(xs) {
  const s = xs.slice().sort((a, b) => a - b);
  return s[Math.floor(s.length / 2)];
}

async function main() {
  const browser = await L.launch();
  // 199 questions, so that each add and duplicate leaves room under the limit of 200.
  const app = await L.startApp({ accepted: true, data: { exams: [exam(199)], cur: "big" } });
  try {
    const page = await L.openWindow(browser, app, { width: 1600, height: 900 });
    await page.waitForFunction(() => document.querySelectorAll(".qc").length === 199);
    await L.sleep(800);
    // One click on the button the selector finds, timed to the end of its layout.
    const time = (sel) => page.evaluate((s) => {
      const b = document.querySelector(s);
      const t0 = performance.now();
      b.click();
      void document.body.offsetHeight;
      return performance.now() - t0;
    }, sel);
    // Each action is followed by the pause of a person between two clicks, in which the preview
    // (160 ms later) and the save (400 ms later) that it scheduled run, as they would.
    const runs = { add: [], move: [], duplicate: [], delete: [], "whole redraw": [] };
    const step = async (name, sel) => { runs[name].push(await time(sel)); await L.sleep(600); };
    for (let i = 0; i < 15; i++) {
      await step("add", "[data-add=mc]");
      await step("delete", "#qs > .qc:last-child [data-del]");
      await step("move", "#qs > .qc:nth-child(100) [data-mv='1']");
      await step("duplicate", "#qs > .qc:nth-child(50) [data-dup]");
      await step("delete", "#qs > .qc:nth-child(51) [data-del]");
      await step("whole redraw", "#qSpread");
    }
    const floor = median(runs["whole redraw"]);
    console.log("Editor card actions, 200 questions (median of " + runs.add.length + "+ runs each)");
    for (const [name, xs] of Object.entries(runs)) {
      const m = median(xs);
      const goal = name === "whole redraw" ? "" : m < 50 ? "   under 50 ms: ok" : "   under 50 ms: OVER";
      console.log(name.padEnd(14) + m.toFixed(1).padStart(8) + " ms   " + (m / floor).toFixed(3) + " × a whole redraw" + goal);
    }
  } finally {
    await browser.close();
    await app.stop();
  }
}

main().catch((e) => { console.error(e); process.exit(1); });
