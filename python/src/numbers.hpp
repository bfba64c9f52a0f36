// Exact values of the families in closed form, correctly rounded MPFR values at any
// precision, and correctly rounded decimal digits.
#ifndef ONDREL_PY_NUMBERS_HPP
#define ONDREL_PY_NUMBERS_HPP

#include "families.hpp"

#include <string>

namespace ondrel_py {

// value = sign * a * sqrt(c) / b (/ sqrt(pi) when over_sqrt_pi), a/b in lowest terms and
// c square-free; sign 0 for a zero value.
struct Closed {
    int sign = 0;
    fmpz_t a, b, c;
    bool over_sqrt_pi = false;
    Closed();
    ~Closed();
    Closed(const Closed &) = delete;
    Closed &operator=(const Closed &) = delete;
};

// The exact value of f(args) in closed form.
void closed_form(const Family &f, const int *args, Closed &out);

// rop = f(args) rounded once to nearest at rop's precision (ties to even); zero is +0,
// or -0 where the family's double value is -0.
void rounded_mpfr(const Family &f, const int *args, mpfr_ptr rop);

// The value written with n significant decimal digits, every one correct (rounded to
// nearest, ties to even), in the form of the command's --digits.
std::string decimal_digits(const Family &f, const int *args, long n);

}  // namespace ondrel_py

#endif
