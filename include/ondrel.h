/* ondrel: exact angular-momentum coupling coefficients.
 *
 * Every coefficient is computed exactly, as sign x big integer x rational x
 * sqrt(rational), from prime factorizations of factorials, and converted once
 * into float, double, long double or an MPFR number.
 *
 * Angular momenta and projections are passed as two-j integers: tj = 2j,
 * tm = 2m, so half-integers are exact.  Arguments that break a selection rule
 * give zero.  Working memory is per thread; see ondrel_thread_cleanup().
 *
 * Limits stop the process: a family function (wigner3j ... gaunt_real and
 * wigner_d_half_pi, in every precision) whose factorials would pass
 * MAX_FACTORIAL_ARG, or whose Gaunt degrees 2l + 1 would pass PRIME_SIEVE_LIMIT,
 * writes its limit message on standard error and aborts; so does exhausted
 * memory.  X_within_limits(args) tells beforehand, exactly and cheaply, whether
 * X(args) would stop: call it first on arguments that come from outside.  The
 * series and matrix functions return -1 instead of stopping.
 *
 * Precision: the plain entry points (X_f, X, X_l, X_mpfr) convert the exact
 * value by a fixed sequence of roundings and may be a few ulps away from the
 * nearest value; the _cr ones (X_cr_f, X_cr, X_cr_l, X_cr_mpfr) are correctly
 * rounded, rounded once from the exact value.
 */
#ifndef ONDREL_H
#define ONDREL_H

/* The version of this header; ondrel_version() gives that of the library
 * actually loaded, which may differ. */
#define ONDREL_VERSION_MAJOR 0
#define ONDREL_VERSION_MINOR 1
#define ONDREL_VERSION_PATCH 0

#include <stddef.h>
#include <stdint.h>
#include <stdio.h> /* before mpfr.h, which then declares its FILE functions */
#include <gmp.h>
#include <mpfr.h>
#include <flint/fmpz.h>

/* Complex entries of the harmonic matrix: C99 complex in C, std::complex in C++,
 * which have the same layout (real part, then imaginary part). */
#ifdef __cplusplus
#include <complex>
#define ONDREL_COMPLEX(T) std::complex<T>
#else
#define ONDREL_COMPLEX(T) T _Complex
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Everything declared below is the exported interface of libondrel, which is
 * otherwise built with hidden visibility. */
#if defined(__GNUC__)
#pragma GCC visibility push(default)
#endif

/* The library's version, "MAJOR.MINOR.PATCH", fixed when it was built; never null. */
const char *ondrel_version(void);

/* ---------------------------------------------------------------------- */
/* Allocation and fatal errors                                             */
/* ---------------------------------------------------------------------- */

/* malloc that never returns null: on failure prints the out-of-memory line and aborts. */
void *xmalloc(size_t size);
/* calloc that never returns null; the printed size is count * size. */
void *xcalloc(size_t count, size_t size);
/* realloc that never returns null; ptr may be null. */
void *xrealloc(void *ptr, size_t size);
/* Arms the process-wide failure countdown: n >= 0 makes allocation n + 1 fail, n < 0 disarms. */
void xalloc_set_test_failure_countdown(int64_t n);

/* ---------------------------------------------------------------------- */
/* Big integers (FLINT fmpz held by value; the zero word is the value 0)   */
/* ---------------------------------------------------------------------- */

typedef fmpz bigint;

/* Four scratch big integers; no operation of the library reads them. */
typedef struct {
    bigint slot[4];
} bigint_ws;

/* Sets x = 0 without allocating. */
void bigint_init(bigint *x);
/* Releases the storage of x; x must be initialised again before use. */
void bigint_free(bigint *x);
/* Releases the storage of x and leaves the valid value 0. */
void bigint_set_zero(bigint *x);
/* Returns 1 if x = 0, else 0. */
int bigint_is_zero(const bigint *x);
/* dst = src. */
void bigint_copy(bigint *dst, const bigint *src);
/* x = v, exactly for every unsigned 64-bit v. */
void bigint_set_u64(bigint *x, uint64_t v);
/* Does nothing: storage grows on demand. */
void bigint_reserve(bigint *x, size_t words);
/* Returns -1, 0 or +1, the sign of a - b. */
int bigint_cmp(const bigint *a, const bigint *b);
/* r = a + b. */
void bigint_add(bigint *r, const bigint *a, const bigint *b);
/* r = |a - b|; returns +1 when a >= b, -1 when a < b. */
int bigint_sub_signed(bigint *r, const bigint *a, const bigint *b);
/* r = a * b. */
void bigint_mul(bigint *r, const bigint *a, const bigint *b);
/* r = a * m. */
void bigint_mul_u64(bigint *r, const bigint *a, uint64_t m);
/* r = a / d; d must divide a exactly. */
void bigint_div_u64(bigint *r, const bigint *a, uint64_t d);
/* r = a / d; d must divide a exactly (same operation as bigint_div_u64). */
void bigint_div_u64_exact(bigint *r, const bigint *a, uint64_t d);
/* x = x * p^e; nothing when e <= 0; a shift when p = 2. */
void bigint_mul_prime_pow(bigint *x, uint64_t p, int e);
/* x = x / p^e; nothing when e <= 0; truncating shift when p = 2, else exact division. */
void bigint_div_prime_pow(bigint *x, uint64_t p, int e);
/* Sets all four slots of ws to 0. */
void bigint_ws_init(bigint_ws *ws);
/* Releases all four slots of ws. */
void bigint_ws_free(bigint_ws *ws);
/* Does nothing: storage grows on demand. */
void bigint_ws_reserve(bigint_ws *ws, size_t words);
/* r = a * b; ws is not consulted. */
void bigint_mul_ws(bigint *r, const bigint *a, const bigint *b, bigint_ws *ws);
/* x = x * p^e as bigint_mul_prime_pow; ws is not consulted. */
void bigint_mul_prime_pow_ws(bigint *x, uint64_t p, int e, bigint_ws *ws);
/* Returns 4: storage is sized by FLINT, so no estimate is needed. */
int bigint_words_for_factorial(int n);
/* Number of bits of |x|; 0 for x = 0. */
uint64_t bigint_bit_length(const bigint *x);
/* x rounded once to the nearest float, ties to even. */
float bigint_to_float(const bigint *x);
/* x rounded once to the nearest double, ties to even. */
double bigint_to_double(const bigint *x);
/* x rounded once to the nearest long double, ties to even. */
long double bigint_to_long_double(const bigint *x);
/* Mantissa in [1/2, 1) of x rounded to 24 bits, with *exp such that x ~ m * 2^exp. */
float bigint_frexpf(const bigint *x, int *exp);
/* Mantissa in [1/2, 1) of x rounded to 53 bits, with *exp such that x ~ m * 2^exp. */
double bigint_frexp(const bigint *x, int *exp);
/* Mantissa in [1/2, 1) of x rounded to 64 bits, with *exp such that x ~ m * 2^exp. */
long double bigint_frexpl(const bigint *x, int *exp);
/* rop = x rounded to rop's precision in mode rnd. */
void bigint_to_mpfr(mpfr_ptr rop, const bigint *x, mpfr_rnd_t rnd);

