// Start-up, liveness, the request gate with its endpoint frame and route table, page assembly and
// print jobs, and every endpoint of the local server.
#include "app.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>


#include "docx.h"
#include "news.h"
#include "weblibs.h"
#include "platform.h"
#include "server.h"

using namespace std::chrono_literals;
using nlohmann::json;

appRecord appInfo;
std::string token;
std::string serverAddress;

// ---------------------------------------------------------------------------------------------
// Results, requests and replies

result nothing() { return {}; }
result fail(const std::string& message) { return {message, std::nullopt}; }
result value(const json& v) { return {std::nullopt, v.dump(-1, ' ', false, json::error_handler_t::replace)}; }
result rawValue(std::string jsonText) { return {std::nullopt, std::move(jsonText)}; }

std::string request::header(const std::string& lowerName) const {
    auto it = headers.find(lowerName);
    return it == headers.end() ? std::string() : it->second;
}

static reply plainText(int status, const std::string& text) {
    return {status,
            {{"Content-Type", "text/plain; charset=utf-8"}, {"X-Content-Type-Options", "nosniff"}},
            text + "\n"};
}

static reply page(const std::string& text) {
    return {200,
            {{"Content-Type", "text/html; charset=utf-8"},
             {"Cache-Control", "no-store"},
             {"X-Frame-Options", "DENY"}},
            text};
}

static reply noContent() { return {204, {}, ""}; }

// Gives a page library by its name under /lib/. The libraries are the program's own and hold no
// secret, so a page's script element or worker, which cannot send the token, may load them.
static reply library(const request& rq) {
    std::string_view name = std::string_view(rq.path).substr(5);
    // A worker that reads answer sheets takes the Core script as the pages have it, site filled in.
    if (name == "core.js")
        return {200, {{"Content-Type", "text/javascript; charset=utf-8"}, {"Cache-Control", "no-cache"}}, appInfo.CoreJS};
    for (const webLib* l = appInfo.Libs; l && l->name; ++l) {
        if (name != l->name) continue;
        // The typesetter's and the formula editor's fonts go out as fonts, so that no browser is
        // asked to sniff them.
        std::string type = name.ends_with(".woff") ? "font/woff" : name.ends_with(".woff2") ? "font/woff2"
                                                                                          : "text/javascript; charset=utf-8";
        return {200, {{"Content-Type", type}, {"Cache-Control", "no-cache"}},
                "", false,
                std::string_view(l->begin, static_cast<std::size_t>(l->end - l->begin))};
    }
    return plainText(404, "404 page not found");
}

// Eight bytes at a time, for texts as long as the whole stored document.
namespace {
constexpr std::uint64_t byteOnes = 0x0101010101010101ull, byteHighs = 0x8080808080808080ull;
std::uint64_t word8(const char* p) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
}
// The high bit of a byte is set where w holds a zero byte (exact as to whether there is one).
std::uint64_t zeroBytes(std::uint64_t w) { return (w - byteOnes) & ~w & byteHighs; }
std::uint64_t bytesEqual(std::uint64_t w, unsigned char c) { return zeroBytes(w ^ (byteOnes * c)); }
}  // namespace

static bool hasMarkup(std::string_view text) {
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t w = word8(text.data() + i);
        if (bytesEqual(w, '<') | bytesEqual(w, '>') | bytesEqual(w, '&')) return true;
    }
    for (; i < text.size(); ++i)
        if (text[i] == '<' || text[i] == '>' || text[i] == '&') return true;
    return false;
}

