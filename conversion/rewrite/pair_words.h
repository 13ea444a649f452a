#pragma once

// The digit words and powers of ten that the pair-line reader and writer
// share; included by pair_lines.cpp and its internal headers only.

#include <bit>
#include <cstdint>

namespace helmert {
namespace {

constexpr uint64_t kPowersOfTen[] = {1,      10,      100,      1000,      10000,
                                     100000, 1000000, 10000000, 100000000, 1000000000};

constexpr uint64_t kPowersOfTen16[] = {1ull, 10ull, 100ull, 1000ull, 10000ull, 100000ull, 1000000ull,
                                       10000000ull, 100000000ull, 1000000000ull, 10000000000ull,
                                       100000000000ull, 1000000000000ull, 10000000000000ull,
                                       100000000000000ull, 1000000000000000ull, 10000000000000000ull};

constexpr bool kLittleEndian = std::endian::native == std::endian::little;

constexpr uint64_t kAsciiZeros = 0x3030303030303030ull;
constexpr uint64_t kSpaces = 0x2020202020202020ull;

// The powers of ten that a read decimal's digits are divided by, each
// exact as a double.
constexpr double kTens[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

}  // namespace
}  // namespace helmert
