// Fano's X coefficient, the normalised 9j recoupling coefficient:
//   X = sqrt((2j3 + 1)(2j6 + 1)(2j7 + 1)(2j8 + 1)) {j1 j2 j3; j4 j5 j6; j7 j8 j9}.
// The four weights are multiplied into the exact record before the conversion.
#include "entry.hpp"

#include <ondrel.h>

#include <algorithm>

namespace {

using ondrel::wide;

void fano_x_into(int tj1, int tj2, int tj3, int tj4, int tj5, int tj6, int tj7, int tj8,
                 int tj9, ondrel_exact *e) {
    wigner9j_exact(tj1, tj2, tj3, tj4, tj5, tj6, tj7, tj8, tj9, e);
    if (e->is_zero) return;
    // A 9j symbol that was evaluated has every argument within the factorial
    // table, so tj + 1 fits an int and never saturates.
    for (int tj : {tj3, tj6, tj7, tj8})
        ondrel_exact_mul_sqrt_int(e, ondrel::saturate_int(wide(tj) + 1));
}

}  // namespace

extern "C" {

float fano_x_f(int tj1, int tj2, int tj3, int tj4, int tj5, int tj6, int tj7, int tj8, int tj9) {
    return ondrel::evaluate_as<float>([&](ondrel_exact *e) {
        fano_x_into(tj1, tj2, tj3, tj4, tj5, tj6, tj7, tj8, tj9, e);
    });
}

double fano_x(int tj1, int tj2, int tj3, int tj4, int tj5, int tj6, int tj7, int tj8, int tj9) {
    return ondrel::evaluate_as<double>([&](ondrel_exact *e) {
        fano_x_into(tj1, tj2, tj3, tj4, tj5, tj6, tj7, tj8, tj9, e);
    });
}

long double fano_x_l(int tj1, int tj2, int tj3, int tj4, int tj5, int tj6, int tj7, int tj8,
                     int tj9) {
    return ondrel::evaluate_as<long double>([&](ondrel_exact *e) {
        fano_x_into(tj1, tj2, tj3, tj4, tj5, tj6, tj7, tj8, tj9, e);
    });
}

void fano_x_mpfr(mpfr_ptr rop, int tj1, int tj2, int tj3, int tj4, int tj5, int tj6, int tj7,
                 int tj8, int tj9, mpfr_rnd_t rnd) {
    ondrel::evaluate_mpfr(rop, rnd, [&](ondrel_exact *e) {
        fano_x_into(tj1, tj2, tj3, tj4, tj5, tj6, tj7, tj8, tj9, e);
    });
}

int fano_x_max_factorial(int tj1, int tj2, int tj3, int tj4, int tj5, int tj6, int tj7, int tj8,
                         int tj9) {
    const int64_t sum = wide(tj1) + tj2 + tj3 + tj4 + tj5 + tj6 + tj7 + tj8 + tj9;
    const int64_t smallest = std::min({wide(tj1) + tj9, wide(tj2) + tj6, wide(tj4) + tj8});
    return ondrel::saturate_int((sum + 2 * smallest) / 2 + 1);
}

}  // extern "C"

// Correctly rounded: the exact value rounded once.
extern "C" {

float fano_x_cr_f(int tj1, int tj2, int tj3, int tj4, int tj5, int tj6, int tj7, int tj8, int tj9) {
    return ondrel::evaluate_cr<float>(
        [&](ondrel_exact *e) { fano_x_into(tj1, tj2, tj3, tj4, tj5, tj6, tj7, tj8, tj9, e); });
}

double fano_x_cr(int tj1, int tj2, int tj3, int tj4, int tj5, int tj6, int tj7, int tj8, int tj9) {
    return ondrel::evaluate_cr<double>(
        [&](ondrel_exact *e) { fano_x_into(tj1, tj2, tj3, tj4, tj5, tj6, tj7, tj8, tj9, e); });
}

long double fano_x_cr_l(int tj1, int tj2, int tj3, int tj4, int tj5, int tj6, int tj7, int tj8,
                        int tj9) {
    return ondrel::evaluate_cr<long double>(
        [&](ondrel_exact *e) { fano_x_into(tj1, tj2, tj3, tj4, tj5, tj6, tj7, tj8, tj9, e); });
}

int fano_x_cr_mpfr(mpfr_ptr rop, int tj1, int tj2, int tj3, int tj4, int tj5, int tj6, int tj7,
                   int tj8, int tj9, mpfr_rnd_t rnd) {
    return ondrel::evaluate_mpfr_cr(rop, rnd, [&](ondrel_exact *e) {
        fano_x_into(tj1, tj2, tj3, tj4, tj5, tj6, tj7, tj8, tj9, e);
    });
}

}  // extern "C"
