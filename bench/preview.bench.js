// Times the editor's preview of a 200-question exam in Chromium against the real program: from a
// change (a choice of version A, version B or the key, or a keystroke in a question) to the second
// animation frame after it, when the new sheet is on screen. Beside it, in one run and alternating
// with it, the same sheet drawn whole into a frame of its own (as every preview was drawn before),
// and the floor: that frame showing only the one screen of the same sheet that is in view, with the
// same stylesheet already loaded. Each choice is timed with the view at the top of the sheet and
// at its foot; then typing, and an exam of 50 pictures against the same exam without them.
// Run: tests/netns node bench/preview.bench.js [rounds]
"use strict";
const path = require("node:path");
const L = require("../tests/browser/lib.js");
const Core = require(path.join(L.ROOT, "web", "core.js"));

const { KINDS } = L;

function bigExam(n) {
  const qs = [];
  for (let i = 0; i < n; i++) {
    qs.push(Object.assign({ text: "שאלה מספר " + (i + 1) + " ___ על נושא כלשהו, כתובה במשפט שלם וארוך מעט", points: 0.5 }, KINDS[i % 5]));
  }
  return Core.exam({ id: "b", title: "מבחן גדול", subject: "היסטוריה", cls: "ח׳", date: "2025-05-01", versions: 2,
    questions: qs, updated: 1000 + n });
}

function median(xs) {
  const s = xs.slice().sort((a, b) => a - b);
  return s[Math.floor(s.length / 2)];
}

// In the page: the frame of the reference drawings, laid over the preview area at the preview's
// scale, with the stylesheet the preview frame had before it drew only what is in view.
function setUp() {
  const pv = document.getElementById("pv"), f = document.getElementById("pvf");
  const r = pv.getBoundingClientRect(), s = View.scale(pv.clientWidth, 0);
  const b = document.createElement("iframe");
  b.id = "benchf";
  b.style.cssText = "position:fixed;border:0;background:#fff;transform-origin:top right;z-index:50;width:794px;" +
    "top:" + (r.top + 12) + "px;left:" + (r.right - 12 - 794) + "px;height:" + ((r.height - 12) / s) + "px;" +
    "transform:scale(" + s + ")";
  document.body.appendChild(b);
  const e = Core.exam(Core.byId(window.benchDoc.exams, "b"));
  const sheet = (part, v) => {
    const set = Core.kitParts({ exam: e, parts: [part] });
    const cut = set.body.split("<div class=\"pg\">").slice(1).map((x) => "<div class=\"pg\">" + x);
    return { css: set.css, body: part === "key" ? set.body : cut[v] };
  };
  const sets = { "0": sheet("exam", 0), "1": sheet("exam", 1), k: sheet("key", 0) };
  return new Promise((done) => {
    b.onload = () => {
      const d = b.contentDocument, view = (r.height - 12) / s;
      // The floor's markup: the header and the blocks (questions or key rows) that begin in view.
      window.bench = { frame: b, whole: {}, screen: {}, f };
      for (const [m, x] of Object.entries(sets)) {
        d.body.innerHTML = x.body;
        const pg = d.querySelector(".pg");
        let html = "";
        for (const el of pg.children) {
          if (el.getBoundingClientRect().top > view) break;
          if (el.classList.contains("key")) {
            const t = el.cloneNode(true), rows = t.querySelectorAll("tbody tr");
            const live = el.querySelectorAll("tbody tr");
            for (let i = live.length - 1; i >= 0; i--) if (live[i].getBoundingClientRect().top > view) rows[i].remove();
            html += t.outerHTML;
          } else html += el.outerHTML;
        }
        window.bench.whole[m] = x.body;
        window.bench.screen[m] = "<div class=\"pg\">" + html + "</div>";
      }
      d.body.innerHTML = "";
      b.style.display = "none";
      done(Object.fromEntries(Object.entries(window.bench.screen).map(([m, h]) => [m, h.length])));
    };
    b.srcdoc = "<!doctype html><html lang=\"he\" dir=\"rtl\"><head><meta charset=\"utf-8\"><style>" + sets["0"].css +
      "\nhtml body{margin:0;padding:14mm 15mm}html body .cr{position:static;margin-top:8mm}</style></head><body></body></html>";
  });
}

