// The transport under load: a flood of idle and slow connections at a descriptor limit of 1024
// (soft and hard, so raising the soft limit cannot lift the program out of the test), the head
// and body deadlines, and the memory held by many large saves at once.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const net = require("node:net");
const { performance } = require("node:perf_hooks");
const { makeHome, start, stop, api, raw, remove, sleep } = require("./lib");

const LOW = ["prlimit", "--nofile=1024:1024"];
const HOST = "Host: 127.0.0.1:47954\r\n";

const status = (pid, key) => {
  const m = new RegExp("^" + key + ":\\s+(\\d+) kB", "m").exec(fs.readFileSync("/proc/" + pid + "/status", "utf8"));
  return m ? Number(m[1]) * 1024 : NaN;
};
const descriptors = (pid) => fs.readdirSync("/proc/" + pid + "/fd").length;

// Opens n connections in batches and gives them once each is connected or has failed.
async function connectMany(n, onConnect) {
  const socks = [];
  for (let i = 0; i < n; i += 100) {
    await Promise.all(Array.from({ length: Math.min(100, n - i) }, () => new Promise((resolve) => {
      const s = net.connect(47954, "127.0.0.1");
      s.on("error", () => resolve());
      s.on("close", () => resolve());
      s.on("connect", () => { if (onConnect) onConnect(s); resolve(); });
      socks.push(s);
    })));
  }
  return socks;
}

test("2000 idle and 2000 slow-body connections at 1024 descriptors: pings keep being answered and the process lives", { timeout: 180000 }, async () => {
  const h = makeHome();
  const app = await start(h, { wrap: LOW });
  try {
    const limits = fs.readFileSync("/proc/" + app.proc.pid + "/limits", "utf8");
    assert.match(limits, /Max open files\s+1024\s+1024/, "the program runs at the lowered limit");

    // The same client's pings with nothing else going on, for comparison in the report.
    let quiet = 0;
    for (let i = 0; i < 20; i++) {
      const t0 = performance.now();
      assert.equal((await api(app, "/api/ping")).status, 200);
      quiet = Math.max(quiet, performance.now() - t0);
    }

    let flooding = true, worst = 0, pings = 0, slowPings = 0, maxFds = 0;
    const failures = [];
    const pinger = (async () => {
      while (flooding) {
        const t0 = performance.now();
        try {
          const r = await api(app, "/api/ping");
          if (r.status !== 200) failures.push("status " + r.status);
        } catch (e) {
          failures.push(e.message);
        }
        const dt = performance.now() - t0;
        worst = Math.max(worst, dt);
        if (dt > 100) slowPings++;
        pings++;
        if (!app.exited) maxFds = Math.max(maxFds, descriptors(app.proc.pid));
        await sleep(25);
      }
    })();

    const idle = await connectMany(2000);
    // Slow bodies on routes that need no token: the head passes, the body trickles in.
    const slow = await connectMany(2000, (s) => s.write("POST /alive HTTP/1.1\r\n" + HOST + "Content-Length: 100000\r\n\r\n"));
    const trickle = setInterval(() => { for (const s of slow) if (!s.destroyed) s.write("x"); }, 1000);
    await sleep(20000);
    clearInterval(trickle);
    flooding = false;
    await pinger;
    const stillOpen = [...idle, ...slow].filter((s) => !s.destroyed).length;
    for (const s of [...idle, ...slow]) s.destroy();

    console.log(`flood: ${pings} pings, worst ${worst.toFixed(1)} ms (quiet worst ${quiet.toFixed(1)} ms), ` +
      `${slowPings} over 100 ms, at most ${maxFds} descriptors, ${stillOpen} of 4000 flood connections still open at the end`);
    assert.equal(app.exited, false, "the process lives");
    assert.deepEqual(failures, [], "every ping answered");
    // A stall is what the flood used to cause: every ping answered, and hundreds of them, say none
    // came. How fast each came is a figure for the report above, not a test on a shared machine.
    assert.ok(pings > 100, "pings went on throughout: " + pings);
    // The cap holds: at most 256 connections in a burst, and what the program keeps open besides.
    assert.ok(maxFds < 300, "descriptors held at once: " + maxFds);
    assert.equal((await api(app, "/api/ping")).status, 200);
  } finally {
    await stop(app);
    remove(h);
  }
});

