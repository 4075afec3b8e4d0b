// Saves that know what they replace: the stored document's revision in X-Rev, a save on a stale
// X-Base-Rev refused with 409 and no file touched, saves without the header stored as before, and
// every window told of a stored change over its liveness socket.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { api, request, until, withApp, holdWindow } = require("./lib");

const STALE = "המבחנים השתנו בחלון אחר";

// Every file under dir with its bytes, so that "nothing touched" is checked byte for byte.
function tree(dir) {
  const out = {};
  const walk = (d) => {
    for (const e of fs.readdirSync(d, { withFileTypes: true })) {
      const p = path.join(d, e.name);
      if (e.isDirectory()) walk(p); else out[path.relative(dir, p)] = fs.readFileSync(p).toString("base64");
    }
  };
  if (fs.existsSync(dir)) walk(dir);
  return out;
}

// A save with the token and the given X-Base-Rev (a list sends the header once per item).
async function save(app, route, body, base) {
  const headers = base === undefined ? {} : { "X-Base-Rev": base };
  const r = await request(app, "POST", route, { token: app.token, body, headers });
  r.json = r.body === "" ? undefined : JSON.parse(r.body);
  return r;
}

test("a save on the current revision is stored and moves it on; the state and every save give it in X-Rev", () =>
  withApp(async (app, h) => {
    const first = await api(app, "/api/state");
    assert.match(first.headers["x-rev"], /\S/, "a revision for a document not stored yet");
    const docs = ['{"exams":[],"n":1}', '{"exams":[],"n":2}', '{"exams":[],"n":3}'];
    let base = first.headers["x-rev"];
    const seen = new Set([base]);
    for (const doc of docs) {
      // Saves of one size, one right after the other: the file's stamp alone may not tell them apart.
      const r = await save(app, "/api/data", doc, base);
      assert.equal(r.status, 200, doc);
      assert.equal(r.body, '{"ok":true}\n', "the reply's body as it always was");
      assert.ok(!seen.has(r.headers["x-rev"]), `a new revision after ${doc}: ${r.headers["x-rev"]}`);
      seen.add(r.headers["x-rev"]);
      assert.equal(fs.readFileSync(path.join(h.data, "data.json"), "utf8"), doc);
      const st = await api(app, "/api/state");
      assert.equal(st.headers["x-rev"], r.headers["x-rev"], "the state gives the revision the save stored");
      assert.equal(st.json.data.n, JSON.parse(doc).n);
      base = r.headers["x-rev"];
    }
    // A save without the header, as an older page sends it, is stored and moves the revision on.
    const old = await save(app, "/api/data", '{"exams":[],"n":4}');
    assert.equal(old.status, 200);
    assert.notEqual(old.headers["x-rev"], base);
    assert.equal(JSON.parse(fs.readFileSync(path.join(h.data, "data.json"), "utf8")).n, 4);
    // A document another program put in place has a revision of its own.
    fs.writeFileSync(path.join(h.data, "data.json"), '{"exams":[],"n":5,"by":"hand"}');
    assert.notEqual((await api(app, "/api/state")).headers["x-rev"], old.headers["x-rev"]);
  }));

test("a save on a stale, malformed or repeated base gets 409 with the current revision and touches no file", () =>
  withApp(async (app, h) => {
    const stale = (await api(app, "/api/state")).headers["x-rev"];
    const stored = await save(app, "/api/data", '{"exams":[{"id":"a","title":"א"}]}', stale);
    assert.equal(stored.status, 200);
    const current = stored.headers["x-rev"];
    // The save's copies are written after its reply; their list answers once they are.
    await api(app, "/api/backups");
    const before = tree(h.data);
    const cases = [
      { what: "the revision before the last save", base: stale },
      { what: "an empty value", base: "" },
      { what: "a made-up value", base: "12.34.56.78.9" },
      { what: "the current one with more after it", base: current + "0" },
      { what: "the header twice, the current one among them", base: [current, current] },
    ];
    for (const c of cases) {
      for (const size of [40, 3 * 1048576]) {
        const body = JSON.stringify({ exams: [{ id: "b", title: "x".repeat(size) }] });
        const r = await save(app, "/api/data", body, c.base);
        assert.equal(r.status, 409, `${c.what}, ${size} bytes: status`);
        assert.deepEqual(r.json, { error: STALE }, c.what);
        assert.equal(r.headers["x-rev"], current, `${c.what}: the current revision`);
        assert.deepEqual(tree(h.data), before, `${c.what}, ${size} bytes: every file as it was`);
      }
    }
  }));

