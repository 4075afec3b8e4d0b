// The command line: "/quit" asks a running copy to quit and opens nothing; a backup file's path
// opens it, in the running copy when there is one, whose window then reads it by its id.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { makeHome, start, stop, api, runs, remove, sleep, until, failsWith } = require("./lib");

const NOT_FOUND = "לא נמצא";
const BAD_BODY = "המידע שנשלח לא תקין";

test("/quit ends the running copy and opens nothing; with none running it just ends", async () => {
  const h = makeHome();
  const app = await start(h);
  try {
    const windows = runs(h.logs.edge).length;
    const q = await start(h, { args: ["/quit"], expectWindow: false });
    assert.equal(await q.ended, 0);
    assert.equal(await Promise.race([app.ended, sleep(3000).then(() => "still running")]), 0, "the running copy quit");
    const alone = await start(h, { args: ["/quit"], expectWindow: false });
    assert.equal(await Promise.race([alone.ended, sleep(5000).then(() => "still running")]), 0, "no copy to ask: it ends");
    await sleep(300);
    assert.equal(runs(h.logs.edge).length, windows, "no window was opened");
    assert.deepEqual(runs(h.logs.open), []);
  } finally {
    await stop(app);
    remove(h);
  }
});

test("a backup file on the command line: the first copy's window and a second start's both read it", async () => {
  const h = makeHome();
  const file = path.join(h.home, "גיבוי של חברה.pellid");
  fs.writeFileSync(file, '\n{"exams":[{"id":"x","title":"מבחן"}]}\n');
  fs.writeFileSync(path.join(h.home, "not-a-backup.pellid"), "<html>");
  // A relative path is taken from where the program was started.
  const app = await start(h, { args: [path.relative(process.cwd(), file)] });
  try {
    assert.match(app.file || "", /^[0-9a-f]{20}$/, "the window is opened for the file: " + app.url);
    const got = await api(app, "/api/argfile", { id: app.file });
    assert.equal(got.body, '{"name":"גיבוי של חברה.pellid","data":{"exams":[{"id":"x","title":"מבחן"}]}}\n');
    failsWith(await api(app, "/api/argfile", { id: "0".repeat(20) }), NOT_FOUND, "an id never given");
    failsWith(await api(app, "/api/argfile", "[]"), BAD_BODY, "no object");

    // A second start hands the path over and ends; the running copy opens a window for it.
    for (const [arg, readable] of [[file, true], [path.join(h.home, "not-a-backup.pellid"), false], [path.join(h.home, "missing.pellid"), false]]) {
      const before = runs(h.logs.edge).length;
      const second = await start(h, { args: [arg], expectWindow: false });
      assert.equal(await second.ended, 0);
      const url = await until(() => {
        const r = runs(h.logs.edge).slice(before).map((a) => a.find((x) => x.startsWith("--app=")));
        return r.length && r.at(-1) ? new URL(r.at(-1).slice(6)) : undefined;
      }, 5000, "the running copy's window");
      const id = url.searchParams.get("file");
      assert.match(id || "", /^[0-9a-f]{20}$/, url.href);
      const r = await api(app, "/api/argfile", { id });
      if (readable) assert.equal(r.json.name, "גיבוי של חברה.pellid");
      else failsWith(r, NOT_FOUND, arg);
    }
    assert.equal(app.exited, false);

    // A file past the size the page would save cannot be one of its backups: it is refused by its
    // size, never read, so the program's memory stays as it was (the file is sparse, 400 MB long).
    const big = path.join(h.home, "ענק.pellid");
    fs.writeFileSync(big, '{"exams":[');
    fs.truncateSync(big, 400 * 1024 * 1024);
    const peak = () => Number(/VmHWM:\s+(\d+)/.exec(fs.readFileSync("/proc/" + app.proc.pid + "/status", "utf8"))[1]) * 1024;
    const before = peak();
    const opened = runs(h.logs.edge).length;
    const bigStart = await start(h, { args: [big], expectWindow: false });
    assert.equal(await bigStart.ended, 0);
    const bigId = await until(() => {
      const r = runs(h.logs.edge).slice(opened).map((a) => a.find((x) => x.startsWith("--app=")));
      return r.length && r.at(-1) ? new URL(r.at(-1).slice(6)).searchParams.get("file") : undefined;
    }, 5000, "the window for the big file");
    failsWith(await api(app, "/api/argfile", { id: bigId }), NOT_FOUND, "a 400 MB file");
    assert.ok(peak() - before < 64 * 1024 * 1024, "the big file was not read: peak grew by " + (peak() - before));
    // A start with no argument opens the main window as before, without a file.
    const windows = runs(h.logs.edge).length;
    const plain = await start(h, { expectWindow: false });
    assert.equal(await plain.ended, 0);
    const url = await until(() => { const r = runs(h.logs.edge).slice(windows); return r.length ? r.at(-1).find((x) => x.startsWith("--app=")) : undefined; }, 5000, "the window");
    assert.equal(url, "--app=http://127.0.0.1:47954/");
  } finally {
    await stop(app);
    remove(h);
  }
});
