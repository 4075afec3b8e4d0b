// The printed sheets: which sheets a job gives and in what order, the markup of each question
// type, the header, the answer key, the stylesheet and the credit line.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const { Core, built, sheets, count, SITE_HOST } = require("./load.js");

const job = (exam, extra) => ({ exam, ...extra });
const body = (j) => Core.kitParts(j).body;
const pages = (j) => sheets(body(j)).pages;
const one = (exam) => pages(job(exam))[0];
const qexam = (q, extra) => Core.exam({ id: "x", questions: [q], ...extra });

function kind(p) {
  const key = p.includes("<h1>מפתח תשובות · ") ? "key " : "";
  const m = /גרסה (.)\u05F3/.exec(p);
  return key + (m ? m[1] : "-");
}

test("sheet order: versions, then copies, then the keys", () => {
  const e = { id: "ord", versions: 2, questions: [{ type: "tf", text: "ש" }] };
  const cases = [
    [{ parts: ["exam", "key"], copies: 3 }, ["א", "א", "א", "ב", "ב", "ב", "key א", "key ב"]],
    [{ parts: ["key", "exam"], copies: 2 }, ["א", "א", "ב", "ב", "key א", "key ב"]],
    [{}, ["א", "ב"]],
    [{ copies: 0 }, ["א", "ב"]],
    [{ parts: [] }, []],
    [{ parts: ["other", 5, null] }, []],
    [{ parts: ["key"], copies: 4 }, ["key א", "key ב"]],
  ];
  for (const [extra, want] of cases) {
    const set = sheets(body(job(e, extra)));
    assert.equal(set.lead, "", "nothing before the first sheet");
    assert.deepEqual(set.pages.map(kind), want, JSON.stringify(extra));
    assert.match(set.tail, /^<div class="cr">[^<]*<\/div>$/, "the credit line ends the body");
  }
  assert.deepEqual(pages(job({ questions: [] }, { parts: ["exam", "key"], copies: 2 })).map(kind), ["-", "-", "key -"]);
});

test("a job that is missing or damaged still prints", () => {
  for (const j of [undefined, null, 5, "job", [], {}, { exam: "x" }, { exam: null, parts: "key" }, { copies: "lots" }]) {
    const set = Core.kitParts(j);
    assert.equal(set.title, "מבחן");
    assert.equal(set.css, Core.CSS);
    assert.equal(sheets(set.body).pages.length, 1, JSON.stringify(j));
  }
  // A copy count past what the print dialog offers is held at its 200, not built into a page
  // that no browser could hold.
  assert.equal(pages(job({}, { copies: 1e9 })).length, 200);
  assert.equal(pages(job({}, { copies: -3 })).length, 1);
  assert.equal(pages(job({}, { copies: 2.5 })).length, 3);
});

test("header: title, version tag, sub-lines, grade box, name line and instructions", () => {
  const e = {
    title: "בוחן <b>&", subject: "חשבון", cls: "ה׳2", school: "\"הדר\"", teacher: "דנה", date: "2025-03-07",
    minutes: 90, intro: "קראו היטב\nבהצלחה ___ לכולם", versions: 2,
    questions: [{ type: "tf", points: 40 }, { type: "tf", points: 2.5 }],
  };
  const [a, b, ka] = pages(job(e, { parts: ["exam", "key"] }));
  assert.ok(a.startsWith("<div class=\"top\"><div><h1>בוחן &lt;b&gt;&amp;<span class=\"vt\">גרסה א׳</span></h1>"), a.slice(0, 120));
  assert.ok(b.includes("<span class=\"vt\">גרסה ב׳</span>"));
  assert.ok(ka.startsWith("<div class=\"top\"><div><h1>מפתח תשובות · בוחן &lt;b&gt;&amp;<span class=\"vt\">גרסה א׳</span></h1>"));
  assert.ok(a.includes("<div class=\"s\">&quot;הדר&quot; · חשבון · כיתה ה׳2 · המורה: דנה</div>"));
  assert.ok(a.includes("<div class=\"s\">תאריך: 7.3.2025 · זמן: 90 דקות · סה״כ 42.5 נקודות</div>"));
  assert.ok(a.includes("<div class=\"grade\">ציון</div>"));
  assert.ok(a.includes("<div class=\"who\"><div>שם:</div><div>כיתה:</div></div>"));
  assert.ok(a.includes("<div class=\"intro\">קראו היטב<br>בהצלחה <span class=\"bl\"></span> לכולם</div>"));
  for (const cls of ["grade", "who", "intro"]) assert.ok(!ka.includes(`class="${cls}"`), `no ${cls} on the key`);
  assert.ok(ka.includes("</div><div></div></div>"), "an empty cell beside the key's title block");

  const bare = one({ questions: [{ type: "tf" }], nameLine: false, grade: false });
  assert.ok(bare.startsWith("<div class=\"top\"><div><h1>מבחן</h1><div class=\"s\"></div><div class=\"s\"></div></div><div></div></div>"),
    "both sub-lines even when empty, no tag for one version, no total for 0 points");
  for (const cls of ["grade", "who", "intro", "vt"]) assert.ok(!bare.includes(`class="${cls}"`), cls);
});

