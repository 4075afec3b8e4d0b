// Benchmarks the Word writer on the Word blocks of a 200-question exam (made by Core.docx), side
// by side in one run with the npm docx package building the same document in Node and with zlib
// alone deflating the same XML. Usage: node bench/docx/run.js [PATH/TO/docx_bench] [ROUNDS]
"use strict";
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { execFileSync } = require("node:child_process");
const d = require("docx");
const Core = require(path.join(__dirname, "..", "..", "web", "core.js"));

const BENCH = process.argv[2] || path.join(__dirname, "..", "..", "build-bench", "docx_bench");
const ROUNDS = +(process.argv[3] || 300);

// A 200-question exam of every kind, with texts of a typical length.
function exam() {
  const kinds = ["mc", "tf", "open", "fill", "match"];
  const questions = [];
  for (let i = 0; i < 200; i++) {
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
  const doc = Core.docx(exam(), 1);
  const file = path.join(os.tmpdir(), "tarsilo-bench-doc.json");
  fs.writeFileSync(file, JSON.stringify(doc));
  const ours = JSON.parse(execFileSync(BENCH, [file, String(ROUNDS)], { encoding: "utf8" }));

  const rounds = Math.max(20, Math.floor(ROUNDS / 10));
  let size = 0;
  for (let i = 0; i < 5; i++) size = (await d.Packer.toBuffer(npmDocx(doc))).length;
  const ms = [];
  for (let i = 0; i < rounds; i++) {
    const t0 = process.hrtime.bigint();
    await d.Packer.toBuffer(npmDocx(doc));
    ms.push(Number(process.hrtime.bigint() - t0) / 1e6);
  }
  ms.sort((a, b) => a - b);
  const npm = { median: ms[ms.length >> 1], min: ms[0] };

  const f = (x) => x.toFixed(3).padStart(9);
  console.log("Word blocks of a 200-question exam: %d blocks, %d bytes of XML, package %d bytes (npm docx: %d)",
    ours.blocks, ours.xmlBytes, ours.packageBytes, size);
  console.log("                       median ms   min ms");
  console.log("makeDocx              %s %s", f(ours.makeDocx.median), f(ours.makeDocx.min));
  console.log("zlib alone, same XML  %s %s", f(ours.zlib.median), f(ours.zlib.min));
  console.log("npm docx %s     %s %s", JSON.parse(fs.readFileSync(path.join(__dirname, "node_modules", "docx", "package.json"), "utf8")).version.padEnd(8), f(npm.median), f(npm.min));
  const speedup = npm.median / ours.makeDocx.median, overZlib = ours.makeDocx.median / ours.zlib.median;
  console.log("makeDocx under 5 ms: %s (%s ms)", ours.makeDocx.median < 5 ? "yes" : "NO", ours.makeDocx.median.toFixed(3));
  console.log("faster than npm docx: %sx (goal 10x: %s)", speedup.toFixed(1), speedup >= 10 ? "yes" : "NO");
  console.log("time over zlib alone: %sx (goal at most 2x: %s)", overZlib.toFixed(2), overZlib <= 2 ? "yes" : "NO");
}

main().catch((e) => { console.error(e); process.exit(1); });
