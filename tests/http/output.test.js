// The output folder through the real program: safe and free file names, the bytes of saved CSV and
// backup files, the shell programs called after a save, and saves that must fail or never replace
// another file.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { makeHome, start, stop, api, runs, until, remove, withApp, failsWith, failsWriting } = require("./lib");

const BAD_BODY = "המידע שנשלח לא תקין";
const SAVE_FAILED = "השמירה לא הצליחה";
const BOM = Buffer.from([0xef, 0xbb, 0xbf]);

const names = (dir) => (fs.existsSync(dir) ? fs.readdirSync(dir).sort() : []);

test("titles become safe base names", () => {
  const alef = "אבגדהוזחטיכלמנסעפצקרשת"; // 22 letters
  const hundred = (alef + alef + alef + alef + alef).slice(0, 100);
  const emoji = "😀".repeat(61); // four UTF-8 bytes and two UTF-16 units each
  const cases = [
    ["  מבחן: פרק 1/2  ", "מבחן פרק 1 2"],
    ["...", "Tarsilo"],
    [" ? * ", "Tarsilo"],
    ["Report. . ", "Report"],
    [hundred, hundred.slice(0, 60)],
    [emoji, "😀".repeat(60)],
    // The cut comes last, so a name cut there may end in a space.
    ["א".repeat(59) + " בבב", "א".repeat(59) + " "],
    ["a<>:\"/\\|?*b", "a b"],
    ["tab\there\nand\r\nlines\u0001\u001f.", "tab here and lines"],
    ["non\u00a0breaking\u2003em\u3000ideographic", "non breaking em ideographic"],
    // A leading full stop would hide the file; direction controls would disguise its extension.
    ["\u2028 .x. \u2029", "x"],
    [".bashrc", "bashrc"],
    [". . .\u00a0..y", "y"],
    ["invoice\u202Efdp.exe", "invoicefdp.exe"],
    ["\u200F.\u202Bמבחן\u202C", "מבחן"],
    ["a\u2066b\u2069c\u200Ed\u061Ce\u202Af\u202Dg\u2067h\u2068i", "abcdefghi"],
    ["v1.0 final..", "v1.0 final"],
    ["", "Tarsilo"],
  ];
  return withApp(async (app, h) => {
    for (const [name, base] of cases) {
      const r = await api(app, "/api/csv", { name, text: "t" });
      assert.equal(r.status, 200, JSON.stringify(name));
      assert.equal(path.dirname(r.json.path), h.docs, JSON.stringify(name));
      const file = path.basename(r.json.path);
      // The fallback is taken more than once here, so it may carry a number.
      const got = base === "Tarsilo" ? file.replace(/ \(\d+\)\.csv$/, ".csv") : file;
      assert.equal(got, base + ".csv", JSON.stringify(name));
      assert.ok(fs.existsSync(r.json.path), "the file is where the reply says");
    }
    // A missing or null name is the empty text.
    for (const body of [{ text: "t" }, { name: null, text: "t" }]) {
      const r = await api(app, "/api/csv", body);
      assert.match(path.basename(r.json.path), /^Tarsilo \(\d+\)\.csv$/, JSON.stringify(body));
    }
    assert.equal(names(h.docs).filter((n) => n.startsWith("Tarsilo")).length, 5);
  });
});

test("a taken name moves on to the first free number and never touches the files present", () => {
  const present = { "x.csv": "old x", "x (2).csv": "old x2", "y (2).csv": "old y2", "w.pellid": "old w" };
  return withApp(async (app, h) => {
    const saves = [
      ["/api/csv", { name: "x", text: "1" }, "x (3).csv"],
      ["/api/csv", { name: "x", text: "2" }, "x (4).csv"],
      ["/api/csv", { name: "y", text: "3" }, "y.csv"],
      ["/api/csv", { name: "y", text: "4" }, "y (3).csv"],
      ["/api/csv", { name: "z", text: "5" }, "z (2).csv"], // z.csv is a folder
      ["/api/backupfile", { name: "w", data: 1 }, "w (2).pellid"],
      ["/api/csv", { name: "w", text: "6" }, "w.csv"], // the extension is part of the name
    ];
    for (const [route, body, want] of saves) {
      const r = await api(app, route, body);
      assert.deepEqual(r.json, { path: path.join(h.docs, want) }, JSON.stringify(body));
    }
    for (const [n, t] of Object.entries(present)) assert.equal(fs.readFileSync(path.join(h.docs, n), "utf8"), t, n);
    assert.ok(fs.statSync(path.join(h.docs, "z.csv")).isDirectory());
  }, {
    before: (h) => {
      fs.mkdirSync(path.join(h.docs, "z.csv"), { recursive: true });
      for (const [n, t] of Object.entries(present)) fs.writeFileSync(path.join(h.docs, n), t);
    },
  });
});

