// Reads the resources of the Windows executable back with wrestool: the icon group of seven
// 32-bit PNG images of the logo (the two smallest drawn for their size) and the version record
// with its description and copyright, in Hebrew (Israel), and the application manifest, which a
// program whose manifest the system cannot read never starts with: parsed by Python's XML reader,
// each setting checked under its schema's namespace.
// Usage: node resources.mjs [path of Tarsilo.exe]; exits 77 (skipped) when the executable is missing.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import zlib from "node:zlib";

const here = path.dirname(new URL(import.meta.url).pathname);
const exe = path.resolve(process.argv[2] || process.env.TARSILO_WIN_EXE || path.join(here, "../../build-win/Tarsilo.exe"));
if (!fs.existsSync(exe)) {
    console.log(`skipped: ${exe} is not built`);
    process.exit(77);
}

const raw = (type, name) =>
    execFileSync("wrestool", ["-x", "--raw", `--type=${type}`, ...(name ? [`--name=${name}`] : []), exe], {
        maxBuffer: 16 << 20,
    });
const hebrewIsrael = 1037;

// The PE subsystem field: 2 is the Windows GUI, 3 would open a console window.
{
    const pe = fs.readFileSync(exe);
    const header = pe.readUInt32LE(0x3c);
    assert.equal(pe.toString("latin1", header, header + 4), "PE\0\0");
    assert.equal(pe.readUInt16LE(header + 24 + 68), 2, "GUI subsystem");
}

// Every resource is in Hebrew (Israel) but the manifest, which carries no language.
{
    const listing = execFileSync("wrestool", ["-l", exe], { encoding: "utf8" }).trim().split("\n");
    const manifests = listing.filter((l) => l.startsWith("--type=24 "));
    assert.deepEqual(manifests.map((l) => l.split(" [")[0]), ["--type=24 --name=1 --language=0"], "one manifest, number 1");
    for (const line of listing) if (!manifests.includes(line)) assert.match(line, new RegExp(`--language=${hebrewIsrael} `), line);
}

// The manifest: well-formed XML in UTF-8, read into a list of elements with their namespaces.
{
    const bytes = raw(24, 1);
    assert.equal(bytes.subarray(0, 5).toString("latin1"), "<?xml", "starts with the XML declaration, no byte-order mark");
    const read = `
import json, sys, xml.etree.ElementTree as ET
root = ET.fromstring(sys.stdin.buffer.read())
def walk(e, path):
    here = path + [e.tag]
    yield {"path": here, "attrs": e.attrib, "text": (e.text or "").strip()}
    for c in e:
        yield from walk(c, here)
print(json.dumps(list(walk(root, []))))
`;
    const elements = JSON.parse(execFileSync("/usr/bin/python3", ["-c", read], { input: bytes, encoding: "utf8" }));
    const v1 = "{urn:schemas-microsoft-com:asm.v1}";
    const v3 = "{urn:schemas-microsoft-com:asm.v3}";
    const find = (...path) => {
        const hits = elements.filter((e) => e.path.join(" ") === path.join(" "));
        assert.equal(hits.length, 1, `one ${path.at(-1)}`);
        return hits[0];
    };
    assert.equal(find(v1 + "assembly").attrs.manifestVersion, "1.0");
    assert.deepEqual(find(v1 + "assembly", v1 + "assemblyIdentity").attrs, {
        type: "win32",
        name: "Arvendel.Tarsilo",
        version: "1.0.0.0",
        processorArchitecture: "amd64",
    });
    assert.deepEqual(find(v1 + "assembly", v1 + "dependency", v1 + "dependentAssembly", v1 + "assemblyIdentity").attrs, {
        type: "win32",
        name: "Microsoft.Windows.Common-Controls",
        version: "6.0.0.0",
        processorArchitecture: "*",
        publicKeyToken: "6595b64144ccf1df",
        language: "*",
    });
    const level = [v3 + "trustInfo", v3 + "security", v3 + "requestedPrivileges", v3 + "requestedExecutionLevel"];
    assert.deepEqual(find(v1 + "assembly", ...level).attrs, { level: "asInvoker", uiAccess: "false" });
    const compat = "{urn:schemas-microsoft-com:compatibility.v1}";
    const os = elements.filter((e) => e.path.at(-1) === compat + "supportedOS").map((e) => e.attrs.Id);
    assert.deepEqual(os, ["{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"], "supportedOS: Windows 10 and 11");
    assert.equal(find(v1 + "assembly", compat + "compatibility", compat + "application", compat + "supportedOS").attrs.Id, os[0]);
    const settings = [v1 + "assembly", v3 + "application", v3 + "windowsSettings"];
    const want = [
        ["http://schemas.microsoft.com/SMI/2005/WindowsSettings", "dpiAware", "true/pm"],
        ["http://schemas.microsoft.com/SMI/2016/WindowsSettings", "dpiAwareness", "PerMonitorV2, PerMonitor"],
        ["http://schemas.microsoft.com/SMI/2016/WindowsSettings", "longPathAware", "true"],
        ["http://schemas.microsoft.com/SMI/2019/WindowsSettings", "activeCodePage", "UTF-8"],
    ];
    for (const [ns, name, text] of want) assert.equal(find(...settings, `{${ns}}${name}`).text, text, name);
    // Nothing else under windowsSettings that the checks above would not see.
    assert.equal(elements.filter((e) => e.path.length === 4 && e.path[2] === v3 + "windowsSettings").length, want.length);
}

