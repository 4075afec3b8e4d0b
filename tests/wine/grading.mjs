// A class graded on the Windows executable under Wine: its page in Linux Chromium prints the
// answer sheets as PDF (the key as printed kept in the data folder under the Wine user's AppData),
// a right answer is mended, and sheets filled by the test (photos and a copier's PDF) are read and
// graded by the grading screen and the libraries the executable carries, with the notice of the
// mended key. The session, kept as it goes under Documents\Tarsilo, is offered again whole after
// the program was started anew, and goes on in the data folder once Windows guards that folder;
// the class list names the students, and the results saved as .xlsx and CSV keep the student
// numbers' leading zeros.
// Usage: node grading.mjs [path of Tarsilo.exe]; exits 77 (skipped) when the executable is missing.
import assert from "node:assert/strict";
import { execFileSync, spawn, spawnSync } from "node:child_process";
import fs from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";

import { api, base, builtFile, relayPdf, sleep, standInEdge, stepper, until, winePrefix } from "./prefix.mjs";

const exe = builtFile("Tarsilo.exe");
const require = createRequire(import.meta.url);
const L = require("../browser/lib.js");
const Core = require("../../web/core.js");
const T = L.Texts;

// A title with a character Windows refuses in file names: the files take the name without it.
const TITLE = "בוחן ח׳1: שברים";
const NAMED = "בוחן ח׳1 שברים";
const mc = (id, correct) => ({ id, type: "mc", text: "שאלה " + id, options: ["א1", "ב1", "ג1", "ד1"], correct, points: 10 });
const exam = Core.exam({ id: "wingrade", title: TITLE, versions: 1, sheet: true, sid: 9,
    questions: [mc("a", 0), mc("b", 1), mc("c", 2), { id: "f", type: "fill", text: "חצי ועוד רבע הם ___", answer: "שלושה רבעים", points: 10 }] });
// Each student's number, name and the bubble marked in each choice question; the last one comes back
// through the copier as a PDF. Graded by the key as mended (b's right answer is then the third).
const STUDENTS = [
    { sid: "012345674", name: "דנה לוי", marks: [0, 1, 2], file: "dana.png", points: 20 },
    { sid: "087654321", name: "יואב כהן", marks: [0, 2, 2], file: "yoav.jpg", points: 30 },
    { sid: "123456782", name: "נועה בר", marks: [1, 2, -1], file: "copier.pdf", points: 10 },
];
const LIBS = ["/lib/core.js", "/lib/grade.js", "/lib/gradework.js", "/lib/gradeview.js", "/lib/pdf.min.mjs", "/lib/pdf.worker.min.mjs", "/lib/exceljs.js"];

// The school's class list as a spreadsheet writes it: the first number as a number, its zero lost.
const WRITE_CLASS = `
import json, sys, openpyxl
wb = openpyxl.Workbook()
for r in json.loads(sys.argv[2]): wb.active.append(r)
wb.save(sys.argv[1])`;
const READ_XLSX = `
import json, sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
print(json.dumps([[[[c.value, c.data_type] for c in r] for r in ws.iter_rows()] for ws in wb.worksheets]))`;

let prefix;
let program;
let browser;
const { step, failed } = stepper(() => (prefix ? prefix.opened() : []));