test("question heads: number, text with blanks and breaks, points label", () => {
  const e = { questions: [
    { type: "open", text: "א<ב>\nשורה", points: 33.33, lines: 0 },
    { type: "open", text: "שנייה", points: 0, lines: 0 },
    { type: "open", text: "__ ו-____ ו-___", points: 15, lines: 0 },
  ] };
  const p = one(e);
  assert.ok(p.includes("<div class=\"qh\"><span class=\"no\">1.</span><div class=\"tx\">א&lt;ב&gt;<br>שורה</div><span class=\"pt\">(33.33 נק׳)</span></div>"));
  assert.ok(p.includes("<div class=\"qh\"><span class=\"no\">2.</span><div class=\"tx\">שנייה</div></div>"), "no label for 0 points");
  assert.ok(p.includes("<div class=\"tx\">__ ו-<span class=\"bl\"></span> ו-<span class=\"bl\"></span></div><span class=\"pt\">(15 נק׳)</span>"));
});

test("multiple choice: letters in printed order, one or two columns", () => {
  const mc = (options, extra) => one(qexam({ type: "mc", options, ...extra }));
  const four = mc(["א1", "ב1", "ג1", "ד1"]);
  assert.ok(four.includes("<div class=\"opts two\"><div><span class=\"c\">א</span><span>א1</span></div>" +
    "<div><span class=\"c\">ב</span><span>ב1</span></div><div><span class=\"c\">ג</span><span>ג1</span></div>" +
    "<div><span class=\"c\">ד</span><span>ד1</span></div></div>"));
  assert.ok(mc(["a", "b", "c"]).includes("<div class=\"opts\">"), "three options: one column");
  assert.ok(mc(["a", "b", "c", "x".repeat(35)]).includes("<div class=\"opts\">"), "a 35-unit option: one column");
  assert.ok(mc(["a", "b", "c", "x".repeat(34)]).includes("<div class=\"opts two\">"), "34 units still fit two");
  assert.ok(mc(["a", "", "b", "", "c", ""], { correct: 0 }).includes("<div class=\"opts\">"), "three printed of six");
  assert.ok(mc(["<i>", "b"]).includes("<span>&lt;i&gt;</span>"));
  const e = Core.exam({ id: "abc", versions: 2, questions: [{ type: "tf" },
    { type: "mc", options: ["o0", "o1", "o2", "o3"], correct: 1 }, { id: "q1", type: "match", pairs: [["1", "x"], ["2", "y"], ["3", "z"]] }] });
  const b = pages(job(e))[1];
  const printed = [...b.matchAll(/<span class="c">(.)<\/span><span>(o\d)<\/span>/g)].map((m) => m[1] + m[2]);
  assert.deepEqual(printed, ["אo3", "בo1", "גo2", "דo0"], "version B's order [3, 1, 2, 0]");
});

test("true/false, fill-in and open answers", () => {
  assert.ok(one(qexam({ type: "tf" })).includes("<div class=\"tf\"><span><i></i>נכון</span><span><i></i>לא נכון</span></div>"));
  const lines = (q) => count(one(qexam(q)), "<div class=\"ln\"></div>");
  const cases = [
    [{ type: "fill", text: "הבירה היא ___." }, 0],
    [{ type: "fill", text: "השלימו: __" }, 1],
    [{ type: "fill", text: "" }, 1],
    [{ type: "open", lines: 0 }, 0],
    [{ type: "open" }, 4],
    [{ type: "open", lines: 30 }, 30],
  ];
  for (const [q, want] of cases) assert.equal(lines(q), want, JSON.stringify(q));
  assert.ok(one(qexam({ type: "fill", text: "הבירה היא ___." })).includes("הבירה היא <span class=\"bl\"></span>."));
});

