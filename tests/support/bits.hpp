// Comparisons of floating-point results bit for bit.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace support {

// The same number to the last bit, the sign of zero included; a NaN matches
// nothing.  long double is compared on its ten value bytes: the rest is padding.
template <typename T>
bool same_bits(T a, T b) {
    static_assert(std::is_floating_point_v<T>);
    if (std::isnan(a) || std::isnan(b)) return false;
    constexpr size_t n = std::is_same_v<T, long double> ? 10 : sizeof(T);
    return std::memcmp(&a, &b, n) == 0;
}

inline bool is_positive_zero(long double x) { return x == 0 && !std::signbit(x); }

// ulp distance between two doubles of the same sign.
inline int64_t ulps(double a, double b) {
    return std::llabs(std::bit_cast<int64_t>(a) - std::bit_cast<int64_t>(b));
}

}  // namespace support
