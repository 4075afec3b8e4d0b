// The stored document survives the program being killed at any moment of a save, and saves that
// arrive together neither mix their bytes nor make a day's backup twice.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { makeHome, start, stop, api, sleep, remove } = require("./lib");

function localDay(d = new Date()) {
  const p = (n) => String(n).padStart(2, "0");
  return d.getFullYear() + "-" + p(d.getMonth() + 1) + "-" + p(d.getDate());
}

// A document of about mb megabytes whose every part names it, so that a file made of pieces of
// two documents matches neither.
function bigDoc(tag, mb) {
  const exams = [];
  const q = { type: "open", text: ("שאלה " + tag + " ").repeat(20), lines: 3, answer: tag.repeat(40) };
  const per = JSON.stringify(q).length;
  const want = mb * 1024 * 1024;
  for (let i = 0; exams.length * per * 50 < want; i++) {
    exams.push({ id: tag + i, title: "מבחן " + tag + " " + i, questions: Array.from({ length: 50 }, () => q) });
  }
  return JSON.stringify({ doc: tag, exams, cur: tag + "0" });
}

test("200 saves of large documents with the program killed at random moments leave one complete document each time", { timeout: 240000 }, async (t) => {
  const docs = [bigDoc("A", 3), bigDoc("B", 4)].map((t) => Buffer.from(t));
  const known = (b) => docs.findIndex((d) => d.equals(b));
  const h = makeHome();
  const dataFile = path.join(h.data, "data.json");
  const backupDir = path.join(h.data, "backups");
  let app = await start(h);
  try {
    // How long one save takes here, so that the kills spread over the whole of one.
    let took = 0;
    for (let i = 0; i < 4; i++) {
      const t0 = performance.now();
      assert.deepEqual((await api(app, "/api/data", docs[i % 2].toString())).json, { ok: true });
      took = Math.max(took, performance.now() - t0);
    }
    let confirmed = 1; // index of the document whose save was last answered
    const outcomes = { answered: 0, cut: 0, tmpLeft: 0 };
    for (let i = 0; i < 200; i++) {
      const sent = i % 2;
      const save = api(app, "/api/data", docs[sent].toString()).then((r) => r.json, (e) => e);
      await sleep(Math.random() * took * 1.3);
      app.proc.kill("SIGKILL");
      await app.ended;
      const reply = await save;
      const answered = reply && reply.ok === true;
      outcomes[answered ? "answered" : "cut"]++;

      const now = fs.readFileSync(dataFile);
      const which = known(now);
      assert.ok(which >= 0, "round " + i + ": data.json is " + now.length + " bytes of neither document");
      if (answered) assert.equal(which, sent, "round " + i + ": an answered save is on disk");
      else assert.ok(which === sent || which === confirmed, "round " + i + ": the old or the new document");
      confirmed = which;
      if (fs.existsSync(dataFile + ".tmp")) outcomes.tmpLeft++;
      for (const n of fs.readdirSync(backupDir).filter((n) => n.endsWith(".json")))
        assert.ok(known(fs.readFileSync(path.join(backupDir, n))) >= 0, "round " + i + ": backup " + n + " is whole");
      app = await start(h);
    }
    t.diagnostic("one save took up to " + took.toFixed(1) + " ms; " + JSON.stringify(outcomes));
    // Kills before the reply and after it both happened.
    assert.ok(outcomes.answered > 0 && outcomes.cut > 0, JSON.stringify(outcomes));
    const st = await api(app, "/api/state");
    assert.equal(st.json.data.doc, ["A", "B"][confirmed]);
    assert.deepEqual(fs.readdirSync(backupDir).filter((n) => n.endsWith(".json")), ["data-" + localDay() + ".json"]);
  } finally {
    await stop(app);
    remove(h);
  }
});

