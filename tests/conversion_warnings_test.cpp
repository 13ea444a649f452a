/*
 * Checks that a conversion warns only when the rotated extent leaves the Bounds of the CoordSys,
 * or when there is no Data line. RotatedExtent builds stats that already have pairs and a Data
 * line, so each case changes only the extent or the Bounds. BoundsLeft and ConversionWarnings must
 * then agree case by case.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "rewrite/conversion_warnings.h"

namespace helmert {
namespace {

// Fills a ConversionStats the way a file with a Data line and four pairs would, so that cases
// differ only in Bounds and extent.
ConversionStats RotatedExtent(std::optional<Bounds> bounds, double minFirst, double minSecond, double maxFirst,
                              double maxSecond) {
    ConversionStats stats;
    stats.pairs = 4;
    stats.dataLine = true;
    stats.bounds = bounds;
    stats.minFirst = minFirst;
    stats.minSecond = minSecond;
    stats.maxFirst = maxFirst;
    stats.maxSecond = maxSecond;
    return stats;
}

TEST(ConversionWarnings, OnlyAMapThatLeavesItsBoundsIsWarnedAbout) {
    const Bounds square{0, 0, 3000, 3000};
    // The extent of -1 on every side lies outside the square, so this case shows that with no
    // pairs the extent is never compared.
    ConversionStats noPairs = RotatedExtent(square, -1, -1, -1, -1);
    noPairs.pairs = 0;
    const struct {
        ConversionStats stats;
        bool warned;
    } cases[] = {
        {RotatedExtent(square, 10, 10, 2990, 2990), false},
        {RotatedExtent(square, -1, 10, 2990, 2990), true},
        {RotatedExtent(square, 10, 10, 2990, 3001), true},
        {RotatedExtent(std::nullopt, -1e9, -1e9, 1e9, 1e9), false},  // no Bounds
        {noPairs, false},                                            // no pairs, no extent
    };
    for (const auto& c : cases) {
        // The streamed values identify the failing row, which a loop of EXPECT_EQ would not
        // otherwise show.
        EXPECT_EQ(BoundsLeft(c.stats).has_value(), c.warned) << c.stats.minFirst << " " << c.stats.maxSecond;
        EXPECT_EQ(ConversionWarnings(c.stats).size(), c.warned ? 1u : 0u);
    }
}

TEST(ConversionWarnings, EachWarningSaysWhatIsWrong) {
    // Both minFirst -1000 and maxFirst -5 lie left of the Bounds, and dataLine false adds the
    // second warning. The expected list puts the Data line warning first and writes every number
    // with three decimals.
    ConversionStats stats = RotatedExtent(Bounds{0, 0, 3000, 3000}, -1000, 5, -5, 2100);
    stats.dataLine = false;
    EXPECT_EQ(ConversionWarnings(stats),
              (std::vector<std::string>{"Data 行がないため、このファイルには地図のオブジェクトがありません",
                                        "回転後の座標の範囲 (-1000.000, 5.000) (-5.000, 2100.000) が CoordSys の "
                                        "Bounds (0.000, 0.000) (3000.000, 3000.000) を超えています。"
                                        "他のプログラムで開く前に Bounds を広げてください"}));
}

}  // namespace
}  // namespace helmert
