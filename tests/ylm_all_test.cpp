// The whole set of harmonics at a point: every entry the single function's, the
// size and cap rules; and the identities that tie the harmonics to the rest of
// the library: the addition theorem, orthonormality and the Gaunt coefficients
// by quadrature, and the real basis against the real-to-complex matrix.
#include <ondrel.h>

#include <gtest/gtest.h>

#include "support/bits.hpp"

#include <climits>
#include <cmath>
#include <complex>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace support;
using cplx = std::complex<long double>;

// Compares the calls that fill a whole table of harmonics with the single-value calls, then checks
// sums and integrals of the values against known identities. Tables are flat: degree l takes 2l+1
// consecutive slots starting at l*l, ordered from m = -l to l, so (2,-1) is at 4+2-1 = 5 and a
// table up to lmax has (lmax+1)^2 entries. The library calls take doubled degrees and orders,
// while the loops here count in plain l and m. The integral tests share one quadrature grid type,
// whose nodes come from the Gauss-Legendre routine.
size_t entry(int l, int m) { return static_cast<size_t>(l * l + l + m); }

TEST(YlmAll, EveryEntryIsTheSingleFunctions) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The points include both signed zeros of theta, phi = 0, a theta so small that its square
    // underflows (1e-200), a NaN and a large angle.
    const double points[][2] = {{0.7, 0.3},  {-2.5, 4.0}, {0.0, 1.0},   {-0.0, 0.0},
                                {3.0, 0.0},  {1e-200, 2.0}, {nan, 1.0}, {1e6, -3.0}};
    for (const auto &p : points) {
        const int lmax = 24, n = (lmax + 1) * (lmax + 1);
        std::vector<double> re(n), im(n), s(n);
        // The return value is the number of entries, here 25 * 25 = 625, so ASSERT stops before a
        // table of another size is read.
        ASSERT_EQ(ondrel_ylm_all_cr(2 * lmax, p[0], p[1], re.data(), im.data(), n), n);
        ASSERT_EQ(ondrel_real_ylm_all_cr(2 * lmax, p[0], p[1], s.data(), n), n);
        for (int l = 0; l <= lmax; ++l)
            for (int m = -l; m <= l; ++m) {
                double want_re, want_im;
                ondrel_ylm_cr(2 * l, 2 * m, p[0], p[1], &want_re, &want_im);
                const double want_s = ondrel_real_ylm_cr(2 * l, 2 * m, p[0], p[1]);
                const size_t i = entry(l, m);
                const std::string at = std::to_string(l) + " " + std::to_string(m) + " at " +
                                       std::to_string(p[0]) + " " + std::to_string(p[1]);
                // A NaN angle must reach every entry, even the imaginary parts at m = 0. Only the
                // NaN class is checked, since NaN bit patterns need not agree.
                if (std::isnan(p[0])) {
                    EXPECT_TRUE(std::isnan(re[i]) && std::isnan(im[i]) && std::isnan(s[i])) << at;
                    continue;
                }
                // Bits are compared rather than values, because == would accept +0 for -0.
                EXPECT_TRUE(same_bits(re[i], want_re)) << at;
                EXPECT_TRUE(same_bits(im[i], want_im)) << at;
                EXPECT_TRUE(same_bits(s[i], want_s)) << at;
            }
    }
}