test("matching: numbered items with boxes, shuffled lettered answers", () => {
  const e = Core.exam({ id: "abc", versions: 2, questions: [{ type: "tf" }, { type: "mc", options: ["a", "b", "c", "d"], correct: 1 },
    { id: "q1", type: "match", pairs: [["1<", "x&"], ["", ""], ["2", "y"], ["3", "z"]] }] });
  const b = pages(job(e))[1];
  const row = (n, left, letter, right) => `<div class="a"><span class="bx"></span><span>${n}. ${left}</span></div>` +
    `<div></div><div class="b"><b>${letter}.</b><span>${right}</span></div>`;
  assert.ok(b.includes("<div class=\"mt\">" + row(1, "1&lt;", "א", "y") + row(2, "2", "ב", "z") + row(3, "3", "ג", "x&amp;") + "</div>"),
    "the empty pair drops out and match [1, 2, 0] picks the right sides");
  const empty = one(qexam({ type: "match", pairs: [["", ""]] }));
  assert.ok(!empty.includes("class=\"mt\""));
  const twelve = Core.exam({ id: "t", questions: [{ id: "p", type: "match", pairs: Array.from({ length: 12 }, (_, i) => ["l" + i, "r" + i]) }] });
  const letters = [...one(twelve).matchAll(/<b>(.)\.<\/b>/g)].map((m) => m[1]);
  assert.deepEqual(letters, ["א", "ב", "ג", "ד", "ה", "ו", "ז", "ח", "ט", "י", "כ", "ל"]);
});

test("the closing line sits inside the last question's block", () => {
  const p = one({ questions: [{ type: "tf" }, { type: "open", lines: 2 }] });
  assert.equal(count(p, "בהצלחה!"), 1);
  assert.ok(p.endsWith("<div class=\"ln\"></div><div class=\"ln\"></div><div class=\"end\">בהצלחה!</div></div></div>"),
    "closing line, end of the question block, end of the sheet");
  assert.equal(count(p, "<div class=\"qq\">"), 2);
  const none = one({ title: "ריק" });
  assert.ok(none.endsWith("</div><div class=\"end\">בהצלחה!</div></div>"));
  assert.ok(!none.includes("class=\"qq\""));
});

test("answer key rows", () => {
  const t90 = "ק".repeat(90), t91 = "ק".repeat(91);
  const e = Core.exam({ id: "abc", versions: 2, questions: [
    { type: "tf", text: t90, points: 10, correct: false },
    { type: "mc", text: t91, options: ["o0", "o<1>", "o2", "o3"], correct: 1, points: 12.5 },
    { id: "q1", type: "match", text: "התאימו", pairs: [["1", "x"], ["2", "y"], ["3", "z"]] },
    { type: "fill", text: "<b>___", answer: "שורה\nשנייה" },
    { type: "open", answer: "" },
    { type: "open", answer: "   " },
  ] });
  const keyA = pages(job(e, { parts: ["key"] }))[0];
  const rows = [...keyA.matchAll(/<tr><td>(.*?)<\/td><td>(.*?)<\/td><td>(.*?)<\/td><td>(.*?)<\/td><\/tr>/g)].map((m) => m.slice(1));
  assert.ok(keyA.includes("<div class=\"key\"><table><thead><tr><th>#</th><th>שאלה</th><th>תשובה</th><th>נק׳</th></tr></thead><tbody>"));
  const grey = "<span style=\"color:#5d6784\">(לבדיקת המורה)</span>";
  assert.deepEqual(rows, [
    ["1", t90, "<span class=\"ok\">לא נכון</span>", "10"],
    // "o<1" reads as a formula and keeps its left-to-right order inside the Hebrew around it.
    ["2", t90 + "…", "<span class=\"ok\">ב</span> · <bdi dir=\"ltr\">o&lt;1</bdi>&gt;", "12.5"],
    ["3", "התאימו", "1 ← <span class=\"ok\">א</span> · 2 ← <span class=\"ok\">ב</span> · 3 ← <span class=\"ok\">ג</span>", ""],
    ["4", "&lt;b&gt;___", "<span class=\"ok\">שורה<br>שנייה</span>", ""],
    ["5", "", grey, ""],
    ["6", "", grey, ""],
  ]);
  // Version B of the worked example: the key follows B's order and its letters.
  const keyB = pages(job(e, { parts: ["key"] }))[1];
  const bRows = [...keyB.matchAll(/<tr><td>(\d+)<\/td><td>(.*?)<\/td><td>(.*?)<\/td>/g)];
  const byText = Object.fromEntries(bRows.map((m) => [m[2].slice(0, 6), m[3]]));
  assert.equal(byText["התאימו"], "1 ← <span class=\"ok\">ג</span> · 2 ← <span class=\"ok\">א</span> · 3 ← <span class=\"ok\">ב</span>");
  const mcB = Core.version(e, 1).find((en) => en.q.type === "mc");
  const mcRow = bRows.find((m) => m[2].endsWith("…"));
  assert.equal(mcRow[3], `<span class="ok">${Core.HEBL[mcB.order.indexOf(1)]}</span> · <bdi dir="ltr">o&lt;1</bdi>&gt;`);
  assert.deepEqual(bRows.map((m) => m[1]), ["1", "2", "3", "4", "5", "6"]);
});

