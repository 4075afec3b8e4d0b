// Resident memory of the real executable: idle after start, at the peak of 50 concurrent 1 MB
// saves and 50 concurrent state reads, and 5 s after them. Figures, not ratios: the goal is an
// absolute size (under 10 MB 5 s after the load, under 6 MB idle).
// Run inside a network namespace of its own: tests/netns node bench/memory.bench.js
"use strict";
const fs = require("node:fs");
const { makeHome, start, stop, remove, api, sleep } = require("../tests/http/lib");

const kb = (pid, key) => Number(new RegExp("^" + key + ":\\s+(\\d+) kB", "m").exec(fs.readFileSync("/proc/" + pid + "/status", "utf8"))[1]);
const mb = (k) => (k / 1024).toFixed(1) + " MB";

(async () => {
  const h = makeHome();
  const app = await start(h);
  try {
    await sleep(1000);
    const idle = kb(app.proc.pid, "VmRSS");
    const body = JSON.stringify({ pad: "x".repeat(1024 * 1024) });
    const saves = await Promise.all(Array.from({ length: 50 }, () => api(app, "/api/data", body)));
    if (saves.some((r) => r.status !== 200)) throw new Error("a save failed");
    const reads = await Promise.all(Array.from({ length: 50 }, () => api(app, "/api/state")));
    if (reads.some((r) => r.status !== 200)) throw new Error("a read failed");
    const peak = kb(app.proc.pid, "VmHWM");
    await sleep(5000);
    const after = kb(app.proc.pid, "VmRSS");
    console.log(`idle after start ${mb(idle)} (goal 6 MB); peak ${mb(peak)}; 5 s after 50 saves and 50 reads of 1 MB ${mb(after)} (goal 10 MB)`);
  } finally {
    await stop(app);
    remove(h);
  }
})();
