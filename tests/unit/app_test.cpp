// Units of the server's pure pieces: tokens and ids, the JSON body scanner, page assembly, the job
// store's sweep, the probe's markers, safe file names and the preferences file form.
#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <set>

#include "docx.h"
#include "docx_endpoint.h"
#include "identity.h"
#include "jsonscan.h"
#include "output.h"
#include "pages.h"
#include "replies.h"
#include "startup.h"
#include "storage.h"
#include "token.h"

namespace {

bool lowerHex(const std::string& s) {
    return s.find_first_not_of("0123456789abcdef") == std::string::npos;
}

TEST(Token, FormAndFreshness) {
    std::set<std::string> seenTokens;
    for (int i = 0; i < 50; ++i) {
        std::string t = newToken();
        EXPECT_EQ(t.size(), 48u) << t;
        EXPECT_TRUE(lowerHex(t)) << t;
        seenTokens.insert(t);
        std::string id = newID();
        EXPECT_EQ(id.size(), 20u) << id;
        EXPECT_TRUE(lowerHex(id)) << id;
    }
    EXPECT_EQ(seenTokens.size(), 50u);
    const unsigned char bytes[] = {0x00, 0x0f, 0xa5, 0xff};
    EXPECT_EQ(hexOf(bytes, 4), "000fa5ff");
}

TEST(Token, ComparedWhole) {
    const std::string t = "0123456789abcdef0123456789abcdef0123456789abcdef";
    const struct {
        std::string got;
        bool want;
    } cases[] = {
        {t, true},
        {t.substr(0, 47) + "0", false},
        {t.substr(0, 47), false},
        {"", false},
        {"x" + t.substr(1), false},
    };
    for (const auto& c : cases) EXPECT_EQ(sameToken(c.got, t), c.want) << c.got;
}

TEST(FirstJSONValue, TakesOneValueAsItsBytesStand) {
    const struct {
        std::string body;
        std::optional<std::string> want;
    } cases[] = {
        {"  {\"a\": [1, 2 ,{}]}  trailing", "{\"a\": [1, 2 ,{}]}"},
        {"\n\t[] []", "[]"},
        {"null", "null"},
        {"true false", "true"},
        {"-0.5e+3,", "-0.5e+3"},
        {"\"\\u05d0\\n\"x", "\"\\u05d0\\n\""},
        {"\"\xd7\x90\"", "\"\xd7\x90\""},
        {"{\"k\":{\"n\":[null,[],[[]]]}}", "{\"k\":{\"n\":[null,[],[[]]]}}"},
        {"0123", "0"},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"{", std::nullopt},
        {"{\"a\":}", std::nullopt},
        {"{\"a\" 1}", std::nullopt},
        {"{1:2}", std::nullopt},
        {"[1,]", std::nullopt},
        {"[1 2]", std::nullopt},
        {"{\"a\":1,}", std::nullopt},
        {"nul", std::nullopt},
        {"+1", std::nullopt},
        {"1.", std::nullopt},
        {".5", std::nullopt},
        {"1e", std::nullopt},
        {"\"open", std::nullopt},
        {"\"bad \\x escape\"", std::nullopt},
        {"\"\\u12G4\"", std::nullopt},
        {"\"tab\tinside\"", std::nullopt},
        {"\"\xff\"", std::nullopt},          // not UTF-8
        {"\"\xc0\xaf\"", std::nullopt},      // overlong
        {"\"\xed\xa0\x80\"", std::nullopt},  // a surrogate written in UTF-8
        {"'single'", std::nullopt},
    };
    for (const auto& c : cases) {
        auto got = firstJSONValue(c.body);
        if (!c.want) {
            EXPECT_FALSE(got) << "body " << c.body << " gave " << *got;
        } else {
            ASSERT_TRUE(got) << "body " << c.body;
            EXPECT_EQ(*got, *c.want) << "body " << c.body;
        }
    }
}

