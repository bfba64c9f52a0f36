// The phases of the D matrices from their header: every entry of the tables
// e^(-i k x / 2) within its bound against MPFR at 256 bits, for angles small,
// ordinary and huge and tables up to 2j = 20020, and the small phases, from the
// exact phase tmp alpha + tm gamma, within their relative bound; the largest
// ratios recorded.
#include "phase_tables.hpp"

#include <ondrel.h>

#include <gtest/gtest.h>

#include "support/mpfr.hpp"

#include <cmath>
#include <cstdio>
#include <memory_resource>
#include <string>
#include <vector>

namespace {

using ondrel::dd;
using ondrel::rotation::Complex;
using support::Mpfr;

// |got - want| for a double-double part and an MPFR value.
double abs_error(const dd &got, mpfr_srcptr want) {
    Mpfr d(600);
    mpfr_set_d(d.v, got.hi, MPFR_RNDN);
    mpfr_add_d(d.v, d.v, got.lo, MPFR_RNDN);
    mpfr_sub(d.v, d.v, want, MPFR_RNDN);
    return std::fabs(mpfr_get_d(d.v, MPFR_RNDU));
}

TEST(PhaseTables, EveryEntryWithinItsBound) {
    const struct {
        int64_t n;
        double x;
        int step;
    } cases[] = {{1, 0.7, 1},       {20, -2.1, 1},  {21, 1e300, 1},   {200, 3e-5, 1},
                 {201, 6.0, 1},     {2000, 0.7, 7}, {20020, -1.3, 97}, {20020, 1e22, 101},
                 // x / 2 next to pi and 2 pi (the reduction's cancellation), zero,
                 // and past the double-double reduction's range (2^21).
                 {300, 6.283185307179586, 1}, {300, 12.566370614359172, 1}, {40, 0.0, 1},
                 {400, 0x1p21, 1}, {400, 0x1.fffffffffffffp20, 1}, {2, 0x1p-900, 1}};
    Mpfr phase(256), s(256), c(256);
    double worst = 0;
    for (const auto &cs : cases) {
        std::pmr::vector<Complex> t(static_cast<size_t>(cs.n + 1), std::pmr::new_delete_resource());
        const auto b = ondrel::rotation::phases(cs.n, cs.x, &t);
        // Either route's bound is at least the MPFR route's.
        EXPECT_GE(b.start, ondrel::rotation::phase_start_err(cs.n));
        EXPECT_GE(b.step, ondrel::rotation::kPhaseStep);
        for (int64_t i = 0; i <= cs.n; i += cs.step) {
            // e^(-i k x / 2), k = 2i - n, exactly in MPFR's terms.
            mpfr_set_d(phase.v, cs.x, MPFR_RNDN);
            mpfr_mul_si(phase.v, phase.v, static_cast<long>(2 * i - cs.n), MPFR_RNDN);
            mpfr_div_2ui(phase.v, phase.v, 1, MPFR_RNDN);
            mpfr_sin_cos(s.v, c.v, phase.v, MPFR_RNDN);
            mpfr_neg(s.v, s.v, MPFR_RNDN);
            const double bound = b.start + b.step * static_cast<double>(i);
            const Complex &z = t[static_cast<size_t>(i)];
            const double e = std::max(abs_error(z.re, c.v), abs_error(z.im, s.v));
            worst = std::max(worst, e / bound);
            ASSERT_LE(e, bound) << "n " << cs.n << " x " << cs.x << " i " << i;
        }
    }
    RecordProperty("largest_error_over_bound", std::to_string(worst));
    std::printf("phase tables: largest error / bound %.3g\n", worst);
}

TEST(PhaseTables, SmallPhasesWithinTheirRelativeBound) {
    // tmp = 3 tm nearly cancels at (0.7, -2.1); the others cancel to a few ulps.
    const struct {
        int tmp, tm;
        double a, g;
    } cases[] = {{3, 1, 0.7, -2.1},   {21, 7, 0.7, -2.1}, {-120, -40, 0.7, -2.1},
                 {2, -2, 0.1, 0.1 + 1e-17}, {5, -5, 1e-5, 1e-5 * (1 + 0x1p-40)},
                 {3, -1, 1e-7, 3e-7},   {3000, 1000, 0.7, -2.1}, {9, 3, 0.7, -2.1},
                 {1, -1, 0x1p-900, 0x1p-900 * (1 + 0x1p-52)}};
    Mpfr phase(400), x(400), s(256), c(256);
    double worst = 0;
    int taken = 0;
    for (const auto &cs : cases) {
        const auto pa = ondrel::rotation::product(cs.tmp, cs.a), pg = ondrel::rotation::product(cs.tm, cs.g);
        Complex p;
        if ((pa.p == -pg.p && pa.e == -pg.e) || !ondrel::rotation::small_phase(pa, pg, &p))
            continue;  // an exactly zero phase is the D matrices' own case
        ++taken;
        mpfr_set_d(phase.v, cs.a, MPFR_RNDN);
        mpfr_mul_si(phase.v, phase.v, cs.tmp, MPFR_RNDN);
        mpfr_set_d(x.v, cs.g, MPFR_RNDN);
        mpfr_mul_si(x.v, x.v, cs.tm, MPFR_RNDN);
        mpfr_add(phase.v, phase.v, x.v, MPFR_RNDN);  // exact at 400 bits
        mpfr_div_2ui(phase.v, phase.v, 1, MPFR_RNDN);
        mpfr_sin_cos(s.v, c.v, phase.v, MPFR_RNDN);
        mpfr_neg(s.v, s.v, MPFR_RNDN);
        const double er = abs_error(p.re, c.v) / (ondrel::rotation::kSmallPhaseError * std::fabs(p.re.hi));
        const double ei = abs_error(p.im, s.v) / (ondrel::rotation::kSmallPhaseError * std::fabs(p.im.hi));
        worst = std::max({worst, er, ei});
        EXPECT_LE(er, 1.0) << cs.tmp << " " << cs.tm;
        EXPECT_LE(ei, 1.0) << cs.tmp << " " << cs.tm;
    }
    EXPECT_GE(taken, 5);
    RecordProperty("largest_error_over_bound", std::to_string(worst));
    std::printf("small phases: largest error / bound %.3g\n", worst);
}

}  // namespace