// Gives the pixels of an 8-bit RGBA PNG that is not interlaced (what rsvg-convert writes), as
// 0xRRGGBBAA numbers row by row.
function pixels(png) {
    const width = png.readUInt32BE(16), height = png.readUInt32BE(20);
    const parts = [];
    for (let at = 8; at < png.length; ) {
        const n = png.readUInt32BE(at);
        if (png.toString("latin1", at + 4, at + 8) === "IDAT") parts.push(png.subarray(at + 8, at + 8 + n));
        at += 12 + n;
    }
    const raw = zlib.inflateSync(Buffer.concat(parts));
    const stride = width * 4;
    const out = [];
    let prev = Buffer.alloc(stride);
    for (let y = 0; y < height; y++) {
        const filter = raw[y * (stride + 1)];
        const line = Buffer.from(raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1)));
        for (let x = 0; x < stride; x++) {
            const a = x >= 4 ? line[x - 4] : 0, b = prev[x], c = x >= 4 ? prev[x - 4] : 0;
            const paeth = () => {
                const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
                return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
            };
            line[x] = (line[x] + [0, a, b, (a + b) >> 1, filter === 4 ? paeth() : 0][filter]) & 255;
        }
        for (let x = 0; x < width; x++) out.push(line.readUInt32BE(x * 4));
        prev = line;
    }
    return out;
}

// The icon group: seven entries, each a 32-bit PNG of the stated size; the two small ones drawn
// on whole pixels, so that they hold a handful of flat colours where the scaled-down logo turns
// into a blur of a hundred and fifty, and show the white sheet and its red mark.
{
    const group = raw(14, 1);
    assert.equal(group.readUInt16LE(2), 1, "icon type");
    const count = group.readUInt16LE(4);
    const got = [];
    for (let i = 0; i < count; i++) {
        const e = 6 + 14 * i;
        const size = group[e] || 256;
        const bits = group.readUInt16LE(e + 6);
        const png = raw(3, group.readUInt16LE(e + 12));
        assert.equal(png.subarray(0, 8).toString("hex"), "89504e470d0a1a0a", `entry ${i} is a PNG`);
        assert.equal(png.readUInt32BE(16), size, `entry ${i} PNG width`);
        assert.equal(png.readUInt32BE(20), size, `entry ${i} PNG height`);
        // 8 bits per channel, colour type 6: red, green, blue and alpha.
        assert.deepEqual([png[24], png[25]], [8, 6], `entry ${i} is RGBA`);
        got.push([size, bits]);
        if (size <= 20) {
            const opaque = pixels(png).filter((p) => (p & 255) === 255);
            const colours = new Set(opaque);
            assert.ok(colours.size <= 32, `the ${size}-pixel icon is drawn for its size: ${colours.size} colours`);
            assert.ok(opaque.includes(0xffffffff) && opaque.includes(0xd9281eff), `the ${size}-pixel icon shows the sheet and its mark`);
        }
    }
    assert.deepEqual(got, [256, 64, 48, 32, 24, 20, 16].map((s) => [s, 32]));
}

// The version record: fixed file and product version 1.0.0.0, the texts, Hebrew (Israel) in Unicode.
{
    const v = raw(16);
    const fixed = v.indexOf(Buffer.from([0xbd, 0x04, 0xef, 0xfe]));
    assert.ok(fixed > 0, "VS_FIXEDFILEINFO");
    const words = [8, 12, 16, 20].map((o) => v.readUInt32LE(fixed + o));
    assert.deepEqual(words, [0x10000, 0, 0x10000, 0], "file and product version 1.0.0.0");
    const text = v.toString("utf16le");
    const value = (key) => {
        const at = text.indexOf(key + "\0");
        assert.ok(at >= 0, `has ${key}`);
        // The value follows its key's NUL and the padding to a 32-bit boundary.
        return text.slice(at + key.length).replace(/^\0+/, "").split("\0")[0];
    };
    assert.ok(text.includes("040D04B0"), "string table for Hebrew (Israel), Unicode");
    const want = {
        CompanyName: "Arvendel",
        FileDescription: "Tarsilo: מבחנים להדפסה",
        LegalCopyright: "© Arvendel",
        ProductName: "Tarsilo",
        FileVersion: "1.0.0.0",
        ProductVersion: "1.0.0.0",
    };
    for (const [k, w] of Object.entries(want)) assert.equal(value(k), w, k);
    const translation = v.indexOf(Buffer.from("Translation\0", "utf16le"));
    assert.ok(translation > 0, "Translation");
    // Its value starts at the next 32-bit boundary after the key.
    const lang = v.subarray((translation + 24 + 3) & ~3);
    assert.deepEqual([lang.readUInt16LE(0), lang.readUInt16LE(2)], [0x040d, 1200], "Translation 040D, 1200");
}
console.log("ok   manifest, icon group, version record and GUI subsystem of " + exe);
