// ZIP packages written by hand for the tests of the Word file's way in, so that their directories
// can say what a hostile file's say; shared by the Core tests and the page's.
"use strict";
const zlib = require("node:zlib");

// Writes a ZIP package by hand, so that its directories can say what a hostile file's say:
// entries {name, data, deflate} (data deflated once and the bytes reused when deflate is set);
// end(cdAt, cdSize, count) gives the records after the central directory, the classic end by default.
function rawZip(entries, end) {
  const chunks = [], dir = [];
  let at = 0;
  const cache = new Map();
  for (const e of entries) {
    const name = Buffer.from(e.name);
    const body = e.deflate ? cache.get(e.data) || cache.set(e.data, zlib.deflateRawSync(e.data)).get(e.data) : e.data;
    const h = Buffer.alloc(30);
    h.writeUInt32LE(0x04034b50, 0); h.writeUInt16LE(20, 4); h.writeUInt16LE(e.deflate ? 8 : 0, 8);
    h.writeUInt32LE(body.length, 18); h.writeUInt32LE(e.data.length, 22); h.writeUInt16LE(name.length, 26);
    const c = Buffer.alloc(46);
    c.writeUInt32LE(0x02014b50, 0); c.writeUInt16LE(20, 4); c.writeUInt16LE(20, 6); c.writeUInt16LE(e.deflate ? 8 : 0, 10);
    c.writeUInt32LE(body.length, 20); c.writeUInt32LE(e.data.length, 24); c.writeUInt16LE(name.length, 28); c.writeUInt32LE(at, 42);
    dir.push(c, name);
    chunks.push(h, name, body);
    at += 30 + name.length + body.length;
  }
  const cd = Buffer.concat(dir);
  const classic = (count, size, offset, disk = 0) => {
    const b = Buffer.alloc(22);
    b.writeUInt32LE(0x06054b50, 0); b.writeUInt16LE(disk, 4); b.writeUInt16LE(count, 8); b.writeUInt16LE(count, 10);
    b.writeUInt32LE(size, 12); b.writeUInt32LE(offset, 16);
    return b;
  };
  const tail = end ? end(at, cd.length, entries.length, classic) : classic(entries.length, cd.length, at);
  const all = Buffer.concat([...chunks, cd, tail]);
  return all.buffer.slice(all.byteOffset, all.byteOffset + all.length);
}

// The ZIP64 records after a central directory at cdAt: its end record (with what it says of the
// directory) and the locator that points at it, then the classic end.
function zip64(say, classicCount) {
  return (cdAt, cdSize, count, classic) => {
    const z = Buffer.alloc(56), loc = Buffer.alloc(20), zAt = cdAt + cdSize;
    const w = { count, size: cdSize, at: cdAt, disk: 0, ...say };
    z.writeUInt32LE(0x06064b50, 0); z.writeBigUInt64LE(44n, 4); z.writeUInt16LE(45, 12); z.writeUInt16LE(45, 14);
    z.writeUInt32LE(w.disk, 16); z.writeBigUInt64LE(BigInt(w.count), 24); z.writeBigUInt64LE(BigInt(w.count), 32);
    z.writeBigUInt64LE(BigInt(w.size), 40); z.writeBigUInt64LE(BigInt(w.at), 48);
    loc.writeUInt32LE(0x07064b50, 0); loc.writeBigUInt64LE(BigInt(zAt), 8); loc.writeUInt32LE(1, 16);
    return Buffer.concat([z, loc, classic(classicCount, cdSize, cdAt)]);
  };
}

module.exports = { rawZip, zip64 };
