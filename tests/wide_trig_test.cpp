// The shared double-double sin and cos against MPFR at 256 bits (more than twice
// the 106 bits of a double-double), on a table of the arguments that reach each
// branch: zero and the tiny-argument branch, the ends of the table of j/16 and of
// |b| <= 1/32, next to multiples of pi/2 (the reduction's cancellation), the half
// angles the D matrices pass (x / 2 for doubles x), and the edge of the range.
#include "wide_trig.hpp"

#include <gtest/gtest.h>

#include "support/mpfr.hpp"

#include <cmath>
#include <cstdio>
#include <string>

namespace {

using ondrel::dd;
using ondrel::wide_trig::SinCos;
using ondrel::wide_trig::sin_cos;
using support::Mpfr;

// |got - want| / (rel |got.hi|), want at 256 bits.
double ratio(dd got, mpfr_srcptr want, double rel) {
    Mpfr d(600);
    mpfr_set_d(d.v, got.hi, MPFR_RNDN);
    mpfr_add_d(d.v, d.v, got.lo, MPFR_RNDN);
    mpfr_sub(d.v, d.v, want, MPFR_RNDN);
    mpfr_div_d(d.v, d.v, rel, MPFR_RNDN);  // in two steps: rel |hi| may underflow
    mpfr_div_d(d.v, d.v, std::fabs(got.hi), MPFR_RNDN);
    return std::fabs(mpfr_get_d(d.v, MPFR_RNDU));
}

TEST(WideTrig, SinCosWithinTheirBound) {
    const double pi = 3.141592653589793, half_pi = 1.5707963267948966;
    const dd cases[] = {
        {0x1p-600, 0},         {-0x1p-501, 0},        {0x1p-499, 0x1p-560},  {0x1p-30, 0},
        {0.03125, 0},          {-0.03125, 0x1p-70},   {0.09375, 0},          {0.84375, -0x1p-60},
        {0.78539816339744828, 0}, {half_pi, 0},       {half_pi, 0x1p-54},    {-pi, 0},
        {pi, 1.2246467991473532e-16}, {2 * pi, 0},    {0.5 * 6.283185307179586, 0},
        {1e5 * pi, 0},         {0.35, 0},             {-1.05, 0},            {0.5 * 1e6, 0},
        {0x1.fffffffffffffp19, 0x1p-34}, {-0x1.fffffffffffffp19, 0}, {0.5 * 0x1.fffffffffffffp20, 0},
        {1e-300, 0},           {3.0, 0x1p-52},        {710.0, 0},            {-355.0, 0},
    };
    Mpfr a(256), s(256), c(256);
    double worst = 0;
    for (const dd &x : cases) {
        SinCos sc;
        ASSERT_TRUE(sin_cos(x, &sc)) << std::hexfloat << x.hi;
        mpfr_set_d(a.v, x.hi, MPFR_RNDN);
        mpfr_add_d(a.v, a.v, x.lo, MPFR_RNDN);  // exact at 256 bits
        mpfr_sin_cos(s.v, c.v, a.v, MPFR_RNDN);
        const double rs = ratio(sc.s, s.v, sc.rel), rc = ratio(sc.c, c.v, sc.rel);
        EXPECT_LE(rs, 1) << std::hexfloat << x.hi << " " << x.lo;
        EXPECT_LE(rc, 1) << std::hexfloat << x.hi << " " << x.lo;
        worst = std::fmax(worst, std::fmax(rs, rc));
    }
    RecordProperty("largest_ratio", std::to_string(worst));
    std::printf("wide sin/cos: largest error / bound %.3g\n", worst);
}

TEST(WideTrig, ExactZeroAndRefusals) {
    SinCos sc;
    ASSERT_TRUE(sin_cos(dd{0.0, 0.0}, &sc));
    EXPECT_EQ(sc.s.hi, 0.0);
    EXPECT_EQ(sc.s.lo, 0.0);
    EXPECT_EQ(sc.c.hi, 1.0);
    EXPECT_EQ(sc.c.lo, 0.0);
    // Past the reduction's range, and not finite: refused.
    for (double x : {0x1p20, -0x1p20, 1e300, HUGE_VAL, std::nan("")}) EXPECT_FALSE(sin_cos(dd{x, 0}, &sc)) << x;
}

}  // namespace