// Returns (lmax + 1)^2 and writes only when cap and both pointers allow it; 0 for
// a negative or odd tlmax; -1 past the table, (2 lmax)! > 20020!.
TEST(YlmAll, SizeAndCapRules) {
    // want is the returned count and written says whether the complex call may touch its buffers.
    // In the last row lmax is 10010, so the count is 10011^2 = 100220121 even with cap 0 and null
    // pointers.
    struct Row {
        int tlmax, cap;
        bool null_re, null_im;
        int want;
        bool written;
    };
    const Row rows[] = {
        {4, 9, false, false, 9, true},        {4, 100, false, false, 9, true},
        {4, 8, false, false, 9, false},       {4, 9, true, false, 9, false},
        {4, 9, false, true, 9, false},        {0, 1, false, false, 1, true},
        {-2, 100, false, false, 0, false},    {3, 100, false, false, 0, false},
        {INT_MIN, 100, false, false, 0, false}, {20022, 100, false, false, -1, false},
        {INT_MAX - 1, 100, false, false, -1, false}, {20020, 0, true, true, 100220121, false},
    };
    for (const Row &r : rows) {
        // 5.0 marks an untouched slot; Y(0,0) is about 0.28, so any write changes re[0]. The
        // buffers hold 100 entries, the largest cap in the rows.
        std::vector<double> re(100, 5.0), im(100, 5.0);
        const int got = ondrel_ylm_all_cr(r.tlmax, 0.5, 0.5, r.null_re ? nullptr : re.data(),
                                          r.null_im ? nullptr : im.data(), r.cap);
        EXPECT_EQ(got, r.want) << r.tlmax << " " << r.cap;
        // Looking at both buffers also catches a call that fills one part when the other pointer
        // is null.
        EXPECT_EQ(re[0] != 5.0 || im[0] != 5.0, r.written) << r.tlmax << " " << r.cap;
        std::vector<double> s(100, 5.0);
        const int got_s = ondrel_real_ylm_all_cr(r.tlmax, 0.5, 0.5,
                                                 r.null_re ? nullptr : s.data(), r.cap);
        EXPECT_EQ(got_s, r.want) << r.tlmax << " " << r.cap;
        // The real call has one output pointer, so null_im does not matter to it: the row {4, 9,
        // false, true} must be written here although the complex call writes nothing.
        const bool fits = r.want > 0 && r.want <= r.cap;
        EXPECT_EQ(s[0] != 5.0, fits && !r.null_re) << r.tlmax << " " << r.cap;
    }
}

// sum_m |Y(l,m)|^2 = (2l+1)/(4 pi) for every l: with every part within half an
// ulp, the sum in long double is within 2 ulps of a double.
TEST(YlmAll, AdditionTheorem) {
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> angle(-4.0, 4.0);
    const int lmax = 300, n = (lmax + 1) * (lmax + 1);
    std::vector<double> re(n), im(n);
    for (int k = 0; k < 4; ++k) {
        const double theta = angle(rng), phi = angle(rng);
        ASSERT_EQ(ondrel_ylm_all_cr(2 * lmax, theta, phi, re.data(), im.data(), n), n);
        for (int l = 0; l <= lmax; ++l) {
            long double sum = 0;
            for (int m = -l; m <= l; ++m) {
                const size_t i = entry(l, m);
                // Widening one factor first makes the product long double, so the squares are not
                // rounded to double before they are added.
                sum += static_cast<long double>(re[i]) * re[i] +
                       static_cast<long double>(im[i]) * im[i];
            }
            const long double want = (2 * l + 1) / (4 * 3.14159265358979323846264338327950288L);
            // A relative error of 2^-53 in a part becomes about 2^-52 in its square, and adding
            // nonnegative terms does not enlarge it. The bound 2^-51 leaves a factor of two.
            EXPECT_LE(std::fabs(sum / want - 1), 0x1p-51L) << l << " at " << theta << " " << phi;
        }
    }
}

// Gauss-Legendre nodes and weights on [-1, 1] by Newton's method in long double.
void gauss_legendre(int n, std::vector<long double> *x, std::vector<long double> *w) {
    const long double pi = 3.14159265358979323846264338327950288L;
    x->resize(n);
    w->resize(n);
    for (int i = 0; i < n; ++i) {
        // The usual cosine estimate of the i-th root, close enough for Newton to reach that root
        // and not a neighbour. Nodes come out in descending order, starting near 1.
        long double z = std::cos(pi * (i + 0.75L) / (n + 0.5L)), dp = 0;
        for (int it = 0; it < 100; ++it) {
            long double p0 = 1, p1 = z;
            // Three-term Legendre recurrence: after the loop p1 is P_n(z) and p0 is P_(n-1)(z),
            // the pair the derivative formula needs.
            for (int k = 2; k <= n; ++k) {
                const long double p2 = ((2 * k - 1) * z * p1 - (k - 1) * p0) / k;
                p0 = p1;
                p1 = p2;
            }
            dp = n * (z * p1 - p0) / (z * z - 1);
            const long double dz = p1 / dp;
            z -= dz;
            // The cap of 100 iterations ends the loop if rounding keeps the step above this
            // threshold.
            if (std::fabs(dz) < 1e-19L) break;
        }
        (*x)[i] = z;
        (*w)[i] = 2 / ((1 - z * z) * dp * dp);
    }
}

