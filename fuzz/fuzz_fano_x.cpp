// Fano X coefficient: sqrt((2j3+1)(2j6+1)(2j7+1)(2j8+1)) times the 9j symbol.
// Any nine integers either evaluate or are documented as fatal; an evaluated
// coefficient is finite, at most 1 in magnitude (an element of an orthogonal
// recoupling matrix), the same in all four precisions, equal to the 9j symbol
// times its factor, and unchanged by transposition.
#include "fuzz_common.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::Bytes in(data, size);
    const uint8_t mode = in.u8();
    const uint8_t extra = in.u8();
    int t[9];
    fuzz::decode_ninej(in, mode & 1, t);

    const int mf = fano_x_max_factorial(t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8]);
    FUZZ_CHECK(mf == wigner9j_max_factorial(t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8]));
    if (!fuzz::factorials_in_range(mf)) return 0;
    // Within the bound the evaluation returns, and the exact check says so.
    FUZZ_CHECK(fano_x_within_limits(t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8]) == 1);
    fuzz::maybe_release(extra);

    fuzz::Mpfr ref;
    fuzz::check_precisions(
        in, ref.get(), [&] { return fano_x_f(t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8]); },
        [&] { return fano_x(t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8]); },
        [&] { return fano_x_l(t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8]); },
        [&](mpfr_ptr r, mpfr_rnd_t rnd) {
            fano_x_mpfr(r, t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8], rnd);
        });
    FUZZ_CHECK(fuzz::at_most_one(ref.get()));

    fuzz::Mpfr nine;
    wigner9j_mpfr(nine.get(), t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8], MPFR_RNDN);
    if (mpfr_zero_p(nine.get())) {
        FUZZ_CHECK(mpfr_zero_p(ref.get()));
    } else {
        // A nonzero symbol has every momentum non-negative and within the table.
        fuzz::Mpfr factor;
        mpfr_set_ui(factor.get(), 1, MPFR_RNDN);
        for (int k : {2, 5, 6, 7}) mpfr_mul_ui(factor.get(), factor.get(), t[k] + 1u, MPFR_RNDN);
        mpfr_sqrt(factor.get(), factor.get(), MPFR_RNDN);
        mpfr_mul(nine.get(), nine.get(), factor.get(), MPFR_RNDN);
        FUZZ_CHECK(fuzz::close(ref.get(), nine.get()));
    }

    fuzz::Mpfr transposed;
    fano_x_mpfr(transposed.get(), t[0], t[3], t[6], t[1], t[4], t[7], t[2], t[5], t[8], MPFR_RNDN);
    FUZZ_CHECK(fuzz::close(ref.get(), transposed.get()));
    return 0;
}
