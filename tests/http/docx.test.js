// Black-box tests of /api/docx: the real program writes Word files into the output folder under
// a home of its own, and python-docx and LibreOffice read them back.
"use strict";
const test = require("node:test");
const assert = require("node:assert");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { spawnSync } = require("node:child_process");

const lib = require("./lib");
const { ROOT } = lib;
const Core = require(path.join(ROOT, "web", "core.js"));
const BAD_BODY = "המידע שנשלח לא תקין";
const DOCX_FAILED = "שמירת קובץ ה-Word לא הצליחה";

// Starts the program with stand-in browser and xdg-open that record their arguments.
async function start() {
  const h = lib.makeHome();
  const proc = await lib.start(h);
  return {
    home: h.home, openLog: h.logs.open, out: h.docs,
    async post(body) {
      const r = await lib.request(proc, "POST", "/api/docx", { token: proc.token,
        body: typeof body === "string" || Buffer.isBuffer(body) ? body : JSON.stringify(body) });
      return { status: r.status, json: JSON.parse(r.body) };
    },
    opened() { return lib.runs(h.logs.open).flat(); },
    files() { return fs.existsSync(this.out) ? fs.readdirSync(this.out).sort() : []; },
    async stop() { await lib.stop(proc); lib.remove(h); },
  };
}

// Gives what python-docx finds in a file: the body paragraphs' texts and the table cells.
function readDocx(file) {
  const py = "import docx,json,sys\nd=docx.Document(sys.argv[1])\n" +
    "print(json.dumps({'title':d.core_properties.title,'paras':[p.text for p in d.paragraphs]," +
    "'tables':[[[c.text for c in r.cells] for r in t.rows] for t in d.tables]}))";
  const r = spawnSync("/usr/bin/python3", ["-c", py, file], { encoding: "utf8" });
  assert.strictEqual(r.status, 0, r.stderr);
  return JSON.parse(r.stdout);
}

