// The installer under Wine, as school IT runs it: silent install (/S) without administrator
// rights, the program and its uninstaller in %LOCALAPPDATA%\Programs\Tarsilo, the Start-menu
// shortcut with the program's identity (the desktop one left to a choice, or /DESKTOP), the
// version record, the "Apps & features" entry and the per-user .pellid association read back
// from the registry, the installed program starting and serving, an upgrade over a running copy,
// and a silent uninstall that removes all of it but the teacher's data folder, Documents\Tarsilo
// and, unless asked for, the browser profiles. Then for the whole machine (/ALLUSERS): Program
// Files, the shortcuts and association of all users, an upgrade that leaves a user's running copy
// alone, ends with 3010 and replaces the file at the prefix's restart, and the uninstaller with
// /PROFILES.
// Usage: node installer.mjs [installer] [Tarsilo.exe]; exits 77 (skipped) when either is missing.
import assert from "node:assert/strict";
import { execFileSync, spawn, spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";

import { sleep, until, winePrefix } from "./prefix.mjs";

const here = path.dirname(new URL(import.meta.url).pathname);
const setup = path.resolve(process.argv[2] || path.join(here, "../../build-win/Tarsilo-setup-1.0.0.exe"));
const built = path.resolve(process.argv[3] || path.join(here, "../../build-win/Tarsilo.exe"));
for (const f of [setup, built]) {
    if (!fs.existsSync(f)) {
        console.log(`skipped: ${f} is not built`);
        process.exit(77);
    }
}

const base = "http://127.0.0.1:47954";
const listening = async () => (await fetch(base + "/alive", { signal: AbortSignal.timeout(2000) })).status === 204;
const stopped = async () => !(await listening().catch(() => false));

let failed = false;
const step = async (name, fn) => {
    const t = Date.now();
    try {
        const skipped = await fn();
        if (skipped) console.log(`skip ${name}: ${skipped}`);
        else console.log(`ok   ${name} (${Date.now() - t} ms)`);
    } catch (e) {
        failed = true;
        console.log(`FAIL ${name}\n${e.stack || e}`);
        throw e;
    }
};

// A registry key as `reg export` writes it (UTF-16 with a byte-order mark): its values by name,
// "@" for the default one; strings unescaped, DWORDs as numbers. Null when the key is missing.
function regKey(env, key) {
    const file = path.join(env.WINEPREFIX, "drive_c", "export.reg");
    fs.rmSync(file, { force: true });
    const r = spawnSync("wine", ["reg", "export", key, "C:\\export.reg", "/y"], { env, stdio: "ignore", timeout: 60000 });
    if (r.status !== 0 || !fs.existsSync(file)) return null;
    const raw = fs.readFileSync(file);
    const text = raw[0] === 0xff && raw[1] === 0xfe ? raw.subarray(2).toString("utf16le") : raw.toString("utf8");
    const values = {};
    let inKey = false;
    for (const line of text.split(/\r?\n/)) {
        if (line.startsWith("[")) {
            inKey = line === `[${key.replace(/^HKCU\\/, "HKEY_CURRENT_USER\\").replace(/^HKLM\\/, "HKEY_LOCAL_MACHINE\\")}]`;
            continue;
        }
        const m = inKey && line.match(/^(@|"((?:[^"\\]|\\.)*)")=(.*)$/);
        if (!m) continue;
        const name = m[1] === "@" ? "@" : m[2].replace(/\\(.)/g, "$1");
        const v = m[3];
        if (v.startsWith('"')) values[name] = v.slice(1, -1).replace(/\\(.)/g, "$1");
        else if (v.startsWith("dword:")) values[name] = parseInt(v.slice(6), 16);
        else values[name] = v;
    }
    return values;
}