test("sheet, key and entries agree on every label of a long matching question", () => {
  const pairs = Array.from({ length: 12 }, (_, i) => ["l" + i, "r" + i]);
  const e = Core.exam({ id: "lbl", versions: 2, questions: [{ id: "p", type: "match", pairs }] });
  for (const [v, sheet, key] of [[0, 0, 2], [1, 1, 3]]) {
    const set = pages(job(e, { parts: ["exam", "key"] }));
    const onSheet = Object.fromEntries([...set[sheet].matchAll(/<b>(.)\.<\/b><span>r(\d+)<\/span>/g)].map((m) => ["r" + m[2], m[1]]));
    const inKey = [...set[key].matchAll(/(\d+) ← <span class="ok">(.)<\/span>/g)].map((m) => [+m[1], m[2]]);
    assert.equal(inKey.length, 12);
    for (const [n, letter] of inKey) assert.equal(onSheet["r" + (n - 1)], letter, `version ${v}, item ${n}`);
  }
});

test("the stylesheet carries the settled values", () => {
  const css = Core.CSS;
  const want = [
    "@page{size:A4 portrait;margin:14mm 15mm 16mm 15mm}",
    "box-sizing:border-box",
    "color:#121a33;font-family:\"Segoe UI\",Arial,sans-serif;font-size:12pt;line-height:1.5",
    "-webkit-print-color-adjust:exact;print-color-adjust:exact",
    ".pg+.pg{break-before:page",
    ".top{display:grid;grid-template-columns:1fr auto;gap:6mm;align-items:start;border-bottom:2.5px solid #0b1d49;padding-bottom:3mm;margin-bottom:4mm}",
    ".top h1{font-size:19pt;color:#0b1d49;line-height:1.2;margin:0}",
    ".s{font-size:10.5pt;color:#4a5675}",
    ".grade{width:30mm;height:22mm;border:2px solid #0b1d49;border-radius:3mm;text-align:center;padding-top:1mm;font-size:9pt;color:#4a5675}",
    ".qq{margin-bottom:4.5mm;break-inside:avoid",
    ".qh{display:grid;grid-template-columns:9mm 1fr auto;gap:2mm;align-items:baseline}",
    "width:5.6mm;height:5.6mm;border:1.4px solid #4a5675;border-radius:50%;font-size:9pt;font-weight:700",
    ".bl{display:inline-block;min-width:32mm;border-bottom:1.3px solid #121a33;margin:0 1mm;vertical-align:1mm}",
    ".ln{margin-top:2mm;margin-right:11mm;height:8.5mm;border-bottom:1px solid #a7afc4}",
    "grid-template-columns:1fr 14mm 1fr;gap:1.5mm 3mm;align-items:center",
    ".key th{color:#fff;background:#0b1d49;padding:1.5mm 2mm;text-align:right}",
    ".ok{color:#11804a;font-weight:800}",
    ".end{text-align:center;margin-top:5mm;font-weight:700;color:#0b1d49}",
    ".cr{position:fixed;left:0;right:0;bottom:-10mm;text-align:center;font-size:8pt;color:#5d6784}",
  ];
  for (const w of want) assert.ok(css.includes(w), w);
  // Every class the markup uses is styled.
  for (const cls of ["pg", "top", "s", "grade", "vt", "who", "intro", "qq", "qh", "no", "tx", "pt", "opts", "two", "c", "tf",
    "bl", "ln", "mt", "a", "bx", "b", "key", "ok", "end", "cr"]) {
    assert.match(css, new RegExp(`\\.${cls}[{ .,>+:]`), cls);
  }
});

test("the credit line", () => {
  assert.equal(Core.CREDIT, "הופק בתוכנה החינמית \"Tarsilo\" של Arvendel · @SITE_HOST@");
  const page = built();
  const credit = `הופק בתוכנה החינמית "Tarsilo" של Arvendel \u00B7 ${SITE_HOST}`;
  assert.equal(page.CREDIT, credit);
  assert.ok(!/[/:]/.test(SITE_HOST) && SITE_HOST.length > 0);
  const set = page.kitParts({});
  assert.ok(set.body.endsWith(`<div class="cr">${page.esc(credit)}</div>`));
  assert.ok(set.css.includes(`content:"${credit.replace(/"/g, "\\\"")}"`), "the sheet's margin line says the same");
});

test("the script holds no page placeholder, which page assembly would fill inside it", () => {
  for (const file of require("./load.js").bundleFiles("core")) {
    const src = require("fs").readFileSync(file, "utf8");
    assert.deepEqual(src.match(/__[A-Z]+__/g), null, file);
  }
});

test("unpack gives its argument", () => {
  const x = { a: 1 };
  assert.equal(Core.unpack(x), x);
  assert.equal(Core.unpack(null), null);
});
