// The JSON scanner: checks JSON texts and finds their values exactly as their bytes stand, whole
// or while they are still arriving, without building them.
#include "jsonscan.h"

#include <array>
#include <bit>
#include <cstdint>

#include <nlohmann/json.hpp>

#include "bytes.h"
#include "utf8.h"

using nlohmann::json;

namespace {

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

// The high bit of each of the eight bytes in w where a string's plain run stops: a quote, a
// backslash or a control character. Only the lowest flag is exact, which is all that is used.
std::uint64_t stringStops(std::uint64_t w) {
    return (((w - byteOnes * 0x20) & ~w) | bytesEqual(w, '"') | bytesEqual(w, '\\')) & byteHighs;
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

// The string scan's plain run (see utf8Run): it stops at a quote, a backslash or a control
// character as well.
std::size_t plainRun(const char* p) {
    std::uint64_t w = word8(p);
    return utf8Run(w, stringStops(w));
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
                int len = utf8Sequence(p + i, n - i);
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

}  // namespace

void skipSpace(std::string_view s, std::size_t& i) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
}

bool scanString(std::string_view s, std::size_t& i) {
    ++i;
    return stringRest(s, i) == scanned::done;
}

bool scanValue(std::string_view s, std::size_t& i) {
    jsonScan v;
    v.i = i;
    bool ok = v.step(s, true) == scanned::done;
    i = v.i;
    return ok;
}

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
