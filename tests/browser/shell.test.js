// The window shell in the real program: first-run terms and the sample offer, server calls and
// their failures, dialogs with Escape, backdrop and focus rules, toasts and outside links.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const L = require("./lib.js");

const T = L.Texts;
const GONE = T.gone;

test("first run: terms, then the sample offer, then a new exam", async (t) => {
  const app = await L.startApp();
  const browser = await L.launch();
  t.after(async () => { await browser.close(); await app.stop(); });
  const page = await L.openWindow(browser, app);

  await page.waitForSelector("#about:not([hidden])");
  assert.equal(await page.isVisible("#firstRun"), true);
  assert.equal(await page.isVisible("#aboutX"), false, "no way out but the start button");
  assert.match(await page.textContent("#aboutText"), /^Tarsilo: /);
  assert.equal(await page.isDisabled("#startBtn"), true);
  await L.shot(page, "first-run");

  // Neither Escape nor the backdrop dismisses the terms, but Escape still hides a toast.
  await page.evaluate(() => Base.toast("x"));
  await page.keyboard.press("Escape");
  assert.equal(await page.isVisible("#about"), true);
  assert.equal(await page.isVisible("#toast"), false);
  await page.mouse.click(5, 500);
  assert.equal(await page.isVisible("#about"), true);

  await page.check("#agree");
  assert.equal(await page.isDisabled("#startBtn"), false);
  await page.uncheck("#agree");
  assert.equal(await page.isDisabled("#startBtn"), true);
  await page.check("#agree");
  await page.click("#startBtn");

  await page.waitForSelector("#askDlg:not([hidden])");
  assert.equal(await page.isVisible("#about"), false);
  assert.equal(await page.textContent("#askTitle"), "להתחיל עם דוגמה?");
  assert.equal(await page.textContent("#askYes"), "🧪 עם דוגמה");
  assert.equal(await page.textContent("#askAlt"), "➕ מבחן חדש");
  const prefs = path.join(app.home, "config", "Kelvorin", "prefs.json");
  await L.until(() => (fs.existsSync(prefs) && JSON.parse(fs.readFileSync(prefs, "utf8")).accepted === true) || undefined,
    3000, "the acceptance to be stored");

  await page.click("#askAlt");
  const title = page.locator("[data-f=title]");
  assert.equal(await title.inputValue(), "מבחן חדש");
  assert.equal(await page.evaluate(() => document.activeElement.getAttribute("data-f")), "title");
  assert.equal(await page.evaluate(() => {
    const el = document.activeElement;
    return el.value.slice(el.selectionStart, el.selectionEnd);
  }), "מבחן חדש", "the title is selected, so typing replaces it");
  assert.deepEqual(page.errors, []);

  // Later starts open nothing. The new exam must be stored first, or the reload finds none.
  await L.saved(page, app);
  await page.reload();
  // The terms are shown, if at all, as the stored state arrives, before the form is drawn.
  await page.waitForSelector("[data-f=title]");
  assert.equal(await page.isVisible("#about"), false);
});

