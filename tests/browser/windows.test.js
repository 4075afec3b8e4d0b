// Two windows of one copy editing at once lose nothing: each keeps in step with what the other
// stored, an exam both changed is kept twice; and a window whose program has gone keeps its
// document aside for the next window of the program started again on the same home.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const L = require("./lib.js");
const Core = require(path.join(L.ROOT, "web", "core.js"));
const T = L.Texts;

const exam = (id) => Core.exam({ id, title: "מבחן " + id, updated: 1000, questions: [{ id: "q" + id, type: "open", text: id }] });
const field = (id) => ".qc[data-q=q" + id + "] textarea[data-k=text]";

// Gives the stored document's revision as the program names it.
async function storedRev(app) {
  const r = await fetch(app.url + "api/state", { headers: { "X-Token": app.token } });
  await r.text();
  return r.headers.get("x-rev");
}

// Waits until every window has stored all it holds and holds the stored document's revision.
async function inStep(app, pages) {
  return L.until(async () => {
    for (const p of pages) await L.saved(p);
    const rev = await storedRev(app);
    const revs = await Promise.all(pages.map((p) => p.evaluate(() => [document.documentElement.dataset.rev,
      document.documentElement.dataset.pending])));
    return revs.every(([r, n]) => r === rev && n === "0") ? app.stored() : undefined;
  }, 20000, "both windows to be in step with the stored document");
}

// Gives what a window holds of the exams: id, title and the first question's text.
const held = (p) => p.evaluate(() => Editor.D.exams.map((e) => [e.id, e.title, e.questions[0] && e.questions[0].text]));
const storedHeld = (d) => d.exams.map((e) => [e.id, e.title, e.questions[0] && e.questions[0].text]);
const listed = (p) => p.$$eval("#eList .eitem b", (b) => b.map((x) => x.textContent).sort());

test("two windows of one copy", async (t) => {
  const app = await L.startApp({ accepted: true, data: { exams: ["a", "b", "c"].map(exam), cur: "a", settings: { school: "", teacher: "" } } });
  const browser = await L.launch();
  t.after(async () => { await browser.close(); await app.stop(); });
  const [w1, w2] = [await L.openWindow(browser, app), await L.openWindow(browser, app)];
  for (const w of [w1, w2]) await w.waitForSelector("[data-f=title]");

  await t.test("typing in different exams for a minute keeps every keystroke of both", async () => {
    await w1.click("[data-e=a]");
    await w2.click("[data-e=b]");
    await w1.click(field("a"));
    await w2.click(field("b"));
    const want = { a: "a", b: "b" };
    // Each window types a word and waits for its own save while the other does the same.
    const round = async (w, id, i) => {
      const word = " " + id + i;
      await w.keyboard.type(word);
      want[id] += word;
      await L.saved(w);
    };
    const t0 = Date.now();
    let rounds = 0;
    while (Date.now() - t0 < 60000 && want.a.length < 1800) {
      await Promise.all([round(w1, "a", rounds), round(w2, "b", rounds)]);
      rounds++;
    }
    const d = await inStep(app, [w1, w2]);
    assert.deepEqual(storedHeld(d), [["a", "מבחן a", want.a], ["b", "מבחן b", want.b], ["c", "מבחן c", "c"]],
      "after " + rounds + " rounds");
    for (const w of [w1, w2]) assert.deepEqual(await held(w), storedHeld(d));
    // Neither window lost its place: the field typed in is still the one in use.
    assert.equal(await w1.evaluate(() => document.activeElement.closest(".qc").getAttribute("data-q")), "qa");
    assert.equal(await w2.evaluate(() => document.activeElement.closest(".qc").getAttribute("data-q")), "qb");
  });

  await t.test("an exam both windows changed is kept twice", async () => {
    await w1.click("[data-e=c]");
    await w2.click("[data-e=c]");
    await inStep(app, [w1, w2]);
    // The first window's save is held back until the second's is stored, so that both were made
    // on one revision.
    let release = null, held1;
    const got = new Promise((r) => { held1 = r; });
    const hold = new Promise((ok) => { release = ok; });
    let first = true;
    await w1.route("**/api/data", async (r) => {
      if (first) { first = false; held1(); await hold; }
      await r.continue();
    });
    await w1.click(field("c"));
    await w1.keyboard.type(" מחלון ראשון");
    await got;
    await w2.click(field("c"));
    await w2.keyboard.type(" מחלון שני");
    await L.saved(w2);
    release();
    const d = await inStep(app, [w1, w2]);
    const copy = d.exams.find((e) => !["a", "b", "c"].includes(e.id));
    assert.ok(copy, "the first window's exam is stored as a copy");
    assert.equal(Core.byId(d.exams, "c").questions[0].text, "c מחלון שני");
    assert.equal(copy.title, T.otherWindowCopy("מבחן c"));
    assert.equal(copy.questions[0].text, "c מחלון ראשון");
    assert.equal(d.exams.length, 4);
    assert.equal(await w1.textContent("#toastText"), T.mergedWindows);
    for (const w of [w1, w2]) {
      assert.deepEqual(await held(w), storedHeld(d));
      assert.deepEqual(await listed(w), d.exams.map((e) => e.title).sort());
      assert.equal(await w.evaluate(() => Editor.D.cur), "c", "each window keeps its open exam");
    }
    // The merge is one step: taking it back gives the first window its exam as it had it.
    await w1.click("#eList");
    await w1.keyboard.press("Control+z");
    assert.equal(await w1.evaluate(() => Editor.D.exams.length), 3);
    assert.equal(await w1.evaluate(() => Core.byId(Editor.D.exams, "c").questions[0].text), "c מחלון ראשון");
    const d2 = await inStep(app, [w1, w2]);
    assert.deepEqual(storedHeld(d2).map((e) => e[0]), ["a", "b", "c"], "the step taken back is stored, and the other window takes it");
    for (const w of [w1, w2]) assert.deepEqual(await held(w), storedHeld(d2));
  });

  await t.test("a window with nothing unsaved takes the other's change of its open exam and keeps its place", async () => {
    await w1.click("[data-f=title]");
    await w1.evaluate(() => document.activeElement.setSelectionRange(2, 4));
    const n = await L.drawn(w1);
    await w2.click(field("c"));
    await w2.keyboard.type(" שוב");
    await L.redrawn(w1, n);
    const d = await inStep(app, [w1, w2]);
    assert.equal(Core.byId(d.exams, "c").questions[0].text, "c מחלון ראשון שוב");
    assert.equal(await w1.inputValue(field("c")), "c מחלון ראשון שוב", "the form shows the other window's text");
    assert.deepEqual(await w1.evaluate(() => [document.activeElement.getAttribute("data-f"),
      document.activeElement.selectionStart, document.activeElement.selectionEnd]), ["title", 2, 4]);
  });
  assert.deepEqual(w1.errors.concat(w2.errors), []);
});

