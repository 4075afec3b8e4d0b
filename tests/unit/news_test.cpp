// The site channel's rules: version order, the mapping of site records, the records' JSON form,
// the redirect policy, and the half-hour cache on an injected clock and site.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "identity.h"
#include "news.h"

using nlohmann::json;

TEST(NewerThan, ByTheFirstThreeNumbers) {
    const struct {
        const char *remote, *local;
        bool want;
    } cases[] = {
        {"1.0.1", "1.0.0", true},   {"1.0.0", "1.0.0", false}, {"0.9", "1.0.0", false},
        {"1.2", "1.2.0", false},    {"1.2.0", "1.2", false},   {"1.10.0", "1.9.9", true},
        {"1.9.9", "1.10.0", false}, {"2.0.0-beta", "2.0.0", false}, {"2.0.1-beta", "2.0.0", true},
        {"v2", "1.0.0", false},     {"1.0.0", "v2", true},     {"", "0.0.0", false},
        {"1", "0.9.9", true},       {"1.0.0.9", "1.0.0", false}, {"1..1", "1.0.0", true},
        {"01.002.3", "1.2.3", false}, {"1.2x.3", "1.2.3", false}, {"x.y.z", "", false},
    };
    for (const auto& c : cases) EXPECT_EQ(newerThan(c.remote, c.local), c.want) << c.remote << " vs " << c.local;
}

// Strings are trimmed, and null, lists and objects give empty text. Numbers keep their digits but
// turn to exponent form from 1000000 up and below 0.0001, so 999999 stays as it is while 1234567
// becomes 1.234567e+06.
TEST(IdText, EachKindOfValue) {
    const struct {
        const char* id;  // JSON text, or null for a missing id
        std::string want;
    } cases[] = {
        {"\"  abc \"", "abc"}, {"7", "7"},           {"-7", "-7"},          {"2.5", "2.5"},
        {"7.0", "7"},          {"0.1", "0.1"},       {"0.0001", "0.0001"},  {"0.00001", "1e-05"},
        {"999999", "999999"},  {"1000000", "1e+06"}, {"1234567", "1.234567e+06"}, {"1e21", "1e+21"},
        {"-2500000", "-2.5e+06"}, {"0", "0"},        {"true", "true"},      {"false", "false"},
        {"null", ""},          {nullptr, ""},        {"[1]", ""},           {"{}", ""},
        {"12345678901234567890", "1.2345678901234567e+19"},
    };
    for (const auto& c : cases) {
        // The value is held in a local because idText takes a pointer to it. A missing id is
        // passed as a null pointer, which is a separate case from a JSON null.
        json v = c.id ? json::parse(c.id) : json();
        EXPECT_EQ(idText(c.id ? &v : nullptr), c.want) << (c.id ? c.id : "(missing)");
    }
}

// The announcements of a file, written as their JSON for comparison.
static std::string shown(const std::string& file, const std::string& day = "2026-05-10") {
    // Going through newsJSON and a second parse sorts the keys by name, so these cases say nothing
    // about key order. The fixed day keeps the "until" cases independent of the real date.
    news n;
    n.ads = adsOf(file, day);
    return json::parse(newsJSON(n))["ads"].dump();
}

