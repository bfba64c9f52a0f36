// The exact series: any arguments give 0, -1 or a count n, -1 exactly when the
// last member's own evaluation would stop, n and the first momentum by the
// range rule, nothing written beyond n or when cap is short, and every member
// bit for bit the correctly rounded single call (double, and MPFR at a
// precision and in a mode the input chooses, with its ternary value).
#include "fuzz_common.hpp"

#include <vector>

namespace {

// The input byte modulo 4 is cast to this type, so the values must stay contiguous from 0 and the
// modulus must follow their count. The kind also fixes the layout of the argument array: two
// momenta then two projections for kThreej, momentum and projection pairs for kClebschGordan and
// kGaunt, five momenta for kSixj.
enum Kind { kThreej, kSixj, kClebschGordan, kGaunt };

struct Member {
    double d;
    int ternary;
};

// The single call of member x (two-j), also into r in rnd.
Member single(Kind kind, const int *a, int x, mpfr_ptr r, mpfr_rnd_t rnd) {
    // Each case returns the double result beside the MPFR call's ternary value; the MPFR number
    // itself stays in r for the caller to compare.
    switch (kind) {
        case kThreej: {
            // The third projection is the one that makes the three sum to zero. It is formed in
            // wide arithmetic and clamped, since the negated sum of two ints may not fit an int.
            const int m3 = fuzz::clamp_int(-fuzz::wide(a[2]) - a[3]);
            return {wigner3j_cr(a[0], a[1], x, a[2], a[3], m3),
                    wigner3j_cr_mpfr(r, a[0], a[1], x, a[2], a[3], m3, rnd)};
        }
        case kSixj:
            return {wigner6j_cr(a[0], a[1], x, a[2], a[3], a[4]),
                    wigner6j_cr_mpfr(r, a[0], a[1], x, a[2], a[3], a[4], rnd)};
        case kClebschGordan: {
            const int m = fuzz::clamp_int(fuzz::wide(a[1]) + a[3]);
            return {clebsch_gordan_cr(a[0], a[1], a[2], a[3], x, m),
                    clebsch_gordan_cr_mpfr(r, a[0], a[1], a[2], a[3], x, m, rnd)};
        }
        case kGaunt: {
            const int m3 = fuzz::clamp_int(-fuzz::wide(a[1]) - a[3]);
            return {gaunt_cr(a[0], a[1], a[2], a[3], x, m3),
                    gaunt_cr_mpfr(r, a[0], a[1], a[2], a[3], x, m3, rnd)};
        }
    }
    return {0, 0};
}

int series(Kind kind, const int *a, double *out, int cap, int *first) {
    switch (kind) {
        case kThreej: return wigner3j_series_j3_cr(a[0], a[1], a[2], a[3], out, cap, first);
        case kSixj: return wigner6j_series_j3_cr(a[0], a[1], a[2], a[3], a[4], out, cap, first);
        case kClebschGordan: return clebsch_gordan_series_j_cr(a[0], a[1], a[2], a[3], out, cap, first);
        case kGaunt: return gaunt_series_l3_cr(a[0], a[1], a[2], a[3], out, cap, first);
    }
    return 0;
}

int series_mpfr(Kind kind, const int *a, mpfr_t *out, int cap, mpfr_rnd_t rnd, int *t) {
    switch (kind) {
        case kThreej:
            return wigner3j_series_j3_cr_mpfr(a[0], a[1], a[2], a[3], out, cap, nullptr, rnd, t);
        case kSixj:
            return wigner6j_series_j3_cr_mpfr(a[0], a[1], a[2], a[3], a[4], out, cap, nullptr, rnd, t);
        case kClebschGordan:
            return clebsch_gordan_series_j_cr_mpfr(a[0], a[1], a[2], a[3], out, cap, nullptr, rnd, t);
        case kGaunt:
            return gaunt_series_l3_cr_mpfr(a[0], a[1], a[2], a[3], out, cap, nullptr, rnd, t);
    }
    return 0;
}

// The range rule written out: first and last two-j momentum, and whether the
// series has members at all.
bool range(Kind kind, const int *a, int64_t *first, int64_t *last) {
    using fuzz::wide;
    // A negative j always fails here, as |m| is at least 0. In doubled units j - m must be even: j
    // = 3 takes m = 1 but not m = 2.
    auto bad_projection = [](int64_t j, int64_t m) { return std::llabs(m) > j || ((j - m) & 1); };
    switch (kind) {
        case kThreej:
            if (bad_projection(a[0], a[2]) || bad_projection(a[1], a[3])) return false;
            *first = std::max(std::llabs(wide(a[0]) - a[1]), std::llabs(wide(a[2]) + a[3]));
            *last = wide(a[0]) + a[1];
            return true;
        case kClebschGordan:
        case kGaunt:
            if (bad_projection(a[0], a[1]) || bad_projection(a[2], a[3])) return false;
            // The OR has its low bit set as soon as one value is odd, so a single half-integer
            // argument leaves the Gaunt series empty.
            if (kind == kGaunt && ((a[0] | a[1] | a[2] | a[3]) & 1)) return false;
            *first = std::max(std::llabs(wide(a[0]) - a[2]), std::llabs(wide(a[1]) + a[3]));
            *last = wide(a[0]) + a[2];
            return true;
        case kSixj:
            *first = std::max(std::llabs(wide(a[0]) - a[1]), std::llabs(wide(a[2]) - a[3]));
            *last = std::min(wide(a[0]) + a[1], wide(a[2]) + a[3]);
            // Two independent triads bound x, so their ranges may miss each other: (2, 2) allows 0
            // to 4 and (6, 0) only 6, giving first 6 above last 4. A negative momentum also fails,
            // because |p - q| then exceeds p + q. a[4] plays no part in the range.
            return *first <= *last && ((wide(a[0]) + a[1] + a[2] + a[3]) & 1) == 0;
    }
    return false;
}

bool last_within(Kind kind, const int *a, int64_t x) {
    // The last momentum is a sum of two ints and may exceed INT_MAX; no single call could take it,
    // so it counts as beyond the limits.
    if (x > INT_MAX) return false;
    const int t = static_cast<int>(x);
    switch (kind) {
        case kThreej:
            return wigner3j_within_limits(a[0], a[1], t, a[2], a[3],
                                          fuzz::clamp_int(-fuzz::wide(a[2]) - a[3]));
        case kSixj: return wigner6j_within_limits(a[0], a[1], t, a[2], a[3], a[4]);
        case kClebschGordan:
            return clebsch_gordan_within_limits(a[0], a[1], a[2], a[3], t,
                                                fuzz::clamp_int(fuzz::wide(a[1]) + a[3]));
        case kGaunt:
            return gaunt_within_limits(a[0], a[1], a[2], a[3], t,
                                       fuzz::clamp_int(-fuzz::wide(a[1]) - a[3]));
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::Bytes in(data, size);
    const Kind kind = static_cast<Kind>(in.u8() % 4);
    const uint8_t mode = in.u8();
    int a[5];
    for (int &v : a) v = fuzz::decode_tj(in, 600);
    if (mode & 1) {
        // Projections that fit their momenta, so that most series have members.
        if (kind == kThreej) {
            a[2] = fuzz::projection_pick(in, a[0], a[2]);
            a[3] = fuzz::projection_pick(in, a[1], a[3]);
        } else if (kind != kSixj) {
            a[1] = fuzz::projection_pick(in, a[0], a[1]);
            a[3] = fuzz::projection_pick(in, a[2], a[3]);
        }
        // Clearing the low bit rounds downwards: 5 becomes 4 but -5 becomes -6, so such a pair no
        // longer fits and takes the empty-series branch.
        if (kind == kGaunt)
            for (int k = 0; k < 4; ++k) a[k] &= ~1;
    }
    const mpfr_prec_t prec = 2 + in.u8() % 200;
    const mpfr_rnd_t rnd = static_cast<mpfr_rnd_t>(in.u8() % 5);

    // A valid first momentum is never negative, so -7 surviving the call shows that first was left
    // untouched.
    int first = -7;
    const int n = series(kind, a, nullptr, 0, &first);
    int64_t lo = 0, hi = 0;
    // The range is tested before the limits: a series without members must give 0, not -1.
    if (!range(kind, a, &lo, &hi)) {
        FUZZ_CHECK(n == 0 && first == -7);
        return 0;
    }
    if (!last_within(kind, a, hi)) {
        FUZZ_CHECK(n == -1 && first == -7);
        return 0;
    }
    // Both ends have the same parity, so steps of 2 land on hi: lo = 2 and hi = 6 give 3 members.
    FUZZ_CHECK(n == (hi - lo) / 2 + 1 && first == lo);
    if (n > 400) return 0;  // large series are the tests' business; keep inputs fast

    // The extra slot past n catches a write beyond the end. n is at least 1 here, so the short
    // capacity n - 1 is never negative.
    std::vector<double> d(static_cast<size_t>(n) + 1, 7.0);
    FUZZ_CHECK(series(kind, a, d.data(), n - 1, nullptr) == n);
    for (double v : d) FUZZ_CHECK(v == 7.0);
    FUZZ_CHECK(series(kind, a, d.data(), n, nullptr) == n);
    FUZZ_CHECK(d[static_cast<size_t>(n)] == 7.0);

    // mpfr_t is an array type and cannot be a vector element, so the structs are stored and viewed
    // through a cast.
    std::vector<__mpfr_struct> store(static_cast<size_t>(n));
    auto *m = reinterpret_cast<mpfr_t *>(store.data());
    for (int k = 0; k < n; ++k) mpfr_init2(m[k], prec);
    std::vector<int> ternary(static_cast<size_t>(n), 7);
    FUZZ_CHECK(series_mpfr(kind, a, m, n, rnd, ternary.data()) == n);
    mpfr_t r;
    mpfr_init2(r, prec);
    for (int k = 0; k < n; ++k) {
        // The cast cannot overflow: every member is at most hi, which last_within has held to
        // INT_MAX.
        const Member s = single(kind, a, static_cast<int>(lo) + 2 * k, r, rnd);
        // Comparing bytes also tells -0.0 from 0.0, which == would not.
        FUZZ_CHECK(std::memcmp(&s.d, &d[static_cast<size_t>(k)], sizeof s.d) == 0);
        FUZZ_CHECK(mpfr_equal_p(r, m[k]) || (mpfr_zero_p(r) && mpfr_zero_p(m[k])));
        // mpfr_equal_p ignores the sign of zero, so it is checked separately.
        FUZZ_CHECK(mpfr_signbit(r) == mpfr_signbit(m[k]));
        FUZZ_CHECK(s.ternary == ternary[static_cast<size_t>(k)]);
    }
    // All early returns come before the first mpfr_init2, so this is the only place that has to
    // release the numbers.
    mpfr_clear(r);
    for (int k = 0; k < n; ++k) mpfr_clear(m[k]);
    return 0;
}
