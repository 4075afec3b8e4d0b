// The editor's preview of a long exam, which lays out only the part of the sheet near its view:
// scrolled to its end it shows the last question and its number, in each version and in the key;
// the key comes in groups of rows that line up as one table; typing redraws only its question;
// pictures are drawn from copies at the size they are shown.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const path = require("node:path");
const L = require("./lib.js");
const Core = require(path.join(L.ROOT, "web", "core.js"));

const { KINDS } = L;

// 200 questions of every kind, some with long texts that wrap, and two versions.
function longExam() {
  const qs = [];
  for (let i = 0; i < 200; i++) {
    const long = i % 7 === 3 ? " ובה גם משפט נוסף וארוך שממשיך עוד ועוד כדי שהשאלה תתפרש על פני שתי שורות ואולי יותר" : "";
    qs.push(Object.assign({ text: "שאלה מספר " + (i + 1) + " על נושא כלשהו" + long, points: 0.5 }, KINDS[i % 5]));
  }
  return Core.exam({ id: "long", title: "מבחן ארוך", versions: 2, questions: qs, updated: 7 });
}

// In the page: scrolls the preview area to its end until the sheet's height stays put (questions
// take their own height as they come into view), then gives what the view shows at its foot:
// the element drawn at each of a few points above the area's bottom edge, and the last question
// number with whether it is drawn inside the visible area.
async function atEnd(page) {
  return page.evaluate(async () => {
    const pv = document.getElementById("pv"), f = document.getElementById("pvf");
    const frames = (n) => new Promise((r) => { const go = () => (n-- ? requestAnimationFrame(go) : r()); go(); });
    let last = -1;
    for (let i = 0; i < 40; i++) {
      pv.scrollTop = pv.scrollHeight;
      await frames(3);
      if (pv.scrollHeight === last && pv.scrollTop + pv.clientHeight >= pv.scrollHeight - 1) break;
      last = pv.scrollHeight;
    }
    await new Promise((r) => setTimeout(r, 300));
    await frames(2);
    const d = f.contentDocument, area = pv.getBoundingClientRect(), box = f.getBoundingClientRect();
    const s = box.width / 794;
    // A point of the page in the frame's own pixels.
    const inFrame = (x, y) => [(x - box.left) / s, (y - box.top) / s];
    const nos = [...d.querySelectorAll(".qq .no, .kg tbody tr td:first-child")];
    const no = nos[nos.length - 1];
    const r = no.getBoundingClientRect();
    const px = box.left + (r.left + r.width / 2) * s, py = box.top + (r.top + r.height / 2) * s;
    const [fx, fy] = inFrame(px, py);
    const hit = d.elementFromPoint(fx, fy);
    return {
      number: no.textContent,
      inArea: py > area.top && py < area.bottom && px > area.left && px < area.right,
      hit: hit === no || no.contains(hit),
      end: d.body.innerText.includes("בהצלחה!"),
      waiting: d.querySelectorAll(".pvs").length,
    };
  });
}

async function choose(page, mode) {
  await page.click("#pvSeg input[value='" + mode + "']", { force: true });
  await L.sleep(400);
}

