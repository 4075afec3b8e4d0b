// An accessibility scan with axe-core of the real program in each state a teacher meets: the
// editor, the print, backup and about dialogs, the delete question, and the print page. Any
// violation of serious or critical impact fails; the rest are written to the test output.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const L = require("./lib.js");
const Core = require(path.join(L.ROOT, "web", "core.js"));

const AXE = fs.readFileSync(require.resolve("axe-core/axe.min.js"), "utf8");

async function scan(page, frame) {
  const where = frame || page;
  await where.evaluate(AXE);
  return where.evaluate(async () => {
    const r = await window.axe.run(document, { resultTypes: ["violations"] });
    return r.violations.map((v) => ({ id: v.id, impact: v.impact, help: v.help,
      nodes: v.nodes.slice(0, 5).map((n) => n.target.join(" ")) }));
  });
}

test("no serious or critical accessibility violation", { timeout: 240000 }, async (t) => {
  const sample = Core.sample();
  const e = sample.exams[0];
  e.questions.push(Core.q({ type: "match", text: "התאימו", pairs: [["1", "א"], ["2", "ב"], ["3", "ג"]] }));
  const app = await L.startApp({ accepted: true, data: sample });
  const browser = await L.launch();
  t.after(async () => { await browser.close(); await app.stop(); });
  const page = await L.openWindow(browser, app);
  await page.waitForSelector("[data-f=title]");
  await L.previewText(page, "בהצלחה");
  const report = {};

  const states = [
    ["editor", async () => {}],
    ["print dialog", async () => { await page.click("#prBtn"); await page.waitForSelector("#prDlg:not([hidden])"); }],
    ["backup dialog", async () => { await page.click("#bkBtn"); await page.click("#bkAuto"); await page.waitForSelector("#bkList:not([hidden])"); }],
    ["Word dialog", async () => { await page.click("#wordBtn"); await page.waitForSelector("#wdDlg:not([hidden])"); }],
    ["delete question", async () => { await page.click("#eDel"); await page.waitForSelector("#askDlg:not([hidden])"); }],
    ["about", async () => { await page.click("#aboutBtn"); await page.waitForSelector("#about:not([hidden])"); }],
    ["narrow window with the exam list open", async () => {
      await page.setViewportSize({ width: 1000, height: 800 });
      await page.click("#listBtn");
      await page.waitForSelector("#side.open");
    }],
  ];
  for (const [name, open] of states) {
    await t.test(name, async () => {
      await open();
      await L.sleep(100);
      const found = await scan(page);
      report[name] = found;
      const bad = found.filter((v) => v.impact === "serious" || v.impact === "critical");
      assert.deepEqual(bad, [], name);
      await page.keyboard.press("Escape");
      await page.keyboard.press("Escape");
    });
  }

  await t.test("print page", async () => {
    const r = await fetch(app.url + "api/print", { method: "POST", headers: { "X-Token": app.token, "Content-Type": "application/json" },
      body: JSON.stringify({ data: { exam: e, parts: ["exam", "key"], copies: 1 }, parts: [] }) });
    assert.equal(r.status, 200);
    const url = await L.until(() => {
      const m = /--app=(\S*\/kit\?auto=1&job=[0-9a-f]+)/.exec(fs.readFileSync(app.edgeLog, "utf8"));
      return m ? m[1].replace("auto=1&", "") : undefined;
    }, 5000, "the print window");
    const kit = await browser.newPage();
    await kit.goto(url);
    const found = await scan(kit);
    report["print page"] = found;
    assert.deepEqual(found.filter((v) => v.impact === "serious" || v.impact === "critical"), []);
    assert.ok(!found.some((v) => v.id === "landmark-one-main"), "the print page has its main landmark");
    await kit.close();
  });
  fs.mkdirSync(L.OUT, { recursive: true });
  fs.writeFileSync(path.join(L.OUT, "axe.json"), JSON.stringify(report, null, 1));
  assert.deepEqual(page.errors, []);
});
