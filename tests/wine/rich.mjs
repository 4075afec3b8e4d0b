// A teacher's exam with pictures and a formula on the Windows executable under Wine: stored
// through its API, shown by its own embedded page in Linux Chromium (the pictures loaded, the
// formula typeset by the MathJax it carries), written to Word by the page's own Word action, laid
// out on A4 pages in the print window it opens, and saved as PDF through its hidden browser run,
// with Chromium printing in Edge's place.
// Usage: node rich.mjs [path of Tarsilo.exe]; exits 77 (skipped) when the executable is missing.
// What it saw is left in wine-out beside the executable: the window, the print page, the PDF and
// the Word file, and both drawn as PNG.
import assert from "node:assert/strict";
import { execFileSync, spawn, spawnSync } from "node:child_process";
import fs from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";
import zlib from "node:zlib";

import { api, base, builtFile, sleep, stepper, until, winePrefix } from "./prefix.mjs";

const here = path.dirname(new URL(import.meta.url).pathname);
const exe = builtFile("Tarsilo.exe");
const require = createRequire(import.meta.url);
const L = require("../browser/lib.js");
const Core = require("../../web/core.js");

const out = path.join(path.dirname(exe), "wine-out");

// A PNG of w × h pixels, white, on which draw(dot) paints with dot(x, y, [r, g, b]).
function png(w, h, draw) {
    const px = Buffer.alloc(w * h * 3, 255);
    draw((x, y, c) => {
        x = Math.round(x);
        y = Math.round(y);
        if (x >= 0 && y >= 0 && x < w && y < h) px.set(c, (y * w + x) * 3);
    });
    const rows = Buffer.alloc(h * (w * 3 + 1));
    for (let y = 0; y < h; y++) px.copy(rows, y * (w * 3 + 1) + 1, y * w * 3, (y + 1) * w * 3);
    const chunk = (type, data) => {
        const len = Buffer.alloc(4);
        len.writeUInt32BE(data.length);
        const body = Buffer.concat([Buffer.from(type, "latin1"), data]);
        const crc = Buffer.alloc(4);
        crc.writeUInt32BE(zlib.crc32(body));
        return Buffer.concat([len, body, crc]);
    };
    const head = Buffer.alloc(13);
    head.writeUInt32BE(w, 0);
    head.writeUInt32BE(h, 4);
    head.set([8, 2, 0, 0, 0], 8);
    const bytes = Buffer.concat([Buffer.from("\x89PNG\r\n\x1a\n", "latin1"), chunk("IHDR", head), chunk("IDAT", zlib.deflateSync(rows)), chunk("IEND", Buffer.alloc(0))]);
    return { w, h, bytes, uri: "data:image/png;base64," + bytes.toString("base64") };
}

const line = (dot, x0, y0, x1, y1, c, thick = 2) => {
    const steps = Math.max(Math.abs(x1 - x0), Math.abs(y1 - y0), 1);
    for (let s = 0; s <= steps; s++)
        for (let t = 0; t < thick; t++) dot(x0 + ((x1 - x0) * s) / steps + t, y0 + ((y1 - y0) * s) / steps + t, c);
};
const BLUE = [16, 64, 192], RED = [192, 16, 16], GREEN = [40, 150, 60], GREY = [150, 150, 150];

