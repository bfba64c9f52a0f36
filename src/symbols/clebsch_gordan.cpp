// Clebsch-Gordan coefficient through the 3j symbol:
//   <j1 m1 j2 m2 | J M> = (-1)^(j1 - j2 + M) sqrt(2J + 1) (j1 j2 J; m1 m2 -M).
// Phase and square root go into the exact record, so the conversion stays the
// only inexact step.
#include "entry.hpp"

#include <ondrel.h>

#include <climits>

namespace {

using ondrel::wide;

void clebsch_gordan_into(int tj1, int tm1, int tj2, int tm2, int tJ, int tM, ondrel_exact *e) {
    // tM = INT_MIN cannot be negated in an int; it also exceeds every tJ, so
    // the coefficient vanishes like any other |M| > J.
    if (wide(tm1) + tm2 != tM || tM == INT_MIN) {
        ondrel_exact_reset(e);
        e->is_zero = 1;
        return;
    }
    wigner3j_exact(tj1, tj2, tJ, tm1, tm2, -tM, e);
    if (e->is_zero) return;
    // Exact halving: a 3j symbol that passed its rules makes tj1 - tj2 + tM even.
    if (((wide(tj1) - tj2 + tM) / 2) % 2 != 0) e->phase = -e->phase;
    // A symbol that was evaluated has J + 1 within the factorial table, so
    // tJ + 1 fits an int and never saturates.
    ondrel_exact_mul_sqrt_int(e, ondrel::saturate_int(wide(tJ) + 1));
}

}  // namespace

extern "C" {

float clebsch_gordan_f(int tj1, int tm1, int tj2, int tm2, int tJ, int tM) {
    return ondrel::evaluate_as<float>(
        [&](ondrel_exact *e) { clebsch_gordan_into(tj1, tm1, tj2, tm2, tJ, tM, e); });
}

double clebsch_gordan(int tj1, int tm1, int tj2, int tm2, int tJ, int tM) {
    return ondrel::evaluate_as<double>(
        [&](ondrel_exact *e) { clebsch_gordan_into(tj1, tm1, tj2, tm2, tJ, tM, e); });
}

long double clebsch_gordan_l(int tj1, int tm1, int tj2, int tm2, int tJ, int tM) {
    return ondrel::evaluate_as<long double>(
        [&](ondrel_exact *e) { clebsch_gordan_into(tj1, tm1, tj2, tm2, tJ, tM, e); });
}

void clebsch_gordan_mpfr(mpfr_ptr rop, int tj1, int tm1, int tj2, int tm2, int tJ, int tM,
                         mpfr_rnd_t rnd) {
    ondrel::evaluate_mpfr(
        rop, rnd, [&](ondrel_exact *e) { clebsch_gordan_into(tj1, tm1, tj2, tm2, tJ, tM, e); });
}

int clebsch_gordan_max_factorial(int tj1, int, int tj2, int, int tJ, int) {
    return ondrel::saturate_int((wide(tj1) + tj2 + tJ) / 2 + 1);
}

}  // extern "C"

// Correctly rounded: the exact value rounded once.
extern "C" {

float clebsch_gordan_cr_f(int tj1, int tm1, int tj2, int tm2, int tJ, int tM) {
    return ondrel::evaluate_cr<float>(
        [&](ondrel_exact *e) { clebsch_gordan_into(tj1, tm1, tj2, tm2, tJ, tM, e); });
}

double clebsch_gordan_cr(int tj1, int tm1, int tj2, int tm2, int tJ, int tM) {
    return ondrel::evaluate_cr<double>(
        [&](ondrel_exact *e) { clebsch_gordan_into(tj1, tm1, tj2, tm2, tJ, tM, e); });
}

long double clebsch_gordan_cr_l(int tj1, int tm1, int tj2, int tm2, int tJ, int tM) {
    return ondrel::evaluate_cr<long double>(
        [&](ondrel_exact *e) { clebsch_gordan_into(tj1, tm1, tj2, tm2, tJ, tM, e); });
}

int clebsch_gordan_cr_mpfr(mpfr_ptr rop, int tj1, int tm1, int tj2, int tm2, int tJ, int tM,
                           mpfr_rnd_t rnd) {
    return ondrel::evaluate_mpfr_cr(
        rop, rnd, [&](ondrel_exact *e) { clebsch_gordan_into(tj1, tm1, tj2, tm2, tJ, tM, e); });
}

}  // extern "C"
