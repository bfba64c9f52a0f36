// What the rotation-matrix families share: Wigner's sum for d^j_{m'm}(beta) with
// integer coefficients,
//
//   d^j_{m'm}(beta) = (-1)^(m'-m) sqrt((j+m')! (j-m')! / ((j+m)! (j-m)!))
//       * sum_k (-1)^k C(j+m, k) C(j-m, j-m'-k) cos(beta/2)^(2j+m-m'-2k) sin(beta/2)^(m'-m+2k),
//
// the convention d = <j m'| exp(-i beta J_y) |j m>.  With a = j+m, b = j-m, c = j-m'
// the coefficients t_k = C(a, k) C(b, c-k) are integers for kmin <= k <= kmax, and
// t_{k+1} = t_k (a-k)(c-k) / ((k+1)(m'-m+k+1)) exactly.
#pragma once

#include "entry.hpp"
#include "internal.hpp"

#include <ondrel.h>

#include <mpfr.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace ondrel::rotation {

struct Indices {
    int64_t n;           // 2j
    int64_t a, b, c;     // j + m, j - m, j - m'
    int64_t kmin, kmax;  // max(0, m - m'), min(j + m, j - m')
    bool negative;       // (-1)^(m'-m) = -1
};

// x = v for a finite double, exactly (x has v's precision or more), from its
// significand and exponent: MPFR's own mpfr_set_d raises the hardware overflow
// flag on large values, which a caller watching the floating-point flags would
// take for an overflow of the result.
inline void set_angle(mpfr_ptr x, double v) {
    if (v == 0) {
        mpfr_set_zero(x, std::signbit(v) ? -1 : 1);
        return;
    }
    int e;
    const double m = std::frexp(v, &e);  // exact: 1/2 <= |m| < 1
    mpfr_set_si_2exp(x, static_cast<long>(std::ldexp(m, 53)), e - 53, MPFR_RNDN);
}

// The selection rules of a matrix element, in this order: |m| <= j, |m'| <= j (so
// a negative j fails), j - m and j - m' integers.  False when one fails.
inline bool indices(int tj, int tmp, int tm, Indices *x) {
    if (std::llabs(wide(tm)) > tj || std::llabs(wide(tmp)) > tj) return false;
    if (((wide(tj) - tm) & 1) || ((wide(tj) - tmp) & 1)) return false;
    x->n = tj;
    x->a = (wide(tj) + tm) / 2;
    x->b = (wide(tj) - tm) / 2;
    x->c = (wide(tj) - tmp) / 2;
    x->kmin = std::max<int64_t>(0, (wide(tm) - tmp) / 2);
    x->kmax = std::min(x->a, x->c);
    x->negative = (((wide(tmp) - tm) / 2) & 1) != 0;
    return true;
}

// The largest factorial argument of an element, j + max(|m|, |m'|), from the
// arguments alone.
inline int64_t max_factorial(int tj, int tmp, int tm) {
    return (wide(tj) + std::max(std::llabs(wide(tmp)), std::llabs(wide(tm)))) / 2;
}

// Both factors are at most 2j + 1 <= MAX_FACTORIAL_ARG + 1 once the prefactor
// passed the limit, so each product fits a word.
inline uint64_t up(const Indices &x, int64_t k) {
    return static_cast<uint64_t>(x.a - k) * static_cast<uint64_t>(x.c - k);
}
inline uint64_t down(const Indices &x, int64_t k) {
    return static_cast<uint64_t>(k + 1) * static_cast<uint64_t>(x.b - x.c + k + 1);
}

// num, den, root_num and root_den of out from
// sqrt((j+m')! (j-m')! / ((j+m)! (j-m)! 2^two_power)).  The factorials are reached
// in the order (j+m')!, (j-m')!, (j+m)!, (j-m)!: the first beyond the table is the
// one the limit line names.
void prefactor_parts(const Indices &x, int64_t two_power, ondrel_exact *out);

// The first coefficient t_kmin: C(j+m, m-m') when m >= m', else C(j-m, m'-m).
// In *word when it fits one (*in_word true), else in *term.  Its factorials are
// at most those of prefactor_parts, which comes first.
void first_coefficient(const Indices &x, bigint *term, bool *in_word, uint64_t *word);

// ---------------------------------------------------------------------------
// Correctly rounded d(beta) and D(alpha, beta, gamma): the sum evaluated in MPFR
// with a proven error bound, at a precision raised until the rounding is decided.

// MPFR's widest exponent range while it lives, then the caller's again: the powers
// of cos and sin must not underflow inside the evaluation.
class WideExponents {
  public:
    WideExponents() : emin_(mpfr_get_emin()), emax_(mpfr_get_emax()) {
        mpfr_set_emin(mpfr_get_emin_min());
        mpfr_set_emax(mpfr_get_emax_max());
    }
    ~WideExponents() {
        mpfr_set_emin(emin_);
        mpfr_set_emax(emax_);
    }
    WideExponents(const WideExponents &) = delete;
    WideExponents &operator=(const WideExponents &) = delete;

