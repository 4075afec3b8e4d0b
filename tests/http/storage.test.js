// The data folder through the real program: the state object, the stored document, draft and
// preferences byte for byte, the daily backups with their trimming, listing and read-back, the
// refusals that touch nothing, and a failed write that keeps the old file.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const net = require("node:net");
const { makeHome, start, stop, api, request, raw, remove, sleep, until, withApp, failsWith, failsWriting } = require("./lib");

const BAD_BODY = "המידע שנשלח לא תקין";
const SAVE_FAILED = "השמירה לא הצליחה";
const DISK_FULL = "אין מספיק מקום פנוי בדיסק.";
const NOT_FOUND = "לא נמצא";
const FAKETIME_LIB = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";

function localDay(d = new Date()) {
  const p = (n) => String(n).padStart(2, "0");
  return d.getFullYear() + "-" + p(d.getMonth() + 1) + "-" + p(d.getDate());
}

const backups = (h) => path.join(h.data, "backups");
const read = (p) => fs.readFileSync(p, "utf8");
const names = (dir) => (fs.existsSync(dir) ? fs.readdirSync(dir).sort() : []);
// The daily copies' folder without the folder of the recent copies inside it.
const days = (h) => names(backups(h)).filter((n) => n !== "recent");
const recent = (h) => names(path.join(backups(h), "recent"));

// Every file and folder under dir, as paths relative to it, with each file's bytes.
function tree(dir) {
  const out = new Map();
  const walk = (d) => {
    for (const e of fs.readdirSync(d, { withFileTypes: true })) {
      const p = path.join(d, e.name);
      if (e.isDirectory()) { out.set(path.relative(dir, p) + "/", null); walk(p); } else out.set(path.relative(dir, p), fs.readFileSync(p));
    }
  };
  if (fs.existsSync(dir)) walk(dir);
  return out;
}

// Waits until the copies of the saves answered so far are written: they follow each reply, and
// the list of copies answers only once they are.
const copied = (app) => api(app, "/api/backups");

function put(file, text) {
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, text);
}

test("with no data folder the state is empty and the first save creates the folder, the document and today's backup", () =>
  withApp(async (app, h) => {
    assert.equal(fs.existsSync(h.docs), false);
    const r = await api(app, "/api/state");
    assert.equal(r.status, 200);
    assert.deepEqual(r.json, { data: null, docs: h.docs, draft: null, folder: "Tarsilo", prefs: { accepted: false }, version: "1.0.0" });
    assert.deepEqual(Object.keys(JSON.parse(r.body)), ["data", "docs", "draft", "folder", "prefs", "version"]);
    assert.ok(fs.statSync(h.docs).isDirectory(), "the state call made the output folder");
    assert.equal(fs.existsSync(h.data), false, "reading the state writes nothing into the data folder");

    const doc = '{"exams":[{"id":"e1","title":"מבחן"}],"cur":"e1"}';
    assert.deepEqual((await api(app, "/api/data", doc)).json, { ok: true });
    await copied(app);
    assert.deepEqual(names(h.data), ["backups", "data.json"]);
    assert.equal(read(path.join(h.data, "data.json")), doc);
    assert.deepEqual(days(h), ["data-" + localDay() + ".json"]);
    assert.equal(read(path.join(backups(h), "data-" + localDay() + ".json")), doc);
    assert.equal((fs.statSync(path.join(h.data, "data.json")).mode & 0o777).toString(8), "644");
    assert.equal((fs.statSync(h.data).mode & 0o777).toString(8), "755");
    assert.deepEqual((await api(app, "/api/state")).json.data, JSON.parse(doc));
  }));

test("stored files that are not one JSON value are reported as null, valid ones as their value", () => {
  const cases = [
    { data: '{"exams":[{"id":"e1","title":"חצי', draft: "", want: { data: null, draft: null } },
    { data: '{"a":1} {"b":2}', draft: "   ", want: { data: null, draft: null } },
    { data: "nul", draft: '["x"] ,', want: { data: null, draft: null } },
    { data: ' \n{"a": [1, 2]}\n', draft: '"טקסט"', want: { data: { a: [1, 2] }, draft: "טקסט" } },
  ];
  return withApp(async (app, h) => {
    for (const c of cases) {
      put(path.join(h.data, "data.json"), c.data);
      put(path.join(h.data, "draft.json"), c.draft);
      const r = await api(app, "/api/state");
      assert.equal(r.status, 200, JSON.stringify(c.data));
      assert.deepEqual({ data: r.json.data, draft: r.json.draft }, c.want, JSON.stringify(c));
    }
  });
});

