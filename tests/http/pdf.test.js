// Black-box tests of /api/pdf and /api/print with stand-in browsers: the command line, the file
// the browser leaves, the clean-up of short and missing files, names taken meanwhile, the missing
// browser, the deadline with the browser's whole process group, and the idle exit held off.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { makeHome, start, stop, request, api, runs, until, sleep, remove } = require("./lib");

const BAD_BODY = "המידע שנשלח לא תקין";
// On Linux the way to a PDF without the program's own is the browser's print dialog.
const NO_EDGE = "לשמירה כ-PDF צריך דפדפן Chromium או Edge. אפשר להשתמש ב\"הדפסה\" ולבחור שם \"שמירה כ-PDF\".";
const PDF_FAILED = "שמירת ה-PDF לא הצליחה. אפשר להשתמש ב\"הדפסה\" ולבחור שם \"שמירה כ-PDF\".";
const ROOT_USER = process.getuid() === 0;

// The stand-in browser. Print windows answer after 2 s; a headless run does what "$HOME/mode"
// says: "write N" (N random bytes, copied to "$HOME/written"), "taken N" (the same after putting
// another file at the path named in "$HOME/taken"), "slow N" (1000 bytes after N seconds), "hang"
// (300 bytes, then sleeps). Each notes its pid and open descriptors under its mode's name and starts a helper
// process, as a real browser does.
const BROWSER = `PATH=/usr/bin:/bin
part=
for a in "$@"; do case "$a" in --print-to-pdf=*) part="\${a#--print-to-pdf=}" ;; esac; done
case "$*" in *--app=*/kit\\?*) sleep 2; : > "$HOME/window-done" ;; esac
[ -n "$part" ] || exit 0
read mode n < "$HOME/mode"
echo $$ > "$HOME/$mode.browser"
readlink /proc/$$/fd/* > "$HOME/$mode.fds" 2>/dev/null
sleep 1000 &
echo $! > "$HOME/$mode.helper"
case "$mode" in
  write) [ "$n" -gt 0 ] && head -c "$n" /dev/urandom | tee "$HOME/written" > "$part" ;;
  taken) printf other > "$(cat "$HOME/taken")"; head -c "$n" /dev/urandom | tee "$HOME/written" > "$part" ;;
  slow) sleep "$n"; head -c 1000 /dev/urandom > "$part" ;;
  hang) head -c 300 /dev/urandom > "$part"; sleep 1000 ;;
esac
exit 0
`;

const JOB = { exam: { title: "מבחן", questions: [{ type: "open", text: "שאלה 7f3a" }] }, parts: ["exam"], copies: 1 };

function setMode(h, mode) { fs.writeFileSync(path.join(h.home, "mode"), mode + "\n"); }
function files(h) { return fs.existsSync(h.docs) ? fs.readdirSync(h.docs).sort() : []; }
function pidOf(h, name) { return Number(fs.readFileSync(path.join(h.home, name), "utf8")); }

// Whether a process has ended; a zombie whose parent is gone counts as ended, as init reaps it.
function ended(pid, zombieOk) {
  let stat;
  try { stat = fs.readFileSync("/proc/" + pid + "/stat", "utf8"); } catch { return true; }
  return zombieOk && stat.slice(stat.lastIndexOf(")") + 2).startsWith("Z");
}

function pdf(app, body) { return api(app, "/api/pdf", body); }

// The command line of the last headless run.
function lastHeadless(h) { return runs(h.logs.edge).filter((a) => a[0] === "--headless=new").at(-1); }

// The browser writes to a name of the program's own in the output folder, never one a title gives.
const PART = /^\.tarsilo-[0-9a-f]{20}\.pdf\.part$/;

function expectedArgs(h, part, url) {
  return ["--headless=new", "--disable-gpu", "--no-first-run", "--no-pdf-header-footer",
    "--user-data-dir=" + path.join(h.cache, "Kelvorin", "print"), "--run-all-compositor-stages-before-draw",
    "--virtual-time-budget=8000", "--print-to-pdf=" + part, ...(ROOT_USER ? ["--no-sandbox"] : []), url];
}

const partArg = (args) => args.find((a) => a.startsWith("--print-to-pdf=")).slice("--print-to-pdf=".length);