TEST(FirstJSONValue, DeepNestingNeitherCrashesNorFails) {
    std::string deep(200000, '[');
    deep += std::string(200000, ']');
    auto got = firstJSONValue(deep);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->size(), deep.size());
    EXPECT_FALSE(firstJSONValue(std::string(200000, '[')));
}

TEST(RawMembers, KeepsEachMemberRaw) {
    auto m = rawMembers(R"( {"name" : "x", "data": {"b": [1, 2]}, "name": "last", "n":null} tail)");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->at("name"), "\"last\"");
    EXPECT_EQ(m->at("data"), "{\"b\": [1, 2]}");
    EXPECT_EQ(m->at("n"), "null");
    EXPECT_TRUE(rawMembers("{}")->empty());
    EXPECT_FALSE(rawMembers("[1]"));
    EXPECT_FALSE(rawMembers("{\"a\":"));
}

class Pages : public ::testing::Test {
protected:
    void SetUp() override {
        saved = appInfo;
        token = std::string(48, 'a');
        appInfo.BaseHTML = "<dlg>__TITLE__ __VERSION__ __EMBLEM__</dlg>__SIG__";
        appInfo.BaseCSS = "body{}";
        appInfo.Sig = "<footer>__EMBLEM__</footer>";
        appInfo.Emblem = "E";
        appInfo.Logo = "LO";
    }
    void TearDown() override { appInfo = saved; }
    appRecord saved;
};

TEST_F(Pages, SharedTextsAreFilledByTheLaterPass) {
    // The template carries its scripts already, as the build places its bundles.
    std::string got = fillPage("<html data-app=\"__APPID__\">__BASECSS__|__BASEHTML__|var Core={}; var TOKEN = \"__TOKEN__\";|__LOGO__",
                               std::nullopt, std::nullopt);
    EXPECT_EQ(got, "<html data-app=\"Kelvorin\">body{}|<dlg>Tarsilo 1.0.0 data:image/png;base64,RQ==</dlg>"
                   "<footer>data:image/png;base64,RQ==</footer>|var Core={}; var TOKEN = \"" +
                       token + "\";|data:image/png;base64,TE8=");
}

TEST_F(Pages, JobDataIsEscapedForTheScriptAndNeverRescanned) {
    const struct {
        std::optional<std::string> data;
        std::optional<std::vector<std::string>> parts;
        std::string want;
    } cases[] = {
        {std::nullopt, std::nullopt, "null|null"},
        {"{\"t\":\"</script>\"}", std::vector<std::string>{}, "{\"t\":\"\\u003c/script>\"}|[]"},
        {"\"a\xe2\x80\xa8" "b\xe2\x80\xa9\"", std::vector<std::string>{"<x>"}, "\"a\\u2028b\\u2029\"|[\"\\u003cx>\"]"},
        {"\"__TITLE__ __TOKEN__\"", std::nullopt, "\"__TITLE__ __TOKEN__\"|null"},
    };
    for (const auto& c : cases) EXPECT_EQ(fillPage("__DATA__|__PARTS__", c.data, c.parts), c.want);
}

TEST_F(Pages, TheOutputFolderIsFilledAsTheTextOfAScript) {
    // The Linux messages name the folder by its path, which may hold what ends a script's text.
    std::string home = getenv("HOME") ? getenv("HOME") : "", config = getenv("XDG_CONFIG_HOME") ? getenv("XDG_CONFIG_HOME") : "";
    setenv("HOME", "/nowhere/a\"b\\c</x", 1);
    setenv("XDG_CONFIG_HOME", "/nowhere/none", 1);
    std::string got = fillPage("var t = \"__DOCS__\";", std::nullopt, std::nullopt);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    if (config.empty()) unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(got, "var t = \"/nowhere/a\\\"b\\\\c\\u003c/x/Documents/Tarsilo\";");
}

TEST_F(Pages, UnderscoresNextToAKeyStillFindIt) {
    EXPECT_EQ(fillPage("___TITLE__ __NOKEY__ __", std::nullopt, std::nullopt), "_Tarsilo __NOKEY__ __");
}

