// The Windows executable under Wine with its files in the data folder and the output folder past
// 260 characters, as a Documents folder moved into OneDrive under a long school name gets. Wine's
// own shell cannot name a known folder past 260 characters (and sets AppData from it), so AppData
// and Documents stop just short of that and everything the program keeps in them goes past: saves,
// the day's backup, the backups list and its trimming, Word, PDF and backup files, leftover part
// files swept, a double-clicked backup file read back; and writes that Windows or the disk refuse say why.
// Usage: node longpath.mjs [path of Tarsilo.exe]; exits 77 (skipped) when the executable is missing.
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";

import { api, base, builtFile, sleep, stepper, until, winePrefix } from "./prefix.mjs";

const here = path.dirname(new URL(import.meta.url).pathname);
const exe = builtFile("Tarsilo.exe");

const BLOCKED = "Windows חוסם כתיבה לתיקייה הזאת (גישה מבוקרת לתיקיות). אפשר לאפשר ל-Tarsilo גישה ב'אבטחת Windows'.";
const DOCX_FAILED = "שמירת קובץ ה-Word לא הצליחה";

// Gives the names of a chain of folders, Hebrew among them, that makes "C:\\" and them length
// characters long.
function deep(lead, length) {
    const names = [lead];
    for (let i = 0; 3 + names.join("\\").length < length; i++) names.push(`תיקייה ארוכה מאוד של בית הספר ${i}`);
    const over = 3 + names.join("\\").length - length;
    names[names.length - 1] = names.at(-1).slice(0, names.at(-1).length - over - 1) + "x";
    return names;
}

let prefix;
let program;
const openedLines = () => (prefix ? prefix.opened() : []);
const { step, failed } = stepper(openedLines);

function startProgram(env, wrap = []) {
    const cmd = wrap.length ? wrap[0] : "wine";
    const p = spawn(cmd, [...wrap.slice(1), ...(wrap.length ? ["wine"] : []), exe], { env, stdio: "ignore" });
    p.exited = new Promise((r) => p.on("exit", (code) => r(code)));
    return p;
}

async function quit(token) {
    assert.equal((await api("/api/quit", "{}", token)).status, 200);
    assert.equal(await Promise.race([program.exited, sleep(15000).then(() => "still running")]), 0);
    program = undefined;
}

