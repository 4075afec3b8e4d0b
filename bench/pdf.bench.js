// Wall time of /api/pdf for the sample exam (both versions, keys, 2 copies) against the same
// headless Chromium command run by hand on the same print page, alternating in one run.
// Run inside a network namespace of its own: tests/netns node bench/pdf.bench.js [rounds]
"use strict";
const fs = require("node:fs");
const path = require("node:path");
const { spawn } = require("node:child_process");
const { ROOT, makeHome, start, stop, api, runs, remove } = require("../tests/http/lib");

const CHROMIUM = "/usr/bin/chromium";
const Core = require(path.join(ROOT, "web", "core.js"));
const rounds = Number(process.argv[2] || 10);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const ms = (t0) => Number(process.hrtime.bigint() - t0) / 1e6;

function byHand(args) {
  return new Promise((resolve, reject) => {
    const t0 = process.hrtime.bigint();
    const p = spawn(CHROMIUM, args, { stdio: "ignore" });
    p.on("error", reject);
    p.on("exit", () => resolve(ms(t0)));
  });
}

(async () => {
  // Windows are recorded and left closed; headless runs are the system's Chromium itself.
  const h = makeHome(`case "$1" in --headless*) exec ${CHROMIUM} "$@" ;; esac\nexit 0\n`);
  const app = await start(h);
  const e = Core.sample().exams[0];
  const body = { name: e.title, data: { exam: e, parts: ["exam", "key"], copies: 2 }, parts: [] };
  const out = path.join(h.home, "by-hand.pdf");

  const viaApp = async () => {
    const t0 = process.hrtime.bigint();
    const r = await api(app, "/api/pdf", body);
    const t = ms(t0);
    if (r.status !== 200) throw new Error("/api/pdf: " + r.body);
    const size = fs.statSync(r.json.path).size;
    fs.rmSync(r.json.path);
    return [t, size];
  };
  await viaApp(); // warms the print profile and the page cache for both sides
  // The program's own command line, with only the output file changed.
  const args = runs(h.logs.edge).filter((a) => a[0] === "--headless=new").at(-1)
    .map((a) => (a.startsWith("--print-to-pdf=") ? "--print-to-pdf=" + out : a));
  await byHand(args);

  const viaAppMs = [], hand = [];
  const sizes = [];
  for (let i = 0; i < rounds; i++) {
    // Alternate which goes first so that neither always meets a warmer machine.
    const pair = [async () => { const [t, s] = await viaApp(); viaAppMs.push(t); sizes.push(s); },
      async () => { fs.rmSync(out, { force: true }); hand.push(await byHand(args)); sizes.push(fs.statSync(out).size); }];
    if (i % 2) pair.reverse();
    for (const f of pair) await f();
  }
  await stop(app);
  remove(h);

  const ma = median(viaAppMs), mh = median(hand), ratio = ma / mh;
  console.log(`rounds: ${rounds}; PDF sizes ${Math.min(...sizes)}..${Math.max(...sizes)} bytes`);
  console.log(`/api/pdf         median ${ma.toFixed(0)} ms  fastest ${Math.min(...viaAppMs).toFixed(0)} ms`);
  console.log(`Chromium by hand median ${mh.toFixed(0)} ms  fastest ${Math.min(...hand).toFixed(0)} ms`);
  console.log(`ratio ${ratio.toFixed(3)} (goal at most 1.2): ${ratio <= 1.2 ? "met" : "NOT met"}`);
})().catch((err) => { console.error(err); process.exit(1); });