TEST(Base64, StandardPadded) {
    const struct {
        std::string in, want;
    } cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"\xff\xfe\xfd\xfc", "//79/A=="}};
    for (const auto& c : cases) EXPECT_EQ(base64(c.in), c.want) << c.in;
}

TEST(Jobs, SweptOnlyByALaterJobPastTwoHours) {
    auto start = std::chrono::steady_clock::now();
    auto now = start;
    setJobClock([&] { return now; });
    std::string first = addJob("{\"a\":1}", std::nullopt);
    now = start + std::chrono::hours(3);
    ASSERT_TRUE(getJob(first)) << "a lookup alone never expires a job";
    EXPECT_EQ(*getJob(first)->Data, "{\"a\":1}");
    std::string second = addJob(std::nullopt, std::vector<std::string>{});
    EXPECT_FALSE(getJob(first));
    ASSERT_TRUE(getJob(second));
    EXPECT_FALSE(getJob(second)->Data);
    now += std::chrono::hours(2);  // exactly two hours is not more than two
    addJob(std::nullopt, std::nullopt);
    EXPECT_TRUE(getJob(second));
    EXPECT_FALSE(getJob(""));
    setJobClock([] { return std::chrono::steady_clock::now(); });
}

TEST(Probe, Markers) {
    const struct {
        std::string page;
        bool found;
        std::string version, token;
    } cases[] = {
        {"<html data-app=\"Kelvorin\" data-version=\"1.0.0\"><script>var TOKEN = \"ab12\";", true, "1.0.0", "ab12"},
        {"<html data-app=\"Kelvorin\">", true, "", ""},
        {"<html data-app=\"Other\" data-version=\"1.0.0\">", false, "", ""},
        {"<html data-app=\"Kelvorin2\">", false, "", ""},
        {"<html data-app=\"\" data-app=\"Kelvorin\" data-version=\"x\" data-version=\"0.9\">", true, "0.9", ""},
        {"var TOKEN = \"ABC\"; data-app=\"Kelvorin\"", true, "", ""},
    };
    for (const auto& c : cases) {
        probe p = readMarkers(c.page);
        EXPECT_EQ(p.found, c.found) << c.page;
        EXPECT_EQ(p.version, c.version) << c.page;
        EXPECT_EQ(p.token, c.token) << c.page;
    }
}

TEST(SafeName, CleansTrimsFoldsAndCuts) {
    std::string hundred;
    for (int i = 0; i < 100; ++i) hundred += "\xd7\x90";  // א
    std::string sixty;
    for (int i = 0; i < 60; ++i) sixty += "\xd7\x90";
    const struct {
        std::string name, want;
    } cases[] = {
        {"  מבחן: פרק 1/2  ", "מבחן פרק 1 2"},
        {"...", "Tarsilo"},
        {" ? * ", "Tarsilo"},
        {"Report. . ", "Report"},
        {"a<>b\tc\n\nd", "a b c d"},
        {"x\xc2\xa0\xe3\x80\x80y", "x y"},  // no-break and ideographic spaces
        {hundred, sixty},
        {std::string(59, 'a') + " b", std::string(59, 'a') + " "},  // the cut is not trimmed again
        {"", "Tarsilo"},
        {"v1.2", "v1.2"},
        // Hidden files and disguised extensions.
        {".profile", "profile"},
        {" . .x.y", "x.y"},
        {"a.b", "a.b"},
        {"report\u202Efdp.exe", "reportfdp.exe"},
        {"\u200F\u200E\u202A\u202B\u202C\u202D\u2066\u2067\u2068\u2069\u061C", "Tarsilo"},
        {"\u202E.hidden", "hidden"},
        {"x \u2066 y", "x y"},
    };
    for (const auto& c : cases) EXPECT_EQ(safeName(c.name, "Tarsilo"), c.want) << c.name;
}

