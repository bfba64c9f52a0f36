// The real-to-complex harmonic matrix: layout, constants, unitarity, the four
// precisions, and the cases that must write nothing.
#include <ondrel.h>

#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

namespace {

const double kQ = std::bit_cast<double>(UINT64_C(0x3FE6A09E667F3BCD));
const float kQf = std::bit_cast<float>(UINT32_C(0x3F3504F3));

size_t entries(int l) { return static_cast<size_t>(2 * l + 1) * (2 * l + 1); }

template <typename T>
std::vector<std::complex<T>> filled(int l, void (*fill)(int, std::complex<T> *)) {
    // Junk first: every entry the matrix does not set must come back as zero.
    std::vector<std::complex<T>> u(entries(l), std::complex<T>(T(7), T(-7)));
    fill(l, u.data());
    return u;
}

TEST(RealYlm, DegreeZeroIsOne) {
    auto u = filled<double>(0, ondrel_real_ylm_in_complex_ylm);
    EXPECT_EQ(u[0], std::complex<double>(1, 0));
}

TEST(RealYlm, DegreeOneByIndex) {
    auto u = filled<double>(1, ondrel_real_ylm_in_complex_ylm);
    const std::complex<double> expected[9] = {{0, kQ}, {0, 0}, {kQ, 0}, {0, 0}, {1, 0},
                                              {0, 0},  {0, kQ}, {0, 0}, {-kQ, 0}};
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(u[i].real(), expected[i].real()) << i;
        EXPECT_EQ(u[i].imag(), expected[i].imag()) << i;
        EXPECT_EQ(std::signbit(u[i].real()), std::signbit(expected[i].real())) << i;
        EXPECT_FALSE(std::signbit(u[i].imag())) << i;
    }
}

TEST(RealYlm, DegreeTwoCorners) {
    auto u = filled<double>(2, ondrel_real_ylm_in_complex_ylm);
    EXPECT_EQ(u[20], std::complex<double>(0, -kQ));  // U[2][-2]
    EXPECT_EQ(u[24], std::complex<double>(kQ, 0));   // U[2][2]
    EXPECT_EQ(u[0], std::complex<double>(0, kQ));    // U[-2][-2]
    EXPECT_EQ(u[4], std::complex<double>(kQ, 0));    // U[-2][2]
}

// Independent description of the matrix: S(l,m) in terms of Y(l,mu).
std::complex<long double> expected_entry(int mu, int m) {
    const long double q = 1.0L / sqrtl(2.0L);
    const long double alt = (std::abs(m) % 2 == 0) ? 1.0L : -1.0L;
    if (m == 0) return mu == 0 ? 1.0L : 0.0L;
    if (m > 0) {
        if (mu == -m) return q;
        if (mu == m) return alt * q;
        return 0.0L;
    }
    if (mu == m) return std::complex<long double>(0, q);
    if (mu == -m) return std::complex<long double>(0, -alt * q);
    return 0.0L;
}

TEST(RealYlm, EveryPrecisionMatchesTheDefinition) {
    for (int l = 0; l <= 6; ++l) {
        auto uf = filled<float>(l, ondrel_real_ylm_in_complex_ylm_f);
        auto ud = filled<double>(l, ondrel_real_ylm_in_complex_ylm);
        auto ul = filled<long double>(l, ondrel_real_ylm_in_complex_ylm_l);
        const int n = 2 * l + 1;
        for (int mu = -l; mu <= l; ++mu) {
            for (int m = -l; m <= l; ++m) {
                const size_t i = static_cast<size_t>((mu + l) * n + (m + l));
                const auto want = expected_entry(mu, m);
                EXPECT_EQ(ul[i], want) << l << " " << mu << " " << m;
                EXPECT_EQ(ud[i], std::complex<double>(want)) << l << " " << mu << " " << m;
                EXPECT_EQ(uf[i], std::complex<float>(want)) << l << " " << mu << " " << m;
            }
        }
    }
}

TEST(RealYlm, FixedConstantsAreTheNearestValues) {
    auto uf = filled<float>(1, ondrel_real_ylm_in_complex_ylm_f);
    EXPECT_EQ(std::bit_cast<uint32_t>(uf[2].real()), UINT32_C(0x3F3504F3));
    EXPECT_EQ(kQf, static_cast<float>(1.0L / sqrtl(2.0L)));
    EXPECT_EQ(kQ, static_cast<double>(1.0L / sqrtl(2.0L)));
}

// U^H U = 1: the real harmonics are orthonormal because the complex ones are.
TEST(RealYlm, MatrixIsUnitary) {
    for (int l = 0; l <= 8; ++l) {
        auto u = filled<long double>(l, ondrel_real_ylm_in_complex_ylm_l);
        const int n = 2 * l + 1;
        for (int a = 0; a < n; ++a) {
            int nonzero = 0;
            for (int mu = 0; mu < n; ++mu) nonzero += u[mu * n + a] != std::complex<long double>(0);
            EXPECT_EQ(nonzero, a == l ? 1 : 2);
            for (int b = 0; b < n; ++b) {
                std::complex<long double> dot = 0;
                for (int mu = 0; mu < n; ++mu) dot += std::conj(u[mu * n + a]) * u[mu * n + b];
                EXPECT_NEAR(static_cast<double>(dot.real()), a == b ? 1.0 : 0.0, 1e-18);
                EXPECT_NEAR(static_cast<double>(dot.imag()), 0.0, 1e-18);
            }
        }
    }
}