// The sphere's quadrature exact for the products below: Gauss-Legendre in cos theta,
// equally spaced in phi.  The double angles differ from the nodes by a rounding.
struct Quadrature {
    // The three vectors run in parallel, one entry for each grid point, with phi varying fastest.
    std::vector<double> theta, phi;
    std::vector<long double> weight;
    Quadrature(int n_theta, int n_phi) {
        const long double pi = 3.14159265358979323846264338327950288L;
        std::vector<long double> x, w;
        gauss_legendre(n_theta, &x, &w);
        for (int i = 0; i < n_theta; ++i)
            for (int j = 0; j < n_phi; ++j) {
                theta.push_back(static_cast<double>(std::acos(x[i])));
                phi.push_back(static_cast<double>(2 * pi * j / n_phi));
                // The nodes are in cos theta, so w already accounts for the sin theta of the area
                // element. The weights add up to 2 * 2 pi = 4 pi, the area of the sphere.
                weight.push_back(w[i] * 2 * pi / n_phi);
            }
    }
};

cplx Y(int l, int m, double theta, double phi) {
    double re, im;
    ondrel_ylm_cr(2 * l, 2 * m, theta, phi, &re, &im);
    return {re, im};
}

TEST(YlmAll, OrthonormalByQuadrature) {
    // Twelve nodes integrate polynomials in cos theta up to degree 23, and products here reach
    // degree 10. Sixteen phi steps cancel every nonzero frequency below 16, and the largest is 5 +
    // 5 = 10. Raising lmax means checking both.
    const Quadrature q(12, 16);
    const int lmax = 5, n = (lmax + 1) * (lmax + 1);
    const size_t points = q.theta.size();
    // Row i holds harmonic i at all points, so each harmonic is evaluated once and the pair loops
    // only multiply.
    std::vector<cplx> y(n * points);
    std::vector<long double> s(n * points);
    for (size_t k = 0; k < points; ++k) {
        std::vector<double> re(n), im(n), sr(n);
        ondrel_ylm_all_cr(2 * lmax, q.theta[k], q.phi[k], re.data(), im.data(), n);
        ondrel_real_ylm_all_cr(2 * lmax, q.theta[k], q.phi[k], sr.data(), n);
        for (int i = 0; i < n; ++i) {
            y[i * points + k] = {re[i], im[i]};
            s[i * points + k] = sr[i];
        }
    }
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            cplx sum = 0;
            long double real_sum = 0;
            for (size_t k = 0; k < points; ++k) {
                sum += q.weight[k] * y[i * points + k] * std::conj(y[j * points + k]);
                real_sum += q.weight[k] * s[i * points + k] * s[j * points + k];
            }
            const long double want = i == j ? 1 : 0;
            EXPECT_LT(std::abs(sum - want), 1e-14L) << i << " " << j;
            EXPECT_LT(std::fabs(real_sum - want), 1e-14L) << i << " " << j;
        }
}

