// Loads the Core script for the tests: as the pages carry it, and as the build fills it in.
"use strict";
const fs = require("fs");
const path = require("path");
const vm = require("vm");

const FILE = path.join(__dirname, "..", "..", "web", "core.js");
const SITE_URL = process.env.TARSILO_SITE_URL || "https://arvendel.org/";
const SITE_HOST = SITE_URL.replace(/^[a-z]+:\/\//, "").replace(/[/:].*$/, "");

// The raw file, loaded by Node's own module loader through its module.exports.
const Core = require(FILE);

// Gives Core as the executable carries it: the build's site placeholders filled in, then run
// as a plain page script (no module object), so that it must leave a global Core behind.
function built() {
  const src = fs.readFileSync(FILE, "utf8").split("@SITE_URL@").join(SITE_URL)
    .split("@SITE_HOST@").join(SITE_HOST);
  const ctx = vm.createContext({});
  vm.runInContext(src, ctx, { filename: "core.js" });
  return ctx.Core;
}

// Gives the sheet blocks of a printed page set's body, whatever came before the first sheet
// (which should be nothing), and the credit line that ends the body.
function sheets(body) {
  const cut = body.lastIndexOf("<div class=\"cr\">");
  const pages = body.slice(0, cut).split("<div class=\"pg\">");
  const lead = pages.shift();
  return { lead, pages, tail: body.slice(cut) };
}

// Counts the occurrences of needle in text.
function count(text, needle) {
  return text.split(needle).length - 1;
}

module.exports = { Core, built, sheets, count, SITE_URL, SITE_HOST, FILE };