const prefix = winePrefix();
const { env, home } = prefix;
const users = path.join(env.WINEPREFIX, "drive_c/users");
let program;
try {
    const user = fs.readdirSync(users).find((u) => u !== "Public");
    const profile = path.join(users, user);
    const winProfile = `C:\\users\\${user}`;
    const dir = path.join(profile, "AppData/Local/Programs/Tarsilo");
    const winDir = `${winProfile}\\AppData\\Local\\Programs\\Tarsilo`;
    const winExe = `${winDir}\\Tarsilo.exe`;
    const startMenu = path.join(profile, "AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Tarsilo.lnk");
    const desktop = path.join(profile, "Desktop/Tarsilo.lnk");
    const uninstallKey = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tarsilo";
    const dataJSON = path.join(profile, "AppData/Roaming/Kelvorin/data.json");
    // Wine's Documents is the Linux home.
    const output = path.join(home, "Tarsilo");

    const install = async (...switches) => {
        const r = spawnSync("wine", [setup, "/S", ...switches], { env, stdio: "ignore", timeout: 180000 });
        assert.equal(r.status, 0, "the installer ends with status 0");
    };
    // Wine gives the user a TEMP of C:\users\NAME\Temp.
    const logFile = path.join(profile, "Temp/Tarsilo-install.log");
    const log = () => fs.readFileSync(logFile, "utf8");
    const profiles = path.join(profile, "AppData/Local/Kelvorin");
    const startInstalledAt = async (exe) => {
        program = spawn("wine", [exe], { env, stdio: "ignore" });
        const exited = new Promise((r) => program.on("exit", (code) => r(code)));
        await until("the installed program's listener", listening, 60000);
        const token = (await (await fetch(base + "/")).text()).match(/var TOKEN = "([0-9a-f]+)"/)?.[1];
        assert.equal(token?.length, 48, "the installed program serves its page");
        return { token, exited };
    };
    const startInstalled = () => startInstalledAt(winExe);
    const post = async (route, body, token) => {
        const res = await fetch(base + route, { method: "POST", headers: { "X-Token": token }, body, signal: AbortSignal.timeout(10000) });
        return { status: res.status, text: await res.text() };
    };

    await step("the installer asks for no elevation (its manifest: asInvoker)", async () => {
        // Wine has no elevation prompt, so the installer's own manifest is what shows it.
        const manifest = execFileSync("wrestool", ["-x", "--raw", "--type=24", setup], { encoding: "utf8" });
        assert.match(manifest, /<requestedExecutionLevel level="asInvoker"/);
        assert.doesNotMatch(manifest, /requireAdministrator|highestAvailable/);
    });

    await step("silent install without administrator rights", install);

    await step("the installer's version record: the program's description and copyright", async () => {
        const text = execFileSync("wrestool", ["-x", "--raw", "--type=16", setup]).toString("utf16le");
        const value = (key) => text.slice(text.indexOf(key + "\0") + key.length).replace(/^\0+/, "").split("\0")[0];
        assert.equal(value("FileDescription"), "Tarsilo: מבחנים להדפסה");
        assert.equal(value("LegalCopyright"), "© Arvendel");
        assert.equal(value("CompanyName"), "Arvendel");
    });

    await step("the program and its uninstaller in %LOCALAPPDATA%\\Programs\\Tarsilo", async () => {
        assert.ok(fs.readFileSync(path.join(dir, "Tarsilo.exe")).equals(fs.readFileSync(built)), "Tarsilo.exe as built");
        assert.equal(fs.readFileSync(path.join(dir, "uninstall.exe")).subarray(0, 2).toString("latin1"), "MZ");
        assert.deepEqual(fs.readdirSync(dir).sort(), ["Tarsilo.exe", "uninstall.exe"]);
    });

    await step("a Start-menu shortcut to the program; no desktop one unless chosen", async () => {
        const lnk = fs.readFileSync(startMenu);
        // A shell link starts with its header size and class identifier.
        assert.equal(lnk.readUInt32LE(0), 0x4c, "a shell link");
        assert.ok(lnk.toString("latin1").includes("Tarsilo.exe") || lnk.toString("utf16le").includes("Tarsilo.exe"), "names Tarsilo.exe");
        assert.ok(!fs.existsSync(desktop), "no desktop shortcut by default");
        // Wine's shell takes the identity without error but keeps no property in the file, so the
        // run's own account of each step's result is what can be read back here.
        assert.match(log(), /^shortcut .*\\Start Menu\\Programs\\Tarsilo\.lnk, identity Arvendel\.Tarsilo: 0\r$/m);
        assert.match(log(), /^done: exit 0\r$/m);
    });

    await step("/DESKTOP adds the desktop shortcut to a silent install", async () => {
        await install("/DESKTOP");
        assert.equal(fs.readFileSync(desktop).readUInt32LE(0), 0x4c, "a shell link on the desktop");
        assert.match(log(), /^shortcut .*\\Desktop\\Tarsilo\.lnk, identity Arvendel\.Tarsilo: 0\r$/m);
    });

    await step("the Apps & features entry: name, icon, version, maker, uninstaller", async () => {
        const v = regKey(env, uninstallKey);
        assert.ok(v, "the uninstall key exists");
        assert.equal(v.DisplayName, "Tarsilo");
        assert.equal(v.DisplayIcon, `${winExe},0`);
        assert.equal(v.DisplayVersion, "1.0.0");
        assert.equal(v.Publisher, "Arvendel");
        assert.equal(v.InstallLocation, winDir);
        assert.equal(v.UninstallString, `"${winDir}\\uninstall.exe"`);
        assert.equal(v.QuietUninstallString, `"${winDir}\\uninstall.exe" /S`);
        assert.equal(v.NoModify, 1);
        assert.equal(v.NoRepair, 1);
        assert.ok(v.EstimatedSize > 1000, `EstimatedSize in KiB, got ${v.EstimatedSize}`);
    });

    await step(".pellid opens in the program, for this user, with its icon", async () => {
        assert.deepEqual(regKey(env, "HKCU\\Software\\Classes\\.pellid"), { "@": "Tarsilo.Backup" });
        assert.deepEqual(regKey(env, "HKCU\\Software\\Classes\\Tarsilo.Backup"), { "@": "גיבוי מבחנים", AppUserModelID: "Arvendel.Tarsilo" });
        assert.deepEqual(regKey(env, "HKCU\\Software\\Classes\\Tarsilo.Backup\\DefaultIcon"), { "@": `${winExe},0` });
        assert.deepEqual(regKey(env, "HKCU\\Software\\Classes\\Tarsilo.Backup\\shell\\open\\command"), {
            "@": `"${winExe}" "%1"`,
        });
        assert.equal(regKey(env, "HKLM\\Software\\Classes\\.pellid"), null, "nothing for the whole machine");
    });

    let running;
    await step("the installed program starts, serves and keeps a document", async () => {
        running = await startInstalled();
        const doc = '{"exams":[{"id":"e1","title":"מבחן"}],"cur":"e1"}';
        assert.deepEqual(await post("/api/data", doc, running.token), { status: 200, text: '{"ok":true}\n' });
        assert.equal(fs.readFileSync(dataJSON, "utf8"), doc);
        fs.mkdirSync(output, { recursive: true });
        fs.writeFileSync(path.join(output, "גיבוי מבחנים.pellid"), doc);
    });

    // The installer asks a running copy to quit with "Tarsilo.exe /quit". A program that does not
    // know the argument yet starts a copy of its own instead, so the upgrade is tried only once a
    // /quit with no copy running ends by itself and opens nothing.
    let quitKnown = false;
    await step("an upgrade asks the running copy to quit and replaces its files", async () => {
        assert.deepEqual(await post("/api/quit", "{}", running.token), { status: 200, text: '{"ok":true}\n' });
        assert.equal(await Promise.race([running.exited, sleep(15000).then(() => "still running")]), 0);
        program = undefined;
        const windows = prefix.opened().length;
        const probe = spawn("wine", [winExe, "/quit"], { env, stdio: "ignore" });
        const code = await Promise.race([
            new Promise((r) => probe.on("exit", r)),
            until("a copy started by the probe", listening, 15000).then(() => "serving", () => "still running"),
        ]);
        quitKnown = code === 0 && (await stopped()) && prefix.opened().length === windows;
        if (!quitKnown) {
            // The probe started a copy: end it through its own page.
            const token = await until("the probe's page", async () =>
                (await (await fetch(base + "/")).text()).match(/var TOKEN = "([0-9a-f]+)"/)?.[1], 30000).catch(() => undefined);
            if (token) await post("/api/quit", "{}", token).catch(() => {});
            await until("the probe's end", stopped, 15000).catch(() => probe.kill("SIGKILL"));
            return "Tarsilo.exe does not answer /quit yet (a copy started by it was ended)";
        }
        running = await startInstalled();
        await install();
        assert.equal(await Promise.race([running.exited, sleep(15000).then(() => "still running")]), 0, "the running copy quit");
        program = undefined;
        assert.ok(await stopped(), "the old copy no longer listens");
        assert.ok(fs.readFileSync(path.join(dir, "Tarsilo.exe")).equals(fs.readFileSync(built)), "Tarsilo.exe in place");
        assert.equal(regKey(env, uninstallKey)?.DisplayVersion, "1.0.0");
    });

    // With the fixed port held by another program, the copy serves on a port of its own, noted in
    // %LOCALAPPDATA%\Kelvorin\port, where the new program's /quit that the installer runs finds it.
    // A copy without the file is found by its process only on Windows itself: Wine gives no owning
    // process for a listener (its table says pid 0), so that way is shown on Linux alone here.
    const portFile = path.join(profiles, "port");
    await step("an upgrade quits a copy serving on a fallback port and replaces the program", async () => {
        if (!quitKnown) return "Tarsilo.exe does not answer /quit yet";
        const net = await import("node:net");
        const holder = net.createServer((c) => c.destroy());
        await new Promise((r) => holder.listen(47954, "127.0.0.1", r));
        try {
            program = spawn("wine", [winExe], { env, stdio: "ignore" });
            const exited = new Promise((r) => program.on("exit", (code) => r(code)));
            const noted = await until("the port file", async () => {
                if (!fs.existsSync(portFile)) return undefined;
                const j = JSON.parse(fs.readFileSync(portFile, "utf8"));
                const page = await (await fetch(`http://127.0.0.1:${j.port}/`)).text().catch(() => "");
                return page.includes(`var TOKEN = "${j.token}"`) ? j : undefined;
            }, 60000);
            assert.notEqual(noted.port, 47954, "a port of its own");
            await install();
            assert.equal(await Promise.race([exited, sleep(15000).then(() => "still running")]), 0, "the copy quit");
            program = undefined;
            assert.ok(!fs.existsSync(portFile), "its port file went with it");
            assert.ok(fs.readFileSync(path.join(dir, "Tarsilo.exe")).equals(fs.readFileSync(built)), "Tarsilo.exe in place");
            assert.match(log(), /^done: exit 0\r$/m);
        } finally {
            await new Promise((r) => holder.close(r));
        }
    });

    await step("against a copy that cannot quit the installer stops with its message and status 32", async () => {
        if (!quitKnown) return "Tarsilo.exe does not answer /quit yet";
        running = await startInstalled();
        // Stopped, the copy keeps its file in use and answers nothing.
        program.kill("SIGSTOP");
        try {
            const r = spawnSync("wine", [setup, "/S"], { env, stdio: "ignore", timeout: 180000 });
            assert.equal(r.status, 32, "exit code 32");
            assert.match(log(), /^Tarsilo\.exe is still in use: exit 32\r$/m);
            assert.doesNotMatch(log(), /^done: exit 0\r$/m, "no success reported");
        } finally {
            program.kill("SIGCONT");
            program.kill("SIGKILL");
            program = undefined;
            await until("the copy's end", stopped, 15000);
        }
    });

    await step("silent uninstall removes the program and its entries, never the teacher's files", async () => {
        for (const p of ["window/Default/Preferences", "print/Default/Preferences"]) {
            fs.mkdirSync(path.dirname(path.join(profiles, p)), { recursive: true });
            fs.writeFileSync(path.join(profiles, p), "{}");
        }
        const r = spawnSync("wine", [path.join(dir, "uninstall.exe"), "/S"], { env, stdio: "ignore", timeout: 120000 });
        assert.equal(r.status, 0, "the uninstaller ends with status 0");
        // The uninstaller runs on from a copy of itself in the temporary folder, and takes away the
        // program's folder before its shortcuts and its entry: its work is done once the entry,
        // the last of them, is gone.
        await until("the uninstaller's work", async () => !fs.existsSync(dir) && regKey(env, uninstallKey) === null, 60000);
        assert.ok(!fs.existsSync(startMenu), "the Start-menu shortcut is gone");
        assert.equal(regKey(env, uninstallKey), null, "the uninstall entry is gone");
        assert.equal(regKey(env, "HKCU\\Software\\Classes\\.pellid"), null, "the extension is gone");
        assert.equal(regKey(env, "HKCU\\Software\\Classes\\Tarsilo.Backup"), null, "the file type is gone");
        assert.equal(fs.readFileSync(dataJSON, "utf8"), '{"exams":[{"id":"e1","title":"מבחן"}],"cur":"e1"}', "data.json stays");
        assert.ok(fs.existsSync(path.join(output, "גיבוי מבחנים.pellid")), "Documents\\Tarsilo stays");
        assert.ok(!fs.existsSync(desktop), "the desktop shortcut is gone");
        assert.ok(fs.existsSync(path.join(profiles, "window/Default/Preferences")), "the browser profiles stay unless asked for");
    });

    // For the whole machine, as a school's deployment runs it.
    const machineDir = path.join(env.WINEPREFIX, "drive_c/Program Files/Tarsilo");
    const winMachineDir = "C:\\Program Files\\Tarsilo";
    const machineKey = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tarsilo";
    const commonMenu = path.join(env.WINEPREFIX, "drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Tarsilo.lnk");
    const publicDesktop = path.join(users, "Public/Desktop/Tarsilo.lnk");
    await step("/ALLUSERS /DESKTOP installs into Program Files for every user", async () => {
        await install("/ALLUSERS", "/DESKTOP");
        assert.ok(fs.readFileSync(path.join(machineDir, "Tarsilo.exe")).equals(fs.readFileSync(built)), "Tarsilo.exe as built");
        assert.ok(!fs.existsSync(dir), "nothing in the user's own programs folder");
        assert.equal(fs.readFileSync(commonMenu).readUInt32LE(0), 0x4c, "the Start-menu shortcut of all users");
        assert.equal(fs.readFileSync(publicDesktop).readUInt32LE(0), 0x4c, "the desktop shortcut of all users");
        const v = regKey(env, machineKey);
        assert.equal(v?.InstallLocation, winMachineDir);
        assert.equal(v.UninstallString, `"${winMachineDir}\\uninstall.exe"`);
        assert.equal(regKey(env, uninstallKey), null, "no entry for the user alone");
        assert.deepEqual(regKey(env, "HKLM\\Software\\Classes\\Tarsilo.Backup\\shell\\open\\command"), {
            "@": `"${winMachineDir}\\Tarsilo.exe" "%1"`,
        });
        assert.equal(regKey(env, "HKLM\\Software\\Classes\\Tarsilo.Backup")?.AppUserModelID, "Arvendel.Tarsilo");
        assert.equal(regKey(env, "HKCU\\Software\\Classes\\.pellid"), null, "nothing for the user alone");
        assert.match(log(), /^into C:\\Program Files\\Tarsilo, all users: 1\r$/m);
        assert.match(log(), /^Tarsilo\.exe replaced\r$/m);
        assert.match(log(), /^shortcut .*Tarsilo\.lnk, identity Arvendel\.Tarsilo: 0\r$/m);
    });

    await step("an upgrade for the machine leaves a user's running copy alone and replaces its file at restart", async () => {
        running = await startInstalledAt(`${winMachineDir}\\Tarsilo.exe`);
        const r = spawnSync("wine", [setup, "/S", "/ALLUSERS"], { env, stdio: "ignore", timeout: 180000 });
        // Exit code 3010, done but for a restart, of which a Linux process status keeps the low byte.
        assert.equal(r.status, 3010 & 255, "exit code 3010");
        assert.match(log(), /^Tarsilo\.exe is in use: replaced at the next restart\r$/m);
        assert.match(log(), /^files in use are replaced at the next restart: exit 3010\r$/m);
        assert.ok(await listening(), "the running copy was not asked to quit");
        assert.ok(fs.existsSync(path.join(machineDir, "Tarsilo.exe.new")), "the new file waits beside the old one");
        program.kill("SIGKILL");
        program = undefined;
        await until("the copy's end", stopped, 15000);
        // A restart of the Wine prefix carries out the renames scheduled for it.
        spawnSync("wineserver", ["-k"], { env, stdio: "ignore", timeout: 30000 });
        assert.equal(spawnSync("wineboot", ["-r"], { env, stdio: "ignore", timeout: 120000 }).status, 0);
        assert.ok(!fs.existsSync(path.join(machineDir, "Tarsilo.exe.new")), "the waiting file was moved into place");
        assert.ok(fs.readFileSync(path.join(machineDir, "Tarsilo.exe")).equals(fs.readFileSync(built)), "Tarsilo.exe as built");
    });

    await step("the machine's uninstaller with /PROFILES removes the browser profiles, never the data", async () => {
        const r = spawnSync("wine", [path.join(machineDir, "uninstall.exe"), "/S", "/PROFILES"], { env, stdio: "ignore", timeout: 120000 });
        assert.equal(r.status, 0, "the uninstaller ends with status 0");
        // The uninstaller runs on from a copy of itself; its log's last line ends the run.
        await until("the uninstaller's end", async () => /^Tarsilo 1\.0\.0 uninstall:[^]*^done: exit 0\r$/m.test(log()), 60000);
        assert.ok(!fs.existsSync(machineDir), "the program folder is gone");
        assert.ok(!fs.existsSync(commonMenu) && !fs.existsSync(publicDesktop), "the shortcuts of all users are gone");
        assert.equal(regKey(env, machineKey), null, "the machine's entry is gone");
        assert.equal(regKey(env, "HKLM\\Software\\Classes\\Tarsilo.Backup"), null, "the file type is gone");
        assert.ok(!fs.existsSync(profiles), "the browser profiles are gone");
        assert.ok(fs.existsSync(dataJSON), "data.json stays");
        assert.ok(fs.existsSync(path.join(output, "גיבוי מבחנים.pellid")), "Documents\\Tarsilo stays");
    });
} catch {
    // reported by step
} finally {
    if (program) program.kill("SIGKILL");
    prefix.cleanup();
}
process.exit(failed ? 1 : 0);
