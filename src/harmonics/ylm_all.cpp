// Every harmonic of degree up to lmax at one point, entry (l, m) at index
// l*l + l + m, each bit for bit the single function's value.
#include "ylm.hpp"

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// (lmax + 1)^2 for an even tlmax within the table, 0 for no entries, -1 past it:
// the last entry, (lmax, lmax), reaches (2 lmax)!.
int64_t entry_count(int tlmax) {
    if (tlmax < 0 || (tlmax & 1)) return 0;
    if (tlmax > MAX_FACTORIAL_ARG) return -1;
    const int64_t n = tlmax / 2 + 1;
    return n * n;
}

}  // namespace

extern "C" {

int ondrel_ylm_all_cr(int tlmax, double theta, double phi, double *re, double *im, int cap) {
    const int64_t n = entry_count(tlmax);
    if (n <= 0 || n > cap || re == nullptr || im == nullptr) return static_cast<int>(n);
    const int lmax = tlmax / 2;
    for (int l = 0; l <= lmax; ++l)
        for (int m = -l; m <= l; ++m) {
            const int64_t i = static_cast<int64_t>(l) * l + l + m;
            ondrel_ylm_cr(2 * l, 2 * m, theta, phi, &re[i], &im[i]);
        }
    return static_cast<int>(n);
}

int ondrel_real_ylm_all_cr(int tlmax, double theta, double phi, double *out, int cap) {
    const int64_t n = entry_count(tlmax);
    if (n <= 0 || n > cap || out == nullptr) return static_cast<int>(n);
    const int lmax = tlmax / 2;
    for (int l = 0; l <= lmax; ++l)
        for (int m = -l; m <= l; ++m) {
            const int64_t i = static_cast<int64_t>(l) * l + l + m;
            out[i] = ondrel_real_ylm_cr(2 * l, 2 * m, theta, phi);
        }
    return static_cast<int>(n);
}

}  // extern "C"
