// Starts the real executable with a home of its own and stand-in shell programs on PATH, and talks
// to it over HTTP with full control of the Host header. Shared by the black-box tests.
"use strict";
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const http = require("node:http");
const { spawn } = require("node:child_process");

const ROOT = path.resolve(__dirname, "..", "..");
const BIN = process.env.TARSILO_BIN || path.join(ROOT, "build", "tarsilo");
// The same program built with its site on loopback (http://127.0.0.1:47960/).
const SITE_BIN = path.join(path.dirname(BIN), "tarsilo-site");

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Waits until probe() gives something other than undefined, or fails after ms.
async function until(probe, ms, what) {
  const end = Date.now() + ms;
  for (;;) {
    const v = await probe();
    if (v !== undefined) return v;
    if (Date.now() > end) throw new Error("timed out waiting for " + what);
    await sleep(20);
  }
}

// A stand-in program that appends its arguments, one a line and a blank line after, to log.
function recorder(log, extra = "") {
  return "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" + log + "'\necho >> '" + log + "'\n" + extra;
}

// Gives the runs recorded in a log: one list of arguments each.
function runs(log) {
  if (!fs.existsSync(log)) return [];
  return fs.readFileSync(log, "utf8").split("\n\n").filter((r) => r !== "").map((r) => r.split("\n").filter((a) => a !== ""));
}

// Makes a fresh home with a bin folder of stand-ins. edge is the body of the stand-in browser
// script after its recording line, or null for no browser at all.
function makeHome(edge = "exit 0\n") {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), "tarsilo-http-"));
  const bin = path.join(home, "bin");
  fs.mkdirSync(bin);
  const logs = { edge: path.join(home, "edge.log"), open: path.join(home, "open.log"), dbus: path.join(home, "dbus.log") };
  if (edge !== null) fs.writeFileSync(path.join(bin, "microsoft-edge"), recorder(logs.edge, edge), { mode: 0o755 });
  fs.writeFileSync(path.join(bin, "xdg-open"), recorder(logs.open), { mode: 0o755 });
  fs.writeFileSync(path.join(bin, "dbus-send"), recorder(logs.dbus), { mode: 0o755 });
  // The session's runtime folder, as a desktop gives one: the port file goes there.
  const run = path.join(home, "run");
  fs.mkdirSync(run, { mode: 0o700 });
  return {
    home, bin, logs, run,
    portFile: path.join(run, "Kelvorin", "port"),
    config: path.join(home, "config"),
    data: path.join(home, "config", "Kelvorin"),
    docs: path.join(home, "Documents", "Tarsilo"),
    cache: path.join(home, "cache"),
  };
}

// Starts the program on home h and waits for its window. wrap is put before the executable
// (faketime and its time); pathTail is what PATH holds after the stand-ins.
// env adds to the environment or, with a value of undefined, takes a variable out.
async function start(h, { wrap = [], pathTail = "/usr/bin:/bin", expectWindow = true, windowWait = 10000, bin = BIN, args: extra = [], env: more = {} } = {}) {
  const env = {
    HOME: h.home, XDG_CONFIG_HOME: h.config, XDG_CACHE_HOME: h.cache, TMPDIR: h.home, XDG_RUNTIME_DIR: h.run,
    PATH: h.bin + (pathTail ? ":" + pathTail : ""), LANG: "C.UTF-8",
  };
  for (const [k, v] of Object.entries(more)) if (v === undefined) delete env[k]; else env[k] = v;
  const before = runs(h.logs.edge).length, beforeOpen = runs(h.logs.open).length;
  const cmd = wrap.length ? wrap[0] : bin;
  const args = [...(wrap.length ? [...wrap.slice(1), bin] : []), ...extra];
  const proc = spawn(cmd, args, { env, stdio: ["ignore", "ignore", "pipe"] });
  const app = { h, proc, exited: false, code: null };
  app.ended = new Promise((resolve) => proc.on("exit", (code) => { app.exited = true; app.code = code; resolve(code); }));
  if (!expectWindow) return app;
  const url = await until(() => {
    const r = runs(h.logs.edge).slice(before).map((a) => a.find((x) => x.startsWith("--app=")));
    if (r.length && r[r.length - 1]) return r[r.length - 1].slice(6);
    // Without a browser the window opens in the default one; files opened earlier do not count.
    const opened = runs(h.logs.open).slice(beforeOpen).filter((a) => /^https?:/.test(a[0]));
    if (opened.length) return opened.at(-1)[0];
    if (app.exited) throw new Error("the program ended before opening its window");
    return undefined;
  }, windowWait, "the window to be opened");
  app.url = url;
  app.address = new URL(url).host;
  app.file = new URL(url).searchParams.get("file");
  const home = await request(app, "GET", "/");
  app.page = home.body;
  const m = /var TOKEN = "([0-9a-f]{48})"/.exec(home.body);
  if (!m) throw new Error("no token in the main page");
  app.token = m[1];
  return app;
}

async function stop(app) {
  if (!app.exited) app.proc.kill("SIGKILL");
  await app.ended;
}

