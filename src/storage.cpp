// Storage: the data folder with the preferences and the state the page starts from, and the daily
// backups of the stored document.
#include "storage.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "bytes.h"
#include "endpoints.h"
#include "files.h"
#include "identity.h"
#include "jsonscan.h"
#include "messages.h"
#include "output.h"
#include "requests.h"

namespace fs = std::filesystem;
using nlohmann::json;

std::mutex prefsLock;

std::string configDir() { return joinPath(roamingDir(), appInfo.ID); }
std::string dataPath() { return joinPath(configDir(), "data.json"); }
std::string backupDir() { return joinPath(configDir(), "backups"); }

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

static std::string localStamp(std::time_t t);

std::string today() { return dayOf(std::time(nullptr)); }
std::string dayOf(std::time_t t) { return localStamp(t).substr(0, 10); }

// Deletes the oldest entries named data- in folder beyond keep, of any ending or kind.
static void trimFolder(const std::string& folder, std::size_t keep) {
    std::vector<std::string> names;
    for (auto& n : listNames(folder))
        if (n.compare(0, 5, "data-") == 0) names.push_back(n);
    for (std::size_t i = 0; i + keep < names.size(); ++i) removePath(joinPath(folder, names[i]));
}

void trimBackups() { trimFolder(backupDir(), 40); }

// The copies kept while the document changes, in a folder of their own that older copies of the
// program neither list nor trim, so that they never count against the days kept.
std::string recentDir() { return joinPath(backupDir(), "recent"); }
static constexpr int recentMinutes = 30;
static constexpr std::size_t recentKept = 48;

// A recent copy's stamp, its local time as YYYY-MM-DD-HHMM, and back: fixed widths keep name
// order chronological.
static std::string localStamp(std::time_t t) {
    static std::mutex clockLock;  // localtime's result is shared
    std::lock_guard g(clockLock);
    std::tm* l = std::localtime(&t);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d-%02d%02d", l->tm_year + 1900, l->tm_mon + 1, l->tm_mday, l->tm_hour,
                  l->tm_min);
    return buf;
}
static bool isStamp(const std::string& s) {
    if (s.size() != 15) return false;
    for (std::size_t i = 0; i < 15; ++i)
        if (i == 4 || i == 7 || i == 10 ? s[i] != '-' : !isDigit(s[i])) return false;
    return true;
}
static std::optional<std::time_t> timeOf(const std::string& stamp) {
    if (!isStamp(stamp)) return std::nullopt;
    std::tm t{};
    t.tm_year = std::stoi(stamp.substr(0, 4)) - 1900;
    t.tm_mon = std::stoi(stamp.substr(5, 2)) - 1;
    t.tm_mday = std::stoi(stamp.substr(8, 2));
    t.tm_hour = std::stoi(stamp.substr(11, 2));
    t.tm_min = std::stoi(stamp.substr(13, 2));
    t.tm_isdst = -1;
    std::time_t r = std::mktime(&t);
    if (r == -1) return std::nullopt;
    return r;
}

void keepRecent(std::string_view doc, std::time_t now) {
    std::optional<std::time_t> last;
    for (auto& n : listNames(recentDir()))
        if (n.size() == 25 && n.compare(0, 5, "data-") == 0 && n.compare(20, 5, ".json") == 0)
            if (auto t = timeOf(n.substr(5, 15))) last = *t;
    // A clock put back makes the newest copy look future: a copy is kept then too.
    if (last && now >= *last && now - *last < recentMinutes * 60) return;
    writeFileSafe(joinPath(recentDir(), "data-" + localStamp(now) + ".json"), doc);
    trimFolder(recentDir(), recentKept);
}

// Copies under way after their saves' replies. No lock: a reader waits on the count itself.
static std::atomic<int> copiesUnderWay{0};

void copiesBegun() { copiesUnderWay.fetch_add(1); }

void copiesDone() {
    copiesUnderWay.fetch_sub(1);
    copiesUnderWay.notify_all();
}

