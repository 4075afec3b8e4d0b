// One running copy per user: a second start of the same version, the hand-over from another
// version of this user's copy, and a port held by a foreign program or by a peer that never
// answers, which is left alone.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const http = require("node:http");
const net = require("node:net");
const { makeHome, start, stop, api, runs, until, remove, sleep } = require("./lib");
const { ownPeer } = require("./peer");

// A stand-in for whatever holds the fixed port: serves page on GET / and records every request.
function peer(page, { quitCloses = true } = {}) {
  const seen = [];
  const server = http.createServer((rq, res) => {
    let body = "";
    rq.on("data", (d) => { body += d; });
    rq.on("end", () => {
      seen.push({ method: rq.method, url: rq.url, token: rq.headers["x-token"], host: rq.headers.host, body, type: rq.headers["content-type"] });
      if (rq.url === "/api/quit") {
        res.end('{"ok":true}\n');
        if (quitCloses) setTimeout(() => { server.close(); server.closeAllConnections(); }, 300);
        return;
      }
      res.end(page);
    });
  });
  return new Promise((resolve) => server.listen(47954, "127.0.0.1", () => resolve({ server, seen })));
}

const OLD_TOKEN = "ab".repeat(24);

test("a second start of the same version opens a window on the running copy and ends", async () => {
  const h = makeHome();
  const first = await start(h);
  const second = await start(h);
  assert.equal(await second.ended, 0);
  assert.equal(second.url, "http://127.0.0.1:47954/");
  assert.equal(runs(h.logs.edge).length, 2);
  assert.deepEqual((await api(first, "/api/ping")).json, { ok: true }, "the first copy still serves");
  await stop(first);
  remove(h);
});

test("copies of other versions are asked to quit with their own token and replaced", async () => {
  const pages = [
    { what: "older", page: `<html data-app="Kelvorin" data-version="0.9"><script>var TOKEN = "${OLD_TOKEN}";</script>` },
    { what: "newer", page: `<html data-app="Kelvorin" data-version="1.1"><script>var TOKEN = "${OLD_TOKEN}";</script>` },
    { what: "no version marker", page: `<html data-app="Kelvorin"><script>var TOKEN = "${OLD_TOKEN}";</script>` },
  ];
  for (const p of pages) {
    const h = makeHome();
    const old = await ownPeer(h, p.page);
    const app = await start(h);
    const quits = old.seen.filter((r) => r.url === "/api/quit");
    assert.equal(quits.length, 1, p.what);
    assert.equal(quits[0].method, "POST", p.what);
    assert.equal(quits[0].token, OLD_TOKEN, p.what);
    assert.equal(quits[0].body, "{}", p.what);
    assert.equal(quits[0].type, undefined, p.what);
    assert.equal(old.seen[0].host, "127.0.0.1:47954", p.what);
    assert.equal(app.address, "127.0.0.1:47954", p.what + ": the new copy took the fixed port");
    await stop(app);
    remove(h);
  }
});

test("a port held by another program or a silent peer leads to a free port and no quit", async () => {
  const holders = [
    { what: "foreign program", make: () => peer("<html><body>hello</body></html>") },
    { what: "this program, other version, no token", make: () => peer('<html data-app="Kelvorin" data-version="0.9">') },
    { what: "a marker of another program", make: () => peer(`<html data-app="Kelvorinx" data-version="0.9"><script>var TOKEN = "${OLD_TOKEN}";`) },
    {
      what: "a peer that never answers",
      make: () => new Promise((resolve) => {
        const sockets = [];
        const server = net.createServer((s) => sockets.push(s));
        server.listen(47954, "127.0.0.1", () => resolve({ server, seen: [], sockets }));
      }),
    },
  ];
  for (const holder of holders) {
    const h = makeHome();
    const other = await holder.make();
    const t0 = Date.now();
    const app = await start(h);
    assert.notEqual(app.address, "127.0.0.1:47954", holder.what);
    assert.match(app.address, /^127\.0\.0\.1:\d+$/);
    assert.deepEqual(other.seen.filter((r) => r.url === "/api/quit"), [], holder.what);
    assert.deepEqual((await api(app, "/api/ping")).json, { ok: true }, holder.what);
    // Not this user's copy, as the system tells by its process: it is sent nothing at all.
    assert.deepEqual(other.seen, [], holder.what + ": nothing was sent to it");
    assert.equal((other.sockets || []).length, 0, holder.what + ": no connection was made to it");
    assert.ok(Date.now() - t0 < 2900, holder.what + ": no probe was waited for");
    await stop(app);
    (other.sockets || []).forEach((s) => s.destroy());
    other.server.closeAllConnections?.();
    await new Promise((r) => other.server.close(r));
    remove(h);
  }
});

test("a peer that will not quit leaves the new copy on a free port after its retries", async () => {
  const h = makeHome();
  const old = await ownPeer(h, `<html data-app="Kelvorin" data-version="0.9"><script>var TOKEN = "${OLD_TOKEN}";`, { quitCloses: false });
  const t0 = Date.now();
  const app = await start(h, { windowWait: 20000 });
  const took = Date.now() - t0;
  assert.notEqual(app.address, "127.0.0.1:47954");
  assert.equal(old.seen.filter((r) => r.url === "/api/quit").length, 1);
  assert.ok(took >= 9500 && took < 20000, "40 tries of 250 ms took " + took + " ms");
  await stop(app);
  await old.stop();
  remove(h);
});

test("a probe reads at most 8 MiB of the page", async () => {
  const h = makeHome();
  const filler = "x".repeat(8 * 1024 * 1024);
  const old = await ownPeer(h, filler + `<html data-app="Kelvorin" data-version="0.9"><script>var TOKEN = "${OLD_TOKEN}";`);
  const app = await start(h);
  assert.notEqual(app.address, "127.0.0.1:47954", "markers past the cut are not seen");
  assert.deepEqual(old.seen.filter((r) => r.url === "/api/quit"), []);
  await stop(app);
  await old.stop();
  remove(h);
  await sleep(10);
});