test("deadlines: a silent connection and a trickled body are dropped, a slow but steady body is served", { timeout: 60000 }, async () => {
  const h = makeHome();
  const app = await start(h);
  try {
    const timed = (promise) => { const t0 = Date.now(); return promise.then((r) => ({ ...r, after: (Date.now() - t0) / 1000 })); };
    // Nothing sent at all.
    const silent = timed(raw(app, "", 30000));
    // One byte a second after the head.
    const trickled = timed(new Promise((resolve) => {
      const s = net.connect(47954, "127.0.0.1");
      const t = setInterval(() => s.write("x"), 1000);
      s.on("connect", () => s.write("POST /alive HTTP/1.1\r\n" + HOST + "Content-Length: 1000\r\n\r\n"));
      s.on("error", () => {});
      s.on("close", () => { clearInterval(t); resolve({ closed: true }); });
      setTimeout(() => { clearInterval(t); s.destroy(); resolve({ closed: false }); }, 30000);
    }));
    // 1.5 MB at about 100 KB/s: longer than the body's grace, faster than its least rate.
    const doc = JSON.stringify({ pad: "x".repeat(1500000) });
    const steady = timed(new Promise((resolve) => {
      const s = net.connect(47954, "127.0.0.1");
      let got = "", sent = 0, t;
      s.on("connect", () => {
        s.write("POST /api/draft HTTP/1.1\r\n" + HOST + "X-Token: " + app.token + "\r\nContent-Length: " + doc.length +
          "\r\nConnection: close\r\n\r\n");
        t = setInterval(() => { s.write(doc.slice(sent, sent + 10000)); sent += 10000; if (sent >= doc.length) clearInterval(t); }, 100);
      });
      s.on("data", (d) => { got += d; });
      s.on("error", () => {});
      s.on("close", () => { clearInterval(t); resolve({ status: Number((/^HTTP\/1\.1 (\d+)/.exec(got) || [])[1]), body: got }); });
    }));
    const [a, b, c] = await Promise.all([silent, trickled, steady]);
    assert.ok(a.closed && a.after > 9 && a.after < 12, "silent connection closed after " + a.after + " s");
    assert.ok(b.closed && b.after > 9 && b.after < 17, "trickled body dropped after " + b.after + " s");
    assert.equal(c.status, 200, "steady body: " + String(c.body).slice(0, 200));
    assert.ok(c.after > 12, "the steady body took " + c.after + " s");
    assert.equal(fs.readFileSync(h.data + "/draft.json", "utf8"), doc);
  } finally {
    await stop(app);
    remove(h);
  }
});

test("20 saves of 40 MB at once and 200 busy clients: all served, the peak stays under 300 MB", { timeout: 300000 }, async () => {
  const h = makeHome();
  const app = await start(h);
  try {
    const doc = JSON.stringify({ pad: "מ".repeat(20 * 1024 * 1024 - 10) }); // 40 MiB of UTF-8, as characters half that
    const body = Buffer.from(doc);
    assert.ok(body.length <= 41943040 && body.length > 41000000, "body of " + body.length + " bytes");
    const saves = await Promise.all(Array.from({ length: 20 }, () => api(app, "/api/data", body.toString("utf8"))));
    const peakSaves = status(app.proc.pid, "VmHWM");
    for (const r of saves) assert.deepEqual(r.json, { ok: true });
    assert.equal(fs.statSync(h.data + "/data.json").size, body.length);

    const end = Date.now() + 10000;
    let served = 0;
    await Promise.all(Array.from({ length: 200 }, async () => {
      while (Date.now() < end) {
        const r = await api(app, "/api/ping");
        assert.equal(r.status, 200);
        served++;
      }
    }));
    const afterBusy = status(app.proc.pid, "VmRSS");
    console.log(`memory: peak ${(peakSaves / 1048576).toFixed(0)} MB over 20 saves of ${(body.length / 1048576).toFixed(1)} MB; ` +
      `${served} pings by 200 clients in 10 s, then ${(afterBusy / 1048576).toFixed(0)} MB resident`);
    assert.ok(peakSaves < 300 * 1048576, "peak " + peakSaves);
    assert.ok(afterBusy < 300 * 1048576, "resident after the busy clients " + afterBusy);
  } finally {
    await stop(app);
    remove(h);
  }
});
