// The conversions under every family: big integers rounded once to float,
// double and long double (and split into significand and exponent) exactly as
// MPFR rounds them to nearest, ties to even; and an exact record of arbitrary
// big integers converted into the four precisions within a few units in the
// last place of its value.  The integers are built to sit on rounding
// boundaries: runs of ones, exact ties, a lone sticky bit far below the top.
#include "fuzz_common.hpp"

#include <cfloat>

namespace {

// A non-negative integer of up to max_bits bits, shaped by the bytes.
void decode_bigint(fuzz::Bytes &in, fmpz *x, int max_bits) {
    const int bits = 1 + in.u16() % max_bits;
    fmpz_zero(x);
    switch (in.u8() % 5) {
    case 0:  // random limbs
        for (int b = 0; b < bits; b += 8) {
            fmpz_mul_2exp(x, x, 8);
            fmpz_add_ui(x, x, in.u8());
        }
        break;
    case 1: {  // 1, a run of ones, zeros, and perhaps one sticky bit far below
        const int run = in.u16() % bits;
        fmpz_setbit(x, bits - 1);
        for (int i = 1; i <= run; ++i) fmpz_setbit(x, bits - 1 - i);
        if (in.u8() & 1) fmpz_setbit(x, in.u16() % bits);
        break;
    }
    case 2: {  // an exact tie at 24, 53 or 64 bits, or just above or below it
        static constexpr int kPrec[] = {24, 53, 64};
        const int p = kPrec[in.u8() % 3];
        const int top = std::max(bits, p + 1) - 1;
        fmpz_setbit(x, top);
        if (in.u8() & 1) fmpz_setbit(x, top - p + 1);  // odd significand: ties round up
        fmpz_setbit(x, top - p);                       // the half
        if (top - p > 0 && (in.u8() & 1)) fmpz_setbit(x, in.u16() % (top - p));
        if (in.u8() & 1) fmpz_sub_ui(x, x, 1);
        break;
    }
    case 3:  // 2^k plus or minus a small number
        fmpz_setbit(x, bits - 1);
        if (in.u8() & 1)
            fmpz_add_ui(x, x, in.u8());
        else if (bits > 8)
            fmpz_sub_ui(x, x, in.u8());
        break;
    default:  // a word
        fmpz_set_ui(x, static_cast<ulong>(in.u32()) << (in.u8() % 33));
        break;
    }
}

template <typename T> void set_nearest(T *out, mpfr_srcptr v);
template <> void set_nearest(float *out, mpfr_srcptr v) { *out = mpfr_get_flt(v, MPFR_RNDN); }
template <> void set_nearest(double *out, mpfr_srcptr v) { *out = mpfr_get_d(v, MPFR_RNDN); }
template <> void set_nearest(long double *out, mpfr_srcptr v) { *out = mpfr_get_ld(v, MPFR_RNDN); }

template <typename T> bool same(T a, T b) {
    return a == b && std::signbit(a) == std::signbit(b);
}

// x rounded once to T and split into significand and exponent, against MPFR.
template <typename T>
void check_rounding(const fmpz *x, T (*to)(const bigint *), T (*split)(const bigint *, int *)) {
    constexpr int digits = std::numeric_limits<T>::digits;
    mpz_t z;
    mpz_init(z);
    fmpz_get_mpz(z, x);
    fuzz::Mpfr exact(std::max<mpfr_prec_t>(64, fmpz_bits(x) + 1)), rounded(digits);
    mpfr_set_z(exact.get(), z, MPFR_RNDN);
    mpz_clear(z);
    T expect;
    set_nearest(&expect, exact.get());
    FUZZ_CHECK(same(to(x), expect));

    int e = 0;
    const T m = split(x, &e);
    if (fmpz_is_zero(x)) {
        FUZZ_CHECK(m == 0 && e == 0);
        return;
    }
    mpfr_set(rounded.get(), exact.get(), MPFR_RNDN);
    FUZZ_CHECK(std::fabs(m) >= T(0.5) && std::fabs(m) < T(1));
    FUZZ_CHECK(e == mpfr_get_exp(rounded.get()));
    mpfr_mul_2si(rounded.get(), rounded.get(), -e, MPFR_RNDN);
    T expect_m;
    set_nearest(&expect_m, rounded.get());
    FUZZ_CHECK(same(m, expect_m));
}

template <typename T> bool beyond_range(mpfr_srcptr ref) {
    // Within a few ulps of overflow the conversion may land on either side.
    return mpfr_get_exp(ref) >= std::numeric_limits<T>::max_exponent;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::Bytes in(data, size);
    const uint8_t mode = in.u8();

    fuzz::Fmpz x;
    decode_bigint(in, x.get(), 4000);
    if (mode & 1) fmpz_neg(x.get(), x.get());
    check_rounding<float>(x.get(), bigint_to_float, bigint_frexpf);
    check_rounding<double>(x.get(), bigint_to_double, bigint_frexp);
    check_rounding<long double>(x.get(), bigint_to_long_double, bigint_frexpl);

    // A record: sum >= 0, the four other integers >= 1.
    fuzz::Exact rec;
    ondrel_exact *e = rec.get();
    decode_bigint(in, &e->sum, 1500);
    for (fmpz *f : {&e->num, &e->den, &e->root_num, &e->root_den}) {
        decode_bigint(in, f, 1500);
        if (fmpz_is_zero(f)) fmpz_one(f);
    }
    e->sum_sign = (mode & 2) ? -1 : 1;
    e->phase = (mode & 4) ? -1 : 1;
    e->is_zero = (mode & 0x38) == 0x38;  // now and then marked zero

    // The exact value, at a precision far above every target's.
    fuzz::Mpfr ref(300), t(300), u(300);
    if (e->is_zero || fmpz_is_zero(&e->sum)) {
        mpfr_set_zero(ref.get(), 1);
    } else {
        auto set = [](mpfr_ptr r, const fmpz *v) {
            mpz_t z;
            mpz_init(z);
            fmpz_get_mpz(z, v);
            mpfr_set_z(r, z, MPFR_RNDN);
            mpz_clear(z);
        };
        set(ref.get(), &e->sum);
        set(t.get(), &e->num);
        mpfr_mul(ref.get(), ref.get(), t.get(), MPFR_RNDN);
        set(t.get(), &e->den);
        mpfr_div(ref.get(), ref.get(), t.get(), MPFR_RNDN);
        set(t.get(), &e->root_num);
        set(u.get(), &e->root_den);
        mpfr_div(t.get(), t.get(), u.get(), MPFR_RNDN);
        mpfr_sqrt(t.get(), t.get(), MPFR_RNDN);
        mpfr_mul(ref.get(), ref.get(), t.get(), MPFR_RNDN);
        if (e->sum_sign * e->phase < 0) mpfr_neg(ref.get(), ref.get(), MPFR_RNDN);
    }

    const float vf = ondrel_exact_to_float(e);
    const double vd = ondrel_exact_to_double(e);
    const long double vl = ondrel_exact_to_long_double(e);
    if (!beyond_range<float>(ref.get())) FUZZ_CHECK(fuzz::agrees(vf, ref.get()));
    if (!beyond_range<double>(ref.get())) FUZZ_CHECK(fuzz::agrees(vd, ref.get()));
    if (!beyond_range<long double>(ref.get())) FUZZ_CHECK(fuzz::agrees(vl, ref.get()));
    if (mpfr_zero_p(ref.get())) FUZZ_CHECK(!std::signbit(vf) && !std::signbit(vd) && !std::signbit(vl));

    // MPFR at a precision of the caller's: a handful of roundings of that precision.
    const mpfr_prec_t prec = 2 + in.u8();
    fuzz::Mpfr got(prec), diff(400), bound(64);
    ondrel_exact_to_mpfr(got.get(), e, MPFR_RNDN);
    if (mpfr_zero_p(ref.get())) {
        FUZZ_CHECK(mpfr_zero_p(got.get()) && !mpfr_signbit(got.get()));
    } else {
        FUZZ_CHECK(mpfr_number_p(got.get()));
        mpfr_sub(diff.get(), got.get(), ref.get(), MPFR_RNDN);
        mpfr_abs(diff.get(), diff.get(), MPFR_RNDN);
        mpfr_set_ui(bound.get(), 8, MPFR_RNDN);
        mpfr_mul_2si(bound.get(), bound.get(), mpfr_get_exp(ref.get()) - prec, MPFR_RNDN);
        FUZZ_CHECK(mpfr_lessequal_p(diff.get(), bound.get()));
    }
    e->is_zero = 0;  // so that the record's integers are released
    return 0;
}
