// D^j_{m'm}(alpha, beta, gamma) = e^(-i m' alpha) d^j_{m'm}(beta) e^(-i m gamma): each
// part against the factorial sum and the exact phase in MPFR; phases that vanish
// exactly; the group law D(R1) D(R2) = D(R1 R2); the product of two D's as a
// Clebsch-Gordan series; unitarity.
#include <ondrel.h>

#include <gtest/gtest.h>

#include "support/bits.hpp"
#include "support/mpfr.hpp"
#include "support/rotation.hpp"

#include <cmath>
#include <algorithm>
#include <array>
#include <complex>
#include <limits>
#include <random>
#include <vector>

namespace {

using namespace support;
using cplx = std::complex<double>;

cplx D(int tj, int tmp, int tm, double a, double b, double g) {
    double re, im;
    wigner_D_cr(tj, tmp, tm, a, b, g, &re, &im);
    return {re, im};
}

// Both parts rounded once from a reference at 200 bits and more: d from the
// factorial sum, the phase (tmp a + tm g) / 2 summed exactly.
cplx nearest_D(int tj, int tmp, int tm, double a, double b, double g) {
    Mpfr beta(53), d(64), phi(200), x(90), y(90), c(400), s(400);
    mpfr_set_d(beta.v, b, MPFR_RNDN);
    small_d_reference(d.v, tj, tmp, tm, beta.v, 200, mpfr_get_emin());
    mpfr_set_d(x.v, a, MPFR_RNDN);
    mpfr_mul_si(x.v, x.v, tmp, MPFR_RNDN);
    mpfr_set_d(y.v, g, MPFR_RNDN);
    mpfr_mul_si(y.v, y.v, tm, MPFR_RNDN);
    mpfr_add(phi.v, x.v, y.v, MPFR_RNDN);  // exact for these angles at 200 bits
    mpfr_div_2ui(phi.v, phi.v, 1, MPFR_RNDN);
    mpfr_cos(c.v, phi.v, MPFR_RNDN);
    mpfr_sin(s.v, phi.v, MPFR_RNDN);
    mpfr_mul(c.v, c.v, d.v, MPFR_RNDN);
    mpfr_mul(s.v, s.v, d.v, MPFR_RNDN);
    mpfr_neg(s.v, s.v, MPFR_RNDN);
    return {mpfr_zero_p(phi.v) ? mpfr_get_d(d.v, MPFR_RNDN) : mpfr_get_d(c.v, MPFR_RNDN),
            mpfr_zero_p(phi.v) ? 0.0 : mpfr_get_d(s.v, MPFR_RNDN)};
}

TEST(WignerD, BothPartsCorrectlyRounded) {
    std::mt19937_64 rng(3);
    std::uniform_real_distribution<double> angle(-7.0, 7.0);
    for (int i = 0; i < 150; ++i) {
        const int tj = std::uniform_int_distribution<int>(0, 16)(rng);
        const int tmp = -tj + 2 * std::uniform_int_distribution<int>(0, tj)(rng);
        const int tm = -tj + 2 * std::uniform_int_distribution<int>(0, tj)(rng);
        const double a = angle(rng), b = angle(rng), g = i % 7 == 0 ? 1e6 * angle(rng) : angle(rng);
        const cplx got = D(tj, tmp, tm, a, b, g), want = nearest_D(tj, tmp, tm, a, b, g);
        EXPECT_TRUE(same_bits(got.real(), want.real())) << tj << " " << tmp << " " << tm << " " << a;
        EXPECT_TRUE(same_bits(got.imag(), want.imag())) << tj << " " << tmp << " " << tm << " " << a;
    }
}

TEST(WignerD, ExactCases) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    double re, im;
    for (int k = 0; k < 3; ++k) {
        double ang[3] = {0.1, 0.2, 0.3};
        ang[k] = k == 1 ? nan : inf;
        wigner_D_cr(2, 2, 0, ang[0], ang[1], ang[2], &re, &im);
        EXPECT_TRUE(std::isnan(re) && std::isnan(im));
    }
    struct Row {
        int tj, tmp, tm;
        double a, b, g;
    };
    // A phase m' alpha + m gamma that vanishes exactly: the imaginary part is +0
    // and the real part is d itself.
    const Row zero_phase[] = {{2, 2, 2, 0.5, 0.9, -0.5},  {4, 0, 0, 1.0, 0.3, 2.0},
                              {3, 3, -1, 1.0, 2.2, 3.0},  {5, 1, 1, 0.0, 1.1, 0.0},
                              {6, 4, -2, 0x1p-60, 0.7, 0x1p-59}};
    for (const Row &r : zero_phase) {
        wigner_D_cr(r.tj, r.tmp, r.tm, r.a, r.b, r.g, &re, &im);
        EXPECT_TRUE(is_positive_zero(im)) << r.tj << " " << r.tmp << " " << r.tm;
        EXPECT_TRUE(same_bits(re, wigner_small_d_cr(r.tj, r.tmp, r.tm, r.b)));
    }
    // beta = 0: d is the identity, D_{mm} = e^(-i m (alpha + gamma)).
    wigner_D_cr(2, 2, 0, 0.4, 0.0, 0.1, &re, &im);
    EXPECT_TRUE(is_positive_zero(re) && is_positive_zero(im));
    wigner_D_cr(2, 2, 2, 0.25, 0.0, 0.25, &re, &im);
    Mpfr t(200);
    mpfr_set_d(t.v, 0.5, MPFR_RNDN);
    mpfr_cos(t.v, t.v, MPFR_RNDN);
    EXPECT_TRUE(same_bits(re, mpfr_get_d(t.v, MPFR_RNDN)));
    mpfr_set_d(t.v, 0.5, MPFR_RNDN);
    mpfr_sin(t.v, t.v, MPFR_RNDN);
    EXPECT_TRUE(same_bits(im, -mpfr_get_d(t.v, MPFR_RNDN)));
    wigner_D_cr(0, 0, 0, 5.0, 1.0, 3.0, &re, &im);
    EXPECT_TRUE(same_bits(re, 1.0) && is_positive_zero(im));
    wigner_D_cr(2, 4, 0, 0.1, 0.2, 0.3, &re, &im);  // |m'| > j
    EXPECT_TRUE(is_positive_zero(re) && is_positive_zero(im));
}

