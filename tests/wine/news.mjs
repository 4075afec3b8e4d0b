// The site channel of the Windows executable under Wine: the test build (Tarsilo-site.exe, whose
// site is http://127.0.0.1:47960/) reads the version and announcement files from a fake site
// through WinHTTP, and /api/news answers what the page shows.
// Usage: node news.mjs [path of Tarsilo-site.exe]; exits 77 (skipped) when it is not built.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { createRequire } from "node:module";
import fs from "node:fs";
import path from "node:path";

import { builtFile, until, winePrefix } from "./prefix.mjs";

const require = createRequire(import.meta.url);
const { startSite, answer, VERSION, ADS } = require("../http/site.js");
const exe = builtFile("Tarsilo-site.exe");

const base = "http://127.0.0.1:47954";

const site = await startSite({
    [VERSION]: answer.json({ version: "1.2.0", url: "https://example.org/get", notes: "חדש" }),
    [ADS]: answer.json({ ads: [{ id: 7, title: "כותרת", body: "<b>גוף</b>", link: "http://example.org/a" }] }),
});
const prefix = winePrefix();
const program = spawn("wine", [exe], { env: prefix.env, stdio: "ignore" });
try {
    await until("the listener", async () => (await fetch(base + "/alive")).status === 204, 60000);
    const page = await (await fetch(base + "/")).text();
    const token = page.match(/var TOKEN = "([0-9a-f]{48})"/)[1];
    const res = await fetch(base + "/api/news", { headers: { "X-Token": token }, signal: AbortSignal.timeout(20000) });
    assert.equal(res.status, 200);
    // A plain link keeps its announcement without a button; markup stays text.
    assert.deepEqual(await res.json(), {
        latest: "1.2.0", url: "https://example.org/get", notes: "חדש", newer: true,
        ads: [{ id: "7", title: "כותרת", text: "<b>גוף</b>" }],
    });
    for (const p of [VERSION, ADS]) {
        const seen = site.seen.filter((s) => s.path === p);
        assert.equal(seen.length, 1, p);
        assert.equal(seen[0].headers["cache-control"], "no-cache", p);
    }
    console.log("ok   the version and announcements read through WinHTTP");
} finally {
    program.kill("SIGKILL");
    await site.close();
    prefix.cleanup();
}