test("with a browser that prints", async (t) => {
  const h = makeHome(BROWSER);
  const app = await start(h, { pathTail: "" });
  t.after(async () => { await stop(app); remove(h); });

  await t.test("the PDF is the browser's file under the exam's name, made from the stored job", async () => {
    setMode(h, "write 6000");
    const r = await pdf(app, { name: "מבחן", data: JOB, parts: [] });
    assert.equal(r.status, 200, r.body);
    const file = path.join(h.docs, "מבחן.pdf");
    assert.deepEqual(r.json, { path: file });
    assert.deepEqual(fs.readFileSync(file), fs.readFileSync(path.join(h.home, "written")));
    assert.deepEqual(files(h), ["מבחן.pdf"]);
    const args = lastHeadless(h);
    const url = args.at(-1);
    assert.match(url, /^http:\/\/127\.0\.0\.1:47954\/kit\?job=[0-9a-f]{20}$/);
    const part = partArg(args);
    assert.equal(path.dirname(part), h.docs);
    assert.match(path.basename(part), PART);
    assert.deepEqual(args, expectedArgs(h, part, url));
    const kit = await request(app, "GET", new URL(url).pathname + new URL(url).search);
    assert.equal(kit.status, 200);
    assert.ok(kit.body.includes(JSON.stringify(JOB)), "the print page holds the job's data as sent");
    assert.deepEqual(runs(h.logs.open).at(-1), [file], "the finished PDF is opened");
  });

  await t.test("the browser gets no socket of the server and leaves no helper behind", async () => {
    const fds = fs.readFileSync(path.join(h.home, "write.fds"), "utf8").split("\n");
    assert.deepEqual(fds.filter((f) => f.startsWith("socket:")), []);
    assert.ok(ended(pidOf(h, "write.browser"), false), "the browser was reaped");
    await until(() => (ended(pidOf(h, "write.helper"), true) ? true : undefined), 2000, "the helper to end");
  });

  await t.test("a second PDF of the same name takes the next free name", async () => {
    const r = await pdf(app, { name: "מבחן", data: JOB, parts: [] });
    assert.deepEqual(r.json, { path: path.join(h.docs, "מבחן (2).pdf") });
    assert.deepEqual(files(h), ["מבחן (2).pdf", "מבחן.pdf"]);
  });

  await t.test("a title that gives no usable name gives Tarsilo", async () => {
    const names = [undefined, "", "  ..  ", "<>:?*|"];
    for (const [i, name] of names.entries()) {
      const r = await pdf(app, { name, data: JOB, parts: [] });
      assert.equal(r.json.path, path.join(h.docs, i ? "Tarsilo (" + (i + 1) + ").pdf" : "Tarsilo.pdf"), JSON.stringify(name));
    }
  });

  await t.test("a file too small or missing fails and leaves nothing; 500 bytes is enough", async () => {
    for (const [size, ok] of [[0, false], [300, false], [499, false], [500, true]]) {
      fs.rmSync(h.docs, { recursive: true, force: true });
      setMode(h, "write " + size);
      const r = await pdf(app, { name: "קטן", data: JOB, parts: [] });
      if (ok) {
        assert.equal(r.status, 200, r.body);
        assert.equal(fs.statSync(r.json.path).size, size);
        assert.deepEqual(files(h), ["קטן.pdf"]);
      } else {
        assert.equal(r.status, 400, size + " bytes");
        assert.deepEqual(r.json, { error: PDF_FAILED });
        assert.deepEqual(files(h), [], size + " bytes leave no file");
      }
    }
  });

  await t.test("a name taken while the browser ran is left alone; the PDF takes the next free one", async () => {
    fs.rmSync(h.docs, { recursive: true, force: true });
    setMode(h, "taken 2000");
    fs.writeFileSync(path.join(h.home, "taken"), path.join(h.docs, "מבחן.pdf"));
    let r = await pdf(app, { name: "מבחן", data: JOB, parts: [] });
    assert.deepEqual(r.json, { path: path.join(h.docs, "מבחן (2).pdf") });
    assert.equal(fs.readFileSync(path.join(h.docs, "מבחן.pdf"), "utf8"), "other");
    assert.deepEqual(fs.readFileSync(r.json.path), fs.readFileSync(path.join(h.home, "written")));
    // Now "מבחן (3).pdf" is chosen and taken meanwhile: the series goes on, it does not nest.
    fs.writeFileSync(path.join(h.home, "taken"), path.join(h.docs, "מבחן (3).pdf"));
    r = await pdf(app, { name: "מבחן", data: JOB, parts: [] });
    assert.deepEqual(r.json, { path: path.join(h.docs, "מבחן (4).pdf") });
    assert.equal(fs.readFileSync(path.join(h.docs, "מבחן (3).pdf"), "utf8"), "other");
    assert.deepEqual(files(h), ["מבחן (2).pdf", "מבחן (3).pdf", "מבחן (4).pdf", "מבחן.pdf"]);
  });

  await t.test("the teacher's files named like a temporary file are never touched or handed back", async () => {
    fs.rmSync(h.docs, { recursive: true, force: true });
    fs.mkdirSync(h.docs, { recursive: true });
    // The names the temporary file once had, and one of the program's own pattern but not its form.
    const own = {
      "מבחן.pdf.part.pdf": Buffer.alloc(20000, 7),
      "קטן.pdf.part.pdf": Buffer.from("small"),
      ".tarsilo-xyz.pdf.part": Buffer.from("not of the pattern"),
      ".tarsilo-0123456789abcdef0123.docx.part": Buffer.from("another kind"),
    };
    for (const [n, b] of Object.entries(own)) fs.writeFileSync(path.join(h.docs, n), b);
    const cases = [["write 6000", "מבחן", 200], ["write 0", "מבחן", 400], ["write 300", "קטן", 400], ["write 2000", "קטן", 200]];
    for (const [mode, name, status] of cases) {
      setMode(h, mode);
      const r = await pdf(app, { name, data: JOB, parts: [] });
      assert.equal(r.status, status, mode + " " + name + ": " + r.body);
      if (status === 200) assert.deepEqual(fs.readFileSync(r.json.path), fs.readFileSync(path.join(h.home, "written")), mode);
      for (const [n, b] of Object.entries(own)) assert.deepEqual(fs.readFileSync(path.join(h.docs, n)), b, mode + ": " + n);
      assert.deepEqual(files(h).filter((n) => PART.test(n)), [], mode + ": no temporary file stays");
    }
  });

  await t.test("a PDF temporary file left by a killed run goes at the next PDF; a save of another kind keeps it", async () => {
    fs.rmSync(h.docs, { recursive: true, force: true });
    fs.mkdirSync(h.docs, { recursive: true });
    const left = [".tarsilo-00000000000000000000.pdf.part", ".tarsilo-abcdefabcdefabcdef12.pdf.part"];
    for (const n of left) fs.writeFileSync(path.join(h.docs, n), "x".repeat(20000));
    assert.equal((await api(app, "/api/csv", { name: "t", text: "a" })).status, 200);
    assert.deepEqual(files(h), [...left, "t.csv"], "a CSV save leaves the PDF's leftovers");
    setMode(h, "write 1000");
    assert.equal((await pdf(app, { name: "p", data: JOB, parts: [] })).status, 200);
    assert.deepEqual(files(h), ["p.pdf", "t.csv"]);
  });

  await t.test("undecodable bodies are refused before any browser runs", async () => {
    const before = runs(h.logs.edge).length;
    const bodies = ["not json", "[1]", '{"parts":"exam"}', '{"parts":[1]}'];
    const cases = [...bodies.flatMap((b) => [["/api/pdf", b], ["/api/print", b]]), ["/api/pdf", '{"name":5}']];
    for (const [route, body] of cases) {
      const r = await api(app, route, body);
      assert.equal(r.status, 400, route + " " + body);
      assert.deepEqual(r.json, { error: BAD_BODY });
    }
    await sleep(300);
    assert.equal(runs(h.logs.edge).length, before);
  });

  await t.test("/api/print stores the job and opens the print window without waiting for it", async () => {
    const before = runs(h.logs.edge).length;
    const r = await api(app, "/api/print", { data: JOB, parts: [] });
    assert.deepEqual([r.status, r.json], [200, { ok: true }]);
    assert.equal(fs.existsSync(path.join(h.home, "window-done")), false, "the reply came before the window's end");
    const args = await until(() => runs(h.logs.edge)[before], 5000, "the print window");
    const url = args.find((a) => a.startsWith("--app=")).slice(6);
    assert.match(url, /^http:\/\/127\.0\.0\.1:47954\/kit\?auto=1&job=[0-9a-f]{20}$/);
    assert.ok(args.includes("--window-size=1000,800"), args.join(" "));
    assert.ok(args.includes("--user-data-dir=" + path.join(h.cache, "Kelvorin", "window")), args.join(" "));
    const kit = await request(app, "GET", new URL(url).pathname + new URL(url).search);
    assert.equal(kit.status, 200);
    assert.ok(kit.body.includes(JSON.stringify(JOB)));
  });
});

