// Start-up: the port taken or handed over to a copy already running, the window opened, and
// serving until the process ends; and how one copy finds and asks another on the same machine.
#include "startup.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <nlohmann/json.hpp>

#include "argfiles.h"
#include "bytes.h"
#include "files.h"
#include "identity.h"
#include "liveness.h"
#include "messages.h"
#include "platform.h"
#include "routes.h"
#include "save.h"
#include "server.h"
#include "token.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;

// Gives the text after prefix at its first place where it is followed by one or more characters
// that allowed accepts and a closing quote.
static std::string firstCapture(std::string_view text, std::string_view prefix, bool (*allowed)(char)) {
    for (std::size_t p = text.find(prefix); p != std::string_view::npos; p = text.find(prefix, p + 1)) {
        std::size_t i = p + prefix.size(), start = i;
        while (i < text.size() && allowed(text[i])) ++i;
        if (i > start && i < text.size() && text[i] == '"') return std::string(text.substr(start, i - start));
    }
    return "";
}

probe readMarkers(std::string_view body) {
    probe p;
    std::string app = firstCapture(body, "data-app=\"", [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    });
    if (app.empty() || app != appInfo.ID) return p;
    p.found = true;
    p.version = firstCapture(body, "data-version=\"", [](char c) { return isDigit(c) || c == '.'; });
    p.token = firstCapture(body, "var TOKEN = \"", [](char c) {
        return isDigit(c) || (c >= 'a' && c <= 'f');
    });
    return p;
}

probe running(const std::string& address) {
    constexpr std::size_t bodyCap = 8388608;
    std::string head = "GET / HTTP/1.1\r\nHost: " + address + "\r\nConnection: close\r\n\r\n";
    // The reply's headers are not part of the 8 MiB; allow them their own room.
    std::string got = loopbackExchange(address, head, bodyCap + 65536);
    std::size_t end = got.find("\r\n\r\n");
    if (got.compare(0, 5, "HTTP/") != 0 || end == std::string::npos) return {};
    std::string_view body = std::string_view(got).substr(end + 4);
    if (body.size() > bodyCap) body = body.substr(0, bodyCap);
    return readMarkers(body);
}

void askToQuit(const std::string& address, const std::string& peerToken) {
    std::string text = "POST /api/quit HTTP/1.1\r\nHost: " + address + "\r\nX-Token: " + peerToken +
                       "\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}";
    loopbackExchange(address, text, 4096);
}

static bool handOverFile(const std::string& address, const std::string& peerToken, const std::string& path) {
    std::string body = json{{"path", path}}.dump(-1, ' ', false, json::error_handler_t::replace);
    std::string text = "POST /api/open HTTP/1.1\r\nHost: " + address + "\r\nX-Token: " + peerToken +
                       "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    return loopbackExchange(address, text, 4096).compare(0, 12, "HTTP/1.1 200") == 0;
}

// This user's running copy as found: where it serves and the token it showed.
struct copyFound {
    bool found = false;
    int port = 0;
    std::string address, version, token;
};

static std::string addressOf(int port) { return "127.0.0.1:" + std::to_string(port); }

// Gives the copy the port file names, when one answers there with the program's markers and the
// token kept in the file: a file left by a copy that has ended, or naming a port some other
// program took since, names no copy.
static copyFound fromPortFile() {
    std::string text;
    if (!readPrivate(portFilePath(), 4096, text)) return {};
    json j = json::parse(text, nullptr, false);
    if (!j.is_object()) return {};
    auto port = j.find("port");
    auto tok = j.find("token");
    if (port == j.end() || !port->is_number_integer() || tok == j.end() || !tok->is_string()) return {};
    int n = port->get<int>();
    std::string kept = tok->get<std::string>();
    if (n <= 0 || n > 65535 || kept.empty()) return {};
    probe p = running(addressOf(n));
    if (!p.found || !sameToken(p.token, kept)) return {};
    return {true, n, addressOf(n), p.version, kept};
}

