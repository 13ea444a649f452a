#include "rewrite/conversion_warnings.h"

#include <cstdio>

namespace helmert {
namespace {

std::string Point(double first, double second) {
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "(%.3f, %.3f)", first, second);
    return buffer;
}

}  // namespace

std::optional<Bounds> BoundsLeft(const ConversionStats& stats) {
    if (stats.pairs == 0 || !stats.bounds) return std::nullopt;
    const Bounds& bounds = *stats.bounds;
    // NaN compares false both ways, so test for "inside" and negate.
    const bool inside = stats.minFirst >= bounds.minFirst && stats.maxFirst <= bounds.maxFirst &&
                        stats.minSecond >= bounds.minSecond && stats.maxSecond <= bounds.maxSecond;
    if (inside) return std::nullopt;
    return bounds;
}

std::vector<std::string> ConversionWarnings(const ConversionStats& stats) {
    std::vector<std::string> warnings;
    if (!stats.dataLine) warnings.push_back("Data 行がないため、このファイルには地図のオブジェクトがありません");
    if (const std::optional<Bounds> bounds = BoundsLeft(stats)) {
        warnings.push_back("回転後の座標の範囲 " + Point(stats.minFirst, stats.minSecond) + " " +
                           Point(stats.maxFirst, stats.maxSecond) + " が CoordSys の Bounds " +
                           Point(bounds->minFirst, bounds->minSecond) + " " +
                           Point(bounds->maxFirst, bounds->maxSecond) +
                           " を超えています。他のプログラムで開く前に Bounds を広げてください");
    }
    if (stats.uprightShapes > 0) {
        warnings.push_back("RECT・ROUNDRECT・ELLIPSE・ARC・TEXT の " + std::to_string(stats.uprightShapes) +
                           " 個の図形は角だけを回したため直立したままです。「図形も回転」で地図とともに回転します");
    }
    // Warnings the run itself found (an earlier output's .MID left as it was).
    warnings.insert(warnings.end(), stats.warnings.begin(), stats.warnings.end());
    return warnings;
}

}  // namespace helmert
