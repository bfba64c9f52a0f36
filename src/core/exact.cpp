// Exact results: phase * sum_sign * sum * (num / den) * sqrt(root_num / root_den),
// and their one conversion into float, double, long double or MPFR.
#include "internal.hpp"
#include "rounding.hpp"

#include <bit>
#include <cmath>

#include <flint/fmpz.h>

void ondrel_exact_init(ondrel_exact *e) {
    fmpz_init(&e->sum);
    fmpz_init(&e->num);
    fmpz_init(&e->den);
    fmpz_init(&e->root_num);
    fmpz_init(&e->root_den);
    e->sum_sign = 1;
    e->phase = 1;
    e->is_zero = 0;
}

void ondrel_exact_reset(ondrel_exact *e) {
    fmpz_zero(&e->sum);
    fmpz_zero(&e->num);
    fmpz_zero(&e->den);
    fmpz_zero(&e->root_num);
    fmpz_zero(&e->root_den);
    e->sum_sign = 1;
    e->phase = 1;
    e->is_zero = 0;
}

void ondrel_exact_free(ondrel_exact *e) {
    // A record marked zero was reset just before, so its big integers own nothing.
    if (e->is_zero) return;
    fmpz_clear(&e->sum);
    fmpz_clear(&e->num);
    fmpz_clear(&e->den);
    fmpz_clear(&e->root_num);
    fmpz_clear(&e->root_den);
}

namespace {

// Multiplies the record by sqrt(c) for a cofactor c > 1 whose prime factors all
// exceed the table.  Below 2^31 such a c is a prime, a product of two distinct
// primes or the square of one, so it is square-free unless it is a perfect square.
void mul_sqrt_untabulated(ondrel_exact *e, uint64_t c) {
    uint64_t s = static_cast<uint64_t>(std::sqrt(static_cast<double>(c)));
    while (s * s > c) --s;
    while ((s + 1) * (s + 1) <= c) ++s;
    if (s * s == c)
        fmpz_mul_ui(&e->num, &e->num, s);
    else
        fmpz_mul_ui(&e->root_num, &e->root_num, c);
}

}  // namespace

void ondrel_exact_mul_sqrt_int(ondrel_exact *e, int32_t n) {
    if (n < 2 || e->is_zero) return;
    uint64_t rest = static_cast<uint64_t>(n);
    for (int i = 0; i < g_nprimes && rest > 1; ++i) {
        const uint64_t p = static_cast<uint64_t>(g_primes[i]);
        if (p * p > rest) {
            // What is left has no factor up to its square root: it is a prime.
            fmpz_mul_ui(&e->root_num, &e->root_num, rest);
            return;
        }
        int k = 0;
        while (rest % p == 0) {
            rest /= p;
            ++k;
        }
        if (k >= 2) bigint_mul_prime_pow(&e->num, p, k / 2);
        if (k & 1) bigint_mul_prime_pow(&e->root_num, p, 1);
    }
    if (rest > 1) mul_sqrt_untabulated(e, rest);
}