// z-y-z Euler angles of a rotation matrix, and the matrix of z-y-z angles.
using Mat = std::array<std::array<long double, 3>, 3>;
Mat rotation(long double a, long double b, long double g) {
    auto rz = [](long double t) {
        return Mat{{{cosl(t), -sinl(t), 0}, {sinl(t), cosl(t), 0}, {0, 0, 1}}};
    };
    auto ry = [](long double t) {
        return Mat{{{cosl(t), 0, sinl(t)}, {0, 1, 0}, {-sinl(t), 0, cosl(t)}}};
    };
    auto mul = [](const Mat &x, const Mat &y) {
        Mat z{};
        for (int i = 0; i < 3; ++i)
            for (int k = 0; k < 3; ++k)
                for (int l = 0; l < 3; ++l) z[i][k] += x[i][l] * y[l][k];
        return z;
    };
    return mul(mul(rz(a), ry(b)), rz(g));
}

TEST(WignerD, GroupLaw) {
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> angle(0.2, 2.9);
    for (int tj : {1, 2, 5, 8, 15}) {
        const double a1 = angle(rng), b1 = angle(rng), g1 = angle(rng);
        const double a2 = angle(rng), b2 = angle(rng), g2 = angle(rng);
        const Mat r1 = rotation(a1, b1, g1), r2 = rotation(a2, b2, g2);
        Mat r{};
        for (int i = 0; i < 3; ++i)
            for (int k = 0; k < 3; ++k)
                for (int l = 0; l < 3; ++l) r[i][k] += r1[i][l] * r2[l][k];
        const double b = static_cast<double>(acosl(r[2][2]));
        const double a = static_cast<double>(atan2l(r[1][2], r[0][2]));
        const double g = static_cast<double>(atan2l(r[2][1], -r[2][0]));
        // For half-integer j the angles read back from the rotation matrix may
        // name the other of the two SU(2) elements over it: one sign for all.
        double plus = 0, minus = 0;
        for (int tmp = -tj; tmp <= tj; tmp += 2)
            for (int tm = -tj; tm <= tj; tm += 2) {
                cplx s = 0;
                for (int mu = -tj; mu <= tj; mu += 2)
                    s += D(tj, tmp, mu, a1, b1, g1) * D(tj, mu, tm, a2, b2, g2);
                const cplx d = D(tj, tmp, tm, a, b, g);
                plus = std::max(plus, std::abs(s - d));
                minus = std::max(minus, std::abs(s + d));
            }
        EXPECT_LT(tj % 2 ? std::min(plus, minus) : plus, 1e-14 * (tj + 1) * (tj + 1)) << tj;
    }
}

