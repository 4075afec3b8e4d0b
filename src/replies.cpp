// What an endpoint gives and the replies made of it: the outcome record, the plain replies, and
// JSON escaped for the page.
#include "replies.h"

#include <cstdint>

#include <nlohmann/json.hpp>

#include "bytes.h"
#include "messages.h"

using nlohmann::json;

result nothing() { return {}; }
result fail(const std::string& message) { return {message, std::nullopt}; }
result failIn(const std::string& message, const std::string& reason, folderKind where) {
    result r = fail(msg::because(message, reason));
    if (!reason.empty()) r.folder = where;
    return r;
}
result value(const json& v) { return {std::nullopt, v.dump(-1, ' ', false, json::error_handler_t::replace)}; }
result rawValue(std::string jsonText) { return {std::nullopt, std::move(jsonText)}; }

reply plainText(int status, const std::string& text) {
    return {status,
            {{"Content-Type", "text/plain; charset=utf-8"}, {"X-Content-Type-Options", "nosniff"}},
            text + "\n"};
}

// What the program's pages may load and run: their own scripts, styles, fonts and pictures, the
// pictures and workers they make in memory, and the liveness socket. Nothing from elsewhere, no
// plug-in, base address or form that sends anywhere, and no page of ours in anyone's frame (as the
// frame header says). Inline scripts and styles stay allowed: the pages are built with them.
static const std::string pagePolicy =
    "default-src 'self'; script-src 'self' 'unsafe-inline'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data: blob:; font-src 'self' data:; connect-src 'self' ws://127.0.0.1:*; "
    "worker-src 'self' blob:; object-src 'none'; base-uri 'none'; frame-ancestors 'none'; form-action 'none'";

reply page(const std::string& text) {
    return {200,
            {{"Content-Type", "text/html; charset=utf-8"},
             {"Cache-Control", "no-store"},
             {"X-Frame-Options", "DENY"},
             {"Content-Security-Policy", pagePolicy}},
            text};
}

reply noContent() { return {204, {}, ""}; }

bool hasMarkup(std::string_view text) {
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t w = word8(text.data() + i);
        if (bytesEqual(w, '<') | bytesEqual(w, '>') | bytesEqual(w, '&')) return true;
    }
    for (; i < text.size(); ++i)
        if (text[i] == '<' || text[i] == '>' || text[i] == '&') return true;
    return false;
}

std::string pageJSONOf(std::string&& jsonText) {
    if (hasMarkup(jsonText)) return pageJSON(jsonText);
    jsonText += '\n';
    return std::move(jsonText);
}

std::string pageJSON(std::string_view jsonText) {
    // Outside strings a JSON text holds none of these bytes, so a plain replacement only ever
    // touches string contents and keeps the value the same.
    // Runs between them are copied whole: the reply may be the whole stored document.
    const char* p = jsonText.data();
    const std::size_t n = jsonText.size();
    std::string out;
    out.reserve(n + 1);
    std::size_t from = 0;
    for (std::size_t i = 0; i < n;) {
        if (i + 8 <= n) {
            std::uint64_t w = word8(p + i);
            if (!(bytesEqual(w, '<') | bytesEqual(w, '>') | bytesEqual(w, '&'))) {
                i += 8;
                continue;
            }
        }
        char c = p[i];
        if (c == '<' || c == '>' || c == '&') {
            out.append(p + from, i - from);
            out += c == '<' ? "\\u003c" : c == '>' ? "\\u003e" : "\\u0026";
            from = i + 1;
        }
        ++i;
    }
    out.append(p + from, n - from);
    out += '\n';
    return out;
}
