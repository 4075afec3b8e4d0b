// The copies a save makes of the stored document (the day's and the recent one), written after its
// reply under the same lock: they always end as the document that was stored last, whole, the
// list and the reads of them wait for them, and a refused body leaves none.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { makeHome, start, stop, api, request, sleep, remove, withApp } = require("./lib");

const BAD_BODY = "המידע שנשלח לא תקין";

function localDay(d = new Date()) {
  const p = (n) => String(n).padStart(2, "0");
  return d.getFullYear() + "-" + p(d.getMonth() + 1) + "-" + p(d.getDate());
}

// A document of about mb megabytes that names itself everywhere, so that a file holding pieces of
// two matches neither.
function doc(tag, mb) {
  const q = { type: "open", text: ("שאלה " + tag + " ").repeat(20), lines: 3 };
  const exams = [];
  for (let i = 0; exams.length * 50 * 300 < mb * 1024 * 1024; i++) exams.push({ id: tag + i, title: tag, questions: Array(50).fill(q) });
  return Buffer.from(JSON.stringify({ doc: tag, exams, cur: tag + "0" }));
}

const dayFile = (h) => path.join(h.data, "backups", "data-" + localDay() + ".json");
const recentFiles = (h) => fs.readdirSync(path.join(h.data, "backups", "recent")).map((n) => path.join(h.data, "backups", "recent", n));
const send = async (app, body) => {
  const r = await request(app, "POST", "/api/data", { token: app.token, body });
  return { ...r, json: JSON.parse(r.body) };
};

test("saves racing, large and small, end with the document and its day's copy both the one stored last", () => {
  const docs = [doc("A", 6), doc("B", 1), doc("C", 7), doc("D", 0.5)];
  return withApp(async (app, h) => {
    // The copies follow the reply; the list of them answers once they are written.
    const copied = async (want, what) => {
      await api(app, "/api/backups");
      assert.ok(fs.readFileSync(dayFile(h)).equals(want), what);
    };
    // One after the other: a save sent as soon as another is answered waits for that one's
    // copies and is then kept everywhere.
    for (const [first, then] of [[0, 1], [2, 3], [0, 2], [3, 1]]) {
      assert.deepEqual((await send(app, docs[first])).json, { ok: true });
      assert.deepEqual((await send(app, docs[then])).json, { ok: true });
      assert.ok(fs.readFileSync(path.join(h.data, "data.json")).equals(docs[then]), first + " then " + then + ": data.json");
      await copied(docs[then], first + " then " + then + ": the day's copy");
    }
    // At once: whichever is stored last is the document, the day's copy and the revision.
    for (let round = 0; round < 6; round++) {
      const replies = await Promise.all(docs.map((d) => send(app, d)));
      replies.forEach((r, i) => assert.deepEqual(r.json, { ok: true }, "round " + round + ", save " + i));
      const stored = fs.readFileSync(path.join(h.data, "data.json"));
      const last = docs.findIndex((d) => d.equals(stored));
      assert.ok(last >= 0, "round " + round + ": data.json is one of the bodies");
      await copied(stored, "round " + round + ": the day's copy is the document stored last");
      const st = await request(app, "GET", "/api/state", { token: app.token });
      assert.equal(st.headers["x-rev"], replies[last].headers["x-rev"], "round " + round + ": the revision is the last save's");
    }
    assert.equal(recentFiles(h).length, 1);
    assert.ok(docs.some((d) => d.equals(fs.readFileSync(recentFiles(h)[0]))), "the recent copy is one of the bodies");
  });
});

test("the list and the reads of the copies wait for the copies written after a save's reply", () => {
  const docs = [doc("J", 6), doc("K", 0.5)];
  return withApp(async (app) => {
    for (let i = 0; i < 4; i++) {
      const d = docs[i % 2];
      assert.deepEqual((await send(app, d)).json, { ok: true });
      const list = (await api(app, "/api/backups")).json;
      assert.equal(list[0].size, d.length, "save " + i + ": the day's copy listed is the last save's");
      assert.equal((await api(app, "/api/backupread", { day: localDay() })).json.doc, ["J", "K"][i % 2], "save " + i + ": the copy read");
    }
  });
});

test("a body with a fault at its last byte touches no file, small or large", () => {
  const bodies = [["about 1 MB", doc("E", 1)], ["about 6 MB", doc("F", 6)]];
  return withApp(async (app, h) => {
    assert.deepEqual((await send(app, doc("kept", 0.2))).json, { ok: true });
    await api(app, "/api/backups");
    const files = () => {
      const out = {};
      const walk = (d) => fs.readdirSync(d, { withFileTypes: true }).forEach((e) => {
        const p = path.join(d, e.name);
        if (e.isDirectory()) walk(p); else out[path.relative(h.data, p)] = fs.readFileSync(p).toString("base64");
      });
      walk(h.data);
      return out;
    };
    const before = files();
    for (const [what, whole] of bodies) {
      for (const [fault, last] of [["a brace too many", 0x7d], ["a byte that is no UTF-8", 0xff], ["a letter", 0x78]]) {
        const body = Buffer.concat([whole, Buffer.from([last])]);
        const r = await send(app, body);
        assert.equal(r.status, 400, what + ", " + fault);
        assert.deepEqual(r.json, { error: BAD_BODY }, what + ", " + fault);
        // The one before the last byte missing its closing brace is no document either.
        assert.deepEqual((await send(app, whole.subarray(0, whole.length - 1))).json, { error: BAD_BODY }, what + ", cut short");
      }
    }
    assert.ok(JSON.stringify(files()) === JSON.stringify(before), "no file was touched");
  });
});

test("a save killed while its copies are written after the reply keeps the document answered and every copy whole", { timeout: 240000 }, async (t) => {
  const docs = [doc("G", 6), doc("H", 8)];
  const known = (b) => docs.findIndex((d) => d.equals(b));
  const h = makeHome();
  let app = await start(h);
  try {
    let took = 0;
    for (let i = 0; i < 3; i++) {
      const t0 = performance.now();
      assert.deepEqual((await send(app, docs[i % 2])).json, { ok: true });
      took = Math.max(took, performance.now() - t0);
    }
    for (let i = 0; i < 24; i++) {
      const sent = i % 2;
      assert.deepEqual((await send(app, docs[sent])).json, { ok: true }, "round " + i);
      await sleep(Math.random() * took);
      app.proc.kill("SIGKILL");
      await app.ended;
      assert.equal(known(fs.readFileSync(path.join(h.data, "data.json"))), sent, "round " + i + ": data.json is the save answered");
      const copy = known(fs.readFileSync(dayFile(h)));
      assert.ok(copy >= 0, "round " + i + ": the day's copy is whole");
      for (const f of recentFiles(h).filter((n) => n.endsWith(".json"))) assert.ok(known(fs.readFileSync(f)) >= 0, "round " + i + ": " + f + " is whole");
      app = await start(h);
      // The program started again gives the document answered.
      assert.equal((await api(app, "/api/state")).json.data.doc, ["G", "H"][sent], "round " + i + ": the state after a start");
    }
    t.diagnostic("one save took up to " + took.toFixed(1) + " ms");
  } finally {
    await stop(app);
    remove(h);
  }
});
