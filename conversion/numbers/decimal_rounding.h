#pragma once

#include <cmath>
#include <cstdint>

namespace helmert {

// 10^D for the decimals that the fast writers serve, and below.
inline constexpr uint64_t kDecimalScales[] = {1,      10,      100,      1000,      10000,
                                              100000, 1000000, 10000000, 100000000, 1000000000};

// The units of 10^-D in `fraction` (in [0, 1)) rounded as its exact decimal
// value says, ties to even, as printf rounds; 10^D when it rounds up to the
// next unit. The common case takes no branch that depends on the digits.
template <int D>
[[gnu::always_inline]] inline uint64_t RoundFractionExactly(double fraction) {
    constexpr uint64_t kScale = kDecimalScales[D];
    // The product lies within 10^D·2^-53 of the exact one: unless it lies
    // that close to a half, comparing it with a half rounds the exact value.
    constexpr double kTieWindow = static_cast<double>(kScale) * 0x1p-50;
    const double scaled = fraction * static_cast<double>(kScale);
    const uint64_t whole = static_cast<uint64_t>(static_cast<int64_t>(scaled));
    const double rest = scaled - static_cast<double>(whole);
    if (std::fabs(rest - 0.5) <= kTieWindow) [[unlikely]] {
        // Near a tie: fraction = mantissa·2^-shift exactly; round
        // mantissa·10^D / 2^shift in integers (at most 83 bits).
        int exponent = 0;
        const double normalised = std::frexp(fraction, &exponent);
        const uint64_t mantissa = static_cast<uint64_t>(std::ldexp(normalised, 53));
        const int shift = 53 - exponent;
        if (shift >= 128) return 0;
        const unsigned __int128 product = static_cast<unsigned __int128>(mantissa) * kScale;
        uint64_t result = static_cast<uint64_t>(product >> shift);
        const unsigned __int128 remainder = product - (static_cast<unsigned __int128>(result) << shift);
        const unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
        if (remainder > half || (remainder == half && (result & 1) != 0)) ++result;
        return result;
    }
    return whole + static_cast<uint64_t>(rest > 0.5);
}

}  // namespace helmert
