// The correctly rounded conversions of an exact record, each result decided by
// exact integer comparisons of squares (tests/support/correct_rounding.hpp):
// records of arbitrary integers, and records built to sit next to a rounding
// boundary of some precision (a square root a hair above or below a midpoint or
// a representable number), at the ends of the exponent ranges too; in float,
// double, long double and MPFR at a precision and mode from the bytes (for half of
// the records next to a boundary, about that boundary's precision).
#include "fuzz_common.hpp"

#include "../tests/support/correct_rounding.hpp"

namespace {

// A positive integer of up to max_bits bits, shaped by the bytes.
void decode_integer(fuzz::Bytes &in, fmpz *x, int max_bits) {
    const int bits = 1 + in.u16() % max_bits;
    fmpz_zero(x);
    switch (in.u8() % 3) {
    case 0:  // random bytes
        for (int b = 0; b < bits; b += 8) {
            fmpz_mul_2exp(x, x, 8);
            fmpz_add_ui(x, x, in.u8());
        }
        break;
    case 1:  // 2^k plus or minus a small number
        fmpz_setbit(x, bits - 1);
        if (in.u8() & 1)
            fmpz_add_ui(x, x, in.u8());
        else if (bits > 8)
            fmpz_sub_ui(x, x, in.u8());
        break;
    default:  // a word
        fmpz_set_ui(x, in.u32());
        break;
    }
    if (fmpz_is_zero(x)) fmpz_one(x);
}

// root_num / root_den = (m^2 + d) / 2^(2k) for an m of p + 1 or p bits, so that
// the value lies next to a midpoint (m odd at p + 1 bits) or a representable
// number (m at p bits) of precision p, scaled by a power of two from the bytes;
// returns p.
int decode_near_boundary(fuzz::Bytes &in, ondrel_exact *e) {
    static constexpr int kPrec[] = {24, 53, 64, 113, 200, 227, 256, 290};
    const int p = kPrec[in.u8() % 8] + (in.u8() & 1);
    fmpz_t m;
    fmpz_init(m);
    fmpz_one(m);
    fmpz_mul_2exp(m, m, static_cast<ulong>(p));
    for (int i = 0; i < 4; ++i) fmpz_setbit(m, in.u16() % p);
    fmpz_setbit(m, 0);
    fmpz_mul(&e->root_num, m, m);
    const int d = static_cast<int>(in.u8() % 7) - 3;
    fmpz_add_si(&e->root_num, &e->root_num, d);
    if (fmpz_sgn(&e->root_num) <= 0) fmpz_one(&e->root_num);
    fmpz_one(&e->root_den);
    fmpz_mul_2exp(&e->root_den, &e->root_den, static_cast<ulong>(2 * p));
    fmpz_one(&e->sum);
    fmpz_one(&e->num);
    fmpz_one(&e->den);
    // 2^s in num or den: near the subnormal and overflow thresholds as well.
    const int s = static_cast<int>(in.u16() % 16500);
    fmpz *scaled = (in.u8() & 1) ? &e->num : &e->den;
    fmpz_mul_2exp(scaled, scaled, static_cast<ulong>(s));
    // The same value with a common factor, so that no part fits a word.
    if (in.u8() & 1) {
        fmpz_t c;
        fmpz_init(c);
        decode_integer(in, c, 600);
        fmpz_mul(&e->num, &e->num, c);
        fmpz_mul(&e->den, &e->den, c);
        fmpz_clear(c);
    }
    fmpz_clear(m);
    return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::Bytes in(data, size);
    const uint8_t mode = in.u8();
    fuzz::Exact rec;
    ondrel_exact *e = rec.get();
    int boundary_prec = 0;
    if (mode & 8) {
        boundary_prec = decode_near_boundary(in, e);
    } else {
        for (fmpz *f : {&e->sum, &e->num, &e->den, &e->root_num, &e->root_den})
            decode_integer(in, f, 1200);
    }
    e->sum_sign = (mode & 2) ? -1 : 1;
    e->phase = (mode & 4) ? -1 : 1;
    e->is_zero = (mode & 0x70) == 0x70;  // now and then marked zero

    const support::Root v(*e);
    FUZZ_CHECK(support::nearest_failure(v, ondrel_exact_to_float_cr(e)).empty());
    FUZZ_CHECK(support::nearest_failure(v, ondrel_exact_to_double_cr(e)).empty());
    FUZZ_CHECK(support::nearest_failure(v, ondrel_exact_to_long_double_cr(e)).empty());

    static constexpr mpfr_rnd_t kModes[] = {MPFR_RNDN, MPFR_RNDZ, MPFR_RNDU,
                                            MPFR_RNDD, MPFR_RNDA, MPFR_RNDF};
    const mpfr_rnd_t rnd = kModes[in.u8() % 6];
    // Half the records built next to a boundary at p bits are rounded at p - 1, p or
    // p + 1 bits, the others (and all the rest) at a precision from the bytes.
    const int choice = in.u8();
    const mpfr_prec_t prec = boundary_prec && (choice & 1) ? boundary_prec - 1 + (choice >> 1) % 3
                                                         : 1 + in.u16() % 1400;
    fuzz::Mpfr r(prec);
    const int t = ondrel_exact_to_mpfr_cr(r.get(), e, rnd);
    FUZZ_CHECK(support::mpfr_failure(v, r.get(), t, rnd).empty());
    e->is_zero = 0;  // so that the record's integers are released
    return 0;
}
