// The exam editor in the real program: saving while typing and on close, the list, the question
// cards with their rules, the limits, and the live preview in its three modes.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const L = require("./lib.js");
const Core = require(path.join(L.ROOT, "web", "core.js"));

function examWith(over) { return Core.exam(Object.assign({ title: "מבחן" }, over)); }


// The stored file is the fact waited for; the bound only ends a run that will never see it, and is
// wide because a closing window's last save reaches the program late on a loaded machine.
async function waitStored(app, probe, what) {
  return L.until(() => { const d = app.stored(); return d && probe(d) ? d : undefined; }, 15000, what);
}

const cardSel = (i) => "#qs > .qc:nth-child(" + (i + 1) + ")";

test("editing", async (t) => {
  const older = examWith({ id: "old1", title: "היסטוריה ישנה", cls: "ח׳", updated: 1000 });
  const newer = examWith({ id: "new1", title: "גאוגרפיה", subject: "מפות", cls: "ט׳", date: "2025-03-07", updated: 2000,
    questions: [{ type: "mc", text: "שאלה" }] });
  const app = await L.startApp({ accepted: true, data: { exams: [older, newer], cur: "old1", settings: { school: "", teacher: "" } } });
  const browser = await L.launch();
  t.after(async () => { await browser.close(); await app.stop(); });
  const page = await L.openWindow(browser, app);
  await page.waitForSelector("[data-f=title]");
  const stored = () => app.stored();

  await t.test("the list: newest first, details, search", async () => {
    const items = () => page.$$eval("#eList .eitem", (b) => b.map((x) => [x.getAttribute("data-e"), x.querySelector("b").textContent,
      x.querySelector("small").textContent, x.classList.contains("on")]));
    assert.deepEqual(await items(), [
      ["new1", "גאוגרפיה", "כיתה ט׳ · שאלה אחת · 7.3.2025", false],
      ["old1", "היסטוריה ישנה", "כיתה ח׳ · 0 שאלות", true],
    ]);
    await page.click("[data-e=new1]");
    await page.click("[data-e=old1]");
    assert.deepEqual((await items()).map((x) => x[0]), ["new1", "old1"], "opening an exam leaves the order as it was");
    const d = await waitStored(app, (d) => d.cur === "old1", "the open exam to be stored");
    assert.deepEqual(d.exams.map((e) => [e.id, e.updated]), [["old1", 1000], ["new1", 2000]],
      "opening an exam is no edit: its last-edited time stays");
    for (const [q, want] of [["ט׳", ["new1"]], ["מפות", ["new1"]], ["ישנה", ["old1"]], ["אין כזה", []]]) {
      await page.fill("#eQ", q);
      assert.deepEqual((await items()).map((x) => x[0]), want, "search " + q);
    }
    assert.equal(await page.textContent("#eList"), "אין מבחנים.");
    await page.fill("#eQ", "");
  });

  await t.test("typing is stored and never redraws the form", async () => {
    await page.click("[data-e=new1]");
    await page.click("[data-f=school]");
    await page.evaluate(() => { document.activeElement.marked = 1; });
    await page.keyboard.type("אורט");
    const typedAt = Date.now();
    const d = await waitStored(app, (d) => Core.byId(d.exams, "new1").school === "אורט", "the school to be stored");
    assert.ok(Date.now() - typedAt < 1500, "stored within about half a second");
    assert.equal(d.settings.school, "אורט", "the next new exam takes the school");
    assert.equal(await page.evaluate(() => document.activeElement.marked), 1, "the same field keeps the focus");

    await page.fill("[data-f=title]", "");
    await waitStored(app, (d) => Core.byId(d.exams, "new1").title === "מבחן", "an empty title stored as the default");
    assert.equal(await page.inputValue("[data-f=title]"), "", "the field itself stays empty");
    await page.fill("[data-f=title]", "גאוגרפיה");

    await page.click("#eNew");
    assert.equal(await page.inputValue("[data-f=school]"), "אורט");
    assert.equal(await page.inputValue("[data-f=date]"), Core.today());
    assert.deepEqual(await page.$$eval("[data-o]", (x) => x.map((i) => i.value)), ["", "", "", ""]);
  });

  await t.test("switches and numbers reach the exam clamped", async () => {
    await page.click("[data-e=new1]");
    await page.selectOption("[data-f=versions]", "1");
    await page.selectOption("[data-f=versions]", "2");
    await page.uncheck("[data-f=grade]");
    await page.fill("[data-f=minutes]", "700");
    await page.fill(cardSel(0) + " [data-k=points]", "150");
    const e = Core.byId((await waitStored(app, (d) => Core.byId(d.exams, "new1").minutes === 600 &&
      Core.byId(d.exams, "new1").questions[0].points === 100, "minutes and points")).exams, "new1");
    assert.deepEqual([e.versions, e.grade, e.minutes, e.questions[0].points], [2, false, 600, 100]);
    await page.locator("[data-f=minutes]").blur();
    assert.equal(await page.inputValue("[data-f=minutes]"), "600", "the field shows what was kept");
  });

  await t.test("a pasted 100,000-character text is cut to its limit", async () => {
    const big = "ש".repeat(100000);
    await page.click(cardSel(0) + " [data-k=text]");
    await page.keyboard.insertText(big);
    await page.click(cardSel(0) + " [data-o='0']");
    await page.keyboard.insertText(big);
    const q = (await waitStored(app, (d) => Core.byId(d.exams, "new1").questions[0].options[0].length > 0, "the paste")).exams
      .find((x) => x.id === "new1").questions[0];
    assert.equal(q.text.length, 2000);
    assert.equal(q.options[0].length, 300);
  });

  await t.test("options keep the right answer on its text", async () => {
    const e = () => Core.byId(stored().exams, "new1");
    const card = cardSel(0);
    for (let j = 0; j < 4; j++) await page.fill(card + " [data-o='" + j + "']", "ת" + j);
    const cases = [
      // [right option, option removed, the right text afterwards]
      [2, 1, "ת2"],
      [1, 1, "ת0"],
      [3, 0, "ת3"],
    ];
    for (const [right, removed, want] of cases) {
      await page.check(card + " [data-c='" + right + "']");
      assert.deepEqual(await page.$$eval(card + " .orow", (r) => r.map((x) => x.classList.contains("ok"))),
        [0, 1, 2, 3].map((j) => j === right), "the mark moves at once");
      await page.click(card + " [data-orm='" + removed + "']");
      const q = (await waitStored(app, (d) => Core.byId(d.exams, "new1").questions[0].options.length === 3, "the removal")).exams
        .find((x) => x.id === "new1").questions[0];
      assert.equal(q.options[q.correct], want, "right " + right + ", removed " + removed);
      assert.equal(await page.isChecked(card + " [data-c='" + q.correct + "']"), true);
      await page.click(card + " [data-oadd]");
      await page.fill(card + " [data-o='3']", "ת" + (9 - removed));
      await waitStored(app, (d) => Core.byId(d.exams, "new1").questions[0].options.length === 4, "the new option");
      // Rename so that each case starts from four distinct texts.
      for (let j = 0; j < 4; j++) await page.fill(card + " [data-o='" + j + "']", "ת" + j);
    }
    for (let n = 4; n < 8; n++) await page.click(card + " [data-oadd]");
    assert.equal(await page.$$eval(card + " [data-o]", (x) => x.length), 8);
    assert.equal(await page.$(card + " [data-oadd]"), null, "no add button at 8 options");
    while ((await page.$$(card + " [data-o]")).length > 2) await page.click(card + " [data-orm='0']");
    assert.deepEqual(await page.$$eval(card + " [data-orm]", (x) => x.map((b) => b.disabled)), [true, true]);
    await waitStored(app, () => e().questions[0].options.length === 2, "two options");
  });

  await t.test("type change keeps id, text and points, and switching back gives the rest back", async () => {
    const card = cardSel(0);
    const before = Core.byId(stored().exams, "new1").questions[0];
    await page.selectOption(card + " [data-k=type]", "match");
    assert.equal(await page.getAttribute(card + " [data-k=text]", "placeholder"), "הוראה, למשל: התאימו כל מושג להסבר שלו");
    assert.equal(await page.evaluate(() => document.activeElement.getAttribute("data-k")), "type");
    // Pairs: two at least, twelve at most.
    for (let n = 3; n < 12; n++) await page.click(card + " [data-padd]");
    assert.equal(await page.$(card + " [data-padd]"), null);
    await page.fill(card + " [data-p='11'][data-s='1']", "ימין 12");
    while ((await page.$$(card + " [data-prm]")).length > 2) await page.click(card + " [data-prm='0']");
    assert.deepEqual(await page.$$eval(card + " [data-prm]", (x) => x.map((b) => b.disabled)), [true, true]);
    const asMatch = (await waitStored(app, (d) => Core.byId(d.exams, "new1").questions[0].type === "match", "as matching"))
      .exams.find((x) => x.id === "new1").questions[0];
    assert.deepEqual(Object.keys(asMatch), ["id", "type", "text", "points", "pairs"], "the stored record holds its own type's members");
    await page.selectOption(card + " [data-k=type]", "mc");
    const q = (await waitStored(app, (d) => Core.byId(d.exams, "new1").questions[0].type === "mc",
      "back to mc")).exams.find((x) => x.id === "new1").questions[0];
    assert.deepEqual(q, before, "the options and the right answer come back");
    await page.selectOption(card + " [data-k=type]", "tf");
    await page.check(card + " [data-tf='0']");
    await waitStored(app, (d) => Core.byId(d.exams, "new1").questions[0].correct === false, "true/false answer");
  });

  await t.test("questions: add, move, duplicate, delete, total badge and spread", async () => {
    for (const k of ["fill", "open", "mc"]) await page.click("[data-add=" + k + "]");
    assert.equal(await page.evaluate(() => document.activeElement.closest(".qc") === document.querySelector("#qs > .qc:last-child")), true,
      "the new card's text has the focus");
    const types = async () => Core.byId((await L.saved(page, app)).exams, "new1").questions.map((q) => q.type);
    assert.deepEqual(await types(), ["tf", "fill", "open", "mc"]);
    assert.equal(await page.isDisabled(cardSel(0) + " [data-mv='-1']"), true);
    assert.equal(await page.isDisabled(cardSel(3) + " [data-mv='1']"), true);
    await page.click(cardSel(0) + " [data-mv='1']");
    await page.click(cardSel(3) + " [data-dup]");
    await page.click(cardSel(2) + " [data-del]");
    assert.equal(await page.isVisible("#askDlg"), false, "a question goes without asking");
    assert.deepEqual(await types(), ["fill", "tf", "mc", "mc"]);
    const qs = Core.byId(stored().exams, "new1").questions;
    assert.notEqual(qs[2].id, qs[3].id);

    const badge = () => page.$eval(".tot", (b) => [b.textContent, b.classList.contains("bad")]);
    for (const [pts, want] of [[[25, 25, 25, 25], false], [[25, 25, 25, 24], true], [[25, 25, 25, 26], true]]) {
      for (let i = 0; i < 4; i++) await page.fill(cardSel(i) + " [data-k=points]", String(pts[i]));
      const sum = pts.reduce((a, b) => a + b);
      assert.deepEqual(await badge(), ["4 שאלות · " + sum + " נקודות", want], "points " + pts);
    }
    await page.click(cardSel(0) + " [data-dup]");
    await page.click("#qSpread");
    assert.deepEqual(await badge(), ["5 שאלות · 100 נקודות", false]);
    assert.deepEqual(await page.$$eval("[data-k=points]", (x) => x.map((i) => i.value)), ["20", "20", "20", "20", "20"]);
  });

  await t.test("exams: duplicate and delete", async () => {
    await page.click("#eDup");
    assert.equal(await page.textContent("#toastText"), L.Texts.copied);
    const d = await waitStored(app, (d) => d.exams.length === 4, "the copy");
    const src = Core.byId(d.exams, "new1"), copy = Core.byId(d.exams, d.cur);
    assert.equal(copy.title, src.title + " (עותק)");
    assert.notEqual(copy.id, src.id);
    assert.deepEqual(copy.questions.map((q) => q.text), src.questions.map((q) => q.text));
    assert.equal(copy.questions.some((q) => src.questions.some((s) => s.id === q.id)), false, "every question has a new id");

    await page.click("#eDel");
    assert.equal(await page.textContent("#askText"), "״" + copy.title + "״ עם 5 שאלות יימחק.");
    await page.click("#askDlg >> text=ביטול");
    assert.equal(stored().exams.length, 4);
    for (let n = 4; n > 0; n--) {
      await page.click("#eDel");
      await page.click("#askYes");
      await waitStored(app, (d) => d.exams.length === n - 1, "deletion " + n);
    }
    assert.equal(stored().cur, "");
    assert.equal(await page.textContent("#editor .big"), "עוד אין מבחנים");
    assert.equal(await page.isHidden("#pvf"), true);
  });

  await t.test("closing the window right after a keystroke still stores it", async () => {
    await page.click("#e1");
    await page.keyboard.type("נשמר בסגירה");
    await page.close({ runBeforeUnload: true });
    await waitStored(app, (d) => d.exams.some((e) => e.title === "נשמר בסגירה"), "the last keystroke");
  });
  assert.deepEqual(page.errors, []);
});