test("folders in the places of the state files and of a backup read as missing", () =>
  withApp(async (app, h) => {
    const st = await api(app, "/api/state");
    assert.equal(st.status, 200);
    assert.deepEqual({ data: st.json.data, draft: st.json.draft, prefs: st.json.prefs }, { data: null, draft: null, prefs: { accepted: false } });
    failsWith(await api(app, "/api/backupread", { day: "2024-01-01" }), NOT_FOUND, "a backup that is a folder");
    assert.deepEqual((await api(app, "/api/backups")).json.map((b) => b.day), ["2024-01-01"]);
    assert.equal(app.exited, false);
  }, {
    before: (h) => {
      for (const n of ["data.json", "draft.json", "prefs.json"]) fs.mkdirSync(path.join(h.data, n), { recursive: true });
      fs.mkdirSync(path.join(backups(h), "data-2024-01-01.json"), { recursive: true });
    },
  }));

test("/api/data and /api/draft store the one JSON object of the body byte for byte", () => {
  // body as sent -> bytes that must be stored
  const cases = [
    ["\r\n\t  {\"b\" : [1 ,\n 2],\"a\":{}}", "{\"b\" : [1 ,\n 2],\"a\":{}}"],
    ['{"x":"<&>"}   ', '{"x":"<&>"}'],
    ['{"s":"מחרוזת עם \\" ו-\\u05d0"}\r\n', '{"s":"מחרוזת עם \\" ו-\\u05d0"}'],
    ["{}", "{}"],
  ];
  return withApp(async (app, h) => {
    for (const [body, stored] of cases) {
      for (const route of ["/api/data", "/api/draft"]) {
        const r = await api(app, route, body);
        assert.deepEqual(r.json, { ok: true }, route + " " + JSON.stringify(body));
        const file = path.join(h.data, route === "/api/data" ? "data.json" : "draft.json");
        assert.equal(read(file), stored, route + " " + JSON.stringify(body));
      }
      const st = await api(app, "/api/state");
      assert.deepEqual(st.json.data, JSON.parse(stored), "state data for " + JSON.stringify(body));
      assert.deepEqual(st.json.draft, JSON.parse(stored), "state draft for " + JSON.stringify(body));
      // The stored text goes out as it stands, with the frame's escaping of markup characters.
      const sent = stored.replace(/</g, "\\u003c").replace(/>/g, "\\u003e").replace(/&/g, "\\u0026");
      assert.ok(st.body.startsWith('{"data":' + sent + ',"docs":'), "the state carries the stored text: " + st.body.slice(0, 80));
    }
  });
});

test("an invalid document on a fresh home makes no data folder", () =>
  withApp(async (app, h) => {
    for (const b of ['{"a":1} {"b":2}', '{"a":"' + "x".repeat(2000000) + '"}}', "[]"]) {
      for (const route of ["/api/data", "/api/draft"]) failsWith(await api(app, route, b), BAD_BODY, route + " " + b.slice(0, 20));
    }
    assert.equal(fs.existsSync(h.data), false);
    assert.deepEqual((await api(app, "/api/data", '{"ok":1}')).json, { ok: true });
    assert.equal(read(path.join(h.data, "data.json")), '{"ok":1}');
  }));

test("a stored document is one object with nothing after it: scalars, lists and trailing values are refused", () => {
  const kept = '{"kept":"מסמך"}';
  const bodies = ["null", "42", "01", "-1.5e+3", '"טקסט"', "true", "[]", "[1,2] trailing junk",
    '{"first":1} {"second":2}', '{"a":1}x', '{"a":1},', '{"a":1}\u0000', '{"a":1,}', '{"a" 1}',
    // Large enough that the check is still running when the write has been flushed.
    '{"a":"' + "x".repeat(3000000) + '"} {"b":1}', '{"a":"' + "x".repeat(3000000) + '\u0001"}'];
  return withApp(async (app, h) => {
    for (const route of ["/api/data", "/api/draft"]) assert.deepEqual((await api(app, route, kept)).json, { ok: true });
    await copied(app);
    const before = tree(h.home);
    for (const b of bodies) {
      for (const route of ["/api/data", "/api/draft"]) failsWith(await api(app, route, b), BAD_BODY, route + " " + JSON.stringify(b));
    }
    assert.deepEqual(tree(h.home), before, "no file was touched");
    const st = await api(app, "/api/state");
    assert.deepEqual([st.json.data, st.json.draft], [JSON.parse(kept), JSON.parse(kept)]);
  });
});

