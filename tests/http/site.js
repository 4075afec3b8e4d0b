// A fake maker's site on 127.0.0.1:47960, the address the test build reads its site files from.
// Each path answers as its handler says; every request is noted with its headers.
"use strict";
const http = require("node:http");

const VERSION = "/apps/pellidor/version.json";
const ADS = "/apps/pellidor/ads.json";

// Handlers for the usual answers and the ways a site goes wrong.
const answer = {
  json: (value) => (rq, res) => { res.writeHead(200, { "Content-Type": "application/json" }); res.end(typeof value === "string" ? value : JSON.stringify(value)); },
  status: (code, body = "") => (rq, res) => { res.writeHead(code); res.end(body); },
  late: (ms, value) => (rq, res) => { setTimeout(() => answer.json(value)(rq, res), ms); },
  trickle: (text) => (rq, res) => {
    res.writeHead(200, { "Content-Type": "application/json" });
    let i = 0;
    const t = setInterval(() => { if (i >= text.length || res.destroyed) { clearInterval(t); res.end(); return; } res.write(text[i++]); }, 1000);
    res.on("close", () => clearInterval(t));
  },
  redirect: (to) => (rq, res) => { res.writeHead(302, { Location: to }); res.end(); },
  hangUp: () => (rq) => { rq.socket.destroy(); },
};

async function startSite(routes = {}) {
  const site = { routes: { ...routes }, seen: [] };
  const sockets = new Set();
  site.server = http.createServer((rq, res) => {
    site.seen.push({ path: rq.url, headers: rq.headers, raw: rq.rawHeaders });
    const h = site.routes[rq.url];
    if (h) return h(rq, res);
    res.writeHead(404);
    res.end("not found");
  });
  site.server.on("connection", (s) => { sockets.add(s); s.on("close", () => sockets.delete(s)); });
  await new Promise((resolve, reject) => { site.server.once("error", reject); site.server.listen(47960, "127.0.0.1", resolve); });
  site.count = (p) => site.seen.filter((r) => r.path === p).length;
  site.close = () => new Promise((resolve) => { for (const s of sockets) s.destroy(); site.server.close(() => resolve()); });
  return site;
}

module.exports = { startSite, answer, VERSION, ADS };