// gaunt_cr and gaunt_real_cr are the integrals of three harmonics of each basis.
TEST(YlmAll, GauntCoefficientsByQuadrature) {
    // Three degrees up to 6 give total degree and phi frequency up to 18, below the limits of 23
    // for 12 nodes and 24 for the phi steps.
    const Quadrature q(12, 24);
    std::mt19937_64 rng(12);
    for (int i = 0; i < 60; ++i) {
        int l[3], m[3];
        for (int k = 0; k < 3; ++k) {
            l[k] = std::uniform_int_distribution<int>(0, 6)(rng);
            m[k] = std::uniform_int_distribution<int>(-l[k], l[k])(rng);
        }
        // The complex integral vanishes unless the orders add to zero, so even rounds force that
        // where l[2] allows: m = 2, 1 gives m[2] = -3 if l[2] >= 3. Other rounds keep the random
        // order and mostly test zeros.
        if (i % 2 == 0 && std::abs(m[0] + m[1]) <= l[2]) m[2] = -m[0] - m[1];
        cplx sum = 0;
        long double real_sum = 0;
        for (size_t k = 0; k < q.theta.size(); ++k) {
            const double t = q.theta[k], f = q.phi[k];
            sum += q.weight[k] * Y(l[0], m[0], t, f) * Y(l[1], m[1], t, f) * Y(l[2], m[2], t, f);
            real_sum += q.weight[k] * ondrel_real_ylm_cr(2 * l[0], 2 * m[0], t, f) *
                        ondrel_real_ylm_cr(2 * l[1], 2 * m[1], t, f) *
                        ondrel_real_ylm_cr(2 * l[2], 2 * m[2], t, f);
        }
        const double g = gaunt_cr(2 * l[0], 2 * m[0], 2 * l[1], 2 * m[1], 2 * l[2], 2 * m[2]);
        const double gr =
            gaunt_real_cr(2 * l[0], 2 * m[0], 2 * l[1], 2 * m[1], 2 * l[2], 2 * m[2]);
        const std::string at = std::to_string(l[0]) + " " + std::to_string(m[0]) + " " +
                               std::to_string(l[1]) + " " + std::to_string(m[1]) + " " +
                               std::to_string(l[2]) + " " + std::to_string(m[2]);
        // The complex distance also requires the imaginary part of the integral to vanish.
        EXPECT_LT(std::abs(sum - static_cast<long double>(g)), 1e-14L) << at;
        EXPECT_LT(std::fabs(real_sum - gr), 1e-14L) << at;
    }
}

// S(l,m) = sum over mu of U[mu][m] Y(l,mu), the sum in long double from the long
// double harmonics: within half an ulp of the double S, up to the sum's own error.
TEST(YlmAll, RealBasisIsTheMatrixTimesTheComplexOne) {
    std::mt19937_64 rng(13);
    std::uniform_real_distribution<double> angle(-4.0, 4.0);
    for (int l = 0; l <= 12; ++l) {
        const int side = 2 * l + 1;
        std::vector<std::complex<long double>> u(side * side);
        ondrel_real_ylm_in_complex_ylm_l(l, u.data());
        for (int k = 0; k < 5; ++k) {
            const double theta = angle(rng), phi = angle(rng);
            for (int m = -l; m <= l; ++m) {
                cplx sum = 0;
                for (int mu = -l; mu <= l; ++mu) {
                    long double re, im;
                    ondrel_ylm_cr_l(2 * l, 2 * mu, theta, phi, &re, &im);
                    // The matrix is stored by rows, mu choosing the row and m the column, both
                    // shifted by l: for l = 1, mu = -1, m = 1 the index is 0 * 3 + 2 = 2.
                    sum += u[(mu + l) * side + (m + l)] * cplx(re, im);
                }
                const double s = ondrel_real_ylm_cr(2 * l, 2 * m, theta, phi);
                // For s in [2^e, 2^(e+1)) a double's ulp is 2^(e-52). With s = 0.3, e is -2 and
                // half an ulp is 2^-55.
                const long double half_ulp = std::ldexp(1.0L, std::ilogb(s) - 53);
                // The extra 1/64 of the half ulp absorbs the rounding of the long double
                // harmonics, matrix and sum.
                EXPECT_LE(std::fabs(sum.real() - s), half_ulp * (1 + 0x1p-6L)) << l << " " << m;
                // S is real, so the imaginary parts must cancel down to long double rounding,
                // measured relative to s.
                EXPECT_LE(std::fabs(sum.imag()), std::fabs(s) * 0x1p-60L) << l << " " << m;
            }
        }
    }
}

}  // namespace