test("hostile text stays text", async (t) => {
  const evil = "<img src=x onerror=\"window.hacked=1\">\"'&";
  const e = examWith({ id: "x\"><b>", title: evil, cls: evil, questions: [
    { id: "q\"'<", type: "mc", text: evil, options: [evil, "b"] }, { type: "match", pairs: [[evil, evil]] }] });
  const app = await L.startApp({ accepted: true, data: { exams: [e], cur: e.id } });
  const browser = await L.launch();
  t.after(async () => { await browser.close(); await app.stop(); });
  const page = await L.openWindow(browser, app);
  await page.waitForSelector("[data-f=title]");
  await L.previewText(page, "onerror");
  assert.equal(await page.evaluate(() => window.hacked), undefined);
  assert.equal(await page.inputValue("[data-f=title]"), evil);
  assert.equal(await page.textContent("#eList b"), evil);
  assert.equal(await page.getAttribute("#eList .eitem", "data-e"), e.id);
  assert.equal(await page.getAttribute(".qc", "data-q"), "q\"'<");
  assert.equal(await page.getAttribute("[data-c='0']", "name"), "c_q\"'<");
  assert.equal(await page.inputValue("[data-p='0'][data-s='1']"), evil);
  assert.equal(await page.$$eval("img[src=x]", (x) => x.length), 0);
  // Typing in a card whose id holds quotes still finds its question.
  await page.fill("[data-o='1']", "בטוח");
  await waitStored(app, (d) => d.exams[0].questions[0].options[1] === "בטוח", "the option");
});

