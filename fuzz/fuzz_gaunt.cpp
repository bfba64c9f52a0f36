// Gaunt coefficient, the integral of Y(l1,m1) Y(l2,m2) Y(l3,m3): any six
// integers either evaluate or are documented as fatal; an evaluated coefficient
// is finite and the same in all four precisions.  For integer degrees and
// orders it also equals sqrt((2l1+1)(2l2+1)(2l3+1)/(4 pi)) (l1 l2 l3; 0 0 0)
// (l1 l2 l3; m1 m2 m3), and is unchanged by permuting the three harmonics or
// reversing every order.
#include "harmonics.hpp"

namespace {

void gaunt_ref(mpfr_ptr r, const int (&l)[3], const int (&m)[3], mpfr_rnd_t rnd = MPFR_RNDN) {
    gaunt_mpfr(r, l[0], m[0], l[1], m[1], l[2], m[2], rnd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::Bytes in(data, size);
    const uint8_t mode = in.u8();
    const uint8_t extra = in.u8();
    int l[3], m[3];
    // Integer degrees and orders are the meaningful ones: make most of them so.
    fuzz::decode_harmonics(in, mode, l, m);
    if (mode & 8) m[2] = fuzz::clamp_int(-(fuzz::wide(m[0]) + m[1]));

    if (!fuzz::harmonics_in_tables(gaunt_max_factorial(l[0], m[0], l[1], m[1], l[2], m[2]), l)) {
        // Beyond the bound, which is exact here, only a zero by a selection rule
        // returns; the exact check tells which.
        if (gaunt_within_limits(l[0], m[0], l[1], m[1], l[2], m[2]) == 1)
            FUZZ_CHECK(fuzz::is_positive_zero(gaunt(l[0], m[0], l[1], m[1], l[2], m[2])));
        return 0;
    }
    // Within the bound the evaluation returns, and the exact check says so.
    FUZZ_CHECK(gaunt_within_limits(l[0], m[0], l[1], m[1], l[2], m[2]) == 1);
    fuzz::maybe_release(extra);

    fuzz::Mpfr ref;
    fuzz::check_harmonic_precisions(in, ref.get(), l, m, gaunt_f, gaunt, gaunt_l, gaunt_mpfr);

    for (int k = 0; k < 3; ++k)
        if (fuzz::is_odd(l[k]) || fuzz::is_odd(m[k])) return 0;  // no meaning to check

    const int p = (mode >> 4) % 6;
    int lp[3], mp[3];
    for (int k = 0; k < 3; ++k) {
        lp[k] = l[fuzz::kPerm[p][k]];
        mp[k] = m[fuzz::kPerm[p][k]];
    }
    fuzz::Mpfr other;
    gaunt_ref(other.get(), lp, mp);
    FUZZ_CHECK(fuzz::close(ref.get(), other.get()));
    if (m[0] != INT_MIN && m[1] != INT_MIN && m[2] != INT_MIN) {
        const int neg[3] = {-m[0], -m[1], -m[2]};
        gaunt_ref(other.get(), l, neg);
        FUZZ_CHECK(fuzz::close(ref.get(), other.get()));
    }

    fuzz::Mpfr zero3j, three;
    wigner3j_mpfr(zero3j.get(), l[0], l[1], l[2], 0, 0, 0, MPFR_RNDN);
    wigner3j_mpfr(three.get(), l[0], l[1], l[2], m[0], m[1], m[2], MPFR_RNDN);
    mpfr_mul(three.get(), three.get(), zero3j.get(), MPFR_RNDN);
    if (mpfr_zero_p(three.get())) {
        FUZZ_CHECK(mpfr_zero_p(ref.get()));
    } else {
        // Both symbols nonzero: the degrees are non-negative and within the sieve.
        fuzz::Mpfr factor, pi;
        mpfr_set_ui(factor.get(), 1, MPFR_RNDN);
        for (int v : l) mpfr_mul_ui(factor.get(), factor.get(), v + 1u, MPFR_RNDN);
        mpfr_const_pi(pi.get(), MPFR_RNDN);
        mpfr_mul_2ui(pi.get(), pi.get(), 2, MPFR_RNDN);
        mpfr_div(factor.get(), factor.get(), pi.get(), MPFR_RNDN);
        mpfr_sqrt(factor.get(), factor.get(), MPFR_RNDN);
        mpfr_mul(three.get(), three.get(), factor.get(), MPFR_RNDN);
        FUZZ_CHECK(fuzz::close(ref.get(), three.get()));
    }
    return 0;
}