/* ---------------------------------------------------------------------- */
/* Prime tables and factorial exponents                                    */
/* ---------------------------------------------------------------------- */

#define PRIME_SIEVE_LIMIT 20011 /* largest tabulated prime */
#define MAX_FACTORIAL_ARG 20020 /* largest n whose n! factors over the table */

/* The 2263 primes from 2 to 20011, increasing; position i is prime index i. */
extern const int32_t g_primes[2263];
/* 2263, the number of entries of g_primes. */
extern const int32_t g_nprimes;
/* g_pi_table[n] is the number of primes <= n, for n = 0 .. 20011. */
extern const int16_t g_pi_table[20012];

/* Exponent of g_primes[i] in n! (Legendre's formula); i is not checked. */
int legendre_valuation(int n, int i);
/* Returns MAX_FACTORIAL_ARG (20020). */
int ondrel_max_factorial_arg(void);
/* Builds this thread's cached exponent vectors of 2! .. n!; n < 1 or too large means all. */
void ondrel_factorial_cache_fill(int n);
/* Frees this thread's factorial-exponent cache. */
void ondrel_factorial_cache_release(void);
/* Builds once a table of 2! .. n! (n < 1 or too large: all) that every thread reads; returns 0. */
int ondrel_factorial_cache_share(int n);
/* Frees the shared factorial table; call only while no other thread is evaluating. */
void ondrel_factorial_cache_unshare(void);

/* ---------------------------------------------------------------------- */
/* Prime-exponent fractions                                                */
/* ---------------------------------------------------------------------- */

/* A positive rational as exponents of g_primes; entries from `used` on are 0. */
typedef struct {
    int32_t *exps;
    int32_t used;
} pfrac;

/* Allocates 2263 zero exponents; the value is 1. */
void pfrac_init(pfrac *f);
/* Frees the exponents; f must be initialised again before use. */
void pfrac_free(pfrac *f);
/* Makes f the empty fraction (value 1), clearing only its used part. */
void pfrac_zero(pfrac *f);
/* dst = src, including its used length. */
void pfrac_copy(pfrac *dst, const pfrac *src);
/* f = f * n!; nothing for n < 2; aborts for n > MAX_FACTORIAL_ARG. */
void pfrac_mul_factorial(pfrac *f, int n);
/* f = f / n!; nothing for n < 2; aborts for n > MAX_FACTORIAL_ARG. */
void pfrac_div_factorial(pfrac *f, int n);
/* f = f * n; nothing for n < 2; aborts for n > PRIME_SIEVE_LIMIT. */
void pfrac_mul_int(pfrac *f, int n);
/* Multiplies the four bigints so that f = (num/den)^2 * root_num/root_den when they start at 1. */
void pfrac_to_sqrt_rational(const pfrac *f, bigint *num, bigint *den, bigint *root_num,
                            bigint *root_den);
/* The same operation as pfrac_to_sqrt_rational. */
void pfrac_to_sqrt_rational_ws(const pfrac *f, bigint *num, bigint *den, bigint *root_num,
                               bigint *root_den);
/* Takes p^e into the product x * (*acc), flushing acc into x when a word would overflow. */
void pfrac_mul_pow_into_acc(bigint *x, uint64_t *acc, uint64_t p, int e);
/* out = product of g_primes[i]^(a[i] + value * b[i]) over i < n where that exponent is positive. */
void pfrac_lcm_scaled_product(bigint *out, const int32_t *a, const int32_t *b, int value, int n);
/* x = x * product of g_primes[i]^v[i] over i < n where v[i] > 0. */
void pfrac_bigint_mul_prime_pow_array(bigint *x, const int32_t *v, int n);

/* ---------------------------------------------------------------------- */
/* Exact results                                                           */
/* ---------------------------------------------------------------------- */

/* phase * sum_sign * sum * (num / den) * sqrt(root_num / root_den), or 0 when is_zero. */
typedef struct {
    bigint sum;
    int32_t sum_sign;
    bigint num;
    bigint den;
    bigint root_num;
    bigint root_den;
    int32_t phase;
    int32_t is_zero;
} ondrel_exact;

/* Initialises fresh memory: all bigints 0, signs +1, is_zero 0. */
void ondrel_exact_init(ondrel_exact *e);
/* Releases the bigints and returns the record to its initialised state. */
void ondrel_exact_reset(ondrel_exact *e);
/* Releases the bigints unless is_zero is set; init must follow before reuse. */
void ondrel_exact_free(ondrel_exact *e);
/* Multiplies the value by sqrt(n); nothing for n < 2 or a record marked zero. */
void ondrel_exact_mul_sqrt_int(ondrel_exact *e, int32_t n);
/* The value as float, by a fixed sequence of float operations. */
float ondrel_exact_to_float(const ondrel_exact *e);
/* The value as double, by a fixed sequence of double operations. */
double ondrel_exact_to_double(const ondrel_exact *e);
/* The value as long double, by a fixed sequence of long double operations. */
long double ondrel_exact_to_long_double(const ondrel_exact *e);
/* Sets rop to the value at rop's precision, each MPFR step rounded with rnd. */
void ondrel_exact_to_mpfr(mpfr_ptr rop, const ondrel_exact *e, mpfr_rnd_t rnd);
/* The value rounded once to the nearest float (ties to even); an exact zero is +0. */
float ondrel_exact_to_float_cr(const ondrel_exact *e);
/* The value rounded once to the nearest double (ties to even); an exact zero is +0. */
double ondrel_exact_to_double_cr(const ondrel_exact *e);
/* The value rounded once to the nearest long double (ties to even); an exact zero is +0. */
long double ondrel_exact_to_long_double_cr(const ondrel_exact *e);
/* Sets rop to the value rounded once to rop's precision in rnd; returns the ternary value. */
int ondrel_exact_to_mpfr_cr(mpfr_ptr rop, const ondrel_exact *e, mpfr_rnd_t rnd);

/* ---------------------------------------------------------------------- */
/* Exact values as text                                                    */
/* ---------------------------------------------------------------------- */
/* The strings below are allocated with malloc and belong to the caller, who frees
 * them with free().  over_sqrt_pi says that the value is the record's divided by
 * sqrt(pi), as the Gaunt families' records are (ondrel_family_over_sqrt_pi). */

/* A value sign * a/b * sqrt(c): a/b in lowest terms, c square-free; sign 0 (a = 0) for 0. */
typedef struct {
    int32_t sign;
    int32_t over_sqrt_pi; /* the value is divided by sqrt(pi) besides */
    bigint a;
    bigint b;
    bigint c;
} ondrel_exact_closed;

/* Initialises v to the value 0 (a = 0, b = c = 1). */
void ondrel_exact_closed_init(ondrel_exact_closed *v);
/* Releases the integers of v; init must follow before reuse. */
void ondrel_exact_closed_clear(ondrel_exact_closed *v);
/* The record's value (divided by sqrt(pi) when over_sqrt_pi) in closed form, into v. */
void ondrel_exact_reduce(const ondrel_exact *e, int over_sqrt_pi, ondrel_exact_closed *v);
/* v as a computer-algebra system writes it: "0", "-3/70", "sqrt(15)/(10*sqrt(pi))". */
char *ondrel_exact_closed_text(const ondrel_exact_closed *v);
/* The record's value in closed form as ondrel_exact_closed_text writes it. */
char *ondrel_exact_text(const ondrel_exact *e, int over_sqrt_pi);
/* The value with n >= 1 significant digits, correctly rounded to nearest (ties to even), in
 * printf's %#.ng form without a trailing point: fixed notation while the leading digit's
 * exponent is from -5 to n - 1 ("-0.5773502692", "0.0000293"), else "2.93e-06"; "0" for 0.
 * Null for n < 1. */
