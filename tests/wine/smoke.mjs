// Smoke test of the Windows executable under Wine: it starts (with its manifest, which the system
// reads before the program runs) on the fixed port, opens its window through the shell and in a
// stand-in Edge at a size fitted to the screen, serves the main page and the JSON endpoints,
// writes its data under the Wine user's AppData and its Word files under Documents, turns away a
// backup file too large to be one unread, and ends on /api/quit.
// Usage: node smoke.mjs [path of Tarsilo.exe]; exits 77 (skipped) when the executable is missing.
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";

import { api, base, builtFile, sleep, stepper, until, winePrefix } from "./prefix.mjs";

const here = path.dirname(new URL(import.meta.url).pathname);
const exe = builtFile("Tarsilo.exe");

let prefix;
let home;
let env;
const openedLines = () => (prefix ? prefix.opened() : []);
let program;
const { step, failed } = stepper(openedLines);

try {
    await step("a fresh Wine prefix", async () => {
        prefix = winePrefix();
        ({ home, env } = prefix);
    });

    let exited;
    await step("starts and listens on 127.0.0.1:47954", async () => {
        program = spawn("wine", [exe], { env, stdio: "ignore" });
        exited = new Promise((r) => program.on("exit", (code) => r(code)));
        await until("the listener", async () => (await fetch(base + "/alive")).status === 204, 60000);
    });

    let token;
    await step("serves the main page with its markers and token", async () => {
        const page = await (await fetch(base + "/")).text();
        assert.match(page, /data-app="Kelvorin"/);
        assert.match(page, /data-version="1\.0\.0"/);
        token = page.match(/var TOKEN = "([0-9a-f]+)"/)?.[1];
        assert.equal(token?.length, 48, "token of 48 hex digits");
    });

    await step("opens its window through the shell (no Edge in Wine)", async () => {
        await until("the window", async () => openedLines().includes(base + "/"), 15000);
    });

    await step("a second start opens another window on the running copy and ends", async () => {
        const second = spawn("wine", [exe], { env, stdio: "ignore" });
        const code = await Promise.race([new Promise((r) => second.on("exit", r)), sleep(30000).then(() => "still running")]);
        if (code === "still running") second.kill("SIGKILL");
        assert.equal(code, 0);
        await until("the second window", async () => openedLines().filter((l) => l === base + "/").length === 2, 15000);
        const page = await (await fetch(base + "/")).text();
        assert.ok(page.includes(`var TOKEN = "${token}"`), "the first copy still serves");
    });

    await step("a backup file past the page's limit is refused by its size, unread", async () => {
        // Sparse, 400 MB long: read whole it would take the program's memory with it.
        const big = path.join(home, "ענק.pellid");
        fs.writeFileSync(big, '{"exams":[');
        fs.truncateSync(big, 400 * 1024 * 1024);
        // The process Wine starts is the program itself (its name is Tarsilo.exe), so its peak is the program's.
        const peak = () => Number(/VmHWM:\s+(\d+)/.exec(fs.readFileSync(`/proc/${program.pid}/status`, "utf8"))[1]) * 1024;
        const before = peak();
        const windows = openedLines().length;
        // Wine's drive Z: is the Linux root.
        const second = spawn("wine", [exe, "Z:" + big.replace(/\//g, "\\")], { env, stdio: "ignore" });
        const code = await Promise.race([new Promise((r) => second.on("exit", r)), sleep(30000).then(() => "still running")]);
        if (code === "still running") second.kill("SIGKILL");
        assert.equal(code, 0);
        const url = await until("the window for the file", async () => openedLines().slice(windows).find((l) => l.startsWith(base + "/?file=")), 15000);
        const id = new URL(url).searchParams.get("file");
        assert.match(id, /^[0-9a-f]{20}$/, url);
        const r = await api("/api/argfile", { id }, token);
        assert.notEqual(r.status, 200, r.text);
        assert.equal(JSON.parse(r.text).error, "לא נמצא");
        assert.ok(peak() - before < 64 * 1024 * 1024, `the file was not read: the peak grew by ${peak() - before} bytes`);
        fs.rmSync(big);
    });

    await step("answers /api/ping with the token only", async () => {
        assert.deepEqual(await api("/api/ping", "{}", token), { status: 200, text: '{"ok":true}\n' });
        assert.equal((await api("/api/ping", "{}")).status, 403);
        assert.equal((await api("/api/ping", "{}", "0".repeat(48))).status, 403);
    });

    await step("stores data.json under AppData\\Roaming\\Kelvorin byte for byte", async () => {
        const doc = '{"exams":[{"id":"e1","title":"מבחן בגאוגרפיה","qs":[ 1, 2.50 ,"\\u05d0"]}],\n "cur":"e1"}';
        assert.deepEqual(await api("/api/data", doc, token), { status: 200, text: '{"ok":true}\n' });
        const users = path.join(env.WINEPREFIX, "drive_c/users");
        const stored = fs
            .readdirSync(users)
            .map((u) => path.join(users, u, "AppData/Roaming/Kelvorin/data.json"))
            .find((p) => fs.existsSync(p));
        assert.ok(stored, "data.json under a Wine user's AppData\\Roaming\\Kelvorin");
        assert.equal(fs.readFileSync(stored).toString("hex"), Buffer.from(doc).toString("hex"));
        assert.ok(!fs.existsSync(stored + ".tmp"), "no temporary file left");
        const state = JSON.parse((await api("/api/state", "{}", token)).text);
        assert.deepEqual(state.data, JSON.parse(doc), "the stored document reads back");
        assert.match(state.docs, /^C:\\users\\[^\\]+\\Documents\\Tarsilo$/, "the output folder under Documents");
    });

    await step("keeps a grading session in Documents\\Tarsilo, replaces it and finds it again", async () => {
        const data = (n) => ({ kind: "tarsilo-grading", exam: "e1", session: "0123456789ab", saved: n, title: "בוחן", sheets: [], crops: {} });
        const first = await api("/api/gradingsave", { exam: "e1", session: "0123456789ab", title: "בוחן", file: "", where: "", data: data(1) }, token);
        assert.equal(first.status, 200, first.text);
        const r = JSON.parse(first.text);
        assert.deepEqual([r.where, r.file], ["out", "בוחן · בדיקה.json"]);
        const again = await api("/api/gradingsave", { exam: "e1", session: "0123456789ab", title: "בוחן", file: r.file, where: "out", data: data(2) }, token);
        assert.equal(JSON.parse(again.text).file, r.file, again.text);
        assert.equal(JSON.parse(fs.readFileSync(path.join(home, "Tarsilo", r.file), "utf8")).saved, 2);
        const list = JSON.parse((await api("/api/gradings", { exam: "e1" }, token)).text);
        assert.deepEqual(list.sessions.map((x) => [x.file, x.saved]), [[r.file, 2]]);
    });

    await step("saves a Word file into Documents\\Tarsilo and opens it", async () => {
        const body = { name: "מבחן", doc: { title: "מבחן", blocks: [{ t: "p", runs: [{ text: "שלום" }] }] } };
        for (const want of ["מבחן.docx", "מבחן (2).docx"]) {
            const r = await api("/api/docx", body, token);
            assert.equal(r.status, 200, r.text);
            const saved = JSON.parse(r.text).path;
            assert.ok(saved.endsWith("\\Tarsilo\\" + want), `Windows path ${saved}`);
            // Wine's Documents is the Linux home.
            const file = path.join(home, "Tarsilo", want);
            const bytes = fs.readFileSync(file);
            assert.equal(bytes.subarray(0, 4).toString("latin1"), "PK\x03\x04", "a ZIP package");
            assert.ok(bytes.includes("word/document.xml"), "with its main part");
        }
        const shown = (l) => decodeURIComponent(l).endsWith("/Tarsilo/מבחן.docx");
        await until("the Word file handed to the shell", async () => openedLines().some(shown), 15000);
    });

    await step("refuses a PDF when Edge is missing, with its own message", async () => {
        const r = await api("/api/pdf", { name: "x", data: {}, parts: [] }, token);
        assert.equal(r.status, 400);
        assert.match(JSON.parse(r.text).error, /^לשמירה כ-PDF צריך את הדפדפן Edge/);
    });

    // From here on a stand-in Edge is installed where Edge lives; it records its arguments as the
    // C runtime split them from the command line, so they show the quoting as Windows reads it.
    const edgeDir = path.join(env.WINEPREFIX, "drive_c/Program Files/Microsoft/Edge/Application");
    const runs = () =>
        fs.existsSync(path.join(edgeDir, "runs.log"))
            ? fs.readFileSync(path.join(edgeDir, "runs.log"), "utf8").split("--end--\n").filter(Boolean).map((r) => r.split("\n").slice(0, -1))
            : [];
    const users = path.join(env.WINEPREFIX, "drive_c/users");
    const user = fs.readdirSync(users).find((u) => u !== "Public");
    const winHome = `C:\\users\\${user}`;
    await step("a stand-in Edge under Program Files", async () => {
        fs.mkdirSync(edgeDir, { recursive: true });
        const cc = spawnSync("x86_64-w64-mingw32-gcc", ["-municode", "-O1", "-s", "-o", path.join(edgeDir, "msedge.exe"), path.join(here, "edge_standin.c")], { stdio: "inherit" });
        assert.equal(cc.status, 0, "the stand-in compiles");
    });

    await step("makes a PDF through the hidden browser run and opens it", async () => {
        const r = await api("/api/pdf", { name: "מבחן סוף", data: { exam: 1 }, parts: [] }, token);
        assert.equal(r.status, 200, r.text);
        const saved = JSON.parse(r.text).path;
        assert.equal(saved, `${winHome}\\Documents\\Tarsilo\\מבחן סוף.pdf`);
        const file = path.join(home, "Tarsilo", "מבחן סוף.pdf");
        assert.equal(fs.readFileSync(file).subarray(0, 5).toString("latin1"), "%PDF-");
        // The browser writes to a temporary name of the program's own, moved away once whole.
        assert.deepEqual(fs.readdirSync(path.join(home, "Tarsilo")).filter((n) => n.startsWith(".tarsilo-")), [], "the temporary file was moved");
        const args = runs().at(-1);
        assert.equal(args.length, 9, args.join(" | "));
        assert.deepEqual(args.slice(0, 7), [
            "--headless=new",
            "--disable-gpu",
            "--no-first-run",
            "--no-pdf-header-footer",
            `--user-data-dir=${winHome}\\AppData\\Local\\Kelvorin\\print`,
            "--run-all-compositor-stages-before-draw",
            "--virtual-time-budget=8000",
        ]);
        assert.match(args[7], /^--print-to-pdf=C:\\users\\[^\\]+\\Documents\\Tarsilo\\\.tarsilo-[0-9a-f]{20}\.pdf\.part$/);
        assert.match(args[8], /^http:\/\/127\.0\.0\.1:47954\/kit\?job=[0-9a-f]+$/);
        const shown = (l) => decodeURIComponent(l).endsWith("/Tarsilo/מבחן סוף.pdf");
        await until("the PDF handed to the shell", async () => openedLines().some(shown), 15000);
    });

    await step("opens a print window in Edge's application mode", async () => {
        const before = runs().length;
        assert.equal((await api("/api/print", { data: { exam: 1 }, parts: [] }, token)).status, 200);
        const args = await until("the print window", async () => runs().length > before && runs().at(-1), 15000);
        assert.equal(args.length, 11, args.join(" | "));
        assert.match(args[0], /^--app=http:\/\/127\.0\.0\.1:47954\/kit\?auto=1&job=[0-9a-f]+$/);
        assert.deepEqual(args.slice(1), [
            `--user-data-dir=${winHome}\\AppData\\Local\\Kelvorin\\window`,
            "--no-first-run",
            "--no-default-browser-check",
            "--disable-features=Translate",
            "--autoplay-policy=no-user-gesture-required",
            "--disable-background-timer-throttling",
            "--disable-renderer-backgrounding",
            "--disable-backgrounding-occluded-windows",
            // At most 1000 x 800, fitted to nine tenths of the work area and centred: Wine without
            // a display has a screen of 1024 x 768 at 100 %.
            "--window-size=921,691",
            "--window-position=51,38",
        ]);
    });

    await step("opens https links in the default browser", async () => {
        assert.equal((await api("/api/link", { url: "https://example.org/a?b=1&c=2" }, token)).status, 200);
        await until("the link", async () => openedLines().includes("https://example.org/a?b=1&c=2"), 15000);
    });

    await step("ends with status 0 after /api/quit and frees the port", async () => {
        assert.deepEqual(await api("/api/quit", "{}", token), { status: 200, text: '{"ok":true}\n' });
        const code = await Promise.race([exited, sleep(10000).then(() => "still running")]);
        assert.equal(code, 0);
        await assert.rejects(fetch(base + "/alive", { signal: AbortSignal.timeout(2000) }));
        program = undefined;
    });
} catch {
    // reported by step
} finally {
    if (program) program.kill("SIGKILL");
    prefix?.cleanup();
}
process.exit(failed() ? 1 : 0);
