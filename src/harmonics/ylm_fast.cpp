// The floating path of one double harmonic: cos theta and sin theta, the diagonal
// L(a,a), the column down to L(l,a), cos or sin of a phi, each with its bound
// (ylm_legendre.hpp, wide_trig.hpp), and the decision of each wanted part.
#include "ylm_fast.hpp"

namespace ondrel::harmonics {

namespace {

ONDREL_WIDE_INLINE bool parts_impl(int l, int a, double theta, double phi, Part parts[2],
                                   double *out[2]) {
    Polar p;
    if (!polar(theta, &p)) return false;
    SinCos t;
    if (!phase(a, phi, &t)) return false;
    Diagonal d;
    for (int k = 1; k <= a; ++k) d.step(k, p);
    Column c(a, d, p);
    while (c.l() < l) c.next();
    bool all = true;
    for (int i = 0; i < 2; ++i) {
        if (!parts[i].wanted) continue;
        if (round_part(parts[i], c.value(), c.exponent(), c.error(), t, out[i]))
            parts[i].wanted = false;
        else
            all = false;
    }
    return all;
}

ONDREL_TARGET_FMA bool parts_fma(int l, int a, double theta, double phi, Part parts[2],
                                 double *out[2]) {
    return parts_impl(l, a, theta, phi, parts, out);
}

bool parts_plain(int l, int a, double theta, double phi, Part parts[2], double *out[2]) {
    return parts_impl(l, a, theta, phi, parts, out);
}

}  // namespace

bool fast_parts(int l, int a, double theta, double phi, Part parts[2], double *out[2], bool fma) {
    return fma ? parts_fma(l, a, theta, phi, parts, out) : parts_plain(l, a, theta, phi, parts, out);
}

bool fast_parts(int l, int a, double theta, double phi, Part parts[2], double *out[2]) {
    return fast_parts(l, a, theta, phi, parts, out, use_fma());
}

}  // namespace ondrel::harmonics
