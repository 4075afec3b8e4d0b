// The page's picture intake, in its parts that need no browser: what a file's bytes are, the size
// a picture is scaled to, and whether it is kept as a drawing (PNG) or a photograph (JPEG).
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const path = require("node:path");
const Picture = require(path.join(__dirname, "..", "..", "web", "picture.js"));

test("files are known by their bytes; SVG and anything else are refused", () => {
  const b = (...x) => Uint8Array.from(x.flat());
  const text = (s) => Uint8Array.from(s, (c) => c.charCodeAt(0));
  const cases = [
    [b(0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0), "png"],
    [b(0x89, 0x50, 0x4e, 0x47), ""],
    [b(0xff, 0xd8, 0xff, 0xe1), "jpeg"],
    [text("GIF89a.."), "gif"],
    [text("RIFF\0\0\0\0WEBPVP8 "), "webp"],
    [text("RIFF\0\0\0\0WAVEfmt "), ""],
    [text("<svg xmlns='http://www.w3.org/2000/svg'>"), ""],
    [text("<?xml version='1.0'?><svg"), ""],
    [text("%PDF-1.7"), ""],
    [b(), ""],
  ];
  for (const [bytes, want] of cases) assert.equal(Picture.sniff(bytes), want, JSON.stringify([...bytes.slice(0, 8)]));
});

test("scaled to at most 1600 px on the longest side, never up", () => {
  const cases = [[[20000, 20000], [1600, 1600]], [[4000, 3000], [1600, 1200]], [[900, 3600], [400, 1600]],
    [[800, 600], [800, 600]], [[1, 30000], [1, 1600]]];
  for (const [[w, h], want] of cases) assert.deepEqual(Picture.fit(w, h, Picture.MAX_SIDE), want, w + "x" + h);
});

test("few colours make a drawing, many a photograph", () => {
  const px = (n, colour) => {
    const a = new Uint8ClampedArray(n * 4);
    for (let i = 0; i < n; i++) a.set([...colour(i), 255], i * 4);
    return a;
  };
  assert.equal(Picture.drawing(px(10000, (i) => (i % 3 ? [255, 255, 255] : [16, 64, 192]))), true);
  assert.equal(Picture.drawing(px(10000, (i) => [(i * 37) % 256, (i * 91) % 256, (i * 13) % 256])), false);
});