test("a large body is checked while it is written: a fault at its very end refuses it and touches no file", () => {
  // About 10 MB each; the fault sits where the write has long been under way when the check meets it.
  const big = (tail) => Buffer.concat([Buffer.from('{"exams":[' + '{"t":"שאלה","o":["אחת",2,true,null]},'.repeat(200000) + '{"a":"' + "א".repeat(100)), Buffer.from(tail)]);
  const bodies = [
    ["a byte that is no UTF-8 as the last of a string", big([0xff, 0x22, 0x7d, 0x5d, 0x7d])],
    ["a sequence cut short before the closing quote", big([0xd7, 0x22, 0x7d, 0x5d, 0x7d])],
    ["a surrogate written in UTF-8", big([0xed, 0xa0, 0x80, 0x22, 0x7d, 0x5d, 0x7d])],
    ["a control character in the last string", big([0x01, 0x22, 0x7d, 0x5d, 0x7d])],
    ["one byte after the object", big(Buffer.from('"}]}x'))],
    ["a second object after the first", big(Buffer.from('"}]}\r\n {"b":1}'))],
    ["a lone invalid byte after white space at the end", big(Buffer.from([0x22, 0x7d, 0x5d, 0x7d, 0x20, 0x0a, 0xff]))],
    ["an object left open", big(Buffer.from('"}]'))],
  ];
  const valid = big(Buffer.from('"}]}\n'));
  return withApp(async (app, h) => {
    const send = async (route, body) => {
      const r = await request(app, "POST", route, { token: app.token, body });
      return { ...r, json: JSON.parse(r.body) };
    };
    for (const route of ["/api/data", "/api/draft"]) assert.deepEqual((await api(app, route, '{"kept":"מסמך"}')).json, { ok: true });
    await copied(app);
    const before = tree(h.home);
    for (const [what, body] of bodies)
      for (const route of ["/api/data", "/api/draft"]) failsWith(await send(route, body), BAD_BODY, route + ": " + what);
    assert.deepEqual(tree(h.home), before, "no file was touched");
    // The same body whole is stored as it came, without its closing line feed, and read back as it
    // stands; with a markup character in it, escaped for the page.
    const stored = valid.subarray(0, valid.length - 1);
    for (const body of [valid, Buffer.concat([Buffer.from('{"x":"<&>",'), valid.subarray(1)])]) {
      assert.deepEqual((await send("/api/data", body)).json, { ok: true });
      const kept = body === valid ? stored : body.subarray(0, body.length - 1);
      assert.ok(fs.readFileSync(path.join(h.data, "data.json")).equals(kept));
      const st = await request(app, "GET", "/api/state", { token: app.token });
      const sent = body === valid ? stored : Buffer.from(kept.toString("utf8").replace("<&>", "\\u003c\\u0026\\u003e"));
      assert.ok(st.raw.subarray(8, 8 + sent.length).equals(sent) && st.raw.subarray(0, 8).toString() === '{"data":', "the state carries the document");
      assert.deepEqual(Object.keys(JSON.parse(st.body)), ["data", "docs", "draft", "folder", "prefs", "version"]);
    }
  });
});

test("a body cut off on its way leaves the stored document as it was, and the next request on a connection after a body is answered", () =>
  withApp(async (app, h) => {
    assert.deepEqual((await api(app, "/api/data", '{"kept":1}')).json, { ok: true });
    await copied(app);
    const before = tree(h.data);
    const body = Buffer.from('{"a":"' + "ב".repeat(3000000) + '"}');
    await new Promise((resolve, reject) => {
      const [host, port] = app.address.split(":");
      const s = net.connect(Number(port), host, () => {
        s.write("POST /api/data HTTP/1.1\r\nHost: " + app.address + "\r\nX-Token: " + app.token + "\r\nContent-Length: " + body.length + "\r\n\r\n");
        s.write(body.subarray(0, body.length - 10), () => setTimeout(() => { s.destroy(); resolve(); }, 200));
      });
      s.on("error", reject);
    });
    await until(() => (fs.existsSync(path.join(h.data, "data.json.tmp")) ? undefined : true), 5000, "the temporary file to go");
    await sleep(200);
    assert.deepEqual(tree(h.data), before, "the document is as it was and nothing is left beside it");

    // A save and a ping sent at once on one connection: the body ends where its length says.
    const doc = '{"b":"ג"}';
    const r = await raw(app, "POST /api/data HTTP/1.1\r\nHost: " + app.address + "\r\nX-Token: " + app.token + "\r\nContent-Length: " +
      Buffer.byteLength(doc) + "\r\n\r\n" + doc + "GET /api/ping HTTP/1.1\r\nHost: " + app.address + "\r\nX-Token: " + app.token + "\r\nConnection: close\r\n\r\n");
    assert.equal((r.text.match(/HTTP\/1\.1 200 /g) || []).length, 2, r.text);
    assert.equal(read(path.join(h.data, "data.json")), doc);
    // The state sent from the stored file, then another request on the same connection.
    const two = await raw(app, "GET /api/state HTTP/1.1\r\nHost: " + app.address + "\r\nX-Token: " + app.token + "\r\n\r\n" +
      "GET /api/ping HTTP/1.1\r\nHost: " + app.address + "\r\nX-Token: " + app.token + "\r\nConnection: close\r\n\r\n");
    const [first, second] = two.text.split(/(?=HTTP\/1\.1 )/);
    const length = Number(/content-length: (\d+)/i.exec(first)[1]);
    const payload = first.slice(first.indexOf("\r\n\r\n") + 4);
    assert.equal(Buffer.byteLength(payload), length, first);
    assert.equal(JSON.parse(payload).data.b, "ג");
    assert.match(second || "", /^HTTP\/1\.1 200 /, two.text);
  }));

