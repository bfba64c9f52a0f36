// The fast rows of d^j(beta) from their header: the measured error of every entry
// (against the textbook factorial sum in MPFR at 200 bits, support/rotation.hpp)
// within its bound, with the largest ratio recorded; entries the bound decides
// equal to the exact evaluator's at 2j = 2000 and 20000, where the plain double
// recursion loses the entries below double's range; and the decision following
// the bound: an entry whose bound is moved just past its distance to the nearest
// rounding boundary is refused, just inside it is decided.
#include "small_d_rows.hpp"

#include <ondrel.h>

#include <gtest/gtest.h>

#include "support/bits.hpp"
#include "support/mpfr.hpp"
#include "support/rotation.hpp"

#include <cmath>
#include <cstdio>
#include <memory_resource>
#include <string>
#include <vector>

namespace {

using ondrel::rotation::FastEntry;
using ondrel::rotation::SmallDRows;
using support::Mpfr;

struct WideRange : testing::Environment {
    void SetUp() override {
        mpfr_set_emin(mpfr_get_emin_min());
        mpfr_set_emax(mpfr_get_emax_max());
    }
};
const auto *const kRange = testing::AddGlobalTestEnvironment(new WideRange);

// (hi + lo) 2^ex exactly.
void value_of(mpfr_ptr v, const FastEntry &f) {
    mpfr_set_d(v, f.hi, MPFR_RNDN);
    mpfr_add_d(v, v, f.lo, MPFR_RNDN);
    mpfr_mul_2si(v, v, f.ex, MPFR_RNDN);
}

// |entry - d| / bound, with d from the factorial sum at 200 bits.
double error_ratio(int tj, int tmp, int tm, mpfr_srcptr beta, const FastEntry &f) {
    Mpfr want(200), got(4000);
    support::small_d_reference(want.v, tj, tmp, tm, beta, 200, mpfr_get_emin());
    value_of(got.v, f);
    mpfr_sub(got.v, got.v, want.v, MPFR_RNDN);
    mpfr_abs(got.v, got.v, MPFR_RNDN);
    mpfr_mul_2si(got.v, got.v, -f.ex, MPFR_RNDN);
    return mpfr_get_d(got.v, MPFR_RNDU) / f.err;
}

struct Rows {
    SmallDRows rows;
    Mpfr beta{53};
    bool ok;
    Rows(int tj, double b) {
        mpfr_set_d(beta.v, b, MPFR_RNDN);
        ok = rows.init(tj, beta.v, std::pmr::new_delete_resource());
    }
};

TEST(SmallDRows, MeasuredErrorWithinTheBound) {
    const struct {
        int tj;
        double beta;
        int row_step;  // every row_step-th row m' >= 0
        int entry_step;
    } cases[] = {
        {1, 0.3, 1, 1},   {2, 1.0, 1, 1},      {7, -2.2, 1, 1},    {20, 1.0, 1, 1},
        {21, 3.1, 1, 1},  {30, 1e-6, 1, 1},    {40, 3.14159, 1, 1}, {33, 40.0, 1, 1},
        {60, 1e300, 3, 1}, {64, -6.2, 3, 1},   {300, 1.0, 37, 7},   {301, 0.05, 41, 5},
    };
    double worst = 0;
    for (const auto &c : cases) {
        Rows r(c.tj, c.beta);
        ASSERT_TRUE(r.ok) << c.tj << " " << c.beta;
        std::vector<FastEntry> row(static_cast<size_t>(c.tj + 1));
        for (int tmp = c.tj; tmp >= 0; tmp -= 2 * c.row_step) {
            r.rows.row(tmp, row.data());
            for (int s = 0; s <= c.tj; s += c.entry_step) {
                const double ratio = error_ratio(c.tj, tmp, 2 * s - c.tj, r.beta.v, row[static_cast<size_t>(s)]);
                worst = std::max(worst, ratio);
                ASSERT_LE(ratio, 1.0) << "2j " << c.tj << " beta " << c.beta << " m' " << tmp << "/2 s " << s;
            }
        }
    }
    RecordProperty("largest_error_over_bound", std::to_string(worst));
    std::printf("largest measured error / bound: %.3g\n", worst);
}

// Sampled entries of large rows: decided, and equal to the exact evaluator (which
// the d tests check against MPFR).  At beta = 1 and 2j = 2000 the row m' = j holds
// entries far below 2^-1074 (signed zeros, s = 215 a negative one), subnormal ones
// (s = 395 to 416) and just normal ones.
TEST(SmallDRows, LargeRowsAgainstTheExactEvaluator) {
    const struct {
        int tj;
        double beta;
        int tmp;
        std::vector<int> s;
    } cases[] = {
        {2000, 1.0, 2000, {0, 215, 300, 395, 404, 414, 416, 418, 420, 1000, 1500, 2000}},
        {2000, 2.9, 0, {3, 500, 1000, 1999}},
        {2001, 0.01, 801, {0, 1100, 1400, 2001}},
        {20000, 1.0, 13740, {10000, 16000}},
    };
    for (const auto &c : cases) {
        Rows r(c.tj, c.beta);
        ASSERT_TRUE(r.ok);
        std::vector<FastEntry> row(static_cast<size_t>(c.tj + 1));
        r.rows.row(c.tmp, row.data());
        for (int s : c.s) {
            const FastEntry &f = row[static_cast<size_t>(s)];
            double got;
            const std::string at = "2j " + std::to_string(c.tj) + " m' " + std::to_string(c.tmp) +
                                   "/2 s " + std::to_string(s);
            if (!ondrel::rounding_decided<double>(f.hi, f.lo, f.ex, f.err, &got)) {
                ADD_FAILURE() << at << " undecided";
                continue;
            }
            EXPECT_TRUE(support::same_bits(got, wigner_small_d_cr(c.tj, c.tmp, 2 * s - c.tj, c.beta)))
                << at;
        }
    }
}

// The bound decides: each entry of a row with its bound set just past (1 + 2^-20)
// and just inside (1 - 2^-20) its exact distance to the nearest rounding boundary
// (a midpoint between doubles, from MPFR) is refused and decided in turn.
TEST(SmallDRows, DecisionFollowsTheBound) {
    Rows r(40, 1.0);
    ASSERT_TRUE(r.ok);
    std::vector<FastEntry> row(41);
    r.rows.row(10, row.data());
    Mpfr v(4000), m(4000), ulp(4000);
    int checked = 0;
    for (const FastEntry &f : row) {
        value_of(v.v, f);
        const double rounded = mpfr_get_d(v.v, MPFR_RNDN);
        // The two midpoints around the rounded value; the nearer one.
        double best = INFINITY;
        for (double nb : {std::nextafter(rounded, INFINITY), std::nextafter(rounded, -INFINITY)}) {
            mpfr_set_d(m.v, rounded, MPFR_RNDN);
            mpfr_add_d(m.v, m.v, nb, MPFR_RNDN);
            mpfr_div_2ui(m.v, m.v, 1, MPFR_RNDN);
            mpfr_sub(m.v, m.v, v.v, MPFR_RNDN);
            mpfr_abs(m.v, m.v, MPFR_RNDN);
            mpfr_mul_2si(m.v, m.v, -f.ex, MPFR_RNDN);
            best = std::min(best, mpfr_get_d(m.v, MPFR_RNDN));
        }
        for (double k : {1 + 0x1p-20, 1 - 0x1p-20}) {
            SmallDRows scaled;
            ASSERT_TRUE(scaled.init(40, r.beta.v, std::pmr::new_delete_resource()));
            scaled.scale_bounds(best * k / f.err);
            std::vector<FastEntry> again(41);
            scaled.row(10, again.data());
            const FastEntry &g = again[static_cast<size_t>(&f - row.data())];
            double got;
            const bool ok = ondrel::rounding_decided<double>(g.hi, g.lo, g.ex, g.err, &got);
            EXPECT_EQ(ok, k < 1) << "entry " << (&f - row.data()) << " scale " << k;
            if (ok) {
                EXPECT_TRUE(support::same_bits(got, rounded));
            }
        }
        ++checked;
    }
    EXPECT_EQ(checked, 41);
}

}  // namespace
