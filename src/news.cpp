// The site channel: reading the version and announcements files, the rules that turn them into
// what the page shows, and the half-hour cache in front of them.
#include "news.h"

#include <charconv>
#include <cmath>
#include <mutex>

#include "identity.h"
#include "jsonscan.h"
#include "requests.h"
#include "storage.h"

using nlohmann::json;

namespace {

// Guards the cache, its time, the getter and the clock together.
std::mutex newsLock;
std::optional<news> cached;
std::chrono::steady_clock::time_point cachedAt;
siteGetter getSite = siteGet;
std::function<std::chrono::steady_clock::time_point()> newsClock = [] { return std::chrono::steady_clock::now(); };

constexpr auto cacheTime = std::chrono::seconds(1800);
constexpr int siteTimeoutMs = 8000;

bool isHTTPS(std::string_view s) { return s.size() >= 8 && s.compare(0, 8, "https://") == 0; }

// The value of the digits a version part begins with.
long long leadingNumber(std::string_view part) {
    long long n = 0;
    for (char c : part) {
        if (c < '0' || c > '9') break;
        // Once n reaches 10^17 further digits are dropped, so it stays below 10^18 and cannot
        // overflow.
        if (n < 100000000000000000LL) n = n * 10 + (c - '0');
    }
    return n;
}

// Gives at least one part, even for empty text, and the parts are views into s.
std::vector<std::string_view> splitDots(std::string_view s) {
    std::vector<std::string_view> out;
    for (;;) {
        std::size_t dot = s.find('.');
        out.push_back(s.substr(0, dot));
        if (dot == std::string_view::npos) return out;
        s = s.substr(dot + 1);
    }
}

std::string trimmed(std::string s) {
    const char* space = " \t\n\r\f\v";
    std::size_t a = s.find_first_not_of(space);
    if (a == std::string::npos) return "";
    std::size_t b = s.find_last_not_of(space);
    return s.substr(a, b - a + 1);
}

// The shortest digits that read back as d: plain below a million and from 0.0001 up, else in
// exponent form with a signed exponent of at least two digits.
std::string numberText(double d) {
    // Infinity and NaN have no exponent to find below, so they leave here as empty text.
    if (!std::isfinite(d)) return "";
    char buf[64];
    auto sci = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
    std::string s(buf, sci.ptr);
    // The scientific form is written first just to learn the exponent: 12345 gives "1.2345e+04",
    // so 4, and is rewritten as "12345", while 1000000 stays "1e+06".
    int exp = std::atoi(s.c_str() + s.find('e') + 1);
    if (d != 0 && (exp < -4 || exp >= 6)) return s;
    auto fixed = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
    return std::string(buf, fixed.ptr);
}

// Gives the first JSON value of a site file, or none when it could not be read.
std::optional<std::string> getJSON(const std::string& url) {
    siteReply r = getSite(url, siteTimeoutMs);
    if (!r.ok || r.status != 200) return std::nullopt;
    auto v = firstJSONValue(r.body);
    if (!v) return std::nullopt;
    // Copied, because v is a view into the reply's body, which ends with this function.
    return std::string(*v);
}

// The site records of an announcements file, or none when no reading of it fits.
std::optional<std::vector<newsAd>> listed(const json& file) {
    if (!file.is_object()) return std::nullopt;
    auto it = file.find("ads");
    // A missing or null list is an empty one, not a failure; adsOf treats both alike, by trying
    // the file itself as a single ad.
    if (it == file.end() || it->is_null()) return std::vector<newsAd>{};
    if (!it->is_array()) return std::nullopt;
    std::vector<newsAd> out;
    for (const auto& rec : *it) {
        auto a = ad(rec);
        // One record that does not fit fails the whole list.
        if (!a) return std::nullopt;
        out.push_back(std::move(*a));
    }
    return out;
}

}  // namespace

std::string appsURL() { return siteURL + "apps"; }

// Compares the first three parts as numbers, with a missing part as 0: "1.10" is newer than "1.9",
// "1.2" is not newer than "1.2.0", and a fourth part is ignored.
bool newerThan(std::string_view remote, std::string_view local) {
    auto r = splitDots(remote), l = splitDots(local);
    for (std::size_t i = 0; i < 3; ++i) {
        long long a = i < r.size() ? leadingNumber(r[i]) : 0;
        long long b = i < l.size() ? leadingNumber(l[i]) : 0;
        if (a != b) return a > b;
    }
    return false;
}

std::string idText(const json* id) {
    if (!id || id->is_null()) return "";
    if (id->is_string()) return trimmed(id->get<std::string>());
    if (id->is_boolean()) return id->get<bool>() ? "true" : "false";
    // Goes through double, so the ids 7 and 7.0 both become "7".
    if (id->is_number()) return numberText(id->get<double>());
    return "";
}

