// Real Gaunt coefficient, the integral of S(l1,m1) S(l2,m2) S(l3,m3): any six
// integers either evaluate or are documented as fatal; an evaluated coefficient
// is finite, the same in all four precisions, exactly zero for an odd argument
// or a negative degree, unchanged by permuting the three harmonics, and equal
// to the expansion of each real harmonic through the real-to-complex matrix
// into complex Gaunt coefficients.
#include "harmonics.hpp"

#include <vector>

namespace {

// Degrees up to which the expansion is computed; the matrix has (2l+1)^2 entries.
constexpr int kExpandMax = 12;

// Column m of the real-to-complex matrix of degree l: the nonzero U[mu][m].
struct Column {
    int mu[2];
    fuzz::Mpfr re[2], im[2];
    int n = 0;
};

void matrix_column(int l, int m, Column &col) {
    const int dim = 2 * l + 1;
    std::vector<__mpfr_struct> re(dim * dim), im(dim * dim);
    for (int i = 0; i < dim * dim; ++i) {
        mpfr_init2(&re[i], fuzz::kRefPrec);
        mpfr_init2(&im[i], fuzz::kRefPrec);
    }
    ondrel_real_ylm_in_complex_ylm_mpfr(l, reinterpret_cast<mpfr_t *>(re.data()),
                                        reinterpret_cast<mpfr_t *>(im.data()), MPFR_RNDN);
    for (int mu = -l; mu <= l; ++mu) {
        const int i = (mu + l) * dim + (m + l);
        if (mpfr_zero_p(&re[i]) && mpfr_zero_p(&im[i])) continue;
        FUZZ_CHECK(col.n < 2);
        col.mu[col.n] = mu;
        mpfr_set(col.re[col.n].get(), &re[i], MPFR_RNDN);
        mpfr_set(col.im[col.n].get(), &im[i], MPFR_RNDN);
        ++col.n;
    }
    for (int i = 0; i < dim * dim; ++i) {
        mpfr_clear(&re[i]);
        mpfr_clear(&im[i]);
    }
}

// R from its expansion: sum over the nonzero entries of three columns of
// U1[mu1][m1] U2[mu2][m2] U3[mu3][m3] G(l1 mu1, l2 mu2, l3 mu3).
void check_expansion(mpfr_srcptr r, const int (&l)[3], const int (&m)[3]) {
    Column col[3];
    for (int k = 0; k < 3; ++k) matrix_column(l[k] / 2, m[k] / 2, col[k]);
    fuzz::Mpfr sum_re, sum_im, scale, g, pr, pi, tr, ti, mag;
    mpfr_set_zero(sum_re.get(), 1);
    mpfr_set_zero(sum_im.get(), 1);
    mpfr_set_zero(scale.get(), 1);
    for (int a = 0; a < col[0].n; ++a)
        for (int b = 0; b < col[1].n; ++b)
            for (int c = 0; c < col[2].n; ++c) {
                gaunt_mpfr(g.get(), l[0], 2 * col[0].mu[a], l[1], 2 * col[1].mu[b], l[2],
                           2 * col[2].mu[c], MPFR_RNDN);
                // (pr + i pi) := U1 U2, then times U3.
                mpfr_set(pr.get(), col[0].re[a].get(), MPFR_RNDN);
                mpfr_set(pi.get(), col[0].im[a].get(), MPFR_RNDN);
                for (const auto *u : {&col[1], &col[2]}) {
                    const int j = u == &col[1] ? b : c;
                    mpfr_mul(tr.get(), pr.get(), u->re[j].get(), MPFR_RNDN);
                    mpfr_mul(ti.get(), pi.get(), u->im[j].get(), MPFR_RNDN);
                    mpfr_sub(tr.get(), tr.get(), ti.get(), MPFR_RNDN);
                    mpfr_mul(ti.get(), pr.get(), u->im[j].get(), MPFR_RNDN);
                    mpfr_fma(ti.get(), pi.get(), u->re[j].get(), ti.get(), MPFR_RNDN);
                    mpfr_set(pr.get(), tr.get(), MPFR_RNDN);
                    mpfr_set(pi.get(), ti.get(), MPFR_RNDN);
                }
                mpfr_fma(sum_re.get(), pr.get(), g.get(), sum_re.get(), MPFR_RNDN);
                mpfr_fma(sum_im.get(), pi.get(), g.get(), sum_im.get(), MPFR_RNDN);
                mpfr_abs(mag.get(), g.get(), MPFR_RNDN);
                mpfr_add(scale.get(), scale.get(), mag.get(), MPFR_RNDN);
            }
    // Terms cancel, so judge the error against the size of the terms.
    mpfr_mul_2si(scale.get(), scale.get(), -(fuzz::kRefPrec - 16), MPFR_RNDN);
    mpfr_sub(sum_re.get(), sum_re.get(), r, MPFR_RNDN);
    FUZZ_CHECK(mpfr_cmpabs(sum_re.get(), scale.get()) <= 0);
    FUZZ_CHECK(mpfr_cmpabs(sum_im.get(), scale.get()) <= 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::Bytes in(data, size);
    const uint8_t mode = in.u8();
    const uint8_t extra = in.u8();
    int l[3], m[3];
    fuzz::decode_harmonics(in, mode, l, m, /*even_l3=*/true);

    if (!fuzz::harmonics_in_tables(
            gaunt_real_max_factorial(l[0], m[0], l[1], m[1], l[2], m[2]), l)) {
        // Beyond the bound, which is exact here, only a zero by a selection rule
        // returns; the exact check tells which.
        if (gaunt_real_within_limits(l[0], m[0], l[1], m[1], l[2], m[2]) == 1)
            FUZZ_CHECK(fuzz::is_positive_zero(gaunt_real(l[0], m[0], l[1], m[1], l[2], m[2])));
        return 0;
    }
    // Within the bound the evaluation returns, and the exact check says so.
    FUZZ_CHECK(gaunt_real_within_limits(l[0], m[0], l[1], m[1], l[2], m[2]) == 1);
    fuzz::maybe_release(extra);

    fuzz::Mpfr ref;
    fuzz::check_harmonic_precisions(in, ref.get(), l, m, gaunt_real_f, gaunt_real, gaunt_real_l,
                                    gaunt_real_mpfr);

    bool meaningful = true;
    for (int k = 0; k < 3; ++k)
        if (fuzz::is_odd(l[k]) || fuzz::is_odd(m[k]) || l[k] < 0) meaningful = false;
    if (!meaningful) {
        FUZZ_CHECK(mpfr_zero_p(ref.get()));
        return 0;
    }

    const int p = (mode >> 3) % 6;
    fuzz::Mpfr other;
    const int *perm = fuzz::kPerm[p];
    gaunt_real_mpfr(other.get(), l[perm[0]], m[perm[0]], l[perm[1]], m[perm[1]], l[perm[2]],
                    m[perm[2]], MPFR_RNDN);
    FUZZ_CHECK(fuzz::close(ref.get(), other.get()));

    bool small = true;
    for (int k = 0; k < 3; ++k)
        if (l[k] > 2 * kExpandMax || std::abs(fuzz::wide(m[k])) > l[k]) small = false;
    if (small) check_expansion(ref.get(), l, m);
    return 0;
}
