// The wide arithmetic of the fast paths: each double-double operation against
// MPFR at twice the precision, within its stated bound, on random operands over
// many binades; the explicit-exponent forms far outside double's range; and the
// rounding decision on values at and around every kind of rounding boundary (ties,
// powers of two from both sides, subnormals, the underflow to zero, overflow), in
// float and double, against MPFR's correctly rounded conversions.
#include "wide_float.hpp"

#include <ondrel.h>

#include <gtest/gtest.h>

#include "support/mpfr.hpp"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>

namespace {

using ondrel::dd;
using ondrel::ddx;
using support::Mpfr;

constexpr mpfr_prec_t kExactPrec = 2400;  // holds hi + lo exactly for any doubles
constexpr mpfr_prec_t kRefPrec = 212;      // twice double-double's 106 bits

// Raises MPFR's exponent range for the whole test: the explicit-exponent values go
// far past double's.
struct WideRange : testing::Environment {
    void SetUp() override {
        mpfr_set_emin(mpfr_get_emin_min());
        mpfr_set_emax(mpfr_get_emax_max());
    }
};
const auto *const kRange = testing::AddGlobalTestEnvironment(new WideRange);

void set_dd(mpfr_ptr r, double hi, double lo, long e = 0) {
    mpfr_set_d(r, hi, MPFR_RNDN);
    mpfr_add_d(r, r, lo, MPFR_RNDN);  // exact at kExactPrec
    mpfr_mul_2si(r, r, e, MPFR_RNDN);
}

// A double-double with |lo| <= ulp(hi) / 2, hi over 2^[lo_exp, hi_exp), either sign.
dd random_dd(std::mt19937_64 &rng, int lo_exp, int hi_exp) {
    std::uniform_real_distribution<double> unit(0.5, 1.0);
    std::uniform_int_distribution<int> ex(lo_exp, hi_exp - 1);
    double hi = std::ldexp(unit(rng), ex(rng));
    if (rng() & 1) hi = -hi;
    const double lo = std::ldexp(unit(rng) - 0.75, ilogb(hi) - 52) * ((rng() & 1) ? 1 : -1);
    double s, t;
    ondrel::two_sum(hi, lo, s, t);
    return {s, t};
}

// An operand within a few ulps of +-a, with its own low part: sums of it with a
// cancel most of their bits.
dd near(dd a, std::mt19937_64 &rng) {
    const double hi = (rng() & 1 ? a.hi : -a.hi) + std::ldexp(double(int(rng() % 9) - 4), ilogb(a.hi) - 52);
    const double lo = std::ldexp(double(int64_t(rng() % 2001) - 1000) / 2000.0, ilogb(hi) - 53);
    double s, t;
    ondrel::two_sum(hi, lo, s, t);
    return {s, t};
}

// |got - want| / |want| in units of u^2 = 2^-106.
double error_u2(const Mpfr &got, const Mpfr &want) {
    return support::relative_error_units(got.v, want.v, 106);
}

struct Op {
    const char *name;
    double bound;  // in u^2
    std::function<dd(dd, dd)> f;
    std::function<void(mpfr_ptr, mpfr_srcptr, mpfr_srcptr)> ref;
    bool fp_second;  // the second operand is a double
};

TEST(WideFloat, OperationsWithinTheirBoundsAgainstMpfr) {
    const Op ops[] = {
        {"add fp", ondrel::kDdAddFpBound / ondrel::kWideU2,
         [](dd x, dd y) { return ondrel::dd_add(x, y.hi); },
         [](mpfr_ptr r, mpfr_srcptr x, mpfr_srcptr y) { mpfr_add(r, x, y, MPFR_RNDN); }, true},
        {"add", ondrel::kDdAddBound / ondrel::kWideU2,
         [](dd x, dd y) { return ondrel::dd_add(x, y); },
         [](mpfr_ptr r, mpfr_srcptr x, mpfr_srcptr y) { mpfr_add(r, x, y, MPFR_RNDN); }, false},
        {"sub", ondrel::kDdAddBound / ondrel::kWideU2,
         [](dd x, dd y) { return ondrel::dd_sub(x, y); },
         [](mpfr_ptr r, mpfr_srcptr x, mpfr_srcptr y) { mpfr_sub(r, x, y, MPFR_RNDN); }, false},
        {"mul fp", ondrel::kDdMulFpBound / ondrel::kWideU2,
         [](dd x, dd y) { return ondrel::dd_mul(x, y.hi); },
         [](mpfr_ptr r, mpfr_srcptr x, mpfr_srcptr y) { mpfr_mul(r, x, y, MPFR_RNDN); }, true},
        {"mul", ondrel::kDdMulBound / ondrel::kWideU2,
         [](dd x, dd y) { return ondrel::dd_mul(x, y); },
         [](mpfr_ptr r, mpfr_srcptr x, mpfr_srcptr y) { mpfr_mul(r, x, y, MPFR_RNDN); }, false},
        {"div", ondrel::kDdDivBound / ondrel::kWideU2,
         [](dd x, dd y) { return ondrel::dd_div(x, y); },
         [](mpfr_ptr r, mpfr_srcptr x, mpfr_srcptr y) { mpfr_div(r, x, y, MPFR_RNDN); }, false},
        {"sqrt", ondrel::kDdSqrtBound / ondrel::kWideU2,
         [](dd x, dd) { return ondrel::dd_sqrt(dd{std::fabs(x.hi), std::copysign(x.lo, x.lo * x.hi)}); },
         [](mpfr_ptr r, mpfr_srcptr x, mpfr_srcptr) { mpfr_abs(r, x, MPFR_RNDN); mpfr_sqrt(r, r, MPFR_RNDN); },
         false},
    };
    std::mt19937_64 rng(20270105);
    Mpfr x(kExactPrec), y(kExactPrec), want(kRefPrec), got(kExactPrec);
    for (const Op &op : ops) {
        double worst = 0;
        for (int k = 0; k < 20000; ++k) {
            const dd a = random_dd(rng, -300, 300);
            dd b = random_dd(rng, -300, 300);
            // Nearby operands for the sums: cancellation is where the bounds bite.
            if (k % 4 == 0) b = near(a, rng);
            if (op.fp_second) b.lo = 0;
            set_dd(x.v, a.hi, a.lo);
            set_dd(y.v, b.hi, b.lo);
            op.ref(want.v, x.v, y.v);
            const dd r = op.f(a, b);
            if (mpfr_zero_p(want.v)) {
                EXPECT_EQ(r.hi + r.lo, 0.0) << op.name;
                continue;
            }
            set_dd(got.v, r.hi, r.lo);
            const double e = error_u2(got, want);
            worst = std::max(worst, e);
            ASSERT_LE(e, op.bound) << op.name << " " << a.hi << " " << a.lo << " " << b.hi << " " << b.lo;
            ASSERT_LE(std::fabs(r.lo), std::ldexp(1.0, ilogb(r.hi) - 53)) << op.name << " not renormalised";
        }
        RecordProperty(std::string("worst_u2_") + op.name, std::to_string(worst));
        std::printf("%-7s largest error %.3f u^2 (bound %.3f)\n", op.name, worst, op.bound);
    }
}

// The explicit-exponent forms far outside double's range, against MPFR with
// exponents to match: relative errors within the double-double bounds, and the
// result renormalised.
TEST(WideFloat, ExplicitExponentFormsAgainstMpfr) {
    std::mt19937_64 rng(7);
    std::uniform_int_distribution<long> ex(-5000, 5000);
    Mpfr x(kExactPrec), y(kExactPrec), want(kRefPrec), got(kExactPrec);
    double worst_mul = 0, worst_add = 0, worst_fp = 0;
    for (int k = 0; k < 20000; ++k) {
        const dd a = random_dd(rng, -3, 3), b = random_dd(rng, -3, 3);
        const ddx xa = ondrel::ddx_normalise(a, ex(rng));
        // Exponents close together most of the time, so that sums cancel or carry.
        const ddx xb = ondrel::ddx_normalise(k % 3 ? near(a, rng) : b, k % 2 ? xa.e - a.hi + (long)(rng() % 120) - 60 : ex(rng));
        set_dd(x.v, xa.hi, xa.lo, xa.e);
        set_dd(y.v, xb.hi, xb.lo, xb.e);
        struct Case {
            ddx r;
            double bound;
            double *worst;
        } cases[3];
        mpfr_t wants[3];
        cases[0] = {ondrel::ddx_mul(xa, xb), ondrel::kDdMulBound, &worst_mul};
        cases[1] = {ondrel::ddx_add(xa, xb), ondrel::kDdAddBound, &worst_add};
        cases[2] = {ondrel::ddx_mul(xa, b.hi), ondrel::kDdMulFpBound, &worst_fp};
        for (auto &w : wants) mpfr_init2(w, kRefPrec);
        mpfr_mul(wants[0], x.v, y.v, MPFR_RNDN);
        mpfr_add(wants[1], x.v, y.v, MPFR_RNDN);
        mpfr_mul_d(wants[2], x.v, b.hi, MPFR_RNDN);
        for (int c = 0; c < 3; ++c) {
            const ddx &r = cases[c].r;
            if (mpfr_zero_p(wants[c])) {
                EXPECT_EQ(r.hi, 0.0);
                continue;
            }
            ASSERT_TRUE(std::fabs(r.hi) >= 0.5 && std::fabs(r.hi) < 1.0) << c << " " << r.hi;
            set_dd(got.v, r.hi, r.lo, r.e);
            mpfr_set(want.v, wants[c], MPFR_RNDN);
            const double e = support::relative_error_units(got.v, want.v, 0);
            *cases[c].worst = std::max(*cases[c].worst, e / ondrel::kWideU2);
            ASSERT_LE(e, cases[c].bound) << "case " << c << " at " << k;
        }
        for (auto &w : wants) mpfr_clear(w);
    }
    std::printf("ddx mul %.3f u^2, add %.3f u^2, mul fp %.3f u^2\n", worst_mul, worst_add, worst_fp);
}

// The rounding of v = (hi + lo) 2^e by MPFR, in T, from an exact copy.
template <typename T> T mpfr_rounded(mpfr_srcptr v) {
    if constexpr (std::is_same_v<T, double>) return mpfr_get_d(v, MPFR_RNDN);
    else return mpfr_get_flt(v, MPFR_RNDN);
}

template <typename T> bool same_bits(T a, T b) { return std::memcmp(&a, &b, sizeof(T)) == 0; }

// Exact values (err = 0) of every magnitude the formats meet, including the
// subnormals and far past them on both ends: the decision settles (except on a
// tie, which it leaves to the caller) and agrees with MPFR.
template <typename T> void exact_values_round_as_mpfr(long emin, long emax) {
    std::mt19937_64 rng(11);
    std::uniform_int_distribution<long> ex(emin, emax);
    Mpfr v(kExactPrec);
    int undecided = 0;
    for (int k = 0; k < 40000; ++k) {
        const dd a = random_dd(rng, -1, 1);
        // Low parts of every size, including a tie: lo exactly half a float ulp.
        double lo = a.lo;
        if (k % 5 == 1) lo = std::ldexp(lo, -(int)(rng() % 80));
        if (k % 7 == 2) lo = 0;
        const long e = ex(rng);
        set_dd(v.v, a.hi, lo, e);
        T got{};
        if (!ondrel::rounding_decided<T>(a.hi, lo, e, 0.0, &got)) {
            ++undecided;
            continue;
        }
        const T want = mpfr_rounded<T>(v.v);
        ASSERT_TRUE(same_bits(got, want)) << a.hi << " + " << lo << " * 2^" << e << ": " << got << " vs " << want;
    }
    EXPECT_LT(undecided, 400);  // only values within 2^-50 quantum of a boundary
}

TEST(WideFloat, ExactValuesRoundAsMpfrDouble) { exact_values_round_as_mpfr<double>(-1140, 1100); }
TEST(WideFloat, ExactValuesRoundAsMpfrFloat) { exact_values_round_as_mpfr<float>(-175, 140); }

// Values at and around each kind of boundary: m is a boundary (a tie between two
// neighbours, the tie below or above a power of two, half the least subnormal,
// the overflow threshold), v = m + d with d a fraction of the local quantum, and
// err of several sizes.  Whenever the decision settles, both ends of the interval
// round as it says; when the interval holds m (or zero), it must refuse; when the
// interval keeps clear of m by a margin, it must settle.
template <typename T> void boundaries() {
    using F = ondrel::wide_detail::Format<T>;
    constexpr int p = F::kPrec;
    struct Boundary {
        const char *what;
        double x;   // a representable neighbour of the boundary
        double q;   // the quantum on the side of x, as a double
        int side;   // the boundary is x + side * q / 2
    };
    const double tiny = std::ldexp(1.0, (int)F::kMinQuantum);
    const double big = std::is_same_v<T, double> ? DBL_MAX : FLT_MAX;
    const Boundary boundaries[] = {
        {"tie in a binade, even below", 1.0 + std::ldexp(2.0, 1 - p), std::ldexp(1.0, 1 - p), +1},
        {"tie in a binade, odd below", 1.0 + std::ldexp(1.0, 1 - p), std::ldexp(1.0, 1 - p), +1},
        {"tie below a power of two", 1.0, std::ldexp(1.0, -p), -1},
        {"tie above a power of two", 1.0, std::ldexp(1.0, 1 - p), +1},
        {"tie below a negative power of two", -1.0, std::ldexp(1.0, -p), +1},
        {"tie between subnormals", 3 * tiny, tiny, +1},
        {"tie at the least normal", std::ldexp(1.0, (int)F::kMinQuantum + p - 1), tiny, -1},
        {"half the least subnormal", 0.0, tiny, +1},
        {"minus half the least subnormal", 0.0, tiny, -1},
        {"overflow threshold", big, std::ldexp(1.0, std::ilogb(big) + 1 - p), +1},
    };
    const double fractions[] = {0, 1e-3, 1e-9, 0.25, -0.25, 0.49, -1e-9, -1e-3};
    const double errs[] = {0, 1e-12, 1e-6, 2e-3, 0.2};
    Mpfr m(kExactPrec), v(kExactPrec), end(kExactPrec);
    int settled = 0;
    for (const Boundary &b : boundaries) {
        for (long e : {0L, 40L, -40L}) {
            if (e != 0 && b.x == 0) continue;  // keep the scaled forms to nonzero neighbours
            for (double fr : fractions) {
                for (double er : errs) {
                    // In units of 2^e: v = x + side q/2 + fr q, err = er q.
                    const double xs = std::ldexp(b.x, (int)-e), qs = std::ldexp(b.q, (int)-e);
                    mpfr_set_d(m.v, xs, MPFR_RNDN);
                    mpfr_set_d(v.v, qs, MPFR_RNDN);
                    mpfr_mul_d(v.v, v.v, 0.5 * b.side + fr, MPFR_RNDN);
                    mpfr_add(v.v, v.v, m.v, MPFR_RNDN);
                    const double hi = mpfr_get_d(v.v, MPFR_RNDN);
                    Mpfr rest(kExactPrec);
                    mpfr_sub_d(rest.v, v.v, hi, MPFR_RNDN);
                    const double lo = mpfr_get_d(rest.v, MPFR_RNDN);
                    set_dd(v.v, hi, lo);  // the value actually tested
                    if (!std::isfinite(xs) || !std::isfinite(hi)) continue;
                    // Its distance from the boundary in quanta (double's subnormals
                    // cannot hold every fraction when e = 0).
                    mpfr_set_d(rest.v, qs, MPFR_RNDN);
                    mpfr_mul_d(rest.v, rest.v, 0.5 * b.side, MPFR_RNDN);
                    mpfr_add(rest.v, rest.v, m.v, MPFR_RNDN);
                    mpfr_sub(rest.v, v.v, rest.v, MPFR_RNDN);
                    mpfr_div_d(rest.v, rest.v, qs, MPFR_RNDN);
                    const double fa = mpfr_get_d(rest.v, MPFR_RNDN);
                    const double err = er * qs;
                    T got{};
                    const bool ok = ondrel::rounding_decided<T>(hi, lo, e, err, &got);
                    const std::string at = std::string(b.what) + " e " + std::to_string(e) + " fr " +
                                           std::to_string(fa) + " err " + std::to_string(er);
                    if (std::fabs(fa) <= er) {
                        EXPECT_FALSE(ok) << at;
                    }
                    const bool clear = std::fabs(fa) - er > 0.01 && std::fabs(0.5 * b.side + fa) - er > 0.01;
                    if (clear && er < 0.45) {
                        EXPECT_TRUE(ok) << at;
                    }
                    if (!ok) continue;
                    ++settled;
                    for (int s : {-1, 1}) {
                        mpfr_set_d(end.v, err, MPFR_RNDN);
                        mpfr_mul_si(end.v, end.v, s, MPFR_RNDN);
                        mpfr_add(end.v, end.v, v.v, MPFR_RNDN);
                        mpfr_mul_2si(end.v, end.v, e, MPFR_RNDN);
                        const T want = mpfr_zero_p(end.v) ? T(0) : mpfr_rounded<T>(end.v);
                        EXPECT_TRUE(same_bits(got, want)) << at << " end " << s << ": " << got << " vs " << want;
                    }
                }
            }
        }
    }
    EXPECT_GT(settled, 100);
}

TEST(WideFloat, BoundariesDouble) { boundaries<double>(); }
TEST(WideFloat, BoundariesFloat) { boundaries<float>(); }

// Not finite inputs, a negative or not finite bound, and an interval holding zero
// are refused; an exact zero is +0.
TEST(WideFloat, RefusedInputs) {
    double d = 1;
    const double inf = INFINITY, nan = NAN;
    const struct {
        double hi, lo, err;
    } refused[] = {{inf, 0, 0}, {nan, 0, 0}, {1, nan, 0}, {1, 0, -1}, {1, 0, nan}, {1, 0, inf},
                   {0, 0, 1e-300}, {1e-310, 0, 2e-310}, {-1e-20, 0, 1e-20}};
    for (const auto &c : refused) EXPECT_FALSE(ondrel::rounding_decided(c.hi, c.lo, c.err, &d)) << c.hi << " " << c.err;
    ASSERT_TRUE(ondrel::rounding_decided(0.0, -0.0, 0.0, &d));
    EXPECT_TRUE(same_bits(d, 0.0));
    float f;
    ASSERT_TRUE(ondrel::rounding_decided(-1e-60, 0.0, 1e-70, &f));
    EXPECT_TRUE(same_bits(f, -0.0f));
}

// The normalised form is exactly frexp's fraction and exponent, with lo scaled as
// ldexp scales it: at the ends of the normal range, for subnormal his, and for
// los that become subnormal or overflow when scaled.
TEST(WideFloat, NormaliseAsFrexpAndLdexp) {
    const dd cases[] = {{1.0, 0x1p-60},           {-0.75, 0x1p-56},       {0x1p-1022, 0x1p-1074},
                        {-0x1.8p-1021, -0x1p-1074}, {0x1p1022, 0x1p968},     {0x1.fffffffffffffp1023, 0x1p970},
                        {0x1p-1060, 0x0p0},       {0x1.3p-1074, 0x0p0},    {0x1p1000, 0x1.3p-1074},
                        {0x1p-900, 0x1p-960},     {0x1.5p+3, -0x1.1p-50},  {-0x1p-1000, 0x1.8p-1055}};
    for (const dd &x : cases) {
        for (long e : {0L, -5000L, 7L}) {
            const ddx got = ondrel::ddx_normalise(x, e);
            int k;
            const double f = std::frexp(x.hi, &k);
            const double lo = std::ldexp(x.lo, -k);
            EXPECT_TRUE(same_bits(got.hi, f)) << std::hexfloat << x.hi;
            EXPECT_TRUE(same_bits(got.lo, lo)) << std::hexfloat << x.hi << " " << x.lo;
            EXPECT_EQ(got.e, e + k) << std::hexfloat << x.hi;
        }
    }
}

}  // namespace
