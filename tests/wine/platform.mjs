// Runs platform_check.exe under Wine against a loopback site of its own: a plain reply, a
// redirect, a missing file, an oversized body, a proxy's login demand and a reply that never comes.
// Usage: node platform.mjs [path of platform_check.exe]; exits 77 (skipped) when it is missing.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import path from "node:path";

import { winePrefix } from "./prefix.mjs";

const here = path.dirname(new URL(import.meta.url).pathname);
const exe = path.resolve(process.argv[2] || path.join(here, "../../build-win/platform_check.exe"));
if (!fs.existsSync(exe)) {
    console.log(`skipped: ${exe} is not built`);
    process.exit(77);
}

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
    const run = spawn("wine", [exe, siteURL], { env: prefix.env, stdio: ["ignore", "pipe", "inherit"] });
    let out = "";
    run.stdout.on("data", (d) => (out += d));
    code = await new Promise((r) => run.on("exit", r));
    process.stdout.write(out);
    assert.equal(code, 0, "platform_check failed");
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