static void awaitCopies() {
    for (int n = copiesUnderWay.load(); n != 0; n = copiesUnderWay.load()) copiesUnderWay.wait(n);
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

void noteCheckedData(const fileStamp& stamp, bool markup) {
    std::lock_guard s(stampLock);
    checkedData = {stamp, markup};
}

// For the document and for the draft: the stamps of the file before and after its last store and
// the counts that make their revisions. Under stampLock.
namespace {
struct revisions {
    fileStamp before, after;
    std::uint64_t beforeCount = 0, afterCount = 0, stores = 0;
    std::uint64_t countOf(const fileStamp& s) const {
        return s == after ? afterCount : s == before ? beforeCount : 0;
    }
};
revisions dataRevs, draftRevs;
}  // namespace

std::string revisionOf(const fileStamp& stamp, bool isData) {
    std::uint64_t count;
    {
        std::lock_guard s(stampLock);
        count = (isData ? dataRevs : draftRevs).countOf(stamp);
    }
    if (!stamp.ok) return "none." + std::to_string(count);
    char buf[100];
    std::snprintf(buf, sizeof buf, "%llx.%llx.%llx.%llx.%llu", static_cast<unsigned long long>(stamp.device),
                  static_cast<unsigned long long>(stamp.id), static_cast<unsigned long long>(stamp.size),
                  static_cast<unsigned long long>(stamp.modified), static_cast<unsigned long long>(count));
    return buf;
}

void noteStoring(const fileStamp& old, const fileStamp& written, bool isData) {
    std::lock_guard s(stampLock);
    revisions& r = isData ? dataRevs : draftRevs;
    std::uint64_t oldCount = r.countOf(old);
    r.before = old;
    r.beforeCount = oldCount;
    r.after = written;
    r.afterCount = ++r.stores;
}

result state(const request&) {
    Prefs p;
    {
        std::lock_guard g(prefsLock);
        p = loadPrefs();
    }
    // Stamped before it is read: a draft replaced in between is given an older revision than
    // what is read, and a save on it is refused rather than taken for one on the newer.
    std::string draftPath = joinPath(configDir(), "draft.json");
    std::vector<std::pair<std::string, std::string>> revs = {{"X-Draft-Rev", revisionOf(stampOf(draftPath), false)}};
    auto draft = readJSONFile(draftPath);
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
    revs.insert(revs.begin(), {"X-Rev", revisionOf(now, true)});
    bool known, plain;
    {
        std::lock_guard s(stampLock);
        known = now.ok && now == checkedData.stamp;
        plain = known && !checkedData.markup;
    }
    if (plain) return {std::nullopt, std::move(out), filePart{std::move(file), now.size, std::move(tail)}, false, std::move(revs)};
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
    result r = rawValue(std::move(out));
    r.headers = std::move(revs);
    return r;
}

result accept(const request&) {
    std::lock_guard g(prefsLock);
    Prefs p = loadPrefs();
    if (auto err = savePrefs(true, p.Seen)) return fail(*err);
    return nothing();
}

// Gives how many exams a stored document holds, read from its bytes without building it; 0 when
// it holds no list of exams.
static std::size_t examsIn(const std::string& path) {
    auto text = readFile(path);
    if (!text) return 0;
    auto members = rawMembers(*text);
    if (!members) return 0;
    auto it = members->find("exams");
    if (it == members->end() || it->second.empty() || it->second[0] != '[') return 0;
    std::string_view list = it->second;
    std::size_t i = 1, n = 0;
    skipSpace(list, i);
    while (i < list.size() && list[i] != ']' && scanValue(list, i)) {
        ++n;
        skipSpace(list, i);
        if (i < list.size() && list[i] == ',') ++i;
        skipSpace(list, i);
    }
    return n;
}

// Gives the local time of day a file was last written, as HH:MM, or empty text.
static std::string timeWritten(const std::string& path) {
    std::error_code ec;
    auto at = fs::last_write_time(fsPath(path), ec);
    if (ec) return "";
    auto sys = std::chrono::file_clock::to_sys(at);
    std::string stamp = localStamp(std::chrono::system_clock::to_time_t(std::chrono::time_point_cast<std::chrono::system_clock::duration>(sys)));
    return stamp.substr(11, 2) + ":" + stamp.substr(13, 2);
}

// The daily copies newest first as they always were, each with the time it was last written and
// its number of exams; then the recent copies newest first, each named by its stamp as "recent".
result backups(const request&) {
    awaitCopies();
    json list = json::array();
    auto names = listNames(backupDir());
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        const std::string& n = *it;
        if (n.size() < 10 || n.compare(0, 5, "data-") != 0 || n.compare(n.size() - 5, 5, ".json") != 0) continue;
        std::string path = joinPath(backupDir(), n);
        fileStamp st = stampOf(path);
        list.push_back({{"day", n.substr(5, n.size() - 10)}, {"size", st.ok ? st.size : 0}, {"time", timeWritten(path)},
                        {"exams", examsIn(path)}});
    }
    auto recent = listNames(recentDir());
    for (auto it = recent.rbegin(); it != recent.rend(); ++it) {
        const std::string& n = *it;
        if (n.size() != 25 || n.compare(0, 5, "data-") != 0 || n.compare(20, 5, ".json") != 0 || !isStamp(n.substr(5, 15)))
            continue;
        std::string path = joinPath(recentDir(), n), stamp = n.substr(5, 15);
        fileStamp st = stampOf(path);
        list.push_back({{"day", stamp.substr(0, 10)}, {"time", stamp.substr(11, 2) + ":" + stamp.substr(13, 2)},
                        {"size", st.ok ? st.size : 0}, {"exams", examsIn(path)}, {"recent", stamp}});
    }
    return value(list);
}

static bool isDay(const std::string& d) {
    if (d.size() != 10) return false;
    for (std::size_t i = 0; i < 10; ++i)
        if (i == 4 || i == 7 ? d[i] != '-' : !isDigit(d[i])) return false;
    return true;
}

result backupRead(const request& rq) {
    awaitCopies();
    auto body = decodeObject(rq);
    std::string day;
    if (body && body->contains("recent")) {
        if (!textMember(*body, "recent", day) || !isStamp(day)) return fail(msg::notFound);
        auto text = readJSONFile(joinPath(recentDir(), "data-" + day + ".json"));
        if (!text) return fail(msg::notFound);
        return rawValue(std::move(*text));
    }
    if (!body || !textMember(*body, "day", day) || !isDay(day)) return fail(msg::notFound);
    auto text = readJSONFile(joinPath(backupDir(), "data-" + day + ".json"));
    if (!text) return fail(msg::notFound);
    return rawValue(std::move(*text));
}
