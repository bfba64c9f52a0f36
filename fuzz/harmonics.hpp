// The arguments of the Gaunt targets: three harmonics, each a doubled degree
// and order, decoded from the input the same way for the complex and the real
// coefficient.
#pragma once

#include "fuzz_common.hpp"

namespace fuzz {

// Reads (l, m) for each harmonic in turn.  Bit 1 of mode makes every degree
// and order an integer, bit 2 puts l3 inside the triangle of l1 and l2 (made
// an integer again where even_l3 asks), bit 4 puts each order within its
// degree.  The bytes are read in this order whatever mode says.
inline void decode_harmonics(Bytes &in, uint8_t mode, int (&l)[3], int (&m)[3],
                             bool even_l3 = false) {
    for (int k = 0; k < 3; ++k) {
        l[k] = decode_tj(in, 2000);
        m[k] = decode_tj(in, 2000);
    }
    if (mode & 1)
        for (int k = 0; k < 3; ++k) {
            l[k] &= ~1;
            m[k] &= ~1;
        }
    if (mode & 2) {
        l[2] = triangle_pick(in, l[0], l[1], l[2]);
        if (even_l3) l[2] &= ~1;
    }
    if (mode & 4)
        for (int k = 0; k < 3; ++k) m[k] = projection_pick(in, l[k], m[k]);
}

// Within the tables, so that the library evaluates instead of stopping: no
// factorial above the limit, and every integer 2l + 1 within the sieve.
inline bool harmonics_in_tables(int max_factorial, const int (&l)[3]) {
    if (!factorials_in_range(max_factorial)) return false;
    for (int v : l)
        if (wide(v) + 1 > PRIME_SIEVE_LIMIT) return false;
    return true;
}

// check_precisions for a coefficient of three harmonics, from the family's
// four entry points (float, double, long double, MPFR), which all take
// (l1, m1, l2, m2, l3, m3).
template <typename F, typename D, typename L, typename M>
void check_harmonic_precisions(Bytes &in, mpfr_ptr ref, const int (&l)[3], const int (&m)[3], F f,
                               D d, L ld, M mp) {
    check_precisions(
        in, ref, [&] { return f(l[0], m[0], l[1], m[1], l[2], m[2]); },
        [&] { return d(l[0], m[0], l[1], m[1], l[2], m[2]); },
        [&] { return ld(l[0], m[0], l[1], m[1], l[2], m[2]); },
        [&](mpfr_ptr r, mpfr_rnd_t rnd) { mp(r, l[0], m[0], l[1], m[1], l[2], m[2], rnd); });
}

}  // namespace fuzz
