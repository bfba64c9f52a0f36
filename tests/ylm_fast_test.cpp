// The floating path of the harmonics against MPFR: cos and sin of double-double
// arguments within their claimed relative bound (angles near multiples of pi/2,
// large ones, tiny ones), and every part that the path rounds, with its running
// bound, containing the exact value (measured against the explicit Legendre sum
// at high precision), along whole columns at degrees up to 400.
#include "ylm_fast.hpp"
#include "ylm_legendre.hpp"

#include <gtest/gtest.h>

#include "support/mpfr.hpp"
#include "support/ylm_reference.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>

namespace {

using namespace ondrel;
using namespace ondrel::harmonics;
using support::Mpfr;

// |approx - exact| / bound, exact = f(x) at 300 bits, approx a double-double times 2^e.
double ratio(mpfr_srcptr exact, dd approx, long e, double bound) {
    Mpfr d(400), t(400);
    mpfr_set_d(d.v, approx.hi, MPFR_RNDN);
    mpfr_add_d(d.v, d.v, approx.lo, MPFR_RNDN);
    mpfr_mul_2si(d.v, d.v, e, MPFR_RNDN);
    mpfr_sub(d.v, d.v, exact, MPFR_RNDN);
    mpfr_abs(d.v, d.v, MPFR_RNDN);
    mpfr_set_d(t.v, bound, MPFR_RNDN);
    mpfr_mul_2si(t.v, t.v, e, MPFR_RNDN);
    mpfr_div(d.v, d.v, t.v, MPFR_RNDN);
    return mpfr_get_d(d.v, MPFR_RNDU);
}

TEST(YlmFast, SinCosWithinTheirBound) {
    std::mt19937_64 rng(21);
    double worst = 0;
    for (int i = 0; i < 3000; ++i) {
        double x;
        switch (i % 4) {
        case 0: x = std::uniform_real_distribution<double>(-4, 4)(rng); break;
        case 1: x = std::ldexp(std::uniform_real_distribution<double>(-1, 1)(rng), -(i % 700)); break;
        case 2: x = std::uniform_real_distribution<double>(-1e6, 1e6)(rng); break;
        default: {
            // Next to k pi/2: the reduction's worst cancellation.
            const int k = std::uniform_int_distribution<int>(1, 600000)(rng);
            x = std::nextafter(k * 1.5707963267948966, (i & 8) ? 0.0 : 1e9);
        }
        }
        double lo = 0;
        if (i % 3 == 0) lo = x * 0x1p-60 * std::uniform_real_distribution<double>(-1, 1)(rng);
        dd arg;
        two_sum(x, lo, arg.hi, arg.lo);
        SinCos sc;
        if (!sin_cos(arg, &sc)) continue;
        Mpfr a(200), s(300), c(300);
        mpfr_set_d(a.v, arg.hi, MPFR_RNDN);
        mpfr_add_d(a.v, a.v, arg.lo, MPFR_RNDN);
        mpfr_sin(s.v, a.v, MPFR_RNDN);
        mpfr_cos(c.v, a.v, MPFR_RNDN);
        const double rs = ratio(s.v, sc.s, 0, sc.rel * std::fabs(sc.s.hi));
        const double rc = ratio(c.v, sc.c, 0, sc.rel * std::fabs(sc.c.hi));
        EXPECT_LE(rs, 1) << std::hexfloat << arg.hi << " " << arg.lo;
        EXPECT_LE(rc, 1) << std::hexfloat << arg.hi << " " << arg.lo;
        worst = std::fmax(worst, std::fmax(rs, rc));
    }
    RecordProperty("largest_ratio", std::to_string(worst));
}

// Y(l,a)'s parts from the walk, with their bound, against the explicit sum.
TEST(YlmFast, ColumnValuesWithinTheirBound) {
    std::mt19937_64 rng(22);
    std::uniform_real_distribution<double> angle(-3.5, 3.5);
    double worst = 0;
    long checked = 0;
    for (int k = 0; k < 6; ++k) {
        const double theta = k == 5 ? 0.02 : angle(rng), phi = angle(rng);
        Polar p;
        ASSERT_TRUE(polar(theta, &p));
        Diagonal d;
        const int lmax = k < 3 ? 400 : 120;
        for (int a = 0; a <= lmax; ++a) {
            if (a > 0) d.step(a, p);
            if (a % 37 != 0 && a != 1) continue;
            SinCos t;
            ASSERT_TRUE(phase(a, phi, &t));
            Column c(a, d, p);
            for (int l = a; l <= lmax; ++l) {
                if (l > a) c.next();
                if (l % 23 != 0 && l != a + 1) continue;
                // The real part of Y(l,a) = L cos(a phi), as round_part forms it.
                const double at = std::fabs(t.c.hi), av = std::fabs(c.value().hi);
                const dd w = mul(c.value(), t.c);
                const double err =
                    (at * c.error() + t.rel * at * (av + c.error()) + kMulRel * av * at) * kRound *
                    kRound;
                Mpfr th(53), ph(53), ref(64 + 2 * l + 200);
                mpfr_set_d(th.v, theta, MPFR_RNDN);
                mpfr_set_d(ph.v, phi, MPFR_RNDN);
                long ref_err;
                support::ylm_approx(ref.v, &ref_err, l, a, th.v, ph.v, 0, mpfr_get_prec(ref.v));
                const double r = ratio(ref.v, w, c.exponent(), err);
                EXPECT_LE(r, 1) << l << " " << a << " at " << theta;
                worst = std::fmax(worst, r);
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, 100);
    RecordProperty("largest_ratio", std::to_string(worst));
}

// The decision at and around rounding boundaries: midpoints between doubles, the
// lower cell edge at a power of two, exponents E that move the value across the
// normal range, with errors just inside and just outside the distance to the
// boundary.  Whenever it decides, every value of the interval must round (MPFR)
// to what it returned.
TEST(YlmFast, DecisionAtRoundingBoundaries) {
    std::mt19937_64 rng(23);
    long decided = 0, cases = 0;
    for (int i = 0; i < 4000; ++i) {
        const long E = std::uniform_int_distribution<long>(-1200, 20)(rng);
        double h = std::uniform_real_distribution<double>(0.5, 1.0)(rng);
        if (i % 5 == 0) h = 0.5;  // a power of two: the cell below is half as wide
        if (i & 1) h = -h;
        const double half_ulp = 0x1p-54;  // of every number in [1/2, 1)
        // lo near +-half an ulp (a midpoint), near -quarter (the power of two's
        // lower edge), or elsewhere.
        const double where[] = {1.0, -1.0, -0.5, 0.5, 0.2, -0.98};
        const double lo = (h < 0 ? -1 : 1) * half_ulp * where[i % 6] *
                          (1 + std::ldexp(1.0, -30 - i % 20) * ((i >> 3) & 1 ? 1 : -1));
        const double err = half_ulp * std::ldexp(1.0, -(i % 40));
        double out;
        ++cases;
        if (!decide(dd{h, lo}, E, err, &out)) continue;
        ++decided;
        for (double sgn : {-1.0, 1.0}) {
            Mpfr v(2000), ref(53);
            mpfr_set_d(v.v, h, MPFR_RNDN);
            mpfr_add_d(v.v, v.v, lo, MPFR_RNDN);
            Mpfr e(60);
            mpfr_set_d(e.v, err, MPFR_RNDN);
            mpfr_mul_d(e.v, e.v, sgn, MPFR_RNDN);
            mpfr_add(v.v, v.v, e.v, MPFR_RNDN);
            mpfr_mul_2si(v.v, v.v, E, MPFR_RNDN);
            const double want = mpfr_get_d(v.v, MPFR_RNDN);
            EXPECT_EQ(std::bit_cast<uint64_t>(out), std::bit_cast<uint64_t>(want))
                << std::hexfloat << h << " " << lo << " E " << E << " err " << err;
        }
    }
    EXPECT_GT(decided, cases / 4);
    EXPECT_LT(decided, cases);
}

// The copy with FMA instructions and the plain copy give the same bits and decide
// the same parts: the bounds do not depend on how an exact FMA is computed.
TEST(YlmFast, FmaCopyMatchesPlainCopy) {
    if (!cpu_has_fma()) GTEST_SKIP() << "no FMA instructions on this processor";
    std::mt19937_64 rng(29);
    int decided = 0;
    for (int i = 0; i < 600; ++i) {
        const int l = std::uniform_int_distribution<int>(0, i % 3 == 0 ? 400 : 30)(rng);
        const int a = std::uniform_int_distribution<int>(0, l)(rng);
        const double theta = std::uniform_real_distribution<double>(-4, 4)(rng);
        const double phi = std::uniform_real_distribution<double>(-1e3, 1e3)(rng);
        double v[2][2] = {{0, 0}, {0, 0}};
        bool all[2];
        Part p[2][2];
        for (int k = 0; k < 2; ++k) {
            complex_parts(a, &p[k][0], &p[k][1]);
            p[k][0].wanted = p[k][1].wanted = true;
            double *out[2] = {&v[k][0], &v[k][1]};
            all[k] = fast_parts(l, a, theta, phi, p[k], out, k == 1);
        }
        EXPECT_EQ(all[0], all[1]) << l << " " << a << " " << theta << " " << phi;
        for (int j = 0; j < 2; ++j) {
            EXPECT_EQ(p[0][j].wanted, p[1][j].wanted);
            EXPECT_EQ(std::bit_cast<uint64_t>(v[0][j]), std::bit_cast<uint64_t>(v[1][j]))
                << l << " " << a << " " << theta << " " << phi;
        }
        decided += all[0];
    }
    EXPECT_GT(decided, 500);
}

}  // namespace
