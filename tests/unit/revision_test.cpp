// Units of the stored document's revision: each store gives a new one, even where the file's stamp
// comes out the same, the file being replaced keeps its own until the rename, and the document's
// and the draft's are counted apart.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform.h"
#include "storage.h"

namespace {

fileStamp stamp(std::uint64_t id, std::uint64_t modified) { return {true, 1, id, 10, modified}; }

TEST(Revision, EveryStoreGivesANewOneThatTheFileKeepsTillTheNext) {
    const fileStamp missing{};
    const struct {
        const char* what;
        fileStamp written;
    } stores[] = {
        {"the first store", stamp(7, 100)},
        {"a store a moment later", stamp(8, 200)},
        // A reused inode, the same size and a clock that did not move in between.
        {"a store leaving the very same stamp", stamp(8, 200)},
        {"and again", stamp(8, 200)},
    };
    std::set<std::string> seen = {revisionOf(missing, true)};
    fileStamp old = missing;
    for (const auto& s : stores) {
        std::string before = revisionOf(old, true);
        noteStoring(old, s.written, true);
        if (!(old == s.written))
            EXPECT_EQ(revisionOf(old, true), before) << s.what << ": the old file keeps its revision until the rename";
        std::string now = revisionOf(s.written, true);
        EXPECT_TRUE(seen.insert(now).second) << s.what << ": " << now << " was given before";
        EXPECT_EQ(revisionOf(s.written, true), now) << s.what << ": asked again";
        old = s.written;
    }
    EXPECT_NE(revisionOf(stamp(9, 300), true), revisionOf(old, true)) << "a file another program wrote";
}

TEST(Revision, TheDraftIsCountedApart) {
    std::string doc = revisionOf(stamp(40, 1), true);
    noteStoring(stamp(41, 1), stamp(42, 2), false);
    EXPECT_EQ(revisionOf(stamp(40, 1), true), doc);
    EXPECT_NE(revisionOf(stamp(42, 2), false), revisionOf(stamp(42, 2), true));
}

}  // namespace
