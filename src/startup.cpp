// Start-up: the port taken or handed over to a copy already running, the window opened, and
// serving until the process ends; and how one copy finds and asks another on the same machine.
#include "startup.h"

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

void run(const std::vector<std::string>& args) {
    tuneMemory();
    raiseFileLimit();
    serverAddress = "127.0.0.1:" + std::to_string(appInfo.Port);
    // One argument at most: "/quit", or a backup file to open. Nothing else is read.
    if (args.size() == 1 && args[0] == "/quit") {
        probe p = running(serverAddress);
        if (p.found && !p.token.empty()) askToQuit(serverAddress, p.token);
        return;
    }
    std::string file;
    if (args.size() == 1 && !args[0].empty()) {
        std::error_code ec;
        auto abs = fs::absolute(fsPath(args[0]), ec);
        file = ec ? args[0] : utf8(abs);
    }
    bool listening = listenOn(appInfo.Port);
    if (!listening) {
        probe p = running(serverAddress);
        if (p.found && p.version == appInfo.Version) {
            // This copy was just started by the user, so it may bring a window forward; the
            // running copy, which opens the window or the file, may not unless given the right.
            allowForeground(appInfo.Port);
            if (file.empty() || !handOverFile(serverAddress, p.token, file)) openMain();
            return;
        }
        if (p.found && !p.token.empty()) {
            askToQuit(serverAddress, p.token);
            for (int i = 0; i < 40 && !listening; ++i) {
                std::this_thread::sleep_for(250ms);
                listening = listenOn(appInfo.Port);
            }
        }
    }
    if (!listening) {
        if (!listenOn(0)) {
            messageBox(msg::noStart);
            return;
        }
        serverAddress = "127.0.0.1:" + std::to_string(listeningPort());
    }
    std::string firstFile = file.empty() ? "" : holdFile(file);
    std::thread([firstFile] {
        std::this_thread::sleep_for(150ms);
        openMain(firstFile);
    }).detach();
    service s{admit, handler([] { std::_Exit(0); }), seen, streamFor};
    // The steps that made the main page leave their copies in the heap.
    releaseMemory();
    std::thread(watchWindows).detach();
    serve(std::move(s));
}