TEST(SafeName, WindowsDeviceNamesMarked) {
    const struct {
        std::string name, want;
    } cases[] = {
        {"CON", "CON_"},          {"con", "con_"},           {"Nul.tar", "Nul_.tar"},
        {"aux .x", "aux_ .x"},    {"PRN", "PRN_"},           {"COM0", "COM0_"},
        {"com9.docx", "com9_.docx"}, {"LPT5", "LPT5_"},      {"lpt0", "lpt0_"},
        {"COM\u00b9", "COM\u00b9_"}, {"LPT\u00b3.a", "LPT\u00b3_.a"}, {"conin$", "conin$_"},
        {"CONOUT$.b", "CONOUT$_.b"},
        // Checked after the leading full stops and direction controls are gone.
        {".CON", "CON_"},         {"\u202ENUL", "NUL_"},   {"  NUL  ", "NUL_"},
        // Not device names.
        {"CONSOLE", "CONSOLE"},   {"COM10", "COM10"},        {"LPT", "LPT"},
        {"xCON", "xCON"},         {"CON x", "CON x"},        {"COM\u2074", "COM\u2074"},
        {"a.CON", "a.CON"},       {"מבחן CON", "מבחן CON"},
    };
    for (const auto& c : cases) EXPECT_EQ(safeName(c.name, "Tarsilo"), c.want) << c.name;
}

TEST(Prefs, FileForm) {
    EXPECT_EQ(mustJSON(Prefs{false, {}}), "{\n \"accepted\": false\n}");
    EXPECT_EQ(mustJSON(Prefs{true, {{"b<&>", true}, {"B", true}, {"a", false}}}),
              "{\n \"accepted\": true,\n \"seen\": {\n  \"B\": true,\n  \"a\": false,\n"
              "  \"b\\u003c\\u0026\\u003e\": true\n }\n}");
}

TEST(PageJSON, EscapesAndEndsWithALineFeed) {
    EXPECT_EQ(pageJSON("{\"a\":\"<b>&\"}"), "{\"a\":\"\\u003cb\\u003e\\u0026\"}\n");
}

}  // namespace

