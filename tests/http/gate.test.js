// The request gate from outside: the window's command line, the Host and token checks, the frame's
// replies, page assembly of the main and print pages, links and quitting.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const net = require("node:net");
const { makeHome, start, stop, request, api, runs, until, remove } = require("./lib");

const SITE = process.env.TARSILO_SITE_URL || "https://arvendel.org/";
const BAD = "המידע שנשלח לא תקין";
// What every page of the program may load: the browser tests run every page under it.
const POLICY = "default-src 'self'; script-src 'self' 'unsafe-inline'; style-src 'self' 'unsafe-inline'; " +
  "img-src 'self' data: blob:; font-src 'self' data:; connect-src 'self' ws://127.0.0.1:*; " +
  "worker-src 'self' blob:; object-src 'none'; base-uri 'none'; frame-ancestors 'none'; form-action 'none'";

let h, app;
test.before(async () => {
  h = makeHome();
  app = await start(h);
});
test.after(async () => {
  await stop(app);
  remove(h);
});

test("the window opens in application mode on the fixed port", () => {
  assert.equal(app.address, "127.0.0.1:47954");
  const args = runs(h.logs.edge)[0];
  const want = [
    "--app=http://127.0.0.1:47954/",
    "--user-data-dir=" + h.cache + "/Kelvorin/window",
    "--no-first-run",
    "--no-default-browser-check",
    "--disable-features=Translate",
    "--autoplay-policy=no-user-gesture-required",
    "--disable-background-timer-throttling",
    "--disable-renderer-backgrounding",
    "--disable-backgrounding-occluded-windows",
    "--window-size=1400,900",
  ];
  if (process.getuid() === 0) want.push("--no-sandbox");
  assert.deepEqual(args, want);
});

test("the main page carries its markers and no placeholder", async () => {
  const r = await request(app, "GET", "/");
  assert.equal(r.status, 200);
  assert.equal(r.headers["content-type"], "text/html; charset=utf-8");
  assert.equal(r.headers["cache-control"], "no-store");
  assert.equal(r.headers["x-frame-options"], "DENY");
  assert.equal(r.headers["content-security-policy"], POLICY);
  assert.match(r.body, /data-app="Kelvorin"/);
  assert.match(r.body, /data-version="1\.0\.0"/);
  assert.match(r.body, /var TOKEN = "[0-9a-f]{48}"/);
  assert.doesNotMatch(r.body, /__[A-Z]+__/);
  assert.match(r.body, /data:image\/png;base64,iVBOR/);
});

test("the gate's failure table", async () => {
  const t = () => app.token;
  const cases = [
    { what: "root", method: "GET", path: "/", status: 200 },
    { what: "unknown path", method: "GET", path: "/index.html", status: 404, body: "404 page not found\n" },
    { what: "unknown api path falls to the root", method: "GET", path: "/api/nothing", status: 404, body: "404 page not found\n" },
    { what: "root by localhost", method: "GET", path: "/", host: "localhost:47954", status: 403, body: "forbidden\n" },
    { what: "unknown path by localhost", method: "GET", path: "/index.html", host: "localhost:47954", status: 403, body: "forbidden\n" },
    { what: "ping", method: "GET", path: "/api/ping", token: t, status: 200, body: '{"ok":true}\n', json: true },
    { what: "ping by POST", method: "POST", path: "/api/ping", token: t, body: '{"ok":true}\n', status: 200 },
    { what: "last digit differs", method: "GET", path: "/api/ping", token: () => t().slice(0, 47) + (t()[47] === "0" ? "1" : "0"), status: 403, body: "forbidden\n" },
    { what: "one digit short", method: "GET", path: "/api/ping", token: () => t().slice(0, 47), status: 403, body: "forbidden\n" },
    { what: "no token", method: "GET", path: "/api/ping", status: 403, body: "forbidden\n" },
    { what: "PUT with token", method: "PUT", path: "/api/ping", token: t, status: 405, body: "method\n" },
    { what: "PUT without token", method: "PUT", path: "/api/ping", status: 403, body: "forbidden\n" },
    { what: "broken body", method: "POST", path: "/api/data", token: t, send: "{", status: 400, body: '{"error":"' + BAD + '"}\n' },
    { what: "GET on a route with a body", method: "GET", path: "/api/link", token: t, status: 400, body: '{"error":"' + BAD + '"}\n' },
    { what: "alive", method: "DELETE", path: "/alive", status: 204, body: "" },
    { what: "alive by another name", method: "GET", path: "/alive", host: "localhost:47954", status: 403, body: "forbidden\n" },
    { what: "gosite", method: "PATCH", path: "/gosite", status: 204, body: "" },
    { what: "gosite by another name", method: "GET", path: "/gosite", host: "127.0.0.1", status: 403, body: "forbidden\n" },
  ];
  for (const c of cases) {
    const opts = { host: c.host };
    if (c.token) opts.token = c.token();
    if (c.send !== undefined) opts.body = c.send;
    const r = await request(app, c.method, c.path, opts);
    assert.equal(r.status, c.status, c.what);
    if (c.body !== undefined) assert.equal(r.body, c.body, c.what);
    if (c.status === 403 || c.status === 404 || c.status === 405) {
      assert.equal(r.headers["content-type"], "text/plain; charset=utf-8", c.what);
      assert.equal(r.headers["x-content-type-options"], "nosniff", c.what);
    }
    if (c.path.startsWith("/api/") && (c.status === 200 || c.status === 400)) {
      assert.equal(r.headers["content-type"], "application/json; charset=utf-8", c.what);
      assert.equal(r.headers["cache-control"], "no-store", c.what);
    }
  }
});