// In the page: one drawing, timed from its start to the second animation frame after it. It starts
// in a task of its own between two frames, as a click does.
function draw([what, mode]) {
  const B = window.bench, twice = (then) => requestAnimationFrame(() => requestAnimationFrame(then));
  const pv = document.getElementById("pv");
  // The view stands at the top of the sheet, or for "end" at its foot.
  pv.scrollTop = what === "end" ? pv.scrollHeight : 0;
  if (what === "end") what = "preview";
  B.frame.style.display = what === "preview" ? "none" : "block";
  const d = B.frame.contentDocument;
  const act = what === "preview" ? () => document.querySelector("#pvSeg input[value='" + mode + "']").click() :
    () => { d.body.innerHTML = what === "whole" ? B.whole[mode] : B.screen[mode]; };
  return new Promise((done) => twice(() => setTimeout(() => {
    const t0 = performance.now();
    act();
    twice(() => {
      const t1 = performance.now() - t0;
      // The blocks out of view come in a moment later; so long after the change is it all there.
      const rest = () => (B.f.contentDocument.querySelector(".pvs") ? setTimeout(rest, 1) : done([t1, performance.now() - t0]));
      if (what === "preview") rest(); else done([t1, t1]);
    });
  }, 0)));
}

// In the page: a keystroke in question k's text, timed to the second animation frame after the
// preview shows it, less the preview's wait of 160 ms after the last keystroke.
function type(k) {
  const B = window.bench;
  B.frame.style.display = "none";
  const el = document.querySelectorAll(".qc")[k].querySelector("[data-k=text]");
  const mark = "ק" + Math.random().toString(36).slice(2, 6);
  return new Promise((done) => {
    const d = B.f.contentDocument;
    let t0 = 0;
    const seen = new MutationObserver(() => {
      if (d.body.innerHTML.indexOf(mark) < 0) return;
      seen.disconnect();
      requestAnimationFrame(() => requestAnimationFrame(() => done(performance.now() - t0 - 160)));
    });
    seen.observe(d.body, { childList: true, subtree: true, characterData: true });
    t0 = performance.now();
    el.value += mark;
    el.dispatchEvent(new InputEvent("input", { bubbles: true, inputType: "insertText", data: mark }));
  });
}

// 50 questions, each with a picture of its own (pics[i]) or none.
function picExam(id, pics) {
  const qs = [];
  for (let i = 0; i < 50; i++) {
    qs.push(Object.assign({ id: id + i, type: "mc", text: "שאלה מספר " + (i + 1) + " על המפה", points: 2,
      options: ["צפון", "דרום", "מזרח", "מערב"], correct: i % 4 }, pics ? { img: pics[i], imgw: 60 } : {}));
  }
  return Core.exam({ id, title: id, versions: 2, questions: qs, updated: 3 });
}

// In the page: 50 photographs of 1600 x 1200, each of its own colours, taken in as a teacher's are.
async function photographs() {
  const out = [];
  for (let k = 0; k < 50; k++) {
    const c = document.createElement("canvas");
    c.width = 1600; c.height = 1200;
    const g = c.getContext("2d");
    for (let i = 0; i < 400; i++) {
      g.fillStyle = "hsl(" + ((i * 37 + k * 7) % 360) + ",60%," + (30 + (i + k) % 50) + "%)";
      g.fillRect((i * 97 + k * 13) % 1600, (i * 53 + k * 29) % 1200, 40 + i % 200, 30 + i % 150);
    }
    const blob = await new Promise((r) => c.toBlob(r, "image/png"));
    out.push(await Picture.read(new File([blob], "map" + k + ".png")));
  }
  return out;
}

// In the page: a choice of version, from the click to the second animation frame after every
// picture in view has been decoded.
function choosePictures() {
  const f = document.getElementById("pvf"), pv = document.getElementById("pv");
  const radio = document.querySelector("#pvSeg input[value='1']:not(:checked)") || document.querySelector("#pvSeg input[value='0']");
  const twice = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  return twice().then(() => new Promise((done) => setTimeout(() => {
    const t0 = performance.now();
    radio.click();
    const area = pv.getBoundingClientRect(), box = f.getBoundingClientRect(), s = box.width / 794;
    const shown = [...f.contentDocument.images].filter((img) => {
      const b = img.getBoundingClientRect(), top = box.top + b.top * s, bottom = box.top + b.bottom * s;
      return bottom > area.top && top < area.bottom;
    });
    Promise.all(shown.map((img) => img.decode().catch(() => {}))).then(twice).then(() => done(performance.now() - t0));
  }, 0)));
}

async function pictures(browser, rounds, pics) {
  const app = await L.startApp({ accepted: true, data: { exams: [picExam("plain", null), picExam("pics", pics)], cur: "plain" } });
  try {
    const page = await L.openWindow(browser, app, { width: 1400, height: 900 });
    await page.waitForSelector("[data-q]");
    await L.sleep(800);
    const runs = { plain: [], pics: [], first: [] };
    for (let r = 0; r < 4; r++) {
      for (const id of ["plain", "pics"]) {
        await page.click("[data-e=" + id + "]");
        // The first drawing after opening the exam, whose pictures have no copies yet.
        if (id === "pics" && r === 0) { await L.sleep(300); runs.first.push(await page.evaluate(choosePictures)); }
        await L.sleep(1500);
        for (let i = 0; i < Math.ceil(rounds / 2); i++) { runs[id].push(await page.evaluate(choosePictures)); await L.sleep(150); }
      }
    }
    return runs;
  } finally {
    await app.stop();
  }
}

