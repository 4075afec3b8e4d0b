// The keys as printed: for each exam and version whose answer sheets were printed or saved as PDF,
// the right bubble of each of its questions as the sheets carry it, kept in the data folder for
// 400 days, so that grading can say which right answers changed since the sheets were printed.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "endpoints.h"
#include "files.h"
#include "messages.h"
#include "requests.h"
#include "storage.h"

using nlohmann::json;

namespace {

// How long a printed key is kept, and how many are kept at most: a teacher prints a few a week,
// so the limit only stops a runaway caller from growing the file without end.
constexpr std::int64_t keepMs = 400LL * 24 * 60 * 60 * 1000;
constexpr std::size_t mostKeys = 5000;
// What one record may hold: an exam's id as the document keeps it, four versions, the hashes'
// widths of the code strip, and a question's bubbles as the document's limits allow.
constexpr std::size_t idLimit = 30, rightsLimit = 200;
constexpr int versionsLimit = 4, bubblesLimit = 8;

std::mutex keysLock;  // guards printedkeys.json between the two endpoints

std::string keysPath() { return joinPath(configDir(), "printedkeys.json"); }

std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

bool intIn(const json& j, const char* key, std::int64_t lo, std::int64_t hi, std::int64_t& out) {
    auto it = j.find(key);
    if (it == j.end() || !it->is_number_integer()) return false;
    out = it->get<std::int64_t>();
    return out >= lo && out <= hi;
}

// Gives a record as the file keeps it, or null when it does not hold together; the file is read
// through the same check, so a damaged entry drops out instead of reaching a page.
json record(const json& r, const std::string& exam, std::int64_t at) {
    std::int64_t v = 0, layout = 0, key = 0;
    if (!r.is_object() || !intIn(r, "v", 0, versionsLimit - 1, v) || !intIn(r, "layout", 0, 0xffff, layout) ||
        !intIn(r, "key", 0, 0xff, key))
        return nullptr;
    auto it = r.find("right");
    if (it == r.end() || !it->is_array() || it->size() > rightsLimit) return nullptr;
    json right = json::array();
    for (const auto& x : *it) {
        if (!x.is_number_integer() || x.get<std::int64_t>() < -1 || x.get<std::int64_t>() >= bubblesLimit) return nullptr;
        right.push_back(x.get<std::int64_t>());
    }
    return json{{"exam", exam}, {"v", v}, {"layout", layout}, {"key", key}, {"right", right}, {"at", at}};
}

// Gives the kept records still within their 400 days; a missing or damaged file holds none.
std::vector<json> loadKeys(std::int64_t now) {
    std::vector<json> out;
    auto text = readFile(keysPath());
    if (!text) return out;
    json j = json::parse(*text, nullptr, false);
    if (j.is_discarded() || !j.is_object() || !j.contains("keys") || !j["keys"].is_array()) return out;
    for (const auto& r : j["keys"]) {
        std::int64_t at = 0;
        if (!r.is_object() || !r.contains("exam") || !r["exam"].is_string() || !intIn(r, "at", 0, INT64_MAX, at)) continue;
        if (at < now - keepMs) continue;
        json k = record(r, r["exam"].get<std::string>(), at);
        if (!k.is_null()) out.push_back(std::move(k));
    }
    return out;
}

bool sameKey(const json& a, const json& b) {
    return a["exam"] == b["exam"] && a["v"] == b["v"] && a["layout"] == b["layout"] && a["key"] == b["key"];
}

bool examOf(const json& body, std::string& exam) {
    return textMember(body, "exam", exam) && !exam.empty() && exam.size() <= idLimit;
}

}  // namespace

result sheetKeysWrite(const request& rq) {
    auto body = decodeObject(rq);
    std::string exam;
    if (!body || !examOf(*body, exam) || !body->contains("keys") || !(*body)["keys"].is_array() ||
        (*body)["keys"].size() > static_cast<std::size_t>(versionsLimit))
        return fail(msg::badBody);
    std::int64_t now = nowMs();
    std::vector<json> fresh;
    for (const auto& r : (*body)["keys"]) {
        json k = record(r, exam, now);
        if (k.is_null()) return fail(msg::badBody);
        fresh.push_back(std::move(k));
    }
    std::lock_guard g(keysLock);
    std::vector<json> kept = loadKeys(now);
    // A key printed again is the same record, dated anew.
    std::erase_if(kept, [&](const json& k) {
        return std::any_of(fresh.begin(), fresh.end(), [&](const json& f) { return sameKey(k, f); });
    });
    kept.insert(kept.end(), fresh.begin(), fresh.end());
    if (kept.size() > mostKeys) kept.erase(kept.begin(), kept.end() - static_cast<std::ptrdiff_t>(mostKeys));
    json all = json::array();
    for (auto& k : kept) all.push_back(std::move(k));
    if (auto err = writeFileSafe(keysPath(), json{{"keys", all}}.dump())) return fail(msg::saveFailed);
    return nothing();
}

result sheetKeysRead(const request& rq) {
    auto body = decodeObject(rq);
    std::string exam;
    if (!body || !examOf(*body, exam)) return fail(msg::badBody);
    json out = json::array();
    std::lock_guard g(keysLock);
    for (auto& k : loadKeys(nowMs()))
        if (k["exam"] == exam) out.push_back(std::move(k));
    return value(json{{"keys", out}});
}
