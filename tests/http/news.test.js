// The site channel end to end: the test build reads its version and announcements files from a
// fake site on loopback that behaves, or misbehaves in each way a site can; /api/news answers
// what the page shows and /api/adseen remembers closed announcements across runs.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { SITE_BIN, makeHome, start, stop, api, remove, failsWith } = require("./lib");
const { startSite, answer, VERSION, ADS } = require("./site");

const SITE = "http://127.0.0.1:47960/";
const BAD_BODY = "המידע שנשלח לא תקין";
const GOOD_VERSION = { version: "1.0.1", url: "https://example.org/get", notes: "חדש" };
const GOOD_ADS = { ads: [{ id: "a1", title: "כותרת", body: "גוף", link: "https://example.org/a", linkText: "לפרטים" }] };
const SHOWN = [{ id: "a1", title: "כותרת", text: "גוף", link: "https://example.org/a", label: "לפרטים" }];
const FAILED = { latest: "", url: "", newer: false };

async function withSite(routes, fn, { before } = {}) {
  const site = await startSite(routes);
  const h = makeHome();
  if (before) before(h);
  const app = await start(h, { bin: SITE_BIN });
  try {
    await fn(app, site, h);
  } finally {
    await stop(app);
    remove(h);
    await site.close();
  }
}

test("a site that behaves: the newer version, its notes and download page, and the announcements", () =>
  withSite({ [VERSION]: answer.json(GOOD_VERSION), [ADS]: answer.json(GOOD_ADS) }, async (app, site) => {
    const r = await api(app, "/api/news");
    assert.equal(r.status, 200);
    assert.equal(r.body, JSON.stringify({ latest: "1.0.1", url: "https://example.org/get", notes: "חדש", newer: true, ads: SHOWN }) + "\n");
    // One plain GET per file, asking past caches, with nothing of the program's own besides.
    for (const p of [VERSION, ADS]) {
      const seen = site.seen.filter((s) => s.path === p);
      assert.equal(seen.length, 1, p);
      assert.equal(seen[0].headers["cache-control"], "no-cache");
      const names = seen[0].raw.filter((_, i) => i % 2 === 0).map((n) => n.toLowerCase()).sort();
      assert.deepEqual(names.filter((n) => !["host", "accept", "cache-control"].includes(n)), [], p + ": " + names);
    }
    // Within half an hour the cache answers.
    assert.equal((await api(app, "/api/news")).body, r.body);
    assert.equal(site.count(VERSION), 1);
    assert.equal(site.count(ADS), 1);
  }));

test("version files: not newer, no https download page, redirects between plain addresses", async () => {
  const cases = [
    { what: "the same version", version: { version: "1.0.0", url: "https://e/x" }, want: { latest: "1.0.0", url: "https://e/x", newer: false } },
    { what: "an older version", version: { version: "0.9" }, want: { latest: "0.9", url: SITE, newer: false } },
    { what: "a plain download page", version: { version: "2.0.0", url: "http://e/x", notes: "" }, want: { latest: "2.0.0", url: SITE, newer: true } },
    { what: "v2", version: { version: "v2", url: "https://e/x" }, want: { latest: "v2", url: "https://e/x", newer: false } },
    { what: "a JSON value and more after it", version: '{"version":"3.0.0"} <html>', want: { latest: "3.0.0", url: SITE, newer: true } },
  ];
  for (const c of cases) {
    await withSite({ [VERSION]: answer.json(c.version), [ADS]: answer.json({ ads: [] }) }, async (app) => {
      assert.deepEqual((await api(app, "/api/news")).json, { ...c.want, ads: [] }, c.what);
    });
  }
  await withSite({
    [VERSION]: answer.redirect("http://127.0.0.1:47960/moved/version.json"),
    "/moved/version.json": answer.json({ version: "1.5.0" }),
    [ADS]: answer.redirect("/moved/ads.json"),
    "/moved/ads.json": answer.json({ text: "עבר" }),
  }, async (app) => {
    assert.deepEqual((await api(app, "/api/news")).json, { latest: "1.5.0", url: SITE, newer: true, ads: [{ id: "|עבר", text: "עבר" }] });
  });
});