test("bodies that are not one JSON value are refused and touch no file", () => {
  const bodies = ["", "   ", "{", "nul", '{"a":1,}', "[1 2]", "'x'", '"\\x"', "-", "{\"a\" 1}", "\xff", "[1,[2]"];
  return withApp(async (app, h) => {
    const before = tree(h.home);
    for (const b of bodies) {
      for (const route of ["/api/data", "/api/draft"]) failsWith(await api(app, route, b), BAD_BODY, route + " " + JSON.stringify(b));
    }
    // Past the frame's 40 MiB limit.
    const big = '"' + "a".repeat(40 * 1024 * 1024 + 10) + '"';
    for (const route of ["/api/data", "/api/draft"]) failsWith(await api(app, route, big), BAD_BODY, route + " of 40 MiB and more");
    assert.deepEqual(tree(h.home), before, "nothing was written");

    // With an old document in place it stays as it was.
    assert.deepEqual((await api(app, "/api/data", '{"old":true}')).json, { ok: true });
    assert.deepEqual((await api(app, "/api/draft", '{"old":"draft"}')).json, { ok: true });
    await copied(app);
    const stored = tree(h.data);
    for (const route of ["/api/data", "/api/draft"]) failsWith(await api(app, route, "{\"half\":"), BAD_BODY, route);
    assert.deepEqual(tree(h.data), stored);
  });
});

test("/api/accept sets accepted and keeps every closed announcement; the file is written in its exact form", () => {
  const seenAll = { a: true, "z<&>": true, "é": true, "ב": true };
  const cases = [
    {
      what: "closed announcements with markup characters and non-ASCII keys",
      file: '{"seen":{"ב":true,"z<&>":true,"a":true,"é":true},"accepted":false}',
      before: { accepted: false, seen: seenAll },
      written: '{\n "accepted": true,\n "seen": {\n  "a": true,\n  "z\\u003c\\u0026\\u003e": true,\n  "é": true,\n  "ב": true\n }\n}',
    },
    { what: "no file", file: null, before: { accepted: false }, written: '{\n "accepted": true\n}' },
    { what: "an empty map", file: '{"accepted":false,"seen":{}}', before: { accepted: false }, written: '{\n "accepted": true\n}' },
    { what: "a file that is not JSON", file: '{"accepted":true,"seen":{"a":tru', before: { accepted: false }, written: '{\n "accepted": true\n}' },
    {
      what: "a member of the wrong type keeps its default",
      file: '{"accepted":"yes","seen":{"n1":true}}',
      before: { accepted: false, seen: { n1: true } },
      written: '{\n "accepted": true,\n "seen": {\n  "n1": true\n }\n}',
    },
  ];
  return withApp(async (app, h) => {
    const prefs = path.join(h.data, "prefs.json");
    for (const c of cases) {
      if (c.file === null) fs.rmSync(prefs, { force: true }); else put(prefs, c.file);
      assert.deepEqual((await api(app, "/api/state")).json.prefs, c.before, c.what + ": before");
      assert.deepEqual((await api(app, "/api/accept", "{}")).json, { ok: true }, c.what);
      assert.equal(read(prefs), c.written, c.what + ": the file");
      assert.deepEqual((await api(app, "/api/state")).json.prefs, { ...c.before, accepted: true }, c.what + ": after");
    }
  });
});

test("saves on one day: the document and the day's backup hold the last, the recent copy the first", () =>
  withApp(async (app, h) => {
    const first = '{"n":1,"text":"ראשון"}', second = '{"n":2,"text":"שני, ארוך יותר","exams":[{},{}]}';
    await api(app, "/api/data", first);
    await api(app, "/api/data", second);
    await api(app, "/api/data", second + " ");
    await copied(app);
    assert.equal(read(path.join(h.data, "data.json")), second);
    const day = localDay();
    assert.deepEqual(days(h), ["data-" + day + ".json"]);
    assert.equal(read(path.join(backups(h), "data-" + day + ".json")), second);
    // Within half an hour of the first copy no other is kept.
    assert.equal(recent(h).length, 1);
    assert.equal(read(path.join(backups(h), "recent", recent(h)[0])), first);
    const stamp = recent(h)[0].slice(5, -5);
    assert.match(stamp, /^\d{4}-\d{2}-\d{2}-\d{4}$/);
    const list = (await api(app, "/api/backups")).json;
    assert.match(list[0].time, /^\d{2}:\d{2}$/);
    assert.deepEqual(list, [
      { day, size: Buffer.byteLength(second), time: list[0].time, exams: 2 },
      { day: stamp.slice(0, 10), time: stamp.slice(11, 13) + ":" + stamp.slice(13), size: Buffer.byteLength(first), exams: 0, recent: stamp },
    ]);
    assert.deepEqual((await api(app, "/api/backupread", { recent: stamp })).json, JSON.parse(first));
    for (const bad of [stamp + "\n", "../" + stamp, stamp.slice(0, 10), "2027-01-01-12:00", 2027])
      failsWith(await api(app, "/api/backupread", { recent: bad }), NOT_FOUND, JSON.stringify(bad));
  }));