test("a stale base on a fresh home makes no data folder", () =>
  withApp(async (app, h) => {
    const r = await save(app, "/api/data", '{"exams":[]}', "none.7");
    assert.equal(r.status, 409);
    assert.equal(fs.existsSync(h.data), false);
    const st = await api(app, "/api/state");
    assert.equal(r.headers["x-rev"], st.headers["x-rev"]);
  }));

test("of two saves made on one revision only the first is stored", () =>
  withApp(async (app, h) => {
    const base = (await api(app, "/api/state")).headers["x-rev"];
    const [a, b] = await Promise.all([
      save(app, "/api/data", JSON.stringify({ exams: [], by: "a", pad: "x".repeat(2 * 1048576) }), base),
      save(app, "/api/data", JSON.stringify({ exams: [], by: "b", pad: "y".repeat(2 * 1048576) }), base),
    ]);
    assert.deepEqual([a.status, b.status].sort(), [200, 409]);
    const won = a.status === 200 ? a : b;
    const lost = a.status === 200 ? b : a;
    assert.equal(lost.headers["x-rev"], won.headers["x-rev"], "the refusal names the revision the other stored");
    assert.equal(JSON.parse(fs.readFileSync(path.join(h.data, "data.json"), "utf8")).by, a.status === 200 ? "a" : "b");
  }));

test("the draft follows the same rule with its own revision", () =>
  withApp(async (app, h) => {
    const st = await api(app, "/api/state");
    const base = st.headers["x-draft-rev"];
    assert.match(base, /\S/);
    const r = await save(app, "/api/draft", '{"d":1}', base);
    assert.equal(r.status, 200);
    assert.equal(r.body, '{"ok":true}\n');
    const draftFile = path.join(h.data, "draft.json");
    assert.equal(fs.readFileSync(draftFile, "utf8"), '{"d":1}');
    assert.equal((await api(app, "/api/state")).headers["x-draft-rev"], r.headers["x-rev"]);
    const refused = await save(app, "/api/draft", '{"d":2}', base);
    assert.equal(refused.status, 409);
    assert.deepEqual(refused.json, { error: STALE });
    assert.equal(refused.headers["x-rev"], r.headers["x-rev"]);
    assert.equal(fs.readFileSync(draftFile, "utf8"), '{"d":1}');
    // A draft stored does not move the document's revision.
    const docRev = (await api(app, "/api/state")).headers["x-rev"];
    assert.equal((await save(app, "/api/draft", '{"d":3}')).status, 200);
    assert.equal((await save(app, "/api/data", '{"exams":[]}', docRev)).status, 200);
  }));

test("every open window is told of a stored change with its revision; a refused save tells none", () =>
  withApp(async (app) => {
    const one = await holdWindow(app);
    const two = await holdWindow(app);
    try {
      const r = await save(app, "/api/data", '{"exams":[],"n":1}');
      for (const [name, s] of [["the window that saved", one], ["another window", two]]) {
        const got = await until(() => (s.messages.length ? s.messages : undefined), 5000, "a message to " + name);
        assert.deepEqual(got.map((m) => JSON.parse(m)), [{ stored: r.headers["x-rev"] }], name);
      }
      assert.equal((await save(app, "/api/data", '{"exams":[],"n":2}', "stale")).status, 409);
      const r2 = await save(app, "/api/data", '{"exams":[],"n":3}', r.headers["x-rev"]);
      await until(() => (two.messages.length === 2 ? true : undefined), 5000, "the second message");
      assert.deepEqual(JSON.parse(two.messages[1]), { stored: r2.headers["x-rev"] }, "the refused save told nothing");
      // A draft is no stored change of the document.
      assert.equal((await save(app, "/api/draft", "{}")).status, 200);
      const r3 = await save(app, "/api/data", '{"exams":[],"n":4}');
      await until(() => (two.messages.length === 3 ? true : undefined), 5000, "the third message");
      assert.deepEqual(JSON.parse(two.messages[2]), { stored: r3.headers["x-rev"] });
    } finally {
      one.destroy();
      two.destroy();
    }
  }));