// pageJSON of a text that is handed over: without anything to escape it is finished where it
// stands, which spares a copy of a reply as large as the stored document.
static std::string pageJSONOf(std::string&& jsonText) {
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

// ---------------------------------------------------------------------------------------------
// Token and ids

std::string hexOf(const unsigned char* bytes, std::size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(n * 2);
    for (std::size_t i = 0; i < n; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

static std::string randomHex(std::size_t n) {
    std::vector<unsigned char> b(n);
    randomBytes(b.data(), n);
    return hexOf(b.data(), n);
}

std::string newToken() { return randomHex(24); }
std::string newID() { return randomHex(10); }

bool sameToken(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

// ---------------------------------------------------------------------------------------------
// Liveness

static std::mutex activityLock;
static std::chrono::steady_clock::time_point lastSeen = std::chrono::steady_clock::now();
static std::mutex busyLock;
static int busyCount = 0;

void seen() {
    std::lock_guard g(activityLock);
    lastSeen = std::chrono::steady_clock::now();
}

std::chrono::steady_clock::duration sinceSeen() {
    std::lock_guard g(activityLock);
    return std::chrono::steady_clock::now() - lastSeen;
}

void setBusy(int delta) {
    std::lock_guard g(busyLock);
    busyCount += delta;
}

bool busy() {
    std::lock_guard g(busyLock);
    return busyCount > 0;
}

void watchWindows() {
    for (;;) {
        std::this_thread::sleep_for(5s);
        // A window's liveness socket holds the program while it is open, however seldom a hidden
        // or frozen page gets to run its timers; its closing counts as the last activity.
        // sinceSeen releases the activity lock before busy takes its own.
        if (openWindows() == 0 && sinceSeen() > 45s && !busy()) std::_Exit(0);
    }
}

// ---------------------------------------------------------------------------------------------
// JSON bodies

namespace {

void skipSpace(std::string_view s, std::size_t& i) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
}

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// What a byte inside a string asks of the scanner.
enum stringByte : unsigned char { sbPlain, sbQuote, sbEscape, sbBad, sbLead2, sbLead3, sbLead4 };
constexpr std::array<unsigned char, 256> stringBytes = [] {
    std::array<unsigned char, 256> t{};
    for (int c = 0; c < 0x20; ++c) t[c] = sbBad;
    t['"'] = sbQuote;
    t['\\'] = sbEscape;
    for (int c = 0x80; c < 0xC2; ++c) t[c] = sbBad;  // continuation bytes, overlong leads
    for (int c = 0xC2; c < 0xE0; ++c) t[c] = sbLead2;
    for (int c = 0xE0; c < 0xF0; ++c) t[c] = sbLead3;
    for (int c = 0xF0; c < 0xF5; ++c) t[c] = sbLead4;
    for (int c = 0xF5; c < 0x100; ++c) t[c] = sbBad;
    return t;
}();

bool isTail(unsigned char b) { return (b & 0xC0) == 0x80; }

// The high bit of each of the eight bytes in w where a string's plain run stops: a quote, a
// backslash or a control character. Only the lowest flag is exact, which is all that is used.
std::uint64_t stringStops(std::uint64_t w) {
    return (((w - byteOnes * 0x20) & ~w) | bytesEqual(w, '"') | bytesEqual(w, '\\')) & byteHighs;
}

// Checks the UTF-8 sequence that the byte at p[i] opens (its kind from stringBytes, a lead) within
// the n bytes there are: its length, 0 when it is no UTF-8 (a bad tail, an overlong form, a
// surrogate, past U+10FFFF), or -1 when n cuts it off.
int sequence(const unsigned char* p, std::size_t i, std::size_t n) {
    unsigned char c = p[i];
    int len = stringBytes[c] - sbLead2 + 2;
    for (int k = 1; k < len; ++k) {
        if (i + k >= n) return -1;
        unsigned char t = p[i + k];
        if (!isTail(t)) return 0;
        if (k == 1 && ((c == 0xE0 && t < 0xA0) || (c == 0xED && t > 0x9F) || (c == 0xF0 && t < 0x90) ||
                       (c == 0xF4 && t > 0x8F)))
            return 0;
    }
    return len;
}

// Moves i past the escape whose backslash is at s[i].
scanned escapeRest(std::string_view s, std::size_t& i) {
    const std::size_t n = s.size();
    if (i + 1 >= n) return scanned::more;
    char e = s[i + 1];
    if (e == 'u') {
        for (std::size_t k = 2; k < 6; ++k) {
            if (i + k >= n) return scanned::more;
            if (!isHex(s[i + k])) return scanned::bad;
        }
        i += 6;
        return scanned::done;
    }
    if (e == '"' || e == '\\' || e == '/' || e == 'b' || e == 'f' || e == 'n' || e == 'r' || e == 't') {
        i += 2;
        return scanned::done;
    }
    return scanned::bad;
}

// How many of the eight bytes at p the string scan may pass over at once: those before the first
// quote, backslash, control character or lead byte of a sequence longer than two bytes, provided
// they hold only ASCII and whole two-byte sequences (Hebrew among them). A word without any such
// byte is passed over whole, or but its last byte when that opens a sequence. 0: the byte at p
// needs the byte-by-byte scan.
template <bool jsonStops = true>
std::size_t plainRun(const char* p) {
    std::uint64_t w = word8(p);
    // Each byte's top three bits, moved to its high bit.
    std::uint64_t b7 = w & byteHighs, b6 = (w << 1) & byteHighs, b5 = (w << 2) & byteHighs;
    std::uint64_t tails = b7 & ~b6, leads = b7 & b6 & ~b5, longer = b7 & b6 & b5;
    // C0 and C1 open only overlong forms: bits 4 to 1 of the byte all clear.
    std::uint64_t low = w & (byteOnes * 0x1E);
    std::uint64_t overlong = leads & ~((low + byteOnes * 0x7F) | low);
    std::uint64_t stop = jsonStops ? stringStops(w) : 0;
    std::uint64_t special = stop | longer;
    int k = special ? std::countr_zero(special) >> 3 : 8;
    std::uint64_t before = k == 8 ? ~0ull : (1ull << (8 * k)) - 1;
    std::uint64_t through = k >= 7 ? ~0ull : (1ull << (8 * (k + 1))) - 1;
    if ((overlong & before) != 0 || ((tails ^ (leads << 8)) & through) != 0) return 0;
    return k == 8 ? 8 - (leads >> 63) : static_cast<std::size_t>(k);
}


// Moves i through the rest of a string whose opening quote is behind it, past its closing quote
// when it is there. Strings must be valid UTF-8: no overlong forms, no surrogates, nothing past
// U+10FFFF. more: the text ends inside the string, i at the start of what is not whole yet.
// With utf8 unset, bytes past ASCII are passed over unchecked: the caller checks the whole text as
// UTF-8 apart, which comes to the same, since outside strings such a byte is refused anyway.
template <bool utf8 = true>
scanned stringRest(std::string_view s, std::size_t& i) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    if constexpr (!utf8) {
        for (;;) {
            while (i + 8 <= n) {
                std::uint64_t w = word8(s.data() + i);
                std::uint64_t stop = stringStops(w);
                if (stop) {
                    i += std::countr_zero(stop) >> 3;
                    break;
                }
                i += 8;
            }
            if (i >= n) return scanned::more;
            unsigned char c = p[i];
            if (c == '"') {
                ++i;
                return scanned::done;
            }
            if (c < 0x20) return scanned::bad;
            if (c != '\\') {
                ++i;
                continue;
            }
            if (scanned r = escapeRest(s, i); r != scanned::done) return r;
        }
    }
    while (i < n) {
        // Eight ASCII bytes with nothing to stop at, as pictures' base64 is, go at once.
        while (i + 8 <= n) {
            std::uint64_t w = word8(s.data() + i);
            if ((w & byteHighs) || stringStops(w)) break;
            i += 8;
        }
        if (i + 8 <= n) {
            if (std::size_t run = plainRun(s.data() + i)) {
                i += run;
                if (i < n && p[i] == '"') {
                    ++i;
                    return scanned::done;
                }
                continue;
            }
        }
        if (i >= n) break;
        unsigned char c = p[i];
        switch (stringBytes[c]) {
            case sbPlain:
                ++i;
                break;
            case sbQuote:
                ++i;
                return scanned::done;
            case sbEscape:
                if (scanned r = escapeRest(s, i); r != scanned::done) return r;
                break;
            case sbLead2:
            case sbLead3:
            case sbLead4: {
                int len = sequence(p, i, n);
                if (len <= 0) return len < 0 ? scanned::more : scanned::bad;
                i += static_cast<std::size_t>(len);
                break;
            }
            default:
                return scanned::bad;
        }
    }
    return scanned::more;
}

// Moves i over valid UTF-8 (as strings must hold it) as far as n; a sequence that n cuts off is
// left for the text still to come, i at its start. false: the text is no UTF-8.
bool utf8Through(const char* s, std::size_t& i, std::size_t n) {
    const auto* p = reinterpret_cast<const unsigned char*>(s);
    while (i < n) {
        if (i + 8 <= n) {
            if (std::size_t run = plainRun<false>(s + i)) {
                i += run;
                continue;
            }
        }
        unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        if (stringBytes[c] < sbLead2) return false;
        int len = sequence(p, i, n);
        if (len < 0) return true;
        if (len == 0) return false;
        i += static_cast<std::size_t>(len);
    }
    return true;
}

// Moves i past one string (s[i] is its opening quote).
bool scanString(std::string_view s, std::size_t& i) {
    ++i;
    return stringRest(s, i) == scanned::done;
}

bool scanNumber(std::string_view s, std::size_t& i) {
    if (s[i] == '-') ++i;
    if (i >= s.size()) return false;
    if (s[i] == '0') {
        ++i;
    } else if (isDigit(s[i])) {
        while (i < s.size() && isDigit(s[i])) ++i;
    } else {
        return false;
    }
    if (i < s.size() && s[i] == '.') {
        ++i;
        if (i >= s.size() || !isDigit(s[i])) return false;
        while (i < s.size() && isDigit(s[i])) ++i;
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        if (i >= s.size() || !isDigit(s[i])) return false;
        while (i < s.size() && isDigit(s[i])) ++i;
    }
    return true;
}

// Moves i past one value of any depth without recursion, so no body can exhaust the stack.
bool scanValue(std::string_view s, std::size_t& i) {
    jsonScan v;
    v.i = i;
    bool ok = v.step(s, true) == scanned::done;
    i = v.i;
    return ok;
}

}  // namespace

// Written as jumps between its states: this runs over every byte of every stored document, and a
// loop that went back to one dispatch after each token took half as long again.
scanned jsonScan::step(std::string_view s, bool final) {
    return utf8Elsewhere ? stepAs<false>(s, final) : stepAs<true>(s, final);
}

template <bool utf8>
scanned jsonScan::stepAs(std::string_view s, bool final) {
    using enum at;
    const char* p = s.data();
    const std::size_t n = s.size();
    std::size_t k = i;
    char c;
    // The text ends before the value does: the next step goes on at state `where`, position `from`.
    auto stop = [&](at where, std::size_t from) {
        next = where;
        i = from;
        return final ? scanned::bad : scanned::more;
    };
    auto space = [&] {
        while (k < n && (p[k] == ' ' || p[k] == '\n' || p[k] == '\r' || p[k] == '\t')) ++k;
    };
    switch (next) {
        case value: goto atValue;
        case valueOrClose: goto atValueOrClose;
        case key: goto atKey;
        case keyOrClose: goto atKeyOrClose;
        case keyText: goto atKeyText;
        case colon: goto atColon;
        case valueText: goto atValueText;
        case after: goto atAfter;
    }
atValue:
    space();
    if (k >= n) return stop(value, k);
    c = p[k];
    if (c == '"') {
        ++k;
        goto atValueText;
    }
    if (c == '{' || c == '[') {
        ++k;
        open.push_back(c);
        if (c == '{') goto atKeyOrClose;
        goto atValueOrClose;
    }
    if (c == '-' || isDigit(c)) {
        // A number that reaches the end of what is in may go on in what comes.
        std::size_t from = k;
        bool ok = scanNumber(s, k);
        if (k >= n && !final) return stop(value, from);
        if (!ok) return scanned::bad;
        goto ended;
    }
    {
        std::string_view word = c == 't' ? "true" : c == 'f' ? "false" : c == 'n' ? "null" : "";
        std::string_view got = s.substr(k, word.size());
        if (word.empty() || got != word.substr(0, got.size())) return scanned::bad;
        if (got.size() < word.size()) return stop(value, k);
        k += word.size();
        goto ended;
    }
atValueText:
    switch (stringRest<utf8>(s, k)) {
        case scanned::done: goto ended;
        case scanned::more: return stop(valueText, k);
        default: return scanned::bad;
    }
atValueOrClose:
    space();
    if (k >= n) return stop(valueOrClose, k);
    if (p[k] != ']') goto atValue;
    ++k;
    open.pop_back();
    goto ended;
atKeyOrClose:
    space();
    if (k >= n) return stop(keyOrClose, k);
    if (p[k] != '}') goto atKey;
    ++k;
    open.pop_back();
    goto ended;
atKey:
    space();
    if (k >= n) return stop(key, k);
    if (p[k] != '"') return scanned::bad;
    ++k;
atKeyText:
    switch (stringRest<utf8>(s, k)) {
        case scanned::done: break;
        case scanned::more: return stop(keyText, k);
        default: return scanned::bad;
    }
atColon:
    space();
    if (k >= n) return stop(colon, k);
    if (p[k] != ':') return scanned::bad;
    ++k;
    goto atValue;
ended:
    if (open.empty()) {
        next = after;
        i = k;
        return scanned::done;
    }
atAfter:
    space();
    if (k >= n) return stop(after, k);
    c = p[k];
    if (c == ',') {
        ++k;
        if (open.back() == '{') goto atKey;
        goto atValue;
    }
    if (c != (open.back() == '{' ? '}' : ']')) return scanned::bad;
    ++k;
    open.pop_back();
    goto ended;
}

std::optional<std::string_view> firstJSONValue(std::string_view text) {
    std::size_t i = 0;
    skipSpace(text, i);
    std::size_t start = i;
    if (!scanValue(text, i)) return std::nullopt;
    return text.substr(start, i - start);
}

std::optional<std::map<std::string, std::string_view>> rawMembers(std::string_view objectText) {
    auto v = firstJSONValue(objectText);
    if (!v || v->front() != '{') return std::nullopt;
    std::string_view s = *v;
    std::map<std::string, std::string_view> out;
    std::size_t i = 1;
    skipSpace(s, i);
    if (s[i] == '}') return out;
    for (;;) {
        skipSpace(s, i);
        std::size_t keyStart = i;
        scanString(s, i);
        json key = json::parse(s.substr(keyStart, i - keyStart), nullptr, false);
        skipSpace(s, i);
        ++i;  // the colon
        skipSpace(s, i);
        std::size_t valueStart = i;
        scanValue(s, i);
        out[key.is_string() ? key.get<std::string>() : std::string()] = s.substr(valueStart, i - valueStart);
        skipSpace(s, i);
        if (s[i++] == '}') return out;
    }
}

// Reads the body's first JSON value as an object of small members; a missing body, anything that
// is not an object, or a member that is not JSON fails.
static std::optional<json> decodeObject(const request& rq) {
    if (rq.tooLarge) return std::nullopt;
    auto v = firstJSONValue(rq.body);
    if (!v) return std::nullopt;
    json j = json::parse(*v, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return std::nullopt;
    return j;
}

// Takes a text member: missing or null leaves it empty, another type fails.
static bool textMember(const json& obj, const char* key, std::string& out) {
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return true;
    if (!it->is_string()) return false;
    out = it->get<std::string>();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Page assembly

std::string base64(std::string_view bytes) {
    static const char table[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        std::uint32_t n = (std::uint8_t(bytes[i]) << 16) | (std::uint8_t(bytes[i + 1]) << 8) |
                          std::uint8_t(bytes[i + 2]);
        out += table[n >> 18];
        out += table[(n >> 12) & 63];
        out += table[(n >> 6) & 63];
        out += table[n & 63];
    }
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
            if (text.compare(p, key.size(), key) == 0) {
                out.append(text.substr(i, p - i));
                out.append(val);
                i = p + key.size();
                hit = true;
                break;
            }
        }
        if (!hit) {
            out.append(text.substr(i, p + 1 - i));
            i = p + 1;
        }
    }
}

std::string fillPage(const std::string& tmpl, const std::optional<std::string>& data,
                     const std::optional<std::vector<std::string>>& parts) {
    std::string partsText = parts ? json(*parts).dump(-1, ' ', false, json::error_handler_t::replace) : "null";
    std::string text = replaceKeys(tmpl, {{"__BASEHTML__", appInfo.BaseHTML},
                                          {"__BASECSS__", appInfo.BaseCSS},
                                          {"__BASEJS__", appInfo.BaseJS},
                                          {"__CORE__", appInfo.CoreJS},
                                          {"__LIVE__", appInfo.LiveJS}});
    text = replaceKeys(text, {{"__SIG__", appInfo.Sig}});
    std::string emblem = dataURI("image/png", appInfo.Emblem);
    std::string logo = dataURI("image/png", appInfo.Logo);
    std::string dataText = scriptEscape(data ? *data : "null");
    partsText = scriptEscape(partsText);
    return replaceKeys(text, {{"__TOKEN__", token},
                              {"__EMBLEM__", emblem},
                              {"__LOGO__", logo},
                              {"__TITLE__", appInfo.Title},
                              {"__VERSION__", appInfo.Version},
                              {"__APPID__", appInfo.ID},
                              {"__DATA__", dataText},
                              {"__PARTS__", partsText}});
}

// ---------------------------------------------------------------------------------------------
// Print jobs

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
    std::erase_if(jobs, [&](const auto& kv) { return now - kv.second.Made > 2h; });
    std::string id = newID();
    jobs[id] = job{std::move(data), std::move(parts), now};
    return id;
}

std::optional<job> getJob(const std::string& id) {
    std::lock_guard g(jobLock);
    auto it = jobs.find(id);
    if (it == jobs.end()) return std::nullopt;
    return it->second;
}

// Gives the first value of a query parameter, percent-decoded.
static std::string queryValue(std::string_view query, std::string_view name) {
    while (!query.empty()) {
        std::size_t amp = query.find('&');
        std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        std::size_t eq = pair.find('=');
        if (pair.substr(0, eq) != name) continue;
        std::string_view raw = eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1);
        std::string out;
        for (std::size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] == '+') {
                out += ' ';
            } else if (raw[i] == '%' && i + 2 < raw.size() + 0 && isHex(raw[i + 1]) && isHex(raw[i + 2])) {
                out += static_cast<char>(std::stoi(std::string(raw.substr(i + 1, 2)), nullptr, 16));
                i += 2;
            } else {
                out += raw[i];
            }
        }
        return out;
    }
    return "";
}