char *ondrel_exact_digits(const ondrel_exact *e, int over_sqrt_pi, long n);

/* ---------------------------------------------------------------------- */
/* Per-thread workspace                                                    */
/* ---------------------------------------------------------------------- */

/* The working storage of every exact evaluator; one per thread. */
typedef struct {
    bigint big[14];
    pfrac prefactor;
    pfrac aux;
    int32_t *lcm[4];
    int32_t lcm_len[4];
    pfrac *terms;
    int32_t terms_cap;
    ondrel_exact exact;
} ondrel_scratch;

/* This thread's workspace, created on first use; never null. */
ondrel_scratch *ondrel_scratch_acquire(void);
/* Does nothing: the workspace stays with its thread. */
void ondrel_scratch_relinquish(ondrel_scratch *s);
/* Frees this thread's workspace (the factorial cache is kept). */
void ondrel_scratch_release(void);
/* Makes s->terms_cap at least n, growing to exactly n. */
void ondrel_scratch_terms_reserve(ondrel_scratch *s, int32_t n);
/* Zeroes the dirty part of s->lcm[k] and sets s->lcm_len[k] to 0. */
void ondrel_scratch_lcm_clear(ondrel_scratch *s, int32_t k);
/* Raises s->lcm_len[k] to len. */
void ondrel_scratch_lcm_dirty(ondrel_scratch *s, int32_t k, int32_t len);
/* Creates the workspace, sizes terms and fills the factorial cache up to n (n < 1: all). */
void ondrel_warmup_to(int32_t n);
/* Returns 1: every thread has a workspace of its own. */
int32_t ondrel_thread_local_scratch_available(void);
/* Frees this thread's workspace and factorial cache; call before a thread ends. */
void ondrel_thread_cleanup(void);

/* ---------------------------------------------------------------------- */
/* Wigner 3j symbol (j1 j2 j3; m1 m2 m3)                                   */
/* ---------------------------------------------------------------------- */

/* Exact 3j symbol into out (an initialised record). */
void wigner3j_exact(int tj1, int tj2, int tj3, int tm1, int tm2, int tm3, ondrel_exact *out);
/* 3j symbol as float. */
float wigner3j_f(int tj1, int tj2, int tj3, int tm1, int tm2, int tm3);
/* 3j symbol as double. */
double wigner3j(int tj1, int tj2, int tj3, int tm1, int tm2, int tm3);
/* 3j symbol as long double. */
long double wigner3j_l(int tj1, int tj2, int tj3, int tm1, int tm2, int tm3);
/* 3j symbol into rop at its precision. */
void wigner3j_mpfr(mpfr_ptr rop, int tj1, int tj2, int tj3, int tm1, int tm2, int tm3,
                   mpfr_rnd_t rnd);
/* 3j symbol rounded once to the nearest float. */
float wigner3j_cr_f(int tj1, int tj2, int tj3, int tm1, int tm2, int tm3);
/* 3j symbol rounded once to the nearest double. */
double wigner3j_cr(int tj1, int tj2, int tj3, int tm1, int tm2, int tm3);
/* 3j symbol rounded once to the nearest long double. */
long double wigner3j_cr_l(int tj1, int tj2, int tj3, int tm1, int tm2, int tm3);
/* 3j symbol rounded once to rop's precision in rnd; returns the ternary value. */
int wigner3j_cr_mpfr(mpfr_ptr rop, int tj1, int tj2, int tj3, int tm1, int tm2, int tm3,
                     mpfr_rnd_t rnd);
/* Largest factorial argument of the 3j evaluation: (tj1 + tj2 + tj3) / 2 + 1. */
int wigner3j_max_factorial(int tj1, int tj2, int tj3, int tm1, int tm2, int tm3);
/* 1 when evaluating the 3j symbol stays within the factorial limit (rule zeros: 1), else 0. */
int wigner3j_within_limits(int tj1, int tj2, int tj3, int tm1, int tm2, int tm3);

/* ---------------------------------------------------------------------- */
/* Wigner 6j symbol {j1 j2 j3; j4 j5 j6}                                   */
/* ---------------------------------------------------------------------- */

/* Exact 6j symbol into out (an initialised record). */
void wigner6j_exact(int tj1, int tj2, int tj3, int tj4, int tj5, int tj6, ondrel_exact *out);
/* 6j symbol as float. */
float wigner6j_f(int tj1, int tj2, int tj3, int tj4, int tj5, int tj6);
/* 6j symbol as double. */
double wigner6j(int tj1, int tj2, int tj3, int tj4, int tj5, int tj6);
/* 6j symbol as long double. */
long double wigner6j_l(int tj1, int tj2, int tj3, int tj4, int tj5, int tj6);
/* 6j symbol into rop at its precision. */
void wigner6j_mpfr(mpfr_ptr rop, int tj1, int tj2, int tj3, int tj4, int tj5, int tj6,
                   mpfr_rnd_t rnd);
/* 6j symbol rounded once to the nearest float. */
float wigner6j_cr_f(int tj1, int tj2, int tj3, int tj4, int tj5, int tj6);
/* 6j symbol rounded once to the nearest double. */
double wigner6j_cr(int tj1, int tj2, int tj3, int tj4, int tj5, int tj6);
/* 6j symbol rounded once to the nearest long double. */
long double wigner6j_cr_l(int tj1, int tj2, int tj3, int tj4, int tj5, int tj6);
/* 6j symbol rounded once to rop's precision in rnd; returns the ternary value. */
int wigner6j_cr_mpfr(mpfr_ptr rop, int tj1, int tj2, int tj3, int tj4, int tj5, int tj6,
                     mpfr_rnd_t rnd);
/* Bound on the factorial arguments of the 6j evaluation: max of the quadruple sums + 1. */
int wigner6j_max_factorial(int tj1, int tj2, int tj3, int tj4, int tj5, int tj6);
/* 1 when evaluating the 6j symbol stays within the factorial limit (rule zeros: 1), else 0. */
int wigner6j_within_limits(int tj1, int tj2, int tj3, int tj4, int tj5, int tj6);

/* ---------------------------------------------------------------------- */
/* Wigner 9j symbol {j1 j2 j3; j4 j5 j6; j7 j8 j9}                         */
/* ---------------------------------------------------------------------- */

/* Exact 9j symbol into out (an initialised record). */
void wigner9j_exact(int tj1, int tj2, int tj3, int tj4, int tj5, int tj6, int tj7, int tj8,
                    int tj9, ondrel_exact *out);
/* 9j symbol as float. */
float wigner9j_f(int tj1, int tj2, int tj3, int tj4, int tj5, int tj6, int tj7, int tj8,
                 int tj9);
