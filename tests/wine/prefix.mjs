// A Wine prefix of its own for one test run: HOME and WINEPREFIX in a temporary folder (Wine links
// the user's Documents to HOME), a recording xdg-open first on PATH (Wine hands shell opens to
// it), and the Word and PDF file types handed to the shell, as a teacher's machine has them.
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";

// Gives the Windows build's file the test runs: the one named on the command line, else
// (for the program itself) TARSILO_WIN_EXE, else the file of that name in build-win. Ends the
// run as skipped (77) when it is not built.
export function builtFile(name, fromEnv = name === "Tarsilo.exe") {
    const here = path.dirname(new URL(import.meta.url).pathname);
    const file = path.resolve(process.argv[2] || (fromEnv && process.env.TARSILO_WIN_EXE) || path.join(here, "../../build-win", name));
    if (!fs.existsSync(file)) {
        console.log(`skipped: ${file} is not built`);
        process.exit(77);
    }
    return file;
}

export function winePrefix() {
    const tmp = fs.mkdtempSync(path.join(os.tmpdir(), "tarsilo-wine-"));
    const home = path.join(tmp, "home");
    const bin = path.join(tmp, "bin");
    const opened = path.join(tmp, "opened.log");
    fs.mkdirSync(home);
    fs.mkdirSync(bin);
    fs.writeFileSync(path.join(bin, "xdg-open"), `#!/bin/sh\nprintf '%s\\n' "$*" >> '${opened}'\n`, { mode: 0o755 });
    const env = {
        ...process.env,
        HOME: home,
        WINEPREFIX: path.join(tmp, "prefix"),
        WINEDEBUG: "-all",
        // No Mono or Gecko installer dialogs in a fresh prefix.
        WINEDLLOVERRIDES: "mscoree,mshtml=",
        PATH: `${bin}:${process.env.PATH}`,
    };
    delete env.DISPLAY;

    const boot = spawnSync("wineboot", ["-i"], { env, stdio: "ignore", timeout: 120000 });
    assert.equal(boot.status, 0, "wineboot failed");
    const reg = path.join(tmp, "types.reg");
    const types = [".docx", ".pdf"].map(
        (ext) =>
            `[HKEY_CLASSES_ROOT\\${ext}]\r\n@="tarsilotest${ext}"\r\n\r\n` +
            `[HKEY_CLASSES_ROOT\\tarsilotest${ext}\\shell\\open\\command]\r\n@="winebrowser \\"%1\\""\r\n\r\n`,
    );
    fs.writeFileSync(reg, "REGEDIT4\r\n\r\n" + types.join(""));
    assert.equal(spawnSync("wine", ["reg", "import", reg], { env, stdio: "ignore", timeout: 60000 }).status, 0);

    return {
        tmp,
        home,
        env,
        // What Wine handed to xdg-open so far, one line per call.
        opened: () => (fs.existsSync(opened) ? fs.readFileSync(opened, "utf8").split("\n").filter(Boolean) : []),
        cleanup() {
            spawnSync("wineserver", ["-k"], { env, stdio: "ignore", timeout: 30000 });
            fs.rmSync(tmp, { recursive: true, force: true });
        },
    };
}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Gives what fn resolves to once it is truthy, trying every 200 ms; a throw counts as not yet.
export async function until(what, fn, ms) {
    const end = Date.now() + ms;
    for (;;) {
        const v = await fn().catch(() => undefined);
        if (v) return v;
        if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
        await sleep(200);
    }
}

export const base = "http://127.0.0.1:47954";

// Posts body to the program under Wine, with token when there is one.
export async function api(route, body, token) {
    const res = await fetch(base + route, {
        method: "POST",
        headers: token === undefined ? {} : { "X-Token": token },
        body: typeof body === "string" ? body : JSON.stringify(body),
        signal: AbortSignal.timeout(10000),
    });
    return { status: res.status, text: await res.text() };
}

// Gives step(name, fn), which runs fn and prints how it went (on a failure with what opened()
// says was handed to the shell), and failed(), whether a step has failed.
export function stepper(opened) {
    let failed = false;
    const step = async (name, fn) => {
        const t = Date.now();
        try {
            await fn();
            console.log(`ok   ${name} (${Date.now() - t} ms)`);
        } catch (e) {
            failed = true;
            console.log(`FAIL ${name}\n${e.stack || e}\nhanded to xdg-open:\n${opened().join("\n")}`);
            throw e;
        }
    };
    return { step, failed: () => failed };
}

// Puts the stand-in Edge (edge_standin.c) where Edge lives in the prefix, and gives its folder and
// runs(), the arguments of each run so far. With relay set it leaves each PDF run to relayPdf.
export function standInEdge(prefix, relay) {
    const dir = path.join(prefix.env.WINEPREFIX, "drive_c/Program Files/Microsoft/Edge/Application");
    fs.mkdirSync(dir, { recursive: true });
    const here = path.dirname(new URL(import.meta.url).pathname);
    const cc = spawnSync("x86_64-w64-mingw32-gcc", ["-municode", "-O1", "-s", "-o", path.join(dir, "msedge.exe"), path.join(here, "edge_standin.c")], { stdio: "inherit" });
    assert.equal(cc.status, 0, "the stand-in compiles");
    if (relay) fs.writeFileSync(path.join(dir, "relay"), "");
    const log = path.join(dir, "runs.log");
    const runs = () =>
        fs.existsSync(log) ? fs.readFileSync(log, "utf8").split("--end--\n").filter(Boolean).map((r) => r.split("\n").slice(0, -1)) : [];
    return { dir, runs };
}

// Has Linux Chromium make the PDF of a run the program gave the stand-in Edge (args, with the
// Windows paths turned into Linux ones), then lets the stand-in end, as Edge ends once its PDF is
// whole. Gives Chromium's exit status.
export async function relayPdf(prefix, edge, args) {
    const unixPath = (win) => spawnSync("winepath", ["-u", win], { env: prefix.env, encoding: "utf8" }).stdout.trim();
    const chromiumArgs = args.map((a) => {
        const m = /^(--user-data-dir=|--print-to-pdf=)(.*)$/.exec(a);
        return m ? m[1] + unixPath(m[2]) : a;
    });
    if (process.getuid() === 0) chromiumArgs.unshift("--no-sandbox");
    const chromium = spawn("/usr/bin/chromium", chromiumArgs, { env: { ...prefix.env, HOME: path.join(prefix.tmp, "chromium") }, stdio: "ignore", timeout: 100000 });
    const code = await new Promise((r) => chromium.on("exit", (c) => r(c)));
    fs.writeFileSync(path.join(edge.dir, "relayed"), "");
    return code;
}