test("a recent copy is kept once half an hour has passed since the last one, the newest 48, apart from the days", () => {
  const dir = fs.mkdtempSync(path.join(require("node:os").tmpdir(), "tarsilo-clock-"));
  const clock = path.join(dir, "clock");
  fs.writeFileSync(clock, "@2027-03-01 10:00:00");
  const wrap = ["env", "LD_PRELOAD=" + FAKETIME_LIB, "FAKETIME_TIMESTAMP_FILE=" + clock, "FAKETIME_NO_CACHE=1",
    "FAKETIME_DONT_FAKE_MONOTONIC=1"];
  // 48 older copies and a leftover; the first save's copy makes 50 entries, trimmed to 48.
  const old = [];
  for (let i = 0; i < 48; i++) old.push("data-2027-02-" + String(1 + (i % 28)).padStart(2, "0") + "-" + String(1000 + i).slice(-4) + ".json");
  old.sort();
  return withApp(async (app, h) => {
    const at = (t) => fs.writeFileSync(clock, "@" + t);
    at("2027-03-01 10:00:00");
    await api(app, "/api/data", '{"v":1}');
    at("2027-03-01 10:29:00");
    await api(app, "/api/data", '{"v":2}');
    at("2027-03-01 10:31:00");
    await api(app, "/api/data", '{"v":3}');
    await copied(app);
    const got = recent(h);
    assert.equal(got.length, 48);
    assert.deepEqual(got.slice(-2), ["data-2027-03-01-1000.json", "data-2027-03-01-1031.json"]);
    assert.deepEqual(got.slice(0, -2), [...old, "data-2027-02-99.tmp"].sort().slice(-46));
    assert.equal(read(path.join(backups(h), "recent", "data-2027-03-01-1031.json")), '{"v":3}');
    // The days kept are not trimmed by the recent copies, nor counted with them.
    assert.deepEqual(days(h), ["data-2027-03-01.json"]);
    // A clock put back keeps a copy at once.
    at("2027-03-01 09:00:00");
    await api(app, "/api/data", '{"v":4}');
    await copied(app);
    assert.ok(recent(h).includes("data-2027-03-01-0900.json"));
  }, {
    wrap,
    before: (h) => {
      for (const n of old) put(path.join(backups(h), "recent", n), "{}");
      put(path.join(backups(h), "recent", "data-2027-02-99.tmp"), "{");
    },
  });
});

test("the first save of a new local day writes that day's backup and leaves the earlier one at its day's last save", () => {
  // Started three seconds before midnight; the faked clock runs on from there.
  const wrap = ["env", "LD_PRELOAD=" + FAKETIME_LIB, "FAKETIME=@2027-01-01 23:59:57", "FAKETIME_DONT_FAKE_MONOTONIC=1"];
  return withApp(async (app, h) => {
    const started = Date.now();
    const docs = ['{"d":"a"}', '{"d":"b"}', '{"d":"c"}', '{"d":"d"}'];
    await api(app, "/api/data", docs[0]);
    await api(app, "/api/data", docs[1]);
    await copied(app);
    assert.deepEqual(days(h), ["data-2027-01-01.json"], "saved before midnight");
    await sleep(Math.max(0, 4500 - (Date.now() - started)));
    await api(app, "/api/data", docs[2]);
    await api(app, "/api/data", docs[3]);
    await copied(app);
    assert.deepEqual(days(h), ["data-2027-01-01.json", "data-2027-01-02.json"]);
    assert.equal(read(path.join(backups(h), "data-2027-01-01.json")), docs[1], "the day's last save");
    assert.equal(read(path.join(backups(h), "data-2027-01-02.json")), docs[3]);
    assert.equal(read(path.join(h.data, "data.json")), docs[3]);
    assert.deepEqual((await api(app, "/api/backups")).json.filter((b) => !b.recent).map((b) => b.day), ["2027-01-02", "2027-01-01"]);
  }, { wrap });
});

test("a new day's backup trims the entries named data- to 40, counting a leftover temporary file", () => {
  const day = localDay();
  const dated = [];
  for (let i = 0; i < 39; i++) dated.push("data-" + localDay(new Date(Date.UTC(2020, 0, 1 + i, 12))) + ".json");
  // Newer than every dated file, so only counting it makes the oldest one go.
  const leftover = "data-2021-06-01.json.tmp";
  const others = ["notes.txt", "Data-2000-01-01.json", "old-data-1999-01-01.json"];
  return withApp(async (app, h) => {
    assert.deepEqual((await api(app, "/api/data", '{"v":1}')).json, { ok: true });
    await copied(app);
    const want = [...dated.slice(1), leftover, "data-" + day + ".json", ...others].sort();
    assert.deepEqual(days(h), want);
    assert.equal(days(h).filter((n) => n.startsWith("data-")).length, 40);
    // The same day again does not trim.
    put(path.join(backups(h), "data-2000-01-01.json"), "{}");
    await api(app, "/api/data", '{"v":2}');
    await copied(app);
    assert.ok(fs.existsSync(path.join(backups(h), "data-2000-01-01.json")), "no trimming without a new backup");
    assert.equal(read(path.join(backups(h), "data-" + day + ".json")), '{"v":2}', "the day's copy follows its saves");
  }, {
    before: (h) => {
      for (const n of dated) put(path.join(backups(h), n), '{"day":"' + n + '"}');
      put(path.join(backups(h), leftover), "{");
      for (const n of others) put(path.join(backups(h), n), "x");
    },
  });
});

