// Rounding a big integer once to 24, 53 or 64 significant bits, to nearest with
// ties to even, from its top limbs and a sticky bit.  Shared by the big-integer
// conversions and the exact-result conversions, which inline the small case.
#pragma once

#include "internal.hpp"

#include <climits>
#include <cmath>

#include <flint/fmpz.h>

namespace ondrel {

// The sign of x without a call into FLINT.
inline bool is_negative(const bigint *x) {
    const fmpz v = *x;
    return COEFF_IS_MPZ(v) ? COEFF_TO_PTR(v)->_mp_size < 0 : v < 0;
}

// |x| rounded once to `bits` (at most 64) significant bits, to nearest with ties to
// even: |x| ~ q * 2^(exp - bits) with 2^(bits - 1) <= q < 2^bits.  Read from the top
// limbs and a sticky bit, which gives the value MPFR's RNDN rounding gives, without
// building a GMP or MPFR temporary.
struct Mantissa {
    uint64_t q;
    long exp;
};

// Rounds the window hi:lo (top bit of hi set) plus a sticky bit to `bits` bits.
inline Mantissa round_window(uint64_t hi, uint64_t lo, bool sticky, long exp, int bits) {
    uint64_t q;
    bool above_half, at_half;
    if (bits < 64) {
        q = hi >> (64 - bits);
        const uint64_t rest = hi & ((uint64_t{1} << (64 - bits)) - 1);
        const uint64_t half = uint64_t{1} << (63 - bits);
        const bool tail = lo != 0 || sticky;
        above_half = rest > half || (rest == half && tail);
        at_half = rest == half && !tail;
    } else {
        q = hi;
        const uint64_t half = uint64_t{1} << 63;
        above_half = lo > half || (lo == half && sticky);
        at_half = lo == half && !sticky;
    }
    if (above_half || (at_half && (q & 1))) {
        if (bits == 64 && q == UINT64_MAX) return {uint64_t{1} << 63, exp + 1};
        ++q;
        if (bits < 64 && (q >> bits)) return {q >> 1, exp + 1};
    }
    return {q, exp};
}

// The magnitude of a big integer held by GMP, rounded as round_magnitude does.
Mantissa round_big_magnitude(const __mpz_struct *z, int bits);

inline Mantissa round_magnitude(const bigint *x, int bits) {
    const fmpz v = *x;
    if (COEFF_IS_MPZ(v)) return round_big_magnitude(COEFF_TO_PTR(v), bits);
    const uint64_t u = v < 0 ? static_cast<uint64_t>(-v) : static_cast<uint64_t>(v);
    const int lz = __builtin_clzll(u);
    return round_window(u << lz, 0, false, 64 - lz, bits);
}

template <typename T, int Bits> inline T mantissa_value(const Mantissa &m, bool negative) {
    // q has at most Bits bits, so it and its scaled value are exact in T.
    constexpr T kUnit = static_cast<T>(1) / static_cast<T>(static_cast<unsigned __int128>(1) << Bits);
    const T value = static_cast<T>(m.q) * kUnit;
    return negative ? -value : value;
}

inline int clamp_exponent(long e) { return e > INT_MAX ? INT_MAX : static_cast<int>(e); }

template <typename T, int Bits> inline T frexp_as(const bigint *x, int *exp) {
    const fmpz v = *x;
    if (COEFF_IS_MPZ(v)) {  // first: the other tests cannot hold for it
        const __mpz_struct *z = COEFF_TO_PTR(v);
        const Mantissa m = round_big_magnitude(z, Bits);
        *exp = clamp_exponent(m.exp);
        return mantissa_value<T, Bits>(m, z->_mp_size < 0);
    }
    if (v == 1) {  // the usual numerator, denominator or root part
        *exp = 1;
        return T(0.5);
    }
    if (fmpz_is_zero(x)) {
        *exp = 0;
        return T(0);
    }
    const Mantissa m = round_magnitude(x, Bits);
    *exp = clamp_exponent(m.exp);
    return mantissa_value<T, Bits>(m, is_negative(x));
}

// Beyond the type's range the scaling gives an infinity of x's sign.
template <typename T, int Bits> inline T round_as(const bigint *x) {
    int exp;
    const T m = frexp_as<T, Bits>(x, &exp);
    return std::ldexp(m, exp);
}

}  // namespace ondrel
