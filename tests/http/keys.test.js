// The keys of answer sheets as printed, through the real program: kept per exam, version and code,
// read back by exam, dropped after 400 days, and bodies that do not hold together refused.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { api, withApp, failsWith } = require("./lib");

const BAD_BODY = "המידע שנשלח לא תקין";
const DAY = 24 * 60 * 60 * 1000;
const file = (h) => path.join(h.data, "printedkeys.json");
const mine = (r) => r.json.keys.map((k) => [k.exam, k.v, k.layout, k.key, k.right]);

test("printed keys are kept by exam, version and code, and read back by exam", async () => {
  await withApp(async (app, h) => {
    assert.deepEqual((await api(app, "/api/sheetkeysread", { exam: "e1" })).json, { keys: [] }, "nothing kept yet");
    const put = (exam, keys) => api(app, "/api/sheetkeys", { exam, keys });
    assert.equal((await put("e1", [{ v: 0, layout: 513, key: 7, right: [0, 1, -1, 3] }, { v: 1, layout: 9, key: 255, right: [] }])).status, 200);
    assert.equal((await put("e2", [{ v: 0, layout: 513, key: 7, right: [2] }])).status, 200);
    // The same sheets printed again are one record; a mended key printed again is another.
    assert.equal((await put("e1", [{ v: 0, layout: 513, key: 7, right: [0, 1, -1, 3] }])).status, 200);
    assert.equal((await put("e1", [{ v: 0, layout: 513, key: 8, right: [0, 2, -1, 3] }])).status, 200);
    const got = await api(app, "/api/sheetkeysread", { exam: "e1" });
    assert.deepEqual(mine(got).sort(), [["e1", 0, 513, 7, [0, 1, -1, 3]], ["e1", 0, 513, 8, [0, 2, -1, 3]], ["e1", 1, 9, 255, []]].sort());
    assert.deepEqual(mine(await api(app, "/api/sheetkeysread", { exam: "e2" })), [["e2", 0, 513, 7, [2]]]);
    assert.equal(JSON.parse(fs.readFileSync(file(h), "utf8")).keys.length, 4, "kept in the data folder");
    const data = path.join(h.data, "data.json");
    assert.ok(!fs.existsSync(data) || !fs.readFileSync(data, "utf8").includes("layout"), "nothing in data.json");

    const good = { v: 0, layout: 1, key: 1, right: [0] };
    const cases = [
      ["no exam", { keys: [good] }],
      ["an empty exam id", { exam: "", keys: [good] }],
      ["an exam id past 30 characters", { exam: "x".repeat(31), keys: [good] }],
      ["keys not a list", { exam: "e", keys: good }],
      ["five versions", { exam: "e", keys: Array(5).fill(good) }],
      ["version 4", { exam: "e", keys: [{ ...good, v: 4 }] }],
      ["a layout past 16 bits", { exam: "e", keys: [{ ...good, layout: 65536 }] }],
      ["a key past 8 bits", { exam: "e", keys: [{ ...good, key: 256 }] }],
      ["a bubble past the eighth", { exam: "e", keys: [{ ...good, right: [8] }] }],
      ["a bubble below none", { exam: "e", keys: [{ ...good, right: [-2] }] }],
      ["a right answer that is text", { exam: "e", keys: [{ ...good, right: ["1"] }] }],
      ["more questions than an exam holds", { exam: "e", keys: [{ ...good, right: Array(201).fill(0) }] }],
      ["a fractional version", { exam: "e", keys: [{ ...good, v: 0.5 }] }],
    ];
    for (const [what, body] of cases) failsWith(await api(app, "/api/sheetkeys", body), BAD_BODY, what);
    failsWith(await api(app, "/api/sheetkeysread", {}), BAD_BODY, "a read without an exam");
    assert.equal(JSON.parse(fs.readFileSync(file(h), "utf8")).keys.length, 4, "a refused body changes nothing");
  });
});

test("printed keys are kept 400 days, and a damaged record or file holds none", async () => {
  const now = Date.now(), rec = (at, key) => ({ exam: "e1", v: 0, layout: 5, key, right: [1], at });
  await withApp(async (app, h) => {
    assert.deepEqual(mine(await api(app, "/api/sheetkeysread", { exam: "e1" })), [["e1", 0, 5, 2, [1]]], "the older one is gone");
    await api(app, "/api/sheetkeys", { exam: "e1", keys: [{ v: 1, layout: 5, key: 3, right: [] }] });
    const kept = JSON.parse(fs.readFileSync(file(h), "utf8")).keys.map((k) => k.key).sort();
    assert.deepEqual(kept, [2, 3], "a write leaves out what was past its time and what was damaged");
    fs.writeFileSync(file(h), "{ not json");
    assert.deepEqual((await api(app, "/api/sheetkeysread", { exam: "e1" })).json, { keys: [] });
  }, {
    before: (h) => {
      fs.mkdirSync(h.data, { recursive: true });
      fs.writeFileSync(file(h), JSON.stringify({ keys: [rec(now - 401 * DAY, 1), rec(now - 399 * DAY, 2), { ...rec(now, 9), right: [99] }, "x"] }));
    },
  });
});
