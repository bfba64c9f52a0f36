// Big integers: FLINT fmpz held by value, and their conversions into the
// floating-point types through MPFR, each rounded once to nearest, ties to even.
#include "internal.hpp"

#include <flint/fmpz.h>

namespace {

// Sets an MPFR number from x with one rounding, reading FLINT's small or GMP form
// directly (the same value as copying x into a GMP integer first).
void set_mpfr(mpfr_ptr rop, const bigint *x, mpfr_rnd_t rnd) {
    const fmpz v = *x;
    if (COEFF_IS_MPZ(v))
        mpfr_set_z(rop, COEFF_TO_PTR(v), rnd);
    else
        mpfr_set_si(rop, v, rnd);
}

// x rounded once to `bits` significant bits, held in an MPFR number of that precision.
struct Rounded {
    mpfr_t value;
    Rounded(const bigint *x, mpfr_prec_t bits) {
        mpfr_init2(value, bits);
        set_mpfr(value, x, MPFR_RNDN);
    }
    ~Rounded() { mpfr_clear(value); }
};

}  // namespace

void bigint_init(bigint *x) { fmpz_init(x); }
void bigint_free(bigint *x) { fmpz_clear(x); }
void bigint_set_zero(bigint *x) { fmpz_zero(x); }
int bigint_is_zero(const bigint *x) { return fmpz_is_zero(x); }
void bigint_copy(bigint *dst, const bigint *src) { fmpz_set(dst, src); }
void bigint_set_u64(bigint *x, uint64_t v) {
    static_assert(sizeof(ulong) == sizeof(uint64_t), "FLINT words are 64 bits");
    fmpz_set_ui(x, v);
}
void bigint_reserve(bigint *, size_t) {}

int bigint_cmp(const bigint *a, const bigint *b) {
    const int c = fmpz_cmp(a, b);
    return (c > 0) - (c < 0);
}

void bigint_add(bigint *r, const bigint *a, const bigint *b) { fmpz_add(r, a, b); }

int bigint_sub_signed(bigint *r, const bigint *a, const bigint *b) {
    fmpz_sub(r, a, b);
    if (fmpz_sgn(r) < 0) {
        fmpz_neg(r, r);
        return -1;
    }
    return 1;
}

void bigint_mul(bigint *r, const bigint *a, const bigint *b) { fmpz_mul(r, a, b); }
void bigint_mul_u64(bigint *r, const bigint *a, uint64_t m) { fmpz_mul_ui(r, a, m); }
void bigint_div_u64(bigint *r, const bigint *a, uint64_t d) { fmpz_divexact_ui(r, a, d); }
void bigint_div_u64_exact(bigint *r, const bigint *a, uint64_t d) { fmpz_divexact_ui(r, a, d); }

void bigint_mul_prime_pow(bigint *x, uint64_t p, int e) {
    if (e <= 0) return;
    if (p == 2) {
        fmpz_mul_2exp(x, x, static_cast<ulong>(e));
        return;
    }
    fmpz_t t;
    fmpz_init(t);
    fmpz_set_ui(t, p);
    fmpz_pow_ui(t, t, static_cast<ulong>(e));
    fmpz_mul(x, x, t);
    fmpz_clear(t);
}

void bigint_div_prime_pow(bigint *x, uint64_t p, int e) {
    if (e <= 0) return;
    if (p == 2) {
        fmpz_tdiv_q_2exp(x, x, static_cast<ulong>(e));
        return;
    }
    fmpz_t t;
    fmpz_init(t);
    fmpz_set_ui(t, p);
    fmpz_pow_ui(t, t, static_cast<ulong>(e));
    fmpz_divexact(x, x, t);
    fmpz_clear(t);
}

void bigint_ws_init(bigint_ws *ws) {
    for (bigint &s : ws->slot) fmpz_init(&s);
}
void bigint_ws_free(bigint_ws *ws) {
    for (bigint &s : ws->slot) fmpz_clear(&s);
}
void bigint_ws_reserve(bigint_ws *, size_t) {}
void bigint_mul_ws(bigint *r, const bigint *a, const bigint *b, bigint_ws *) { fmpz_mul(r, a, b); }
void bigint_mul_prime_pow_ws(bigint *x, uint64_t p, int e, bigint_ws *) {
    bigint_mul_prime_pow(x, p, e);
}
int bigint_words_for_factorial(int) { return 4; }

uint64_t bigint_bit_length(const bigint *x) { return fmpz_bits(x); }

float bigint_to_float(const bigint *x) {
    if (fmpz_is_zero(x)) return 0.0f;
    Rounded r(x, 24);
    return mpfr_get_flt(r.value, MPFR_RNDN);
}

double bigint_to_double(const bigint *x) {
    if (fmpz_is_zero(x)) return 0.0;
    Rounded r(x, 53);
    return mpfr_get_d(r.value, MPFR_RNDN);
}

long double bigint_to_long_double(const bigint *x) {
    if (fmpz_is_zero(x)) return 0.0L;
    Rounded r(x, 64);
    return mpfr_get_ld(r.value, MPFR_RNDN);
}

float bigint_frexpf(const bigint *x, int *exp) {
    if (fmpz_is_zero(x)) {
        *exp = 0;
        return 0.0f;
    }
    Rounded r(x, 24);
    long e = 0;
    // The 24-bit mantissa is exact in a double and again in a float.
    const double m = mpfr_get_d_2exp(&e, r.value, MPFR_RNDN);
    *exp = static_cast<int>(e);
    return static_cast<float>(m);
}

double bigint_frexp(const bigint *x, int *exp) {
    if (fmpz_is_zero(x)) {
        *exp = 0;
        return 0.0;
    }
    Rounded r(x, 53);
    long e = 0;
    const double m = mpfr_get_d_2exp(&e, r.value, MPFR_RNDN);
    *exp = static_cast<int>(e);
    return m;
}

long double bigint_frexpl(const bigint *x, int *exp) {
    if (fmpz_is_zero(x)) {
        *exp = 0;
        return 0.0L;
    }
    Rounded r(x, 64);
    long e = 0;
    const long double m = mpfr_get_ld_2exp(&e, r.value, MPFR_RNDN);
    *exp = static_cast<int>(e);
    return m;
}

void bigint_to_mpfr(mpfr_ptr rop, const bigint *x, mpfr_rnd_t rnd) { set_mpfr(rop, x, rnd); }
