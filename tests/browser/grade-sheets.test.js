// Answer sheets printed by the real program, filled and photographed by the test itself: the PDF
// from /api/pdf (its headless Chromium), pages rendered by pdftoppm, bubbles filled and the images
// turned, bent, blurred, shaded and squeezed by ImageMagick, then read back by web/grade.js.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { execFileSync } = require("node:child_process");
const { ROOT, makeHome, start, stop, api, remove, until, holdWindow } = require("../http/lib");
const { chromium } = require("playwright-core");
const { shot } = require("./lib.js");

const Core = require(path.join(ROOT, "web", "core.js"));
const Grade = require(path.join(ROOT, "web", "grade.js"));
const BROWSER = 'case "$1" in --headless*) exec /usr/bin/chromium "$@" ;; esac\nexit 0\n';
const MAGICK = "/usr/bin/convert";
const DPI = 150, PX = DPI / 25.4;

// A small seeded generator, so that a failure shows the same sheets again.
function rng(seed) {
  let s = seed >>> 0;
  return () => ((s = (Math.imul(s, 1664525) + 1013904223) >>> 0) / 4294967296);
}

// The seeded exam: four versions, multiple choice of three to six options, true/false, and one
// each of the questions the teacher grades by hand; a student number of six digits.
function seededExam(id, seed) {
  const r = rng(seed), questions = [];
  for (let i = 0; i < 52; i++) {
    const kind = i % 13 === 5 ? "tf" : "mc";
    const n = 3 + Math.floor(r() * 4);
    if (kind === "tf") questions.push({ id: "q" + i, type: "tf", text: "נכון " + i, correct: r() < 0.5, points: 2 });
    else questions.push({ id: "q" + i, type: "mc", text: "שאלה " + i, points: 1 + (i % 3),
      options: Array.from({ length: n }, (_, k) => "תשובה " + k), correct: Math.floor(r() * n) });
  }
  questions.push({ id: "f", type: "fill", text: "השלימו ___", answer: "ירושלים", points: 3 });
  questions.push({ id: "o", type: "open", text: "הסבירו", points: 10 });
  questions.push({ id: "m", type: "match", text: "התאימו", pairs: [["א", "1"], ["ב", "2"], ["ג", "3"]], points: 6 });
  return Core.exam({ id, title: "בוחן גיליונות", versions: 4, sheet: true, sid: 6, questions });
}

// How a student marks a question: the kind of mark and the bubbles it touches.
function plan(r, it) {
  const n = it.bubbles.length, pick = () => Math.floor(r() * n), x = r();
  if (x < 0.80) return { kind: "full", on: [pick()] };
  if (x < 0.86) return { kind: "blank", on: [] };
  if (x < 0.90) return { kind: "tick", on: [pick()] };
  if (x < 0.95) {
    const a = pick(), b = (a + 1 + Math.floor(r() * (n - 1))) % n;
    return { kind: "two", on: [a, b] };
  }
  const a = pick(), b = (a + 1 + Math.floor(r() * (n - 1))) % n;
  return { kind: "erased", on: [a], erased: b };
}

// The drawing of the marks on a page image, in ImageMagick's vector language, pixels from mm.
function marksMVG(r, marks) {
  const p = (v) => (v * PX).toFixed(1), out = [];
  for (const m of marks) {
    const dx = (r() - 0.5) * 0.6, dy = (r() - 0.5) * 0.6, x = m.x + dx, y = m.y + dy;
    if (m.kind === "full") {
      const g = 20 + Math.floor(r() * 90), rad = 1.8 + r() * 0.5;
      out.push(`fill gray(${g}) stroke none circle ${p(x)},${p(y)} ${p(x + rad)},${p(y)}`);
    } else if (m.kind === "erased") {
      const rad = 2.0;
      out.push(`fill gray(${200 + Math.floor(r() * 25)}) stroke none circle ${p(x)},${p(y)} ${p(x + rad)},${p(y)}`);
    } else if (m.kind === "tick") {
      out.push(`fill none stroke gray(40) stroke-width ${p(0.45)} polyline ${p(x - 1.6)},${p(y)} ${p(x - 0.4)},${p(y + 1.3)} ${p(x + 1.8)},${p(y - 1.7)}`);
    }
  }
  return out.join("\n") + "\n";
}

// The ways a sheet comes back: each a list of ImageMagick options between input and output.
const SHADE = ["(", "+clone", "-sparse-color", "Barycentric", "0,0 white %[fx:w],%[fx:h] gray(110)", ")",
  "-compose", "Multiply", "-composite"];