static reply kitPage(const request& rq) {
    auto j = getJob(queryValue(rq.query, "job"));
    if (!j) return plainText(404, msg::kitGone);
    return page(fillPage(appInfo.Kit, j->Data, j->Parts));
}

// ---------------------------------------------------------------------------------------------
// Endpoints of the host

static result ping(const request&) { return nothing(); }

static std::function<void()> quitProcess;

static result quit(const request&) {
    std::thread([] {
        std::this_thread::sleep_for(300ms);
        quitProcess();
    }).detach();
    return nothing();
}

static result link(const request& rq) {
    auto body = decodeObject(rq);
    std::string url;
    if (!body || !textMember(*body, "url", url)) return fail(msg::badBody);
    if (url.size() < 8 || url.compare(0, 8, "https://") != 0) return fail(msg::badLink);
    openBrowser(url);
    return nothing();
}

static reply goSite(const request& rq) {
    // Only the program's own pages may open the browser: any page elsewhere could otherwise open
    // windows as often as it likes with a few images.
    std::string from = rq.header("sec-fetch-site");
    if (!from.empty() && from != "same-origin" && from != "none") return plainText(403, "forbidden");
    openBrowser(siteURL);
    return noContent();
}

// ---------------------------------------------------------------------------------------------
// Files

namespace fs = std::filesystem;

static fs::path fsPath(const std::string& s) { return fs::path(std::u8string(s.begin(), s.end())); }

