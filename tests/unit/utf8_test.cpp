// The one UTF-8 check that the JSON scanner, the file names and the Word writer share: each kind
// of sequence, whole, cut off by the end of the text, and malformed.
#include <gtest/gtest.h>

#include <string>

#include "utf8.h"

namespace {

int sequenceOf(const std::string& s) { return utf8Sequence(reinterpret_cast<const unsigned char*>(s.data()), s.size()); }

TEST(Utf8, SequenceLengths) {
    const struct {
        std::string bytes;
        int want;
    } cases[] = {
        {"a", 1},
        {"\xd7\x90", 2},                    // א
        {"\xe2\x80\xa8", 3},                // U+2028
        {"\xef\xbf\xbf", 3},                // U+FFFF is UTF-8, whatever XML makes of it
        {"\xf0\x9f\x98\x80", 4},            // U+1F600
        {"\xf4\x8f\xbf\xbf", 4},            // U+10FFFF
        {"\xd7\x90xyz", 2},                 // what follows is not its business
        // Cut off by the end of what is in: the rest may still come.
        {"\xd7", -1},
        {"\xe2\x80", -1},
        {"\xf0\x9f\x98", -1},
        // No UTF-8.
        {"\x80", 0},                        // a tail with no lead
        {"\xc0\xaf", 0},                    // "/" overlong
        {"\xc1\xbf", 0},
        {"\xe0\x80\xaf", 0},                // overlong three-byte form
        {"\xf0\x80\x80\xaf", 0},            // overlong four-byte form
        {"\xed\xa0\x80", 0},                // a surrogate
        {"\xf4\x90\x80\x80", 0},            // past U+10FFFF
        {"\xf5\x80\x80\x80", 0},
        {"\xff", 0},
        {"\xd7x", 0},                       // a bad tail
        {"\xe2\x80x", 0},
        {"\xe2x", 0},                       // a bad tail is bad before the text ends
    };
    for (const auto& c : cases) EXPECT_EQ(sequenceOf(c.bytes), c.want) << testing::PrintToString(c.bytes);
}

TEST(Utf8, ThroughStopsAtACutAndRefusesTheRest) {
    const struct {
        std::string text;
        bool ok;
        std::size_t stop;  // where i stands when ok
    } cases[] = {
        {"", true, 0},
        {"plain ascii, longer than a word", true, 31},
        {"\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d \xd7\xa2\xd7\x95\xd7\x9c\xd7\x9d", true, 17},  // שלום עולם
        {"abcdefgh\xf0\x9f\x98\x80", true, 12},
        {"abcdefg\xd7", true, 7},           // a sequence cut off by the end waits for the rest
        {"abcdefgh\xe2\x80", true, 8},
        {"abcdefgh\xc0\xaf", false, 0},
        {"abcdefg\xed\xa0\x80", false, 0},
        {"\xd7\x90\xd7\x90\xd7\x90\xd7\x90\x80", false, 0},
    };
    for (const auto& c : cases) {
        std::size_t i = 0;
        bool ok = utf8Through(c.text.data(), i, c.text.size());
        EXPECT_EQ(ok, c.ok) << testing::PrintToString(c.text);
        if (c.ok && ok) EXPECT_EQ(i, c.stop) << testing::PrintToString(c.text);
    }
}

}  // namespace
