// The idle exit, waited for in real time: a window that stays silent ends the program 45 to 50 s
// after its last request, and a request by another name does not count as one.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const { makeHome, start, request, remove, sleep } = require("./lib");

test("the program ends by itself 45 to 50 s after the last request", { timeout: 90000 }, async () => {
  const h = makeHome();
  const app = await start(h);
  const last = Date.now(); // start() ends with its own GET of the main page
  await sleep(20000);
  assert.equal((await request(app, "GET", "/alive", { host: "localhost:47954" })).status, 403);
  await sleep(15000);
  assert.equal(app.exited, false, "still running 35 s after the last request");
  const code = await app.ended;
  const after = (Date.now() - last) / 1000;
  assert.equal(code, 0);
  assert.ok(after > 44.5 && after < 51, "ended " + after + " s after the last request");
  remove(h);
});