TEST(RealYlm, WritesNothingForNegativeDegreeNullOrImpossibleSize) {
    const std::complex<double> junk(7, -7);
    std::vector<std::complex<double>> u(9, junk);
    std::vector<std::complex<float>> uf(9, std::complex<float>(7, -7));
    std::vector<std::complex<long double>> ul(9, std::complex<long double>(7, -7));
    // Degrees whose matrix could not be held in memory at all: the size is
    // never formed with a wrap-around and nothing is written.
    for (int l : {-1, -5, INT_MIN, INT_MAX, 1 << 30}) {
        ondrel_real_ylm_in_complex_ylm(l, u.data());
        ondrel_real_ylm_in_complex_ylm_f(l, uf.data());
        ondrel_real_ylm_in_complex_ylm_l(l, ul.data());
    }
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(u[i], junk);
        EXPECT_EQ(uf[i], std::complex<float>(7, -7));
        EXPECT_EQ(ul[i], std::complex<long double>(7, -7));
    }
    ondrel_real_ylm_in_complex_ylm(1, nullptr);
    ondrel_real_ylm_in_complex_ylm_f(1, nullptr);
    ondrel_real_ylm_in_complex_ylm_l(1, nullptr);
}

struct MpfrMatrix {
    std::vector<mpfr_t> re, im;
    MpfrMatrix(size_t n, mpfr_prec_t prec) : re(n), im(n) {
        for (size_t i = 0; i < n; ++i) {
            mpfr_init2(re[i], prec);
            mpfr_init2(im[i], prec);
            mpfr_set_si(re[i], 7, MPFR_RNDN);
            mpfr_set_si(im[i], -7, MPFR_RNDN);
        }
    }
    ~MpfrMatrix() {
        for (size_t i = 0; i < re.size(); ++i) {
            mpfr_clear(re[i]);
            mpfr_clear(im[i]);
        }
    }
};

// At 53 and 24 bits the MPFR entries round to the fixed double and float
// constants; at 200 bits they are 1/sqrt(2) to that precision.
TEST(RealYlm, MpfrAgreesWithTheFixedPrecisions) {
    for (int l = 0; l <= 4; ++l) {
        auto ud = filled<double>(l, ondrel_real_ylm_in_complex_ylm);
        auto uf = filled<float>(l, ondrel_real_ylm_in_complex_ylm_f);
        MpfrMatrix m53(entries(l), 53), m24(entries(l), 24), m200(entries(l), 200);
        ondrel_real_ylm_in_complex_ylm_mpfr(l, m53.re.data(), m53.im.data(), MPFR_RNDN);
        ondrel_real_ylm_in_complex_ylm_mpfr(l, m24.re.data(), m24.im.data(), MPFR_RNDN);
        ondrel_real_ylm_in_complex_ylm_mpfr(l, m200.re.data(), m200.im.data(), MPFR_RNDZ);
        mpfr_t q, d;
        mpfr_inits2(200, q, d, static_cast<mpfr_ptr>(nullptr));
        mpfr_set_ui(q, 2, MPFR_RNDN);
        mpfr_rec_sqrt(q, q, MPFR_RNDZ);
        for (size_t i = 0; i < entries(l); ++i) {
            EXPECT_EQ(mpfr_get_d(m53.re[i], MPFR_RNDN), ud[i].real()) << l << " " << i;
            EXPECT_EQ(mpfr_get_d(m53.im[i], MPFR_RNDN), ud[i].imag()) << l << " " << i;
            EXPECT_EQ(mpfr_get_flt(m24.re[i], MPFR_RNDN), uf[i].real()) << l << " " << i;
            EXPECT_EQ(mpfr_get_flt(m24.im[i], MPFR_RNDN), uf[i].imag()) << l << " " << i;
            for (mpfr_ptr x : {m200.re[i], m200.im[i]}) {
                if (mpfr_zero_p(x)) {
                    EXPECT_FALSE(mpfr_signbit(x));
                    continue;
                }
                if (mpfr_cmp_ui(x, 1) == 0) continue;
                mpfr_abs(d, x, MPFR_RNDN);
                EXPECT_TRUE(mpfr_equal_p(d, q)) << l << " " << i;
            }
        }
        mpfr_clears(q, d, static_cast<mpfr_ptr>(nullptr));
    }
}

// Each entry is computed at its own precision, and the partner of a column
// rounds that value into its own precision.
TEST(RealYlm, MpfrEntriesKeepTheirOwnPrecision) {
    MpfrMatrix m(9, 200);
    mpfr_set_prec(m.re[8], 24);  // U[1][1], partner of U[-1][1] at index 2
    ondrel_real_ylm_in_complex_ylm_mpfr(1, m.re.data(), m.im.data(), MPFR_RNDN);
    EXPECT_EQ(mpfr_get_prec(m.re[8]), 24);
    EXPECT_EQ(mpfr_get_flt(m.re[8], MPFR_RNDN), -kQf);
    EXPECT_EQ(mpfr_get_prec(m.re[2]), 200);
    EXPECT_EQ(mpfr_get_d(m.re[2], MPFR_RNDN), kQ);
}

TEST(RealYlm, MpfrWritesNothingForNegativeDegreeOrNull) {
    MpfrMatrix m(9, 53);
    for (int l : {-1, INT_MIN, INT_MAX, 1 << 30}) {
        ondrel_real_ylm_in_complex_ylm_mpfr(l, m.re.data(), m.im.data(), MPFR_RNDN);
    }
    ondrel_real_ylm_in_complex_ylm_mpfr(1, nullptr, m.im.data(), MPFR_RNDN);
    ondrel_real_ylm_in_complex_ylm_mpfr(1, m.re.data(), nullptr, MPFR_RNDN);
    for (size_t i = 0; i < 9; ++i) {
        EXPECT_EQ(mpfr_get_si(m.re[i], MPFR_RNDN), 7);
        EXPECT_EQ(mpfr_get_si(m.im[i], MPFR_RNDN), -7);
    }
}

}  // namespace