/* 9j symbol as double. */
double wigner9j(int tj1, int tj2, int tj3, int tj4, int tj5, int tj6, int tj7, int tj8,
                int tj9);
/* 9j symbol as long double. */
long double wigner9j_l(int tj1, int tj2, int tj3, int tj4, int tj5, int tj6, int tj7, int tj8,
                       int tj9);
/* 9j symbol into rop at its precision. */
void wigner9j_mpfr(mpfr_ptr rop, int tj1, int tj2, int tj3, int tj4, int tj5, int tj6, int tj7,
                   int tj8, int tj9, mpfr_rnd_t rnd);
/* 9j symbol rounded once to the nearest float. */
float wigner9j_cr_f(int tj1, int tj2, int tj3, int tj4, int tj5, int tj6, int tj7, int tj8,
                    int tj9);
/* 9j symbol rounded once to the nearest double. */
double wigner9j_cr(int tj1, int tj2, int tj3, int tj4, int tj5, int tj6, int tj7, int tj8, int tj9);
/* 9j symbol rounded once to the nearest long double. */
long double wigner9j_cr_l(int tj1, int tj2, int tj3, int tj4, int tj5, int tj6, int tj7, int tj8,
                          int tj9);
/* 9j symbol rounded once to rop's precision in rnd; returns the ternary value. */
int wigner9j_cr_mpfr(mpfr_ptr rop, int tj1, int tj2, int tj3, int tj4, int tj5, int tj6, int tj7,
                     int tj8, int tj9, mpfr_rnd_t rnd);
/* Bound on the factorial arguments of the 9j evaluation. */
int wigner9j_max_factorial(int tj1, int tj2, int tj3, int tj4, int tj5, int tj6, int tj7,
                           int tj8, int tj9);
/* 1 when evaluating the 9j symbol stays within the factorial limit (rule zeros: 1), else 0. */
int wigner9j_within_limits(int tj1, int tj2, int tj3, int tj4, int tj5, int tj6, int tj7,
                           int tj8, int tj9);

/* ---------------------------------------------------------------------- */
/* Clebsch-Gordan coefficient <j1 m1 j2 m2 | J M>                          */
/* ---------------------------------------------------------------------- */

/* Clebsch-Gordan coefficient as float. */
float clebsch_gordan_f(int tj1, int tm1, int tj2, int tm2, int tJ, int tM);
/* Clebsch-Gordan coefficient as double. */
double clebsch_gordan(int tj1, int tm1, int tj2, int tm2, int tJ, int tM);
/* Clebsch-Gordan coefficient as long double. */
long double clebsch_gordan_l(int tj1, int tm1, int tj2, int tm2, int tJ, int tM);
/* Clebsch-Gordan coefficient into rop at its precision. */
void clebsch_gordan_mpfr(mpfr_ptr rop, int tj1, int tm1, int tj2, int tm2, int tJ, int tM,
                         mpfr_rnd_t rnd);
/* Clebsch-Gordan coefficient rounded once to the nearest float. */
float clebsch_gordan_cr_f(int tj1, int tm1, int tj2, int tm2, int tJ, int tM);
/* Clebsch-Gordan coefficient rounded once to the nearest double. */
double clebsch_gordan_cr(int tj1, int tm1, int tj2, int tm2, int tJ, int tM);
/* Clebsch-Gordan coefficient rounded once to the nearest long double. */
long double clebsch_gordan_cr_l(int tj1, int tm1, int tj2, int tm2, int tJ, int tM);
/* Clebsch-Gordan coefficient rounded once to rop's precision in rnd; returns the ternary value. */
int clebsch_gordan_cr_mpfr(mpfr_ptr rop, int tj1, int tm1, int tj2, int tm2, int tJ, int tM,
                           mpfr_rnd_t rnd);
/* Largest factorial argument: (tj1 + tj2 + tJ) / 2 + 1. */
int clebsch_gordan_max_factorial(int tj1, int tm1, int tj2, int tm2, int tJ, int tM);
/* 1 when evaluating the coefficient stays within the factorial limit (rule zeros: 1), else 0. */
int clebsch_gordan_within_limits(int tj1, int tm1, int tj2, int tm2, int tJ, int tM);

/* ---------------------------------------------------------------------- */
/* Racah W coefficient W(a b c d; e f)                                     */
/* ---------------------------------------------------------------------- */

/* Racah W coefficient as float. */
float racah_w_f(int ta, int tb, int tc, int td, int te, int tf);
/* Racah W coefficient as double. */
double racah_w(int ta, int tb, int tc, int td, int te, int tf);
/* Racah W coefficient as long double. */
long double racah_w_l(int ta, int tb, int tc, int td, int te, int tf);
/* Racah W coefficient into rop at its precision. */
void racah_w_mpfr(mpfr_ptr rop, int ta, int tb, int tc, int td, int te, int tf, mpfr_rnd_t rnd);
/* Racah W coefficient rounded once to the nearest float (zeros signed as racah_w's). */
float racah_w_cr_f(int ta, int tb, int tc, int td, int te, int tf);
/* Racah W coefficient rounded once to the nearest double (zeros signed as racah_w's). */
double racah_w_cr(int ta, int tb, int tc, int td, int te, int tf);
/* Racah W coefficient rounded once to the nearest long double (zeros signed as racah_w's). */
long double racah_w_cr_l(int ta, int tb, int tc, int td, int te, int tf);
/* Racah W coefficient rounded once to rop's precision in rnd; returns the ternary value. */
int racah_w_cr_mpfr(mpfr_ptr rop, int ta, int tb, int tc, int td, int te, int tf, mpfr_rnd_t rnd);
/* Bound on the factorial arguments, as the 6j symbol {a b e; d c f}. */
int racah_w_max_factorial(int ta, int tb, int tc, int td, int te, int tf);
/* 1 when evaluating W stays within the factorial limit (rule zeros: 1), else 0. */
int racah_w_within_limits(int ta, int tb, int tc, int td, int te, int tf);

/* ---------------------------------------------------------------------- */
/* Fano X coefficient: sqrt((2j3+1)(2j6+1)(2j7+1)(2j8+1)) times the 9j      */
/* ---------------------------------------------------------------------- */

/* Fano X coefficient as float. */
float fano_x_f(int tj1, int tj2, int tj3, int tj4, int tj5, int tj6, int tj7, int tj8, int tj9);
/* Fano X coefficient as double. */
double fano_x(int tj1, int tj2, int tj3, int tj4, int tj5, int tj6, int tj7, int tj8, int tj9);
/* Fano X coefficient as long double. */
long double fano_x_l(int tj1, int tj2, int tj3, int tj4, int tj5, int tj6, int tj7, int tj8,
                     int tj9);
/* Fano X coefficient into rop at its precision. */
void fano_x_mpfr(mpfr_ptr rop, int tj1, int tj2, int tj3, int tj4, int tj5, int tj6, int tj7,
                 int tj8, int tj9, mpfr_rnd_t rnd);