std::optional<newsAd> ad(const json& rec) {
    newsAd a;
    // A null record is an empty ad rather than an error; adsOf then drops it for having neither
    // title nor text.
    if (rec.is_null()) return a;
    if (!rec.is_object()) return std::nullopt;
    std::string body, text2, linkText, label;
    if (!textMember(rec, "title", a.title) || !textMember(rec, "body", body) ||
        !textMember(rec, "text", text2) || !textMember(rec, "link", a.link) ||
        !textMember(rec, "linkText", linkText) || !textMember(rec, "label", label) ||
        !textMember(rec, "until", a.until))
        return std::nullopt;
    auto id = rec.find("id");
    a.id = idText(id == rec.end() ? nullptr : &*id);
    // Two spellings are accepted for the text and for the link's label; body and linkText win when
    // they are not empty.
    a.text = body.empty() ? text2 : body;
    a.label = linkText.empty() ? label : linkText;
    return a;
}

std::vector<newsAd> adsOf(std::string_view fileText, const std::string& day) {
    json file = json::parse(fileText, nullptr, false);
    if (file.is_discarded()) return {};
    auto records = listed(file);
    // A file without a usable list may be one ad by itself, such as {"title":"x"}; if that does
    // not fit either, the result is empty.
    if (!records || records->empty()) {
        auto one = ad(file);
        records = one ? std::vector<newsAd>{std::move(*one)} : std::vector<newsAd>{};
    }
    std::vector<newsAd> out;
    for (auto& a : *records) {
        if (a.title.empty() && a.text.empty()) continue;
        // Through the whole of its last day.
        if (!a.until.empty() && a.until < day) continue;
        // Without an id the wording serves as one, so changing the title or text makes it a
        // different ad.
        if (a.id.empty()) a.id = a.title + "|" + a.text;
        // Only the link is dropped; the ad is still shown.
        if (!a.link.empty() && !isHTTPS(a.link)) a.link.clear();
        out.push_back(std::move(a));
    }
    return out;
}

news fetchNews() {
    // Held through both site reads, so callers arriving meanwhile wait and then take the cached
    // result. The getter and the clock run under it and must not call back into functions that
    // take this lock.
    std::lock_guard g(newsLock);
    auto now = newsClock();
    if (cached && now - cachedAt < cacheTime) return *cached;
    news n;
    std::string base = appsURL() + "/" + appInfo.Short;
    auto version = getJSON(base + "/version.json");
    json v = version ? json::parse(*version, nullptr, false) : json();
    std::string latest, url, notes;
    // The version check tells a file that failed to read from one that holds null: the first is an
    // error, the second counts as read with empty fields.
    if (version && !v.is_discarded() && (v.is_object() || v.is_null()) &&
        (v.is_null() ||
         (textMember(v, "version", latest) && textMember(v, "url", url) && textMember(v, "notes", notes)))) {
        n.latest = latest;
        n.notes = notes;
        // A missing or non-https address falls back to the site's own.
        n.url = isHTTPS(url) ? url : siteURL;
        n.newer = newerThan(latest, appInfo.Version);
    } else {
        n.error = true;
    }
    // Failing to read the ads leaves the list empty without setting error, which speaks for the
    // version file alone.
    if (auto ads = getJSON(base + "/ads.json")) n.ads = adsOf(*ads, today());
    // Failures are cached as well, so an unreachable site is not asked again until cacheTime has
    // passed.
    cached = n;
    // The time from before the reads, so their duration counts towards the cache's age.
    cachedAt = now;
    return n;
}

std::string newsJSON(const news& n) {
    // The ordered type writes members in the order they are set here; plain json would sort them
    // by name.
    nlohmann::ordered_json j;
    j["latest"] = n.latest;
    j["url"] = n.url;
    if (!n.notes.empty()) j["notes"] = n.notes;
    j["newer"] = n.newer;
    j["ads"] = nlohmann::ordered_json::array();
    for (const auto& a : n.ads) {
        nlohmann::ordered_json e;
        e["id"] = a.id;
        if (!a.title.empty()) e["title"] = a.title;
        e["text"] = a.text;
        if (!a.link.empty()) e["link"] = a.link;
        if (!a.label.empty()) e["label"] = a.label;
        if (!a.until.empty()) e["until"] = a.until;
        j["ads"].push_back(std::move(e));
    }
    if (n.error) j["error"] = true;
    // Written without indentation and with non-ASCII characters unescaped. Invalid UTF-8 is
    // replaced, where the default handler would throw.
    return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// An https target is allowed from anywhere, an http one only when from is not https, so a redirect
// cannot step down to plain text; other schemes are refused.
bool redirectAllowed(std::string_view from, std::string_view to) {
    if (isHTTPS(to)) return true;
    bool plain = to.size() >= 7 && to.compare(0, 7, "http://") == 0;
    return plain && !isHTTPS(from);
}

// Leaves the cache alone: a result still fresh is returned without calling the new getter until
// clearNewsCache is called.
void setSiteGetter(siteGetter get) {
    std::lock_guard g(newsLock);
    getSite = std::move(get);
}

// The cached time came from the earlier clock, and its age is now measured against the new one.
void setNewsClock(std::function<std::chrono::steady_clock::time_point()> now) {
    std::lock_guard g(newsLock);
    newsClock = std::move(now);
}

void clearNewsCache() {
    std::lock_guard g(newsLock);
    // cachedAt may stay as it is, since fetchNews looks at it only when a result is cached.
    cached.reset();
}
