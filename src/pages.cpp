// Page assembly: the templates filled with the shared texts, the token and a document, and the
// print jobs whose pages the print window asks for.
#include "pages.h"

#include <cstdint>
#include <map>
#include <mutex>

#include <nlohmann/json.hpp>

#include "endpoints.h"
#include "identity.h"
#include "files.h"
#include "messages.h"
#include "platform.h"
#include "replies.h"
#include "requests.h"
#include "token.h"

using namespace std::chrono_literals;
using nlohmann::json;

std::string base64(std::string_view bytes) {
    static const char table[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Each started group of three bytes becomes four characters, so this is the exact final
    // length: 4 bytes give (4 + 2) / 3 * 4 = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // Written as i + 2 < size rather than i < size - 2, which would wrap around for an input
    // shorter than two bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        // The casts matter where char is signed: a byte above 0x7F would otherwise spread its sign
        // over the upper bits and push the index past the table.
        std::uint32_t n = (std::uint8_t(bytes[i]) << 16) | (std::uint8_t(bytes[i + 1]) << 8) |
                          std::uint8_t(bytes[i + 2]);
        out += table[n >> 18];
        out += table[(n >> 12) & 63];
        out += table[(n >> 6) & 63];
        out += table[n & 63];
    }
    // One byte is left: its 8 bits fill two characters, the second padded with zero bits, so "M"
    // (0x4D) gives indexes 19 and 16, "TQ==".
    if (i + 1 == bytes.size()) {
        std::uint32_t n = std::uint8_t(bytes[i]) << 16;
        out += table[n >> 18];
        out += table[(n >> 12) & 63];
        out += "==";
    } else if (i + 2 == bytes.size()) {
        std::uint32_t n = (std::uint8_t(bytes[i]) << 16) | (std::uint8_t(bytes[i + 1]) << 8);
        out += table[n >> 18];
        out += table[(n >> 12) & 63];
        out += table[(n >> 6) & 63];
        out += '=';
    }
    return out;
}

std::string dataURI(const std::string& mediaType, std::string_view bytes) {
    return "data:" + mediaType + ";base64," + base64(bytes);
}

// Expects valid JSON, where "<" occurs only inside strings; the escape therefore keeps the value,
// while "</script>" in a text can no longer end the script element around it. The line separators
// U+2028 and U+2029 are escaped because older JavaScript engines take them for line ends inside a
// string.
std::string scriptEscape(std::string_view jsonText) {
    std::string out;
    out.reserve(jsonText.size());
    for (std::size_t i = 0; i < jsonText.size(); ++i) {
        char c = jsonText[i];
        if (c == '<') {
            out += "\\u003c";
        } else if (c == '\xE2' && i + 2 < jsonText.size() && jsonText[i + 1] == '\x80' &&
                   (jsonText[i + 2] == '\xA8' || jsonText[i + 2] == '\xA9')) {
            out += jsonText[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
            // Skips two of the three bytes; the loop's own step skips the third.
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

using keyList = std::vector<std::pair<std::string_view, std::string_view>>;

// One left-to-right pass that never rescans what it has put in.
static std::string replaceKeys(std::string_view text, const keyList& keys) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    for (;;) {
        std::size_t p = text.find("__", i);
        if (p == std::string_view::npos) {
            out.append(text.substr(i));
            return out;
        }
        bool hit = false;
        for (const auto& [key, val] : keys) {
            // The first key in list order that matches wins. At the end of the text compare sees a
            // shortened piece, so a cut-off key does not match.
            if (text.compare(p, key.size(), key) == 0) {
                out.append(text.substr(i, p - i));
                out.append(val);
                i = p + key.size();
                hit = true;
                break;
            }
        }
        // Moves on by one underscore only, since a key may start at the second: in "___TITLE__"
        // the first "_" is copied and "__TITLE__" is found at position 1.
        if (!hit) {
            out.append(text.substr(i, p + 1 - i));
            i = p + 1;
        }
    }
}

// Works in three passes whose order counts: what an earlier pass puts in is searched by the later
// ones. The document and the sheets go in last, so a "__TOKEN__" typed into a document stays plain
// text.
std::string fillPage(const std::string& tmpl, const std::optional<std::string>& data,
                     const std::optional<std::vector<std::string>>& parts) {
    // Invalid UTF-8 becomes U+FFFD here, where dump would by default throw.
    std::string partsText = parts ? json(*parts).dump(-1, ' ', false, json::error_handler_t::replace) : "null";
    // The scripts are already in the templates (web/bundles.txt); the shell's markup and style
    // are filled here, so that the keys of the texts below are found inside them too.
    std::string text = replaceKeys(tmpl, {{"__BASEHTML__", appInfo.BaseHTML}, {"__BASECSS__", appInfo.BaseCSS}});
    text = replaceKeys(text, {{"__SIG__", appInfo.Sig}});
    std::string emblem = dataURI("image/png", appInfo.Emblem);
    std::string logo = dataURI("image/png", appInfo.Logo);
    std::string dataText = scriptEscape(data ? *data : "null");
    // The output folder as the messages name it, inside a script's quoted text: the name Windows
    // users know it by, or the real path, which is never created for the page's sake.
    std::string docs = windowsNames() ? msg::documentsShown + appInfo.Title : joinPath(documentsDir(), appInfo.Folder);
    docs = scriptEscape(json(docs).dump(-1, ' ', false, json::error_handler_t::replace));
    // Drops the quotes dump put around the text, as the template has its own; the escapes stay, so
    // C:\a arrives as C:\\a.
    docs = docs.substr(1, docs.size() - 2);
    partsText = scriptEscape(partsText);
    return replaceKeys(text, {{"__TOKEN__", token},
                              {"__EMBLEM__", emblem},
                              {"__LOGO__", logo},
                              {"__TITLE__", appInfo.Title},
                              {"__DOCS__", docs},
                              {"__VERSION__", appInfo.Version},
                              {"__APPID__", appInfo.ID},
                              {"__DATA__", dataText},
                              {"__PARTS__", partsText}});
}

// Guards both the jobs and the clock.
static std::mutex jobLock;
static std::map<std::string, job> jobs;
static clockFn jobClock = [] { return std::chrono::steady_clock::now(); };

void setJobClock(clockFn now) {
    std::lock_guard g(jobLock);
    jobClock = std::move(now);
}

std::string addJob(std::optional<std::string> data, std::optional<std::vector<std::string>> parts) {
    std::lock_guard g(jobLock);
    auto now = jobClock();
    // Old jobs go only when a new one is added, so one older than two hours can still be fetched
    // until then.
    std::erase_if(jobs, [&](const auto& kv) { return now - kv.second.Made > 2h; });
    std::string id = newID();
    jobs[id] = job{std::move(data), std::move(parts), now};
    return id;
}

std::optional<job> getJob(const std::string& id) {
    std::lock_guard g(jobLock);
    auto it = jobs.find(id);
    if (it == jobs.end()) return std::nullopt;
    // Gives a copy, so the page is built without the lock and a later addJob may erase the entry
    // meanwhile. The job stays stored, and the same id can be asked for again.
    return it->second;
}

reply kitPage(const request& rq) {
    auto j = getJob(queryValue(rq.query, "job"));
    if (!j) return plainText(404, msg::kitGone);
    return page(fillPage(appInfo.Kit ? appInfo.Kit() : "", j->Data, j->Parts));
}