/* Fano X coefficient rounded once to the nearest float. */
float fano_x_cr_f(int tj1, int tj2, int tj3, int tj4, int tj5, int tj6, int tj7, int tj8, int tj9);
/* Fano X coefficient rounded once to the nearest double. */
double fano_x_cr(int tj1, int tj2, int tj3, int tj4, int tj5, int tj6, int tj7, int tj8, int tj9);
/* Fano X coefficient rounded once to the nearest long double. */
long double fano_x_cr_l(int tj1, int tj2, int tj3, int tj4, int tj5, int tj6, int tj7, int tj8,
                        int tj9);
/* Fano X coefficient rounded once to rop's precision in rnd; returns the ternary value. */
int fano_x_cr_mpfr(mpfr_ptr rop, int tj1, int tj2, int tj3, int tj4, int tj5, int tj6, int tj7,
                   int tj8, int tj9, mpfr_rnd_t rnd);
/* Bound on the factorial arguments, as the 9j symbol. */
int fano_x_max_factorial(int tj1, int tj2, int tj3, int tj4, int tj5, int tj6, int tj7, int tj8,
                         int tj9);
/* 1 when evaluating X stays within the factorial limit (rule zeros: 1), else 0. */
int fano_x_within_limits(int tj1, int tj2, int tj3, int tj4, int tj5, int tj6, int tj7, int tj8,
                         int tj9);

/* ---------------------------------------------------------------------- */
/* Gaunt coefficient: integral of Y(l1,m1) Y(l2,m2) Y(l3,m3)                */
/* ---------------------------------------------------------------------- */

/* Gaunt coefficient as float. */
float gaunt_f(int tl1, int tm1, int tl2, int tm2, int tl3, int tm3);
/* Gaunt coefficient as double. */
double gaunt(int tl1, int tm1, int tl2, int tm2, int tl3, int tm3);
/* Gaunt coefficient as long double. */
long double gaunt_l(int tl1, int tm1, int tl2, int tm2, int tl3, int tm3);
/* Gaunt coefficient into rop at its precision. */
void gaunt_mpfr(mpfr_ptr rop, int tl1, int tm1, int tl2, int tm2, int tl3, int tm3,
                mpfr_rnd_t rnd);
/* Gaunt coefficient rounded once to the nearest float. */
float gaunt_cr_f(int tl1, int tm1, int tl2, int tm2, int tl3, int tm3);
/* Gaunt coefficient rounded once to the nearest double. */
double gaunt_cr(int tl1, int tm1, int tl2, int tm2, int tl3, int tm3);
/* Gaunt coefficient rounded once to the nearest long double. */
long double gaunt_cr_l(int tl1, int tm1, int tl2, int tm2, int tl3, int tm3);
/* Gaunt coefficient rounded once to rop's precision in rnd; returns the ternary value. */
int gaunt_cr_mpfr(mpfr_ptr rop, int tl1, int tm1, int tl2, int tm2, int tl3, int tm3,
                  mpfr_rnd_t rnd);
/* Largest factorial argument: l1 + l2 + l3 + 1 (each 2l + 1 must also be at most 20011). */
int gaunt_max_factorial(int tl1, int tm1, int tl2, int tm2, int tl3, int tm3);
/* 1 when evaluating G stays within the factorial and 2l + 1 limits (rule zeros: 1), else 0. */
int gaunt_within_limits(int tl1, int tm1, int tl2, int tm2, int tl3, int tm3);

/* ---------------------------------------------------------------------- */
/* Real Gaunt coefficient: integral of S(l1,m1) S(l2,m2) S(l3,m3)           */
/* ---------------------------------------------------------------------- */

/* Real Gaunt coefficient as float. */
float gaunt_real_f(int tl1, int tm1, int tl2, int tm2, int tl3, int tm3);
/* Real Gaunt coefficient as double. */
double gaunt_real(int tl1, int tm1, int tl2, int tm2, int tl3, int tm3);
/* Real Gaunt coefficient as long double. */
long double gaunt_real_l(int tl1, int tm1, int tl2, int tm2, int tl3, int tm3);
/* Real Gaunt coefficient into rop at its precision. */
void gaunt_real_mpfr(mpfr_ptr rop, int tl1, int tm1, int tl2, int tm2, int tl3, int tm3,
                     mpfr_rnd_t rnd);
/* Real Gaunt coefficient rounded once to the nearest float. */
float gaunt_real_cr_f(int tl1, int tm1, int tl2, int tm2, int tl3, int tm3);
/* Real Gaunt coefficient rounded once to the nearest double. */
double gaunt_real_cr(int tl1, int tm1, int tl2, int tm2, int tl3, int tm3);
/* Real Gaunt coefficient rounded once to the nearest long double. */
long double gaunt_real_cr_l(int tl1, int tm1, int tl2, int tm2, int tl3, int tm3);
/* Real Gaunt coefficient rounded once to rop's precision in rnd; returns the ternary value. */
int gaunt_real_cr_mpfr(mpfr_ptr rop, int tl1, int tm1, int tl2, int tm2, int tl3, int tm3,
                       mpfr_rnd_t rnd);
/* Largest factorial argument: l1 + l2 + l3 + 1 (each 2l + 1 must also be at most 20011). */
int gaunt_real_max_factorial(int tl1, int tm1, int tl2, int tm2, int tl3, int tm3);
/* 1 when evaluating R stays within the factorial and 2l + 1 limits (rule zeros: 1), else 0. */
int gaunt_real_within_limits(int tl1, int tm1, int tl2, int tm2, int tl3, int tm3);

/* ---------------------------------------------------------------------- */
/* Exact series: every member of a 3j, 6j, Clebsch-Gordan or Gaunt series   */
/* ---------------------------------------------------------------------- */
/* Each returns the member count n and sets *first (2x the first momentum) when
 * the series has members; writes out[k] for the momentum first/2 + k, each the
 * correctly rounded value of that single symbol, only when n <= cap and out is
 * not null.  Returns 0 for a series without members and -1, writing nothing,
 * when a member would pass a factorial or prime-table limit; a member whose
 * two-j values do not fit an int is past them, so a series whose member count
 * would pass INT_MAX gives -1 as well.  MPFR forms: out
 * is the caller's array of initialised mpfr_t, one rounding mode, and the
 * ternary values in ternary[k] unless ternary is null. */

/* (j1 j2 j3; m1 m2 -m1-m2) for j3 = max(|j1-j2|, |m1+m2|) .. j1+j2, as float. */
int wigner3j_series_j3_cr_f(int tj1, int tj2, int tm1, int tm2, float *out, int cap,
                            int *tj3_min);
/* (j1 j2 j3; m1 m2 -m1-m2) for j3 = max(|j1-j2|, |m1+m2|) .. j1+j2, as double. */
int wigner3j_series_j3_cr(int tj1, int tj2, int tm1, int tm2, double *out, int cap,
                          int *tj3_min);
/* (j1 j2 j3; m1 m2 -m1-m2) for j3 = max(|j1-j2|, |m1+m2|) .. j1+j2, as long double. */
int wigner3j_series_j3_cr_l(int tj1, int tj2, int tm1, int tm2, long double *out, int cap,
                            int *tj3_min);
/* (j1 j2 j3; m1 m2 -m1-m2) for j3 = max(|j1-j2|, |m1+m2|) .. j1+j2, into out[k] in rnd. */
int wigner3j_series_j3_cr_mpfr(int tj1, int tj2, int tm1, int tm2, mpfr_t *out, int cap,
                               int *tj3_min, mpfr_rnd_t rnd, int *ternary);