test("the preview of a 200-question exam", { timeout: 180000 }, async (t) => {
  const app = await L.startApp({ accepted: true, data: { exams: [longExam()], cur: "long" } });
  const browser = await L.launch();
  t.after(async () => { await browser.close(); await app.stop(); });
  const page = await L.openWindow(browser, app, { width: 1400, height: 900 });
  await page.waitForFunction(() => document.querySelectorAll(".qc").length === 200);
  await L.previewText(page, "מבחן ארוך");

  await t.test("scrolled to its end, it shows the last question and its number", async () => {
    const cases = [
      // [mode, the last number drawn, the closing line there]
      ["0", "200.", true],
      ["1", "200.", true],
      ["k", "200", false],
      ["0", "200.", true],
    ];
    for (const [mode, number, end] of cases) {
      // Each choice is made while the view stands at the end of the sheet before it.
      await choose(page, mode);
      const got = await atEnd(page);
      assert.equal(got.number, number, mode + ": the last number");
      assert.ok(got.inArea, mode + ": the last number is inside the visible area");
      assert.ok(got.hit, mode + ": the last number is drawn where it stands");
      assert.equal(got.waiting, 0, mode + ": no part of the sheet is still waiting");
      if (end) assert.ok(got.end, mode + ": the closing line");
    }
    await L.shot(page, "preview-end");
  });

  await t.test("every question holds about the height it takes once drawn", async () => {
    // Out of view a question holds a guessed height; a guess far off would make the sheet jump
    // as the teacher scrolls it.
    const [guess, real] = await page.evaluate(() => {
      const d = document.getElementById("pvf").contentDocument, qq = [...d.querySelectorAll(".qq")];
      const g = qq.reduce((a, q) => a + parseFloat(/auto (\d+)px/.exec(q.getAttribute("style"))[1]), 0);
      qq.forEach((q) => { q.style.contentVisibility = "visible"; });
      const r = qq.reduce((a, q) => a + q.getBoundingClientRect().height, 0);
      qq.forEach((q) => { q.style.contentVisibility = ""; });
      return [g, r];
    });
    assert.ok(Math.abs(guess - real) / real < 0.05, "guessed " + guess + " px, drawn " + real + " px");
  });

  await t.test("the key comes in groups of rows that line up as one table", async () => {
    await choose(page, "k");
    await page.evaluate(() => { document.getElementById("pv").scrollTop = 0; });
    await L.sleep(400);
    const keys = await page.evaluate(() => {
      const d = document.getElementById("pvf").contentDocument;
      return [...d.querySelectorAll(".pg")].map((pg) => {
        const groups = [...pg.querySelectorAll(".kg")];
        groups.forEach((g) => { g.style.contentVisibility = "visible"; });
        const out = {
          heads: pg.querySelectorAll("thead").length,
          sizes: groups.map((g) => g.querySelectorAll("tbody tr").length),
          numbers: [...pg.querySelectorAll("tbody tr td:first-child")].map((td) => +td.textContent),
          // The left edge of each column in the first row of each group.
          edges: groups.map((g) => [...g.querySelector("tbody tr").children].map((td) => Math.round(td.getBoundingClientRect().left))),
        };
        groups.forEach((g) => { g.style.contentVisibility = ""; });
        return out;
      });
    });
    assert.equal(keys.length, 2, "both versions' keys");
    for (const k of keys) {
      assert.equal(k.heads, 1, "one head row");
      assert.ok(k.sizes.length > 1 && Math.max(...k.sizes) <= 16, "groups of rows: " + k.sizes);
      assert.deepEqual(k.numbers, Array.from({ length: 200 }, (_, i) => i + 1));
      for (const e of k.edges) assert.deepEqual(e, k.edges[0], "the columns of every group line up");
    }
  });

  await t.test("typing redraws only the question typed in", async () => {
    await choose(page, "0");
    const kept = await page.evaluate(async () => {
      const d = document.getElementById("pvf").contentDocument;
      const before = [...d.querySelectorAll(".qq")];
      before.forEach((q, i) => { q.dataset.was = i; });
      const el = document.querySelectorAll(".qc")[150].querySelector("[data-k=text]");
      el.value += " נוסף";
      el.dispatchEvent(new InputEvent("input", { bubbles: true, inputType: "insertText", data: " נוסף" }));
      await new Promise((r) => setTimeout(r, 500));
      const after = [...d.querySelectorAll(".qq")];
      return { n: after.length, fresh: after.map((q, i) => (q.dataset.was === String(i) ? -1 : i)).filter((i) => i >= 0),
        text: after[150].querySelector(".tx").textContent };
    });
    assert.equal(kept.n, 200);
    assert.deepEqual(kept.fresh, [150], "only question 151 is drawn again");
    assert.match(kept.text, /נוסף$/);
  });
  assert.deepEqual(page.errors, []);
});

