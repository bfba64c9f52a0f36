// The basic pieces of the 9j evaluation: factorial arguments, the triangle
// factors and the factorisations of small integers.  Part of wigner9j.cpp, which
// includes it through wigner9j_xterms.hpp (everything here keeps the internal
// linkage of that file).
#pragma once

#include "arguments.hpp"
#include "integer_factors.hpp"
#include "internal.hpp"

#include <ondrel.h>

#include <flint/fmpz.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory_resource>

namespace {

using ondrel::wide;

// Every factorial argument handed to the core fits an int.  With the selection
// rules passed, each (p + q - r) / 2 of a triad is at most min(p, q); a triad's
// ((p+q+r)/2 + 1)! follows its three differences, so once they passed the limit
// it is below 3 * 20021.  The six fixed triads come first and bound every tj by
// 2 * MAX_FACTORIAL_ARG, and with it tx and every 6j summation argument.
using ondrel::arg;

// T(p, q, r) = ((p+q-r)/2)! ((p-q+r)/2)! ((-p+q+r)/2)! / ((p+q+r)/2 + 1)!: the
// arguments of its factorials, the last one dividing.
using ondrel::Triangle;
using ondrel::triangle;

// Multiplies T(p, q, r) into f.
void add_triangle(pfrac *f, int p, int q, int r) {
    const Triangle t = triangle(p, q, r);
    int used = f->used;
    used = std::max(used, ondrel::add_factorial_exps(f->exps, arg(t.n[0]), +1));
    used = std::max(used, ondrel::add_factorial_exps(f->exps, arg(t.n[1]), +1));
    used = std::max(used, ondrel::add_factorial_exps(f->exps, arg(t.n[2]), +1));
    used = std::max(used, ondrel::add_factorial_exps(f->exps, arg(t.n[3]), -1));
    f->used = used;
}

// What pfrac_mul_factorial(f, n) does apart from adding the vector: the limit stop
// and the cache entry, built on first use.  Needed only for n beyond the
// thread's complete cache.
void reach_factorial(int64_t n) { ondrel::factorial_reach(arg(n)); }

// The factorisations of integers: ondrel::kIntegerFactors (integer_factors.hpp).
constexpr const ondrel::IntegerFactors &kFactors = ondrel::kIntegerFactors;

// exps += sign * exponents of n, for 1 <= n <= MAX_FACTORIAL_ARG.
void add_int(int32_t *exps, int64_t n, int sign) {
    for (int m = static_cast<int>(n); m > 1; m = kFactors.rest[m]) exps[kFactors.prime[m]] += sign;
}

// exps -= exponents of n, raising top to every exponent's negation on the way.
// After all multiplications of a step each entry only falls, so the last value
// of each prime, the smallest, is among those seen.
void div_int(int32_t *exps, int32_t *top, int64_t n) {
    for (int m = static_cast<int>(n); m > 1; m = kFactors.rest[m]) {
        const int i = kFactors.prime[m];
        const int32_t e = --exps[i];
        if (-e > top[i]) top[i] = -e;
    }
}

}  // namespace
