// The real-to-complex harmonic matrix: layout, constants, unitarity, the four
// precisions, and the cases that must write nothing.
#include <ondrel.h>

#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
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
        ondrel_real_ylm_in_complex_ylm_cr(l, u.data());
        ondrel_real_ylm_in_complex_ylm_cr_f(l, uf.data());
        ondrel_real_ylm_in_complex_ylm_cr_l(l, ul.data());
    }
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(u[i], junk);
        EXPECT_EQ(uf[i], std::complex<float>(7, -7));
        EXPECT_EQ(ul[i], std::complex<long double>(7, -7));
    }
    ondrel_real_ylm_in_complex_ylm(1, nullptr);
    ondrel_real_ylm_in_complex_ylm_f(1, nullptr);
    ondrel_real_ylm_in_complex_ylm_l(1, nullptr);
    ondrel_real_ylm_in_complex_ylm_cr(1, nullptr);
    ondrel_real_ylm_in_complex_ylm_cr_f(1, nullptr);
    ondrel_real_ylm_in_complex_ylm_cr_l(1, nullptr);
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

// Whether the nonzero MPFR value x, of magnitude 1/sqrt(2) in exact terms, is
// that magnitude rounded at x's precision p toward zero (away = false) or away
// from zero (away = true), or to nearest when nearest is set; decided with exact
// integers.  With N = |x| 2^p, the two candidates are D = isqrt(2^(2p-1)) and
// D + 1 (2^(2p-1) is never a square), and D is nearest when 4 2^(2p-1) < (2D+1)^2.
bool is_rounded_inv_sqrt2(mpfr_srcptr x, bool nearest, bool away) {
    const mpfr_prec_t p = mpfr_get_prec(x);
    mpz_t n, t, d, odd;
    mpz_inits(n, t, d, odd, static_cast<mpz_ptr>(nullptr));
    const mpfr_exp_t e = mpfr_get_z_2exp(n, x);  // x = n 2^e exactly
    mpz_abs(n, n);
    bool ok = e + p >= 0;  // |x| >= 2^-p, so N is an integer
    if (ok) {
        mpz_mul_2exp(n, n, static_cast<mp_bitcnt_t>(e + p));
        mpz_ui_pow_ui(t, 2, static_cast<unsigned long>(2 * p - 1));
        mpz_sqrt(d, t);
        mpz_mul_2exp(odd, d, 1);
        mpz_add_ui(odd, odd, 1);
        mpz_mul(odd, odd, odd);
        mpz_mul_2exp(t, t, 2);
        if (nearest) away = mpz_cmp(t, odd) > 0;
        if (away) mpz_add_ui(d, d, 1);
        ok = mpz_cmp(n, d) == 0;
    }
    mpz_clears(n, t, d, odd, static_cast<mpz_ptr>(nullptr));
    return ok;
}

// Whether the magnitude of an entry of sign `negative` moves away from zero in rnd.
bool rounds_away(mpfr_rnd_t rnd, bool negative) {
    return rnd == MPFR_RNDA || rnd == (negative ? MPFR_RNDD : MPFR_RNDU);
}

// Compares an MPFR matrix, entry by entry, with the exact matrix rounded once in rnd;
// returns the first mismatch as text, or an empty string.
std::string mpfr_matrix_failure(int l, const MpfrMatrix &m, mpfr_rnd_t rnd) {
    const int n = 2 * l + 1;
    for (int mu = -l; mu <= l; ++mu) {
        for (int col = -l; col <= l; ++col) {
            const size_t i = static_cast<size_t>((mu + l) * n + (col + l));
            const std::complex<long double> want = expected_entry(mu, col);
            for (int part = 0; part < 2; ++part) {
                mpfr_srcptr x = part == 0 ? m.re[i] : m.im[i];
                const long double w = part == 0 ? want.real() : want.imag();
                bool ok;
                if (w == 0)
                    ok = mpfr_zero_p(x) && !mpfr_signbit(x);
                else if (w == 1)
                    ok = mpfr_cmp_ui(x, 1) == 0;
                else
                    ok = mpfr_regular_p(x) && (mpfr_sgn(x) < 0) == (w < 0) &&
                         is_rounded_inv_sqrt2(x, rnd == MPFR_RNDN, rounds_away(rnd, w < 0));
                if (!ok) {
                    std::ostringstream text;
                    char *digits = nullptr;
                    mpfr_asprintf(&digits, "%Ra", x);
                    text << "l " << l << " mode " << mpfr_print_rnd_mode(rnd) << " entry " << i
                         << (part == 0 ? " re" : " im") << " at " << mpfr_get_prec(x)
                         << " bits: " << digits;
                    mpfr_free_str(digits);
                    return text.str();
                }
            }
        }
    }
    return "";
}

const mpfr_rnd_t kModes[] = {MPFR_RNDN, MPFR_RNDZ, MPFR_RNDU, MPFR_RNDD, MPFR_RNDA};