static std::string utf8(const fs::path& p) {
    std::u8string u = p.u8string();
    return std::string(u.begin(), u.end());
}

std::string joinPath(const std::string& folder, const std::string& name) {
    return utf8(fsPath(folder) / fsPath(name));
}

// A folder opens as a file stream on Linux, and the size it gives at its end is no size at all:
// reserving it would end the process.
static bool isFolder(const std::string& path) {
    std::error_code ec;
    return fs::is_directory(fsPath(path), ec);
}

// Adds the whole file to out, with room for spare more bytes after it; false, with out as it was,
// when it cannot be read.
static bool appendFile(const std::string& path, std::string& out, std::size_t spare) {
    if (isFolder(path)) return false;
    std::ifstream in(fsPath(path), std::ios::binary);
    if (!in) return false;
    std::size_t mark = out.size();
    in.seekg(0, std::ios::end);
    auto size = in.tellg();
    if (size > 0) {
        out.reserve(mark + static_cast<std::size_t>(size) + spare);
        out.resize(mark + static_cast<std::size_t>(size));
        in.seekg(0);
        in.read(out.data() + mark, size);
        out.resize(mark + static_cast<std::size_t>(in.gcount()));
    }
    if (in.bad()) {
        out.resize(mark);
        return false;
    }
    return true;
}

// Adds size bytes of an open file to out, with room for spare more after them; false, with out as
// it was, when they cannot all be read.
static bool appendFile(fileReader& file, std::uint64_t size, std::string& out, std::size_t spare) {
    std::size_t mark = out.size();
    out.reserve(mark + size + spare);
    out.resize(mark + size);
    std::uint64_t got = 0;
    while (got < size) {
        std::ptrdiff_t n = readAt(file, got, out.data() + mark + got, size - got);
        if (n <= 0) {
            out.resize(mark);
            return false;
        }
        got += static_cast<std::uint64_t>(n);
    }
    return true;
}

static std::optional<std::string> readFile(const std::string& path) {
    std::string out;
    if (!appendFile(path, out, 0)) return std::nullopt;
    return out;
}

// Gives whether the whole text is one JSON value with nothing but white space around it.
static bool wholeJSON(std::string_view text) {
    std::size_t i = 0;
    skipSpace(text, i);
    if (!scanValue(text, i)) return false;
    skipSpace(text, i);
    return i == text.size();
}

// Drops the white space around a JSON text from its byte at `from` on: a stored value is
// answered as the value alone, so that a file ending in a line break does not give "}\n\n".
static void trimSpace(std::string& text, std::size_t from) {
    std::size_t i = from;
    skipSpace(text, i);
    text.erase(from, i - from);
    while (text.size() > from && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
}

static std::optional<std::string> readJSONFile(const std::string& path) {
    auto text = readFile(path);
    if (!text || !wholeJSON(*text)) return std::nullopt;
    trimSpace(*text, 0);
    return text;
}

enum class presence { missing, present, unknown };

static presence examine(const std::string& path) {
    std::error_code ec;
    fs::file_status st = fs::symlink_status(fsPath(path), ec);
    if (st.type() == fs::file_type::not_found) return presence::missing;
    if (ec) return presence::unknown;
    return presence::present;
}

// Gives the folder's entry names in ascending byte order; none when it cannot be listed.
static std::vector<std::string> listNames(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(fsPath(folder), ec), end; !ec && it != end; it.increment(ec))
        names.push_back(utf8(it->path().filename()));
    std::sort(names.begin(), names.end());
    return names;
}

static std::string parentFolder(const std::string& path) { return utf8(fsPath(path).parent_path()); }

// ---------------------------------------------------------------------------------------------
// Storage

static std::mutex prefsLock;
static std::mutex dataLock;
// Drafts share one temporary file, so two of them must not write at once.
static std::mutex draftLock;

std::string configDir() { return joinPath(roamingDir(), appInfo.ID); }
std::string dataPath() { return joinPath(configDir(), "data.json"); }
std::string backupDir() { return joinPath(configDir(), "backups"); }

// writeFileSafe with the bytes handed over piece by piece: fill writes them into the open temporary
// file and says whether it got them all. A fill that stops without a failed write (a body cut off
// or refused) leaves nothing behind and gives the refusal's text.
static std::optional<std::string> writeSafeWith(const std::string& path, const std::function<bool(fileWriter&)>& fill,
                                                fileStamp* written, const std::function<bool()>& beforeRename) {
    // A folder that cannot be made shows in the write below, with the file system's own words.
    std::string folder = parentFolder(path);
    if (!folder.empty()) makeDirs(folder);
    std::string tmp = path + ".tmp";
    // Whatever stands at the temporary name (a crash's leftover, or a link planted there to
    // carry the write elsewhere) is removed, never written through: the file is made afresh.
    // Flushed before the rename: otherwise a power cut can leave the new name on empty blocks.
    fileWriter w;
    fileResult opened;
    for (int tries = 0; tries < 5; ++tries) {
        std::error_code ec;
        if (!isFolder(tmp)) fs::remove(fsPath(tmp), ec);
        opened = openWriter(w, tmp, true);
        if (opened.ok || !opened.exists) break;
    }
    if (!opened.ok) return opened.text;
    if (!fill(w) && w.error.empty()) {
        dropWriter(w);
        return msg::badBody;
    }
    fileResult f = finishWriter(w);
    if (!f.ok) return f.text;
    if (written) *written = stampOf(tmp);
    if (beforeRename && !beforeRename()) {
        std::error_code ec;
        fs::remove(fsPath(tmp), ec);
        return msg::badBody;
    }
    fileResult r = replaceFile(tmp, path);
    if (!r.ok) {
        std::error_code ec;
        fs::remove(fsPath(tmp), ec);
        return r.text;
    }
    return std::nullopt;
}

std::optional<std::string> writeFileSafe(const std::string& path, std::string_view bytes, fileStamp* written,
                                         const std::function<bool()>& beforeRename) {
    return writeSafeWith(path, [bytes](fileWriter& w) { return writeMore(w, bytes); }, written, beforeRename);
}

std::string mustJSON(const Prefs& p) {
    json j = json::object();
    j["accepted"] = p.Accepted;
    if (!p.Seen.empty()) j["seen"] = p.Seen;  // std::map keeps the keys in byte order
    std::string text = pageJSON(j.dump(1, ' ', false, json::error_handler_t::replace));
    text.pop_back();  // the file ends at its closing brace
    return text;
}