namespace {

// 2^k in T for a k within its normal exponents.
template <typename T> T pow2(int k);
template <> float pow2<float>(int k) {
    return std::bit_cast<float>(static_cast<uint32_t>(k + 127) << 23);
}
template <> double pow2<double>(int k) {
    return std::bit_cast<double>(static_cast<uint64_t>(k + 1023) << 52);
}

// What the float, double and long double conversions differ in.
template <typename T> struct Target;

template <> struct Target<float> {
    static constexpr int kBits = 24;
    static float split(const bigint *x, int *exp) { return ondrel::frexp_as<float, 24>(x, exp); }
    static float sqrt2() { return std::bit_cast<float>(0x3FB504F3u); }  // 1.41421354
    static float root(float v) { return std::sqrt(v); }
    // y * 2^exp by one multiplication where the result is certainly normal (then
    // exact, as ldexpf is), by ldexpf near the ends of the range.
    static float scale(float y, int exp) {
        if (exp < -122 || exp > 125) return ldexpf(y, exp);
        return y * pow2<float>(exp);
    }
};

template <> struct Target<double> {
    static constexpr int kBits = 53;
    static double split(const bigint *x, int *exp) { return ondrel::frexp_as<double, 53>(x, exp); }
    static double sqrt2() { return std::bit_cast<double>(0x3FF6A09E667F3BCDull); }  // 1.4142135623730951
    static double root(double v) { return std::sqrt(v); }
    static double scale(double y, int exp) {
        if (exp < -1018 || exp > 1021) return ldexp(y, exp);
        return y * pow2<double>(exp);
    }
};

template <> struct Target<long double> {
    static constexpr int kBits = 0;  // no word path: its scaling is always ldexpl
    static long double split(const bigint *x, int *exp) {
        return ondrel::frexp_as<long double, 64>(x, exp);
    }
    static long double sqrt2() { return sqrtl(2.0L); }
    static long double root(long double v) { return sqrtl(v); }
    static long double scale(long double y, int exp) { return ldexpl(y, exp); }
};

// The square root halves the exponent difference h of the root's parts; an odd
// difference leaves one factor of sqrt(2), applied to the mantissa y.  Returns
// the halved difference.
template <typename T> int halve_root_exponent(T *y, int h) {
    if (h % 2 == 0) return h / 2;
    if (h > 0) {
        *y = *y * Target<T>::sqrt2();
        return (h - 1) / 2;
    }
    *y = *y / Target<T>::sqrt2();
    return (h + 1) / 2;
}

// Every big integer is split into a mantissa in [1/2, 1) and an exponent before
// they are combined, so no intermediate overflows; only the final scaling can.
// The scaled value y lies in [2^-4, 2^2) in magnitude, which bounds the exponents
// for which the scaling's fast path keeps the result normal.
template <typename T> T convert_split(const ondrel_exact *e) {
    using F = Target<T>;
    int es, en, ed, ern, erd;
    const T s = F::split(&e->sum, &es);
    const T n = F::split(&e->num, &en);
    const T d = F::split(&e->den, &ed);
    const T rn = F::split(&e->root_num, &ern);
    const T rd = F::split(&e->root_den, &erd);
    const T x = (n / d) * s;
    T y = F::root(rn / rd) * x;
    const int half = halve_root_exponent(&y, ern - erd);
    y = F::scale(y, es + en - ed + half);
    return y * static_cast<T>(e->sum_sign * e->phase);
}

// A record whose five parts are positive words below 2^kBits (what small symbols
// give) takes the same sequence on the parts themselves: each part is exact in T,
// as is its mantissa, so each step's operands are the general path's times powers
// of two, and with every magnitude between 2^-2kBits and 2^3kBits (far from the
// ends of T's range) each step's result is the general one's times the same power
// of two, in every rounding mode.  The root's quotient is brought back to the
// mantissas' by 2^-h, and the final scaling is then 2^half alone.
template <typename T> T convert(const ondrel_exact *e) {
    using F = Target<T>;
    if (e->is_zero || fmpz_is_zero(&e->sum)) return T(0);
    if constexpr (F::kBits > 0) {
        // A big integer (a tagged pointer) or a negative value has high bits set,
        // and so has v - 1 for a zero part (the general path's case).  The
        // denominator first: it is the part that leaves the words first as
        // symbols grow.
        const uint64_t d = static_cast<uint64_t>(e->den);
        if (((d - 1) >> F::kBits) != 0) return convert_split<T>(e);
        const uint64_t s = static_cast<uint64_t>(e->sum), n = static_cast<uint64_t>(e->num);
        const uint64_t rn = static_cast<uint64_t>(e->root_num);
        const uint64_t rd = static_cast<uint64_t>(e->root_den);
        if (((s | (n - 1) | (rn - 1) | (rd - 1)) >> F::kBits) == 0) [[likely]] {
            auto as_t = [](uint64_t v) { return static_cast<T>(static_cast<int64_t>(v)); };
            const T x = (as_t(n) / as_t(d)) * as_t(s);
            const int h = __builtin_clzll(rd) - __builtin_clzll(rn);  // ern - erd
            T y = F::root((as_t(rn) / as_t(rd)) * pow2<T>(-h)) * x;
            const int half = halve_root_exponent(&y, h);
            y = y * pow2<T>(half);
            return y * static_cast<T>(e->sum_sign * e->phase);
        }
    }
    return convert_split<T>(e);
}

}  // namespace

float ondrel_exact_to_float(const ondrel_exact *e) { return convert<float>(e); }
double ondrel_exact_to_double(const ondrel_exact *e) { return convert<double>(e); }
long double ondrel_exact_to_long_double(const ondrel_exact *e) { return convert<long double>(e); }

void ondrel_exact_to_mpfr(mpfr_ptr rop, const ondrel_exact *e, mpfr_rnd_t rnd) {
    if (e->is_zero || fmpz_is_zero(&e->sum)) {
        mpfr_set_zero(rop, 1);
        return;
    }
    const mpfr_prec_t prec = mpfr_get_prec(rop);
    mpfr_t t, u;
    mpfr_init2(t, prec);
    mpfr_init2(u, prec);
    bigint_to_mpfr(rop, &e->sum, rnd);
    bigint_to_mpfr(t, &e->num, rnd);
    mpfr_mul(rop, rop, t, rnd);
    bigint_to_mpfr(t, &e->den, rnd);
    mpfr_div(rop, rop, t, rnd);
    bigint_to_mpfr(t, &e->root_num, rnd);
    bigint_to_mpfr(u, &e->root_den, rnd);
    mpfr_div(t, t, u, rnd);
    mpfr_sqrt(t, t, rnd);
    mpfr_mul(rop, rop, t, rnd);
    if (e->sum_sign * e->phase < 0) mpfr_neg(rop, rop, rnd);
    mpfr_clear(t);
    mpfr_clear(u);
}