test("limits say so instead of adding", async (t) => {
  const full = examWith({ id: "full", questions: Array.from({ length: 200 }, (_, i) => ({ type: "tf", text: "ש" + i })) });
  const app = await L.startApp({ accepted: true, data: { exams: [full], cur: "full" } });
  const browser = await L.launch();
  t.after(async () => { await browser.close(); await app.stop(); });
  const page = await L.openWindow(browser, app);
  await page.waitForSelector("[data-f=title]");
  await page.click("[data-add=mc]");
  assert.match(await page.textContent("#toastText"), /200/);
  await page.click(cardSel(0) + " [data-dup]");
  assert.equal(await page.$$eval(".qc", (x) => x.length), 200);
  await page.click(cardSel(199) + " [data-del]");
  await page.click("[data-add=open]");
  await waitStored(app, (d) => d.exams[0].questions.length === 200 && d.exams[0].questions[199].type === "open", "room for one");
});

test("preview modes and the finished page", async (t) => {
  const app = await L.startApp({ accepted: true });
  const browser = await L.launch();
  t.after(async () => { await browser.close(); await app.stop(); });
  const page = await L.openWindow(browser, app, { width: 1400, height: 900 });
  await page.click("#e2");
  await page.waitForSelector("[data-f=title]");

  const frameHas = (sel) => page.frameLocator("#pvf").locator(sel).count();
  // [mode, a text it shows, its sheets, whether the credit line shows]
  const modes = [
    ["0", "גרסה א׳", 1, false],
    ["1", "גרסה ב׳", 1, true],
    ["k", "מפתח תשובות", 2, true],
  ];
  for (const [mode, want, n, credit] of modes) {
    await page.click("#pvSeg label:has(input[value='" + mode + "'])");
    const text = await L.previewText(page, want);
    assert.equal(await frameHas(".pg"), n, "sheets in mode " + mode);
    if (mode === "k") assert.ok(text.includes("גרסה א׳") && text.includes("גרסה ב׳"), "the keys of both versions");
    else assert.equal(await frameHas(".key"), 0);
    // The credit line follows the last sheet of the set only.
    assert.equal(await frameHas(".cr"), credit ? 1 : 0, "credit in mode " + mode);
    await L.sleep(150);
    await L.shot(page, "preview-" + (mode === "k" ? "key" : mode === "0" ? "a" : "b"));
  }
  // The frame shows the sheet scaled to fit, from its top right corner.
  const fit = await page.evaluate(() => {
    const f = document.getElementById("pvf"), r = f.getBoundingClientRect(), pv = document.getElementById("pv").getBoundingClientRect();
    return { right: Math.round(pv.right - r.right), width: Math.round(r.width), pv: Math.round(pv.width),
      sideways: document.getElementById("pv").scrollWidth > document.getElementById("pv").clientWidth };
  });
  assert.equal(fit.right, 12);
  assert.ok(fit.width <= fit.pv - 24 + 1, JSON.stringify(fit));
  assert.equal(fit.sideways, false);

  // A one-version exam shows version B with its tag when asked.
  await page.selectOption("[data-f=versions]", "1");
  await page.click("#pvSeg label:has(input[value='1'])");
  await L.previewText(page, "גרסה ב׳");
  await page.click("#pvSeg label:has(input[value='0'])");
  const a = await L.previewText(page, "בהצלחה!");
  assert.equal(a.includes("גרסה א׳"), false, "one version, no tag");
  assert.equal(await frameHas(".cr"), 1, "a single sheet is the last one");

  // Typing reaches the preview after a pause.
  await page.click(cardSel(0) + " [data-k=text]");
  await page.keyboard.type(" מילה-בדיקה");
  await L.previewText(page, "מילה-בדיקה");
  await page.selectOption("[data-f=versions]", "2");
  await page.evaluate(() => window.scrollTo(0, 0));
  await L.shot(page, "editor-sample");
  await L.shot(page, "editor-sample-full", true);
  const drawn = await L.drawn(page);
  await page.setViewportSize({ width: 1920, height: 1080 });
  await L.redrawn(page, drawn);
  await L.shot(page, "editor-sample-wide");
  assert.deepEqual(page.errors, []);
});

