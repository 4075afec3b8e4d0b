// Saving and reading the stored document through the real executable, with a 10 MB document:
// /api/data side by side with Node writing, flushing and renaming the same bytes itself, and
// /api/state with that document in data.json.
// Run inside a network namespace of its own: tests/netns node bench/storage.bench.js [rounds]
"use strict";
const fs = require("node:fs");
const path = require("node:path");
const http = require("node:http");
const { direct } = require("./direct.js");
const { makeHome, start, stop, remove } = require("../tests/http/lib");

const ROUNDS = Number(process.argv[2]) || 30;

function doc(mb) {
  const q = { type: "mc", text: "שאלה ארוכה למדי על נושא כלשהו, כתובה במשפט שלם", options: ["אחת", "שתיים", "שלוש", "ארבע"], correct: 2, points: 5 };
  const exams = [];
  let size = 0;
  for (let i = 0; size < mb * 1024 * 1024; i++) {
    const e = { id: "e" + i, title: "מבחן " + i, subject: "היסטוריה", cls: "ח׳", date: "2025-05-01", versions: 2, questions: Array(20).fill(q), updated: 1700000000000 + i };
    exams.push(e);
    size += Buffer.byteLength(JSON.stringify(e)) + 1;
  }
  return Buffer.from(JSON.stringify({ exams, cur: "e0" }));
}

// One exchange on a kept-alive connection; resolves with the milliseconds to the reply's end, and
// the reply itself when keep is set (joining 10 MB of chunks is not the server's time).
function timed(agent, app, method, p, body, keep = false) {
  return new Promise((resolve, reject) => {
    const t0 = process.hrtime.bigint();
    const [host, port] = app.address.split(":");
    const rq = http.request({ host, port, method, path: p, agent, headers: { Host: app.address, "X-Token": app.token } }, (res) => {
      const chunks = [];
      res.on("data", (c) => { if (keep || res.statusCode !== 200) chunks.push(c); });
      res.on("end", () => {
        const ms = Number(process.hrtime.bigint() - t0) / 1e6;
        if (res.statusCode !== 200) reject(new Error(p + " answered " + res.statusCode + ": " + Buffer.concat(chunks).toString().slice(0, 200)));
        else resolve({ ms, bytes: Buffer.concat(chunks) });
      });
    });
    rq.on("error", reject);
    rq.end(body);
  });
}


function stats(xs) {
  const s = [...xs].sort((a, b) => a - b);
  return { median: s[Math.floor(s.length / 2)], p95: s[Math.min(s.length - 1, Math.floor(s.length * 0.95))], best: s[0] };
}
const fmt = (st) => `median ${st.median.toFixed(1).padStart(6)} ms   p95 ${st.p95.toFixed(1).padStart(6)} ms   best ${st.best.toFixed(1).padStart(6)} ms`;

(async () => {
  const bytes = doc(10);
  const h = makeHome();
  const app = await start(h);
  const agent = new http.Agent({ keepAlive: true, maxSockets: 1 });
  const own = path.join(h.home, "direct");
  fs.mkdirSync(own);
  try {
    // The first save of the day also writes the day's backup; the rounds time the ordinary save.
    await timed(agent, app, "POST", "/api/data", bytes);
    direct(own, bytes);
    const viaServer = [], viaNode = [], state = [];
    for (let i = 0; i < ROUNDS; i++) {
      // Interleaved, so that both see the same disk and the same load.
      viaServer.push((await timed(agent, app, "POST", "/api/data", bytes)).ms);
      viaNode.push(direct(own, bytes));
    }
    if (!fs.readFileSync(path.join(h.data, "data.json")).equals(bytes)) throw new Error("data.json is not the document sent");
    for (let i = 0; i < ROUNDS; i++) {
      const r = await timed(agent, app, "GET", "/api/state", undefined, i === 0);
      if (i === 0 && JSON.parse(r.bytes).data.exams.length !== JSON.parse(bytes).exams.length) throw new Error("state lost the document");
      state.push(r.ms);
    }
    const s = stats(viaServer), n = stats(viaNode), st = stats(state);
    const ratio = s.median / n.median;
    console.log(`document: ${(bytes.length / 1048576).toFixed(1)} MB, ${ROUNDS} rounds each`);
    console.log(`POST /api/data (HTTP round trip)         ${fmt(s)}`);
    console.log(`Node: write, fsync, rename, fsync folder ${fmt(n)}`);
    console.log(`/api/data over direct, medians: ${ratio.toFixed(2)}x (goal within 1.5x)   ${ratio <= 1.5 ? "ok" : "OVER"}`);
    console.log(`GET /api/state with data.json of 10 MB   ${fmt(st)}   (goal median under 30 ms)   ${st.median < 30 ? "ok" : "OVER"}`);
  } finally {
    agent.destroy();
    await stop(app);
    remove(h);
  }
})().catch((e) => { console.error(e); process.exit(1); });
