// Word files of the real program read back by python-docx and LibreOffice: page numbers in the
// footer, a fill-in blank as long as the printed one, formulas that keep their order, and the
// answer key as a Word document of its own.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { execFileSync } = require("node:child_process");
const H = require("../http/lib.js");
const L = require("./lib.js");
const Core = require(path.join(L.ROOT, "web", "core.js"));

// Reads a .docx with python-docx: the body's paragraphs, the table cells and the footer's XML.
const READ = `
import sys, json, docx
d = docx.Document(sys.argv[1])
s = d.sections[0]
print(json.dumps({
  "paras": [p.text for p in d.paragraphs],
  "cells": [[c.text for c in r.cells] for t in d.tables for r in t.rows],
  "footer": s.footer._element.xml,
  "footerText": "".join(p.text for p in s.footer.paragraphs),
}))
`;
const read = (file) => JSON.parse(execFileSync("/usr/bin/python3", ["-c", READ, file], { encoding: "utf8" }));

test("Word files", { timeout: 240000 }, async (t) => {
  const h = H.makeHome();
  const app = await H.start(h);
  t.after(async () => { await H.stop(app); H.remove(h); });
  const e = Core.exam({ id: "wordexam", title: "מבחן במתמטיקה", versions: 2, questions: [
    { type: "fill", text: "שלוש ועוד ארבע הם ___", answer: "שבע", points: 40 },
    { type: "mc", text: "כמה זה 3 פחות 5?", options: ["-2", "−3.5", "+5", "-x+1"], correct: 0, points: 60 },
  ] });
  const save = async (name, doc) => {
    const r = await H.api(app, "/api/docx", { name, doc });
    assert.equal(r.status, 200, r.body);
    return r.json.path;
  };
  const examA = read(await save(e.title + " גרסה א", Core.docx(e, 0)));
  const keyB = read(await save(e.title + " מפתח תשובות גרסה ב", Core.docxKey(e, 1)));

  await t.test("the footer: the credit and the page number that Word counts", () => {
    for (const d of [examA, keyB]) {
      assert.match(d.footer, /<w:instrText[^>]*> PAGE <\/w:instrText>/);
      assert.match(d.footer, /<w:instrText[^>]*> NUMPAGES <\/w:instrText>/);
      assert.ok(d.footerText.includes("הופק בתוכנה החינמית"), d.footerText);
      assert.ok(d.footerText.includes(" · עמוד 1 מתוך 1"), d.footerText);
    }
  });

  await t.test("the fill-in blank has the printed length, formulas are held by direction marks", () => {
    const fill = examA.paras.find((p) => p.includes("שלוש ועוד ארבע"));
    assert.ok(fill.includes("_".repeat(14)), fill);
    for (const f of ["-2", "−3.5", "+5", "-x+1"]) {
      assert.ok(examA.paras.some((p) => p.endsWith(". \u200E" + f + "\u200E")), f + " with its marks");
    }
  });

  await t.test("the key of version B: its heading and the answers in B's order", () => {
    assert.equal(keyB.paras[0], "מפתח תשובות · מבחן במתמטיקה\u00a0·\u00a0גרסה\u00a0ב׳", "the version held to the title");
    assert.deepEqual(keyB.cells[0], ["#", "שאלה", "תשובה", "נק׳"]);
    const list = Core.version(e, 1);
    assert.equal(keyB.cells.length, 1 + list.length);
    list.forEach((en, i) => {
      assert.equal(keyB.cells[i + 1][0], String(i + 1));
      assert.equal(keyB.cells[i + 1][3], String(en.q.points));
    });
    const mc = list.findIndex((en) => en.q.type === "mc");
    assert.equal(keyB.cells[mc + 1][2], Core.HEBL[list[mc].order.indexOf(0)] + " · \u200E-2\u200E");
  });

  await t.test("LibreOffice opens both and prints the page number", () => {
    const out = path.join(h.home, "lo");
    const files = fs.readdirSync(h.docs).filter((f) => f.endsWith(".docx")).map((f) => path.join(h.docs, f));
    assert.equal(files.length, 2);
    execFileSync("soffice", ["-env:UserInstallation=file://" + path.join(h.home, "lo-profile"), "--headless",
      "--convert-to", "pdf", "--outdir", out, ...files], { stdio: "ignore", timeout: 180000, env: { ...process.env, HOME: h.home } });
    for (const f of files) {
      const pdf = path.join(out, path.basename(f).replace(/\.docx$/, ".pdf"));
      const text = execFileSync("pdftotext", [pdf, "-"], { encoding: "utf8" }).replace(/[\u200E\u200F\u202A-\u202E]/g, "");
      assert.match(text, /עמוד\s*1\s*מתוך\s*1/, path.basename(f));
    }
  });
});
