// The stored document against its floors, alternating A B A B in one run: POST /api/data of 1, 10
// and 40 MB against bench/floor.c (plain HTTP, write, fsync, rename, fsync folder) and against Node
// writing the same bytes itself; GET /api/state of 10 and 40 MB against the floor sending the file;
// and the program's resident memory idle after start and 5 s after 50 concurrent saves and reads.
// Run inside a network namespace of its own: tests/netns node bench/save.bench.js [rounds [sizes]],
// sizes the saves' megabytes joined by commas (1,10,40 unless given).
"use strict";
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const http = require("node:http");
const { spawn, execFileSync } = require("node:child_process");
const { direct } = require("./direct.js");
const { makeHome, start, stop, remove, sleep } = require("../tests/http/lib");

const ROUNDS = Number(process.argv[2]) || 15;
const SIZES = process.argv[3] ? process.argv[3].split(",").map(Number) : [1, 10, 40];
const FLOOR_PORT = 47961;

function doc(bytes) {
  const q = { type: "mc", text: "שאלה ארוכה למדי על נושא כלשהו, כתובה במשפט שלם", options: ["אחת", "שתיים", "שלוש", "ארבע"], correct: 2, points: 5 };
  const exams = [];
  let size = 0;
  for (let i = 0; size < bytes - 2000; i++) {
    const e = { id: "e" + i, title: "מבחן " + i, subject: "היסטוריה", cls: "ח׳", date: "2025-05-01", versions: 2, questions: Array(20).fill(q), updated: 1700000000000 + i };
    exams.push(e);
    size += Buffer.byteLength(JSON.stringify(e)) + 1;
  }
  return Buffer.from(JSON.stringify({ exams, cur: "e0" }));
}

function timed(agent, address, token, method, p, body) {
  return new Promise((resolve, reject) => {
    const t0 = process.hrtime.bigint();
    const [host, port] = address.split(":");
    const rq = http.request({ host, port, method, path: p, agent, headers: { Host: address, "X-Token": token || "" } }, (res) => {
      let n = 0;
      res.on("data", (c) => { n += c.length; });
      res.on("end", () => {
        if (res.statusCode !== 200) reject(new Error(p + " answered " + res.statusCode));
        else resolve({ ms: Number(process.hrtime.bigint() - t0) / 1e6, bytes: n });
      });
    });
    rq.on("error", reject);
    rq.end(body);
  });
}


const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const rss = (pid) => Number(/VmRSS:\s+(\d+)/.exec(fs.readFileSync(`/proc/${pid}/status`, "utf8"))[1]) / 1024;

async function startFloor(folder) {
  const bin = path.join(os.tmpdir(), "tarsilo-floor-" + process.pid);
  execFileSync("cc", ["-O2", "-o", bin, path.join(__dirname, "floor.c")]);
  const proc = spawn(bin, [String(FLOOR_PORT), folder], { stdio: ["ignore", "pipe", "inherit"] });
  await new Promise((resolve) => proc.stdout.once("data", resolve));
  return { proc, bin, address: "127.0.0.1:" + FLOOR_PORT };
}

function row(name, a, b, goal) {
  const r = a / b;
  console.log(`${name.padEnd(44)} ${a.toFixed(1).padStart(8)} ms  floor ${b.toFixed(1).padStart(8)} ms  ${r.toFixed(2)}x  (goal ${goal}x) ${r <= goal ? "ok" : "OVER"}`);
}

(async () => {
  const h = makeHome();
  const app = await start(h);
  await sleep(3000);
  const idle = rss(app.proc.pid);
  const floorDir = path.join(h.home, "floor"), nodeDir = path.join(h.home, "node");
  fs.mkdirSync(floorDir);
  fs.mkdirSync(nodeDir);
  const floor = await startFloor(floorDir);
  const pa = new http.Agent({ keepAlive: true, maxSockets: 1 }), fa = new http.Agent({ keepAlive: true, maxSockets: 1 });
  const save = (b) => timed(pa, app.address, app.token, "POST", "/api/data", b);
  const floorSave = (b) => timed(fa, floor.address, "", "POST", "/", b);
  try {
    console.log(`idle after start: ${idle.toFixed(1)} MB resident (goal under 6 MB)`);
    for (const mb of SIZES) {
      const bytes = doc(mb * 1e6);
      await save(bytes); // the first save of the day also writes the day's backup
      await floorSave(bytes);
      const p = [], f = [], n = [];
      for (let i = 0; i < ROUNDS; i++) {
        p.push((await save(bytes)).ms);
        // The copies of the document follow the reply; the floor starts once they are written, so
        // that it never shares the disk with them. The list of copies answers once they are.
        await timed(pa, app.address, app.token, "GET", "/api/backups");
        f.push((await floorSave(bytes)).ms);
        n.push(direct(nodeDir, bytes));
      }
      if (!fs.readFileSync(path.join(h.data, "data.json")).equals(bytes)) throw new Error("data.json is not the document sent");
      row(`POST /api/data ${mb} MB vs floor server`, median(p), median(f), 1.2);
      row(`POST /api/data ${mb} MB vs Node's own write`, median(p), median(n), 1.4);
      if (mb === 1) continue;
      const s = [], g = [];
      for (let i = 0; i < ROUNDS; i++) {
        s.push((await timed(pa, app.address, app.token, "GET", "/api/state")).ms);
        g.push((await timed(fa, floor.address, "", "GET", "/")).ms);
      }
      row(`GET /api/state ${mb} MB vs floor server`, median(s), median(g), 1.2);
    }
    // Memory after a burst: 50 saves and 50 reads of 1 MB at once, then 5 s of rest.
    const small = doc(1e6);
    await save(small);
    const burst = [];
    for (let i = 0; i < 50; i++) {
      burst.push(timed(false, app.address, app.token, "POST", "/api/data", small));
      burst.push(timed(false, app.address, app.token, "GET", "/api/state"));
    }
    await Promise.all(burst);
    const peak = rss(app.proc.pid);
    await sleep(5000);
    console.log(`after 50 saves and 50 reads of 1 MB at once: ${peak.toFixed(1)} MB, 5 s later ${rss(app.proc.pid).toFixed(1)} MB resident (goal under 10 MB)`);
  } finally {
    pa.destroy();
    fa.destroy();
    floor.proc.kill("SIGKILL");
    fs.rmSync(floor.bin, { force: true });
    await stop(app);
    remove(h);
  }
})().catch((e) => { console.error(e); process.exit(1); });
