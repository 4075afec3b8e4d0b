// Times a 50-question exam with a picture on every question against the same exam without
// pictures, in one run: drawing its preview (to the frame on screen with the pictures in view
// decoded) and building its Word file (Core.docx and the program's /api/docx). Goal: the
// exam with pictures within 2 times the one without.
"use strict";
const path = require("node:path");
const L = require("../tests/browser/lib.js");
const Core = require(path.join(L.ROOT, "web", "core.js"));

function exam(id, pic) {
  const qs = [];
  for (let i = 0; i < 50; i++) {
    qs.push(Object.assign({ id: id + i, type: "mc", text: "שאלה מספר " + (i + 1) + " על המפה", points: 2,
      options: ["צפון", "דרום", "מזרח", "מערב"], correct: i % 4 }, pic ? { img: pic, imgw: 60 } : {}));
  }
  return Core.exam({ id, title: id, versions: 2, questions: qs, updated: pic ? 2 : 1 });
}

function median(xs) {
  const s = xs.slice().sort((a, b) => a - b);
  return s[Math.floor(s.length / 2)];
}

async function main() {
  const browser = await L.launch();
  // A photograph-like picture of 1600 x 1200 made by the page's own intake, as a teacher's would be.
  let app = await L.startApp({ accepted: true, data: { exams: [exam("plain", "")], cur: "plain" } });
  let page = await L.openWindow(browser, app);
  const pic = await page.evaluate(async () => {
    const c = document.createElement("canvas");
    c.width = 1600; c.height = 1200;
    const g = c.getContext("2d");
    for (let i = 0; i < 400; i++) {
      g.fillStyle = "hsl(" + (i * 37 % 360) + ",60%," + (30 + i % 50) + "%)";
      g.fillRect((i * 97) % 1600, (i * 53) % 1200, 40 + i % 200, 30 + i % 150);
    }
    const blob = await new Promise((r) => c.toBlob(r, "image/png"));
    return Picture.read(new File([blob], "map.png"));
  });
  await app.stop();
  app = await L.startApp({ accepted: true, data: { exams: [exam("plain", ""), exam("pics", pic)], cur: "plain" } });
  try {
    page = await L.openWindow(browser, app, { width: 1600, height: 900 });
    await page.waitForSelector("[data-q]");
    await L.sleep(800);
    // A choice of version, timed from the click (in a task of its own, between two frames) to the
    // second animation frame after every picture in view has been decoded: the frame on screen
    // showing the sheet with its pictures.
    const preview = () => page.evaluate(async () => {
      const f = document.getElementById("pvf"), pv = document.getElementById("pv");
      const radio = document.querySelector("#pvSeg input[value='1']:not(:checked)") || document.querySelector("#pvSeg input[value='0']");
      const twice = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      await twice();
      let t0 = 0;
      const shown = await new Promise((r) => setTimeout(() => {
        t0 = performance.now();
        radio.click();
        const area = pv.getBoundingClientRect(), box = f.getBoundingClientRect(), s = box.width / 794;
        r([...f.contentDocument.images].filter((img) => {
          const b = img.getBoundingClientRect(), top = box.top + b.top * s, bottom = box.top + b.bottom * s;
          return bottom > area.top && top < area.bottom;
        }));
      }, 0));
      await Promise.all(shown.map((img) => img.decode().catch(() => {})));
      await twice();
      return performance.now() - t0;
    });
    const build = () => page.evaluate(async () => {
      const id = document.querySelector(".eitem.on").getAttribute("data-e");
      const st = await Base.api("/api/state");
      const e = Core.exam(Core.byId(st.data.exams, id));
      const t0 = performance.now();
      await Base.api("/api/docx", { name: "bench " + id, doc: Core.wordPics(Core.docx(e, 1)) });
      return performance.now() - t0;
    });
    const runs = { plain: { preview: [], word: [] }, pics: { preview: [], word: [] } };
    for (const id of ["plain", "pics", "plain", "pics"]) {
      await page.click("[data-e=" + id + "]");
      await L.sleep(1500);
      for (let i = 0; i < 8; i++) { runs[id].preview.push(await preview()); await L.sleep(200); }
      for (let i = 0; i < 4; i++) runs[id].word.push(await build());
    }
    console.log("50 questions, a 1600 px picture (" + Math.round(pic.length / 1024) + " KiB as text) on each, against none");
    for (const what of ["preview", "word"]) {
      const a = median(runs.plain[what]), b = median(runs.pics[what]), r = b / a;
      console.log(what.padEnd(8) + " without " + a.toFixed(1).padStart(7) + " ms   with " + b.toFixed(1).padStart(7) + " ms   " +
        r.toFixed(2) + " ×" + (r <= 2 ? "   within 2×: ok" : "   within 2×: OVER"));
    }
  } finally {
    await browser.close();
    await app.stop();
  }
}

main().catch((e) => { console.error(e); process.exit(1); });
