// The window as the program really opens it, in Debian's Chromium driven through the DevTools
// protocol: behind another tab, unfocused and frozen (its renderer stopped) for three minutes, the program stays
// and the page saves afterwards; once the browser has closed, the program ends within 55 s.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { chromium } = require("playwright-core");
const { makeHome, start, stop, api, remove, sleep, until } = require("./lib");

const PORT = 9333;
// The stand-in hands the program's own command line to the real browser, headless and with a
// DevTools port, and notes the browser's pid.
const EDGE = `echo $$ > "$HOME/browser.pid"
exec /usr/bin/chromium --headless=new --remote-debugging-port=${PORT} "$@"
`;

test("a hidden, frozen window keeps the program for three minutes; closed, the program ends within 55 s", { timeout: 360000 }, async (t) => {
  const h = makeHome(EDGE);
  const app = await start(h);
  let browser;
  try {
    browser = await until(() => chromium.connectOverCDP("http://127.0.0.1:" + PORT).catch(() => undefined), 20000, "the DevTools port");
    const context = browser.contexts()[0];
    const page = await until(() => context.pages().find((p) => p.url() === app.url), 20000, "the main window");
    await page.waitForFunction(() => typeof Base !== "undefined" && typeof Live !== "undefined");
    // A count of the page's own timer ticks tells afterwards whether it was really frozen.
    await page.evaluate(() => { window.ticks = 0; setInterval(() => { window.ticks++; }, 1000); });

    const cdp = await context.newCDPSession(page);
    await cdp.send("Emulation.setFocusEmulationEnabled", { enabled: false });
    const front = await context.newPage();
    await front.goto("about:blank");
    await front.bringToFront();
    await cdp.send("Page.setWebLifecycleState", { state: "frozen" });
    // Headless Chromium keeps its pages visible, and a visible page is not frozen by the call
    // above; stopping the page's renderer freezes it harder than any browser would: no timer,
    // no script runs, while the sockets stay with the browser's network process.
    const session = await browser.newBrowserCDPSession();
    const renderers = (await session.send("SystemInfo.getProcessInfo")).processInfo.filter((p) => p.type === "renderer").map((p) => p.id);
    assert.ok(renderers.length > 0, "the renderers were found");
    for (const pid of renderers) process.kill(pid, "SIGSTOP");

    const hiddenAt = Date.now();
    while (Date.now() - hiddenAt < 180000) {
      await sleep(15000);
      assert.equal(app.exited, false, "the program is running " + Math.round((Date.now() - hiddenAt) / 1000) + " s after the window was hidden");
      assert.equal((await api(app, "/api/ping")).status, 200);
    }

    for (const pid of renderers) process.kill(pid, "SIGCONT");
    await cdp.send("Page.setWebLifecycleState", { state: "active" });
    await page.bringToFront();
    const ticks = await page.evaluate(() => window.ticks);
    assert.ok(ticks < 30, "the page was frozen: its timer ticked " + ticks + " times in 180 s");
    const saved = await page.evaluate(() => Base.api("/api/data", { saved: "after the freeze" }).then(() => "ok", (e) => String(e)));
    assert.equal(saved, "ok");
    assert.deepEqual(JSON.parse(fs.readFileSync(path.join(h.data, "data.json"), "utf8")), { saved: "after the freeze" });

    await session.send("Browser.close").catch(() => {});
    const pid = Number(fs.readFileSync(path.join(h.home, "browser.pid"), "utf8"));
    await until(() => (fs.existsSync("/proc/" + pid) ? undefined : true), 20000, "the browser to end");
    const closedAt = Date.now();
    const code = await Promise.race([app.ended, sleep(60000).then(() => "still running")]);
    const after = (Date.now() - closedAt) / 1000;
    t.diagnostic("ended " + after.toFixed(1) + " s after the browser closed");
    assert.equal(code, 0);
    assert.ok(after > 40 && after < 55, "ended " + after + " s after the browser closed");
  } finally {
    if (browser) await browser.close().catch(() => {});
    await stop(app);
    remove(h);
  }
});