// A record without an id gets title and text joined by a bar, as in "T|B" or "|top". When "ads" is
// missing, empty or not a list, the whole object is read as one record. One wrong-typed entry in
// the list drops its good neighbours too.
TEST(AdsOf, SiteRecordsToWhatThePageShows) {
    const struct {
        std::string file, want;
    } cases[] = {
        // One record, the text from "body", else from "text"; the button caption likewise.
        {R"({"title":"T","body":"B","text":"X"})", R"([{"id":"T|B","text":"B","title":"T"}])"},
        {R"({"title":"T","body":"","text":"X","linkText":"","label":"L","link":"https://a"})",
         R"([{"id":"T|X","label":"L","link":"https://a","text":"X","title":"T"}])"},
        {R"({"ads":[{"id":7,"text":"a"},{"id":" s ","title":"b","linkText":"go","label":"no"}]})",
         R"([{"id":"7","text":"a"},{"id":"s","label":"go","text":"","title":"b"}])"},
        // Neither title nor text, and a last day past, are left out; today is still shown.
        {R"({"ads":[{"id":1},{"id":2,"text":"x","until":"2026-05-09"},{"id":3,"text":"y","until":"2026-05-10"}]})",
         R"([{"id":"3","text":"y","until":"2026-05-10"}])"},
        // A link that is not https loses its button, the announcement stays.
        {R"({"ads":[{"id":1,"text":"x","link":"http://a","label":"L"}]})", R"([{"id":"1","label":"L","text":"x"}])"},
        {R"j({"ads":[{"id":1,"text":"x","link":"javascript:alert(1)"}]})j", R"([{"id":"1","text":"x"}])"},
        // No records, a list at the top, a wrong-typed record: nothing, or the whole as one record.
        {R"({"ads":[]})", "[]"},
        {R"([{"text":"x"}])", "[]"},
        {R"({"ads":[{"text":"x"},{"text":5}]})", "[]"},
        {R"({"ads":[{"text":"x"},7]})", "[]"},
        {R"({"ads":{"text":"x"},"text":"top"})", R"([{"id":"|top","text":"top"}])"},
        {R"({"ads":[],"title":"top"})", R"([{"id":"top|","text":"","title":"top"}])"},
        {R"({"ads":null,"text":"t"})", R"([{"id":"|t","text":"t"}])"},
        {R"({"title":["x"]})", "[]"},
        {R"("text")", "[]"},
        {"null", "[]"},
        // Markup is the page's to escape; it arrives as it stands.
        {R"({"ads":[{"id":"m","text":"<b>x</b>"}]})", R"([{"id":"m","text":"<b>x</b>"}])"},
    };
    // The expected text is parsed and dumped as well, so both sides have the same spacing and key
    // order.
    for (const auto& c : cases) EXPECT_EQ(shown(c.file), json::parse(c.want).dump()) << c.file;
}

// This compares raw text, so the order of keys matters here. Empty notes, title, link, label and
// until are left out, as is a false error, while latest, url, newer, ads, id and text are written
// even when empty.
TEST(NewsJSON, KeysInOrderAndLeftOutWhereEmpty) {
    news full{"1.2.0", "https://x/", "new", true, {{"i", "t", "x", "https://l", "b", "2030-01-01"}}, true};
    // The values are given by position, so reordering the string fields of news or of its ads
    // would still compile but put them under other keys.
    EXPECT_EQ(newsJSON(full),
              R"({"latest":"1.2.0","url":"https://x/","notes":"new","newer":true,"ads":[{"id":"i","title":"t","text":"x","link":"https://l","label":"b","until":"2030-01-01"}],"error":true})");
    news bare;
    bare.ads.push_back({"i", "", "", "", "", ""});
    EXPECT_EQ(newsJSON(bare), R"({"latest":"","url":"","newer":false,"ads":[{"id":"i","text":""}]})");
}

// From https only https may follow; from http either of the two may. Other schemes and an empty
// target are refused.
TEST(RedirectPolicy, SecureNeverToPlain) {
    const struct {
        const char *from, *to;
        bool want;
    } cases[] = {
        {"https://a/v.json", "https://b/v.json", true}, {"https://a/v.json", "http://b/v.json", false},
        {"http://a/v.json", "http://b/v.json", true},   {"http://a/v.json", "https://b/v.json", true},
        {"https://a/", "ftp://b/", false},              {"http://a/", "file:///etc/passwd", false},
        {"https://a/", "HTTP://b/", false},             {"https://a/", "", false},
    };
    for (const auto& c : cases) EXPECT_EQ(redirectAllowed(c.from, c.to), c.want) << c.from << " -> " << c.to;
}

// The lambdas hold this test's locals by reference, so moving now or flipping up changes what the
// next fetchNews sees, and calls shows whether the cache answered.
TEST(FetchNews, CachedForHalfAnHourFailuresToo) {
    auto now = std::chrono::steady_clock::now();
    int calls = 0;
    bool up = false;
    std::vector<std::string> asked;
    setNewsClock([&] { return now; });
    setSiteGetter([&](const std::string& url, int timeoutMs) {
        ++calls;
        asked.push_back(url);
        EXPECT_EQ(timeoutMs, 8000);
        siteReply r;
        if (!up) return r;
        r.ok = true;
        r.status = 200;
        // The text after the closing brace is deliberate: the version must still be read from the
        // JSON in front of it.
        r.body = url.find("version.json") != std::string::npos ? R"({"version":"9.0.0","url":"http://x/"} junk)"
                                                                : R"({"ads":[{"id":1,"text":"a"}]})";
        return r;
    });
    // The cache outlives a single call, so it is emptied to make the first fetch really ask.
    clearNewsCache();
    news first = fetchNews();
    EXPECT_TRUE(first.error);
    // The second file is asked for even though the first request failed.
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(asked.at(0), siteURL + "apps/pellidor/version.json");
    EXPECT_EQ(asked.at(1), siteURL + "apps/pellidor/ads.json");
    up = true;
    now += std::chrono::seconds(1799);
    EXPECT_TRUE(fetchNews().error) << "a failed check is kept for 30 minutes";
    EXPECT_EQ(calls, 2);
    // This makes the age exactly 1800 seconds, at which the entry has expired; at 1799 it was
    // still served although the site was up again.
    now += std::chrono::seconds(1);
    news second = fetchNews();
    EXPECT_EQ(calls, 4);
    EXPECT_FALSE(second.error);
    EXPECT_EQ(second.latest, "9.0.0");
    EXPECT_TRUE(second.newer);
    EXPECT_EQ(second.url, siteURL) << "a plain download address gives the site";
    ASSERT_EQ(second.ads.size(), 1u);
    EXPECT_EQ(second.ads[0].id, "1");
    // The clock has not moved since the successful check, so the count stays at 4.
    fetchNews();
    EXPECT_EQ(calls, 4);
    // The real getter and clock go back before the captured locals end, and the cache is emptied
    // so that the made-up 9.0.0 does not reach a later caller.
    setSiteGetter(siteGet);
    setNewsClock([] { return std::chrono::steady_clock::now(); });
    clearNewsCache();
}
