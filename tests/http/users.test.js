// Connections from another user of the same computer: a client running as another uid is closed
// before it gets a byte on every route, the main page and the liveness socket included, even
// with the token in hand, while the same requests from the program's own user are served.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const { execFile, spawnSync } = require("node:child_process");
const { makeHome, start, stop, remove } = require("./lib");

// The user the other client runs as; only root outside a user namespace of its own (tests/netns
// keeps it so) can become it.
const OTHER = ["--reuid=65534", "--regid=65534", "--clear-groups"];

// Gives why a client cannot be run as another uid here, or null when it can.
function cannotSwitch() {
  if (process.getuid() !== 0) return "only root can run a client as another uid, and this runs as uid " + process.getuid();
  const r = spawnSync("setpriv", [...OTHER, process.execPath, "-e", "0"], { cwd: "/", encoding: "utf8" });
  if (r.error) return "setpriv cannot be run: " + r.error.message;
  if (r.status !== 0) return "no other uid is mapped here (a user namespace of root alone?): " + r.stderr.trim();
  return null;
}

// The client: sends each request on a connection of its own and prints, one JSON line each, how
// many bytes came before the server closed it (or before the reply's head was in) and the status.
const CLIENT = `
const net = require("node:net");
const [address, list] = process.argv.slice(1);
const [host, port] = address.split(":");
const one = (text) => new Promise((resolve) => {
  const s = net.connect(Number(port), host);
  let got = Buffer.alloc(0), done = false;
  const finish = (closed) => {
    if (done) return;
    done = true;
    clearTimeout(timer);
    s.destroy();
    const m = /^HTTP\\/1\\.1 (\\d+)/.exec(got.toString("latin1"));
    resolve({ bytes: got.length, status: m ? Number(m[1]) : 0, closed });
  };
  const timer = setTimeout(() => finish(false), 5000);
  s.on("data", (d) => { got = Buffer.concat([got, d]); if (got.includes("\\r\\n\\r\\n")) finish(false); });
  s.on("error", () => finish(true));
  s.on("close", () => finish(true));
  s.write(text);
});
(async () => { for (const text of JSON.parse(list)) console.log(JSON.stringify(await one(text))); })();
`;

// Runs the client, as the other user when asked, and gives its results in order.
function client(app, requests, asOther) {
  const args = [process.execPath, "-e", CLIENT, app.address, JSON.stringify(requests.map((r) => r.text))];
  const [cmd, ...rest] = asOther ? ["setpriv", ...OTHER, ...args] : args;
  return new Promise((resolve, reject) => {
    execFile(cmd, rest, { cwd: "/", timeout: 60000 }, (err, stdout, stderr) => {
      if (err) return reject(new Error("client failed: " + err.message + "\n" + stderr));
      resolve(stdout.trim().split("\n").map((l) => JSON.parse(l)));
    });
  });
}

// Every kind of route, each with what the program's own user gets from it. Quitting comes last,
// since it ends the program for its own user.
function routes(app) {
  const head = (line, extra = "") => line + " HTTP/1.1\r\nHost: " + app.address + "\r\n" + extra + "\r\n";
  const token = "X-Token: " + app.token + "\r\n";
  return [
    { what: "the main page", text: head("GET /"), status: 200 },
    { what: "the stored state", text: head("GET /api/state", token), status: 200 },
    {
      what: "the liveness socket",
      text: head("GET /live?token=" + app.token, "Upgrade: websocket\r\nConnection: Upgrade\r\n" +
        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\nOrigin: http://" + app.address + "\r\n"),
      status: 101,
    },
    { what: "quitting", text: head("POST /api/quit", token + "Content-Type: application/json\r\nContent-Length: 2\r\n") + "{}", status: 200 },
  ];
}

const why = cannotSwitch();

test("another uid is closed unread on every route, with the token; the program's own user is served", { skip: why || false }, async () => {
  const h = makeHome();
  const app = await start(h);
  try {
    const list = routes(app);
    const other = await client(app, list, true);
    list.forEach((r, i) => {
      assert.deepEqual(other[i], { bytes: 0, status: 0, closed: true }, "another uid, " + r.what + ": closed before any reply");
    });
    assert.equal(app.exited, false, "another uid's quit left the program running");
    const own = await client(app, list, false);
    list.forEach((r, i) => assert.equal(own[i].status, r.status, "the program's own user, " + r.what));
    assert.equal(await app.ended, 0, "the own user's quit ends the program");
  } finally {
    await stop(app);
    remove(h);
  }
});

if (why) console.log("skipped: " + why);
