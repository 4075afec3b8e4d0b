// The frame, the route table and the gate: which function answers each path, the token and Host
// checks in front of them, and the page libraries under /lib/.
#include "routes.h"

#include <cctype>
#include <map>
#include <memory>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "endpoints.h"
#include "identity.h"
#include "liveness.h"
#include "pages.h"
#include "replies.h"
#include "requests.h"
#include "token.h"
#include "weblibs.h"

using nlohmann::json;

// Gives a page library by its name under /lib/. The libraries are the program's own and hold no
// secret, so a page's script element or worker, which cannot send the token, may load them.
static reply library(const request& rq) {
    std::string_view name = std::string_view(rq.path).substr(5);
    // A worker that reads answer sheets takes the Core script as the pages have it, site filled in.
    if (name == "core.js")
        return {200, {{"Content-Type", "text/javascript; charset=utf-8"}, {"Cache-Control", "no-cache"}}, std::string(appInfo.CoreJS)};
    for (const webLib* l = appInfo.Libs; l && l->name; ++l) {
        if (name != l->name) continue;
        // The typesetter's and the formula editor's fonts go out as fonts, so that no browser is
        // asked to sniff them.
        std::string type = name.ends_with(".woff") ? "font/woff" : name.ends_with(".woff2") ? "font/woff2"
                                                                                          : "text/javascript; charset=utf-8";
        std::string_view bytes(l->begin, static_cast<std::size_t>(l->end - l->begin));
        if (!l->gzipped) return {200, {{"Content-Type", type}, {"Cache-Control", "no-cache"}}, "", false, bytes};
        // Scripts are carried gzipped; a client that does not take that gets them inflated.
        if (acceptsGzip(rq.header("accept-encoding")))
            return {200, {{"Content-Type", type}, {"Content-Encoding", "gzip"}, {"Vary", "Accept-Encoding"},
                          {"Cache-Control", "no-cache"}}, "", false, bytes};
        auto plain = inflatedLibrary(*l);
        if (!plain) return plainText(500, "500 library damaged");
        return {200, {{"Content-Type", type}, {"Vary", "Accept-Encoding"}, {"Cache-Control", "no-cache"}}, "", false,
                *plain};
    }
    return plainText(404, "404 page not found");
}

using endpoint = result (*)(const request&);

// Wraps an endpoint in the token and method checks and turns its outcome into the JSON reply.
static handlerFn frame(endpoint fn) {
    return [fn](const request& rq) {
        if (!sameToken(rq.header("x-token"), token)) return plainText(403, "forbidden");
        if (rq.method != "POST" && rq.method != "GET") return plainText(405, "method");
        result r = fn(rq);
        reply out;
        out.headers = {{"Content-Type", "application/json; charset=utf-8"}, {"Cache-Control", "no-store"}};
        for (auto& h : r.headers) out.headers.push_back(std::move(h));
        if (r.error) {
            out.status = r.stale ? 409 : 400;
            json e = {{"error", *r.error}};
            if (r.folder != folderKind::none) e["folder"] = r.folder == folderKind::data ? "data" : "output";
            out.body = pageJSON(e.dump(-1, ' ', false, json::error_handler_t::replace));
        } else if (r.part) {
            out.body = pageJSON(*r.json);
            out.body.pop_back();
            r.part->tail = pageJSON(r.part->tail);
            out.part = std::move(r.part);
        } else {
            out.body = pageJSONOf(r.json ? std::move(*r.json) : std::string(R"({"ok":true})"));
        }
        // A body past the limit was left unread on the connection.
        out.close = rq.tooLarge;
        return out;
    };
}

// The routes whose frame asks for the token, as handler registered them.
static std::set<std::string> tokenRoutes;
static const std::string livePath = "/live";

handlerFn handler(std::function<void()> quitFn) {
    setQuit(std::move(quitFn));
    auto mainPage = std::make_shared<const std::string>(fillPage(appInfo.Page ? appInfo.Page() : "", std::nullopt, std::nullopt));
    handlerFn root = [mainPage](const request& rq) {
        if (rq.path != "/") return plainText(404, "404 page not found");
        reply r = page("");
        r.fixed = *mainPage;
        return r;
    };
    auto routes = std::make_shared<const std::map<std::string, handlerFn>>(std::map<std::string, handlerFn>{
        {"/", root},
        {"/kit", kitPage},
        {"/api/ping", frame(ping)},
        {"/api/state", frame(state)},
        {"/api/accept", frame(accept)},
        {"/api/draft", frame(draft)},
        {"/api/data", frame(data)},
        {"/api/backupfile", frame(backupFile)},
        {"/api/csv", frame(csv)},
        {"/api/export", frame(exportFile)},
        {"/api/gradingsave", frame(gradingSave)},
        {"/api/gradings", frame(gradings)},
        {"/api/gradingread", frame(gradingRead)},
        {"/api/xlsx", frame(gradingXlsx)},
        {"/api/backups", frame(backups)},
        {"/api/backupread", frame(backupRead)},
        {"/api/print", frame(print)},
        {"/api/pdf", frame(pdf)},
        {"/api/docx", frame(docx)},
        {"/api/sheetkeys", frame(sheetKeysWrite)},
        {"/api/sheetkeysread", frame(sheetKeysRead)},
        {"/api/folder", frame(folder)},
        {"/api/link", frame(link)},
        {"/api/news", frame(newsReply)},
        {"/api/adseen", frame(adSeen)},
        {"/api/open", frame(openArg)},
        {"/api/argfile", frame(argFile)},
        {"/api/quit", frame(quit)},
        {"/gosite", goSite},
        {"/alive", [](const request&) { return noContent(); }},
    });
    tokenRoutes.clear();
    for (const auto& [path, fn] : *routes)
        if (path.compare(0, 5, "/api/") == 0) tokenRoutes.insert(path);
    return [routes, root](const request& rq) {
        if (rq.header("host") != serverAddress) return plainText(403, "forbidden");
        auto it = routes->find(rq.path);
        if (it == routes->end() && rq.path.rfind("/lib/", 0) == 0) return library(rq);
        return it == routes->end() ? root(rq) : it->second(rq);
    };
}

static bool isUpgrade(const request& rq) {
    std::string u = rq.header("upgrade");
    for (char& c : u) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return u == "websocket";
}

verdict admit(const request& rq) {
    // With two Host headers the check below would judge one and a proxy or library might use
    // the other.
    if (rq.repeated.count("host")) return {plainText(400, "bad request")};
    if (rq.header("host") != serverAddress) return {plainText(403, "forbidden")};
    seen();
    bool tokenShown = sameToken(rq.header("x-token"), token);
    if (rq.path == livePath && isUpgrade(rq)) {
        // A page cannot set headers on a WebSocket, so the token comes in the address; the
        // origin check keeps other pages from holding the program open.
        if (!sameToken(queryValue(rq.query, "token"), token) || rq.header("origin") != "http://" + serverAddress)
            return {plainText(403, "forbidden")};
        return {std::nullopt, true, true};
    }
    // Refused before the body is read, so that no one without the token can make the program
    // take in 40 MiB.
    if (tokenRoutes.count(rq.path) && !tokenShown) return {plainText(403, "forbidden")};
    return {std::nullopt, tokenShown, false};
}