// A right triangle with its right-angle mark: the geometry question's diagram.
const triangle = png(240, 160, (dot) => {
    line(dot, 30, 130, 210, 130, BLUE, 3);
    line(dot, 30, 130, 30, 25, BLUE, 3);
    line(dot, 30, 25, 210, 130, BLUE, 3);
    line(dot, 30, 112, 48, 112, RED);
    line(dot, 48, 112, 48, 130, RED);
});
// Land in the sea, a river and a city: the geography question's map.
const map = png(320, 200, (dot) => {
    for (let y = 0; y < 200; y++)
        for (let x = 0; x < 320; x++) {
            const land = ((x - 170) / 120) ** 2 + ((y - 100) / 75) ** 2 < 1;
            dot(x, y, land ? [200, 220, 150] : [150, 190, 235]);
        }
    for (let x = 60; x < 250; x++) dot(x, 100 + 20 * Math.sin(x / 25), BLUE);
    for (let y = 80; y < 90; y++) line(dot, 200, y, 210, y, RED, 1);
});
// Four small graphs, one rising: the options of the multiple-choice question.
const graphs = [
    (x) => x,
    (x) => -x,
    (x) => 0.6 * x * x - 20,
    () => 12,
].map((f, k) =>
    png(80, 60, (dot) => {
        line(dot, 0, 30, 79, 30, GREY, 1);
        line(dot, 40, 0, 40, 59, GREY, 1);
        for (let x = -40; x < 40; x += 0.25) dot(40 + x, 30 - f(x / 2), [GREEN, RED, BLUE, [120, 60, 20]][k]);
    }),
);

const TITLE = "גאומטריה וגאוגרפיה";
const FORMULA = "\\frac{3}{4}";
const exam = Core.exam({
    id: "geo",
    title: TITLE,
    updated: 9000,
    questions: [
        { id: "g1", type: "open", text: `בשרטוט משולש ישר זווית. היחס בין הניצבים הוא $${FORMULA}$. מה היחס בין הניצב הקצר ליתר?`, points: 40, img: triangle.uri, imgw: 60, rich: true },
        { id: "g2", type: "open", text: "במפה מסומנת עיר על גדת הנהר. מה שמה?", points: 30, img: map.uri, imgw: 100 },
        { id: "g3", type: "mc", text: "איזה גרף מתאר פונקציה עולה?", points: 30, options: ["", "", "", ""], oimg: graphs.map((g) => g.uri), correct: 0 },
    ],
});
// Pictures are 500 pt × imgw % wide, an option's at most 120 pt, the height by the picture's sides.
const EMU = 12700;
const extent = (pic, wPt) => [wPt * EMU, Math.round((wPt * pic.h) / pic.w) * EMU];
const wantDrawings = [extent(triangle, 300), extent(map, 500), ...graphs.map((g) => extent(g, 120))];

const READ_DOCX = `
import sys, json, zipfile, docx
z = zipfile.ZipFile(sys.argv[1])
d = docx.Document(sys.argv[1])
print(json.dumps({
  "media": {n: z.read(n).hex() for n in z.namelist() if n.startswith("word/media/")},
  "xml": z.read("word/document.xml").decode(),
  "shapes": [[s.width, s.height] for s in d.inline_shapes],
  "text": "\\n".join(p.text for p in d.paragraphs),
}))`;

let prefix;
let program;
let browser;
const { step, failed } = stepper(() => (prefix ? prefix.opened() : []));

