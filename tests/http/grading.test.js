// /api/gradingsave, /api/gradings, /api/gradingread and /api/xlsx: a grading session kept in a
// file of its own that only that session replaces, the data folder taking it when the output
// folder refuses, sessions found by their exam, and the results spreadsheet saved as a package.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { withApp, api, failsWith, request } = require("./lib");

const BAD = "המידע שנשלח לא תקין";
const session = (id, n, exam = "e1") => ({ kind: "tarsilo-grading", exam, session: id, saved: n, title: "בוחן", sheets: [], crops: {} });
const save = (app, id, n, extra = {}) => api(app, "/api/gradingsave", { exam: "e1", session: id, title: "בוחן", file: "", where: "", data: session(id, n), ...extra });

test("a session gets its own file once and replaces only it; another file under its name is left alone", () =>
  withApp(async (app, h) => {
    fs.mkdirSync(h.docs, { recursive: true });
    fs.writeFileSync(path.join(h.docs, "בוחן · בדיקה.json"), "{\"theirs\":1}");
    const a = await save(app, "aaaaaaaaaaaa", 1);
    assert.deepEqual(a.json, { where: "out", file: "בוחן · בדיקה (2).json", path: path.join(h.docs, "בוחן · בדיקה (2).json") });
    const again = await save(app, "aaaaaaaaaaaa", 2, { file: a.json.file, where: "out" });
    assert.deepEqual(again.json, a.json, "the same file replaced");
    assert.equal(JSON.parse(fs.readFileSync(a.json.path, "utf8")).saved, 2);
    // Another session naming that file does not replace it: it takes a name of its own.
    const b = await save(app, "bbbbbbbbbbbb", 3, { file: a.json.file, where: "out" });
    assert.equal(b.json.file, "בוחן · בדיקה (3).json");
    assert.equal(JSON.parse(fs.readFileSync(a.json.path, "utf8")).session, "aaaaaaaaaaaa");
    assert.equal(fs.readFileSync(path.join(h.docs, "בוחן · בדיקה.json"), "utf8"), "{\"theirs\":1}");
    // Sessions of another exam and other files are not listed; the saved time orders them on the page.
    await api(app, "/api/gradingsave", { exam: "e2", session: "cccccccccccc", title: "אחר", file: "", where: "", data: session("cccccccccccc", 9, "e2") });
    const list = await api(app, "/api/gradings", { exam: "e1" });
    assert.deepEqual(list.json.sessions.map((x) => [x.file, x.where, x.saved, x.sheets]).sort(),
      [["בוחן · בדיקה (2).json", "out", 2, 0], ["בוחן · בדיקה (3).json", "out", 3, 0]]);
    const read = await api(app, "/api/gradingread", { file: a.json.file, where: "out" });
    assert.deepEqual(JSON.parse(read.json.text), session("aaaaaaaaaaaa", 2));
  }));

test("when the output folder refuses the write, the session goes to the data folder's grading folder", () =>
  withApp(async (app, h) => {
    // A file where the output folder should be: nothing can be written under it.
    fs.mkdirSync(path.dirname(h.docs), { recursive: true });
    fs.writeFileSync(h.docs, "");
    const a = await save(app, "dddddddddddd", 1);
    const dir = path.join(h.data, "grading");
    assert.deepEqual(a.json, { where: "data", file: "בוחן · בדיקה.json", path: path.join(dir, "בוחן · בדיקה.json") });
    const again = await save(app, "dddddddddddd", 2, { file: a.json.file, where: "data" });
    assert.deepEqual(again.json, a.json);
    assert.equal(JSON.parse(fs.readFileSync(a.json.path, "utf8")).saved, 2);
    const list = await api(app, "/api/gradings", { exam: "e1" });
    assert.deepEqual(list.json.sessions.map((x) => [x.file, x.where]), [["בוחן · בדיקה.json", "data"]]);
  }));

test("a long title is cut before the ending that names the file a grading session", () =>
  withApp(async (app, h) => {
    // 59 characters, the 52nd a space: the cut title must not end in it.
    const title = "מבחן מסכם בהיסטוריה: מלחמת העולם השנייה והשואה, כיתה י׳ 3";
    const a = await api(app, "/api/gradingsave", { exam: "e1", session: "eeeeeeeeeeee", title, file: "", where: "", data: session("eeeeeeeeeeee", 1) });
    assert.equal(a.json.file, "מבחן מסכם בהיסטוריה מלחמת העולם השנייה והשואה, כיתה · בדיקה.json");
    assert.equal([...a.json.file.replace(/\.json$/, "")].length, 59);
    assert.ok(fs.existsSync(a.json.path));
  }));

test("names that are not plain file names, bodies that are not this session, and the token are refused", () =>
  withApp(async (app, h) => {
    const bad = [
      ["/api/gradingsave", { exam: "e1", session: "aaaaaaaaaaaa", title: "x", file: "../data.json", where: "out", data: session("aaaaaaaaaaaa", 1) }],
      ["/api/gradingsave", { exam: "e1", session: "aaaaaaaaaaaa", title: "x", file: "", where: "/tmp", data: session("aaaaaaaaaaaa", 1) }],
      ["/api/gradingsave", { exam: "e1", session: "aaaaaaaaaaaa", title: "x", file: "", where: "", data: session("other", 1) }],
      ["/api/gradingsave", { exam: "e1", session: "aaaaaaaaaaaa", title: "x", file: "", where: "", data: session("aaaaaaaaaaaa", 1, "e2") }],
      ["/api/gradingsave", { exam: "e1", session: "aaaaaaaaaaaa", title: "x", file: "", where: "", data: { kind: "x" } }],
      ["/api/gradingsave", { exam: "", session: "", title: "x", data: session("", 1, "") }],
      ["/api/gradingread", { file: "../../config/Kelvorin/prefs.json", where: "out" }],
      ["/api/gradingread", { file: ".hidden.json", where: "data" }],
      ["/api/gradingread", { file: "x.txt", where: "out" }],
      ["/api/gradings", { exam: "" }],
      ["/api/xlsx", { name: "x", data: Buffer.from("MZ not a package").toString("base64") }],
      ["/api/xlsx", { name: "x", data: "***" }],
    ];
    for (const [p, b] of bad) failsWith(await api(app, p, b), BAD, p + " " + JSON.stringify(b));
    assert.ok(!fs.existsSync(h.docs) || fs.readdirSync(h.docs).length === 0, "nothing was written");
    const r = await request(app, "POST", "/api/gradingsave", { body: JSON.stringify(bad[0][1]) });
    assert.equal(r.status, 403);
    const x = await api(app, "/api/xlsx", { name: "תוצאות/ח2", data: Buffer.from("PK\x03\x04rest").toString("base64") });
    assert.equal(x.json.path, path.join(h.docs, "תוצאות ח2.xlsx"));
  }));
