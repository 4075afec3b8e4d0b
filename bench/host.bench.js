// Start-up and request-gate figures of the real executable: time from process start to the first
// byte of GET /, resident memory when idle, and the /api/ping round trip on a kept-alive connection.
// Run inside a network namespace of its own: tests/netns node bench/host.bench.js
"use strict";
const fs = require("node:fs");
const http = require("node:http");
const { makeHome, start, stop, remove, sleep } = require("../tests/http/lib");
const { spawn } = require("node:child_process");
const { BIN } = require("../tests/http/lib");

function firstByte() {
  return new Promise((resolve) => {
    const rq = http.get({ host: "127.0.0.1", port: 47954, path: "/", headers: { Host: "127.0.0.1:47954" }, agent: false }, (res) => {
      res.once("data", () => { resolve(true); res.destroy(); });
    });
    rq.on("error", () => resolve(false));
  });
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

async function startTimes(runs) {
  const times = [];
  for (let i = 0; i < runs; i++) {
    const h = makeHome();
    const env = { HOME: h.home, XDG_CONFIG_HOME: h.config, XDG_CACHE_HOME: h.cache, TMPDIR: h.home, PATH: h.bin + ":/usr/bin:/bin" };
    const t0 = process.hrtime.bigint();
    const proc = spawn(BIN, [], { env, stdio: "ignore" });
    while (!(await firstByte())) { /* the listener is not up yet */ }
    times.push(Number(process.hrtime.bigint() - t0) / 1e6);
    proc.kill("SIGKILL");
    await new Promise((r) => proc.on("exit", r));
    remove(h);
  }
  return times;
}

async function pingTimes(app, n) {
  const agent = new http.Agent({ keepAlive: true, maxSockets: 1 });
  const one = () => new Promise((resolve, reject) => {
    const t0 = process.hrtime.bigint();
    const rq = http.get({ host: "127.0.0.1", port: 47954, path: "/api/ping", agent, headers: { Host: app.address, "X-Token": app.token } }, (res) => {
      res.resume();
      res.on("end", () => resolve(Number(process.hrtime.bigint() - t0) / 1e3));
    });
    rq.on("error", reject);
  });
  const times = [];
  for (let i = 0; i < n; i++) times.push(await one());
  agent.destroy();
  return times.slice(n / 10);
}

(async () => {
  const starts = await startTimes(20);
  const h = makeHome();
  const app = await start(h);
  const pings = await pingTimes(app, 5000);
  await sleep(3000);
  const rss = /VmRSS:\s+(\d+) kB/.exec(fs.readFileSync(`/proc/${app.proc.pid}/status`, "utf8"))[1];
  await stop(app);
  remove(h);
  console.log(`start to first byte of GET /: median ${median(starts).toFixed(1)} ms, worst ${Math.max(...starts).toFixed(1)} ms (goal < 20 ms)`);
  console.log(`idle resident memory after serving: ${(rss / 1024).toFixed(1)} MB (goal < 10 MB)`);
  console.log(`GET /api/ping round trip: median ${median(pings).toFixed(0)} us (goal < 200 us)`);
})();