test("saved backups hold the raw bytes of data and CSV files the byte-order mark and the text", () =>
  withApp(async (app, h) => {
    const name = "גיבוי מבחנים";
    const doc = '{"exams": [ {"id":"e1", "title":"<מבחן & עוד>"} ] ,"cur":"e1"}';
    const first = await api(app, "/api/backupfile", '{"name":"' + name + '", "data": ' + doc + ' , "x": 1}');
    const second = await api(app, "/api/backupfile", '{"data":' + doc + ',"name":"' + name + '"}');
    assert.deepEqual(first.json, { path: path.join(h.docs, name + ".pellid") });
    assert.deepEqual(second.json, { path: path.join(h.docs, name + " (2).pellid") });
    for (const r of [first, second]) assert.equal(fs.readFileSync(r.json.path, "utf8"), doc);

    const files = [
      ["/api/backupfile", { name: "no data" }, Buffer.alloc(0)],
      ["/api/backupfile", '{"name":"null data","data":null}', Buffer.from("null")],
      ["/api/backupfile", '{"name":"string data","data":"a\\u0041"}', Buffer.from('"a\\u0041"')],
      ["/api/csv", { name: "empty", text: "" }, BOM],
      ["/api/csv", { name: "no text" }, BOM],
      ["/api/csv", { name: "table", text: "א;ב\r\n1,\"2\"\n\t3\r" }, Buffer.concat([BOM, Buffer.from("א;ב\r\n1,\"2\"\n\t3\r")])],
      ["/api/csv", '{"name":"escaped","text":"\\u05d0\\u0000\\ud83d\\ude00"}', Buffer.concat([BOM, Buffer.from("א\u0000😀")])],
    ];
    for (const [route, body, bytes] of files) {
      const r = await api(app, route, body);
      assert.equal(r.status, 200, JSON.stringify(body));
      const got = fs.readFileSync(r.json.path);
      assert.ok(got.equals(bytes), JSON.stringify(body) + ": " + JSON.stringify(got.toString("latin1")));
      assert.equal((fs.statSync(r.json.path).mode & 0o777).toString(8), "644");
    }
    assert.equal(fs.statSync(path.join(h.docs, "empty.csv")).size, 3);
  }));

test("a saved backup is shown in its folder through dbus-send, a CSV and the folder are opened with xdg-open", () =>
  withApp(async (app, h) => {
    const b = await api(app, "/api/backupfile", { name: "גיבוי, 100% (א)", data: {} });
    const shown = await until(() => (runs(h.logs.dbus).length ? runs(h.logs.dbus) : undefined), 5000, "dbus-send");
    assert.equal(shown.length, 1);
    const args = shown[0];
    assert.deepEqual(args.filter((a) => !a.startsWith("array:string:")), [
      "--session", "--dest=org.freedesktop.FileManager1", "--type=method_call", "/org/freedesktop/FileManager1",
      "org.freedesktop.FileManager1.ShowItems", "string:",
    ]);
    const item = args.find((a) => a.startsWith("array:string:")).slice("array:string:".length);
    assert.ok(item.startsWith("file:///"), item);
    assert.ok(!item.slice("file://".length).includes(","), "a comma would split dbus-send's array: " + item);
    assert.equal(decodeURIComponent(item.slice("file://".length)), b.json.path);
    assert.deepEqual(runs(h.logs.open), [], "no xdg-open while dbus-send starts");

    const c = await api(app, "/api/csv", { name: "טבלה", text: "1" });
    await until(() => (runs(h.logs.open).length ? true : undefined), 5000, "xdg-open of the CSV");
    assert.deepEqual(runs(h.logs.open), [[c.json.path]]);

    // The folder is made again when it is missing, then opened.
    fs.rmSync(h.docs, { recursive: true });
    assert.deepEqual((await api(app, "/api/folder", {})).json, { ok: true });
    assert.ok(fs.statSync(h.docs).isDirectory());
    await until(() => (runs(h.logs.open).length === 2 ? true : undefined), 5000, "xdg-open of the folder");
    assert.deepEqual(runs(h.logs.open)[1], [h.docs]);
  }));

