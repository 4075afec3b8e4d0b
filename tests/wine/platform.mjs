// Runs platform_check.exe under Wine against a loopback site of its own: a plain reply, a
// redirect, a missing file, an oversized body, a proxy's login demand and a reply that never comes.
// It runs from a folder where a bcrypt.dll and a winhttp.dll have been planted beside it, as in
// Downloads: the random source and the site client must come from the system folder regardless.
// Usage: node platform.mjs [path of platform_check.exe]; exits 77 (skipped) when it is missing.
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import path from "node:path";

import { builtFile, winePrefix } from "./prefix.mjs";

const here = path.dirname(new URL(import.meta.url).pathname);
const exe = builtFile("platform_check.exe");

const requests = [];
const site = http.createServer((rq, rs) => {
    requests.push({ url: rq.url, headers: rq.headers });
    const version = '{"version":"9.9.9"}';
    if (rq.url === "/ok") return rs.writeHead(200, { "Content-Type": "application/json" }).end(version);
    if (rq.url === "/moved") return rs.writeHead(302, { Location: "/ok" }).end();
    if (rq.url === "/large") return rs.writeHead(200).end(Buffer.alloc(3 << 20, 0x20));
    if (rq.url === "/slow") return; // never answers; the client's limit must end it
    if (rq.url === "/proxy") return rs.writeHead(407, { "Proxy-Authenticate": 'Basic realm="school"' }).end();
    rs.writeHead(404).end("missing");
});
await new Promise((r) => site.listen(0, "127.0.0.1", r));
const siteURL = `http://127.0.0.1:${site.address().port}/`;

const prefix = winePrefix();
let code;
try {
    const downloads = path.join(prefix.env.WINEPREFIX, "drive_c/Downloads");
    fs.mkdirSync(downloads);
    fs.copyFileSync(exe, path.join(downloads, "platform_check.exe"));
    const planted = ["bcrypt.dll", "winhttp.dll"];
    for (const dll of planted) {
        const cc = spawnSync("x86_64-w64-mingw32-gcc", ["-shared", "-O1", "-s", "-o", path.join(downloads, dll), path.join(here, "planted_dll.c")], { stdio: "inherit" });
        assert.equal(cc.status, 0, "the planted library compiles");
    }
    // Wine prefers its own copies of these libraries; told to prefer a file, it loads one found
    // beside a program that imports it, as Windows does.
    const env = { ...prefix.env, WINEDLLOVERRIDES: `${prefix.env.WINEDLLOVERRIDES};bcrypt,winhttp=n,b` };
    const run = spawn("wine", [path.join(downloads, "platform_check.exe"), siteURL], { env, stdio: ["ignore", "pipe", "inherit"] });
    let out = "";
    run.stdout.on("data", (d) => (out += d));
    code = await new Promise((r) => run.on("exit", r));
    process.stdout.write(out);
    assert.equal(code, 0, "platform_check failed");
    for (const dll of planted) assert.ok(!fs.existsSync(path.join(downloads, dll + ".loaded")), `the planted ${dll} was loaded`);
    const get = requests.find((r) => r.url === "/ok");
    assert.equal(get?.headers["cache-control"], "no-cache", "the site request asks for a fresh copy");
    // Nothing of the program's own rides along: no agent name, only what the HTTP client needs.
    assert.deepEqual(Object.keys(get.headers).sort(), ["cache-control", "connection", "host"], JSON.stringify(get.headers));
    console.log("ok   platform services under Wine");
} finally {
    prefix.cleanup();
    site.closeAllConnections();
    site.close();
}