test("trimming deletes every entry beyond 40 oldest first, of any kind", () => {
  const day = localDay();
  const placed = [];
  for (let i = 0; i < 43; i++) placed.push("data-" + localDay(new Date(Date.UTC(2019, 0, 1 + i, 12))) + ".json");
  return withApp(async (app, h) => {
    await api(app, "/api/data", "{}");
    await copied(app);
    // 44 entries: the four oldest go, the (empty) folder among them.
    assert.deepEqual(days(h), [...placed.slice(4), "data-" + day + ".json"]);
  }, {
    before: (h) => {
      for (const n of placed) put(path.join(backups(h), n), "{}");
      fs.rmSync(path.join(backups(h), placed[1]));
      fs.mkdirSync(path.join(backups(h), placed[1]));
    },
  });
});

test("the list is newest first with sizes, takes data-*.json only, and reads back only well-formed days", () => {
  const files = {
    "data-2023-12-31.json": '{"half":',
    "data-2024-01-05.json": ' {"exams": [ {"id": "x"} ]}\n',
    "data-2025-03-01.json": "[1,2,3]",
    "data-notes.json": '{"notes":true}',
    "data-2024-02-01.json.tmp": "{}",
    "data-2024-1-5.json": '{"short":true}',
    "data-2024-01-05\n.json": '{"line":true}',
    "other.json": "{}",
    "data-2026-01-01.jsonx": "{}",
  };
  return withApp(async (app, h) => {
    const list = (await api(app, "/api/backups")).json;
    assert.deepEqual(list.map((b) => b.exams), [0, 0, 0, 1, 0, 0], "the exams each holds");
    assert.deepEqual(list.map(({ day, size }) => ({ day, size })), [
      { day: "notes", size: 14 },
      { day: "2025-03-01", size: 7 },
      { day: "2024-1-5", size: 14 },
      { day: "2024-01-05", size: Buffer.byteLength(files["data-2024-01-05.json"]) },
      { day: "2024-01-05\n", size: 13 },
      { day: "2023-12-31", size: 8 },
    ]);

    const ok = await api(app, "/api/backupread", { day: "2024-01-05" });
    assert.equal(ok.status, 200);
    assert.deepEqual(ok.json, { exams: [{ id: "x" }] });
    assert.ok(ok.body.includes('{"exams": [ {"id": "x"} ]}'), "the reply is the stored text: " + JSON.stringify(ok.body));
    assert.deepEqual((await api(app, "/api/backupread", '{"day":"2025-03-01"}')).json, [1, 2, 3]);
    assert.deepEqual((await api(app, "/api/backupread", { day: "2025-03-01", other: 1 })).json, [1, 2, 3]);

    // Each of these names a file that exists (or a folder path that leads to one), so only the
    // pattern keeps it from being read.
    const refused = [
      { day: "notes" }, { day: "2024-1-5" }, { day: "2024-01-05\n" }, { day: " 2024-01-05" },
      { day: "../../x" }, { day: "../x" }, { day: "2024-01-05/../../x" },
      { day: "٢٠٢٤-٠١-٠٥" }, { day: "２０２４-０１-０５" },
      { day: "2023-12-31" }, // exists but is not JSON
      { day: "1999-01-01" }, // no such file
      { day: 20240105 }, { day: ["2024-01-05"] }, {}, { day: null },
    ];
    for (const b of refused) failsWith(await api(app, "/api/backupread", b), NOT_FOUND, JSON.stringify(b));
    for (const raw of ["", "[]", '"2024-01-05"', "{", '{"day":"2024-01-05"'])
      failsWith(await api(app, "/api/backupread", raw), NOT_FOUND, JSON.stringify(raw));
  }, {
    before: (h) => {
      for (const [n, t] of Object.entries(files)) put(path.join(backups(h), n), t);
      // Targets of the paths tried below: backups/data-../x.json, backups/x.json (through
      // data-../..) and the data folder's x.json (through data-2024-01-05/../..).
      put(path.join(backups(h), "data-..", "x.json"), '{"outside":true}');
      put(path.join(backups(h), "x.json"), '{"outside":true}');
      fs.mkdirSync(path.join(backups(h), "data-2024-01-05"));
      put(path.join(h.data, "x.json"), '{"outside":true}');
    },
  });
});

test("with no backup folder the list is empty", () =>
  withApp(async (app) => {
    const r = await api(app, "/api/backups");
    assert.equal(r.body.trim(), "[]");
  }));

