// Pasted exams in English and Arabic through the real program's import: the review labels their
// options with the letters of their language, and they come in as exams of that language.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const path = require("node:path");
const L = require("./lib.js");
const Core = require(path.join(L.ROOT, "web", "core.js"));

test("pasted English and Arabic exams come in as exams of their language", { timeout: 120000 }, async (t) => {
  const app = await L.startApp({ accepted: true, data: {
    exams: [Core.exam({ id: "e0", title: "מבחן", questions: [Core.q({ type: "tf", text: "שאלה" })] })], cur: "e0",
    settings: { school: "", teacher: "" } } });
  const browser = await L.launch();
  t.after(async () => { await browser.close(); await app.stop(); });
  const page = await L.openWindow(browser, app);
  await page.waitForSelector("[data-f=title]");

  const cases = [
    { lang: "en", text: "Animals\nQuestion 1\nWhich animal gives milk?\na. cat  b. dog  c. cow  d. hen\nAnswers: 1-c",
      labels: ["a.", "b.", "c.", "d."], options: ["cat", "dog", "cow", "hen"], correct: 2 },
    { lang: "ar", text: "الحيوانات\nالسؤال 1\nأي حيوان يعطي الحليب؟\nأ) قط ب) كلب ج) بقرة د) دجاجة\nالإجابات\n1. ج",
      labels: ["أ.", "ب.", "ج.", "د."], options: ["قط", "كلب", "بقرة", "دجاجة"], correct: 2 },
  ];
  for (const c of cases) {
    const had = app.stored().exams.length;
    await page.click("#impBtn");
    await page.waitForSelector("#impDlg:not([hidden])");
    await page.fill("#impText", c.text);
    await page.click("#impRead");
    await page.waitForSelector("#impRev:not([hidden])");
    assert.deepEqual(await page.$$eval("[data-i='0'] .iparts label b", (b) => b.map((x) => x.textContent)), c.labels, c.lang);
    assert.ok(await page.isChecked(`[data-i='0'] [data-c='${c.correct}']`), c.lang + ": the key's answer is picked");
    await page.click("#impNew");
    const d = await L.until(() => { const x = app.stored(); return x && x.exams.length === had + 1 ? x : undefined; }, 5000, "the new exam");
    const e = d.exams[had];
    assert.equal(e.lang, c.lang);
    assert.equal(e.title, c.text.split("\n")[0]);
    assert.deepEqual([e.questions[0].options, e.questions[0].correct], [c.options, c.correct], c.lang);
  }
});