test("/api/docx", async (t) => {
  const app = await start();
  t.after(() => app.stop());

  await t.test("writes the Doc under its cleaned name, opens it, and reads back", async () => {
    const doc = { title: "מבחן <א>", credit: "קרדיט", blocks: [
      { t: "h1", runs: [{ text: "מבחן" }] },
      { t: "p", runs: [{ text: "שאלה ", b: true }, { text: "ראשונה", color: "4A5675" }], keep: true },
      { t: "unknown", runs: [{ text: "hidden" }] },
      { t: "table", rows: [[{ paras: [[{ text: "תא" }]] }, {}]] },
    ] };
    const r = await app.post({ name: "  מבחן: פרק 1/2  ", doc });
    assert.strictEqual(r.status, 200, JSON.stringify(r.json));
    const want = path.join(app.out, "מבחן פרק 1 2.docx");
    assert.deepStrictEqual(r.json, { path: want });
    // The opener runs beside the reply, so its record may come a moment after it.
    assert.deepStrictEqual(await lib.until(() => (app.opened().length ? app.opened() : undefined), 5000, "the file to be opened"), [want]);
    assert.strictEqual((fs.statSync(want).mode & 0o777), 0o644);
    const got = readDocx(want);
    assert.strictEqual(got.title, "מבחן <א>");
    assert.deepStrictEqual(got.paras, ["מבחן", "שאלה ראשונה", ""]);
    assert.deepStrictEqual(got.tables, [[["תא", ""]]]);
  });

  await t.test("never replaces a file: the same name again is numbered, an empty name is the title", async () => {
    const first = path.join(app.out, "שני.docx");
    const one = await app.post({ name: "שני", doc: { blocks: [{ t: "p", runs: [{ text: "אחת" }] }] } });
    assert.deepStrictEqual(one.json, { path: first });
    const before = fs.readFileSync(first);
    const two = await app.post({ name: "שני", doc: { blocks: [{ t: "p", runs: [{ text: "שתיים" }] }] } });
    assert.deepStrictEqual(two.json, { path: path.join(app.out, "שני (2).docx") });
    assert.deepStrictEqual(fs.readFileSync(first), before);
    assert.deepStrictEqual(readDocx(two.json.path).paras, ["שתיים"]);
    for (const name of ["", "...", " ? * "]) {
      const r = await app.post({ name, doc: {} });
      assert.strictEqual(path.dirname(r.json.path), app.out, name);
      assert.match(path.basename(r.json.path), /^Tarsilo( \(\d+\))?\.docx$/, name);
    }
  });

  await t.test("odd text still gives a document: invalid UTF-8, lone surrogates, control characters", async () => {
    // The text holds a lone surrogate escape where X stands and two bytes that are not UTF-8 where Y stands.
    const json = JSON.stringify({ name: "מוזר", doc: { title: "\u0001<&>", blocks: [
      { t: "p", runs: [{ text: "aXb\u0000cY\u000bd" }] }] } }).replace("X", "\\ud800");
    const [head, tail] = json.split("Y");
    const body = Buffer.concat([Buffer.from(head), Buffer.from([0xff, 0xc0]), Buffer.from(tail)]);
    const r = await app.post(body);
    assert.strictEqual(r.status, 200, JSON.stringify(r.json));
    const got = readDocx(r.json.path);
    assert.strictEqual(got.title, "\ufffd<&>");
    assert.deepStrictEqual(got.paras, ["a\ufffdb\ufffdc\ufffd\ufffd\ufffdd"]);
  });

  await t.test("an exam with one picture on every question sends and stores it once; without pictures the request is as before", async () => {
    const PNG = "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==";
    const JPG = "data:image/jpeg;base64,/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAAMCAgICAgMCAgIDAwMDBAYEBAQEBAgGBgUGCQgKCgkICQkKDA8MCgsOCwkJDRENDg8QEBEQCgwSExIQEw8QEBD/yQALCAABAAEBAREA/8wABgAQEAX/2gAIAQEAAD8A0s8g/9k=";
    const qs = (pic) => Array.from({ length: 6 }, (_, i) => Object.assign({ id: "q" + i, type: "mc", text: "שאלה " + i,
      options: ["א", "ב", "ג"], correct: 0 }, pic ? { img: PNG, oimg: ["", i % 2 ? JPG : "", ""] } : {}));
    const plain = Core.exam({ title: "בלי", questions: qs(false) });
    assert.strictEqual(JSON.stringify(Core.wordPics(Core.docx(plain, 1))), JSON.stringify(Core.docx(plain, 1)));
    const e = Core.exam({ title: "תמונות", questions: qs(true) });
    const doc = Core.wordPics(Core.docx(e, 0));
    assert.deepStrictEqual(doc.pics, [PNG, JPG]);
    assert.ok(!JSON.stringify(doc.blocks).includes("base64"), "the runs point into the table");
    const r = await app.post({ name: "תמונות", doc });
    assert.strictEqual(r.status, 200, JSON.stringify(r.json));
    const py = "import docx,json,sys,zipfile\nz=zipfile.ZipFile(sys.argv[1])\n" +
      "print(json.dumps({'media':sorted(n for n in z.namelist() if n.startswith('word/media/')),'shapes':len(docx.Document(sys.argv[1]).inline_shapes)}))";
    const got = spawnSync("/usr/bin/python3", ["-c", py, r.json.path], { encoding: "utf8" });
    assert.strictEqual(got.status, 0, got.stderr);
    assert.deepStrictEqual(JSON.parse(got.stdout), { media: ["word/media/pic1.png", "word/media/pic2.jpg"], shapes: 9 });
  });

  await t.test("a Doc of the wrong shape writes nothing", async () => {
    const before = app.files();
    const opened = app.opened().length;
    const bad = [
      { name: "x", doc: { blocks: [{ t: "p", space: 2.5 }] } },
      { name: "x", doc: { blocks: [{ t: "p", runs: [{ text: "a", w: "80" }] }] } },
      { name: "x", doc: { blocks: [{ t: "p", runs: { text: "a" } }] } },
      { name: 5, doc: {} },
      { name: "x", doc: [] },
      "{", "", "[]",
    ];
    for (const body of bad) {
      const r = await app.post(body);
      assert.deepStrictEqual([r.status, r.json], [400, { error: BAD_BODY }], JSON.stringify(body));
    }
    assert.deepStrictEqual(app.files(), before);
    assert.strictEqual(app.opened().length, opened);
  });

  await t.test("a build that cannot be finished fails with the Word message and writes nothing", async () => {
    // A few hundred kilobytes of request that would grow into gigabytes of table.
    const wide = Array.from({ length: 20000 }, () => ({}));
    const rows = [wide].concat(Array.from({ length: 20000 }, () => []));
    const before = app.files();
    const r = await app.post({ name: "ענק", doc: { blocks: [{ t: "table", rows }] } });
    assert.deepStrictEqual([r.status, r.json], [400, { error: DOCX_FAILED }]);
    assert.deepStrictEqual(app.files(), before);
    // and the writer is free for the next request
    const ok = await app.post({ name: "אחרי", doc: { blocks: [] } });
    assert.strictEqual(ok.status, 200);
  });

  await t.test("a folder that cannot be written fails with the Word message", async () => {
    const aside = app.out + ".aside";
    fs.renameSync(app.out, aside);
    fs.writeFileSync(app.out, "a file where the folder should be");
    try {
      const r = await app.post({ name: "x", doc: {} });
      lib.failsWriting(r, DOCX_FAILED, "output", "a file in the folder's place");
      // Earlier tests' openings may still be arriving in the log; none may name this file.
      assert.deepStrictEqual(app.opened().filter((p) => p.startsWith(path.join(app.out, "x"))), []);
    } finally {
      fs.rmSync(app.out);
      fs.renameSync(aside, app.out);
    }
  });

  const office = spawnSync("sh", ["-c", "command -v soffice && command -v pdftotext"]).status === 0;
  await t.test("an exam's Word blocks come out of LibreOffice with the questions in order", { skip: !office }, async () => {
    const letters = "אבגדהוזחטיכלמנסעפצקרשת";
    const words = [];
    const questions = [];
    for (let i = 0; i < 60; i++) {
      const w = "שאלה" + letters[Math.floor(i / 22)] + letters[i % 22];
      words.push(w);
      const kinds = ["mc", "tf", "open", "fill", "match"];
      questions.push({ type: kinds[i % 5], text: w + " מה", points: 2, options: ["כן", "לא", "אולי"], lines: 1,
        pairs: [["שמאל", "ימין"], ["למעלה", "למטה"]] });
    }
    const e = Core.exam({ title: "מבחן סיום", school: "בית ספר", versions: 2, questions });
    const doc = Core.docx(e, 1);
    const r = await app.post({ name: "מבחן סיום ב", doc });
    assert.strictEqual(r.status, 200, JSON.stringify(r.json));
    const work = fs.mkdtempSync(path.join(os.tmpdir(), "tarsilo-lo-"));
    try {
      const conv = spawnSync("soffice", ["-env:UserInstallation=file://" + work + "/profile", "--headless",
        "--convert-to", "pdf", "--outdir", work, r.json.path], { encoding: "utf8", timeout: 240000 });
      assert.strictEqual(conv.status, 0, conv.stderr);
      const pdf = path.join(work, path.basename(r.json.path, ".docx") + ".pdf");
      const text = spawnSync("pdftotext", [pdf, "-"], { encoding: "utf8" }).stdout.replace(/[\u200e\u200f\u202a-\u202e]/g, "");
      // Version B shuffles the questions: the file must hold them in the version's own order.
      const order = Core.version(e, 1).map((en) => en.q.text.split(" ")[0]);
      assert.notDeepStrictEqual(order, words);
      const at = order.map((w) => text.indexOf(w));
      assert.ok(!at.includes(-1), "a question is missing");
      assert.deepStrictEqual(at, at.slice().sort((a, b) => a - b));
      assert.ok(text.includes("בהצלחה"));
    } finally {
      fs.rmSync(work, { recursive: true, force: true });
    }
  });
});