test("without dbus-send a saved backup opens its folder instead", () =>
  withApp(async (app, h) => {
    const b = await api(app, "/api/backupfile", { name: "b", data: 1 });
    assert.equal(b.status, 200);
    await until(() => (runs(h.logs.open).length ? true : undefined), 5000, "xdg-open of the folder");
    assert.deepEqual(runs(h.logs.open), [[h.docs]]);
  }, { pathTail: "", before: (h) => fs.rmSync(path.join(h.bin, "dbus-send")) }));

test("bodies of the wrong shape are refused before any file is touched", () => {
  const bodies = [
    ["/api/csv", ""], ["/api/csv", "[]"], ["/api/csv", '"x"'], ["/api/csv", "{"], ["/api/csv", "null"],
    ["/api/csv", { name: 5, text: "" }], ["/api/csv", { name: "n", text: 5 }], ["/api/csv", { name: "n", text: ["a"] }],
    ["/api/csv", { name: { a: 1 }, text: "" }], ["/api/csv", { name: "n", text: true }],
    ["/api/backupfile", ""], ["/api/backupfile", "[1]"], ["/api/backupfile", { name: 1, data: {} }],
    ["/api/backupfile", { name: ["x"], data: {} }], ["/api/backupfile", '{"name":"n","data":}'],
    ["/api/backupfile", '{"name":"n","data":{"a":1}'],
  ];
  return withApp(async (app, h) => {
    await api(app, "/api/state");
    for (const [route, body] of bodies) failsWith(await api(app, route, body), BAD_BODY, route + " " + JSON.stringify(body));
    const big = '{"name":"big","text":"' + "a".repeat(40 * 1024 * 1024) + '"}';
    failsWith(await api(app, "/api/csv", big), BAD_BODY, "a body past 40 MiB");
    assert.deepEqual(names(h.docs), []);
    assert.deepEqual(runs(h.logs.open), []);
    assert.deepEqual(runs(h.logs.dbus), []);
  });
});

test("a save into an output folder that cannot be made or examined fails and calls no shell program", () => {
  const setups = [
    ["the folder's name is taken by a file", (h) => { fs.mkdirSync(path.dirname(h.docs), { recursive: true }); fs.writeFileSync(h.docs, "file"); }],
    ["the Documents folder is a file", (h) => fs.writeFileSync(path.dirname(h.docs), "file")],
    // Every candidate then fails to resolve, so only the bound on the search ends it.
    ["the folder is a link to itself", (h) => { fs.mkdirSync(path.dirname(h.docs), { recursive: true }); fs.symlinkSync(h.docs, h.docs); }],
  ];
  return (async () => {
    for (const [what, setup] of setups) {
      await withApp(async (app, h) => {
        for (const [route, body] of [["/api/csv", { name: "x", text: "a" }], ["/api/backupfile", { name: "x", data: {} }]])
          failsWriting(await api(app, route, body), SAVE_FAILED, "output", what + ": " + route);
        assert.equal((await api(app, "/api/folder", {})).status, 200, what + ": the folder endpoint never fails");
        await until(() => (runs(h.logs.open).length ? true : undefined), 5000, "xdg-open of the folder");
        assert.deepEqual(runs(h.logs.open), [[h.docs]], what);
        assert.deepEqual(runs(h.logs.dbus), [], what);
      }, { before: setup });
    }
  })();
});

