// Clebsch-Gordan coefficient <j1 m1 j2 m2 | J M>: any six integers either
// evaluate or are documented as fatal; an evaluated coefficient is finite, at
// most 1 in magnitude, the same in all four precisions, equal to
// (-1)^(j1-j2+M) sqrt(2J+1) (j1 j2 J; m1 m2 -M), and multiplied by
// (-1)^(j1+j2-J) when the two coupled momenta trade places.
#include "fuzz_common.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::Bytes in(data, size);
    const uint8_t mode = in.u8();
    const uint8_t extra = in.u8();
    int j1 = fuzz::decode_tj(in, 2000), m1 = fuzz::decode_tj(in, 2000),
        j2 = fuzz::decode_tj(in, 2000), m2 = fuzz::decode_tj(in, 2000),
        J = fuzz::decode_tj(in, 2000), M = fuzz::decode_tj(in, 2000);
    if (mode & 1) J = fuzz::triangle_pick(in, j1, j2, J);
    if (mode & 2) {
        m1 = fuzz::projection_pick(in, j1, m1);
        m2 = fuzz::projection_pick(in, j2, m2);
    }
    if (mode & 4) M = fuzz::clamp_int(fuzz::wide(m1) + m2);

    const int mf = clebsch_gordan_max_factorial(j1, m1, j2, m2, J, M);
    if (!fuzz::factorials_in_range(mf)) {
        // Beyond the bound, which is exact here, only a zero by a selection rule
        // returns; the exact check tells which.
        if (clebsch_gordan_within_limits(j1, m1, j2, m2, J, M) == 1)
            FUZZ_CHECK(fuzz::is_positive_zero(clebsch_gordan(j1, m1, j2, m2, J, M)));
        return 0;
    }
    // Within the bound the evaluation returns, and the exact check says so.
    FUZZ_CHECK(clebsch_gordan_within_limits(j1, m1, j2, m2, J, M) == 1);
    fuzz::maybe_release(extra);

    fuzz::Mpfr ref;
    fuzz::check_precisions(
        in, ref.get(), [&] { return clebsch_gordan_f(j1, m1, j2, m2, J, M); },
        [&] { return clebsch_gordan(j1, m1, j2, m2, J, M); },
        [&] { return clebsch_gordan_l(j1, m1, j2, m2, J, M); },
        [&](mpfr_ptr r, mpfr_rnd_t rnd) { clebsch_gordan_mpfr(r, j1, m1, j2, m2, J, M, rnd); });
    FUZZ_CHECK(fuzz::at_most_one(ref.get()));

    if (M != INT_MIN) {
        FUZZ_CHECK(mf == wigner3j_max_factorial(j1, j2, J, m1, m2, -M));
        fuzz::Mpfr three;
        wigner3j_mpfr(three.get(), j1, j2, J, m1, m2, -M, MPFR_RNDN);
        if (mpfr_zero_p(three.get())) {
            FUZZ_CHECK(mpfr_zero_p(ref.get()));
        } else {
            // A nonzero symbol has J >= 0.
            fuzz::Mpfr root;
            mpfr_sqrt_ui(root.get(), J + 1u, MPFR_RNDN);
            mpfr_mul(three.get(), three.get(), root.get(), MPFR_RNDN);
            if (fuzz::is_odd((fuzz::wide(j1) - j2 + M) / 2)) mpfr_neg(three.get(), three.get(), MPFR_RNDN);
            FUZZ_CHECK(fuzz::close(ref.get(), three.get()));
        }
    }

    fuzz::Mpfr swapped;
    clebsch_gordan_mpfr(swapped.get(), j2, m2, j1, m1, J, M, MPFR_RNDN);
    if (fuzz::is_odd((fuzz::wide(j1) + j2 - J) / 2)) mpfr_neg(swapped.get(), swapped.get(), MPFR_RNDN);
    FUZZ_CHECK(fuzz::close(ref.get(), swapped.get()));
    return 0;
}