function perspective(w, h, k) {
  const d = (a) => Math.round(a);
  return ["-virtual-pixel", "background", "-background", "gray(70)", "+distort", "Perspective",
    `0,0 ${d(w * k)},${d(h * 0.02)} ${w},0 ${d(w * (1 - k / 2))},0 ${w},${h} ${w},${h} 0,${h} ${d(w * k / 3)},${d(h * (1 - k / 2))}`];
}
const WAYS = [
  ["scan", () => ["-blur", "0x0.7", "-attenuate", "0.4", "+noise", "Gaussian", "-quality", "45"]],
  ["turned 9°", () => ["-background", "gray(90)", "-rotate", "9", "-blur", "0x0.8", "-quality", "40"]],
  ["turned -14°, shaded", () => ["-background", "gray(60)", "-rotate", "-14", ...SHADE, "-quality", "35"]],
  ["upside down, noisy", () => ["-rotate", "180", "-attenuate", "0.7", "+noise", "Gaussian", "-quality", "40"]],
  ["perspective, blurred", (w, h) => [...perspective(w, h, 0.08), "-blur", "0x1.4", "-quality", "30"]],
  ["perspective, turned, shaded", (w, h) => [...perspective(w, h, 0.06), "-background", "gray(80)", "-rotate", "5",
    ...SHADE, "-attenuate", "0.5", "+noise", "Gaussian", "-quality", "25"]],
];

// Reads an image file through ImageMagick into 8-bit gray pixels, as the page's canvas gives
// RGBA: the reader takes either.
function pixels(file) {
  const out = execFileSync(MAGICK, [file, "-colorspace", "Gray", "-depth", "8", "pgm:-"], { maxBuffer: 1 << 28 });
  const head = /^P5\s+(\d+)\s+(\d+)\s+255\s/.exec(out.subarray(0, 40).toString("latin1"));
  const at = head[0].length;
  return { width: +head[1], height: +head[2], data: new Uint8Array(out.buffer, out.byteOffset + at, +head[1] * +head[2]) };
}

function size(file) {
  const [w, h] = execFileSync(MAGICK, [file, "-format", "%w %h", "info:"], { encoding: "utf8" }).split(" ").map(Number);
  return { w, h };
}

