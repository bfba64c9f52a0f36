// Exact records turned into closed forms, into MPFR values rounded once, and into
// correctly rounded decimal digits: the library's own texts and integers of a record
// (ondrel_exact_reduce, ondrel_exact_digits), with the sign of a zero taken from the
// family's double value.
#include "numbers.hpp"

#include <cmath>
#include <cstdlib>

namespace ondrel_py {

Closed::Closed() {
    fmpz_init(a);
    fmpz_init(b);
    fmpz_init(c);
}

Closed::~Closed() {
    fmpz_clear(a);
    fmpz_clear(b);
    fmpz_clear(c);
}

namespace {

// An exact record of f(args), released however it was filled.
struct Record {
    ondrel_exact e;
    Record(const Family &f, const int *args) {
        ondrel_exact_init(&e);
        f.exact(args, &e);
    }
    ~Record() {
        ondrel_exact_reset(&e);
        ondrel_exact_free(&e);
    }
    bool zero() const { return e.is_zero || fmpz_is_zero(&e.sum); }
};

// The sign of a zero value: the family's own double result tells (Racah W carries its
// phase onto zeros).
int zero_sign(const Family &f, const int *args) {
    return std::signbit(f.rounded_d(args)) ? -1 : 1;
}

}  // namespace

void closed_form(const Family &f, const int *args, Closed &out) {
    const Record r(f, args);
    ondrel_exact_closed v;
    ondrel_exact_closed_init(&v);
    ondrel_exact_reduce(&r.e, f.over_sqrt_pi ? 1 : 0, &v);
    out.sign = v.sign;
    out.over_sqrt_pi = v.over_sqrt_pi != 0;
    fmpz_set(out.a, &v.a);
    fmpz_set(out.b, &v.b);
    fmpz_set(out.c, &v.c);
    ondrel_exact_closed_clear(&v);
}

void rounded_mpfr(const Family &f, const int *args, mpfr_ptr rop) {
    f.rounded_mpfr(rop, args, MPFR_RNDN);
}

std::string decimal_digits(const Family &f, const int *args, long n) {
    const Record r(f, args);
    if (r.zero()) return zero_sign(f, args) < 0 ? "-0" : "0";
    char *s = ondrel_exact_digits(&r.e, f.over_sqrt_pi ? 1 : 0, n);
    std::string text = s ? s : "";
    std::free(s);
    return text;
}

}  // namespace ondrel_py
