// The floating path of one double harmonic: cos theta and sin theta, the diagonal
// L(a,a), the column down to L(l,a), cos or sin of a phi, each with its bound
// (ylm_legendre.hpp, ylm_trig.hpp), and the decision of each wanted part.
#include "ylm_fast.hpp"

#include "ylm_legendre.hpp"

#include <cmath>

namespace ondrel::harmonics {

bool phase(int a, double phi, SinCos *t) {
    if (a == 0) {
        *t = {dd_from(0.0), dd_from(1.0), 0.0};
        return true;
    }
    double h, l;
    two_prod(static_cast<double>(a), phi, h, l);  // a phi exactly
    return sin_cos(dd{h, l}, t);
}

bool round_part(const Part &q, dd v, long E, double v_err, const SinCos &t, double *out) {
    const dd tf = q.sine ? t.s : t.c;
    const double at = std::fabs(tf.hi), av = std::fabs(v.hi);
    dd w = mul(v, tf);
    double err = (at * v_err + t.rel * at * (av + v_err) + kMulRel * av * at) * kRound * kRound;
    if (q.half_pi) {
        // sqrt 2 to double-double within 2^-106 of itself, and mul's 9u^2.
        const double aw = std::fabs(w.hi);
        w = mul(w, kSqrt2);
        err = (kSqrt2.hi * err * (1 + 0x1p-104) + (kMulRel + kU2) * kSqrt2.hi * aw) * kRound;
    }
    if (q.negative) w = dd_neg(w);
    return decide(w, E, err, out);
}

bool fast_parts(int l, int a, double theta, double phi, Part parts[2], double *out[2]) {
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

}  // namespace ondrel::harmonics
