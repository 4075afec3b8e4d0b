// The small generator behind the seeded exams of the recorded tests: its own, so that the exams
// never depend on the script under test, and fixed for good, since the fixtures were made with it.
"use strict";

function gen(seed) {
  let s = seed >>> 0;
  return () => {
    s = (s + 0x6d2b79f5) >>> 0;
    let t = Math.imul(s ^ (s >>> 15), s | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

module.exports = { gen };