test("the preview draws pictures at the size they are shown", { timeout: 120000 }, async (t) => {
  const browser = await L.launch();
  let app = await L.startApp({ accepted: true, data: { exams: [], cur: null } });
  t.after(async () => { await browser.close(); await app.stop(); });
  let page = await L.openWindow(browser, app, { width: 1400, height: 900 });
  // Three photographs of 1600 x 1200, each of its own colours.
  const pics = await page.evaluate(() => [0, 1, 2].map((k) => {
    const c = document.createElement("canvas");
    c.width = 1600; c.height = 1200;
    const g = c.getContext("2d");
    for (let i = 0; i < 200; i++) {
      g.fillStyle = "hsl(" + ((i * 37 + k * 120) % 360) + ",60%," + (30 + i % 50) + "%)";
      g.fillRect((i * 97) % 1600, (i * 53) % 1200, 40 + i % 200, 30 + i % 150);
    }
    return c.toDataURL("image/jpeg", 0.8);
  }));
  await app.stop();
  const qs = pics.map((img, i) => ({ id: "p" + i, type: "open", text: "שאלה עם תמונה " + (i + 1), img, imgw: 40 + 20 * i }));
  app = await L.startApp({ accepted: true, data: { exams: [Core.exam({ id: "pics", title: "מפות", versions: 2, questions: qs })], cur: "pics" } });
  page = await L.openWindow(browser, app, { width: 1400, height: 900 });
  await L.previewText(page, "שאלה עם תמונה 3");
  const look = () => page.evaluate(async () => {
    const d = document.getElementById("pvf").contentDocument;
    await new Promise((r) => setTimeout(r, 1500));
    const imgs = [...d.querySelectorAll(".qi img")];
    await Promise.all(imgs.map((i) => i.decode().catch(() => {})));
    return imgs.map((i) => {
      const r = i.getBoundingClientRect();
      return { text: i.closest(".qq").querySelector(".tx").textContent, src: i.src, natural: [i.naturalWidth, i.naturalHeight],
        shown: [r.width, r.height], dpr: devicePixelRatio };
    });
  });
  const a = await look();
  assert.equal(a.length, 3);
  for (const x of a) {
    assert.ok(/^blob:/.test(x.src), x.text + ": from an address of the page, not the picture's data");
    assert.ok(x.natural[0] > 0 && x.natural[0] < 1600, x.text + ": a copy, not the 1600 px picture: " + x.natural);
    assert.ok(x.natural[0] <= Math.ceil(x.shown[0] * x.dpr * 1.25) && x.natural[0] >= Math.floor(x.shown[0] * x.dpr * 0.9),
      x.text + ": the copy is about as wide as it is shown: " + x.natural + " for " + x.shown);
    assert.ok(Math.abs(x.shown[1] / x.shown[0] - 0.75) < 0.01, x.text + ": its own shape: " + x.shown);
  }
  await page.click("#pvSeg input[value='1']", { force: true });
  const b = await look();
  const by = (list) => Object.fromEntries(list.map((x) => [x.text, x.src]));
  assert.deepEqual(by(b), by(a), "version B draws each picture from the same copy");
  // The stored exam keeps the pictures themselves, which the print and Word take.
  assert.deepEqual((await L.saved(page, app)).exams[0].questions.map((q) => q.img), pics);
  assert.deepEqual(page.errors, []);
});

test("the formulas of a long exam are typeset all down the sheet", { timeout: 120000 }, async (t) => {
  const qs = Array.from({ length: 60 }, (_, i) => ({ id: "f" + i, type: "open", text: "חשבו את $x^" + (i + 2) + "$ כאשר x=2", rich: true }));
  const app = await L.startApp({ accepted: true, data: { exams: [Core.exam({ id: "fx", title: "חזקות", questions: qs })], cur: "fx" } });
  const browser = await L.launch();
  t.after(async () => { await browser.close(); await app.stop(); });
  const page = await L.openWindow(browser, app, { width: 1400, height: 900 });
  await L.previewText(page, "חזקות");
  const left = () => page.evaluate(() => {
    const d = document.getElementById("pvf").contentDocument;
    return [d.querySelectorAll(".fx").length, d.querySelectorAll(".fx.done:not(.src) mjx-container").length];
  });
  // First while the typesetter loads, then drawn again (version B) once it is there.
  for (const mode of ["0", "1"]) {
    await page.click("#pvSeg input[value='" + mode + "']", { force: true });
    const [n, done] = await L.until(async () => { const x = await left(); return x[0] === 60 && x[1] === 60 ? x : undefined; }, 15000,
      "every formula typeset").catch(async () => left());
    assert.deepEqual([n, done], [60, 60], mode + ": formulas on the sheet, and typeset");
  }
  assert.deepEqual(page.errors, []);
});