try {
    let env, drive, dataWin, dataLinux, docsWin, docsLinux;
    await step("a fresh Wine prefix with AppData and Documents of 250 characters", async () => {
        prefix = winePrefix();
        // Wine reads the environment in the locale's character set: Hebrew needs UTF-8.
        env = { ...prefix.env, LANG: "C.UTF-8" };
        drive = path.join(env.WINEPREFIX, "drive_c");
        const roaming = deep("Roaming", 250), documents = deep("Documents", 250);
        dataWin = "C:\\" + roaming.join("\\");
        docsWin = "C:\\" + documents.join("\\");
        dataLinux = path.join(drive, ...roaming, "Kelvorin");
        docsLinux = path.join(drive, ...documents, "Tarsilo");
        assert.deepEqual([dataWin.length, docsWin.length], [250, 250]);
        fs.mkdirSync(path.join(drive, ...roaming), { recursive: true });
        fs.mkdirSync(path.join(drive, ...documents), { recursive: true });
        // Moved known folders are kept in the user's shell folders.
        const key = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
        for (const [name, value] of [["AppData", dataWin], ["Personal", docsWin]]) {
            const add = spawnSync("wine", ["reg", "add", key, "/v", name, "/t", "REG_SZ", "/d", value, "/f"],
                { env, stdio: "ignore", timeout: 60000 });
            assert.equal(add.status, 0);
        }
        spawnSync("wineserver", ["-w"], { env, stdio: "ignore", timeout: 60000 });
    });

    // Backups of 45 earlier days, and a part file a killed Word save left in the output folder.
    const days = Array.from({ length: 45 }, (_, i) => new Date(Date.UTC(2019, 0, 1 + i)).toISOString().slice(0, 10));
    const leftover = ".tarsilo-0123456789abcdef0123.docx.part";
    await step("earlier backups and a leftover part file", async () => {
        fs.mkdirSync(path.join(dataLinux, "backups"), { recursive: true });
        for (const d of days) fs.writeFileSync(path.join(dataLinux, "backups", `data-${d}.json`), `{"day":"${d}"}`);
        fs.mkdirSync(docsLinux, { recursive: true });
        fs.writeFileSync(path.join(docsLinux, leftover), "torn");
    });

    let token;
    await step("starts and serves", async () => {
        program = startProgram(env);
        await until("the listener", async () => (await fetch(base + "/alive")).status === 204, 60000);
        token = (await (await fetch(base + "/")).text()).match(/var TOKEN = "([0-9a-f]+)"/)?.[1];
        assert.equal(token?.length, 48);
        const state = JSON.parse((await api("/api/state", "{}", token)).text);
        assert.equal(state.docs, docsWin + "\\Tarsilo", "the output folder under the moved Documents");
    });

    const doc = '{"exams":[{"id":"e1","title":"מבחן עמוק"}],"cur":"e1"}';
    await step("stores data.json, keeps the day's backup and trims the backups to 40", async () => {
        for (const d of ['{"first":1}', doc]) assert.deepEqual(await api("/api/data", d, token), { status: 200, text: '{"ok":true}\n' });
        assert.equal(fs.readFileSync(path.join(dataLinux, "data.json"), "utf8"), doc);
        // The copies are written after the save's reply; the list answers once they are.
        await api("/api/backups", "{}", token);
        // The half-hour copies stand in a folder of their own, apart from the days.
        const names = fs.readdirSync(path.join(dataLinux, "backups")).filter((n) => n !== "recent").sort();
        assert.equal(fs.readdirSync(path.join(dataLinux, "backups", "recent")).length, 1, "one half-hour copy");
        assert.equal(names.length, 40, names.join(" "));
        assert.deepEqual(names.slice(0, 39), days.slice(6).map((d) => `data-${d}.json`), "the oldest went first");
        assert.equal(fs.readFileSync(path.join(dataLinux, "backups", names[39]), "utf8"), doc, "today's backup, as its last save left it");
        assert.deepEqual(fs.readdirSync(dataLinux).filter((n) => n.endsWith(".tmp")), [], "no temporary file left");
        assert.deepEqual(JSON.parse((await api("/api/state", "{}", token)).text).data, JSON.parse(doc));
    });

    await step("lists the backups with their sizes and reads one back", async () => {
        const list = JSON.parse((await api("/api/backups", "{}", token)).text).filter((b) => !b.recent);
        assert.equal(list.length, 40);
        const last = days.at(-1);
        const { time, exams, ...seen } = list[1];
        assert.deepEqual(seen, { day: last, size: `{"day":"${last}"}`.length });
        assert.deepEqual(JSON.parse((await api("/api/backupread", { day: last }, token)).text), { day: last });
    });

    await step("saves Word files under a second name, and sweeps the leftover part file", async () => {
        const body = { name: "מבחן", doc: { title: "מבחן", blocks: [{ t: "p", runs: [{ text: "שלום" }] }] } };
        for (const want of ["מבחן.docx", "מבחן (2).docx"]) {
            const r = await api("/api/docx", body, token);
            assert.equal(r.status, 200, r.text);
            assert.equal(JSON.parse(r.text).path, docsWin + "\\Tarsilo\\" + want);
            assert.equal(fs.readFileSync(path.join(docsLinux, want)).subarray(0, 2).toString("latin1"), "PK");
        }
        assert.equal(fs.existsSync(path.join(docsLinux, leftover)), false, "the leftover part file is gone");
    });

    const edgeDir = () => path.join(drive, "Program Files/Microsoft/Edge/Application");
    await step("makes a PDF through a stand-in Edge and measures it", async () => {
        const edgeDir = path.join(drive, "Program Files/Microsoft/Edge/Application");
        fs.mkdirSync(edgeDir, { recursive: true });
        const cc = spawnSync("x86_64-w64-mingw32-gcc", ["-municode", "-O1", "-s", "-o", path.join(edgeDir, "msedge.exe"), path.join(here, "edge_standin.c")], { stdio: "inherit" });
        assert.equal(cc.status, 0, "the stand-in compiles");
        const r = await api("/api/pdf", { name: "מבחן", data: { exam: 1 }, parts: [] }, token);
        assert.equal(r.status, 200, r.text);
        assert.equal(JSON.parse(r.text).path, docsWin + "\\Tarsilo\\מבחן.pdf");
        assert.equal(fs.readFileSync(path.join(docsLinux, "מבחן.pdf")).subarray(0, 5).toString("latin1"), "%PDF-");
    });

    let backupPath;
    await step("saves a backup file and reads it back when it is double-clicked", async () => {
        const r = await api("/api/backupfile", { name: "גיבוי", data: JSON.parse(doc) }, token);
        assert.equal(r.status, 200, r.text);
        backupPath = JSON.parse(r.text).path;
        assert.equal(backupPath, docsWin + "\\Tarsilo\\גיבוי.pellid");
        const second = spawn("wine", [exe, backupPath], { env, stdio: "ignore" });
        const code = await Promise.race([new Promise((r2) => second.on("exit", r2)), sleep(30000).then(() => "still running")]);
        if (code === "still running") second.kill("SIGKILL");
        assert.equal(code, 0);
        // The stand-in Edge records each run's arguments, one a line.
        const log = path.join(edgeDir(), "runs.log");
        const line = await until("the window for the file", async () =>
            fs.readFileSync(log, "utf8").split("\n").find((l) => l.startsWith("--app=") && l.includes("?file=")), 15000);
        const id = new URL(line.slice(6)).searchParams.get("file");
        const got = await api("/api/argfile", { id }, token);
        assert.equal(got.status, 200, got.text);
        assert.deepEqual(JSON.parse(got.text).data ?? JSON.parse(got.text), JSON.parse(doc));
    });

    await step("ends on /api/quit", () => quit(token));

    await step("a write refused in the output folder says that Windows blocks it", async () => {
        // Wine's server opens the files: the one of the earlier run ends, so that the new one
        // starts under the same rule. Root, who may write anywhere, is made to ask as a teacher's
        // account does.
        spawnSync("wineserver", ["-k"], { env, stdio: "ignore", timeout: 60000 });
        fs.chmodSync(docsLinux, 0o555);
        try {
            program = startProgram(env, process.getuid() === 0 ? ["setpriv", "--bounding-set=-dac_override"] : []);
            await until("the listener", async () => (await fetch(base + "/alive")).status === 204, 60000);
            token = (await (await fetch(base + "/")).text()).match(/var TOKEN = "([0-9a-f]+)"/)?.[1];
            const r = await api("/api/docx", { name: "חסום", doc: { title: "x", blocks: [] } }, token);
            assert.equal(r.status, 400, r.text);
            assert.deepEqual(JSON.parse(r.text), { error: DOCX_FAILED + ". " + BLOCKED, folder: "output" });
            await quit(token);
        } finally {
            fs.chmodSync(docsLinux, 0o755);
        }
    });

    await step("a write into an output folder on a read-only disk says why", async () => {
        // Wine's server opens the files: the one of the earlier run must end, so that the new one
        // starts in the mount namespace that holds the read-only disk over the output folder.
        spawnSync("wineserver", ["-k"], { env, stdio: "ignore", timeout: 60000 });
        program = startProgram(env, ["unshare", "-m", "sh", "-c", 'mount -t tmpfs -o ro tmpfs "$0" && exec "$@"', docsLinux]);
        await until("the listener", async () => (await fetch(base + "/alive")).status === 204, 60000);
        token = (await (await fetch(base + "/")).text()).match(/var TOKEN = "([0-9a-f]+)"/)?.[1];
        const r = await api("/api/docx", { name: "חסום", doc: { title: "x", blocks: [] } }, token);
        assert.equal(r.status, 400, r.text);
        // Wine gives the read-only disk as "file not found", not as the write protection Windows
        // names: the reason is the system's text beside the message.
        const { error, folder } = JSON.parse(r.text);
        assert.ok(error.startsWith(DOCX_FAILED + ". ") && error.length > DOCX_FAILED.length + 2, error);
        assert.equal(folder, "output");
        await quit(token);
    });
} catch {
    // reported by step
} finally {
    if (program) program.kill("SIGKILL");
    prefix?.cleanup();
}
process.exit(failed() ? 1 : 0);