test("everything is there after a new start", async (t) => {
  const first = await L.startApp({ accepted: true });
  let browser = await L.launch();
  let page = await L.openWindow(browser, first);
  await page.click("#e2");
  await page.waitForSelector("[data-f=title]");
  await page.fill("[data-f=teacher]", "המורה החדשה");
  await page.fill(cardSel(4) + " [data-k=answer]", "תשובה חדשה");
  // The window's last save goes out as it closes; the browser is closed only once it has come,
  // since closing the browser would drop a request still on its way.
  const closed = new Promise((resolve) => page.once("close", resolve));
  await page.close({ runBeforeUnload: true });
  await closed;
  await waitStored(first, (d) => d.exams[0].teacher === "המורה החדשה" && d.exams[0].questions[4].answer === "תשובה חדשה", "the edits");
  await browser.close();
  await first.stop(true);

  const again = await L.startApp({ home: first.home });
  browser = await L.launch();
  t.after(async () => { await browser.close(); await again.stop(); });
  page = await L.openWindow(browser, again);
  await page.waitForSelector("[data-f=title]");
  assert.equal(await page.isVisible("#about"), false, "the terms were accepted once");
  assert.equal(await page.inputValue("[data-f=teacher]"), "המורה החדשה");
  assert.equal(await page.inputValue(cardSel(4) + " [data-k=answer]"), "תשובה חדשה");
  assert.equal(await page.$$eval(".qc", (x) => x.length), 7);
});