// Gives the entries the browser keeps aside for the page's address.
const keptEntries = (p) => p.evaluate(() => new Promise((ok, no) => {
  const rq = indexedDB.open("kept", 1);
  rq.onupgradeneeded = () => rq.result.createObjectStore("docs");
  rq.onsuccess = () => {
    const all = rq.result.transaction("docs").objectStore("docs").getAll();
    all.onsuccess = () => { rq.result.close(); ok(all.result); };
    all.onerror = () => no(all.error);
  };
}));

test("a window whose program has gone", async (t) => {
  let app = await L.startApp({ accepted: true, data: { exams: [exam("a")], cur: "a", settings: { school: "", teacher: "" } } });
  const browser = await L.launch();
  t.after(async () => { await browser.close(); await app.stop(); });
  const page = await L.openWindow(browser, app);
  await page.waitForSelector(field("a"));

  await t.test("one that no longer answers: kept aside, and offered to the next window", async () => {
    const home = app.home;
    await app.stop(true);
    await page.click(field("a"));
    await page.keyboard.type(" אחרי הסגירה");
    // No answer for ten seconds: the document is kept and the window says so.
    await page.waitForFunction(() => document.documentElement.dataset.kept === "1", null, { timeout: 20000 });
    assert.equal(await page.textContent("#keptText"), T.keptText);
    assert.equal(JSON.parse((await keptEntries(page))[0]).exams[0].questions[0].text, "a אחרי הסגירה");
    app = await L.startApp({ home, accepted: true });
    assert.equal(app.url, new URL(page.url()).origin + "/", "the program serves the same address again");
    await page.click("#keptOpen");
    await page.waitForSelector("#askDlg:not([hidden])");
    assert.equal(await page.textContent("#askText"), T.restoreText(T.inKept, 1, 0));
    await page.click("#askAlt");
    const d = await L.saved(page, app);
    assert.equal(d.exams[0].questions[0].text, "a אחרי הסגירה");
    assert.deepEqual(await keptEntries(page), [], "what was kept is forgotten once answered");
  });

  await t.test("one whose token the program started again refuses: kept at once, and downloaded as a backup file", async () => {
    await page.waitForSelector(field("a"));
    const home = app.home;
    await app.stop(true);
    app = await L.startApp({ home, accepted: true });
    await page.click(field("a"));
    await page.keyboard.type(" ושוב");
    await page.waitForFunction(() => document.documentElement.dataset.kept === "1", null, { timeout: 5000 });
    const [dl] = await Promise.all([page.waitForEvent("download"), page.click("#keptSave")]);
    assert.equal(dl.suggestedFilename(), T.backupName + ".pellid");
    const file = JSON.parse(fs.readFileSync(await dl.path(), "utf8"));
    assert.equal(Core.normalize(file).exams[0].questions[0].text, "a אחרי הסגירה ושוב");
    assert.equal(app.stored().exams[0].questions[0].text, "a אחרי הסגירה", "the refused window stored nothing");
  });
  assert.deepEqual(page.errors, []);
});
