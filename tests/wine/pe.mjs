// Reads the headers of the Windows executable with objdump: the libraries it imports at link time
// are only the system's core (every other one is bound by name from the system folder, since an
// import is looked up beside the program first), the library search is narrowed before use, and
// the protections are on: address-space randomisation (high-entropy), no execution from data,
// terminal-server aware.
// Usage: node pe.mjs [path of Tarsilo.exe]; exits 77 (skipped) when the executable is missing.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";

const here = path.dirname(new URL(import.meta.url).pathname);
const exe = path.resolve(process.argv[2] || process.env.TARSILO_WIN_EXE || path.join(here, "../../build-win/Tarsilo.exe"));
if (!fs.existsSync(exe)) {
    console.log(`skipped: ${exe} is not built`);
    process.exit(77);
}

const dump = execFileSync("x86_64-w64-mingw32-objdump", ["-p", exe], { encoding: "utf8", maxBuffer: 64 << 20 });

// The import tables: each "DLL Name:" line, then its functions until the next one.
const imports = new Map();
{
    let current;
    for (const line of dump.split("\n")) {
        const dll = line.match(/^\s*DLL Name: (\S+)/);
        if (dll) {
            current = dll[1].toLowerCase();
            imports.set(current, []);
            continue;
        }
        const fn = current && line.match(/^\s+[0-9a-f]+\s+\d+\s+(\w+)$/);
        if (fn) imports.get(current).push(fn[1]);
    }
}
assert.deepEqual([...imports.keys()].sort(), ["kernel32.dll", "msvcrt.dll", "ws2_32.dll"], "imported libraries");
const kernel = imports.get("kernel32.dll");
for (const fn of ["SetDefaultDllDirectories", "LoadLibraryExW", "GetProcAddress"])
    assert.ok(kernel.includes(fn), `imports ${fn}`);
// Nothing of the bound libraries slipped in through the core's import list.
for (const fn of kernel) assert.doesNotMatch(fn, /^(BCrypt|WinHttp|ShellExecute|MessageBox|Reg|GetExtendedTcpTable|OpenProcessToken|GetTokenInformation|EqualSid)/, fn);

// The optional header's DLL characteristics, as a number and as objdump names them.
const bits = parseInt(dump.match(/^DllCharacteristics\s+([0-9a-f]+)/m)?.[1], 16);
const want = {
    HIGH_ENTROPY_VA: 0x20,
    DYNAMIC_BASE: 0x40,
    NX_COMPAT: 0x100,
    TERMINAL_SERVICE_AWARE: 0x8000,
};
for (const [name, bit] of Object.entries(want)) assert.ok(bits & bit, `${name} is set (DllCharacteristics ${bits.toString(16)})`);
// Randomisation needs the relocations to stay in the file.
assert.match(dump, /^\s*Entry 5 [0-9a-f]+ [0-9a-f]*[1-9a-f][0-9a-f]* Base Relocation Directory/m, "relocations kept");
console.log(`ok   imports (${[...imports.keys()].join(", ")}) and DllCharacteristics ${bits.toString(16)} of ${exe}`);