test("nothing is stored while the stored document has not arrived", async (t) => {
  const e = examWith({ id: "keep", title: "נשמר" });
  const app = await L.startApp({ accepted: true, data: { exams: [e], cur: e.id } });
  const before = fs.readFileSync(app.dataFile, "utf8");
  const browser = await L.launch();
  t.after(async () => { await browser.close(); await app.stop(); });
  const page = await (await browser.newContext()).newPage();
  await page.route("**/api/state", (route) => route.abort());
  await page.goto(app.url);
  await page.click("#eNew");
  await page.keyboard.type("חדש");
  await L.saved(page, app);
  assert.equal(fs.readFileSync(app.dataFile, "utf8"), before, "the stored exams were replaced by an empty stand-in");
});

test("a document with pictures is stored byte for byte as the page holds it, through every change of its pictures", async (t) => {
  const e = examWith({ id: "pics", title: "תמונות", questions: [
    { type: "open", text: "ראשונה" }, { type: "mc", text: "שנייה", options: ["א", "ב", "ג"], correct: 0 }, { type: "open", text: "שלישית" },
  ] });
  const app = await L.startApp({ accepted: true, data: { exams: [e, examWith({ id: "other", title: "בלי תמונות" })], cur: e.id } });
  const browser = await L.launch();
  t.after(async () => { await browser.close(); await app.stop(); });
  const page = await L.openWindow(browser, app);
  await page.waitForSelector(cardSel(2) + " [data-k=text]");
  // Pictures of noise, each its own, large and small (a small one goes with the text).
  await page.evaluate(() => {
    const pic = (side, k) => {
      const c = document.createElement("canvas");
      c.width = c.height = side;
      const g = c.getContext("2d"), img = g.createImageData(side, side);
      let seed = k;
      for (let i = 0; i < img.data.length; i++) { seed = (seed * 1103515245 + 12345) & 0x7fffffff; img.data[i] = i % 4 === 3 ? 255 : seed >> 23; }
      g.putImageData(img, 0, 0);
      return c.toDataURL("image/png");
    };
    window.pics = [pic(60, 1), pic(64, 2), pic(70, 3), pic(4, 4)];
  });
  const bytes = () => fs.readFileSync(app.dataFile, "utf8");
  // Changes the open exam's pictures as change(questions, pictures) does, stores it and compares.
  const step = async (what, change, pictured = true) => {
    const want = await page.evaluate(async (change) => {
      const e = Doc.cur();
      new Function("Q", "P", change)(e.questions, window.pics);
      Doc.touch(e);
      Doc.save(true);
      return [JSON.stringify(Editor.D), Doc.size()];
    }, change).then(([text, size]) => {
      assert.equal(size, text.length, what + ": the size the page gives");
      return text;
    });
    await L.saved(page);
    assert.equal(bytes(), want, what);
    assert.equal(want.length > 20000, pictured, what + ": the document holds its pictures or none");
  };
  await step("pictures put on questions and options", "Q[0].img = P[0]; Q[1].oimg = [P[1], '', P[3]]; Q[2].img = P[2];");
  await step("a picture moved and another put twice", "Q[2].img = P[0]; Q[0].img = P[1];");
  // A text that looks like what a picture stands for in the page stays text.
  await step("a text that copies the look of a stand-in", "Q[0].text = '\"\\uE000x:0\"' + P[0].slice(0, 50);");
  // A key typed in the form: the pictures stay, and the text is what the teacher typed.
  await page.click(cardSel(2) + " [data-k=text]");
  await page.keyboard.type("ה");
  await L.saved(page, app);
  assert.equal(bytes(), await page.evaluate(() => JSON.stringify(Editor.D)), "a key typed");
  assert.equal(app.stored().exams[0].questions[2].text, "שלישיתה");
  await step("pictures taken off", "delete Q[0].img; delete Q[1].oimg; delete Q[2].img;", false);
  assert.deepEqual(page.errors, []);
});
