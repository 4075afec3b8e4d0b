// Loads the Core script for the tests: as the pages carry it, and as the build fills it in.
"use strict";
const fs = require("fs");
const path = require("path");
const vm = require("vm");

const WEB = path.join(__dirname, "..", "..", "web");
const FILE = path.join(WEB, "core.js");
const SITE_URL = process.env.TARSILO_SITE_URL || "https://arvendel.org/";
const SITE_HOST = SITE_URL.replace(/^[a-z]+:\/\//, "").replace(/[/:].*$/, "");

// The raw file, loaded by Node's own module loader through its module.exports.
const Core = require(FILE);

// Gives the web files of a bundle of web/bundles.txt, in their order, as the build reads them.
function bundleFiles(name) {
  const files = [];
  let on = false;
  for (const raw of fs.readFileSync(path.join(WEB, "bundles.txt"), "utf8").split("\n")) {
    const line = raw.trim();
    if (!line || line.startsWith("#")) continue;
    const head = /^\[(.+)\]$/.exec(line);
    if (head) on = head[1] === name;
    else if (on) files.push(path.join(WEB, line));
  }
  return files;
}

// Gives the core bundle as the executable carries it: its files joined, the build's site
// placeholders filled in, then run as a plain page script (no module object), so that it must
// leave a global Core behind.
function built() {
  const src = bundleFiles("core").map((f) => fs.readFileSync(f, "utf8")).join("\n")
    .split("@SITE_URL@").join(SITE_URL).split("@SITE_HOST@").join(SITE_HOST);
  const ctx = vm.createContext({});
  vm.runInContext(src, ctx, { filename: "core bundle" });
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

module.exports = { Core, built, bundleFiles, sheets, count, SITE_URL, SITE_HOST, FILE };