// Gives the copy that serves on port when it is one of this user's running copies of the
// program, as the system tells by the listener's process.
static copyFound ownCopyOn(int port, const std::vector<int>& own) {
    if (std::find(own.begin(), own.end(), port) == own.end()) return {};
    probe p = running(addressOf(port));
    if (!p.found || p.token.empty()) return {};
    return {true, port, addressOf(port), p.version, p.token};
}

// Gives this user's running copy: the one the port file names first, else one on the fixed port.
static copyFound findCopy() {
    copyFound c = fromPortFile();
    if (c.found) return c;
    return ownCopyOn(appInfo.Port, ownCopyPorts());
}

// Notes where this copy serves, for the next start, the hand-over and /quit of this user.
static void notePort() {
    json j = {{"port", listeningPort()}, {"token", token}};
    writePrivate(portFilePath(), j.dump());
}

// Ends the process, with the port file when it still names this copy (a later copy may have
// written its own since).
[[noreturn]] static void leave() {
    std::string text;
    if (readPrivate(portFilePath(), 4096, text)) {
        json j = json::parse(text, nullptr, false);
        if (j.is_object() && j.value("port", 0) == listeningPort() && j.value("token", std::string()) == token) {
            std::error_code ec;
            fs::remove(fsPath(portFilePath()), ec);
        }
    }
    std::_Exit(0);
}

// Asks every running copy of this user to quit: the one the port file names, and those the
// system shows listening, which finds copies of versions that wrote no port file.
static void quitAll() {
    std::vector<copyFound> copies;
    if (copyFound c = fromPortFile(); c.found) copies.push_back(c);
    for (int port : ownCopyPorts()) {
        if (!copies.empty() && copies[0].port == port) continue;
        if (copyFound c = ownCopyOn(port, {port}); c.found) copies.push_back(c);
    }
    for (const auto& c : copies) askToQuit(c.address, c.token);
}

void run(const std::vector<std::string>& args) {
    tuneMemory();
    raiseFileLimit();
    serverAddress = addressOf(appInfo.Port);
    // One argument at most: "/quit", or a backup file to open. Nothing else is read.
    if (args.size() == 1 && args[0] == "/quit") {
        quitAll();
        return;
    }
    std::string file;
    if (args.size() == 1 && !args[0].empty()) {
        std::error_code ec;
        auto abs = fs::absolute(fsPath(args[0]), ec);
        file = ec ? args[0] : utf8(abs);
    }
    copyFound other = findCopy();
    if (other.found && other.version == appInfo.Version) {
        serverAddress = other.address;
        // This copy was just started by the user, so it may bring a window forward; the running
        // copy, which opens the window or the file, may not unless given the right.
        allowForeground(other.port);
        if (file.empty() || !handOverFile(other.address, other.token, file)) openMain();
        return;
    }
    // A copy of another version gives way: it ends once asked, and its port is free again. The
    // fixed port when it is free; held by anything but this user's copy (another user's copy,
    // another program), any free one: the port file tells this user's next start where.
    if (other.found) askToQuit(other.address, other.token);
    bool listening = listenOn(appInfo.Port);
    for (int i = 0; i < 40 && !listening && other.found; ++i) {
        std::this_thread::sleep_for(250ms);
        listening = listenOn(appInfo.Port);
        // A copy on a port of its own leaves the fixed one as it was: its end is what is waited for.
        if (!listening && other.port != appInfo.Port && !running(other.address).found) break;
    }
    if (!listening) {
        if (!listenOn(0)) {
            messageBox(msg::noStart);
            return;
        }
        serverAddress = addressOf(listeningPort());
    }
    notePort();
    std::string firstFile = file.empty() ? "" : holdFile(file);
    std::thread([firstFile] {
        std::this_thread::sleep_for(150ms);
        openMain(firstFile);
    }).detach();
    service s{admit, handler([] { leave(); }), seen, streamFor};
    // The steps that made the main page leave their copies in the heap.
    releaseMemory();
    std::thread([] { watchWindows(leave); }).detach();
    serve(std::move(s));
}