test("with no browser on PATH", async (t) => {
  const h = makeHome(null);
  const app = await start(h, { pathTail: "" });
  t.after(async () => { await stop(app); remove(h); });

  await t.test("/api/pdf gives the Edge message and writes nothing", async () => {
    const r = await pdf(app, { name: "מבחן", data: JOB, parts: [] });
    assert.deepEqual([r.status, r.json], [400, { error: NO_EDGE }]);
    assert.deepEqual(files(h), []);
  });

  await t.test("/api/print opens the print page in the default browser", async () => {
    const before = runs(h.logs.open).length;
    const r = await api(app, "/api/print", { data: JOB, parts: [] });
    assert.deepEqual(r.json, { ok: true });
    const [url] = await until(() => runs(h.logs.open)[before], 5000, "xdg-open");
    assert.match(url, /^http:\/\/127\.0\.0\.1:47954\/kit\?auto=1&job=[0-9a-f]{20}$/);
  });
});

// The one test that waits in real time (about 130 s): every way out of /api/pdf before it must
// have put the busy counter back, or the program would end during the hang or never end after it;
// a second PDF that ends first must not end the hold of the one still running.
test("a hanging browser is killed at 120 s with its helpers, and the idle exit waits for every PDF", { timeout: 200000 }, async () => {
  const h = makeHome(BROWSER);
  const app = await start(h, { pathTail: "" });
  try {
    assert.deepEqual((await pdf(app, "not json")).json, { error: BAD_BODY });
    const edge = path.join(h.bin, "microsoft-edge");
    fs.renameSync(edge, edge + ".off");
    assert.deepEqual((await pdf(app, { name: "a", data: JOB })).json, { error: NO_EDGE });
    fs.renameSync(edge + ".off", edge);
    setMode(h, "write 300");
    assert.deepEqual((await pdf(app, { name: "a", data: JOB })).json, { error: PDF_FAILED });
    setMode(h, "write 1000");
    assert.equal((await pdf(app, { name: "a", data: JOB })).status, 200);
    fs.rmSync(h.docs, { recursive: true, force: true });

    setMode(h, "hang");
    const sent = Date.now();
    const hanging = pdf(app, { name: "תלוי", data: JOB, parts: [] }).then((r) => [r, Date.now()]);
    await until(() => (fs.existsSync(path.join(h.home, "hang.helper")) ? true : undefined), 5000, "the hanging browser");
    setMode(h, "slow 90");
    const slow = await pdf(app, { name: "איטי", data: JOB, parts: [] });
    assert.equal(slow.status, 200, slow.body);
    assert.equal(app.exited, false);
    const [r, replied] = await hanging;
    const waited = (replied - sent) / 1000;
    assert.deepEqual([r.status, r.json], [400, { error: PDF_FAILED }]);
    assert.ok(waited >= 119.5 && waited < 126, "the browser was stopped after " + waited + " s");
    assert.deepEqual(files(h), ["איטי.pdf"], "the partial file is deleted");
    assert.ok(ended(pidOf(h, "hang.browser"), false), "the browser is killed and reaped");
    await until(() => (ended(pidOf(h, "hang.helper"), true) ? true : undefined), 2000, "the helper to be killed");

    // More than 45 s of silence have passed: the first tick after the reply ends the program.
    const code = await Promise.race([app.ended, sleep(10000).then(() => "still running")]);
    assert.equal(code, 0);
    const after = (Date.now() - replied) / 1000;
    assert.ok(after <= 6, "ended " + after + " s after the reply");
  } finally {
    await stop(app);
    remove(h);
  }
});