/* {j1 j2 j3; j4 j5 j6} for j3 = max(|j1-j2|, |j4-j5|) .. min(j1+j2, j4+j5), as float. */
int wigner6j_series_j3_cr_f(int tj1, int tj2, int tj4, int tj5, int tj6, float *out, int cap,
                            int *tj3_min);
/* {j1 j2 j3; j4 j5 j6} for j3 = max(|j1-j2|, |j4-j5|) .. min(j1+j2, j4+j5), as double. */
int wigner6j_series_j3_cr(int tj1, int tj2, int tj4, int tj5, int tj6, double *out, int cap,
                          int *tj3_min);
/* {j1 j2 j3; j4 j5 j6} for j3 = max(|j1-j2|, |j4-j5|) .. min(j1+j2, j4+j5), as long double. */
int wigner6j_series_j3_cr_l(int tj1, int tj2, int tj4, int tj5, int tj6, long double *out,
                            int cap, int *tj3_min);
/* {j1 j2 j3; j4 j5 j6} for j3 = max(|j1-j2|, |j4-j5|) .. min(j1+j2, j4+j5), in rnd. */
int wigner6j_series_j3_cr_mpfr(int tj1, int tj2, int tj4, int tj5, int tj6, mpfr_t *out,
                               int cap, int *tj3_min, mpfr_rnd_t rnd, int *ternary);
/* <j1 m1 j2 m2 | J m1+m2> for J = max(|j1-j2|, |m1+m2|) .. j1+j2, as float. */
int clebsch_gordan_series_j_cr_f(int tj1, int tm1, int tj2, int tm2, float *out, int cap,
                                 int *tj_min);
/* <j1 m1 j2 m2 | J m1+m2> for J = max(|j1-j2|, |m1+m2|) .. j1+j2, as double. */
int clebsch_gordan_series_j_cr(int tj1, int tm1, int tj2, int tm2, double *out, int cap,
                               int *tj_min);
/* <j1 m1 j2 m2 | J m1+m2> for J = max(|j1-j2|, |m1+m2|) .. j1+j2, as long double. */
int clebsch_gordan_series_j_cr_l(int tj1, int tm1, int tj2, int tm2, long double *out, int cap,
                                 int *tj_min);
/* <j1 m1 j2 m2 | J m1+m2> for J = max(|j1-j2|, |m1+m2|) .. j1+j2, into out[k] in rnd. */
int clebsch_gordan_series_j_cr_mpfr(int tj1, int tm1, int tj2, int tm2, mpfr_t *out, int cap,
                                    int *tj_min, mpfr_rnd_t rnd, int *ternary);
/* Gaunt coefficient for l3 = max(|l1-l2|, |m1+m2|) .. l1+l2, m3 = -m1-m2, as float. */
int gaunt_series_l3_cr_f(int tl1, int tm1, int tl2, int tm2, float *out, int cap, int *tl3_min);
/* Gaunt coefficient for l3 = max(|l1-l2|, |m1+m2|) .. l1+l2, m3 = -m1-m2, as double. */
int gaunt_series_l3_cr(int tl1, int tm1, int tl2, int tm2, double *out, int cap, int *tl3_min);
/* Gaunt coefficient for l3 = max(|l1-l2|, |m1+m2|) .. l1+l2, m3 = -m1-m2, as long double. */
int gaunt_series_l3_cr_l(int tl1, int tm1, int tl2, int tm2, long double *out, int cap,
                         int *tl3_min);
/* Gaunt coefficient for l3 = max(|l1-l2|, |m1+m2|) .. l1+l2, m3 = -m1-m2, into out[k] in rnd. */
int gaunt_series_l3_cr_mpfr(int tl1, int tm1, int tl2, int tm2, mpfr_t *out, int cap,
                            int *tl3_min, mpfr_rnd_t rnd, int *ternary);

/* ---------------------------------------------------------------------- */
/* Real-to-complex spherical-harmonic matrix                               */
/* ---------------------------------------------------------------------- */
/* S(l,m) = sum over mu of U[mu][m] Y(l,mu); U[mu][m] is entry (mu+l)*(2l+1) + (m+l)
 * of an array of (2l+1)^2 complex numbers owned by the caller. */

/* Fills out with the matrix for degree l in float complex; nothing for l < 0 or null out. */
void ondrel_real_ylm_in_complex_ylm_f(int l, ONDREL_COMPLEX(float) *out);
/* Fills out with the matrix for degree l in double complex; nothing for l < 0 or null out. */
void ondrel_real_ylm_in_complex_ylm(int l, ONDREL_COMPLEX(double) *out);
/* Fills out with the matrix for degree l in long double complex; nothing for l < 0 or null. */
void ondrel_real_ylm_in_complex_ylm_l(int l, ONDREL_COMPLEX(long double) *out);
/* Fills re and im (initialised mpfr_t each), every entry rounded once to its own precision in rnd;
 * nothing for l < 0 or null. */
void ondrel_real_ylm_in_complex_ylm_mpfr(int l, mpfr_t *re, mpfr_t *im, mpfr_rnd_t rnd);
/* The float complex matrix with every entry the nearest float (the _f form's bits). */
void ondrel_real_ylm_in_complex_ylm_cr_f(int l, ONDREL_COMPLEX(float) *out);
/* The double complex matrix with every entry the nearest double (the plain form's bits). */
void ondrel_real_ylm_in_complex_ylm_cr(int l, ONDREL_COMPLEX(double) *out);
/* The long double complex matrix with every entry the nearest long double. */
void ondrel_real_ylm_in_complex_ylm_cr_l(int l, ONDREL_COMPLEX(long double) *out);

/* ---------------------------------------------------------------------- */
/* Wigner rotation matrices d^j_{m'm}(beta) = <j m'| exp(-i beta J_y) |j m>  */
/* ---------------------------------------------------------------------- */
/* Two-j arguments tj = 2j, tmp = 2m', tm = 2m.  D^j_{m'm}(alpha, beta, gamma) =
 * exp(-i m' alpha) d^j_{m'm}(beta) exp(-i m gamma), z-y-z Euler angles.  A matrix
 * is row-major: row m'+j, column m+j, (2j+1)^2 doubles. */

