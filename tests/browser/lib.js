// Starts the real program with a home of its own and stand-in shell programs, and opens its main
// window in Debian's Chromium through playwright-core. Shared by the browser tests and benchmarks.
"use strict";
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { execFileSync, spawn } = require("node:child_process");
const { chromium } = require("playwright-core");

const ROOT = path.resolve(__dirname, "..", "..");
const BIN = process.env.TARSILO_BIN || path.join(ROOT, "build", "tarsilo");
const OUT = path.join(ROOT, "tests", "out");

const { sleep, until } = require("../http/lib.js");
// The editor's own texts, which the tests compare with instead of copies.
const Texts = require(path.join(ROOT, "web", "texts.js"));

function recorder(file, log) {
  // Each run appends its arguments, one a line.
  fs.writeFileSync(file, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" + log + "'\nexit 0\n",
    { mode: 0o755 });
}

// Starts the program. seed may hold data (the stored exam document, written as JSON) and
// accepted (the first-run terms already accepted).
// seed.home starts it again on the home of an earlier run, which that run's stop(true) kept.
// seed.wrap is put before the executable (faketime and its clock).
async function startApp(seed = {}) {
  const home = seed.home || fs.mkdtempSync(path.join(os.tmpdir(), "tarsilo-ui-"));
  const bin = path.join(home, "bin");
  const config = path.join(home, "config");
  fs.mkdirSync(bin, { recursive: true });
  const dataDir = path.join(config, "Kelvorin");
  fs.mkdirSync(dataDir, { recursive: true });
  if (seed.data !== undefined) fs.writeFileSync(path.join(dataDir, "data.json"), JSON.stringify(seed.data));
  if (seed.accepted) fs.writeFileSync(path.join(dataDir, "prefs.json"), '{\n "accepted": true\n}');
  const edgeLog = path.join(home, "edge.log");
  fs.rmSync(edgeLog, { force: true });
  const openLog = path.join(home, "open.log");
  recorder(path.join(bin, "microsoft-edge"), edgeLog);
  recorder(path.join(bin, "xdg-open"), openLog);
  const env = {
    HOME: home, XDG_CONFIG_HOME: config, XDG_CACHE_HOME: path.join(home, "cache"),
    TMPDIR: home, PATH: bin + ":/usr/bin:/bin", LANG: "C.UTF-8",
  };
  // seed.wrap may give the command the program is started under: a list, or a function of its home
  // that gives one (a mount namespace of its own).
  const wrap = typeof seed.wrap === "function" ? seed.wrap(home) : seed.wrap || [];
  const proc = spawn(wrap.length ? wrap[0] : BIN, [...wrap.slice(1), ...(wrap.length ? [BIN] : []), ...(seed.args || [])],
    { env, stdio: "ignore" });
  let exited = false;
  proc.on("exit", () => { exited = true; });
  let url = await until(() => {
    if (exited) throw new Error("the program ended before opening its window");
    if (!fs.existsSync(edgeLog)) return undefined;
    const m = /--app=(http:\/\/127\.0\.0\.1:\d+\/)(\S*)/.exec(fs.readFileSync(edgeLog, "utf8"));
    return m ? m : undefined;
  }, 10000, "the window to be opened");
  // The window's own address may say more than the server's (a file it was opened with).
  const windowURL = url[1] + url[2];
  url = url[1];
  const html = await (await fetch(url)).text();
  const token = /var TOKEN = "([0-9a-f]{48})"/.exec(html)[1];
  return {
    home, url, windowURL, token, proc, edgeLog, openLog,
    // The output folder, which the messages name by its path on Linux.
    docs: path.join(home, "Documents", "Tarsilo"),
    dataFile: path.join(dataDir, "data.json"),
    // Gives the stored exam document, or null while there is none.
    stored() {
      try { return JSON.parse(fs.readFileSync(path.join(dataDir, "data.json"), "utf8")); } catch (e) { return null; }
    },
    async stop(keep) {
      if (!exited) { proc.kill("SIGKILL"); await until(() => (exited ? true : undefined), 5000, "exit"); }
      if (!keep) fs.rmSync(home, { recursive: true, force: true });
    },
  };
}

// Every page these tests open runs under the program's content security policy, and whatever the
// policy refuses (in a page, a frame or a worker) fails the run: a refused library or worker may
// show only as a feature that quietly does less.
const violations = [];
const isViolation = (text) => /Content Security Policy|content security policy/.test(text);
function noteViolation(text, where) {
  if (isViolation(text)) violations.push(text + " (" + where + ")");
}
async function watchPolicy(context) {
  if (context.policyWatched) return;
  context.policyWatched = true;
  // The report event names what was refused even when the page caught the refusal.
  await context.addInitScript(() => {
    document.addEventListener("securitypolicyviolation", (e) => {
      console.error("Content Security Policy refused " + e.effectiveDirective + ": " + (e.blockedURI || "inline") +
        " at " + e.sourceFile + ":" + e.lineNumber);
    });
  });
  const watchPage = (page) => {
    page.on("console", (m) => { if (m.type() === "error") noteViolation(m.text(), page.url()); });
    page.on("worker", (w) => w.on("console", (m) => noteViolation(m.text(), w.url())));
  };
  context.pages().forEach(watchPage);
  context.on("page", watchPage);
}

// Gives the refusals of the content security policy seen so far in this process.
function policyViolations() { return violations.slice(); }

process.on("exit", () => {
  if (!violations.length) return;
  console.error("not ok - the content security policy refused:\n  " + violations.join("\n  "));
  process.exitCode = 1;
});