test("printed answer sheets, filled and degraded, read back", { timeout: 600000 }, async (t) => {
  const h = makeHome(BROWSER);
  const e = seededExam("grade-seed", 19);
  // The exam is the teacher's stored one, so that the page's grading screen opens on it.
  fs.mkdirSync(h.data, { recursive: true });
  fs.writeFileSync(path.join(h.data, "data.json"), JSON.stringify({ exams: [e], cur: e.id }));
  fs.writeFileSync(path.join(h.data, "prefs.json"), JSON.stringify({ accepted: true }));
  const app = await start(h);
  // Minutes of image work come before the page opens: a held window keeps the program meanwhile.
  const held = await holdWindow(app);
  const dir = fs.mkdtempSync(path.join(h.home, "sheets-"));
  t.after(async () => { held.destroy(); await stop(app); remove(h); });

  const job = { exam: e, parts: ["sheet"], sheetCopies: 3 };
  const r = await api(app, "/api/pdf", { name: "sheets", data: job, parts: [] });
  assert.equal(r.status, 200, r.body);
  const pdf = r.json.path;

  // The pages in print order: each version's pages, three copies of each version.
  const layouts = [0, 1, 2, 3].map((v) => Core.answerLayout(e, v));
  const order = [];
  for (let v = 0; v < 4; v++) for (let c = 0; c < 3; c++) for (const pg of layouts[v].pages) order.push({ v, c, pg });
  const info = execFileSync("pdfinfo", [pdf], { encoding: "utf8" });
  assert.match(info, new RegExp("^Pages:\\s+" + order.length + "$", "m"));

  await t.test("the printed bubble letters stand where the layout puts the bubbles", () => {
    const xml = execFileSync("pdftotext", ["-bbox", "-f", "1", "-l", "2", pdf, "-"], { encoding: "utf8" });
    const pages = xml.split("<page ").slice(1);
    for (const [i, text] of pages.entries()) {
      const bubbles = order[i].pg.items.flatMap((it) => it.bubbles);
      const words = [...text.matchAll(/xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</g)]
        .map((m) => ({ x: (+m[1] + +m[3]) / 2 * 25.4 / 72, y: (+m[2] + +m[4]) / 2 * 25.4 / 72, w: m[5] }));
      let near = 0;
      for (const b of bubbles) {
        const hit = words.find((w) => w.w === b.label && Math.hypot(w.x - b.x, w.y - b.y) < 1.2);
        if (hit) near++;
      }
      assert.ok(near >= bubbles.length * 0.9, `page ${i + 1}: ${near} of ${bubbles.length} bubble letters where the layout says`);
    }
  });

  execFileSync("pdftoppm", ["-r", String(DPI), "-gray", "-png", pdf, path.join(dir, "p")]);
  const rendered = fs.readdirSync(dir).filter((f) => f.endsWith(".png")).sort();
  assert.equal(rendered.length, order.length);

  // Fill, degrade and read every page; tally each bubble.
  const r0 = rng(7);
  let bubbles = 0, wrong = 0, doubtful = 0, falseDoubt = 0, missedDoubt = 0;
  const kinds = {};
  const fails = [], students = new Map(), truth = new Map();
  for (const [i, f] of rendered.entries()) {
    const { v, c, pg } = order[i];
    const plans = pg.items.map((it) => (it.bubbles.length ? plan(r0, it) : null));
    const marks = [];
    pg.items.forEach((it, k) => {
      const p = plans[k];
      if (!p) return;
      for (const b of p.on) marks.push({ kind: p.kind === "tick" ? "tick" : "full", x: it.bubbles[b].x, y: it.bubbles[b].y });
      if (p.kind === "erased") marks.push({ kind: "erased", x: it.bubbles[p.erased].x, y: it.bubbles[p.erased].y });
    });
    const sid = pg.sid ? Array.from({ length: pg.sid.digits }, () => Math.floor(r0() * 10)) : null;
    if (sid) for (const [d, val] of sid.entries()) {
      const cell = pg.sid.cells.find((x) => x.digit === d && x.value === val);
      marks.push({ kind: "full", x: cell.x, y: cell.y });
    }
    // Drawn from the argument itself: Debian's ImageMagick policy refuses to read "@file".
    const filled = path.join(dir, f + ".filled.png");
    execFileSync(MAGICK, [path.join(dir, f), "-draw", marksMVG(r0, marks), filled]);
    const [way, opts] = WAYS[i % WAYS.length], { w, h: hh } = size(filled);
    const photo = path.join(dir, f + ".jpg");
    execFileSync(MAGICK, [filled, ...opts(w, hh), photo]);

    truth.set(path.basename(photo), { v, page: pg.index, want: plans.map((p) => (!p ? -1 : p.kind === "two" ? null : p.kind === "blank" ? -1 : p.on[0])) });
    const got = Grade.read(pixels(photo), e);
    const where = `${f} (version ${v}, copy ${c}, page ${pg.index + 1}, ${way})`;
    if (!got.ok) { fails.push(where + ": " + got.error); continue; }
    assert.deepEqual([got.version, got.page, got.upside], [v, pg.index, way.startsWith("upside")], where);
    if (sid) assert.equal(got.sid.text, sid.join(""), where + ": student number");
    const key = v + "/" + c, st = students.get(key) || { v, values: [], want: [] };
    students.set(key, st);
    // Each fill-in box comes out upright at 4 pixels a millimetre, its printed frame darker than
    // the paper inside it.
    for (const it of pg.items.filter((x) => x.box)) {
      const b = got.boxes[it.q], row = Math.round(b.height / 2), at = (x) => b.data[row * b.width + x];
      assert.deepEqual([b.width, b.height], [Math.round((it.box.w + 2) * 4), Math.round((it.box.h + 2) * 4)], where);
      const edge = Math.min(...[2, 3, 4, 5, 6].map(at)), inside = at(b.width >> 1);
      assert.ok(edge < inside - 40, where + ": fill-in box frame " + edge + " inside " + inside);
    }
    assert.equal(Object.keys(got.boxes).length, pg.items.filter((x) => x.box).length);
    for (const [k, it] of pg.items.entries()) {
      const p = plans[k], rd = got.items[k];
      assert.equal(rd.n, it.n);
      if (!p) continue;
      const want = p.kind === "full" || p.kind === "tick" || p.kind === "erased" ? p.on[0] : -1;
      st.want[it.q] = want;
      // What the teacher settles in review is what the student meant.
      st.values[it.q] = rd.doubt ? want : rd.value;
      const lit = new Set(p.kind === "two" ? p.on : want >= 0 ? [want] : []);
      bubbles += it.bubbles.length;
      const tally = (kinds[p.kind] = kinds[p.kind] || { marked: 0, flagged: 0 });
      tally.marked++;
      if (rd.doubt) tally.flagged++;
      if (rd.doubt) {
        doubtful++;
        if (p.kind === "full" || p.kind === "blank") falseDoubt++;
        continue;
      }
      if (p.kind === "two") missedDoubt++;
      for (let b = 0; b < it.bubbles.length; b++) {
        if ((rd.value === b) !== lit.has(b)) { wrong++; fails.push(`${where} question ${it.n} bubble ${b}: ${p.kind} ${JSON.stringify(p.on)} read ${rd.value} fills ${rd.fills.map((x) => x.toFixed(2))}`); }
      }
    }
  }
  const share = 1 - wrong / bubbles;
  t.diagnostic("flagged by kind of mark: " + Object.entries(kinds).map(([k, x]) => `${k} ${x.flagged}/${x.marked}`).join(", "));
  t.diagnostic(`bubbles ${bubbles}, wrong ${wrong} (${(share * 100).toFixed(2)} % right), doubtful questions ${doubtful}, of them clean marks ${falseDoubt}`);
  assert.equal(fails.filter((x) => !x.includes("bubble")).length, 0, fails.join("\n"));
  assert.ok(share >= 0.995, fails.join("\n"));
  assert.equal(missedDoubt, 0, "two marks on one question are always flagged");

  await t.test("a sheet of another exam, of a changed exam, two sheets in one photo, something else", () => {
    const filled = path.join(dir, rendered[0] + ".filled.png"), photo = path.join(dir, rendered[0] + ".jpg");
    const other = Core.exam({ ...e, id: "another" });
    const changed = Core.exam({ ...e, questions: e.questions.map((q, i) => (i === 3 ? { ...q, correct: (q.correct + 1) % q.options.length } : q)) });
    const typo = Core.exam({ ...e, questions: e.questions.map((q, i) => (i === 3 ? { ...q, text: q.text + " (מתוקן)" } : q)) });
    const grown = Core.exam({ ...e, questions: e.questions.map((q, i) => (i === 3 ? { ...q, options: [...q.options, "עוד"] } : q)) });
    const two = path.join(dir, "two.jpg"), desk = path.join(dir, "desk.jpg");
    execFileSync(MAGICK, [filled, path.join(dir, rendered[1] + ".filled.png"), "-background", "gray(60)", "-splice", "40x0", "+append", "-resize", "60%", two]);
    execFileSync(MAGICK, ["-size", "1600x1200", "plasma:gray(40)-gray(220)", "-blur", "0x2", desk]);
    const cases = [
      [photo, other, Grade.MSG.other],
      // A mended right answer leaves the sheet readable, graded by the key as it is now; another
      // option moves the bubbles, and the sheet is refused.
      [photo, changed, null],
      [photo, grown, Grade.MSG.changed],
      // Version A's sheet stays good when the exam drops its other versions; version B's does not.
      [photo, Core.exam({ ...e, versions: 1 }), null],
      [path.join(dir, rendered[order.findIndex((o) => o.v === 1)] + ".jpg"), Core.exam({ ...e, versions: 1 }), Grade.MSG.changed],
      [two, e, Grade.MSG.two],
      [desk, e, Grade.MSG.marks],
      [photo, typo, null],
    ];
    for (const [file, exam, want] of cases) {
      const got = Grade.read(pixels(file), exam);
      assert.equal(got.ok ? null : got.error, want, path.basename(file) + " with exam " + exam.id);
    }
  });

  await t.test("a 40 MP photo reads as the same sheet", () => {
    const big = path.join(dir, "big.jpg"), src = path.join(dir, rendered[2] + ".jpg");
    execFileSync(MAGICK, [src, "-resize", "7000x5000", "-background", "gray(90)", "-gravity", "center", "-extent", "7728x5152", "-quality", "70", big]);
    const px = pixels(big);
    assert.ok(px.width * px.height > 39e6);
    const got = Grade.read(px, e), small = Grade.read(pixels(src), e);
    assert.ok(got.ok, got.error);
    assert.deepEqual(got.items.map((x) => x.value), small.items.map((x) => x.value));
  });

  await t.test("through the page: a class of photos, the printed PDF and a damaged file, read by the worker; a PDF of 304 pages", async () => {
    const browser = await chromium.launch({ executablePath: "/usr/bin/chromium", args: process.getuid() === 0 ? ["--no-sandbox"] : [] });
    t.after(() => browser.close());
    const page = await browser.newPage({ viewport: { width: 1500, height: 1000 } });
    const errors = [];
    page.on("pageerror", (x) => errors.push(String(x)));
    await page.goto(app.url);
    // The editor opens without the grading scripts or the PDF library; they come with the screen.
    assert.ok(!app.page.includes("GlobalWorkerOptions") && !app.page.includes("var Grade ="));
    assert.equal(await page.evaluate(() => typeof window.Grade + typeof window.GradeView), "undefinedundefined");
    const fetched = [];
    page.on("request", (rq) => fetched.push(new URL(rq.url()).pathname));
    await page.click("#grBtn");
    await page.waitForSelector("#grFiles", { state: "attached" });
    const bad = path.join(dir, "broken.jpg");
    fs.writeFileSync(bad, fs.readFileSync(path.join(dir, rendered[0] + ".jpg")).subarray(0, 3000));
    const photos = [...truth.keys()], files = [...photos.map((f) => path.join(dir, f)), bad, pdf];
    await page.setInputFiles("#grFiles", files);
    const pdfPages = order.length;
    await until(async () => ((await page.evaluate(() => { const s = GradeView.state(); return s.done >= s.pages && s.pages > 0 && s.pages; })) === photos.length + 1 + pdfPages ? true : undefined), 240000, "every file read");
    const got = await page.evaluate(() => GradeView.state().s.sheets.map((sh) => Object.entries(sh.pages).map(([p, pg]) =>
      ({ file: pg.file, page: +p, v: sh.version, items: pg.items.map((it) => ({ q: it.q, value: it.value, doubt: it.doubt })) }))).flat());
    assert.deepEqual([...new Set(fetched.filter((p) => p.startsWith("/lib/")))].sort(),
      ["/lib/core.js", "/lib/grade.js", "/lib/gradeview.js", "/lib/gradework.js", "/lib/pdf.min.mjs", "/lib/pdf.worker.min.mjs"]);
    const msgs = await page.locator("#grMsgs").innerText();
    assert.deepEqual(msgs.trim().split("\n"), ["broken.jpg: " + Grade.MSG.image]);
    let right = 0, all = 0;
    for (const r of got) {
      const tr = truth.get(r.file);
      if (!tr) {
        // The printed, empty sheets of the PDF: nothing is marked on them.
        assert.match(r.file, /\.pdf · \d+$/);
        assert.ok(r.items.every((it) => it.value === -1 && !it.doubt), r.file);
        continue;
      }
      assert.deepEqual([r.v, r.page], [tr.v, tr.page], r.file);
      for (const [k, it] of r.items.entries()) {
        if (tr.want[k] === null) { assert.ok(it.doubt, r.file + " question " + (k + 1) + " has two marks"); continue; }
        all++;
        if (it.doubt || it.value === tr.want[k]) right++;
      }
    }
    assert.equal(got.length, photos.length + pdfPages);
    assert.ok(right / all >= 0.995, `${right} of ${all} questions read right or flagged in the page`);
    // The review and the results table are drawn, with a row a student.
    // The screen is drawn again shortly after the last reading.
    await until(async () => ((await page.locator(".grt tbody tr[data-sheet]").count()) === 4 * 3 + 4 * 3 ? true : undefined), 5000, "a row a student");
    await until(async () => ((await page.locator(".grimg img").count()) >= 1 ? true : undefined), 5000, "the sheet's image");
    assert.deepEqual(errors, []);
    await shot(page, "grade-review");
    // Review: the first sheet shown is one with questions to settle; one click on its suggested
    // answer settles each, the sheet is confirmed and the next one waiting comes up.
    const first = await page.evaluate(() => GradeView.open(GradeView.state().s.sheets[GradeView.state().cur]).length);
    assert.ok(first > 0, "the doubtful sheets come first");
    for (let k = 0; k < first; k++) await page.locator(".grq.dbt").first().locator("button.sug, button").first().click();
    assert.equal(await page.locator(".grq.dbt").count(), 0);
    const typed = page.locator("input[data-typed]").first();
    await typed.fill("2");
    await page.locator("input[data-name]").fill("דנה לוי");
    await page.click("[data-done]");
    const done = await page.evaluate(() => GradeView.state().s.sheets.filter((x) => x.done).map((x) => ({ name: x.name, typed: x.typed, open: GradeView.open(x).length })));
    assert.equal(done.length, 1);
    assert.equal(done[0].name, "דנה לוי");
    assert.equal(done[0].open, 0);
    assert.ok(Object.values(done[0].typed).includes(2));

    // The CSV goes through the program's own save, with the byte-order mark for Excel.
    const want = await page.evaluate(() => GradeView.csv(GradeView.state().e, GradeView.state().s));
    await page.click("#grCsv");
    const csvFile = await until(() => fs.readdirSync(h.docs).find((f) => f.endsWith(".csv")), 10000, "the CSV");
    assert.equal(fs.readFileSync(path.join(h.docs, csvFile), "utf8"), "\uFEFF" + want);
    assert.match(want, /דנה לוי/);

    // The session is saved through the export call, and opened again gives the same table.
    let sent = null;
    await page.route("**/api/export", async (route) => {
      sent = JSON.parse(route.request().postData());
      await route.fulfill({ status: 200, contentType: "application/json", body: JSON.stringify({ path: "/x/session.json" }) });
    });
    const tableBefore = await page.evaluate(() => JSON.stringify(GradeView.table(GradeView.state().e, GradeView.state().s)));
    await page.click("#grSave");
    await until(() => (sent ? true : undefined), 5000, "the export call");
    assert.equal(sent.ext, ".json");
    assert.ok(!/blob:/.test(sent.text), "no photo in the session, only the small crops");
    const saved = path.join(dir, "session.json");
    fs.writeFileSync(saved, sent.text);
    await page.evaluate(() => { const s = GradeView.state(); s.s = GradeView.session(s.e); });
    await page.setInputFiles("#grOpen", saved);
    await until(async () => ((await page.evaluate(() => GradeView.state().s.sheets.length)) > 0 ? true : undefined), 5000, "the session to open");
    assert.equal(await page.evaluate(() => JSON.stringify(GradeView.table(GradeView.state().e, GradeView.state().s))), tableBefore);
    assert.equal(await page.locator(".grt tbody tr[data-sheet]").count(), 24);

    const times = (await page.evaluate(() => GradeView.state().times)).sort((a, b) => a - b);
    t.diagnostic(`page: ${right} of ${all} read right or flagged; worker read times median ${times[times.length >> 1]} ms, slowest ${times.at(-1)} ms`);

    // A PDF of 304 pages is read page by page while the screen still answers: a sheet picked in
    // the list comes up before the reading is through.
    const long = await api(app, "/api/pdf", { name: "long", data: { exam: e, parts: ["sheet"], sheetCopies: 38 }, parts: [] });
    assert.equal(long.status, 200, long.body);
    assert.match(execFileSync("pdfinfo", [long.json.path], { encoding: "utf8" }), /^Pages:\s+304$/m);
    const had = await page.evaluate(() => { const s = GradeView.state(); return { pages: s.pages, sheets: s.s.sheets.length }; });
    const t304 = Date.now();
    await page.setInputFiles("#grFiles", long.json.path);
    await until(async () => ((await page.evaluate((n) => GradeView.state().s.sheets.length > n + 3, had.sheets)) ? true : undefined), 120000, "the first pages");
    await page.locator("[data-pick]").last().click();
    const mid = await page.evaluate(() => { const s = GradeView.state(); return { cur: s.cur, done: s.done, pages: s.pages, shown: !!document.querySelector("#grView .grs") }; });
    assert.ok(mid.shown && mid.done < mid.pages, JSON.stringify(mid));
    await until(async () => ((await page.evaluate(() => { const s = GradeView.state(); return s.done === s.pages; })) ? true : undefined), 600000, "every page read");
    t.diagnostic(`304 pages read in ${((Date.now() - t304) / 1000).toFixed(0)} s`);
    const end = await page.evaluate(() => { const s = GradeView.state(); return { pages: s.pages, sheets: s.s.sheets.length }; });
    assert.deepEqual(end, { pages: had.pages + 304, sheets: had.sheets + 152 });
    assert.deepEqual(errors, []);
  });

  await t.test("grades from the readings equal grades from the fills", () => {
    for (const [key, st] of students) {
      const typed = [];
      const a = Grade.score(e, st.v, st.values, typed), b = Grade.score(e, st.v, st.want, typed);
      assert.deepEqual(a, b, key);
      assert.equal(a.total, Core.total(e));
    }
  });
});

