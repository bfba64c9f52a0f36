// Big integers: FLINT fmpz held by value, and their conversions into the
// floating-point types, each rounded once to nearest, ties to even.
#include "internal.hpp"
#include "rounding.hpp"

#include <climits>
#include <cmath>

#include <flint/fmpz.h>

namespace {

// Sets an MPFR number from x with one rounding, reading FLINT's small or GMP form
// directly (the same value as copying x into a GMP integer first).
void set_mpfr(mpfr_ptr rop, const bigint *x, mpfr_rnd_t rnd) {
    const fmpz v = *x;
    // An fmpz is one word: either the signed value itself or a tagged pointer to a GMP integer.
    // The tag has to be tested first, since a pointer read as a value would give a meaningless
    // number.
    if (COEFF_IS_MPZ(v))
        mpfr_set_z(rop, COEFF_TO_PTR(v), rnd);
    else
        mpfr_set_si(rop, v, rnd);
}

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
// Nothing to reserve: FLINT grows a number's storage as results need it.
void bigint_reserve(bigint *, size_t) {}

int bigint_cmp(const bigint *a, const bigint *b) {
    // fmpz_cmp promises only the sign of its result, so it is reduced to exactly -1, 0 or 1.
    const int c = fmpz_cmp(a, b);
    return (c > 0) - (c < 0);
}

void bigint_add(bigint *r, const bigint *a, const bigint *b) { fmpz_add(r, a, b); }

// Leaves the magnitude in r and returns the sign apart, with +1 for a zero difference: 3 - 5 gives
// r = 2 and -1.
int bigint_sub_signed(bigint *r, const bigint *a, const bigint *b) {
    fmpz_sub(r, a, b);
    if (ondrel::is_negative(r)) {
        fmpz_neg(r, r);
        return -1;
    }
    return 1;
}

void bigint_mul(bigint *r, const bigint *a, const bigint *b) { fmpz_mul(r, a, b); }
void bigint_mul_u64(bigint *r, const bigint *a, uint64_t m) { fmpz_mul_ui(r, a, m); }
// Exact division here too: d must be nonzero and divide a, or the quotient is meaningless.
void bigint_div_u64(bigint *r, const bigint *a, uint64_t d) { fmpz_divexact_ui(r, a, d); }
void bigint_div_u64_exact(bigint *r, const bigint *a, uint64_t d) { fmpz_divexact_ui(r, a, d); }

void bigint_mul_prime_pow(bigint *x, uint64_t p, int e) {
    // An exponent of zero or less leaves x as it is; a negative one does not divide.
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
        // The shift drops the low e bits of the magnitude, which is exact when 2^e divides x. The
        // odd primes below depend on p^e dividing x.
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

namespace ondrel {

// Gathers the leading 128 bits of |z| in hi:lo with the top bit set, and folds everything below
// into sticky. z must be nonzero: d[n - 1] is read, and the leading-zero count of 0 is undefined.
Mantissa round_big_magnitude(const __mpz_struct *z, int bits) {
    const long n = z->_mp_size < 0 ? -static_cast<long>(z->_mp_size) : z->_mp_size;
    const mp_limb_t *d = z->_mp_d;
    const uint64_t top = d[n - 1];
    const uint64_t next = n >= 2 ? d[n - 2] : 0;
    const uint64_t third = n >= 3 ? d[n - 3] : 0;
    const int lz = __builtin_clzll(top);
    // lz = 0 is taken apart because a shift by 64 is undefined. With top = 1, lz is 63: hi is that
    // bit followed by the upper 63 bits of next, lo is the last bit of next followed by the upper
    // 63 of third, and the last bit of third goes to sticky.
    const uint64_t hi = lz ? (top << lz) | (next >> (64 - lz)) : top;
    const uint64_t lo = lz ? (next << lz) | (third >> (64 - lz)) : next;
    bool sticky = lz ? (third << lz) != 0 : third != 0;
    for (long i = n - 4; i >= 0 && !sticky; --i) sticky = d[i] != 0;
    // 64 * n - lz is the bit length of |z|: 3 limbs with lz = 10 give 182.
    return round_window(hi, lo, sticky, 64 * n - lz, bits);
}

}  // namespace ondrel

using ondrel::frexp_as;
using ondrel::round_as;

float bigint_to_float(const bigint *x) { return round_as<float, 24>(x); }
double bigint_to_double(const bigint *x) { return round_as<double, 53>(x); }
long double bigint_to_long_double(const bigint *x) { return round_as<long double, 64>(x); }
float bigint_frexpf(const bigint *x, int *exp) { return frexp_as<float, 24>(x, exp); }
double bigint_frexp(const bigint *x, int *exp) { return frexp_as<double, 53>(x, exp); }
long double bigint_frexpl(const bigint *x, int *exp) { return frexp_as<long double, 64>(x, exp); }

void bigint_to_mpfr(mpfr_ptr rop, const bigint *x, mpfr_rnd_t rnd) { set_mpfr(rop, x, rnd); }
