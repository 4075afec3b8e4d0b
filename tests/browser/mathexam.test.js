// A mathematics exam built in the real window without typing TeX: formulas made with the formula
// editor from the cards by keyboard and by clicks and opened again from the field and from the
// preview, the offer on a plain text that holds a formula, a graph drawn from its description
// through the dialog, and the PDF and the Word exam and key read back (pdftotext, pdftoppm,
// python-docx).
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { execFileSync } = require("node:child_process");
const H = require("../http/lib.js");
const L = require("./lib.js");
const Core = require(path.join(L.ROOT, "web", "core.js"));
const Graph = require(path.join(L.ROOT, "web", "graph.js"));
const T = L.Texts;

const BROWSER = 'case "$1" in --headless*) exec /usr/bin/chromium "$@" ;; esac\nexit 0\n';
const card = (id) => "[data-q=\"" + id + "\"]";

test("a mathematics exam with formulas and a graph, built without TeX", { timeout: 300000 }, async (t) => {
  const h = H.makeHome(BROWSER);
  const exam = Core.exam({ id: "alg", title: "אלגברה", updated: 9000, questions: [
    { id: "m1", type: "open", text: "חשבו: ", points: 20 },
    { id: "m2", type: "open", text: "פתרו: ", points: 20 },
    { id: "m3", type: "open", text: "פתרו את המערכת: ", points: 20 },
    { id: "o1", type: "fill", text: "", answer: "", points: 10 },
    { id: "p1", type: "open", text: "כמה עולים שני ספרים, $5 ו-$10?", points: 10 },
    { id: "g1", type: "open", text: "שרטטו את הפרבולה", points: 20 },
  ] });
  fs.mkdirSync(h.data, { recursive: true });
  fs.writeFileSync(path.join(h.data, "data.json"), JSON.stringify({ exams: [exam], cur: exam.id, settings: {} }));
  fs.writeFileSync(path.join(h.data, "prefs.json"), '{\n "accepted": true\n}');
  const app = await H.start(h);
  const browser = await L.launch();
  t.after(async () => { await browser.close(); await H.stop(app); H.remove(h); });
  const page = await L.openWindow(browser, app);
  await page.waitForSelector(card("m1"));
  const stored = () => JSON.parse(fs.readFileSync(path.join(h.data, "data.json"), "utf8")).exams[0];
  const q = (id) => Core.byId(stored().questions, id);
  const wait = (id, pred, what) => L.until(() => {
    try { const x = q(id); return pred(x) ? x : undefined; } catch (e) { return undefined; }
  }, 8000, what);
  const editing = () => page.waitForFunction(() => MathEdit.shown() && document.activeElement && document.activeElement.id === "meField");
  const inEditor = () => page.evaluate(() => document.getElementById("meField").getValue("latex"));
  const closed = () => page.waitForFunction(() => !MathEdit.shown());
  const key = (label) => page.locator("#meDlg [data-key][aria-label=\"" + label + "\"]");
  const caretAt = (sel, at) => page.evaluate(({ sel, at }) => {
    const a = document.querySelector(sel);
    a.focus();
    const k = at < 0 ? a.value.length : at;
    a.setSelectionRange(k, k);
  }, { sel, at });
  const frame = page.frameLocator("#pvf");

  await t.test("formulas built by keyboard alone from the card", async () => {
    // Alt+= in the field opens the editor at the caret.
    await caretAt(card("m1") + " [data-k=text]", -1);
    await page.keyboard.press("Alt+Equal");
    await editing();
    await page.keyboard.type("3/4");
    await L.shot(page, "mathexam-editor");
    await page.keyboard.press("Enter");
    await closed();
    let x = await wait("m1", (v) => v.rich === true && v.text === "חשבו: $\\frac{3}{4}$", "the fraction stored");
    assert.equal(await page.evaluate(() => document.activeElement.getAttribute("data-k")), "text", "the focus back in the field");

    // Tab from the field to the formula button, Enter on it.
    await caretAt(card("m2") + " [data-k=text]", -1);
    for (const want of ["b", "u", "m"]) {
      await page.keyboard.press("Tab");
      assert.equal(await page.evaluate(() => document.activeElement.getAttribute("data-fmt")), want);
    }
    await page.keyboard.press("Enter");
    await editing();
    await page.keyboard.type("x^2-5x+6=0");
    await page.keyboard.press("Enter");
    x = await wait("m2", (v) => v.text === "פתרו: $x^2-5x+6=0$" && v.rich === true, "the equation stored");
    // The caret inside a formula opens it again; Escape leaves the text as it was.
    await caretAt(card("m1") + " [data-k=text]", "חשבו: $\\fr".length);
    await page.keyboard.press("Alt+Equal");
    await editing();
    assert.match(await inEditor(), /^\\frac\{?3\}?\{?4\}?$/);
    await page.keyboard.type("+1");
    await page.keyboard.press("Escape");
    await closed();
    await L.saved(page);
    assert.equal(q("m1").text, "חשבו: $\\frac{3}{4}$");
    assert.ok(x);
  });

  await t.test("a system of two equations built by clicks from the card", async () => {
    await page.click(card("m3") + " [data-k=text]");
    await caretAt(card("m3") + " [data-k=text]", -1);
    await page.click(card("m3") + " [data-fmt=m]");
    await editing();
    await key("מערכת משוואות").click();
    await page.keyboard.type("x+y=5");
    await page.keyboard.press("Tab");
    await page.keyboard.type("x-y=1");
    await page.click("#meDlg [data-me=ok]");
    await wait("m3", (v) => v.text === "פתרו את המערכת: $\\begin{cases}x+y=5\\\\ x-y=1\\end{cases}$" && v.rich, "the system stored");
  });

  await t.test("a double-click on a typeset formula in the preview opens it", async () => {
    const fx = frame.locator(".fx.done[data-tex=\"x^2-5x+6=0\"]");
    await fx.waitFor({ timeout: 10000 });
    await fx.dblclick();
    await editing();
    assert.equal(await inEditor(), "x^2-5x+6=0");
    await page.keyboard.type("+0");
    await page.keyboard.press("Enter");
    await wait("m2", (v) => v.text === "פתרו: $x^2-5x+6=0+0$", "the formula edited in its place");
    await page.keyboard.press("Control+z");
    await wait("m2", (v) => v.text === "פתרו: $x^2-5x+6=0$", "and taken back");
  });

  await t.test("a plain text with a formula is offered, one with amounts is not", async () => {
    const offer = (id) => page.locator(card(id) + " [data-richon]");
    assert.equal(await offer("p1").count(), 0, "amounts are no formula");
    assert.ok(await page.locator(card("p1") + " .hint").isVisible(), "the marks' hint is on every card");
    await page.fill(card("o1") + " [data-k=text]", "כמה זה $\\frac{1}{2}$ ועוד רבע? ___");
    await offer("o1").waitFor();
    assert.equal(await offer("o1").textContent(), T.richOffer);
    await page.locator(card("o1")).screenshot({ path: path.join(L.OUT, "mathexam-offer.png") });
    assert.equal(q("o1") && q("o1").rich, undefined);
    await offer("o1").click();
    await wait("o1", (v) => v.rich === true && v.text.includes("\\frac{1}{2}"), "the offer taken");
    assert.equal(await offer("o1").count(), 0, "no longer offered");
    await frame.locator(".fx.done[data-tex=\"\\\\frac{1}{2}\"] mjx-container").waitFor({ timeout: 10000 });
    assert.equal(q("p1").rich, undefined, "the other text never changes by itself");
  });

  let drawn;
  await t.test("a graph drawn from its description through the dialog", async () => {
    await page.click(card("g1") + " [data-graph]");
    await page.waitForSelector("#gfDlg:not([hidden])");
    await page.fill("#gfFns", "x^2-4");
    await page.fill("#gfX0", "-3");
    await page.fill("#gfX1", "3");
    await page.fill("#gfPts", "(2,0) A");
    await L.shot(page, "mathexam-graph-dialog");
    await page.click("#gfGo");
    const x = await wait("g1", (v) => v.img && v.graph, "the graph's picture and description");
    const want = Graph.clean({ kind: "plane", x: [-3, 3], y: [-5, 5], fns: [{ f: "x^2-4" }], pts: [{ x: 2, y: 0, label: "A" }] });
    assert.deepEqual(x.graph, want);
    assert.equal(Object.keys(x).pop(), "graph", "the last member");
    // The picture is the drawer's, whose pixels its own test reads: here the marked point and
    // the curve beside it stand where the description puts them.
    assert.equal(x.img, await page.evaluate((g) => Graph.draw(g).then((r) => r.img), want));
    const size = Graph.size(want), F = Graph.frame(want, size[0], size[1]);
    const px = await L.pixelsAt(page, x.img, [[F.px(2), F.py(0)], [F.px(-2), F.py(0)]]);
    const rgb = (hex) => [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16));
    assert.deepEqual(px[0], rgb(Graph.POINT), "the marked point on the axis at x = 2");
    assert.ok(px[1].every((v, i) => Math.abs(v - rgb(Graph.COLOURS[0])[i]) < 60), "the curve crosses at x = -2: " + px[1]);
    assert.equal(await page.locator(card("g1") + " .qpic img").getAttribute("src"), x.img);
    drawn = x;
  });

  await t.test("a bad function is refused and changes nothing; editing the description redraws", async () => {
    await page.click(card("g1") + " [data-graph]");
    await page.waitForSelector("#gfDlg:not([hidden])");
    assert.equal(await page.inputValue("#gfFns"), "x^2-4", "the dialog opens on the description");
    assert.equal(await page.inputValue("#gfPts"), "(2,0) A");
    await page.fill("#gfFns", "x^2+");
    await page.click("#gfGo");
    await page.waitForFunction(() => document.getElementById("gfErr").textContent, null, { timeout: 5000 }).catch(() => {});
    assert.equal(await page.textContent("#gfErr"), Graph.TEXTS.noPlot);
    await page.fill("#gfFns", "x^2-4");
    await page.fill("#gfPts", "(2,0 A");
    await page.click("#gfGo");
    await page.waitForFunction((m) => document.getElementById("gfErr").textContent === m, T.graphBadPoint("(2,0 A"));
    await L.saved(page);
    assert.deepEqual(q("g1"), drawn, "nothing changed");
    await page.fill("#gfPts", "(2,0) A\n(-2,0) B");
    await page.fill("#gfX1", "4");
    await page.click("#gfGo");
    const x = await wait("g1", (v) => v.graph && v.graph.x[1] === 4, "the graph drawn again");
    assert.equal(x.graph.pts.length, 2);
    assert.notEqual(x.img, drawn.img);
    assert.ok(await page.locator("#gfDlg").isHidden());
  });

  await t.test("the PDF, the Word exam and the Word key show the formulas typeset and the graph", async () => {
    await L.saved(page);
    const before = fs.existsSync(h.docs) ? fs.readdirSync(h.docs) : [];
    await page.click("#prBtn");
    await page.check("#prK");
    await page.click("#prPdf");
    await page.waitForSelector("#busy", { state: "hidden", timeout: 120000 });
    const pdf = path.join(h.docs, fs.readdirSync(h.docs).find((f) => f.endsWith(".pdf") && !before.includes(f)));
    const text = execFileSync("pdftotext", [pdf, "-"], { encoding: "utf8" }).replace(/[\u200e\u200f\u202a-\u202e]/g, "");
    const lines = text.split("\n").map((l) => l.trim());
    for (const d of ["3", "4", "1", "2"]) assert.ok(lines.includes(d), "the fractions' digit " + d + " in:\n" + text);
    assert.ok(!/\\(frac|begin|end)/.test(text), "no TeX source on paper, the key included:\n" + text);
    assert.ok(text.includes("$5") && text.includes("$10"), "the amounts print as typed");
    const imgs = execFileSync("pdfimages", ["-list", pdf], { encoding: "utf8" }).trim().split("\n").slice(2);
    assert.ok(imgs.length >= 1, "the graph on paper");
    // Page 1 holds the formulas, page 2 the graph.
    execFileSync("pdftoppm", ["-png", "-r", "70", "-f", "1", "-l", "2", pdf, path.join(L.OUT, "mathexam-printed")]);

    await page.click("#wordBtn");
    await page.check("#wdK");
    await page.click("#wdGo");
    const docs = await L.until(() => {
      const all = fs.readdirSync(h.docs).filter((f) => f.endsWith(".docx"));
      return all.length === 2 ? all : undefined;
    }, 30000, "the Word exam and key");
    const keyFile = docs.find((f) => f.includes(T.wordKey)), examFile = docs.find((f) => f !== keyFile);
    const READ = `
import sys, json, docx, zipfile
d = docx.Document(sys.argv[1])
xml = d.element.xml
texts = [p.text for p in d.paragraphs] + [c.text for t in d.tables for r in t.rows for c in r.cells]
media = [n for n in zipfile.ZipFile(sys.argv[1]).namelist() if n.startswith("word/media/")]
print(json.dumps({"texts": texts, "xml": xml, "media": len(media)}))`;
    const read = (f) => JSON.parse(execFileSync("/usr/bin/python3", ["-c", READ, path.join(h.docs, f)], { encoding: "utf8" }));
    const formulas = ["\\frac{3}{4}", "x^2-5x+6=0", "\\begin{cases}x+y=5\\\\ x-y=1\\end{cases}", "\\frac{1}{2}"];
    for (const [name, f, pics] of [["exam", examFile, formulas.length + 1], ["key", keyFile, formulas.length]]) {
      const got = read(f);
      for (const src of formulas) {
        const alt = src.replace(/&/g, "&amp;");
        assert.ok(got.xml.includes("descr=\"" + alt + "\""), name + ": " + src + " as a picture");
      }
      assert.ok(!got.texts.some((x) => /\\(frac|begin)|x\^2/.test(x)), name + ": no TeX source: " + got.texts.join(" | "));
      assert.equal(got.media, pics, name + ": the formulas' pictures" + (name === "exam" ? " and the graph" : ""));
    }
  });

  await t.test("the question bank shows the formulas typeset", async () => {
    await page.click("#bankBtn");
    await page.locator("#bankList .fx.done[data-tex=\"x^2-5x+6=0\"] mjx-container").waitFor({ timeout: 10000 });
    const src = await page.$$eval("#bankList .bqt", (els) => els.map((e) => e.textContent).join(" | "));
    assert.ok(src.includes("$5") && !src.includes("\\frac"), src);
    await page.keyboard.press("Escape");
    await page.waitForSelector("#bankDlg", { state: "hidden" });
  });

  await t.test("removing the picture drops its description, as one step", async () => {
    await page.click(card("g1") + " [data-picrm]");
    await wait("g1", (v) => v.img === undefined && v.graph === undefined, "the picture and its description gone");
    await page.keyboard.press("Control+z");
    await wait("g1", (v) => v.img && v.graph && v.graph.x[1] === 4, "both back");
    assert.deepEqual(page.errors, []);
  });
});