try {
    let env, home, edge, dataDir, winHome;
    await step("a fresh Wine prefix with a stand-in Edge that leaves the printing to the test", async () => {
        prefix = winePrefix();
        ({ env, home } = prefix);
        edge = standInEdge(prefix, true);
    });

    let exited, token;
    // wrap is put before wine (a command and its arguments).
    const startProgram = async (wrap = []) => {
        program = spawn(wrap[0] || "wine", [...wrap.slice(1), ...(wrap.length ? ["wine"] : []), exe], { env, stdio: "ignore" });
        exited = new Promise((r) => program.on("exit", (code) => r(code)));
        await until("the listener", async () => (await fetch(base + "/alive")).status === 204, 60000);
        token = (await (await fetch(base + "/")).text()).match(/var TOKEN = "([0-9a-f]{48})"/)?.[1];
        assert.ok(token, "the page's token");
    };
    const quitProgram = async () => {
        assert.equal((await api("/api/quit", "{}", token)).status, 200);
        const code = await Promise.race([exited, sleep(10000).then(() => "still running")]);
        assert.equal(code, 0);
        program = undefined;
    };
    await step("starts, accepts the terms and stores the exam through its API", async () => {
        await startProgram();
        assert.equal((await api("/api/accept", "{}", token)).status, 200);
        assert.deepEqual(await api("/api/data", { exams: [exam], cur: exam.id, settings: {} }, token), { status: 200, text: '{"ok":true}\n' });
        const users = path.join(env.WINEPREFIX, "drive_c/users");
        dataDir = fs.readdirSync(users).map((u) => path.join(users, u, "AppData/Roaming/Kelvorin")).find((p) => fs.existsSync(path.join(p, "data.json")));
        assert.ok(dataDir, "data.json under a Wine user's AppData\\Roaming\\Kelvorin");
        winHome = "C:\\users\\" + path.basename(path.dirname(path.dirname(path.dirname(dataDir))));
    });

    let page;
    const served = [];
    const open = async () => {
        page = await L.openWindow(browser, { url: base + "/" }, undefined, async (p) => {
            p.on("response", (r) => served.push([new URL(r.url()).pathname, r.status(), r.headers()["content-type"]]));
        });
        await page.waitForSelector("#grBtn", { timeout: 30000 });
    };
    const docs = path.join(home, "Tarsilo");
    let sheetsPdf;
    await step("the page's PDF of the answer sheets, its key kept in the data folder", async () => {
        browser = await L.launch();
        await open();
        const before = edge.runs().length;
        await page.click("#prBtn");
        await page.uncheck("#prE");
        await page.check("#prS");
        await page.click("#prPdf");
        const args = await until("the hidden browser run", async () => edge.runs().length > before && edge.runs().at(-1), 30000);
        assert.equal(await relayPdf(prefix, edge, args), 0, "Chromium printed");
        await page.waitForSelector("#busy", { state: "hidden", timeout: 60000 });
        sheetsPdf = await until("the PDF", async () => fs.readdirSync(docs).filter((f) => f.endsWith(".pdf")).map((f) => path.join(docs, f))[0], 10000);
        const keysFile = path.join(dataDir, "printedkeys.json");
        const kept = await until("the printed key", async () => JSON.parse(fs.readFileSync(keysFile, "utf8")), 10000);
        const printed = Core.answerLayout(exam, 0);
        assert.deepEqual(kept.keys.map((k) => [k.exam, k.v, k.layout, k.key, k.right]), [[exam.id, 0, printed.layout, printed.key, [0, 1, 2, -1]]]);
    });

    await step("a right answer mended in the editor after printing", async () => {
        const saves = await page.evaluate(() => Number(document.documentElement.dataset.saved || 0));
        await page.check("#qs > .qc:nth-child(2) [data-c='2']");
        await page.waitForFunction((n) => Number(document.documentElement.dataset.saved || 0) > n, saves, { timeout: 10000 });
        await L.saved(page);
        const stored = JSON.parse((await api("/api/state", "{}", token)).text).data.exams[0];
        assert.equal(stored.questions[1].correct, 2);
        assert.equal(Core.answerLayout(Core.exam(stored), 0).layout, Core.answerLayout(exam, 0).layout, "the layout stays");
    });

    const dir = path.join(prefix.tmp, "sheets");
    let files;
    await step("the students' sheets filled on the printed page: photos and a copier's PDF", async () => {
        fs.mkdirSync(dir);
        execFileSync("pdftoppm", ["-r", "150", "-gray", "-png", "-f", "1", "-l", "1", sheetsPdf, path.join(dir, "blank")]);
        const blank = path.join(dir, fs.readdirSync(dir).find((f) => f.endsWith(".png")));
        const pg = Core.answerLayout(exam, 0).pages[0];
        files = STUDENTS.map((s) => {
            const out = path.join(dir, s.file.replace(/\.pdf$/, ".png"));
            L.markSheet(blank, L.sheetMarks(pg, s.sid, s.marks), out);
            return out;
        });
        // The copier's PDF: the filled page as an A4 picture, made by Chromium's own PDF writer.
        const copier = await browser.newPage();
        const png = fs.readFileSync(files[2]).toString("base64");
        await copier.setContent(`<style>@page{size:A4;margin:0}body{margin:0}</style><img style="width:209mm;display:block" src="data:image/png;base64,${png}">`);
        files[2] = path.join(dir, STUDENTS[2].file);
        await copier.pdf({ path: files[2], preferCSSPageSize: true, printBackground: true });
        await copier.close();
        assert.match(execFileSync("pdfinfo", [files[2]], { encoding: "utf8" }), /^Pages:\s+1$/m);
    });

    const results = () => page.evaluate(() => { const s = GradeView.state(); return GradeView.table(s.e, s.s); });
    const bySid = (t) => Object.fromEntries(t.rows.map((r) => [r[t.head.indexOf(T.gradeSid)], r]));
    let table;
    await step("the grading screen reads and grades them by the mended key, and says so", async () => {
        await page.click("#grBtn");
        await page.waitForSelector("#grFiles", { state: "attached" });
        await page.setInputFiles("#grFiles", files);
        await page.waitForSelector('#grStore[data-sheets="3"]', { timeout: 60000 });
        await until("the notice of the mended key", async () => (await page.locator("#grNotes").innerText()).trim() === T.gradeKeyAtOne + "2" + T.gradeKeyNow, 10000);
        assert.equal((await page.locator("#grMsgs").innerText()).trim(), "", "no sheet refused");
        const t = await results();
        const rows = bySid(t);
        assert.deepEqual(Object.keys(rows).sort(), STUDENTS.map((s) => s.sid).sort(), "every student number read");
        for (const s of STUDENTS) {
            const r = rows[s.sid];
            assert.deepEqual([1, 2, 3, 4].map((n) => r[t.head.indexOf(T.gradeQuestion + " " + n)]), [...[0, 2, 2].map((c, k) => (s.marks[k] === c ? 10 : 0)), ""], s.file);
            assert.equal(r[t.head.indexOf(T.gradePoints)], s.points, s.file);
        }
    });

    const sessionFile = path.join(docs, NAMED + " · בדיקה.json");
    const kept = (probe, what) =>
        until(what, async () => {
            const j = JSON.parse(fs.readFileSync(sessionFile, "utf8"));
            return probe(j) ? j : undefined;
        }, 15000);
    await step("the class list, an .xlsx of the school's read in a worker, names the students", async () => {
        const list = path.join(dir, "class.xlsx");
        const rows = [["ת.ז.", "שם", "כיתה"], ...STUDENTS.map((s, k) => [k ? s.sid : Number(s.sid), s.name, "ח׳1"])];
        execFileSync("/usr/bin/python3", ["-c", WRITE_CLASS, list, JSON.stringify(rows)]);
        await page.click("#grClassBtn");
        await page.setInputFiles("#grClassFile", list);
        await page.waitForSelector("#grClassReport[data-done]", { timeout: 30000 });
        assert.deepEqual((await page.locator("#grClassReport").innerText()).split("\n"), [T.classCount + " 3"]);
        const t = await results();
        assert.deepEqual(t.rows.map((r) => [r[t.head.indexOf(T.gradeSid)], r[t.head.indexOf(T.gradeName)]]).sort(), STUDENTS.map((s) => [s.sid, s.name]).sort());
    });

    await step("the session is kept in Documents\\Tarsilo as the teacher types points", async () => {
        assert.equal(await page.locator("#grStore").innerText(), `${T.gradeKept} ${winHome}\\Documents\\Tarsilo\\${NAMED} · בדיקה.json`);
        await page.locator("input[data-typed='3']").fill("7");
        const j = await kept((x) => x.sheets.filter((sh) => sh.name).length === 3 && x.sheets.some((sh) => sh.typed[3] === 7) && x.classList?.length === 3, "the typed points and the names kept");
        assert.equal(j.kind, "tarsilo-grading");
        assert.equal(j.exam, exam.id);
        table = await results();
    });

    await step("the results as .xlsx in Documents\\Tarsilo: numbers and names as text, ungraded empty", async () => {
        await page.click("#grXlsx");
        const saved = await until("the .xlsx", async () => page.locator("#grXlsx").getAttribute("data-path"), 30000);
        assert.equal(saved, `${winHome}\\Documents\\Tarsilo\\${NAMED}.xlsx`);
        const file = path.join(docs, NAMED + ".xlsx");
        const [res, grades] = JSON.parse(execFileSync("/usr/bin/python3", ["-c", READ_XLSX, file], { encoding: "utf8" }));
        const head = res[0].map((c) => c[0]);
        const col = (name) => head.indexOf(name);
        const rows = Object.fromEntries(res.slice(1).map((r) => [r[0][0], r]));
        assert.deepEqual(Object.keys(rows).sort(), STUDENTS.map((s) => s.sid).sort(), "the numbers with their zeros");
        const typed = table.rows.find((r) => r[table.head.indexOf(T.gradeQuestion + " 4")] === 7)[table.head.indexOf(T.gradeSid)];
        for (const s of STUDENTS) {
            const r = rows[s.sid];
            assert.deepEqual([r[0][1], r[col(T.gradeName)]], ["s", [s.name, "s"]], s.sid + " and the name as text");
            const mine = s.sid === typed;
            assert.deepEqual([r[col(T.classClass)][0], r[col(T.gradeQuestion + " 4")][0], r[col(T.gradePoints)][0]],
                ["ח׳1", mine ? 7 : null, s.points + (mine ? 7 : 0)], s.sid);
        }
        assert.deepEqual(grades[0].map((c) => c[0]), [T.gradeSid, T.gradeName, T.gradeGrade]);
        assert.deepEqual(grades.slice(1).map((r) => r[0][1]), ["s", "s", "s"]);
    });

    await step("the results as CSV in Documents\\Tarsilo, the numbers written so that a spreadsheet keeps their zeros", async () => {
        const want = "\uFEFF" + (await page.evaluate(() => GradeView.csv(GradeView.state().e, GradeView.state().s)));
        for (const s of STUDENTS) assert.ok(want.includes(`,="${s.sid}",`), s.sid);
        await page.click("#grCsv");
        const file = path.join(docs, NAMED + ".csv");
        await until("the CSV", async () => fs.readFileSync(file, "utf8") === want, 10000);
    });

    await step("the screen's libraries come from the executable", async () => {
        for (const lib of LIBS) {
            const got = served.filter(([p]) => p === lib);
            assert.ok(got.length > 0, `${lib} was asked for: ${JSON.stringify(served.filter(([p]) => p.startsWith("/lib/")))}`);
            for (const [, status, type] of got) assert.deepEqual([status, type], [200, "text/javascript; charset=utf-8"], lib);
        }
    });

    await step("started anew, with Windows guarding the output folder, the program offers the session, whole", async () => {
        await page.context().close();
        await quitProgram();
        // The folder can be read but not written, as Windows' protection of the Documents folder
        // leaves it to a program it does not know. Wine's server opens the files: the one of the
        // earlier run ends, so that the new one starts under the same rule, and root, who may
        // write anywhere, is made to ask as a teacher's account does.
        spawnSync("wineserver", ["-k"], { env, stdio: "ignore", timeout: 60000 });
        fs.chmodSync(docs, 0o555);
        await startProgram(process.getuid() === 0 ? ["setpriv", "--bounding-set=-dac_override"] : []);
        await open();
        await page.click("#grBtn");
        await page.waitForSelector("#grOffer [data-offer]", { timeout: 15000 });
        assert.equal(await page.locator("#grOffer [data-offer]").count(), 1);
        await page.click("#grOffer [data-offer]");
        await until("the session opened", async () => (await page.evaluate(() => GradeView.state().s.sheets.length)) === 3, 15000);
        assert.deepEqual(await results(), table);
        assert.ok((await page.locator("#grView img.grname").count()) > 0, "the review shows the kept crops");
        // Graded by question, the fill-in question shows every student's kept crop of its box.
        await page.click("#grByqBtn");
        await page.waitForSelector('#grByq[data-byqn="4"]');
        assert.equal(await page.locator("#grByq .grcard").count(), 3);
        await until("every crop drawn", async () => (await page.locator("#grByq .grcard img").evaluateAll((all) => all.filter((i) => i.complete && i.naturalWidth > 0).length)) === 3, 5000);
        await page.click("#grByqBtn");
        assert.deepEqual(page.errors, []);
    });

    await step("the next change goes into the data folder, and the screen says where", async () => {
        await page.locator("input[data-name]").fill("שם חדש");
        const name = `${NAMED} · בדיקה.json`;
        await until("the session in the data folder", async () => JSON.parse(fs.readFileSync(path.join(dataDir, "grading", name), "utf8")).sheets.some((sh) => sh.name === "שם חדש"), 15000);
        await until("the screen to say where", async () => (await page.locator("#grStore").innerText()) === `${T.gradeKeptData} ${winHome}\\AppData\\Roaming\\Kelvorin\\grading\\${name}`, 5000);
        assert.deepEqual(page.errors, []);
    });

    await step("ends with status 0 after /api/quit", async () => {
        await page.context().close();
        await quitProgram();
    });
} catch {
    // reported by step
} finally {
    await browser?.close().catch(() => {});
    if (prefix && fs.existsSync(path.join(prefix.home, "Tarsilo"))) fs.chmodSync(path.join(prefix.home, "Tarsilo"), 0o755);
    if (program) program.kill("SIGKILL");
    prefix?.cleanup();
}
process.exit(failed() ? 1 : 0);