namespace {

// A plain byte-by-byte reading of a JSON string's inside: the rule the fast scanner must match.
bool plainStringOK(const std::string& in) {
    for (std::size_t i = 0; i < in.size();) {
        unsigned char c = static_cast<unsigned char>(in[i]);
        if (c == '"' || c < 0x20) return false;
        if (c == '\\') {
            if (i + 1 >= in.size()) return false;
            char e = in[i + 1];
            if (e == 'u') {
                for (int k = 2; k <= 5; ++k)
                    if (i + k >= in.size() || !std::isxdigit(static_cast<unsigned char>(in[i + k]))) return false;
                i += 6;
            } else if (std::string_view("\"\\/bfnrt").find(e) != std::string_view::npos) {
                i += 2;
            } else {
                return false;
            }
            continue;
        }
        int n = c < 0x80 ? 0 : c >= 0xC2 && c <= 0xDF ? 1 : c >= 0xE0 && c <= 0xEF ? 2 : c >= 0xF0 && c <= 0xF4 ? 3 : -1;
        if (n < 0 || i + n >= in.size()) return false;
        std::uint32_t cp = n == 0 ? c : c & (0x3F >> n);
        for (int k = 1; k <= n; ++k) {
            unsigned char b = static_cast<unsigned char>(in[i + k]);
            if ((b & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (b & 0x3F);
        }
        static const std::uint32_t least[] = {0, 0x80, 0x800, 0x10000};
        if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += n + 1;
    }
    return true;
}

}  // namespace

TEST(FirstJSONValue, StringsAgreeWithAPlainReading) {
    // Bytes chosen to sit at the edges the word-at-a-time path decides on.
    const unsigned char pool[] = {'a', ' ', '"', '\\', 'u', '0', 'n', 0x1F, 0x7F, 0x80, 0xBF, 0xC0, 0xC1,
                                  0xC2, 0xD7, 0xDF, 0xE0, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF, 0x9F, 0xA0, 0x90, 0x8F};
    std::mt19937 rng(20261219);
    for (int round = 0; round < 200000; ++round) {
        std::string inside;
        std::size_t len = rng() % 40;
        for (std::size_t k = 0; k < len; ++k) {
            // Mostly Hebrew and ASCII, as exams are, with odd bytes among them.
            unsigned r = rng() % 10;
            if (r < 4) inside += static_cast<char>('a' + rng() % 26);
            else if (r < 7) inside += "\xd7" + std::string(1, static_cast<char>(0x90 + rng() % 27));
            else inside += static_cast<char>(pool[rng() % sizeof pool]);
        }
        std::string text = "\"" + inside + "\"";
        bool want = plainStringOK(inside);
        auto got = firstJSONValue(text);
        ASSERT_EQ(got.has_value() && got->size() == text.size(), want) << "inside: " << testing::PrintToString(inside);
    }
}

namespace {

// A plain reading of UTF-8 with the rules strings are held to, for the scan that leaves it to its caller.
bool utf8OK(const std::string& in) {
    for (std::size_t i = 0; i < in.size();) {
        unsigned char c = static_cast<unsigned char>(in[i]);
        int n = c < 0x80 ? 0 : c >= 0xC2 && c <= 0xDF ? 1 : c >= 0xE0 && c <= 0xEF ? 2 : c >= 0xF0 && c <= 0xF4 ? 3 : -1;
        if (n < 0 || i + n >= in.size()) return false;
        std::uint32_t cp = n == 0 ? c : c & (0x3F >> n);
        for (int k = 1; k <= n; ++k) {
            unsigned char b = static_cast<unsigned char>(in[i + k]);
            if ((b & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (b & 0x3F);
        }
        static const std::uint32_t least[] = {0, 0x80, 0x800, 0x10000};
        if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += n + 1;
    }
    return true;
}

// Scans text in the pieces that the cuts end, each step given everything up to its cut.
std::pair<scanned, std::size_t> scanInPieces(const std::string& text, const std::vector<std::size_t>& cuts,
                                            bool utf8Elsewhere) {
    jsonScan v;
    v.utf8Elsewhere = utf8Elsewhere;
    for (std::size_t c : cuts) {
        scanned r = v.step(std::string_view(text).substr(0, c), false);
        if (r != scanned::more) return {r, v.i};
    }
    return {v.step(text, true), v.i};
}

}  // namespace

TEST(JsonScan, AnyCutsGiveTheVerdictOfTheWholeText) {
    std::vector<std::string> texts = {
        "  {\"a\": [1, 2 ,{}]}  trailing", "[]", "null", "true false", "-0.5e+3,", "12345", "1e+", "tru", "fals",
        "\"\\u05d0\\n\"x", "\"\xd7\x90\"", "{\"k\":{\"n\":[null,[],[[]]]}}", "{\"a\":}", "{\"a\" 1}", "{1:2}",
        "[1,]", "{\"a\":1,}", "\"\\u12G4\"", "\"\xed\xa0\x80\"", "\"\xf4\x90\x80\x80\"", "\"\xe0\x9f\xbf\"",
        "{\"a\":\"x\\\"y\"  ,  \"b\" :\t[ true , false , null ] }", "[\"\xf0\x9f\x98\x80\", \"\xe2\x82\xac\"]",
    };
    const unsigned char pool[] = {'a', ' ', '"', '\\', 'u', '0', 'n', 0x1F, 0x80, 0xBF, 0xC2, 0xD7, 0xE0,
                                  0xED, 0xF0, 0xF4, 0xFF, 0x9F, 0xA0, 0x90};
    std::mt19937 rng(20261219);
    for (int round = 0; round < 3000; ++round) {
        std::string inside;
        for (std::size_t k = 0, len = rng() % 30; k < len; ++k) {
            unsigned r = rng() % 10;
            if (r < 4) inside += static_cast<char>('a' + rng() % 26);
            else if (r < 7) inside += "\xd7" + std::string(1, static_cast<char>(0x90 + rng() % 27));
            else inside += static_cast<char>(pool[rng() % sizeof pool]);
        }
        texts.push_back("{\"k\":[1,\"" + inside + "\",true],\"n\":-2.5e3}");
    }
    for (const auto& text : texts) {
        auto whole = firstJSONValue(text);
        std::size_t start = text.find_first_not_of(" \t\r\n");
        scanned want = whole ? scanned::done : scanned::bad;
        std::size_t wantEnd = whole ? start + whole->size() : 0;
        auto check = [&](const std::vector<std::size_t>& cuts, bool utf8Elsewhere) {
            auto [got, end] = scanInPieces(text, cuts, utf8Elsewhere);
            // Left to the caller, bad UTF-8 alone does not fail the scan.
            if (utf8Elsewhere && !utf8OK(text)) return;
            ASSERT_EQ(got, want) << testing::PrintToString(text) << " cut at " << testing::PrintToString(cuts)
                                 << (utf8Elsewhere ? " (UTF-8 checked apart)" : "");
            if (whole) EXPECT_EQ(end, wantEnd) << testing::PrintToString(text);
        };
        for (std::size_t c = 0; c <= text.size(); ++c) {
            check({c}, false);
            check({c}, true);
        }
        std::vector<std::size_t> every;
        for (std::size_t c = 0; c <= text.size(); ++c) every.push_back(c);
        check(every, false);
        check(every, true);
    }
}

TEST(DecodeDocxBody, PictureTableReadApartGivesWhatTheParserGives) {
    const std::string png = "data:image/png;base64,iVBORw0KGgo=";
    const std::string cases[] = {
        "{\"name\":\"a\",\"doc\":{\"pics\":[\"" + png + "\",null,\"x\"],\"blocks\":[{\"t\":\"p\",\"runs\":[{\"pic\":0},{\"pic\":2}]}]}}",
        // an escaped solidus, as some encoders write base64's slash
        "{\"doc\":{\"blocks\":[],\"pics\":[\"data:image\\/png;base64,iV\\/=\"]},\"name\":\"\\u05d0\"}",
        "{\"doc\":{\"title\":\"t\",\"pics\":[],\"title\":\"later\",\"k\\\"ey\":1},\"other\":[1]}",
        "{\"doc\":{\"pics\":null},\"name\":\"n\"}",
        "{\"doc\":{\"pics\":[1]}}",
        "{\"doc\":{\"pics\":\"" + png + "\"}}",
        "{\"doc\":{\"pics\":[\"a\" \"b\"]}}",
        "{\"doc\":{\"pics\":[\"a\"],\"blocks\":{}}}",
        "{\"name\":5,\"doc\":{\"pics\":[\"a\"]}}",
        "{\"doc\":[],\"name\":\"x\"}",
    };
    for (const auto& body : cases) {
        DocxRequest apart, whole;
        bool a = decodeDocxBody(body, apart), w = decodeCleanDocx(body, whole);
        ASSERT_EQ(a, w) << body;
        if (!a) continue;
        EXPECT_EQ(apart.name, whole.name) << body;
        EXPECT_EQ(apart.doc.pics, whole.doc.pics) << body;
        EXPECT_EQ(apart.doc.title, whole.doc.title) << body;
        ASSERT_EQ(apart.doc.blocks.size(), whole.doc.blocks.size()) << body;
        for (std::size_t b = 0; b < apart.doc.blocks.size(); ++b) {
            ASSERT_EQ(apart.doc.blocks[b].runs.size(), whole.doc.blocks[b].runs.size()) << body;
            for (std::size_t r = 0; r < apart.doc.blocks[b].runs.size(); ++r)
                EXPECT_EQ(apart.doc.blocks[b].runs[r].pic, whole.doc.blocks[b].runs[r].pic) << body;
        }
    }
}