test("saves of one name at the same moment each get a file of their own", () =>
  withApp(async (app, h) => {
    const n = 30;
    const replies = await Promise.all(Array.from({ length: n }, (_, i) =>
      api(app, i % 2 ? "/api/csv" : "/api/backupfile", i % 2 ? { name: "רבים", text: "csv " + i } : { name: "רבים", data: { i } })));
    const paths = replies.map((r) => r.json.path);
    assert.equal(new Set(paths).size, n, "every save took another name");
    replies.forEach((r, i) => {
      const want = i % 2 ? Buffer.concat([BOM, Buffer.from("csv " + i)]) : Buffer.from(JSON.stringify({ i }));
      assert.ok(fs.readFileSync(r.json.path).equals(want), "file of save " + i + " holds its own content");
    });
    const csvs = names(h.docs).filter((f) => f.endsWith(".csv")), backups = names(h.docs).filter((f) => f.endsWith(".pellid"));
    const series = (ext, k) => ["רבים" + ext, ...Array.from({ length: k - 1 }, (_, j) => "רבים (" + (j + 2) + ")" + ext)].sort();
    assert.deepEqual(csvs, series(".csv", n / 2));
    assert.deepEqual(backups, series(".pellid", n / 2));
  }));

test("a write refused in the output or the data folder says why beside the message and names the folder to open", async () => {
  const READ_ONLY = "התיקייה הזאת נמצאת על דיסק שאפשר רק לקרוא ממנו.";
  const DENIED = "אין הרשאה לכתוב בתיקייה הזאת.";
  const DOCX_FAILED = "שמירת קובץ ה-Word לא הצליחה";
  // On Linux the message sends the teacher to the browser's own "Save as PDF".
  const PDF_FAILED = "שמירת ה-PDF לא הצליחה. אפשר להשתמש ב\"הדפסה\" ולבחור שם \"שמירה כ-PDF\".";
  const setups = [
    // Read-only disks over both folders, in a mount namespace of the program's own.
    ["a read-only disk", READ_ONLY, (h) => ["unshare", "-m", "sh", "-c",
      'mount -t tmpfs -o ro tmpfs "$0" && mount -t tmpfs -o ro tmpfs "$1" && shift && exec "$@"', h.docs, h.data]],
    // Folders without the right to write; root, who may write anywhere, is made to ask as others do.
    ["no right to write", DENIED, (h) => {
      for (const d of [h.docs, h.data]) fs.chmodSync(d, 0o555);
      return process.getuid() === 0 ? ["setpriv", "--bounding-set=-dac_override"] : [];
    }],
  ];
  const writes = [
    ["/api/csv", { name: "x", text: "a" }, SAVE_FAILED, "output"],
    ["/api/backupfile", { name: "x", data: {} }, SAVE_FAILED, "output"],
    ["/api/export", { name: "x", ext: ".gift", text: "a" }, SAVE_FAILED, "output"],
    ["/api/docx", { name: "x", doc: {} }, DOCX_FAILED, "output"],
    ["/api/pdf", { name: "x", data: { pages: [] } }, PDF_FAILED, "output"],
    ["/api/data", { exams: [] }, SAVE_FAILED, "data"],
  ];
  for (const [what, reason, setup] of setups) {
    const h = makeHome();
    for (const d of [h.docs, h.data]) fs.mkdirSync(d, { recursive: true });
    const app = await start(h, { wrap: setup(h) });
    try {
      for (const [route, body, message, folder] of writes)
        failsWriting(await api(app, route, body), message, folder, what + ": " + route, reason);
      assert.deepEqual(runs(h.logs.open), [], what + ": nothing opened after a failed save");
      // The page's button asks for the folder the reply named.
      for (const folder of ["output", "data"]) assert.equal((await api(app, "/api/folder", { folder })).status, 200);
      await until(() => (runs(h.logs.open).length === 2 ? true : undefined), 5000, "xdg-open of both folders");
      assert.deepEqual(runs(h.logs.open), [[h.docs], [h.data]], what);
    } finally {
      await stop(app);
      for (const d of [h.docs, h.data]) fs.chmodSync(d, 0o755);
      remove(h);
    }
  }
});
