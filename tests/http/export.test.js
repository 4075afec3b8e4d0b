// /api/export: texts for other programs (Moodle's .gift and .xml, a grading session's .json)
// saved like every user file, under the extensions it knows and no other.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { withApp, api, failsWith } = require("./lib");

const BAD = "המידע שנשלח לא תקין";

test("export saves the text under a free name with its own extension", () =>
  withApp(async (app, h) => {
    const saves = [
      [{ name: "מבחן א", ext: ".gift", text: "::ש::שאלה{}" }, "מבחן א.gift", "::ש::שאלה{}"],
      [{ name: "מבחן א", ext: ".gift", text: "שני" }, "מבחן א (2).gift", "שני"],
      [{ name: "מבחן א", ext: ".xml", text: "<quiz/>" }, "מבחן א.xml", "<quiz/>"],
      [{ name: "כיתה/ח2", ext: ".json", text: "{}" }, "כיתה ח2.json", "{}"],
    ];
    for (const [body, file, bytes] of saves) {
      const r = await api(app, "/api/export", body);
      assert.deepEqual(r.json, { path: path.join(h.docs, file) }, JSON.stringify(body));
      assert.equal(fs.readFileSync(r.json.path, "utf8"), bytes);
    }
  }));

test("export refuses an extension it does not know and a body that is not its record", () =>
  withApp(async (app, h) => {
    const bodies = [
      { name: "x", ext: ".exe", text: "MZ" },
      { name: "x", ext: ".gift.exe", text: "" },
      { name: "x", ext: "gift", text: "" },
      { name: "x", text: "" },
      { name: "x", ext: ".xml", text: 5 },
      "[1]",
    ];
    for (const b of bodies) failsWith(await api(app, "/api/export", b), BAD, JSON.stringify(b));
    assert.ok(!fs.existsSync(h.docs) || fs.readdirSync(h.docs).length === 0, "nothing was written");
  }));
