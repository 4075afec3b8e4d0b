// The page libraries: served whole under /lib/ without the token (a script element cannot send
// it), behind the Host check like every other reply, and nothing else under that path.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const zlib = require("node:zlib");
const { ROOT, withApp, request } = require("./lib");

test("libraries under /lib/", async () => {
  await withApp(async (app) => {
    const want = fs.readFileSync(path.join(ROOT, "node_modules", "mathjax", "es5", "tex-svg.js"));
    const r = await request(app, "GET", "/lib/tex-svg.js");
    assert.equal(r.status, 200);
    assert.match(r.headers["content-type"], /^text\/javascript/);
    assert.ok(r.raw.equals(want), "the library as npm installed it, byte for byte");
    const fonts = path.join(ROOT, "node_modules", "mathjax", "es5", "output", "chtml", "fonts", "woff-v2");
    const font = fs.readdirSync(fonts).find((f) => f.endsWith(".woff"));
    const f = await request(app, "GET", "/lib/mathjax/" + font);
    assert.equal(f.status, 200, font);
    assert.equal(f.headers["content-type"], "font/woff");
    assert.ok(f.raw.equals(fs.readFileSync(path.join(fonts, font))), "the font byte for byte");
    // The formula editor's fonts, and the graph and editor libraries, as npm installed them.
    const mlFonts = path.join(ROOT, "node_modules", "mathlive", "fonts");
    const mlFont = fs.readdirSync(mlFonts).find((f) => f.endsWith(".woff2"));
    const m = await request(app, "GET", "/lib/mathlive/" + mlFont);
    assert.equal(m.headers["content-type"], "font/woff2", mlFont);
    assert.ok(m.raw.equals(fs.readFileSync(path.join(mlFonts, mlFont))), "the editor's font byte for byte");
    for (const [name, file] of [["math.js", "mathjs/lib/browser/math.js"], ["mathlive.js", "mathlive/mathlive.min.js"]]) {
      const r = await request(app, "GET", "/lib/" + name);
      assert.match(r.headers["content-type"], /^text\/javascript/, name);
      assert.ok(r.raw.equals(fs.readFileSync(path.join(ROOT, "node_modules", file))), name + " byte for byte");
    }
    // Scripts are carried gzipped: sent so to a client that takes gzip, inflated for one that
    // does not or refuses it; either way the library is npm's file once decoded.
    const accepts = [
      ["gzip, deflate, br, zstd", true], ["GZIP", true], ["br;q=1.0, gzip;q=0.5", true], ["*", true],
      ["gzip;q=0", false], ["gzip; q=0.000, *", false], ["deflate, br", false], ["*;q=0", false], ["identity", false],
    ];
    for (const [name, file] of [["tex-svg.js", "mathjax/es5/tex-svg.js"], ["pdf.worker.min.mjs", "pdfjs-dist/build/pdf.worker.min.mjs"]]) {
      const want = fs.readFileSync(path.join(ROOT, "node_modules", file));
      for (const [accept, gzipped] of accepts) {
        const r = await request(app, "GET", "/lib/" + name, { headers: { "Accept-Encoding": accept } });
        const what = `${name} with Accept-Encoding ${accept}`;
        assert.equal(r.status, 200, what);
        assert.equal(r.headers["content-encoding"], gzipped ? "gzip" : undefined, what);
        assert.equal(r.headers.vary, "Accept-Encoding", what);
        assert.equal(Number(r.headers["content-length"]), r.raw.length, what);
        assert.ok((gzipped ? zlib.gunzipSync(r.raw) : r.raw).equals(want), what + ": npm's file once decoded");
      }
    }
    for (const p of ["/lib/", "/lib/tex-svg.js.map", "/lib/../core.js", "/lib/TEX-SVG.JS"]) {
      assert.equal((await request(app, "GET", p)).status, 404, p);
    }
    assert.equal((await request(app, "GET", "/lib/tex-svg.js", { host: "attacker.example:47954" })).status, 403);
  });
});