try {
    fs.rmSync(out, { recursive: true, force: true });
    fs.mkdirSync(out, { recursive: true });
    let env, home, edgeDir;
    await step("a fresh Wine prefix with a stand-in Edge that leaves the printing to the test", async () => {
        prefix = winePrefix();
        ({ env, home } = prefix);
        edgeDir = path.join(env.WINEPREFIX, "drive_c/Program Files/Microsoft/Edge/Application");
        fs.mkdirSync(edgeDir, { recursive: true });
        const cc = spawnSync("x86_64-w64-mingw32-gcc", ["-municode", "-O1", "-s", "-o", path.join(edgeDir, "msedge.exe"), path.join(here, "edge_standin.c")], { stdio: "inherit" });
        assert.equal(cc.status, 0, "the stand-in compiles");
        fs.writeFileSync(path.join(edgeDir, "relay"), "");
    });

    let exited, token;
    await step("starts, accepts the terms and stores the exam through its API", async () => {
        program = spawn("wine", [exe], { env, stdio: "ignore" });
        exited = new Promise((r) => program.on("exit", (code) => r(code)));
        await until("the listener", async () => (await fetch(base + "/alive")).status === 204, 60000);
        token = (await (await fetch(base + "/")).text()).match(/var TOKEN = "([0-9a-f]{48})"/)?.[1];
        assert.ok(token, "the page's token");
        assert.equal((await api("/api/accept", "{}", token)).status, 200);
        const doc = { exams: [exam], cur: "geo", settings: {} };
        assert.deepEqual(await api("/api/data", doc, token), { status: 200, text: '{"ok":true}\n' });
        const state = JSON.parse((await api("/api/state", "{}", token)).text);
        assert.deepEqual(state.data.exams[0].questions[2].oimg, graphs.map((g) => g.uri), "the option pictures read back");
    });

    let page;
    const served = [];
    await step("its page in Chromium shows the pictures and the typeset formula", async () => {
        browser = await L.launch();
        page = await L.openWindow(browser, { url: base + "/" }, undefined, async (p) => {
            p.on("response", (r) => served.push([new URL(r.url()).pathname, r.status()]));
        });
        await page.waitForSelector('[data-q="g3"]', { timeout: 30000 });
        const frame = page.frameLocator("#pvf");
        await frame.locator(".fx.done mjx-container").first().waitFor({ timeout: 30000 });
        assert.ok(served.some(([p, s]) => p === "/lib/tex-chtml.js" && s === 200), "MathJax from the executable: " + JSON.stringify(served));
        // Every picture of the sheet, loaded: the question's two at their sizes, then the four options.
        const pics = await until("the pictures to load", async () => {
            const got = await frame.locator(".qi img, img.oi").evaluateAll((all) => all.map((i) => [i.className, i.complete, i.naturalWidth, i.naturalHeight]));
            return got.length === 6 && got.every((g) => g[1] && g[2] > 0) ? got : undefined;
        }, 15000);
        assert.deepEqual(pics, [["", true, 240, 160], ["", true, 320, 200], ...graphs.map(() => ["oi", true, 80, 60])]);
        const fx = frame.locator(".fx.done");
        assert.equal(await fx.count(), 1);
        assert.equal(await frame.locator(".fx.bad").count(), 0, "no formula refused");
        assert.ok((await fx.locator("mjx-c").count()) > 0, "the formula is drawn in its glyphs");
        const text = await frame.locator("body").innerText();
        assert.ok(text.includes("היחס בין הניצבים"), "the question's text");
        assert.ok(!text.includes(FORMULA) && !text.includes("$"), "no formula source left on the sheet");
        await page.screenshot({ path: path.join(out, "rich-window.png") });
        await frame.locator("img.oi").last().scrollIntoViewIfNeeded();
        await page.locator("#pvf").screenshot({ path: path.join(out, "rich-preview-options.png") });
        assert.deepEqual(page.errors, []);
    });

    await step("the page's Word action writes the pictures and the formula into Documents\\Tarsilo", async () => {
        await page.click("#wordBtn");
        await page.click("#wdGo");
        const file = path.join(home, "Tarsilo", TITLE + ".docx");
        await until("the Word file", async () => fs.existsSync(file), 30000);
        await page.waitForSelector("#busy", { state: "hidden", timeout: 30000 });
        fs.copyFileSync(file, path.join(out, "rich.docx"));
        const got = JSON.parse(execFileSync("/usr/bin/python3", ["-c", READ_DOCX, file], { encoding: "utf8", maxBuffer: 1 << 26 }));
        const media = Object.values(got.media).map((h) => Buffer.from(h, "hex"));
        assert.equal(media.length, 7, "six pictures and the formula: " + Object.keys(got.media));
        for (const pic of [triangle, map, ...graphs]) assert.ok(media.some((m) => m.equals(pic.bytes)), `the ${pic.w}×${pic.h} picture as it was given`);
        const formula = media.find((m) => ![triangle, map, ...graphs].some((p) => p.bytes.equals(m)));
        assert.equal(formula.subarray(0, 8).toString("latin1"), "\x89PNG\r\n\x1a\n", "the formula as a PNG");
        // Every drawing in the order of the sheet, with its alternative text; python-docx reads the same.
        const all = [...got.xml.matchAll(/<wp:extent cx="(\d+)" cy="(\d+)"\/><wp:docPr [^>]*?(?:descr="([^"]*)")?\/>/g)];
        assert.deepEqual(got.shapes, all.map((m) => [+m[1], +m[2]]), "python-docx reads the drawings");
        const alts = all.filter((m) => m[3] !== undefined);
        assert.deepEqual(alts.map((m) => m[3]), [FORMULA], "one drawing with the formula's source as alternative text");
        assert.ok(+alts[0][1] > 0 && +alts[0][2] > 0);
        assert.deepEqual(all.filter((m) => m[3] === undefined).map((m) => [+m[1], +m[2]]), wantDrawings, "the pictures' sizes in EMU");
        assert.ok(got.text.includes("היחס בין הניצבים") && !got.text.includes(FORMULA), "the text with the formula drawn, not spelt");
        // LibreOffice, as a teacher without Word opens it, draws every picture.
        const lo = path.join(prefix.tmp, "lo");
        execFileSync("soffice", ["-env:UserInstallation=file://" + path.join(lo, "profile"), "--headless", "--convert-to", "pdf", "--outdir", lo, file],
            { stdio: "ignore", timeout: 180000, env: { ...process.env, HOME: lo } });
        const drawn = path.join(lo, TITLE + ".pdf");
        const imgs = execFileSync("pdfimages", ["-list", drawn], { encoding: "utf8" }).trim().split("\n").slice(2);
        // The formula's transparency comes as a mask of its own.
        assert.equal(imgs.filter((l) => l.trim().split(/\s+/)[2] === "image").length, 7, "LibreOffice draws the six pictures and the formula:\n" + imgs.join("\n"));
        execFileSync("pdftoppm", ["-png", "-r", "60", drawn, path.join(out, "rich-word")]);
        await until("the Word file handed to the shell", async () => prefix.opened().some((l) => decodeURIComponent(l).endsWith(`/Tarsilo/${TITLE}.docx`)), 15000);
    });

    // Edge does not run under Wine. The executable still runs its hidden browser as it does on
    // Windows; the stand-in hands the run over, and Linux Chromium prints the page the Windows
    // server gives it, with the same switches, to the file the program made for it.
    const runs = () =>
        fs.existsSync(path.join(edgeDir, "runs.log"))
            ? fs.readFileSync(path.join(edgeDir, "runs.log"), "utf8").split("--end--\n").filter(Boolean).map((r) => r.split("\n").slice(0, -1))
            : [];
    await step("the page's print window lays out its pages once the pictures and the formula are in", async () => {
        const before = runs().length;
        await page.click("#prBtn");
        await page.click("#prGo");
        const args = await until("the print window", async () => runs().length > before && runs().at(-1), 30000);
        const url = /^--app=(http:\/\/127\.0\.0\.1:47954\/kit\?auto=1&job=[0-9a-f]+)$/.exec(args[0])?.[1];
        assert.ok(url, args.join(" | "));
        // The print dialog is recorded, not opened; the page asks for it only once it is ready.
        const context = await browser.newContext({ viewport: { width: 900, height: 1000 }, locale: "he-IL" });
        await context.addInitScript(() => {
            window.__printed = 0;
            window.print = () => window.__printed++;
        });
        const kit = await context.newPage();
        const errors = [];
        kit.on("pageerror", (e) => errors.push(String(e)));
        await kit.goto(url);
        await until("the print dialog", async () => (await kit.evaluate(() => window.__printed)) === 1, 30000);
        // A question cut between pages shows through a window on each, so a picture may be there
        // twice, clipped away on one page: what counts is what the windows show, and that whole.
        const pics = await kit.$$eval(".sp img", (all) =>
            all.flatMap((i) => {
                const r = i.getBoundingClientRect(), sl = i.closest(".sl"), sp = i.closest(".sp").getBoundingClientRect();
                const w = sl ? sl.getBoundingClientRect() : sp;
                if (r.bottom <= w.top || r.top >= w.bottom) return [];
                const whole = r.top >= w.top - 0.5 && r.bottom <= w.bottom + 0.5 && r.top >= sp.top && r.bottom <= sp.bottom;
                return [[i.complete, i.naturalWidth, i.naturalHeight, whole]];
            }),
        );
        assert.deepEqual(pics, [[true, 240, 160, true], [true, 320, 200, true], ...graphs.map(() => [true, 80, 60, true])]);
        assert.equal(await kit.locator(".sp .fx.done mjx-container").count(), 1, "the formula typeset");
        assert.deepEqual(await kit.$$eval(".sp .pl span:last-child", (s) => s.map((x) => x.textContent)), ["עמוד 1 מתוך 2", "עמוד 2 מתוך 2"]);
        assert.equal(await kit.$$eval(".pg", (p) => p.length), 0, "no sheet is left outside its pages");
        await kit.emulateMedia({ media: "print" });
        await kit.screenshot({ path: path.join(out, "rich-print.png"), fullPage: true });
        assert.deepEqual(errors, []);
        await context.close();
    });

    const unixPath = (win) => execFileSync("winepath", ["-u", win], { env, encoding: "utf8" }).trim();
    await step("the page's PDF holds the pictures and the formula drawn", async () => {
        const before = runs().length;
        await page.click("#prBtn");
        await page.click("#prPdf");
        const args = await until("the hidden browser run", async () => runs().length > before && runs().at(-1), 30000);
        const chromiumArgs = args.map((a) => {
            const m = /^(--user-data-dir=|--print-to-pdf=)(.*)$/.exec(a);
            return m ? m[1] + unixPath(m[2]) : a;
        });
        if (process.getuid() === 0) chromiumArgs.unshift("--no-sandbox");
        const chromium = spawn("/usr/bin/chromium", chromiumArgs, { env: { ...env, HOME: path.join(prefix.tmp, "chromium") }, stdio: "ignore", timeout: 100000 });
        const printed = await new Promise((r) => chromium.on("exit", (code) => r(code)));
        fs.writeFileSync(path.join(edgeDir, "relayed"), "");
        assert.equal(printed, 0, "Chromium printed");
        await page.waitForSelector("#busy", { state: "hidden", timeout: 60000 });
        const file = path.join(home, "Tarsilo", TITLE + ".pdf");
        assert.ok(fs.existsSync(file), "the PDF under its exam's name: " + fs.readdirSync(path.join(home, "Tarsilo")));
        fs.copyFileSync(file, path.join(out, "rich.pdf"));
        const list = execFileSync("pdfimages", ["-list", file], { encoding: "utf8" }).trim().split("\n").slice(2);
        const sizes = list.map((l) => l.trim().split(/\s+/)).filter((c) => c[2] === "image").map((c) => `${c[3]}×${c[4]}`);
        assert.deepEqual(sizes.sort(), ["240×160", "320×200", "80×60", "80×60", "80×60", "80×60"].sort(), list.join("\n"));
        const text = execFileSync("pdftotext", [file, "-"], { encoding: "utf8" });
        assert.ok(text.includes("הניצבים") && text.includes("הנהר"), "the questions' text");
        assert.ok(!text.includes("frac") && !text.includes("$"), "the formula is typeset, not its source");
        execFileSync("pdftoppm", ["-png", "-r", "60", file, path.join(out, "rich-pdf")]);
        await until("the PDF handed to the shell", async () => prefix.opened().some((l) => decodeURIComponent(l).endsWith(`/Tarsilo/${TITLE}.pdf`)), 15000);
        assert.deepEqual(page.errors, []);
    });

    await step("ends with status 0 after /api/quit", async () => {
        assert.equal((await api("/api/quit", "{}", token)).status, 200);
        const code = await Promise.race([exited, sleep(10000).then(() => "still running")]);
        assert.equal(code, 0);
        program = undefined;
    });
} catch {
    // reported by step
} finally {
    await browser?.close().catch(() => {});
    if (program) program.kill("SIGKILL");
    prefix?.cleanup();
}
process.exit(failed() ? 1 : 0);
