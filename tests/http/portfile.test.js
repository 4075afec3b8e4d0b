// The port file: a copy that finds the fixed port held by something else serves on another port and
// notes it, with its token, in a file of this user; a second start, the hand-over of a backup file
// and /quit find it there, never trust a file that names no such copy, and /quit finds copies
// without a file by their process.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const http = require("node:http");
const net = require("node:net");
const path = require("node:path");
const { makeHome, start, stop, api, runs, until, remove, sleep } = require("./lib");

// A plain TCP server on the fixed port that records what it is sent and answers nothing.
function holdFixedPort() {
  const got = [];
  const sockets = [];
  const server = net.createServer((s) => {
    sockets.push(s);
    s.on("data", (d) => got.push(d.toString("latin1")));
  });
  return new Promise((resolve) => server.listen(47954, "127.0.0.1", () => resolve({
    got,
    close: () => { sockets.forEach((s) => s.destroy()); return new Promise((r) => server.close(r)); },
  })));
}

const portOf = (app) => Number(app.address.split(":")[1]);
const quitRun = (h, more) => start(h, { args: ["/quit"], expectWindow: false, ...more });

for (const place of [
  { what: "in the session's runtime folder", env: {}, file: (h) => h.portFile },
  { what: "in the data folder without one", env: { XDG_RUNTIME_DIR: undefined }, file: (h) => path.join(h.data, "port") },
]) {
  test(`with the fixed port held, the copy serves elsewhere, notes its port ${place.what}, and takes its own hand-over and /quit`, async () => {
    const h = makeHome();
    const holder = await holdFixedPort();
    const app = await start(h, { env: place.env, windowWait: 20000 });
    try {
      assert.notEqual(portOf(app), 47954);
      const file = place.file(h);
      assert.deepEqual(JSON.parse(fs.readFileSync(file, "utf8")), { port: portOf(app), token: app.token });
      assert.equal((fs.statSync(file).mode & 0o777).toString(8), "600");

      const backup = path.join(h.home, "גיבוי.pellid");
      fs.writeFileSync(backup, '{"exams":[{"id":"x","title":"מבחן"}]}');
      const before = runs(h.logs.edge).length;
      const second = await start(h, { env: place.env, args: [backup], expectWindow: false });
      assert.equal(await second.ended, 0);
      const url = await until(() => {
        const r = runs(h.logs.edge).slice(before).map((a) => a.find((x) => x.startsWith("--app=")));
        return r.length && r.at(-1) ? new URL(r.at(-1).slice(6)) : undefined;
      }, 5000, "the running copy's window for the file");
      assert.equal(url.host, app.address, "the window is opened on the copy's own port");
      assert.equal((await api(app, "/api/argfile", { id: url.searchParams.get("file") })).json.name, "גיבוי.pellid");

      const q = await quitRun(h, { env: place.env });
      assert.equal(await q.ended, 0);
      assert.equal(await Promise.race([app.ended, sleep(5000).then(() => "still running")]), 0, "the copy quit");
      assert.equal(fs.existsSync(file), false, "the port file goes with the copy");
      assert.deepEqual(holder.got, [], "nothing was sent to the program on the fixed port");
    } finally {
      await stop(app);
      await holder.close();
      remove(h);
    }
  });
}

test("a stale port file is ignored: nothing is handed to what listens where it points", async () => {
  const seen = [];
  const otherToken = "cd".repeat(24);
  // Another program that even shows the markers, with a token that is not the file's.
  const impostor = http.createServer((rq, res) => {
    seen.push(rq.method + " " + rq.url);
    res.end(`<html data-app="Kelvorin" data-version="1.0.0"><script>var TOKEN = "${otherToken}";</script>`);
  });
  await new Promise((r) => impostor.listen(0, "127.0.0.1", r));
  const free = net.createServer();
  await new Promise((r) => free.listen(0, "127.0.0.1", r));
  const freePort = free.address().port;
  await new Promise((r) => free.close(r));
  const cases = [
    { what: "a port where nothing listens", text: JSON.stringify({ port: freePort, token: "ab".repeat(24) }) },
    { what: "a port where another program listens", text: JSON.stringify({ port: impostor.address().port, token: "ab".repeat(24) }) },
    { what: "not JSON", text: "47954\n" },
  ];
  try {
    for (const c of cases) {
      const h = makeHome();
      fs.mkdirSync(path.dirname(h.portFile));
      fs.writeFileSync(h.portFile, c.text, { mode: 0o600 });
      const backup = path.join(h.home, "b.pellid");
      fs.writeFileSync(backup, '{"exams":[]}');
      const app = await start(h, { args: [backup] });
      try {
        assert.equal(app.address, "127.0.0.1:47954", c.what + ": the start is the first copy");
        assert.match(app.file || "", /^[0-9a-f]{20}$/, c.what + ": it opens the file itself");
        assert.deepEqual(seen.filter((s) => s !== "GET /"), [], c.what + ": nothing handed over");
        assert.deepEqual(JSON.parse(fs.readFileSync(h.portFile, "utf8")), { port: 47954, token: app.token }, c.what);
      } finally {
        await stop(app);
        remove(h);
      }
    }
  } finally {
    await new Promise((r) => impostor.close(r));
  }
});

test("/quit finds this user's copy on another port by its process when it left no port file", async () => {
  const h = makeHome();
  const holder = await holdFixedPort();
  const app = await start(h, { windowWait: 20000 });
  try {
    assert.notEqual(portOf(app), 47954);
    fs.rmSync(h.portFile);
    const q = await quitRun(h);
    assert.equal(await q.ended, 0);
    assert.equal(await Promise.race([app.ended, sleep(5000).then(() => "still running")]), 0, "the copy quit");
  } finally {
    await stop(app);
    await holder.close();
    remove(h);
  }
});