test("a site that misbehaves: the failure table's replies, never longer than the two limits, and serving goes on", { timeout: 400000 }, async () => {
  const big = JSON.stringify({ version: "9.9.9", pad: "x".repeat(2 * 1024 * 1024) });
  const versionFailures = [
    ["the connection dropped", answer.hangUp()],
    ["404", answer.status(404, "{}")],
    ["500", answer.status(500, "{}")],
    ["HTML", answer.json("<!doctype html><html><body>שלום</body></html>")],
    ["2 MB of JSON", answer.json(big)],
    ["a list where an object belongs", answer.json([{ version: "9.9.9" }])],
    ["a number where text belongs", answer.json({ version: 2 })],
    ["an answer after 9 s", answer.late(9000, { version: "9.9.9" })],
    ["one byte a second", answer.trickle(JSON.stringify({ version: "9.9.9" }))],
  ];
  for (const [what, handler] of versionFailures) {
    await withSite({ [VERSION]: handler, [ADS]: answer.json(GOOD_ADS) }, async (app) => {
      const t0 = Date.now();
      const r = await api(app, "/api/news");
      const took = (Date.now() - t0) / 1000;
      assert.equal(r.status, 200, what);
      assert.deepEqual(r.json, { ...FAILED, ads: SHOWN, error: true }, what);
      assert.ok(took < 16.5, what + ": took " + took + " s");
      assert.equal((await api(app, "/api/ping")).status, 200, what + ": still serving");
    });
  }
  const adsFailures = [
    ["404", answer.status(404)],
    ["HTML", answer.json("<html></html>")],
    ["a list at the top", answer.json([{ text: "x" }])],
    ["one wrong-typed record", answer.json({ ads: [{ text: "x" }, { text: 5 }] })],
    ["one byte a second", answer.trickle(JSON.stringify(GOOD_ADS))],
  ];
  for (const [what, handler] of adsFailures) {
    await withSite({ [VERSION]: answer.json(GOOD_VERSION), [ADS]: handler }, async (app) => {
      const t0 = Date.now();
      const r = await api(app, "/api/news");
      assert.deepEqual(r.json, { latest: "1.0.1", url: "https://example.org/get", notes: "חדש", newer: true, ads: [] }, what);
      assert.ok((Date.now() - t0) / 1000 < 16.5, what);
    });
  }
  // Nothing listens at all: both fail, and the failure is cached like any reply.
  const h = makeHome();
  const app = await start(h, { bin: SITE_BIN });
  try {
    assert.deepEqual((await api(app, "/api/news")).json, { ...FAILED, ads: [], error: true });
    const site = await startSite({ [VERSION]: answer.json(GOOD_VERSION), [ADS]: answer.json(GOOD_ADS) });
    assert.deepEqual((await api(app, "/api/news")).json, { ...FAILED, ads: [], error: true }, "from the cache");
    assert.equal(site.seen.length, 0);
    await site.close();
  } finally {
    await stop(app);
    remove(h);
  }
});

test("/api/adseen hides an announcement for good, keeps the terms and every other closed one", () => {
  const ads = { ads: [{ id: "a1", text: "x" }, { id: "a2", text: "y" }, { id: 3, text: "z" }, { title: "t", text: "w" }] };
  const routes = { [VERSION]: answer.json(GOOD_VERSION), [ADS]: answer.json(ads) };
  let home;
  return withSite(routes, async (app, site, h) => {
    home = h;
    const ids = async (a) => (await api(a, "/api/news")).json.ads.map((x) => x.id);
    assert.deepEqual(await ids(app), ["a1", "a2", "3", "t|w"]);
    for (const id of ["a2", "3", "t|w", "x".repeat(80), ""]) assert.deepEqual((await api(app, "/api/adseen", { id })).json, { ok: true }, id);
    for (const body of ['{"id":5}', "[]", "", '{"id":["a1"]}']) failsWith(await api(app, "/api/adseen", body), BAD_BODY, body);
    assert.deepEqual(await ids(app), ["a1"]);
    const prefs = JSON.parse(fs.readFileSync(path.join(h.data, "prefs.json"), "utf8"));
    assert.deepEqual(prefs, { accepted: true, seen: { "3": true, "a2": true, "old": true, "t|w": true } });
    // Another run reads the site again and still leaves them out.
    await stop(app);
    const again = await start(h, { bin: SITE_BIN });
    try {
      assert.deepEqual(await ids(again), ["a1"]);
      assert.equal((await api(again, "/api/state")).json.prefs.accepted, true);
    } finally {
      await stop(again);
    }
  }, { before: (h) => { fs.mkdirSync(h.data, { recursive: true }); fs.writeFileSync(path.join(h.data, "prefs.json"), '{"accepted":true,"seen":{"old":true}}'); } });
});
