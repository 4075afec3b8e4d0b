// The formula editor in the real window, its library from the program's own /lib/: formulas built by keyboard
// alone and by clicks, opened again on a formula, left with Escape, and the TeX it gives set by
// the sheets' typesetter.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const L = require("./lib.js");

test("the formula editor", async (t) => {
  const { page, asked } = await L.sampleWindow(t);

  // Opens the editor on tex and waits until its field has the focus; the TeX it gives back is
  // collected in window.got.
  // By mouse the teacher clicks into the field rather than relying on where the focus went.
  const open = async (tex, mouse = false) => {
    await page.evaluate((s) => { window.got = window.got || []; return MathEdit.open(s, (x) => window.got.push(x)).then(() => 1); }, tex);
    if (mouse) {
      await page.waitForFunction(() => MathEdit.shown());
      await page.click("#meField");
    }
    await page.waitForFunction(() => MathEdit.shown() && document.activeElement && document.activeElement.id === "meField");
  };
  const given = () => L.until(async () => {
    const g = await page.evaluate(() => (MathEdit.shown() ? undefined : window.got.pop()));
    return g === undefined ? undefined : g;
  }, 3000, "the editor to give its formula");
  const key = (label) => page.locator("#meDlg [data-key][aria-label=\"" + label + "\"]");

  await t.test("by keyboard alone", async () => {
    await open("");
    assert.ok(asked.includes("/lib/mathlive.js"), "the editing library is the program's own");
    await page.keyboard.type("3/4");
    await page.keyboard.press("Enter");
    assert.equal(await given(), "\\frac{3}{4}");

    await open("");
    await page.keyboard.type("x^2-5x+6=0");
    await page.keyboard.press("Enter");
    assert.equal(await given(), "x^2-5x+6=0");

    // The buttons are one stop before the field; the arrows go along them, Enter presses one.
    await open("");
    await page.keyboard.press("Shift+Tab");
    assert.equal(await page.evaluate(() => document.activeElement.getAttribute("aria-label")), "שבר");
    await page.keyboard.press("End");
    assert.equal(await page.evaluate(() => document.activeElement.getAttribute("aria-label")), "מערכת משוואות");
    await page.keyboard.press("Enter");
    await page.waitForFunction(() => document.activeElement.id === "meField");
    await page.keyboard.type("x+y=5");
    await page.keyboard.press("Tab");
    await page.keyboard.type("x-y=1");
    await page.keyboard.press("Enter");
    assert.equal(await given(), "\\begin{cases}x+y=5\\\\ x-y=1\\end{cases}");
  });

  await t.test("by clicks", async () => {
    await open("", true);
    await key("שבר").click();
    await page.keyboard.type("3");
    await page.keyboard.press("Tab");
    await page.keyboard.type("4");
    await page.click("#meDlg [data-me=ok]");
    assert.equal(await given(), "\\frac{3}{4}");

    await open("", true);
    await page.keyboard.type("x");
    await key("חזקה").click();
    await page.keyboard.type("2");
    await page.keyboard.press("ArrowRight");
    await page.keyboard.type("-5x+6");
    await key("שונה").click();
    await page.keyboard.type("0");
    await page.click("#meDlg [data-me=ok]");
    assert.equal(await given(), "x^2-5x+6\\ne0");

    await open("", true);
    await key("מערכת משוואות").click();
    await page.keyboard.type("2x+y=7");
    await page.keyboard.press("Tab");
    await page.keyboard.type("x");
    await key("קטן או שווה").click();
    await page.keyboard.type("3");
    await page.click("#meDlg [data-me=ok]");
    assert.equal(await given(), "\\begin{cases}2x+y=7\\\\ x\\le3\\end{cases}");
  });

  await t.test("opened again on a formula, and left with Escape", async () => {
    await open("\\frac{3}{4}");
    await page.keyboard.type("+1");
    await page.keyboard.press("Enter");
    assert.equal(await given(), "\\frac{3}{4}+1");

    await open("x^2");
    await page.keyboard.type("+9");
    await page.keyboard.press("Escape");
    await page.waitForFunction(() => !MathEdit.shown());
    assert.deepEqual(await page.evaluate(() => window.got), [], "nothing given back");
  });

  await t.test("its fonts come from the program, and the sheets set what it gives", async () => {
    const fonts = await page.evaluate(async () => {
      await document.fonts.ready;
      return [...document.fonts].filter((f) => /KaTeX/.test(f.family) && f.status === "loaded").length;
    });
    assert.ok(fonts > 0, "the editor's fonts loaded");
    assert.ok(asked.some((p) => /^\/lib\/mathlive\/KaTeX_.*\.woff2$/.test(p)), "from /lib/mathlive/");
    assert.deepEqual(asked.filter((p) => !p.startsWith("/lib/") && !p.startsWith("/api/") && p !== "/alive"), []);
    const set = await page.evaluate(async (list) => {
      const MJ = await Formula.load(window);
      return list.map((s) => { try { MJ.tex2chtml(s, { display: false }); return true; } catch (e) { return String(e); } });
    }, ["\\frac{3}{4}", "x^2-5x+6=0", "\\begin{cases}x+y=5\\\\ x-y=1\\end{cases}", "x^2-5x+6\\ne0", "\\begin{cases}2x+y=7\\\\ x\\le3\\end{cases}"]);
    assert.deepEqual(set, [true, true, true, true, true]);
    assert.deepEqual(page.errors, []);
  });
});