async function launch() {
  const args = ["--lang=he", "--font-render-hinting=none"];
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  const browser = await chromium.launch({ executablePath: "/usr/bin/chromium", args });
  const newContext = browser.newContext.bind(browser), newPage = browser.newPage.bind(browser);
  browser.newContext = async (opts) => {
    const c = await newContext(opts);
    await watchPolicy(c);
    return c;
  };
  browser.newPage = async (opts) => {
    const p = await newPage(opts);
    await watchPolicy(p.context());
    return p;
  };
  return browser;
}

// Opens the main window at a typical laptop size and waits until the stored state has been drawn.
// before(page) runs ahead of the first load, for routes that must be there from the start.
async function openWindow(browser, app, size = { width: 1600, height: 1000 }, before = null) {
  const context = await browser.newContext({ viewport: size, locale: "he-IL" });
  const page = await context.newPage();
  if (before) await before(page);
  const errors = [];
  page.on("pageerror", (e) => errors.push(String(e)));
  await page.goto(app.windowURL || app.url);
  page.errors = errors;
  return page;
}

// Gives the document of the preview frame once it holds the given text.
async function previewText(page, want, ms = 3000) {
  return until(async () => {
    const t = await page.frameLocator("#pvf").locator("body").innerText({ timeout: 500 }).catch(() => "");
    return t.includes(want) ? t : undefined;
  }, ms, "the preview to show " + JSON.stringify(want));
}

// Gives the stored document once the page has no change waiting to be stored: every save it made
// has been acknowledged by the program (app, when given, is one startApp started). The page counts
// on its root element the changes not yet acknowledged (data-pending) and the saves acknowledged
// (data-saved).
async function saved(page, app = null, ms = 10000) {
  await page.waitForFunction(() => (document.documentElement.dataset.pending || "0") === "0", null,
    { timeout: ms, polling: 20 });
  return app ? app.stored() : undefined;
}

// Gives how many times the preview has been drawn (data-drawn on the page's root element).
async function drawn(page) {
  return page.evaluate(() => Number(document.documentElement.dataset.drawn || 0));
}

// Waits until the preview has been drawn again since it had been drawn n times.
async function redrawn(page, n, ms = 10000) {
  await page.waitForFunction((k) => Number(document.documentElement.dataset.drawn || 0) > k, n, { timeout: ms });
}

async function shot(page, name, fullPage = false) {
  fs.mkdirSync(OUT, { recursive: true });
  await page.screenshot({ path: path.join(OUT, name + ".png"), fullPage });
}

// Gives the marks a student makes on page pg of an answer layout (Core.answerLayout), as points in
// millimetres of the sheet: the digits of the student number sid (when the page asks for it) and,
// for each question of the page with bubbles, the bubble answers[question's index] (-1 or none: blank).
function sheetMarks(pg, sid, answers) {
  const marks = [];
  if (pg.sid && sid) for (const [d, ch] of [...sid].entries()) marks.push(pg.sid.cells.find((c) => c.digit === d && c.value === +ch));
  for (const it of pg.items) {
    const a = answers[it.q];
    if (it.bubbles.length && a !== undefined && a >= 0) marks.push(it.bubbles[a]);
  }
  return marks;
}

// Fills marks (from sheetMarks) on blank, a printed page rendered at dpi, as a pen fills a bubble,
// and writes the sheet to out (its type by its name) through ImageMagick.
function markSheet(blank, marks, out, dpi = 150) {
  const px = (v) => (v * dpi / 25.4).toFixed(1);
  const mvg = marks.map((m) => `fill gray(30) circle ${px(m.x)},${px(m.y)} ${px(m.x + 2)},${px(m.y)}`).join("\n");
  execFileSync("/usr/bin/convert", [blank, "-draw", mvg, "-quality", "80", out]);
  return out;
}

// One question of each kind with its answers, which long exams of tests and benchmarks repeat.
const KINDS = [
  { type: "mc", options: ["תשובה ראשונה", "תשובה שנייה", "תשובה שלישית", "תשובה רביעית"], correct: 1 },
  { type: "tf", correct: false },
  { type: "fill", answer: "מילה" },
  { type: "open", lines: 4, answer: "תשובה לדוגמה" },
  { type: "match", pairs: [["אחד", "1"], ["שניים", "2"], ["שלושה", "3"], ["ארבעה", "4"]] },
];

// The main window on the sample exam alone, closed when the test ends: the page, the program and
// the paths the page asked for from then on.
async function sampleWindow(t) {
  const Core = require(path.join(ROOT, "web", "core.js"));
  const ex = Core.sample().exams[0];
  const app = await startApp({ accepted: true, data: { exams: [ex], cur: ex.id, settings: {} } });
  const browser = await launch();
  t.after(async () => { await browser.close(); await app.stop(); });
  const page = await openWindow(browser, app);
  await page.waitForSelector("[data-f=title]");
  const asked = [];
  page.on("request", (r) => asked.push(new URL(r.url()).pathname));
  return { app, page, asked, ex };
}

// Gives the colour (red, green, blue) of a picture's pixels at the given points, the picture
// decoded afresh by the page from its data URI.
function pixelsAt(page, uri, at) {
  return page.evaluate(async ({ uri, at }) => {
    const img = new Image();
    img.src = uri;
    await img.decode();
    const c = document.createElement("canvas");
    c.width = img.naturalWidth;
    c.height = img.naturalHeight;
    c.getContext("2d").drawImage(img, 0, 0);
    return at.map(([x, y]) => Array.from(c.getContext("2d").getImageData(Math.round(x), Math.round(y), 1, 1).data.slice(0, 3)));
  }, { uri, at });
}

module.exports = { KINDS, Texts, startApp, launch, policyViolations, openWindow, previewText, saved, drawn, redrawn, shot,
  sampleWindow, pixelsAt, sheetMarks, markSheet, until, sleep, OUT, ROOT };