test("a body past 40 MiB gets the decoder's message and the connection is closed", async () => {
  const limit = 41943040;
  const { status, body, closed } = await new Promise((resolve, reject) => {
    const sock = net.connect(47954, "127.0.0.1");
    let got = "";
    sock.on("data", (d) => { got += d.toString("utf8"); });
    sock.on("error", () => {});
    sock.on("close", () => {
      const m = /^HTTP\/1\.1 (\d+)/.exec(got);
      if (!m) return reject(new Error("no reply: " + got.slice(0, 200)));
      resolve({ status: Number(m[1]), body: got.slice(got.indexOf("\r\n\r\n") + 4), closed: true });
    });
    sock.write("POST /api/draft HTTP/1.1\r\nHost: 127.0.0.1:47954\r\nX-Token: " + app.token +
      "\r\nContent-Length: " + (limit + 1) + "\r\n\r\n");
    const chunk = Buffer.alloc(1 << 20, " ");
    let sent = 0;
    const pump = () => {
      while (sent <= limit) {
        const n = Math.min(chunk.length, limit + 1 - sent);
        sent += n;
        if (!sock.write(n === chunk.length ? chunk : chunk.subarray(0, n))) return sock.once("drain", pump);
      }
    };
    pump();
  });
  assert.equal(status, 400);
  assert.equal(body, '{"error":"' + BAD + '"}\n');
  assert.ok(closed);
  assert.ok(!fs.existsSync(h.data + "/draft.json"), "nothing was written");
});

test("print pages: jobs are escaped for their script and never filled again", async () => {
  const data = { exam: { title: "</script><b>__TITLE__</b>", text: "a\u2028b" } };
  const before = runs(h.logs.edge).length;
  assert.equal((await api(app, "/api/print", { data, parts: [] })).body, '{"ok":true}\n');
  const url = await until(() => {
    const r = runs(h.logs.edge).slice(before);
    return r.length ? r[0][0] : undefined;
  }, 3000, "the print window");
  assert.match(url, /^--app=http:\/\/127\.0\.0\.1:47954\/kit\?auto=1&job=[0-9a-f]{20}$/);
  assert.ok(runs(h.logs.edge).slice(before)[0].includes("--window-size=1000,800"));
  const kit = await request(app, "GET", url.slice(url.indexOf("/kit")));
  assert.equal(kit.status, 200);
  assert.equal(kit.headers["x-frame-options"], "DENY");
  assert.equal(kit.headers["content-security-policy"], POLICY);
  assert.ok(kit.body.includes('"\\u003c/script>\\u003cb>__TITLE__\\u003c/b>"'), "the data's < is escaped, its placeholder left alone");
  assert.ok(kit.body.includes("a\\u2028b"));
  assert.ok(!kit.body.includes("\u2028"));
  assert.doesNotMatch(kit.body, /data-app=/);
  // Parts as sent: absent gives null, an empty list [].
  const id = (await (async () => {
    await api(app, "/api/print", { data: 1 });
    return until(() => {
      const r = runs(h.logs.edge).slice(before + 1);
      return r.length ? /job=([0-9a-f]+)/.exec(r[0][0])[1] : undefined;
    }, 3000, "the second print window");
  })());
  const second = await request(app, "GET", "/kit?job=" + id);
  assert.ok(second.body.includes("Core.unpack(1), null)"), "absent parts give null");
  assert.ok(kit.body.includes('a\\u2028b"}}), [])'), "an empty list gives []");
});

test("an unknown or missing job is no longer active", async () => {
  for (const p of ["/kit", "/kit?job=", "/kit?job=00000000000000000000"]) {
    const r = await request(app, "GET", p);
    assert.equal(r.status, 404, p);
    assert.equal(r.body, "החלון הזה כבר לא פעיל. אפשר לפתוח אותו שוב מהתוכנה.\n", p);
  }
});

test("links open only with the secure scheme", async () => {
  const cases = [
    { url: "https://", ok: true },
    { url: "https://example.org/a?b=1", ok: true },
    { url: "https:/", ok: false },
    { url: "http://example.org/", ok: false },
    { url: "HTTPS://example.org/", ok: false },
    { url: "file:///etc/passwd", ok: false },
  ];
  for (const c of cases) {
    const before = runs(h.logs.open).length;
    const r = await api(app, "/api/link", { url: c.url });
    if (c.ok) {
      assert.deepEqual(r.json, { ok: true }, c.url);
      await until(() => (runs(h.logs.open).length > before ? true : undefined), 3000, "xdg-open");
      assert.deepEqual(runs(h.logs.open).at(-1), [c.url]);
    } else {
      assert.equal(r.status, 400, c.url);
      assert.deepEqual(r.json, { error: "קישור לא תקין" }, c.url);
    }
  }
  assert.equal((await api(app, "/api/link", { url: 5 })).json.error, BAD);
  const before = runs(h.logs.open).length;
  assert.equal((await request(app, "GET", "/gosite")).status, 204);
  await until(() => (runs(h.logs.open).length > before ? true : undefined), 3000, "xdg-open");
  assert.deepEqual(runs(h.logs.open).at(-1), [SITE]);
});

test("quit needs the token, answers, and ends the process soon after", async () => {
  assert.equal((await request(app, "POST", "/api/quit", { body: "{}" })).status, 403);
  await new Promise((r) => setTimeout(r, 500));
  assert.equal(app.exited, false);
  const r = await api(app, "/api/quit", {});
  assert.deepEqual(r.json, { ok: true });
  const t0 = Date.now();
  assert.equal(await app.ended, 0);
  const took = Date.now() - t0;
  assert.ok(took >= 200 && took < 3000, "ended " + took + " ms after the reply");
});