/* Exact d^j_{m'm}(pi/2) into out (an initialised record). */
void wigner_d_half_pi_exact(int tj, int tmp, int tm, ondrel_exact *out);
/* d^j_{m'm}(pi/2) as float. */
float wigner_d_half_pi_f(int tj, int tmp, int tm);
/* d^j_{m'm}(pi/2) as double. */
double wigner_d_half_pi(int tj, int tmp, int tm);
/* d^j_{m'm}(pi/2) as long double. */
long double wigner_d_half_pi_l(int tj, int tmp, int tm);
/* d^j_{m'm}(pi/2) into rop at its precision. */
void wigner_d_half_pi_mpfr(mpfr_ptr rop, int tj, int tmp, int tm, mpfr_rnd_t rnd);
/* d^j_{m'm}(pi/2) correctly rounded to the nearest float. */
float wigner_d_half_pi_cr_f(int tj, int tmp, int tm);
/* d^j_{m'm}(pi/2) correctly rounded to the nearest double. */
double wigner_d_half_pi_cr(int tj, int tmp, int tm);
/* d^j_{m'm}(pi/2) correctly rounded to the nearest long double. */
long double wigner_d_half_pi_cr_l(int tj, int tmp, int tm);
/* d^j_{m'm}(pi/2) correctly rounded into rop in rnd; returns the ternary value. */
int wigner_d_half_pi_cr_mpfr(mpfr_ptr rop, int tj, int tmp, int tm, mpfr_rnd_t rnd);
/* Largest factorial argument of the d(pi/2) evaluation: (tj + max(|tmp|, |tm|)) / 2. */
int wigner_d_half_pi_max_factorial(int tj, int tmp, int tm);
/* 1 when evaluating d^j_{m'm}(pi/2) does not stop at the factorial limit, else 0. */
int wigner_d_half_pi_within_limits(int tj, int tmp, int tm);
/* The d^j(pi/2) matrix, correctly rounded, into out; returns (2j+1)^2, writing nothing when that
 * exceeds cap or out is null; 0 for tj < 0, -1 for tj > MAX_FACTORIAL_ARG. */
int wigner_d_half_pi_matrix_cr(int tj, double *out, int cap);
/* d^j_{m'm}(beta) of the double beta, correctly rounded to nearest; a NaN or infinite beta gives
 * NaN before any other rule. */
double wigner_small_d_cr(int tj, int tmp, int tm, double beta);
/* d^j_{m'm}(beta) of the float beta, correctly rounded to the nearest float. */
float wigner_small_d_cr_f(int tj, int tmp, int tm, float beta);
/* d^j_{m'm}(beta) of the MPFR beta, correctly rounded into rop in rnd; returns the ternary value. */
int wigner_small_d_cr_mpfr(mpfr_ptr rop, int tj, int tmp, int tm, mpfr_srcptr beta,
                           mpfr_rnd_t rnd);
/* The d^j(beta) matrix, correctly rounded, into out; returns (2j+1)^2, writing nothing when that
 * exceeds cap or out is null; 0 for tj < 0, -1 for tj > MAX_FACTORIAL_ARG. */
int wigner_small_d_matrix_cr(int tj, double beta, double *out, int cap);
/* D^j_{m'm}(alpha, beta, gamma): real and imaginary parts, each correctly rounded to nearest;
 * NaN in both for any NaN or infinite angle, before any other rule. */
void wigner_D_cr(int tj, int tmp, int tm, double alpha, double beta, double gamma, double *re,
                 double *im);
/* The D^j(alpha, beta, gamma) matrix, each entry's parts those of wigner_D_cr, into out in the
 * layout of wigner_small_d_matrix_cr; returns (2j+1)^2 (cap counts complex entries), writing
 * nothing when that exceeds cap or out is null; 0 for tj < 0, -1 for tj > MAX_FACTORIAL_ARG. */
int wigner_D_matrix_cr(int tj, double alpha, double beta, double gamma, ONDREL_COMPLEX(double) *out,
                       int cap);

/* ---------------------------------------------------------------------- */
/* Spherical harmonics Y(l,m)(theta, phi) and real harmonics S(l,m)         */
/* ---------------------------------------------------------------------- */
/* Two-l arguments tl = 2l, tm = 2m; theta polar, phi azimuthal, in radians.  Y is
 * orthonormal with the Condon-Shortley phase; S(l,m) = sum over mu of U[mu][m]
 * Y(l,mu) with U the real-to-complex matrix.  Each part is the exact value at the
 * given angles rounded once; a NaN or infinite angle gives NaN, a negative l,
 * |m| > l or an odd argument +0.  Whole sets: entry (l, m) at l*l + l + m. */

/* Y(l,m) of float angles: both parts rounded to the nearest float. */
void ondrel_ylm_cr_f(int tl, int tm, float theta, float phi, float *re, float *im);
/* Y(l,m) of double angles: both parts rounded to the nearest double. */
void ondrel_ylm_cr(int tl, int tm, double theta, double phi, double *re, double *im);
/* Y(l,m) of long double angles: both parts rounded to the nearest long double. */
void ondrel_ylm_cr_l(int tl, int tm, long double theta, long double phi, long double *re,
                     long double *im);
/* Y(l,m) into re and im at their precisions in rnd; ternary values in ternary[0..1] unless null. */
void ondrel_ylm_cr_mpfr(mpfr_ptr re, mpfr_ptr im, int tl, int tm, mpfr_srcptr theta,
                        mpfr_srcptr phi, mpfr_rnd_t rnd, int *ternary);
/* S(l,m) of float angles rounded to the nearest float. */
float ondrel_real_ylm_cr_f(int tl, int tm, float theta, float phi);
/* S(l,m) of double angles rounded to the nearest double. */
double ondrel_real_ylm_cr(int tl, int tm, double theta, double phi);
/* S(l,m) of long double angles rounded to the nearest long double. */
long double ondrel_real_ylm_cr_l(int tl, int tm, long double theta, long double phi);
/* S(l,m) into rop at its precision in rnd; returns the ternary value. */
int ondrel_real_ylm_cr_mpfr(mpfr_ptr rop, int tl, int tm, mpfr_srcptr theta, mpfr_srcptr phi,
                            mpfr_rnd_t rnd);
/* Every Y(l,m), l <= tlmax/2, into re[] and im[]; returns (lmax+1)^2, writing nothing when that
 * exceeds cap or a pointer is null; 0 for a negative or odd tlmax, -1 for tlmax > 20020. */
int ondrel_ylm_all_cr(int tlmax, double theta, double phi, double *re, double *im, int cap);
/* Every S(l,m), l <= tlmax/2, into out[]; returns and writes as ondrel_ylm_all_cr. */
int ondrel_real_ylm_all_cr(int tlmax, double theta, double phi, double *out, int cap);
/* 1 when Y(l,m) and S(l,m) do not stop at the factorial limit (l + |m| <= 20020), else 0. */
int ondrel_ylm_within_limits(int tl, int tm);

/* ---------------------------------------------------------------------- */
/* The registry of families: each family's name, arguments and entry points */
/* ---------------------------------------------------------------------- */
/* A family is reached through an opaque handle, by name or by position, and
 * described by accessor functions, so that rows and accessors can be added
 * without changing what exists.  The entry points themselves stay the direct
 * functions above: the registry points at them.  The uniform forms take the
 * family's integer arguments as one array in the library's order (two-j
 * values, as the direct functions take them) and return null for a form the
 * family does not have; a family with angle arguments (none yet) is evaluated
 * through accessors of its own. */

typedef struct ondrel_family ondrel_family;

/* Kinds of a family's arguments. */
enum {
    ONDREL_ARG_MOMENTUM = 1,   /* a two-j angular momentum, integer or half-integer j */
    ONDREL_ARG_PROJECTION = 2, /* the two-j projection of the momentum its partner names */
    ONDREL_ARG_DEGREE = 3,     /* a two-j degree: l an integer */
    ONDREL_ARG_ORDER = 4,      /* the two-j order of the degree its partner names: m an integer */
    ONDREL_ARG_ANGLE = 5       /* an angle in radians */
};