TEST(WignerD, ProductIsAClebschGordanSeries) {
    // D^j1_{m1'm1} D^j2_{m2'm2} = sum_J <j1 m1' j2 m2'|J M'> <j1 m1 j2 m2|J M> D^J_{M'M}.
    const double a = 0.8, b = 1.7, g = -2.4;
    for (int tj1 : {1, 2, 3})
        for (int tj2 : {1, 2, 4})
            for (int tm1p = -tj1; tm1p <= tj1; tm1p += 2)
                for (int tm1 = -tj1; tm1 <= tj1; tm1 += 2)
                    for (int tm2p = -tj2; tm2p <= tj2; tm2p += 2)
                        for (int tm2 = -tj2; tm2 <= tj2; tm2 += 2) {
                            const cplx lhs = D(tj1, tm1p, tm1, a, b, g) * D(tj2, tm2p, tm2, a, b, g);
                            cplx rhs = 0;
                            for (int tJ = std::abs(tj1 - tj2); tJ <= tj1 + tj2; tJ += 2)
                                rhs += clebsch_gordan(tj1, tm1p, tj2, tm2p, tJ, tm1p + tm2p) *
                                       clebsch_gordan(tj1, tm1, tj2, tm2, tJ, tm1 + tm2) *
                                       D(tJ, tm1p + tm2p, tm1 + tm2, a, b, g);
                            EXPECT_LT(std::abs(lhs - rhs), 1e-15 * 8);
                        }
}

// s += p q + r t at s's 200 bits, from the products of the doubles, which are
// exact there (106 bits each).
void add_two_products(Mpfr &s, double p, double q, double r, double t) {
    Mpfr pq(200), rt(200);
    mpfr_set_d(pq.v, p, MPFR_RNDN);
    mpfr_mul_d(pq.v, pq.v, q, MPFR_RNDN);
    mpfr_set_d(rt.v, r, MPFR_RNDN);
    mpfr_mul_d(rt.v, rt.v, t, MPFR_RNDN);
    mpfr_add(pq.v, pq.v, rt.v, MPFR_RNDN);
    mpfr_add(s.v, s.v, pq.v, MPFR_RNDN);
}

TEST(WignerD, RowsAreOrthonormalUpToJ150) {
    const double a = 1.3, b = 2.1, g = -0.6;
    for (int tj : {30, 300}) {
        const int n = tj + 1;
        for (int tmp : {tj, -tj + 2, tj % 2})
            for (int tmq : {tj, tj % 2}) {
                Mpfr s_re(200), s_im(200);
                mpfr_set_zero(s_re.v, 1);
                mpfr_set_zero(s_im.v, 1);
                for (int tm = -tj; tm <= tj; tm += 2) {
                    const cplx x = D(tj, tmp, tm, a, b, g), y = D(tj, tmq, tm, a, b, g);
                    // x conj(y)
                    add_two_products(s_re, x.real(), y.real(), x.imag(), y.imag());
                    add_two_products(s_im, x.imag(), y.real(), x.real(), -y.imag());
                }
                if (tmp == tmq) mpfr_sub_ui(s_re.v, s_re.v, 1, MPFR_RNDN);
                // Each part within half an ulp: the sums within (2j+1) 2^-52.
                EXPECT_LT(std::fabs(mpfr_get_d(s_re.v, MPFR_RNDN)), n * 0x1p-52) << tj;
                EXPECT_LT(std::fabs(mpfr_get_d(s_im.v, MPFR_RNDN)), n * 0x1p-52) << tj;
            }
    }
}

}  // namespace