test("server calls, dialogs and links", async (t) => {
  const app = await L.startApp({ accepted: true });
  const browser = await L.launch();
  t.after(async () => { await browser.close(); await app.stop(); });
  const page = await L.openWindow(browser, app);
  await page.waitForSelector("#e1");

  await t.test("api turns replies into values and messages", async () => {
    const cases = [
      { status: 400, body: '{"error":"אין כזה"}', want: "fail:אין כזה" },
      { status: 500, body: "<html>oops</html>", want: "fail:" + T.failed },
      { status: 400, body: "{}", want: "fail:" + T.failed },
      { status: 200, body: "not json", want: "ok:{}" },
      { status: 200, body: '{"a":[1]}', want: 'ok:{"a":[1]}' },
    ];
    for (const c of cases) {
      await page.route("**/api/fake", (r) => r.fulfill({ status: c.status, body: c.body, contentType: "application/json" }));
      const got = await page.evaluate(() => Base.api("/api/fake", { x: 1 }).then(
        (v) => "ok:" + JSON.stringify(v), (e) => "fail:" + e.message));
      assert.equal(got, c.want, "status " + c.status + " body " + c.body);
      await page.unroute("**/api/fake");
    }
    // The token travels with every call, GET included.
    const hdr = await page.evaluate(async () => {
      let seen = null;
      const real = window.fetch;
      window.fetch = (p, o) => { seen = o; return real(p, o); };
      await Base.api("/api/state");
      window.fetch = real;
      return seen;
    });
    assert.equal(hdr.method, "GET");
    assert.equal(hdr.headers["X-Token"], app.token);
    assert.equal(hdr.headers["Content-Type"], "application/json");
  });

  await t.test("two dialogs: Escape closes the top one and focus goes back", async () => {
    await page.focus("#bkBtn");
    await page.click("#bkBtn");
    await page.waitForSelector("#bkDlg:not([hidden])");
    await L.until(async () => (await page.evaluate(() => document.activeElement.id)) === "bkSave" || undefined, 1000, "focus in the dialog");
    await page.evaluate(() => Base.ask("?", "!", "כן", () => {}));
    await L.until(async () => (await page.evaluate(() => document.activeElement.id)) === "askYes" || undefined, 1000, "focus on the answer");
    await page.keyboard.press("Escape");
    assert.equal(await page.isVisible("#askDlg"), false);
    assert.equal(await page.isVisible("#bkDlg"), true, "the lower dialog stays");
    assert.equal(await page.evaluate(() => document.activeElement.id), "bkSave");
    await page.keyboard.press("Escape");
    assert.equal(await page.isVisible("#bkDlg"), false);
    assert.equal(await page.evaluate(() => document.activeElement.id), "bkBtn");
  });

  await t.test("backdrop, close buttons and the question's answers", async () => {
    await page.click("#bkBtn");
    await page.mouse.click(8, 400);
    assert.equal(await page.isVisible("#bkDlg"), false, "a click on the backdrop closes");

    await page.click("#aboutBtn");
    assert.equal(await page.isVisible("#aboutX"), true);
    assert.equal(await page.isVisible("#firstRun"), false);
    await page.mouse.click(8, 400);
    assert.equal(await page.isVisible("#about"), true, "the about dialog ignores its backdrop");
    await page.click("#aboutX");
    assert.equal(await page.isVisible("#about"), false);

    const ran = [];
    await page.exposeFunction("note", (w) => ran.push(w));
    const ask = (alt) => page.evaluate((alt) => Base.ask("t", "x", "", () => note("yes"),
      alt ? ["אחר", () => note("alt")] : undefined), alt);
    await ask(false);
    assert.equal(await page.textContent("#askYes"), "כן");
    assert.equal(await page.isVisible("#askAlt"), false);
    await page.click("#askDlg >> text=ביטול");
    await ask(true);
    await page.click("#askDlg .x");
    await ask(true);
    await page.click("#askAlt");
    await ask(false);
    await page.click("#askYes");
    assert.equal(await page.isVisible("#askDlg"), false);
    assert.deepEqual(ran, ["alt", "yes"], "cancel and × run nothing");
  });

  await t.test("toasts replace each other and their buttons hide them first", async () => {
    const seen = await page.evaluate(() => new Promise((done) => {
      Base.toast("ראשון");
      Base.toast("שני", [["לחצו", () => done([document.getElementById("toast").hidden,
        document.getElementById("toastText").textContent])]], true);
      document.querySelector("#toastBtns button").click();
    }));
    assert.deepEqual(seen, [true, "שני"]);
    assert.equal(await page.evaluate(() => document.getElementById("toast").classList.contains("bad")), true);
    await page.evaluate(() => Base.toast("שלישי"));
    assert.equal(await page.evaluate(() => document.getElementById("toast").classList.contains("bad")), false);
    await page.click("#toastX");
    assert.equal(await page.isVisible("#toast"), false);
  });

  await t.test("https links open in the user's browser, not in the window", async () => {
    const href = await page.getAttribute(".sig a", "href");
    assert.match(href, /^https:\/\//);
    await page.click(".sig a");
    await L.until(() => (fs.existsSync(app.openLog) && fs.readFileSync(app.openLog, "utf8").includes(href)) || undefined,
      3000, "xdg-open to get the site address");
    assert.equal(page.url(), app.url);
    assert.equal(page.context().pages().length, 1);
  });

  await t.test("a server that is gone", async () => {
    await page.click("#e1");
    await app.stop(true);
    await page.keyboard.type("א");
    await page.waitForSelector("#toast:not([hidden])", { timeout: 3000 });
    assert.equal(await page.textContent("#toastText"), "השמירה לא הצליחה: " + GONE);
    assert.equal(await page.evaluate(() => Base.api("/api/state").catch((e) => e.message)), GONE);
  });
  assert.deepEqual(page.errors, []);
});

test("update notice and announcements", async (t) => {
  const app = await L.startApp({ accepted: true });
  const browser = await L.launch();
  t.after(async () => { await browser.close(); await app.stop(); });
  const seen = [];
  let news = { newer: true, latest: "2.0.0", notes: "", url: "https://example.org/get",
    ads: [{ id: "a1", title: "<b>חדש</b>", text: "טקסט & עוד" }, { id: "a2", text: "שני", link: "https://example.org/ad" }] };
  const page = await L.openWindow(browser, app, undefined, async (p) => {
    await p.route("**/api/news", (r) => r.fulfill({ status: 200, body: JSON.stringify(news), contentType: "application/json" }));
    await p.route("**/api/adseen", (r) => { seen.push(JSON.parse(r.request().postData()).id); r.fulfill({ status: 200, body: "{}" }); });
  });

  // The quiet check after start: a toast with a download button, nothing in the about dialog.
  await page.waitForSelector("#toast:not([hidden])", { timeout: 5000 });
  assert.equal(await page.textContent("#toastText"), T.newerNotice("2.0.0"));
  assert.equal(await page.textContent("#toastBtns"), "⬇ להורדה");
  assert.equal(await page.isVisible("#updText"), false);

  assert.equal(await page.textContent("#news p"), "<b>חדש</b> טקסט & עוד", "markup in an announcement stays text");
  assert.equal(await page.$("#news .btn"), null, "no link, no button");
  await page.click("#news .x");
  assert.equal(await page.textContent("#news p"), "שני");
  assert.equal(await page.textContent("#news .btn"), "לפרטים");
  await page.click("#news .x");
  assert.equal(await page.isVisible("#news"), false);
  assert.deepEqual(seen, ["a1", "a2"]);

  // The visible check through the header button.
  const cases = [
    [{ newer: true, latest: "2.0.0", notes: "", ads: [] }, T.newer("2.0.0", "") + T.downloadNewer],
    [{ newer: true, latest: "2.1.0", notes: "תיקונים", ads: [] }, T.newer("2.1.0", "תיקונים") + T.downloadNewer],
    [{ newer: false, latest: "1.0.0", ads: [] }, T.newest],
    [{ error: true, ads: [] }, T.checkFailedOffline],
  ];
  for (const [reply, want] of cases) {
    news = reply;
    await page.click("#toastX").catch(() => {});
    if (await page.isVisible("#about")) await page.click("#aboutX");
    await page.click("#updTop");
    await L.until(async () => (await page.textContent("#updText")) === want || undefined, 3000, JSON.stringify(want));
  }
  await page.unroute("**/api/news");
  await page.route("**/api/news", (r) => r.abort());
  await page.click("#updBtn");
  await L.until(async () => (await page.textContent("#updText")) === T.checkFailed || undefined, 3000, "failure text");
  assert.deepEqual(page.errors, []);
});
