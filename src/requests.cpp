// What endpoints read from a request: a parameter of its query, and the small JSON object its
// body holds, member by member.
#include "requests.h"

#include "bytes.h"
#include "jsonscan.h"

using nlohmann::json;

// Takes the first pair whose name matches, so "a=1&a=2" gives "1" for a. Names are compared
// undecoded; a missing name and an empty value both give "".
std::string queryValue(std::string_view query, std::string_view name) {
    while (!query.empty()) {
        std::size_t amp = query.find('&');
        std::string_view pair = query.substr(0, amp);
        // Cut off before the name test, so that continue moves on. Without the npos case, amp + 1
        // would wrap to 0 and the loop would never end.
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        std::size_t eq = pair.find('=');
        if (pair.substr(0, eq) != name) continue;
        std::string_view raw = eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1);
        std::string out;
        for (std::size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] == '+') {
                out += ' ';
            } else if (raw[i] == '%' && i + 2 < raw.size() + 0 && isHex(raw[i + 1]) && isHex(raw[i + 2])) {
                // "%41" becomes 0x41, the letter A; a % without two hex digits after it stays as
                // it is.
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

std::optional<json> decodeObject(const request& rq) {
    if (rq.tooLarge) return std::nullopt;
    auto v = firstJSONValue(rq.body);
    if (!v) return std::nullopt;
    json j = json::parse(*v, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return std::nullopt;
    return j;
}

// An absent or null member leaves out untouched and still succeeds, so the caller's default
// stands; only another type fails.
bool textMember(const json& obj, const char* key, std::string& out) {
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return true;
    if (!it->is_string()) return false;
    out = it->get<std::string>();
    return true;
}

// The values are views, so the text behind them must outlive the map.
std::optional<std::map<std::string, std::string_view>> decodeRaw(const request& rq) {
    if (rq.tooLarge) return std::nullopt;
    return rawMembers(rq.body);
}

bool rawText(const std::map<std::string, std::string_view>& m, const char* key, std::string& out) {
    auto it = m.find(key);
    // This compares raw JSON: the string "null" still has its quotes here and is not taken for
    // null.
    if (it == m.end() || it->second == "null") return true;
    json j = json::parse(it->second, nullptr, false);
    // Text that failed to parse is a discarded value, not a string, and is refused here too.
    if (!j.is_string()) return false;
    out = j.get<std::string>();
    return true;
}