  private:
    mpfr_exp_t emin_, emax_;
};

// One element d^j_{m'm} ready to be evaluated at any precision: its indices, the
// exact parts num / den * sqrt(root_num / root_den) of its prefactor, and its
// first coefficient.
struct Element {
    Indices x;
    ondrel_exact pre;
    bigint first;
    uint64_t first_word;
    bool first_in_word;
};
void element_init(Element *e, const Indices &x);
void element_clear(Element *e);

// An MPFR number whose limbs live inside it up to kInlineBits bits of precision,
// on the heap beyond: the working numbers of one evaluation without a malloc each.
class Num {
  public:
    static constexpr mpfr_prec_t kInlineBits = 192;
    explicit Num(mpfr_prec_t p) : heap_(p > kInlineBits) {
        if (heap_) {
            mpfr_init2(v_, p);
        } else {
            mpfr_custom_init(limbs_, p);
            mpfr_custom_init_set(v_, MPFR_ZERO_KIND, 0, p, limbs_);
        }
    }
    ~Num() {
        if (heap_) mpfr_clear(v_);
    }
    Num(const Num &) = delete;
    Num &operator=(const Num &) = delete;
    operator mpfr_ptr() { return v_; }
    operator mpfr_srcptr() const { return v_; }

  private:
    mpfr_t v_;
    mp_limb_t limbs_[kInlineBits / GMP_NUMB_BITS];
    bool heap_;
};

// cos(beta/2), sin(beta/2) and their squares at precision p, with log2 |cos| and
// log2 |sin| for the bound on the terms; beta is finite and nonzero.
struct HalfAngle {
    HalfAngle(mpfr_srcptr beta, mpfr_prec_t p);
    Num c, s, x, y;
    double log2c, log2s;
};

// d at the precision of r (that of h) into r; returns e with |r - d| <= 2^e.
mpfr_exp_t small_d_approx(mpfr_ptr r, const Element &e, const HalfAngle &h);

// Whether r, within 2^err of a value that is not exactly representable, rounds
// to the same number as that value in every mode, for a format of prec bits whose
// normal numbers have MPFR exponents >= emin (below it the spacing stays that of
// emin, as with subnormals).
bool rounding_decided(mpfr_srcptr r, mpfr_exp_t err, mpfr_prec_t prec, mpfr_exp_t emin);

// Whether r, within 2^err of the exact value, rounds to nearest in double as that
// value does, exactly representable values included.
bool nearest_decided(mpfr_srcptr r, mpfr_exp_t err);

// The Ziv loop: approx(p, r) sets r (at precision p) and returns its error
// exponent; the loop raises p until rounding_decided, then calls finish(r).  The
// values it is used for are transcendental, so it ends; past kMaxPrecision bits, or
// 16 times the first precision (beyond any cancellation of a sum within the
// factorial limit), the last approximation is taken.
constexpr mpfr_prec_t kMaxPrecision = 1 << 20;

template <typename Approx, typename Finish>
auto ziv(mpfr_prec_t p, mpfr_prec_t prec, mpfr_exp_t emin, Approx approx, Finish finish) {
    const mpfr_prec_t cap = std::max<mpfr_prec_t>(kMaxPrecision, 16 * p);
    for (;;) {
        Num r(p);
        const mpfr_exp_t err = approx(p, r);
        if (rounding_decided(r, err, prec, emin) || p >= cap)
            return finish(static_cast<mpfr_srcptr>(r));
        // The bits lost to cancellation, and half the precision more.
        const mpfr_exp_t lost = mpfr_zero_p(r) ? p : err - (mpfr_get_exp(r) - p);
        p = std::min<mpfr_prec_t>(cap, p + std::max<mpfr_exp_t>(lost, p / 2) + 32);
    }
}

// ---------------------------------------------------------------------------
// The fast matrices (small_d_rows.hpp): floating point with a proven bound per
// entry, the exact evaluator for an entry that the bound does not decide.

// Built with ONDREL_FORCE_EXACT, the fast paths decide nothing: every entry takes
// the exact evaluator (for testing that path on every object).
#ifdef ONDREL_FORCE_EXACT
constexpr bool kForceExact = true;
#else
constexpr bool kForceExact = false;
#endif

// d^j_{m'm}(beta) correctly rounded to double by the exact evaluator, for a beta
// held exactly in MPFR; the selection rules hold and beta is finite and nonzero.
double small_d_exact(int tj, int tmp, int tm, mpfr_srcptr beta);

// The whole correctly rounded d matrix of wigner_small_d_matrix_cr for a finite
// nonzero beta and tj > 0; false, with nothing written, when beta does not suit
// the fast rows.
bool small_d_matrix_fast(int tj, mpfr_srcptr beta, double *out);

}  // namespace ondrel::rotation
