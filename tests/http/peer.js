// A stand-in for a running copy of another version of this program: a small server run by a copy
// of Node named as the program's executable, so that the system lists it among this user's copies
// as it lists the real ones. Serves page on GET / and reports every request it gets.
"use strict";
const fs = require("node:fs");
const path = require("node:path");
const { spawn } = require("node:child_process");
const { BIN } = require("./lib");

const SERVE = `
const http = require("node:http");
const [page, port, quitCloses] = [require("node:fs").readFileSync(process.env.PEER_PAGE, "utf8"), Number(process.env.PEER_PORT), process.env.PEER_QUIT === "1"];
const server = http.createServer((rq, res) => {
  let body = "";
  rq.on("data", (d) => { body += d; });
  rq.on("end", () => {
    process.send({ method: rq.method, url: rq.url, token: rq.headers["x-token"], host: rq.headers.host, body, type: rq.headers["content-type"] });
    if (rq.url === "/api/quit") {
      res.end('{"ok":true}\\n');
      if (quitCloses) setTimeout(() => process.exit(0), 300);
      return;
    }
    res.end(page);
  });
});
server.listen(port, "127.0.0.1", () => process.send("listening"));
`;

// Starts the stand-in in home h on port; gives { seen, ended, stop() }.
function ownPeer(h, page, { port = 47954, quitCloses = true } = {}) {
  const exe = path.join(h.home, "peer", path.basename(BIN));
  if (!fs.existsSync(exe)) {
    fs.mkdirSync(path.dirname(exe), { recursive: true });
    fs.copyFileSync(process.execPath, exe);
    fs.chmodSync(exe, 0o755);
  }
  const pageFile = path.join(h.home, "peer", "page-" + port + ".html");
  fs.writeFileSync(pageFile, page);
  const proc = spawn(exe, ["-e", SERVE], {
    env: { PEER_PAGE: pageFile, PEER_PORT: String(port), PEER_QUIT: quitCloses ? "1" : "0" },
    stdio: ["ignore", "ignore", "inherit", "ipc"],
  });
  const seen = [];
  const ended = new Promise((r) => proc.on("exit", r));
  return new Promise((resolve, reject) => {
    proc.on("message", (m) => {
      if (m === "listening") resolve({ seen, ended, stop: () => { proc.kill("SIGKILL"); return ended; } });
      else seen.push(m);
    });
    proc.on("exit", (code) => reject(new Error("the stand-in copy ended: " + code)));
  });
}

module.exports = { ownPeer };
