// Benchmarks the Word writer on the Word blocks of exams of 10, 50 and 200 questions (made by
// Core.docx), each side by side in one run with zlib alone deflating the same XML; the Word
// endpoint's own work on a 50-question request; and, when the npm docx package is installed in
// bench/docx, that package building the 200-question document in Node.
// Usage: node bench/docx/run.js [PATH/TO/docx_bench] [ROUNDS] [PATH/TO/docx_endpoint_bench]
"use strict";
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { execFileSync } = require("node:child_process");
const Core = require(path.join(__dirname, "..", "..", "web", "core.js"));
let d = null;
try {
  d = require("docx");
} catch (e) {
  // The comparison with npm docx is left out.
}

const ROOT = path.join(__dirname, "..", "..");
const BENCH = process.argv[2] || path.join(ROOT, "build-bench", "docx_bench");
const ROUNDS = +(process.argv[3] || 300);
const ENDPOINT = process.argv[4] || path.join(ROOT, "build", "docx_endpoint_bench");

// An exam of n questions of every kind, with texts of a typical length.
function exam(n = 200) {
  const kinds = ["mc", "tf", "open", "fill", "match"];
  const questions = [];
  for (let i = 0; i < n; i++) {
    const type = kinds[i % kinds.length];
    questions.push({
      type, points: i % 3 ? 0.5 : 2,
      text: "מהו הגורם העיקרי לשינוי שתואר בפרק " + (i + 1) + " ומה היו תוצאותיו לאורך השנים שלאחר מכן?",
      options: ["התשובה הראשונה האפשרית", "התשובה השנייה האפשרית", "התשובה השלישית", "אף אחת מהתשובות"],
      lines: 3,
      pairs: [["מושג ראשון", "הגדרה ראשונה"], ["מושג שני", "הגדרה שנייה"], ["מושג שלישי", "הגדרה שלישית"],
        ["מושג רביעי", "הגדרה רביעית"]],
    });
  }
  return Core.exam({ title: "מבחן מסכם בהיסטוריה", school: "בית הספר שבילים", subject: "היסטוריה", cls: "ח׳2",
    date: "2025-03-07", minutes: 90, intro: "קראו היטב את השאלות.\nבהצלחה לכולם.", versions: 2, questions });
}

// The same document through the npm package: the same paragraphs, runs and properties.
function npmDocx(doc) {
  const runs = (list, size) => {
    const out = [];
    for (const r of list || []) {
      const pieces = String(r.text || "").split("\n");
      const half = (r.size >= 1 && r.size <= 96 ? r.size : size) * 2;
      pieces.forEach((text, k) => out.push(new d.TextRun({
        text, break: k ? 1 : 0, bold: !!r.b, boldComplexScript: !!r.b,
        color: /^[0-9A-Fa-f]{6}$/.test(r.color || "") ? r.color : undefined,
        size: half, sizeComplexScript: half, font: "Arial", rightToLeft: true,
      })));
    }
    return out;
  };
  const para = (b, size, after, extra) => new d.Paragraph(Object.assign({
    children: runs(b.runs, size), bidirectional: true, spacing: { before: 0, after: after * 20 },
    alignment: b.align === "center" ? d.AlignmentType.CENTER : undefined,
  }, extra));
  const body = [];
  for (const b of doc.blocks) {
    if (b.t === "p") body.push(para(b, 12, b.space || 6, { keepNext: !!b.keep }));
    else if (b.t === "h1") body.push(para(b, 22, 8, { heading: d.HeadingLevel.HEADING_1 }));
    else if (b.t === "h2") body.push(para(b, 15, 6, { heading: d.HeadingLevel.HEADING_2 }));
    else if (b.t === "break") body.push(new d.Paragraph({ children: [new d.PageBreak()], bidirectional: true }));
  }
  const footer = new d.Paragraph({ children: runs([{ text: doc.credit, color: "7A7A86", size: 9 }], 9),
    bidirectional: true, alignment: d.AlignmentType.CENTER, spacing: { before: 0, after: 0 } });
  return new d.Document({
    title: doc.title, creator: "Tarsilo · Arvendel",
    styles: { default: { document: { run: { font: "Arial", size: 24 }, paragraph: { spacing: { after: 120, line: 276 } } },
      heading1: { run: { bold: true, size: 44 }, paragraph: { keepNext: true } },
      heading2: { run: { bold: true, size: 30 }, paragraph: { keepNext: true, spacing: { before: 200 } } } } },
    sections: [{
      properties: { page: { size: { width: 11906, height: 16838 },
        margin: { top: 850, right: 850, bottom: 850, left: 850, header: 400, footer: 400, gutter: 0 } } },
      footers: { default: new d.Footer({ children: [footer] }) },
      children: body,
    }],
  });
}

async function main() {
  const f = (x) => x.toFixed(3).padStart(9);
  const file = path.join(os.tmpdir(), "tarsilo-bench-doc-" + process.pid + ".json");
  console.log("Word blocks of an exam     blocks  XML bytes  makeDocx ms  zlib alone ms  ratio (goal 1.5x)");
  for (const n of [10, 50, 200]) {
    fs.writeFileSync(file, JSON.stringify(Core.docx(exam(n), 1)));
    const ours = JSON.parse(execFileSync(BENCH, [file, String(ROUNDS)], { encoding: "utf8" }));
    const r = ours.makeDocx.median / ours.zlib.median;
    console.log("%s questions %s %s %s %s     %sx %s", String(n).padStart(4), String(ours.blocks).padStart(13),
      String(ours.xmlBytes).padStart(10), f(ours.makeDocx.median), f(ours.zlib.median).padStart(14), r.toFixed(2),
      r <= 1.5 ? "ok" : "OVER");
  }

  // The endpoint's own work on the request the page sends for 50 questions.
  fs.writeFileSync(file, JSON.stringify({ name: "מבחן מסכם", doc: Core.docx(exam(50), 1) }));
  const ep = JSON.parse(execFileSync(ENDPOINT, [file, String(ROUNDS)], { encoding: "utf8" }));
  console.log("/api/docx of 50 questions without the file's flush and opening: %s ms median, %s ms fastest (goal under 2 ms) %s",
    ep.median.toFixed(3), ep.min.toFixed(3), ep.median < 2 ? "ok" : "OVER");

  if (d) {
    const doc = Core.docx(exam(200), 1);
    fs.writeFileSync(file, JSON.stringify(doc));
    const ours = JSON.parse(execFileSync(BENCH, [file, String(ROUNDS)], { encoding: "utf8" }));
    const rounds = Math.max(20, Math.floor(ROUNDS / 10));
    for (let i = 0; i < 5; i++) await d.Packer.toBuffer(npmDocx(doc));
    const ms = [];
    for (let i = 0; i < rounds; i++) {
      const t0 = process.hrtime.bigint();
      await d.Packer.toBuffer(npmDocx(doc));
      ms.push(Number(process.hrtime.bigint() - t0) / 1e6);
    }
    ms.sort((a, b) => a - b);
    const speedup = ms[ms.length >> 1] / ours.makeDocx.median;
    console.log("npm docx %s on 200 questions: %s ms median, makeDocx %sx faster (goal 10x: %s)",
      JSON.parse(fs.readFileSync(path.join(__dirname, "node_modules", "docx", "package.json"), "utf8")).version,
      ms[ms.length >> 1].toFixed(3), speedup.toFixed(1), speedup >= 10 ? "yes" : "NO");
  } else {
    console.log("npm docx is not installed in bench/docx (npm install there): its comparison is left out");
  }
  fs.rmSync(file, { force: true });
}

main().catch((e) => { console.error(e); process.exit(1); });