test("a failed write of data.json answers that the save failed and keeps the old file; a failed backup goes unnoticed", () =>
  withApp(async (app, h) => {
    const old = '{"old":"מסמך"}';
    assert.deepEqual((await api(app, "/api/data", old)).json, { ok: true });
    await copied(app);
    const backupsBefore = tree(backups(h));
    // A folder where the temporary file goes makes the write fail even for root.
    fs.mkdirSync(path.join(h.data, "data.json.tmp"));
    failsWriting(await api(app, "/api/data", '{"new":1}'), SAVE_FAILED, "data", "data.json.tmp is a folder");
    assert.equal(read(path.join(h.data, "data.json")), old);
    assert.deepEqual(tree(backups(h)), backupsBefore, "no backup was attempted");
    assert.deepEqual((await api(app, "/api/state")).json.data, JSON.parse(old));

    // The draft and the preferences report the file system's own text and keep their old file.
    await api(app, "/api/draft", '{"old":"draft"}');
    fs.mkdirSync(path.join(h.data, "draft.json.tmp"));
    const d = await api(app, "/api/draft", '{"new":"draft"}');
    assert.equal(d.status, 400);
    assert.equal(typeof d.json.error, "string");
    assert.ok(d.json.error !== "" && d.json.error !== SAVE_FAILED && d.json.error !== BAD_BODY, d.json.error);
    assert.equal(read(path.join(h.data, "draft.json")), '{"old":"draft"}');
    put(path.join(h.data, "prefs.json"), '{"accepted":false}');
    fs.mkdirSync(path.join(h.data, "prefs.json.tmp"));
    assert.equal((await api(app, "/api/accept", "{}")).status, 400);
    assert.equal(read(path.join(h.data, "prefs.json")), '{"accepted":false}');

    // Once the obstacle is gone the next save goes through.
    fs.rmdirSync(path.join(h.data, "data.json.tmp"));
    assert.deepEqual((await api(app, "/api/data", '{"new":2}')).json, { ok: true });
    await copied(app);
    assert.equal(read(path.join(h.data, "data.json")), '{"new":2}');

    // The day's backup cannot be written where a file holds the folder's name: the save succeeds.
    fs.rmSync(backups(h), { recursive: true });
    put(backups(h), "not a folder");
    assert.deepEqual((await api(app, "/api/data", '{"new":3}')).json, { ok: true });
    assert.equal(read(path.join(h.data, "data.json")), '{"new":3}');
    assert.equal(read(backups(h)), "not a folder");
  }));

test("a leftover temporary file is reused, and nothing is written outside the data and output folders", () =>
  withApp(async (app, h) => {
    put(path.join(h.data, "data.json.tmp"), "x".repeat(5000));
    const before = tree(h.home);
    await api(app, "/api/state");
    await api(app, "/api/data", '{"a":1}');
    await api(app, "/api/data", '{"a":2}');
    await api(app, "/api/draft", '{"d":[3]}');
    await api(app, "/api/accept", "{}");
    await api(app, "/api/backups");
    await api(app, "/api/backupread", { day: localDay() });
    await api(app, "/api/csv", { name: "טבלה", text: "a,b" });
    await api(app, "/api/backupfile", { name: "גיבוי", data: { a: 1 } });
    await api(app, "/api/folder", {});
    await sleep(300); // the shell stand-ins write their logs
    const after = tree(h.home);
    const inside = (p) => [h.data, h.docs].some((d) => (path.join(h.home, p) + "/").startsWith(d + "/"));
    const logs = new Set(Object.values(h.logs).map((l) => path.relative(h.home, l)));
    for (const [p, bytes] of after) {
      if (before.has(p) && (bytes === null ? before.get(p) === null : before.get(p) && bytes.equals(before.get(p)))) continue;
      if (logs.has(p) || inside(p)) continue;
      // The folders that lead to the two (Documents, config) were made on the way.
      if (bytes === null && (h.data + "/").startsWith(path.join(h.home, p)) ) continue;
      if (bytes === null && (h.docs + "/").startsWith(path.join(h.home, p))) continue;
      assert.fail("written outside the data and output folders: " + p);
    }
    for (const p of before.keys()) assert.ok(after.has(p) || p === "config/Kelvorin/data.json.tmp", "removed: " + p);
    assert.deepEqual(names(h.data), ["backups", "data.json", "draft.json", "prefs.json"], "the temporary file was renamed away");
    assert.deepEqual(names(h.docs), ["גיבוי.pellid", "טבלה.csv"]);
  }));

