// The progress line of mifrotate: what it shows and that it never wraps.

#include <gtest/gtest.h>

#include "progress_line.h"

namespace helmert {
namespace {

TEST(ProgressLine, ShowsWhatFitsInTheTerminal) {
    const struct {
        Progress progress;
        int columns;
        const char* expected;
    } cases[] = {
        {{3, 8, 50000000, 200000000, 2.0}, 80, "mifrotate: 25% of 200.0 MB, 25.0 MB/s, 0:06 left, 3/8 maps"},
        // Too narrow: the maps go first, then the time left, then the speed.
        {{3, 8, 50000000, 200000000, 2.0}, 49, "mifrotate: 25% of 200.0 MB, 25.0 MB/s, 0:06 left"},
        {{3, 8, 50000000, 200000000, 2.0}, 48, "mifrotate: 25% of 200.0 MB, 25.0 MB/s"},
        {{3, 8, 50000000, 200000000, 2.0}, 30, "mifrotate: 25% of 200.0 MB"},
        {{3, 8, 50000000, 200000000, 2.0}, 20, "mifrotate: 25% of 2"},
        {{3, 8, 50000000, 200000000, 2.0}, 1, ""},
        // Hours, one map, and more bytes done than counted at the start.
        {{0, 1, 1000000, 4000000000, 1.0}, 80, "mifrotate: 0% of 4000.0 MB, 1.0 MB/s, 1:06:39 left, 0/1 map"},
        {{0, 1, 5000000, 4000000, 1.0}, 80, "mifrotate: 100% of 4.0 MB, 5.0 MB/s, 0/1 map"},
        // Inputs of unknown size (pipes): what has been read.
        {{1, 2, 12500000, 0, 5.0}, 80, "mifrotate: 12.5 MB read, 2.5 MB/s, 1/2 maps"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.columns);
        const std::string text = ProgressText(c.progress, c.columns);
        EXPECT_EQ(text, c.expected);
        EXPECT_LT(DisplayWidth(text), static_cast<size_t>(std::max(c.columns, 1)));
    }
}

TEST(ProgressLine, WideCharactersTakeTwoColumns) {
    EXPECT_EQ(DisplayWidth("3/8 maps"), 8u);
    EXPECT_EQ(DisplayWidth("地図 3/8"), 8u);
    EXPECT_EQ(DisplayWidth("残り 0:06"), 9u);
    EXPECT_EQ(DisplayWidth("ｱ"), 1u);  // half-width katakana
}

}  // namespace
}  // namespace helmert