// Every entry at every precision and in every mode is the exact value rounded
// once: the same precision everywhere, then a different precision per entry (so
// the two entries of a column differ, in either order).
TEST(RealYlm, MpfrEntriesAreCorrectlyRoundedInEveryMode) {
    const mpfr_prec_t precs[] = {1, 2, 3, 4, 5, 7, 8, 11, 24, 53, 64, 65, 113, 200, 1000};
    const size_t k = sizeof precs / sizeof precs[0];
    for (int l = 0; l <= 5; ++l) {
        const size_t n = entries(l);
        for (mpfr_rnd_t rnd : kModes) {
            for (size_t layout = 0; layout <= k + 2; ++layout) {
                MpfrMatrix m(n, 2);
                for (size_t i = 0; i < n; ++i) {
                    // Layouts 0 .. k-1: one precision; k .. k+2: a precision per entry.
                    const size_t a = layout < k ? layout : (i * (2 * layout + 1) + layout) % k;
                    const size_t b = layout < k ? layout : (i * (layout + 4) + 3 * layout) % k;
                    mpfr_set_prec(m.re[i], precs[a]);
                    mpfr_set_prec(m.im[i], precs[b]);
                }
                ondrel_real_ylm_in_complex_ylm_mpfr(l, m.re.data(), m.im.data(), rnd);
                EXPECT_EQ(mpfr_matrix_failure(l, m, rnd), "") << "layout " << layout;
            }
        }
    }
}

// Known values: at 2 bits, 1/sqrt(2) lies between 0.5 and 0.75, so the negative
// entry U[1][1] is -0.5 rounded up and -0.75 rounded down; with U[-1][1] at 8
// bits and U[1][1] at 7, rounding through 8 bits would give the tie 90.5/128 and
// -0xb.4p-4, where the value rounded once is -0xb.6p-4.
TEST(RealYlm, MpfrKnownRoundings) {
    struct Case {
        mpfr_prec_t prec2, prec8;  // of entries 2 (U[-1][1]) and 8 (U[1][1]), l = 1
        mpfr_rnd_t rnd;
        double entry2, entry8;
    };
    const Case cases[] = {
        {2, 2, MPFR_RNDU, 0.75, -0.5},
        {2, 2, MPFR_RNDD, 0.5, -0.75},
        {2, 2, MPFR_RNDZ, 0.5, -0.5},
        {2, 2, MPFR_RNDA, 0.75, -0.75},
        {2, 2, MPFR_RNDN, 0.75, -0.75},
        {8, 7, MPFR_RNDN, 0xb.5p-4, -0xb.6p-4},
        {7, 8, MPFR_RNDN, 0xb.6p-4, -0xb.5p-4},
        {1, 1, MPFR_RNDU, 1.0, -0.5},
        {1, 1, MPFR_RNDN, 0.5, -0.5},
    };
    for (const Case &c : cases) {
        MpfrMatrix m(9, 53);
        mpfr_set_prec(m.re[2], c.prec2);
        mpfr_set_prec(m.re[8], c.prec8);
        ondrel_real_ylm_in_complex_ylm_mpfr(1, m.re.data(), m.im.data(), c.rnd);
        EXPECT_EQ(mpfr_get_d(m.re[2], MPFR_RNDN), c.entry2) << mpfr_print_rnd_mode(c.rnd);
        EXPECT_EQ(mpfr_get_d(m.re[8], MPFR_RNDN), c.entry8) << mpfr_print_rnd_mode(c.rnd);
    }
}

// The _cr forms: float and double are the plain forms bit for bit; every long
// double entry is the nearest value, proven with exact integers and equal to the
// MPFR matrix at 64 bits to nearest.
TEST(RealYlm, CorrectlyRoundedFormsGiveTheNearestEntries) {
    for (int l = 0; l <= 6; ++l) {
        const size_t n = entries(l);
        auto uf = filled<float>(l, ondrel_real_ylm_in_complex_ylm_f);
        auto ucf = filled<float>(l, ondrel_real_ylm_in_complex_ylm_cr_f);
        auto ud = filled<double>(l, ondrel_real_ylm_in_complex_ylm);
        auto ucd = filled<double>(l, ondrel_real_ylm_in_complex_ylm_cr);
        EXPECT_EQ(std::memcmp(uf.data(), ucf.data(), n * sizeof uf[0]), 0) << l;
        EXPECT_EQ(std::memcmp(ud.data(), ucd.data(), n * sizeof ud[0]), 0) << l;

        auto ucl = filled<long double>(l, ondrel_real_ylm_in_complex_ylm_cr_l);
        MpfrMatrix m(n, 64), from_l(n, 64);
        ondrel_real_ylm_in_complex_ylm_mpfr(l, m.re.data(), m.im.data(), MPFR_RNDN);
        for (size_t i = 0; i < n; ++i) {
            mpfr_set_ld(from_l.re[i], ucl[i].real(), MPFR_RNDN);  // exact at 64 bits
            mpfr_set_ld(from_l.im[i], ucl[i].imag(), MPFR_RNDN);
            EXPECT_TRUE(mpfr_equal_p(from_l.re[i], m.re[i]) || mpfr_zero_p(m.re[i])) << l << " " << i;
            EXPECT_TRUE(mpfr_equal_p(from_l.im[i], m.im[i]) || mpfr_zero_p(m.im[i])) << l << " " << i;
        }
        EXPECT_EQ(mpfr_matrix_failure(l, from_l, MPFR_RNDN), "");
    }
    auto u = filled<long double>(1, ondrel_real_ylm_in_complex_ylm_cr_l);
    EXPECT_EQ(u[2].real(), 0xb.504f333f9de6484p-4L);
}

}  // namespace