// Sheets printed from the editor, a right answer mended after printing, a section "2 of 3", a
// sheet of the older strip and one whose strip is gone, graded in the page as a teacher does.
test("a key mended after printing, a pick section both ways, an older sheet and one named by hand", { timeout: 300000 }, async (t) => {
  const h = makeHome(BROWSER);
  const mc = (id, correct, points) => ({ id, type: "mc", text: "שאלה " + id, options: ["א1", "ב1", "ג1", "ד1"], correct, points });
  const e = Core.exam({ id: "mend", title: "בוחן מתוקן", versions: 1, sheet: true, questions: [
    mc("a", 0, 5), mc("b", 1, 5), mc("c", 2, 5), mc("d", 3, 5), mc("e", 0, 5), mc("f", 1, 5),
    mc("g", 2, 10), mc("h", 3, 20), mc("i", 0, 30),
  ], sections: [{ id: "s2", title: "חלק ב", first: "g", pick: 2 }] });
  fs.mkdirSync(h.data, { recursive: true });
  fs.writeFileSync(path.join(h.data, "data.json"), JSON.stringify({ exams: [e], cur: e.id }));
  fs.writeFileSync(path.join(h.data, "prefs.json"), JSON.stringify({ accepted: true }));
  const app = await start(h);
  const browser = await chromium.launch({ executablePath: "/usr/bin/chromium", args: process.getuid() === 0 ? ["--no-sandbox"] : [] });
  const dir = fs.mkdtempSync(path.join(h.home, "mend-"));
  t.after(async () => { await browser.close(); await stop(app); remove(h); });
  const page = await browser.newPage({ viewport: { width: 1500, height: 1000 } });
  const errors = [];
  page.on("pageerror", (x) => errors.push(String(x)));
  await page.goto(app.url);

  // Printed as PDF from the print dialog: the answer sheets only.
  await page.click("#prBtn");
  await page.uncheck("#prE");
  await page.check("#prS");
  await page.click("#prPdf");
  const pdf = await until(() => (fs.existsSync(h.docs) ? fs.readdirSync(h.docs).find((f) => f.endsWith(".pdf")) : undefined), 60000, "the PDF");
  const keysFile = path.join(h.data, "printedkeys.json");
  const kept = await until(() => (fs.existsSync(keysFile) ? JSON.parse(fs.readFileSync(keysFile, "utf8")) : undefined), 10000, "the printed key");
  const printed = Core.answerLayout(e, 0);
  assert.deepEqual(kept.keys.map((k) => [k.exam, k.v, k.layout, k.key, k.right]), [["mend", 0, printed.layout, printed.key, [0, 1, 2, 3, 0, 1, 2, 3, 0]]]);

  // The teacher finds two wrong right answers while grading and mends them in the editor.
  for (const [i, c] of [[1, 2], [5, 3]]) await page.check(`#qs > .qc:nth-child(${i + 1}) [data-c='${c}']`);
  const now = await until(() => {
    const d = JSON.parse(fs.readFileSync(path.join(h.data, "data.json"), "utf8")), q = d.exams[0].questions;
    return q[1].correct === 2 && q[5].correct === 3 ? Core.exam(d.exams[0]) : undefined;
  }, 5000, "the mended key stored");
  const L = Core.answerLayout(now, 0);
  assert.equal(L.layout, printed.layout);
  assert.notEqual(L.key, printed.key);

  execFileSync("pdftoppm", ["-r", String(DPI), "-gray", "-png", "-f", "1", "-l", "1", path.join(h.docs, pdf), path.join(dir, "s")]);
  const blank = path.join(dir, fs.readdirSync(dir).find((f) => f.endsWith(".png")));
  const items = printed.pages[0].items, p = (v) => (v * PX).toFixed(1);
  // Each student: the bubble marked in each question (-1 none) in the sheet's order.
  function sheet(name, marks, strip) {
    const draw = [];
    marks.forEach((m, k) => {
      if (m < 0) return;
      const b = items[k].bubbles[m];
      draw.push(`fill gray(40) circle ${p(b.x)},${p(b.y)} ${p(b.x + 2)},${p(b.y)}`);
    });
    if (strip) {
      // The strip painted over, then drawn again from the bits given.
      const sq = printed.pages[0].code.squares;
      draw.push(`fill white rectangle ${p(sq[0].x - 1)},${p(sq[0].y - 1)} ${p(sq[63].x + 3.5)},${p(sq[0].y + 3.5)}`);
      strip.forEach((on, k) => { if (on) draw.push(`fill black rectangle ${p(sq[k].x)},${p(sq[k].y)} ${p(sq[k].x + sq[k].size)},${p(sq[k].y + sq[k].size)}`); });
    }
    const out = path.join(dir, name + ".png");
    execFileSync(MAGICK, [blank, "-draw", draw.join("\n"), out]);
    return out;
  }
  const oldBits = Core.codeBits(printed.exam, 0, 0, 1, printed.grading, Core.CRC_OLD);
  const files = [
    // The key as printed in the first six, so the mended two earn nothing: 20; the section's
    // g and h right, i wrong: by either rule g and h, 30 of 30 points, scaled to 40. 60.
    sheet("dana", [0, 1, 2, 3, 0, 1, 2, 3, 1], null),
    // The key as it is now: 30; g wrong, h and i right: the first two answered are g and h, 20 of
    // 30 scaled to 40, 26.67, so 56.67; the best two, h and i, 50 of 50: 40, so 70.
    sheet("yoav", [0, 2, 2, 3, 0, 3, 0, 3, 0], null),
    // Of the older strip, printed with the old key: the key now, 30; g blank, h wrong, i right:
    // first h and i, 30 of 50 scaled, 24, so 54; best g and i, 30 of 40 scaled, 30, so 60.
    sheet("older", [0, 2, 2, 3, 0, 3, -1, 0, 0], oldBits),
    // The strip gone: refused, then read as version A's page by the teacher's word: all right, 70.
    sheet("nostrip", [0, 2, 2, 3, 0, 3, 2, 3, 0], Array(64).fill(0)),
  ];
  await page.click("#grBtn");
  await page.waitForSelector("#grFiles", { state: "attached" });
  await page.setInputFiles("#grFiles", files);
  await page.waitForSelector("#askDlg:not([hidden])");
  assert.equal(await page.locator("#askText").innerText(), GradeView_T().gradeOldSheet);
  await page.click("#askYes");
  await until(async () => ((await page.evaluate(() => { const s = GradeView.state(); return s.pages === 4 && s.done === 4; })) ? true : undefined), 60000, "the sheets read");
  const T = GradeView_T();
  await until(async () => ((await page.locator("#grNotes").innerText()).trim() === "המפתח השתנה מאז ההדפסה בשאלות 2, 6. הציונים לפי המפתח הנוכחי." ? true : undefined), 5000, "the notice of the mended key");
  assert.equal(T.gradeKeyAt + "2, 6" + T.gradeKeyNow, "המפתח השתנה מאז ההדפסה בשאלות 2, 6. הציונים לפי המפתח הנוכחי.");
  const refused = page.locator("#grMsgs [data-refused]");
  assert.match(await refused.innerText(), new RegExp("nostrip.png: " + Grade.MSG.code));
  await refused.locator("[data-hand]").click();
  await until(async () => ((await page.evaluate(() => GradeView.state().s.sheets.length)) === 4 ? true : undefined), 30000, "the sheet named by hand");

  const results = () => page.evaluate(() => {
    const s = GradeView.state(), t = GradeView.table(s.e, s.s);
    return { head: t.head, rows: t.rows.map((r) => [r.at(-3), r.at(-1)]), files: s.s.sheets.map((x) => x.pages[0].file) };
  });
  let got = await results();
  assert.deepEqual(got.files, ["dana.png", "yoav.png", "older.png", "nostrip.png"]);
  assert.equal(got.head.at(-1), "שיטה");
  assert.deepEqual(got.rows, [[60, "הראשונות"], [56.67, "הראשונות"], [54, "הראשונות"], [70, "הראשונות"]]);
  assert.match(await page.locator("#grRows tr[data-sheet='1']").innerText(), /56\.67 \(70\)/, "the other rule's total beside");
  await page.check("[data-rule='s2']");
  got = await results();
  assert.deepEqual(got.rows, [[60, "הטובות"], [70, "הטובות"], [60, "הטובות"], [70, "הטובות"]]);
  const csv = await page.evaluate(() => GradeView.csv(GradeView.state().e, GradeView.state().s));
  assert.match(csv.split("\r\n")[0], /,שיטה$/);
  assert.match(csv.split("\r\n")[2], /,70,100,הטובות$/);
  assert.deepEqual(errors, []);
  await shot(page, "grade-mended");
  function GradeView_T() { return require(path.join(ROOT, "web", "texts.js")); }
});
