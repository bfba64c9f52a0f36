// Independent exact values of the 3j and 6j symbols for the fuzz targets:
// Racah's formulas written out with FLINT rationals and factorials, sharing
// nothing with the library but FLINT.  Each gives the sign and the square of
// the symbol, which an exact record must match exactly.
#pragma once

#include "fuzz_common.hpp"

#include <flint/fmpq.h>

namespace fuzz {

class Fmpq {
public:
    Fmpq() { fmpq_init(v_); }
    ~Fmpq() { fmpq_clear(v_); }
    Fmpq(const Fmpq &) = delete;
    Fmpq &operator=(const Fmpq &) = delete;
    fmpq *get() { return v_; }

private:
    fmpq_t v_;
};

// A symbol as sign (-1, 0, +1) and square.
struct Reference {
    int sign = 0;
    Fmpq square;
};

inline void mul_factorial(fmpq *q, int64_t n) {
    Fmpz f;
    fmpz_fac_ui(f.get(), static_cast<ulong>(n));
    fmpq_mul_fmpz(q, q, f.get());
}
inline void div_factorial(fmpq *q, int64_t n) {
    Fmpz f;
    fmpz_fac_ui(f.get(), static_cast<ulong>(n));
    fmpq_div_fmpz(q, q, f.get());
}

// a, b, c (physical momenta times 2) form a triangle with an integer perimeter.
inline bool triad(int64_t a, int64_t b, int64_t c) {
    return a >= 0 && b >= 0 && c >= 0 && (a + b + c) % 2 == 0 && c <= a + b && c >= (a > b ? a - b : b - a);
}

// Delta(abc) = (a+b-c)! (a-b+c)! (-a+b+c)! / (a+b+c+1)!, arguments doubled.
inline void mul_delta(fmpq *q, int64_t a, int64_t b, int64_t c) {
    mul_factorial(q, (a + b - c) / 2);
    mul_factorial(q, (a - b + c) / 2);
    mul_factorial(q, (-a + b + c) / 2);
    div_factorial(q, (a + b + c) / 2 + 1);
}

// Racah's 3j formula; arguments doubled.
inline void reference_3j(Reference &r, int64_t j1, int64_t j2, int64_t j3, int64_t m1, int64_t m2,
                         int64_t m3) {
    r.sign = 0;
    fmpq_zero(r.square.get());
    auto abs = [](int64_t v) { return v < 0 ? -v : v; };
    if (m1 + m2 + m3 != 0 || abs(m1) > j1 || abs(m2) > j2 || abs(m3) > j3) return;
    if ((j1 - m1) % 2 || (j2 - m2) % 2 || (j3 - m3) % 2 || !triad(j1, j2, j3)) return;
    // Halves: everything below is an integer.
    const int64_t a = (j1 + j2 - j3) / 2, b = (j1 - m1) / 2, c = (j2 + m2) / 2;
    const int64_t d = (j3 - j2 + m1) / 2, e = (j3 - j1 - m2) / 2;
    const int64_t kmin = std::max<int64_t>({0, -d, -e}), kmax = std::min({a, b, c});
    Fmpq sum, term;
    for (int64_t k = kmin; k <= kmax; ++k) {
        fmpq_one(term.get());
        for (int64_t n : {k, a - k, b - k, c - k, d + k, e + k}) div_factorial(term.get(), n);
        if (k % 2) fmpq_neg(term.get(), term.get());
        fmpq_add(sum.get(), sum.get(), term.get());
    }
    if (fmpq_is_zero(sum.get())) return;
    Fmpq pre;
    fmpq_one(pre.get());
    mul_delta(pre.get(), j1, j2, j3);
    for (int64_t n : {(j1 + m1) / 2, (j1 - m1) / 2, (j2 + m2) / 2, (j2 - m2) / 2, (j3 + m3) / 2,
                      (j3 - m3) / 2})
        mul_factorial(pre.get(), n);
    fmpq_mul(r.square.get(), sum.get(), sum.get());
    fmpq_mul(r.square.get(), r.square.get(), pre.get());
    const int phase = ((j1 - j2 - m3) / 2) % 2 ? -1 : 1;
    r.sign = phase * fmpq_sgn(sum.get());
}

// Racah's 6j formula; arguments doubled.
inline void reference_6j(Reference &r, int64_t j1, int64_t j2, int64_t j3, int64_t j4, int64_t j5,
                         int64_t j6) {
    r.sign = 0;
    fmpq_zero(r.square.get());
    if (!triad(j1, j2, j3) || !triad(j1, j5, j6) || !triad(j4, j2, j6) || !triad(j4, j5, j3)) return;
    const int64_t a[4] = {(j1 + j2 + j3) / 2, (j1 + j5 + j6) / 2, (j4 + j2 + j6) / 2,
                          (j4 + j5 + j3) / 2};
    const int64_t b[3] = {(j1 + j2 + j4 + j5) / 2, (j2 + j3 + j5 + j6) / 2,
                          (j3 + j1 + j6 + j4) / 2};
    const int64_t tmin = std::max({a[0], a[1], a[2], a[3]}), tmax = std::min({b[0], b[1], b[2]});
    Fmpq sum, term;
    for (int64_t t = tmin; t <= tmax; ++t) {
        fmpq_one(term.get());
        mul_factorial(term.get(), t + 1);
        for (int64_t v : a) div_factorial(term.get(), t - v);
        for (int64_t v : b) div_factorial(term.get(), v - t);
        if (t % 2) fmpq_neg(term.get(), term.get());
        fmpq_add(sum.get(), sum.get(), term.get());
    }
    if (fmpq_is_zero(sum.get())) return;
    Fmpq pre;
    fmpq_one(pre.get());
    mul_delta(pre.get(), j1, j2, j3);
    mul_delta(pre.get(), j1, j5, j6);
    mul_delta(pre.get(), j4, j2, j6);
    mul_delta(pre.get(), j4, j5, j3);
    fmpq_mul(r.square.get(), sum.get(), sum.get());
    fmpq_mul(r.square.get(), r.square.get(), pre.get());
    r.sign = fmpq_sgn(sum.get());
}

// Whether an exact record holds the reference value, compared exactly.
inline bool matches(const ondrel_exact *e, Reference &r) {
    if (exact_sign(e) != r.sign) return false;
    if (r.sign == 0) return true;
    Fmpz a, b, l, rr;
    exact_square(e, a.get(), b.get());  // value^2 = a / b
    fmpz_mul(l.get(), a.get(), fmpq_denref(r.square.get()));
    fmpz_mul(rr.get(), b.get(), fmpq_numref(r.square.get()));
    return fmpz_equal(l.get(), rr.get());
}

}  // namespace fuzz
