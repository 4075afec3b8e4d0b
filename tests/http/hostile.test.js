// The gate under hostile input: heads judged whole before any body is read, the liveness socket's
// checks, cross-site requests, and the connection cap and deadlines under a flood at a low
// descriptor limit.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const { makeHome, start, stop, request, raw, runs, remove } = require("./lib");

let h, app;
test.before(async () => {
  h = makeHome();
  app = await start(h);
});
test.after(async () => {
  await stop(app);
  remove(h);
});

test("a head is judged whole: two Host headers, or more than 64 KiB in many small fields, are refused", async () => {
  const good = "Host: 127.0.0.1:47954\r\n";
  const token = "X-Token: " + app.token + "\r\n";
  const many = Array.from({ length: 800 }, (_, i) => "X-Pad-" + i + ": " + "p".repeat(90) + "\r\n").join("");
  const cases = [
    { what: "two Host headers, the right one first", head: good + "Host: evil.example\r\n" + token, status: 400 },
    { what: "two Host headers, the right one last", head: "Host: evil.example\r\n" + good + token, status: 400 },
    { what: "the same right Host twice", head: good + good + token, status: 400 },
    { what: "one Host", head: good + token, status: 200 },
    { what: "80 KB of small fields", head: good + token + many, status: 431 },
    { what: "60 KB of small fields", head: good + token + many.slice(0, 60000).replace(/[^\n]*$/, ""), status: 200 },
  ];
  for (const c of cases) {
    const r = await raw(app, "GET /api/ping HTTP/1.1\r\n" + c.head + "Connection: close\r\n\r\n");
    assert.equal(r.status, c.status, c.what + ": " + r.text.slice(0, 80));
  }
});

test("the token is checked once the headers are in: a refused request's body is never waited for", async () => {
  for (const [what, tok] of [["wrong token", "0".repeat(48)], ["no token", null]]) {
    const head = "POST /api/data HTTP/1.1\r\nHost: 127.0.0.1:47954\r\n" + (tok ? "X-Token: " + tok + "\r\n" : "") +
      "Content-Length: 40000000\r\n\r\n{";
    const r = await raw(app, head, 3000);
    assert.equal(r.status, 403, what);
    assert.ok(r.first !== null && r.first < 1000, what + ": answered after " + r.first + " ms without the body");
  }
  assert.ok(!fs.existsSync(h.data + "/data.json"), "nothing was written");
});

test("/gosite opens the site only for the program's own pages, never for a request from another site", async () => {
  const cases = [
    ["cross-site", 403], ["same-site", 403], ["same-origin", 204], ["none", 204], [undefined, 204],
  ];
  let opened = runs(h.logs.open).length;
  for (const [from, status] of cases) {
    const headers = from === undefined ? {} : { "Sec-Fetch-Site": from };
    const r = await request(app, "GET", "/gosite", { headers });
    assert.equal(r.status, status, String(from));
    if (status === 204) opened++;
    await new Promise((res) => setTimeout(res, 300)); // the stand-in writes its log
    assert.equal(runs(h.logs.open).length, opened, "browser openings after " + from);
  }
});

test("a window's liveness socket needs the token and the program's own origin", async () => {
  const upgrade = (q, origin, host = "127.0.0.1:47954", extra = "") =>
    "GET /live" + q + " HTTP/1.1\r\nHost: " + host + "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n" + extra +
    "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n" +
    (origin ? "Origin: " + origin + "\r\n" : "") + "\r\n";
  const own = "http://127.0.0.1:47954";
  const cases = [
    { what: "token and own origin", q: "?token=" + app.token, origin: own, status: 101 },
    { what: "wrong token", q: "?token=" + "1".repeat(48), origin: own, status: 403 },
    { what: "no token", q: "", origin: own, status: 403 },
    { what: "token as a header only", q: "", origin: own, extra: "X-Token: " + app.token + "\r\n", status: 403 },
    { what: "another origin", q: "?token=" + app.token, origin: "http://127.0.0.1:47960", status: 403 },
    { what: "no origin", q: "?token=" + app.token, origin: null, status: 403 },
    { what: "wrong Host", q: "?token=" + app.token, origin: own, host: "localhost:47954", status: 403 },
  ];
  for (const c of cases) {
    const r = await raw(app, upgrade(c.q, c.origin, c.host, c.extra), 800);
    assert.equal(r.status, c.status, c.what + ": " + r.text.slice(0, 60));
    // An accepted socket stays open: nothing times it out.
    if (c.status === 101) assert.equal(r.closed, false, c.what + ": still open");
  }
  // Without the upgrade the address is no page of its own.
  assert.equal((await request(app, "GET", "/live?token=" + app.token)).status, 404);
});