async function main() {
  const rounds = Math.max(3, +process.argv[2] || 15);
  const browser = await L.launch();
  const doc = { exams: [bigExam(200)], cur: "b" };
  const app = await L.startApp({ accepted: true, data: doc });
  try {
    const page = await L.openWindow(browser, app, { width: 1400, height: 900 });
    await page.waitForFunction(() => document.querySelectorAll(".qc").length === 200);
    await L.sleep(800);
    await page.evaluate((d) => { window.benchDoc = d; }, doc);
    const sizes = await page.evaluate(setUp);
    const runs = {};
    const modes = ["0", "1", "k"];
    const put = (what, m, ms) => {
      (runs[what + m] = runs[what + m] || []).push(ms[0]);
      (runs["all" + what + m] = runs["all" + what + m] || []).push(ms[1]);
    };
    // Each round draws every mode once in each way, in turn, so that noise from other work on the
    // machine falls on all of them alike.
    for (let i = 0; i < rounds; i++) {
      for (let j = 0; j < modes.length; j++) {
        const m = modes[(i + j) % modes.length];
        for (const what of ["preview", "whole", "floor"]) {
          put(what, m, await page.evaluate(draw, [what === "floor" ? "screen" : what, m]));
          await L.sleep(50);
        }
      }
    }
    // The same choices with the view at the foot of the sheet (each one from another view).
    for (let i = 0; i < rounds; i++) {
      for (const m of modes) { put("end", m, await page.evaluate(draw, ["end", m])); await L.sleep(50); }
    }
    // Typing in a question in view, and in one far below it.
    await page.evaluate(() => {
      const r = document.querySelector("#pvSeg input[value='0']");
      r.checked = true;
      r.dispatchEvent(new Event("change", { bubbles: true }));
    });
    await L.sleep(300);
    const typing = { near: [], far: [] };
    for (let i = 0; i < rounds; i++) {
      typing.near.push(await page.evaluate(type, 1));
      await L.sleep(250);
      typing.far.push(await page.evaluate(type, 150));
      await L.sleep(250);
    }
    const names = { "0": "version A", "1": "version B", k: "key" };
    console.log("Preview of 200 questions, change to the second animation frame (median of " + rounds + " runs each)");
    console.log("floor: the same frame showing one screen of the sheet (" + Object.values(sizes).map((n) => Math.round(n / 1024) + " KiB").join(", ") + ")");
    for (const m of modes) {
      const p = median(runs["preview" + m]), w = median(runs["whole" + m]), f = median(runs["floor" + m]);
      console.log(names[m].padEnd(10) + " preview " + p.toFixed(1).padStart(6) + " ms  " + (p / f).toFixed(2) + " × floor" +
        "   whole sheet " + w.toFixed(1).padStart(6) + " ms  " + (w / f).toFixed(2) + " ×   floor " + f.toFixed(1).padStart(5) + " ms" +
        (p <= 50 ? "   under 50 ms: ok" : "   under 50 ms: OVER") + "   (all of it in place at " + median(runs["allpreview" + m]).toFixed(1) + " ms)");
      const e = median(runs["end" + m]);
      console.log("".padEnd(10) + " scrolled to the end " + e.toFixed(1).padStart(6) + " ms  " + (e / f).toFixed(2) + " × floor" +
        (e <= 50 ? "   under 50 ms: ok" : "   under 50 ms: OVER") + "   (all of it in place at " + median(runs["allend" + m]).toFixed(1) + " ms)");
    }
    for (const [k, xs] of Object.entries(typing)) {
      console.log(("typing, question " + (k === "near" ? "2 (in view)" : "151 (out of view)")).padEnd(34) + median(xs).toFixed(1).padStart(6) +
        " ms after the 160 ms wait");
    }
    const pics = await page.evaluate(photographs);
    await app.stop();
    const p = await pictures(browser, rounds, pics);
    const a = median(p.plain), b = median(p.pics);
    console.log("50 questions, each with a 1600 px picture of its own (" + Math.round(pics.reduce((n, x) => n + x.length, 0) / 1048576) +
      " MiB as text), against none: a choice of version to the frame with the pictures in view decoded");
    console.log("without " + a.toFixed(1).padStart(6) + " ms   with " + b.toFixed(1).padStart(6) + " ms   " + (b / a).toFixed(2) + " ×" +
      (b / a <= 2 ? "   within 2×: ok" : "   within 2×: OVER") + "   (first drawing after opening it, copies not yet made: " +
      median(p.first).toFixed(1) + " ms)");
  } finally {
    await browser.close();
    await app.stop();
  }
}

main().catch((e) => { console.error(e); process.exit(1); });