// One HTTP exchange. opts.host overrides the Host header; opts.token is sent as X-Token.
function request(app, method, p, opts = {}) {
  const [hostname, port] = (opts.address || app.address).split(":");
  const headers = { Host: opts.host !== undefined ? opts.host : app.address, ...(opts.headers || {}) };
  if (opts.token !== undefined) headers["X-Token"] = opts.token;
  return new Promise((resolve, reject) => {
    const rq = http.request({ hostname, port: Number(port), method, path: p, headers, agent: false }, (res) => {
      const chunks = [];
      res.on("data", (c) => chunks.push(c));
      res.on("end", () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks).toString("utf8"), raw: Buffer.concat(chunks) }));
      res.on("error", reject);
    });
    rq.on("error", reject);
    if (opts.body !== undefined) rq.end(opts.body); else rq.end();
  });
}

// Calls a JSON endpoint with the token: POST with body (a text, or a value to encode), else GET.
async function api(app, p, body) {
  const opts = { token: app.token };
  if (body !== undefined) opts.body = typeof body === "string" ? body : JSON.stringify(body);
  const r = await request(app, body === undefined ? "GET" : "POST", p, opts);
  r.json = r.body === "" ? undefined : JSON.parse(r.body);
  return r;
}

// Sends text as it stands on a connection of its own and gives what came back within ms: the
// status (0 when no status line came), the whole text, whether the server closed the connection
// and when the reply's first byte came (ms after the send).
function raw(app, text, ms = 5000) {
  const net = require("node:net");
  const [hostname, port] = app.address.split(":");
  return new Promise((resolve) => {
    const sock = net.connect(Number(port), hostname);
    const t0 = Date.now();
    let got = Buffer.alloc(0), first = null, done = false;
    const finish = (closed) => {
      if (done) return;
      done = true;
      clearTimeout(timer);
      sock.destroy();
      const s = got.toString("utf8");
      const m = /^HTTP\/1\.1 (\d+)/.exec(s);
      resolve({ status: m ? Number(m[1]) : 0, text: s, body: s.slice(s.indexOf("\r\n\r\n") + 4), closed, first });
    };
    const timer = setTimeout(() => finish(false), ms);
    sock.on("data", (d) => { if (first === null) first = Date.now() - t0; got = Buffer.concat([got, d]); });
    sock.on("error", () => finish(true));
    sock.on("close", () => finish(true));
    sock.write(text);
  });
}

function remove(h) { fs.rmSync(h.home, { recursive: true, force: true }); }

// Runs fn(app, h) on a fresh home and a program started for it, and cleans up after it. before(h)
// may prepare the home first; opts go to start().
async function withApp(fn, { before, ...opts } = {}) {
  const h = makeHome();
  if (before) before(h);
  const app = await start(h, opts);
  try {
    await fn(app, h);
  } finally {
    await stop(app);
    remove(h);
  }
}

// Asserts that an endpoint answered with its error message.
function failsWith(r, message, what) {
  const assert = require("node:assert/strict");
  assert.equal(r.status, 400, what + ": status");
  assert.deepEqual(r.json, { error: message }, what);
}

// Asserts that a write into a folder failed with message and the reason beside it (exactly reason
// when given, else any), and that the reply names the folder, for the page's button that opens it.
function failsWriting(r, message, folder, what, reason) {
  const assert = require("node:assert/strict");
  assert.equal(r.status, 400, what + ": status");
  const head = message + (message.endsWith(".") ? " " : ". ");
  const error = r.json && r.json.error;
  assert.ok(typeof error === "string" && error.startsWith(head) && error.length > head.length, what + ": " + error);
  if (reason !== undefined) assert.equal(error, head + reason, what);
  assert.deepEqual(r.json, { error, folder }, what);
}

// Holds the program open as a window does, with its liveness socket, for a test that works a long
// while with no window of its own (and may block its own event loop meanwhile). Gives the socket;
// destroying it is the window closing. The text messages the program sends on it gather in its
// messages list.
function holdWindow(app) {
  const net = require("node:net");
  const [host, port] = app.address.split(":");
  return new Promise((resolve, reject) => {
    const s = net.connect(Number(port), host, () => {
      s.write("GET /live?token=" + app.token + " HTTP/1.1\r\nHost: " + app.address + "\r\nUpgrade: websocket\r\n" +
        "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n" +
        "Origin: http://" + app.address + "\r\n\r\n");
    });
    s.once("data", (d) => {
      const text = d.toString("latin1");
      if (!/^HTTP\/1\.1 101 /.test(text)) return reject(new Error("no liveness socket: " + text));
      // The program's messages to the window: unmasked text frames, read as they come.
      s.messages = [];
      let pending = d.subarray(text.indexOf("\r\n\r\n") + 4);
      const take = () => {
        while (pending.length >= 2) {
          let len = pending[1] & 0x7f, at = 2;
          if (len === 126) { if (pending.length < 4) return; len = pending.readUInt16BE(2); at = 4; }
          else if (len === 127) { if (pending.length < 10) return; len = Number(pending.readBigUInt64BE(2)); at = 10; }
          if (pending.length < at + len) return;
          if ((pending[0] & 0x0f) === 1) s.messages.push(pending.subarray(at, at + len).toString("utf8"));
          pending = pending.subarray(at + len);
        }
      };
      take();
      s.on("data", (more) => { pending = Buffer.concat([pending, more]); take(); });
      resolve(s);
    });
    s.once("error", reject);
  });
}

module.exports = { ROOT, BIN, SITE_BIN, sleep, until, makeHome, start, stop, request, api, raw, runs, remove, withApp, failsWith, failsWriting, holdWindow };
