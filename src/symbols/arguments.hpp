// The small helpers every family's evaluator applies to its two-j arguments: the
// cast of a factorial argument, parity, exact halving, and the factorial
// arguments of a triangle coefficient.
#pragma once

#include "entry.hpp"

#include <cstdint>

namespace ondrel {

// A factorial argument handed to the core.  Every family bounds its arguments
// below 3 * 20021 before one gets here (each says why beside its use), so the
// cast is exact.
inline int arg(int64_t n) { return static_cast<int>(n); }

inline bool odd(int64_t v) { return (v & 1) != 0; }

// Half of a sum or difference of two-j values that the selection rules make even
// (of either sign): exact as a shift, which costs less than / 2 with its rounding
// toward zero.
inline int64_t half(int64_t even) { return even >> 1; }

// Delta(p q r)^2 = ((p+q-r)/2)! ((p-q+r)/2)! ((-p+q+r)/2)! / ((p+q+r)/2 + 1)!: the
// arguments of its factorials, the last one dividing.
struct Triangle {
    int64_t n[4];
};

// The triangle of a triad (p, q, r) of two-j values that passed the rules.
inline Triangle triangle(int p, int q, int r) {
    return {{half(wide(p) + q - r), half(wide(p) - q + r), half(-wide(p) + q + r),
             half(wide(p) + q + r) + 1}};
}

}  // namespace ondrel
