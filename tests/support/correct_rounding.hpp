// An independent decision of correct rounding for values +-sqrt(P / Q): the
// candidate's neighbourhood (the midpoints to its neighbours, or the neighbours
// themselves in the directed modes) is written as exact dyadics M 2^E, and each
// is compared with the value by squares of integers, P against Q M^2 2^(2E).
#pragma once

#include <ondrel.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>

#include "exact.hpp"

namespace support {

// An exact dyadic number sign * m * 2^e (m >= 0).
struct Dyadic {
    int sign = 0;
    fmpz_t m;
    long e = 0;
    Dyadic() { fmpz_init(m); }
    ~Dyadic() { fmpz_clear(m); }
    Dyadic(const Dyadic &) = delete;
    Dyadic &operator=(const Dyadic &) = delete;
};

template <typename T> void dyadic_of(Dyadic *d, T x) {
    static_assert(std::is_floating_point_v<T>);
    constexpr int digits = std::numeric_limits<T>::digits;
    if (x == 0) {
        d->sign = 0;
        fmpz_zero(d->m);
        d->e = 0;
        return;
    }
    int e;
    const T f = std::frexp(std::fabs(x), &e);  // exact: f in [1/2, 1)
    const uint64_t m = static_cast<uint64_t>(std::ldexp(f, digits));
    d->sign = x < 0 ? -1 : 1;
    fmpz_set_ui(d->m, m);
    d->e = e - digits;
}

inline void dyadic_of_mpfr(Dyadic *d, mpfr_srcptr x) {
    if (mpfr_zero_p(x)) {
        d->sign = 0;
        fmpz_zero(d->m);
        d->e = 0;
        return;
    }
    mpz_t z;
    mpz_init(z);
    d->e = mpfr_get_z_2exp(z, x);
    fmpz_set_mpz(d->m, z);
    mpz_clear(z);
    d->sign = fmpz_sgn(d->m);
    fmpz_abs(d->m, d->m);
}

// (a + b) / 2 of two dyadics of the same sign (or zero).
inline void midpoint(Dyadic *out, const Dyadic &a, const Dyadic &b) {
    const long e = std::min(a.sign ? a.e : b.e, b.sign ? b.e : a.e);
    fmpz_t x, y;
    fmpz_init(x);
    fmpz_init(y);
    fmpz_mul_2exp(x, a.m, static_cast<ulong>(a.e - e));
    fmpz_mul_2exp(y, b.m, static_cast<ulong>(b.e - e));
    if (a.sign < 0) fmpz_neg(x, x);
    if (b.sign < 0) fmpz_neg(y, y);
    fmpz_add(out->m, x, y);
    out->sign = fmpz_sgn(out->m);
    fmpz_abs(out->m, out->m);
    out->e = e - 1;
    fmpz_clear(x);
    fmpz_clear(y);
}

// 2 c - x for positive dyadics with x below c and x.e <= c.e.
inline void reflect(Dyadic *out, const Dyadic &c, const Dyadic &x) {
    fmpz_mul_2exp(out->m, c.m, static_cast<ulong>(c.e + 1 - x.e));
    fmpz_sub(out->m, out->m, x.m);
    out->e = x.e;
    out->sign = 1;
}

// A value +-sqrt(P / Q), read from a record.
struct Root {
    int sign = 0;
    fmpz_t p, q;
    Root() {
        fmpz_init(p);
        fmpz_init(q);
    }
    explicit Root(const ondrel_exact &e) : Root() {
        SignedSquare s;
        value_of(&s, e);
        sign = s.sign;
        fmpz_set(p, fmpq_numref(s.square));
        fmpz_set(q, fmpq_denref(s.square));
        if (fmpz_is_zero(p)) sign = 0;
    }
    ~Root() {
        fmpz_clear(p);
        fmpz_clear(q);
    }
    Root(const Root &) = delete;
    Root &operator=(const Root &) = delete;
};

// The sign of v - d, exactly.
inline int compare(const Root &v, const Dyadic &d) {
    if (v.sign != d.sign) return v.sign > d.sign ? 1 : -1;
    if (v.sign == 0) return 0;
    // |v|^2 = p / q against m^2 2^(2e).
    fmpz_t lhs, rhs;
    fmpz_init(lhs);
    fmpz_init(rhs);
    fmpz_set(lhs, v.p);
    fmpz_mul(rhs, d.m, d.m);
    fmpz_mul(rhs, rhs, v.q);
    if (d.e >= 0)
        fmpz_mul_2exp(rhs, rhs, static_cast<ulong>(2 * d.e));
    else
        fmpz_mul_2exp(lhs, lhs, static_cast<ulong>(-2 * d.e));
    const int c = fmpz_cmp(lhs, rhs);
    fmpz_clear(lhs);
    fmpz_clear(rhs);
    return v.sign * (c > 0 ? 1 : c < 0 ? -1 : 0);
}

// Whether the lowest significand bit of x is 0 (0 and the largest values count
// by their encoding, as ties to even needs).
template <typename T> bool even_significand(T x) {
    if constexpr (std::is_same_v<T, long double>) {
        uint64_t m;
        std::memcpy(&m, &x, sizeof m);  // the explicit 64-bit significand comes first
        return (m & 1) == 0;
    } else {
        using U = std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>;
        U u;
        std::memcpy(&u, &x, sizeof u);
        return (u & 1) == 0;
    }
}

// Whether c is v rounded to nearest, ties to even, in T (subnormals, signed
// zeros and overflow to infinity included); the empty string, else why not.
template <typename T> std::string nearest_failure(const Root &v, T c) {
    if (std::isnan(c)) return "NaN";
    if (v.sign == 0) return c == 0 && !std::signbit(c) ? "" : "exact zero is not +0";
    if (std::signbit(c) != (v.sign < 0)) return "wrong sign";
    const T inf = std::numeric_limits<T>::infinity();
    const T a = std::fabs(c);
    const T big = std::numeric_limits<T>::max();
    Dyadic da, lo_n, hi_n, lo, hi;
    Root mag;
    fmpz_set(mag.p, v.p);
    fmpz_set(mag.q, v.q);
    mag.sign = 1;
    if (a == inf) {
        // At or beyond max + ulp(max) / 2: the tie goes to infinity, max being odd.
        Dyadic down, threshold;
        dyadic_of(&da, big);
        dyadic_of(&lo_n, std::nextafter(big, T(0)));
        midpoint(&down, da, lo_n);
        reflect(&threshold, da, down);
        return compare(mag, threshold) >= 0 ? "" : "infinity below the overflow threshold";
    }
    dyadic_of(&da, a);
    dyadic_of(&lo_n, std::nextafter(a, T(0)));
    midpoint(&lo, da, lo_n);
    if (a == big) {
        reflect(&hi, da, lo);  // max + ulp / 2, the overflow threshold
    } else {
        dyadic_of(&hi_n, std::nextafter(a, inf));
        midpoint(&hi, da, hi_n);
    }
    const int cl = a == 0 ? 1 : compare(mag, lo), ch = compare(mag, hi);
    if (a == 0) {
        // Below half the smallest subnormal, or at it (a tie to the even zero).
        return ch <= 0 ? "" : "zero for a value at least half the smallest subnormal";
    }
    if (cl < 0) return "value below the lower midpoint";
    if (ch > 0) return "value above the upper midpoint";
    if ((cl == 0 || ch == 0) && !even_significand(a)) return "a tie went to the odd neighbour";
    return "";
}

// Whether r (precision p) with ternary t is v rounded in mode rnd; the empty
// string, else why not.  RNDF accepts either neighbour.
inline std::string mpfr_failure(const Root &v, mpfr_srcptr r, int t, mpfr_rnd_t rnd) {
    if (!mpfr_number_p(r)) return "not a number";
    Dyadic d;
    dyadic_of_mpfr(&d, r);
    const int c = compare(v, d);  // sign of v - r
    if (v.sign == 0) return mpfr_zero_p(r) && !mpfr_signbit(r) && t == 0 ? "" : "exact zero";
    if (rnd != MPFR_RNDF && (t > 0 ? -1 : t < 0 ? 1 : 0) != c) return "ternary value";
    if (c == 0) return "";
    mpfr_t up, down;
    mpfr_init2(up, mpfr_get_prec(r));
    mpfr_init2(down, mpfr_get_prec(r));
    mpfr_set(up, r, MPFR_RNDN);
    mpfr_nextabove(up);
    mpfr_set(down, r, MPFR_RNDN);
    mpfr_nextbelow(down);
    Dyadic du, dd, mu, md;
    dyadic_of_mpfr(&du, up);
    dyadic_of_mpfr(&dd, down);
    mpfr_clear(up);
    mpfr_clear(down);
    const bool toward_zero = rnd == MPFR_RNDZ || (rnd == MPFR_RNDD && v.sign > 0) ||
                             (rnd == MPFR_RNDU && v.sign < 0);
    const bool away = rnd == MPFR_RNDA || (rnd == MPFR_RNDU && v.sign > 0) ||
                      (rnd == MPFR_RNDD && v.sign < 0);
    // r must lie on the right side of v, with v short of r's next neighbour.
    if (toward_zero) {
        if ((v.sign > 0 ? c : -c) < 0) return "rounded away from zero";
        return compare(v, v.sign > 0 ? du : dd) * v.sign < 0 ? "" : "more than an ulp short";
    }
    if (away) {
        if ((v.sign > 0 ? c : -c) > 0) return "rounded toward zero";
        return compare(v, v.sign > 0 ? dd : du) * v.sign > 0 ? "" : "more than an ulp beyond";
    }
    // RNDN (and RNDF, which may take either neighbour).
    if (rnd == MPFR_RNDF)
        return compare(v, du) < 0 && compare(v, dd) > 0 ? "" : "not a neighbour";
    midpoint(&mu, d, du);
    midpoint(&md, d, dd);
    const int cu = compare(v, mu), cd = compare(v, md);
    if (cu > 0 || cd < 0) return "not the nearest";
    if (cu == 0 || cd == 0) {
        // At one bit every significand is odd: MPFR then rounds a tie away from zero.
        if (mpfr_get_prec(r) == 1)
            return (v.sign > 0 ? cd : cu) == 0 ? "" : "a one-bit tie went toward zero";
        mpz_t z;
        mpz_init(z);
        mpfr_get_z_2exp(z, r);
        const bool even = mpz_even_p(z);
        mpz_clear(z);
        if (!even) return "a tie went to the odd neighbour";
    }
    return "";
}

}  // namespace support
