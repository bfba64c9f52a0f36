// Exact records held by a test, as a caller would hold one, and their value
// read back as an exact signed square root of a rational.
#pragma once

#include <ondrel.h>

#include <flint/fmpq.h>

namespace support {

// A record owned by the test; its destructor releases whatever it holds.
struct Record {
    ondrel_exact e;
    Record() { ondrel_exact_init(&e); }
    ~Record() {
        e.is_zero = 0;
        ondrel_exact_free(&e);
    }
    Record(const Record &) = delete;
    Record &operator=(const Record &) = delete;
    // sum_sign * phase * sum * num / den * sqrt(root_num / root_den)
    void set(long sum, long num, long den, long root_num, long root_den, int sum_sign = 1,
             int phase = 1) {
        fmpz_set_si(&e.sum, sum);
        fmpz_set_si(&e.num, num);
        fmpz_set_si(&e.den, den);
        fmpz_set_si(&e.root_num, root_num);
        fmpz_set_si(&e.root_den, root_den);
        e.sum_sign = sum_sign;
        e.phase = phase;
    }
};

// A real number that is a sign times the square root of a non-negative rational.
struct SignedSquare {
    int sign = 0;  // -1, 0 or +1
    fmpq_t square;
    SignedSquare() { fmpq_init(square); }
    ~SignedSquare() { fmpq_clear(square); }
    SignedSquare(const SignedSquare &) = delete;
    SignedSquare &operator=(const SignedSquare &) = delete;
    bool equals(const SignedSquare &o, int relative_sign = 1) const {
        return sign == relative_sign * o.sign && fmpq_equal(square, o.square);
    }
};

// The exact value of a record: (sum num / den)^2 root_num / root_den, with its sign.
inline void value_of(SignedSquare *out, const ondrel_exact &e) {
    if (e.is_zero || fmpz_is_zero(&e.sum)) {
        out->sign = 0;
        fmpq_zero(out->square);
        return;
    }
    out->sign = e.sum_sign * e.phase;
    fmpz_t n, d;
    fmpz_init(n);
    fmpz_init(d);
    fmpz_mul(n, &e.sum, &e.num);
    fmpz_mul(n, n, n);
    fmpz_mul(n, n, &e.root_num);
    fmpz_mul(d, &e.den, &e.den);
    fmpz_mul(d, d, &e.root_den);
    fmpq_set_fmpz_frac(out->square, n, d);
    fmpz_clear(n);
    fmpz_clear(d);
}

}  // namespace support