Prefs loadPrefs() {
    Prefs p;
    auto text = readFile(joinPath(configDir(), "prefs.json"));
    if (!text) return p;
    json j = json::parse(*text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return p;
    if (auto a = j.find("accepted"); a != j.end() && a->is_boolean()) p.Accepted = a->get<bool>();
    if (auto s = j.find("seen"); s != j.end() && s->is_object())
        for (auto& [k, v] : s->items())
            if (v.is_boolean()) p.Seen[k] = v.get<bool>();
    return p;
}

std::optional<std::string> savePrefs(bool accepted, const std::map<std::string, bool>& seen) {
    return writeFileSafe(joinPath(configDir(), "prefs.json"), mustJSON(Prefs{accepted, seen}));
}

std::string today() {
    static std::mutex clockLock;  // localtime's result is shared
    std::lock_guard g(clockLock);
    std::time_t now = std::time(nullptr);
    std::tm* t = std::localtime(&now);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", t->tm_year + 1900, t->tm_mon + 1, t->tm_mday);
    return buf;
}

void trimBackups() {
    std::vector<std::string> names;
    for (auto& n : listNames(backupDir()))
        if (n.compare(0, 5, "data-") == 0) names.push_back(n);
    std::error_code ec;
    for (std::size_t i = 0; i + 40 < names.size(); ++i) fs::remove(fsPath(joinPath(backupDir(), names[i])), ec);
}

static std::string prefsObject(const Prefs& p) {
    json j = {{"accepted", p.Accepted}};
    if (!p.Seen.empty()) j["seen"] = p.Seen;
    return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

// The stamp of the data.json this process last wrote or read and found valid, and whether it holds
// a byte that a reply to the page escapes.
static std::mutex stampLock;
static struct {
    fileStamp stamp;
    bool markup = true;
} checkedData;

static result state(const request&) {
    Prefs p;
    {
        std::lock_guard g(prefsLock);
        p = loadPrefs();
    }
    auto draft = readJSONFile(joinPath(configDir(), "draft.json"));
    std::string docs = outputDir();
    auto str = [](const std::string& s) { return json(s).dump(-1, ' ', false, json::error_handler_t::replace); };
    std::string tail = ",\"docs\":" + str(docs);
    tail += ",\"draft\":";
    tail += draft ? *draft : "null";
    tail += ",\"folder\":" + str(appInfo.Folder);
    tail += ",\"prefs\":" + prefsObject(p);
    tail += ",\"version\":" + str(appInfo.Version) + "}";
    std::string out = "{\"data\":";
    // The document this process wrote, checked as it came in, is not scanned again while the file
    // opened still has its stamp, and goes out from that file as it stands when it holds nothing
    // to escape for the page; anything else is read and checked.
    auto file = std::make_shared<fileReader>();
    fileStamp now = openReader(*file, dataPath());
    bool known, plain;
    {
        std::lock_guard s(stampLock);
        known = now.ok && now == checkedData.stamp;
        plain = known && !checkedData.markup;
    }
    if (plain) return {std::nullopt, std::move(out), filePart{std::move(file), now.size, std::move(tail)}};
    // The document is read straight into the reply, which may be as large as it is.
    bool read = now.ok && appendFile(*file, now.size, out, tail.size() + 1);
    if (!read || (!known && !wholeJSON(std::string_view(out).substr(8)))) {
        out.resize(8);
        out += "null";
    } else if (!known) {
        // A document found valid needs no second check while its file keeps the stamp it was read
        // under: the page's first read after a start, of a file another copy wrote, is the long one.
        std::lock_guard s(stampLock);
        checkedData = {now, hasMarkup(std::string_view(out).substr(8))};
    }
    trimSpace(out, 8);
    out += tail;
    return rawValue(std::move(out));
}

static result accept(const request&) {
    std::lock_guard g(prefsLock);
    Prefs p = loadPrefs();
    if (auto err = savePrefs(true, p.Seen)) return fail(*err);
    return nothing();
}

// ---------------------------------------------------------------------------------------------
// Bodies taken in as they arrive

bodyStream::bodyStream(std::size_t length) : buf_(new char[length ? length : 1]), length_(length) {}

bodyStream::bodyStream(std::string_view whole) : view_(whole.data()), length_(whole.size()), got_(whole.size()), in_(whole.size()) {}

void bodyStream::arrived(std::size_t n) {
    got_ += n;
    std::lock_guard g(lock_);
    in_ = got_;
    if (in_ >= wanted_ || in_ == length_) {
        wanted_ = static_cast<std::size_t>(-1);
        more_.notify_all();
    }
}

void bodyStream::cutOff() {
    std::lock_guard g(lock_);
    if (in_ == length_) return;
    cut_ = true;
    more_.notify_all();
}

std::size_t bodyStream::await(std::size_t want) {
    std::unique_lock g(lock_);
    want = std::min(want, length_);
    while (in_ < want && !cut_) {
        wanted_ = std::min(wanted_, want);
        more_.wait(g);
    }
    return in_;
}

bool bodyStream::cut() {
    std::lock_guard g(lock_);
    return cut_;
}

namespace {

// How much more of a body a reader waits for before it goes on: enough that waking is rare, small
// enough that writing and checking keep close behind the bytes coming in.
constexpr std::size_t streamStep = 64 * 1024;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Where the stored document lies in a body: the one JSON object it holds, without the white space
// around it. A scalar would replace every exam at once, and "01" would be kept as 0.
struct docSpan {
    std::size_t from = 0, to = 0;
};

// Checks a body as it arrives: gives where its document lies once the body is whole, or none when
// it is no JSON object with nothing but white space after it, or was cut off. With utf8Elsewhere
// set, whether it is UTF-8 is left to the caller.
std::optional<docSpan> checkBody(bodyStream& in, bool utf8Elsewhere) {
    const std::size_t length = in.length();
    jsonScan v;
    v.utf8Elsewhere = utf8Elsewhere;
    bool started = false, ended = false;
    docSpan span;
    std::size_t have = 0;
    for (;;) {
        have = in.await(have + streamStep);
        if (in.cut()) return std::nullopt;
        bool whole = have == length;
        std::string_view s(in.data(), have);
        if (!started) {
            while (v.i < have && isBlank(s[v.i])) ++v.i;
            if (v.i == have) {
                if (whole) return std::nullopt;
                continue;
            }
            if (s[v.i] != '{') return std::nullopt;
            span.from = v.i;
            started = true;
        }
        if (!ended) {
            scanned r = v.step(s, whole);
            if (r == scanned::bad) return std::nullopt;
            if (r == scanned::done) {
                ended = true;
                span.to = v.i;
            }
        }
        if (ended) {
            while (v.i < have && isBlank(s[v.i])) ++v.i;
            if (v.i < have) return std::nullopt;
        }
        if (whole) return span;
    }
}

// Writes a body's document into w as it arrives, white space around it left out: what is written
// stops short of blanks at the end of what is in, which may yet turn out to be the body's end.
// Gives whether the document was written whole, and where it ended. It only writes, so that the
// flush can start as soon as the last bytes are in, while the checks finish beside it.
bool writeBody(bodyStream& in, fileWriter& w, std::size_t& end) {
    const std::size_t length = in.length();
    const char* p = in.data();
    std::size_t have = 0, done = 0;
    bool started = false;
    for (;;) {
        have = in.await(have + streamStep);
        if (in.cut()) return false;
        bool whole = have == length;
        if (!started) {
            while (done < have && isBlank(p[done])) ++done;
            if (done == have && !whole) continue;
            if (done == have || p[done] != '{') return false;
            started = true;
        }
        std::size_t upto = have;
        while (upto > done && isBlank(p[upto - 1])) --upto;
        if (upto > done && !writeMore(w, std::string_view(p + done, upto - done))) return false;
        done = upto;
        if (whole) {
            end = done;
            return true;
        }
    }
}

// Checks as a body arrives that the whole of it is UTF-8, and notes whether it holds a byte that a
// reply to the page escapes (markup).
bool checkText(bodyStream& in, bool& markup) {
    const std::size_t length = in.length();
    const char* p = in.data();
    std::size_t have = 0, checked = 0;
    for (;;) {
        std::size_t from = have;
        have = in.await(have + streamStep);
        if (in.cut()) return false;
        if (!utf8Through(p, checked, have)) return false;
        markup = markup || hasMarkup(std::string_view(p + from, have - from));
        if (have == length) return checked == have;
    }
}

// Runs work on a thread of its own, or at the first wait when no thread can be had.
struct beside {
    std::function<void()> work;
    std::thread t;
    bool ran = false;
    explicit beside(std::function<void()> w) : work(std::move(w)) {
        try {
            t = std::thread(work);
        } catch (const std::system_error&) {
        }
    }
    void wait() {
        if (t.joinable()) {
            t.join();
        } else if (!ran) {
            work();
        }
        ran = true;
    }
    ~beside() {
        if (t.joinable()) t.join();
    }
};

// A stored document's save, begun when its body starts to arrive; the endpoint takes its outcome.
struct storeJob : bodyStream {
    using bodyStream::bodyStream;
    std::promise<result> done;
    std::future<result> outcome = done.get_future();
};

}  // namespace

// Stores a document body in data.json (with the day's first backup) or draft.json. The check that
// it is one JSON object runs on a second thread while the temporary file is written, as the body
// arrives, and flushed; the rename waits for both. Where the folder is not there yet the whole body
// is checked first, so that an invalid body never makes it.
static result storeBody(bodyStream& in, bool isData) {
    const std::string path = isData ? dataPath() : joinPath(configDir(), "draft.json");
    std::optional<docSpan> span;
    std::optional<std::string> err;
    fileStamp written;
    bool markup = false;
    std::unique_lock<std::mutex> g;
    if (!isFolder(parentFolder(path))) {
        span = checkBody(in, false);
        if (!span) return fail(msg::badBody);
        g = std::unique_lock(isData ? dataLock : draftLock);
        std::string_view doc(in.data() + span->from, span->to - span->from);
        markup = hasMarkup(doc);
        err = writeFileSafe(path, doc, &written);
    } else {
        // Three at once as the body arrives: the writer, the check of its structure and the
        // check of its UTF-8.
        bool text = false;
        beside structure([&] { span = checkBody(in, true); });
        beside utf8([&] { text = checkText(in, markup); });
        std::size_t end = 0;
        auto valid = [&] {
            structure.wait();
            utf8.wait();
            return span && text && span->to == end;
        };
        g = std::unique_lock(isData ? dataLock : draftLock);
        err = writeSafeWith(path, [&](fileWriter& w) { return writeBody(in, w, end); }, &written, valid);
        structure.wait();
        utf8.wait();
        if (!span || !text) return fail(msg::badBody);
    }
    if (err) return fail(isData ? msg::saveFailed : *err);
    if (!isData) return nothing();
    {
        std::lock_guard s(stampLock);
        checkedData = {written, markup};
    }
    // The first save of a local day keeps that day's copy; a failed copy never fails the save.
    std::string backup = joinPath(backupDir(), "data-" + today() + ".json");
    if (examine(backup) == presence::missing) {
        writeFileSafe(backup, std::string_view(in.data() + span->from, span->to - span->from));
        trimBackups();
    }
    return nothing();
}

std::shared_ptr<bodyStream> streamFor(const request& head, std::size_t length) {
    bool isData = head.path == "/api/data";
    if (head.method != "POST" || (!isData && head.path != "/api/draft") || length > bodyLimit ||
        !sameToken(head.header("x-token"), token))
        return nullptr;
    try {
        auto job = std::make_shared<storeJob>(length);
        std::thread([job, isData] {
            result r;
            try {
                r = storeBody(*job, isData);
            } catch (...) {
                r = fail(msg::saveFailed);
            }
            job->done.set_value(std::move(r));
        }).detach();
        return job;
    } catch (...) {
        return nullptr;
    }
}

// The save of a body that came whole, or the outcome of the one begun as it came.
static result saveDocument(const request& rq, bool isData) {
    if (rq.tooLarge) return fail(msg::badBody);
    if (auto job = std::dynamic_pointer_cast<storeJob>(rq.stream)) return job->outcome.get();
    bodyStream whole(rq.body);
    return storeBody(whole, isData);
}

static result draft(const request& rq) { return saveDocument(rq, false); }

static result data(const request& rq) { return saveDocument(rq, true); }

static result backups(const request&) {
    json list = json::array();
    auto names = listNames(backupDir());
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        const std::string& n = *it;
        if (n.size() < 10 || n.compare(0, 5, "data-") != 0 || n.compare(n.size() - 5, 5, ".json") != 0) continue;
        std::error_code ec;
        auto size = fs::file_size(fsPath(joinPath(backupDir(), n)), ec);
        list.push_back({{"day", n.substr(5, n.size() - 10)}, {"size", ec ? 0 : size}});
    }
    return value(list);
}

static bool isDay(const std::string& d) {
    if (d.size() != 10) return false;
    for (std::size_t i = 0; i < 10; ++i)
        if (i == 4 || i == 7 ? d[i] != '-' : !isDigit(d[i])) return false;
    return true;
}

static result backupRead(const request& rq) {
    auto body = decodeObject(rq);
    std::string day;
    if (!body || !textMember(*body, "day", day) || !isDay(day)) return fail(msg::notFound);
    auto text = readJSONFile(joinPath(backupDir(), "data-" + day + ".json"));
    if (!text) return fail(msg::notFound);
    return rawValue(std::move(*text));
}

// ---------------------------------------------------------------------------------------------
// The site channel

static result newsReply(const request&) {
    news n = fetchNews();
    std::map<std::string, bool> closed;
    {
        std::lock_guard g(prefsLock);
        closed = loadPrefs().Seen;
    }
    std::erase_if(n.ads, [&](const newsAd& a) {
        auto it = closed.find(a.id);
        return it != closed.end() && it->second;
    });
    return rawValue(newsJSON(n));
}

static result adSeen(const request& rq) {
    auto body = decodeObject(rq);
    std::string id;
    if (!body || !textMember(*body, "id", id)) return fail(msg::badBody);
    std::lock_guard g(prefsLock);
    Prefs p = loadPrefs();
    if (!id.empty() && id.size() <= 79) p.Seen[id] = true;
    if (auto err = savePrefs(p.Accepted, p.Seen)) return fail(*err);
    return nothing();
}

// ---------------------------------------------------------------------------------------------
// Output folder and user files

std::string outputDir() {
    std::string dir = joinPath(documentsDir(), appInfo.Folder);
    makeDirs(dir);
    return dir;
}

namespace {

// Splits UTF-8 into code points, each kept as its bytes; a stray byte stands for itself.
std::vector<std::pair<std::uint32_t, std::string_view>> codePoints(std::string_view s) {
    std::vector<std::pair<std::uint32_t, std::string_view>> out;
    for (std::size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        int n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        std::uint32_t cp = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
        bool ok = n > 0 && i + n <= s.size();
        for (int k = 1; ok && k < n; ++k) {
            unsigned char b = static_cast<unsigned char>(s[i + k]);
            ok = (b & 0xC0) == 0x80;
            cp = (cp << 6) | (b & 0x3F);
        }
        if (!ok) n = 1, cp = 0xFFFD;
        out.emplace_back(cp, s.substr(i, n));
        i += n;
    }
    return out;
}

bool isSpace(std::uint32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

bool isBidiControl(std::uint32_t c) {
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F ||
           c == 0x061C;
}

bool forbidden(std::uint32_t c) {
    return c < 0x20 || c == '<' || c == '>' || c == ':' || c == '"' || c == '/' || c == '\\' || c == '|' ||
           c == '?' || c == '*';
}

// Windows takes these names, with any extension, for devices: a save under one fails, or on
// Windows "succeeds" into the device. Marked on both targets so that names agree.
void markDeviceName(std::string& name) {
    std::size_t dot = name.find('.');
    std::size_t end = dot == std::string::npos ? name.size() : dot;
    while (end > 0 && name[end - 1] == ' ') --end;
    std::size_t start = name.find_first_not_of(' ');
    if (start == std::string::npos || start >= end) return;
    std::string part = name.substr(start, end - start);
    for (char& c : part) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    static const char* const fixed[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    bool reserved = std::find(std::begin(fixed), std::end(fixed), part) != std::end(fixed);
    if ((part.compare(0, 3, "COM") == 0 || part.compare(0, 3, "LPT") == 0)) {
        std::string_view n = std::string_view(part).substr(3);
        reserved = reserved || (n.size() == 1 && isDigit(n[0])) || n == "\xC2\xB9" || n == "\xC2\xB2" || n == "\xC2\xB3";
    }
    if (reserved) name.insert(name.begin() + static_cast<std::ptrdiff_t>(end), '_');
}

}  // namespace

std::string safeName(std::string_view name, const std::string& fallback) {
    // Forbidden runs become one space, white space folds to single spaces and is trimmed.
    std::vector<std::string_view> pieces;
    bool gap = false;
    for (auto [cp, bytes] : codePoints(name)) {
        // Direction controls can disguise a name's extension; a leading full stop hides the file.
        if (isBidiControl(cp) || (cp == '.' && pieces.empty())) continue;
        if (forbidden(cp) || isSpace(cp)) {
            gap = true;
            continue;
        }
        if (gap && !pieces.empty()) pieces.push_back(" ");
        gap = false;
        pieces.push_back(bytes);
    }
    while (!pieces.empty() && (pieces.back() == "." || pieces.back() == " ")) pieces.pop_back();
    if (pieces.size() > 60) pieces.resize(60);
    std::string out;
    for (auto p : pieces) out += p;
    markDeviceName(out);
    return out.empty() ? fallback : out;
}

std::optional<std::string> freePath(const std::string& folder, const std::string& base, const std::string& ext) {
    // A name whose existence cannot be told is passed over as if taken; the bound keeps a folder
    // that cannot be examined at all from holding the search forever.
    for (int n = 1; n <= 10000; ++n) {
        std::string name = n == 1 ? base + ext : base + " (" + std::to_string(n) + ")" + ext;
        std::string path = joinPath(folder, name);
        presence p = examine(path);
        if (p == presence::missing) return path;
        if (p == presence::unknown && examine(folder) != presence::present) return std::nullopt;
    }
    return std::nullopt;
}

// A file on its way into the output folder goes by a name of the program's own until it is
// whole: a save cut short never leaves a torn file under a name the teacher chose. The name
// cannot come out of safeName, which drops a leading full stop.
static const std::string partPrefix = ".tarsilo-";
static const std::string partSuffix = ".part";
static std::mutex partLock;
static std::set<std::string> partsInUse;

static bool isPartName(const std::string& n, const std::string& ext) {
    std::size_t idLen = 20, head = partPrefix.size();
    if (n.size() != head + idLen + ext.size() + partSuffix.size()) return false;
    if (n.compare(0, head, partPrefix) != 0 || n.compare(head + idLen, ext.size(), ext) != 0 ||
        n.compare(n.size() - partSuffix.size(), partSuffix.size(), partSuffix) != 0)
        return false;
    for (std::size_t i = head; i < head + idLen; ++i)
        if (!isDigit(n[i]) && !(n[i] >= 'a' && n[i] <= 'f')) return false;
    return true;
}

namespace {
// One temporary file of the program in the output folder; removed on every way out unless it
// was moved to its final name.
struct partFile {
    std::string path;
    partFile(const std::string& folder, const std::string& ext) {
        std::string name = partPrefix + newID() + ext + partSuffix;
        path = joinPath(folder, name);
        std::lock_guard g(partLock);
        partsInUse.insert(name);
        // What an earlier run left behind when it was killed, of this kind only; a save of
        // the same kind running beside this one keeps its own.
        for (const auto& n : listNames(folder)) {
            if (!isPartName(n, ext) || partsInUse.count(n)) continue;
            std::error_code ec;
            fs::remove(fsPath(joinPath(folder, n)), ec);
        }
    }
    ~partFile() {
        std::error_code ec;
        fs::remove(fsPath(path), ec);
        std::lock_guard g(partLock);
        partsInUse.erase(utf8(fsPath(path).filename()));
    }
};

// Moves a finished temporary file to the first free name of base's series, never over another
// file: a name taken meanwhile moves on to the next one. Gives the final path.
std::optional<std::string> placeFile(const std::string& from, const std::string& folder, const std::string& base,
                                     const std::string& ext, std::string* error) {
    for (int tries = 0; tries < 100; ++tries) {
        auto path = freePath(folder, base, ext);
        if (!path) return std::nullopt;
        fileResult r = moveNoReplace(from, *path);
        if (r.ok) return path;
        if (!r.exists) {
            if (error) *error = r.text;
            return std::nullopt;
        }
    }
    return std::nullopt;
}
}  // namespace

std::optional<std::string> saveUserFile(const std::string& name, const std::string& ext, std::string_view content) {
    std::string folder = outputDir();
    std::string base = safeName(name, appInfo.Title);
    partFile part(folder, ext);
    if (!writeFlushed(part.path, content, true).ok) return std::nullopt;
    return placeFile(part.path, folder, base, ext, nullptr);
}

// Reads a body object whose members are kept as raw JSON text.
static std::optional<std::map<std::string, std::string_view>> decodeRaw(const request& rq) {
    if (rq.tooLarge) return std::nullopt;
    return rawMembers(rq.body);
}

// Takes a text member from raw members: missing or null is empty, another type fails.
static bool rawText(const std::map<std::string, std::string_view>& m, const char* key, std::string& out) {
    auto it = m.find(key);
    if (it == m.end() || it->second == "null") return true;
    json j = json::parse(it->second, nullptr, false);
    if (!j.is_string()) return false;
    out = j.get<std::string>();
    return true;
}

static result pathReply(const std::string& path) { return value(json{{"path", path}}); }

static result backupFile(const request& rq) {
    auto m = decodeRaw(rq);
    std::string name;
    if (!m || !rawText(*m, "name", name)) return fail(msg::badBody);
    auto d = m->find("data");
    std::string_view content = d == m->end() ? std::string_view() : d->second;
    auto path = saveUserFile(name, appInfo.Ext, content);
    if (!path) return fail(msg::saveFailed);
    selectInFolder(*path);
    return pathReply(*path);
}

static result csv(const request& rq) {
    auto m = decodeRaw(rq);
    std::string name, text;
    if (!m || !rawText(*m, "name", name) || !rawText(*m, "text", text)) return fail(msg::badBody);
    auto path = saveUserFile(name, ".csv", "\xEF\xBB\xBF" + text);
    if (!path) return fail(msg::saveFailed);
    openFile(*path);
    return pathReply(*path);
}

// Saves a text for another program: a quiz for Moodle (.gift, .xml) or a grading session (.json).
// The extension is one of these, never the page's choice of any name a program could run.
static result exportFile(const request& rq) {
    auto m = decodeRaw(rq);
    std::string name, ext, text;
    if (!m || !rawText(*m, "name", name) || !rawText(*m, "ext", ext) || !rawText(*m, "text", text))
        return fail(msg::badBody);
    if (ext != ".gift" && ext != ".xml" && ext != ".json") return fail(msg::badBody);
    auto path = saveUserFile(name, ext, text);
    if (!path) return fail(msg::saveFailed);
    selectInFolder(*path);
    return pathReply(*path);
}

static result folder(const request&) {
    openFile(outputDir());
    return nothing();
}

// ---------------------------------------------------------------------------------------------
// Printing and PDF

struct printRequest {
    std::string name;
    std::optional<std::string> data;
    std::optional<std::vector<std::string>> parts;
};

static std::optional<printRequest> decodePrint(const request& rq) {
    auto m = decodeRaw(rq);
    printRequest out;
    if (!m || !rawText(*m, "name", out.name)) return std::nullopt;
    if (auto d = m->find("data"); d != m->end()) out.data = std::string(d->second);
    if (auto p = m->find("parts"); p != m->end() && p->second != "null") {
        json j = json::parse(p->second, nullptr, false);
        if (!j.is_array()) return std::nullopt;
        std::vector<std::string> parts;
        for (auto& e : j) {
            if (e.is_null()) {
                parts.emplace_back();
            } else if (e.is_string()) {
                parts.push_back(e.get<std::string>());
            } else {
                return std::nullopt;
            }
        }
        out.parts = std::move(parts);
    }
    return out;
}

static result print(const request& rq) {
    auto pr = decodePrint(rq);
    if (!pr) return fail(msg::badBody);
    std::string url = "http://" + serverAddress + "/kit?auto=1&job=" + addJob(pr->data, pr->parts);
    std::thread([url] { openApp(url, 1000, 800, true); }).detach();
    return nothing();
}

std::optional<std::string> printPDF(const std::string& url, std::string& path, const std::string& base) {
    std::string browser = edgePath();
    if (browser.empty()) return msg::noEdge;
    // Made empty and exclusively before the browser runs, so whatever it holds afterwards the
    // browser wrote in this run, and no file of the teacher's is ever written or handed back.
    std::string folder = parentFolder(path);
    partFile part(folder, ".pdf");
    if (!writeFlushed(part.path, "", true).ok) return msg::pdfFailed;
    std::vector<std::string> args = {"--headless=new",
                                     "--disable-gpu",
                                     "--no-first-run",
                                     "--no-pdf-header-footer",
                                     "--user-data-dir=" + joinPath(localDir(), "print"),
                                     "--run-all-compositor-stages-before-draw",
                                     "--virtual-time-budget=8000",
                                     "--print-to-pdf=" + part.path};
    if (runningAsRoot()) args.push_back("--no-sandbox");
    args.push_back(url);
    runHidden(browser, args, 120000);
    std::error_code ec;
    auto size = fs::file_size(fsPath(part.path), ec);
    if (ec || size < 500) return msg::pdfFailed;
    // Never over a file that took the chosen name while the browser ran: the next free one of
    // the original base instead (the stem of "x (2).pdf" would give "x (2) (2).pdf").
    std::string error;
    auto placed = placeFile(part.path, folder, base, ".pdf", &error);
    if (!placed) return error.empty() ? msg::pdfFailed : error;
    path = *placed;
    return std::nullopt;
}

static result pdf(const request& rq) {
    auto pr = decodePrint(rq);
    if (!pr) return fail(msg::badBody);
    setBusy(1);
    struct lower {
        ~lower() { setBusy(-1); }
    } onEveryWayOut;
    std::string id = addJob(pr->data, pr->parts);
    std::string base = safeName(pr->name, appInfo.Title);
    auto path = freePath(outputDir(), base, ".pdf");
    if (!path) return fail(msg::pdfFailed);
    if (auto err = printPDF("http://" + serverAddress + "/kit?job=" + id, *path, base)) return fail(*err);
    openFile(*path);
    return pathReply(*path);
}

// ---------------------------------------------------------------------------------------------
// Word files

// Reads a JSON array of strings (null entries read as empty); false for anything else. A string
// without escapes is taken as its bytes stand.
static bool stringList(std::string_view raw, std::vector<std::string>& out) {
    std::size_t i = 0;
    skipSpace(raw, i);
    if (i >= raw.size() || raw[i] != '[') return false;
    ++i;
    skipSpace(raw, i);
    if (i < raw.size() && raw[i] == ']') return true;
    for (;;) {
        skipSpace(raw, i);
        std::size_t start = i;
        if (raw.substr(i, 4) == "null") {
            out.emplace_back();
            i += 4;
        } else {
            if (i >= raw.size() || raw[i] != '"' || !scanString(raw, i)) return false;
            std::string_view inside = raw.substr(start + 1, i - start - 2);
            if (inside.find('\\') == std::string_view::npos) {
                out.emplace_back(inside);
            } else {
                json j = json::parse(raw.substr(start, i - start), nullptr, false);
                if (!j.is_string()) return false;
                out.push_back(j.get<std::string>());
            }
        }
        skipSpace(raw, i);
        if (i >= raw.size()) return false;
        if (raw[i] == ']') return true;
        if (raw[i++] != ',') return false;
    }
}

// decodeCleanDocx with the request's picture table read apart: the JSON parser takes a string a
// byte at a time, which for a picture of a few hundred kilobytes costs more than the whole of the
// document's text. The rest is decoded as it stands.
bool decodeDocxBody(std::string_view text, DocxRequest& dr) {
    // A request without pictures is read by the parser alone, without the scans below.
    if (text.find("\"pics\"") == std::string_view::npos) return decodeCleanDocx(text, dr);
    auto top = rawMembers(text);
    if (!top || !top->count("doc")) return decodeCleanDocx(text, dr);
    auto members = rawMembers(top->at("doc"));
    if (!members || !members->count("pics") || members->at("pics") == "null") return decodeCleanDocx(text, dr);
    std::vector<std::string> table;
    if (!stringList(members->at("pics"), table)) return false;
    auto key = [](const std::string& k) { return json(k).dump(-1, ' ', false, json::error_handler_t::replace); };
    std::string rest = "{\"doc\":{";
    bool first = true;
    for (const auto& [k, v] : *members) {
        if (k == "pics") continue;
        if (!first) rest += ',';
        first = false;
        rest += key(k);
        rest += ':';
        rest += v;
    }
    rest += '}';
    if (auto n = top->find("name"); n != top->end()) {
        rest += ",\"name\":";
        rest += n->second;
    }
    rest += '}';
    if (!decodeCleanDocx(rest, dr)) return false;
    dr.doc.pics = std::move(table);
    return true;
}

std::optional<std::string> docxPackage(std::string_view body, std::string& name, std::string& package) {
    // Read leniently: text that a strict parser refuses (invalid UTF-8, unpaired surrogate
    // escapes) still gives a document, its odd characters shown as U+FFFD. Cleaned once, here.
    std::string text = saneJSON(body);
    auto v = firstJSONValue(text);
    DocxRequest dr;
    if (!v || !decodeDocxBody(*v, dr)) return msg::badBody;
    if (!makeDocx(dr.doc, appInfo.Title, package)) return msg::docxFailed;
    name = std::move(dr.name);
    return std::nullopt;
}

static result docx(const request& rq) {
    if (rq.tooLarge) return fail(msg::badBody);
    std::string name, package;
    if (auto err = docxPackage(rq.body, name, package)) return fail(*err);
    auto path = saveUserFile(name, ".docx", package);
    if (!path) return fail(msg::docxFailed);
    openFile(*path);
    return pathReply(*path);
}

// ---------------------------------------------------------------------------------------------
// Backup files given on the command line

// Backup files named on a command line, by the id their window asks for them with.
static std::mutex argFileLock;
static std::map<std::string, std::string> argFiles;

static std::string holdFile(const std::string& path) {
    std::lock_guard g(argFileLock);
    std::string id = newID();
    argFiles[id] = path;
    return id;
}

static void openMain(const std::string& fileID = "") {
    std::string url = "http://" + serverAddress + "/";
    if (!fileID.empty()) url += "?file=" + fileID;
    openApp(url, 1400, 900, true);
}

// A second start with a backup file: the running copy opens the window that asks about it.
static result openArg(const request& rq) {
    auto body = decodeObject(rq);
    std::string path;
    if (!body || !textMember(*body, "path", path) || path.empty()) return fail(msg::badBody);
    std::string id = holdFile(path);
    std::thread([id] { openMain(id); }).detach();
    return nothing();
}

// Gives a window the backup file it was opened for: its name and its document as it stands.
static result argFile(const request& rq) {
    auto body = decodeObject(rq);
    std::string id;
    if (!body || !textMember(*body, "id", id)) return fail(msg::badBody);
    std::string path;
    {
        std::lock_guard g(argFileLock);
        auto it = argFiles.find(id);
        if (it == argFiles.end()) return fail(msg::notFound);
        path = it->second;
    }
    auto text = readJSONFile(path);
    if (!text) return fail(msg::notFound);
    std::string name = utf8(fsPath(path).filename());
    return rawValue("{\"name\":" + json(name).dump(-1, ' ', false, json::error_handler_t::replace) + ",\"data\":" + *text + "}");
}

// ---------------------------------------------------------------------------------------------
// The frame and the route table

using endpoint = result (*)(const request&);

// Wraps an endpoint in the token and method checks and turns its outcome into the JSON reply.
static handlerFn frame(endpoint fn) {
    return [fn](const request& rq) {
        if (!sameToken(rq.header("x-token"), token)) return plainText(403, "forbidden");
        if (rq.method != "POST" && rq.method != "GET") return plainText(405, "method");
        result r = fn(rq);
        reply out;
        out.headers = {{"Content-Type", "application/json; charset=utf-8"}, {"Cache-Control", "no-store"}};
        if (r.error) {
            out.status = 400;
            out.body = pageJSON(json{{"error", *r.error}}.dump(-1, ' ', false, json::error_handler_t::replace));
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
    quitProcess = std::move(quitFn);
    auto mainPage = std::make_shared<const std::string>(fillPage(appInfo.Page, std::nullopt, std::nullopt));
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
        {"/api/backups", frame(backups)},
        {"/api/backupread", frame(backupRead)},
        {"/api/print", frame(print)},
        {"/api/pdf", frame(pdf)},
        {"/api/docx", frame(docx)},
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

// ---------------------------------------------------------------------------------------------
// Talking to another copy on the same machine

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

// ---------------------------------------------------------------------------------------------
// Start-up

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
