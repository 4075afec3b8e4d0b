// The stored document's save with no server at all, for the benchmarks that hold the program's
// save against it: a temporary file written, flushed, renamed over data.json, and the folder
// flushed so that the rename itself is kept (what the program does). Gives the milliseconds.
"use strict";
const fs = require("node:fs");
const path = require("node:path");

function direct(folder, bytes) {
  const t0 = process.hrtime.bigint();
  const target = path.join(folder, "data.json"), tmp = target + ".tmp";
  const fd = fs.openSync(tmp, "w", 0o644);
  for (let done = 0; done < bytes.length;) done += fs.writeSync(fd, bytes, done);
  fs.fsyncSync(fd);
  fs.closeSync(fd);
  fs.renameSync(tmp, target);
  const dir = fs.openSync(folder, "r");
  fs.fsyncSync(dir);
  fs.closeSync(dir);
  return Number(process.hrtime.bigint() - t0) / 1e6;
}

module.exports = { direct };