test("a link planted at a temporary name is replaced, never written through", () => {
  const day = localDay();
  return withApp(async (app, h) => {
    const outside = path.join(h.home, "outside.txt");
    fs.writeFileSync(outside, "keep me");
    fs.mkdirSync(backups(h), { recursive: true });
    const tmps = ["data.json.tmp", "draft.json.tmp", "prefs.json.tmp", "backups/data-" + day + ".json.tmp"];
    for (const t of tmps) fs.symlinkSync(outside, path.join(h.data, t));
    assert.deepEqual((await api(app, "/api/data", '{"d":1}')).json, { ok: true });
    await copied(app);
    assert.deepEqual((await api(app, "/api/draft", '{"d":2}')).json, { ok: true });
    assert.deepEqual((await api(app, "/api/accept", "{}")).json, { ok: true });
    assert.equal(read(outside), "keep me", "the link's target is untouched");
    assert.equal(read(path.join(h.data, "data.json")), '{"d":1}');
    assert.equal(read(path.join(backups(h), "data-" + day + ".json")), '{"d":1}');
    assert.equal(read(path.join(h.data, "draft.json")), '{"d":2}');
    assert.equal(JSON.parse(read(path.join(h.data, "prefs.json"))).accepted, true);
    for (const t of tmps) assert.equal(fs.existsSync(path.join(h.data, t)), false, t + " is gone");
    // A link at a final name is itself replaced by the rename, its target left alone.
    fs.symlinkSync(outside, path.join(h.data, "draft.json.lnk"));
    fs.renameSync(path.join(h.data, "draft.json.lnk"), path.join(h.data, "draft.json"));
    assert.deepEqual((await api(app, "/api/draft", '{"d":3}')).json, { ok: true });
    assert.equal(read(outside), "keep me");
    assert.equal(fs.lstatSync(path.join(h.data, "draft.json")).isSymbolicLink(), false);
  });
});

test("a write that fills the disk fails, leaves no temporary file behind and frees the space", async () => {
  // A small disk of its own, mounted in a mount namespace of the program's; the test sees it
  // through the program's root.
  const h = makeHome();
  fs.mkdirSync(h.config, { recursive: true });
  const wrap = ["unshare", "-m", "sh", "-c", 'mount -t tmpfs -o size=4m tmpfs "$0" && exec "$@"', h.config];
  const app = await start(h, { wrap });
  try {
    const inside = (p) => path.join("/proc", String(app.proc.pid), "root", p);
    const doc = (n) => JSON.stringify({ pad: "x".repeat(n) });
    assert.deepEqual((await api(app, "/api/data", doc(1000000))).json, { ok: true }); // data.json, the day's backup and the recent copy
    failsWriting(await api(app, "/api/data", doc(1600000)), SAVE_FAILED, "data", "the disk is full", DISK_FULL);
    assert.deepEqual(names(inside(h.data)), ["backups", "data.json"], "no temporary file stays");
    const draft = await api(app, "/api/draft", doc(900000));
    assert.deepEqual(draft.json, { ok: true }, "the space of the failed write is free again: " + draft.body);
    assert.equal(fs.statSync(inside(path.join(h.data, "data.json"))).size, doc(1000000).length);
    assert.equal(fs.existsSync(path.join(h.data, "data.json")), false, "the files are on the program's own disk");
  } finally {
    await stop(app);
    remove(h);
  }
});

test("stored values placed by hand are answered without the white space around them, then one line feed", () => {
  const day = "2024-03-05";
  return withApp(async (app) => {
    const st = await api(app, "/api/state");
    assert.ok(st.body.startsWith('{"data":{"a":1},"docs":'), st.body.slice(0, 40));
    assert.ok(st.body.includes(',"draft":{"d":[1, 2]},"folder":'), st.body);
    const b = await api(app, "/api/backupread", { day });
    assert.equal(b.body, '{"b":"ב"}\n');
  }, {
    before: (h) => {
      put(path.join(h.data, "data.json"), ' \r\n{"a":1}\n');
      put(path.join(h.data, "draft.json"), '\t{"d":[1, 2]}\r\n\r\n');
      put(path.join(backups(h), "data-" + day + ".json"), '\n{"b":"ב"}\n\n');
    },
  });
});

test("a data.json changed by another program after the last save is checked again, and read as missing when invalid", () =>
  withApp(async (app, h) => {
    const file = path.join(h.data, "data.json");
    const data = async () => (await api(app, "/api/state")).json.data;
    assert.deepEqual((await api(app, "/api/data", '{"a":1}')).json, { ok: true });
    assert.deepEqual(await data(), { a: 1 });
    // Rewritten in place: the same file and size, another modification time.
    await sleep(20);
    fs.writeFileSync(file, '{"a":[}');
    assert.equal(await data(), null, "an invalid file written in place");
    fs.writeFileSync(file, '{"a":2}');
    assert.deepEqual(await data(), { a: 2 }, "a valid one written in place");
    assert.deepEqual(await data(), { a: 2 }, "and read again unchanged");
    await sleep(20);
    fs.writeFileSync(file, '{"a":[}');
    assert.equal(await data(), null, "changed in place again after it was read and found valid");
    fs.writeFileSync(file, '{"a":2}');
    // Replaced by another file.
    assert.deepEqual((await api(app, "/api/data", '{"b":22}')).json, { ok: true });
    fs.writeFileSync(file + ".other", '{"b":2,');
    fs.renameSync(file + ".other", file);
    assert.equal(await data(), null, "an invalid file put in its place");
    assert.deepEqual((await api(app, "/api/data", '{"c":3}')).json, { ok: true });
    assert.deepEqual(await data(), { c: 3 }, "the program's own save is read back");
  }));