test("50 saves at once on a new day make one backup, and data.json and draft.json are each one of the bodies", async () => {
  const h = makeHome();
  const backupDir = path.join(h.data, "backups");
  fs.mkdirSync(backupDir, { recursive: true });
  fs.writeFileSync(path.join(h.data, "data.json"), '{"old":true}');
  fs.writeFileSync(path.join(backupDir, "data-2020-01-01.json"), '{"old":true}');
  const app = await start(h);
  try {
    // Lengths differ, so that an interleaved or truncated write cannot pass for a body.
    const bodies = Array.from({ length: 50 }, (_, i) => JSON.stringify({ n: i, fill: String.fromCharCode(65 + (i % 26)).repeat(40000 + i * 3001) }));
    for (const route of ["/api/data", "/api/draft"]) {
      const replies = await Promise.all(bodies.map((b) => api(app, route, b)));
      replies.forEach((r, i) => assert.deepEqual(r.json, { ok: true }, route + " save " + i));
    }
    // The copies follow the replies; the list of them answers once they are written.
    await api(app, "/api/backups");
    const day = "data-" + localDay() + ".json";
    assert.deepEqual(fs.readdirSync(backupDir).sort(), ["data-2020-01-01.json", day, "recent"]);
    const isBody = (file) => bodies.includes(fs.readFileSync(file, "utf8"));
    assert.ok(isBody(path.join(backupDir, day)), "the backup is one of the bodies");
    const recent = fs.readdirSync(path.join(backupDir, "recent"));
    assert.equal(recent.length, 1, "one recent copy: " + recent);
    assert.ok(isBody(path.join(backupDir, "recent", recent[0])), "the recent copy is one of the bodies");
    assert.ok(isBody(path.join(h.data, "data.json")), "data.json is one of the bodies");
    assert.ok(isBody(path.join(h.data, "draft.json")), "draft.json is one of the bodies");
    assert.deepEqual(fs.readdirSync(h.data).sort(), ["backups", "data.json", "draft.json"], "no temporary file is left");
  } finally {
    await stop(app);
    remove(h);
  }
});

// Whether a .docx is a whole package: every member's checksum holds.
function wholeDocx(file) {
  const { spawnSync } = require("node:child_process");
  const py = "import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1])\nsys.exit(1 if z.testzip() else 0)";
  return spawnSync("/usr/bin/python3", ["-c", py, file]).status === 0;
}

test("Word, CSV and backup files killed mid-write never leave a torn file under a final name", { timeout: 300000 }, async (t) => {
  const crypto = require("node:crypto");
  const noise = (n) => crypto.randomBytes(n).toString("base64").slice(0, n);
  const csvText = noise(25 * 1024 * 1024);
  const backupData = { doc: "B", pad: noise(25 * 1024 * 1024) };
  const docxBody = { name: "big", doc: { blocks: Array.from({ length: 2500 }, () => ({ t: "p", runs: [{ text: noise(10000) }] })) } };
  const kinds = [
    { route: "/api/csv", body: { name: "big", text: csvText }, ext: ".csv", whole: (f) => fs.readFileSync(f).equals(Buffer.concat([Buffer.from([0xef, 0xbb, 0xbf]), Buffer.from(csvText)])) },
    { route: "/api/backupfile", body: { name: "big", data: backupData }, ext: ".pellid", whole: (f) => fs.readFileSync(f, "utf8") === JSON.stringify(backupData) },
    { route: "/api/docx", body: docxBody, ext: ".docx", whole: wholeDocx },
  ];
  const h = makeHome();
  let app = await start(h);
  const report = {};
  try {
    for (const k of kinds) {
      const text = JSON.stringify(k.body);
      let took = 0;
      for (let i = 0; i < 2; i++) {
        const t0 = performance.now();
        assert.equal((await api(app, k.route, text)).status, 200, k.route);
        took = Math.max(took, performance.now() - t0);
      }
      const out = { took: Math.round(took), answered: 0, cut: 0, finals: 0 };
      for (let i = 0; i < 15; i++) {
        const save = api(app, k.route, text).then((r) => r.json, (e) => e);
        await sleep(took * (0.2 + Math.random() * 0.9));
        app.proc.kill("SIGKILL");
        await app.ended;
        const reply = await save;
        out[reply && reply.path ? "answered" : "cut"]++;
        for (const n of fs.readdirSync(h.docs).filter((n) => n.endsWith(k.ext))) {
          assert.ok(k.whole(path.join(h.docs, n)), k.route + " round " + i + ": " + n + " is not whole");
        }
        app = await start(h);
      }
      // The next save of the kind clears what the killed ones left under the temporary name.
      assert.equal((await api(app, k.route, text)).status, 200);
      const names = fs.readdirSync(h.docs);
      assert.deepEqual(names.filter((n) => n.startsWith(".tarsilo-") && n.includes(k.ext + ".")), [], k.route + ": leftovers");
      out.finals = names.filter((n) => n.endsWith(k.ext)).length;
      report[k.ext] = out;
    }
    t.diagnostic(JSON.stringify(report));
  } finally {
    await stop(app);
    remove(h);
  }
});