/* What a family is: a coupling coefficient, a rotation-matrix element, a harmonic. */
enum { ONDREL_GROUP_SYMBOL = 1, ONDREL_GROUP_ROTATION = 2, ONDREL_GROUP_HARMONIC = 3 };

/* The forms of ondrel_family_entry: the family's own function of that form. */
enum {
    ONDREL_FORM_F = 0,              /* X_f */
    ONDREL_FORM_D = 1,              /* X */
    ONDREL_FORM_L = 2,              /* X_l */
    ONDREL_FORM_MPFR = 3,           /* X_mpfr */
    ONDREL_FORM_CR_F = 4,           /* X_cr_f */
    ONDREL_FORM_CR = 5,             /* X_cr */
    ONDREL_FORM_CR_L = 6,           /* X_cr_l */
    ONDREL_FORM_CR_MPFR = 7,        /* X_cr_mpfr */
    ONDREL_FORM_EXACT = 8,          /* X_exact, where the family exports one */
    ONDREL_FORM_MAX_FACTORIAL = 9,  /* X_max_factorial */
    ONDREL_FORM_WITHIN_LIMITS = 10, /* X_within_limits */
    ONDREL_FORM_SERIES_CR_F = 11,   /* the series' _cr_f */
    ONDREL_FORM_SERIES_CR = 12,     /* the series' _cr */
    ONDREL_FORM_SERIES_CR_L = 13,   /* the series' _cr_l */
    ONDREL_FORM_SERIES_CR_MPFR = 14 /* the series' _cr_mpfr */
};

/* A function pointer of no particular type: cast it to the form's own prototype. */
typedef void (*ondrel_entry_point)(void);

/* Uniform signatures of the forms: args holds ondrel_family_arg_count(f) integers. */
typedef float ondrel_family_float_fn(const int *args);
typedef double ondrel_family_double_fn(const int *args);
typedef long double ondrel_family_long_double_fn(const int *args);
typedef void ondrel_family_mpfr_fn(mpfr_ptr rop, const int *args, mpfr_rnd_t rnd);
typedef int ondrel_family_cr_mpfr_fn(mpfr_ptr rop, const int *args, mpfr_rnd_t rnd);
typedef int ondrel_family_int_fn(const int *args);
typedef void ondrel_family_exact_fn(const int *args, ondrel_exact *out);
/* A series: args holds ondrel_family_series_arg_count(f) integers; results as the series'. */
typedef int ondrel_family_series_fn(const int *args, double *out, int cap, int *first);

/* Number of families in the registry. */
int ondrel_family_count(void);
/* The family at position i (0 .. count - 1), or null outside. */
const ondrel_family *ondrel_family_at(int i);
/* The family of that name ("wigner3j") or command name ("3j"), or null (also for null name). */
const ondrel_family *ondrel_family_find(const char *name);
/* The family's name, the stem of its entry points: "wigner3j". */
const char *ondrel_family_name(const ondrel_family *f);
/* The name the ondrel command gives the family: "3j". */
const char *ondrel_family_command_name(const ondrel_family *f);
/* What the family computes, one line: "Wigner 3j symbol (j1 j2 j3; m1 m2 m3)". */
const char *ondrel_family_title(const ondrel_family *f);
/* ONDREL_GROUP_SYMBOL, ONDREL_GROUP_ROTATION or ONDREL_GROUP_HARMONIC. */
int ondrel_family_group(const ondrel_family *f);
/* Number of arguments of the family's entry points (not counting rop, rnd or out). */
int ondrel_family_arg_count(const ondrel_family *f);
/* Name of argument i as the command prints it ("j1", "m1", "J"); null outside the range. */
const char *ondrel_family_arg_name(const ondrel_family *f, int i);
/* Kind of argument i, an ONDREL_ARG_ value; 0 outside the range. */
int ondrel_family_arg_kind(const ondrel_family *f, int i);
/* For a projection or order, the position of its momentum or degree; else -1. */
int ondrel_family_arg_partner(const ondrel_family *f, int i);
/* 1 when the family's exact record holds the value times sqrt(pi) (the Gaunt families). */
int ondrel_family_over_sqrt_pi(const ondrel_family *f);
/* The family's function of form (an ONDREL_FORM_ value) as it is exported; null if none. */
ondrel_entry_point ondrel_family_entry(const ondrel_family *f, int form);
/* X_f, X, X_l, X_mpfr with the uniform signatures. */
ondrel_family_float_fn *ondrel_family_f(const ondrel_family *f);
ondrel_family_double_fn *ondrel_family_d(const ondrel_family *f);
ondrel_family_long_double_fn *ondrel_family_l(const ondrel_family *f);
ondrel_family_mpfr_fn *ondrel_family_mpfr(const ondrel_family *f);
/* X_cr_f, X_cr, X_cr_l, X_cr_mpfr with the uniform signatures. */
ondrel_family_float_fn *ondrel_family_cr_f(const ondrel_family *f);
ondrel_family_double_fn *ondrel_family_cr(const ondrel_family *f);
ondrel_family_long_double_fn *ondrel_family_cr_l(const ondrel_family *f);
ondrel_family_cr_mpfr_fn *ondrel_family_cr_mpfr(const ondrel_family *f);
/* X_max_factorial and X_within_limits with the uniform signature. */
ondrel_family_int_fn *ondrel_family_max_factorial(const ondrel_family *f);
ondrel_family_int_fn *ondrel_family_within_limits(const ondrel_family *f);
/* Fills an initialised record with the family's exact value (times sqrt(pi) where
 * ondrel_family_over_sqrt_pi says so): every family has this form, also those that
 * export no X_exact of their own. */
ondrel_family_exact_fn *ondrel_family_exact(const ondrel_family *f);
/* Number of the series' arguments: the family's, in its order, without the one the series
 * runs over and the projection that one fixes; 0 for a family without a series. */
int ondrel_family_series_arg_count(const ondrel_family *f);
/* Position among the family's arguments of the one the series runs over; -1 without. */
int ondrel_family_series_over(const ondrel_family *f);
/* The series' double form with the uniform signature; null for a family without one. */
ondrel_family_series_fn *ondrel_family_series_cr(const ondrel_family *f);
/* Bytes of memory one evaluation of f at args allocates at its peak on a thread that has evaluated
 * nothing yet (its workspace, the factorial-cache entries it builds, its term vectors and
 * big integers); with shared nonzero, on a thread that reads a shared factorial table
 * covering the evaluation, whose own bytes are not counted.  0 for null f or args. */
size_t ondrel_family_memory(const ondrel_family *f, const int *args, int shared);
/* Bytes a thread holds once its factorial cache covers 2! .. n! and its workspace has
 * `terms` term vectors: a bound for any run of evaluations on one thread whose factorials
 * stay within n! (X_max_factorial) and whose sums have at most `terms` terms. */
size_t ondrel_memory_for_factorial(int n, int64_t terms);
/* Bytes of the shared factorial table of 2! .. n! (ondrel_factorial_cache_share(n)). */
size_t ondrel_factorial_share_memory(int n);

#if defined(__GNUC__)
#pragma GCC visibility pop
#endif

#ifdef __cplusplus
}
#endif

#endif /* ONDREL_H */
