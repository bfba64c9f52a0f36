// The Gaunt series over l3: the integral of Y(l1,m1) Y(l2,m2) Y(l3,m3) with
// m3 = -m1-m2 for every l3 of the range, each member the correctly rounded
// quotient of its exact record (G sqrt(pi)) by sqrt(pi).
#include "gaunt.hpp"
#include "series_fast_entry.hpp"

#include <ondrel.h>

#include <climits>

namespace {

using namespace ondrel::series;

template <typename T> struct IntoOverSqrtPi {
    T *out;
    void operator()(int64_t k, const ondrel_exact *e) const {
        out[k] = ondrel::exact_over_sqrt_pi_to_cr<T>(e);
    }
};

// float and double through the fast path, the other forms through the exact walk.
template <typename Out> void fill(State *st, const Gaunt &g, Out out) { run_gaunt(st, g, out); }
template <typename T> void fill_fast(State *st, const Gaunt &g, IntoOverSqrtPi<T> out) {
    fast::GauntMembers<T> members = &fast::gaunt_members<T>;
    if (fast::has_fma(st)) members = &gaunt_members_fma;
    fast::gaunt_series(st, g, out.out, [&] { run_gaunt(st, g, out); }, fast::kWiden, members);
}
void fill(State *st, const Gaunt &g, IntoOverSqrtPi<double> out) { fill_fast(st, g, out); }
void fill(State *st, const Gaunt &g, IntoOverSqrtPi<float> out) { fill_fast(st, g, out); }

struct IntoMpfrOverSqrtPi {
    mpfr_t *out;
    mpfr_rnd_t rnd;
    int *ternary;
    void operator()(int64_t k, const ondrel_exact *e) const {
        const int t = ondrel::exact_over_sqrt_pi_to_mpfr_cr(out[k], e, rnd);
        if (ternary) ternary[k] = t;
    }
};

template <typename Out>
int gaunt_series(int tl1, int tm1, int tl2, int tm2, Out out, bool have_out, int cap,
                 int *tl3_min) {
    const Gaunt g(tl1, tm1, tl2, tm2);
    // Half-integer degrees or orders have no harmonic: no members.
    if (!g.valid()) return 0;
    // A member whose momenta do not fit an int lies beyond every limit.
    auto within = [&](int64_t x) {
        return x <= INT_MAX && g.m.tm3 >= INT_MIN && g.m.tm3 <= INT_MAX &&
               gaunt_within_limits(tl1, tm1, tl2, tm2, static_cast<int>(x),
                                   static_cast<int>(g.m.tm3));
    };
    return series_result(g.first, g.last, within, cap, have_out, tl3_min,
                         [&] { fill(ondrel::series_state_acquire(), g, out); });
}

}  // namespace

extern "C" {

int gaunt_series_l3_cr_f(int tl1, int tm1, int tl2, int tm2, float *out, int cap, int *tl3_min) {
    return gaunt_series(tl1, tm1, tl2, tm2, IntoOverSqrtPi<float>{out}, out != nullptr, cap,
                        tl3_min);
}

int gaunt_series_l3_cr(int tl1, int tm1, int tl2, int tm2, double *out, int cap, int *tl3_min) {
    return gaunt_series(tl1, tm1, tl2, tm2, IntoOverSqrtPi<double>{out}, out != nullptr, cap,
                        tl3_min);
}

int gaunt_series_l3_cr_l(int tl1, int tm1, int tl2, int tm2, long double *out, int cap,
                         int *tl3_min) {
    return gaunt_series(tl1, tm1, tl2, tm2, IntoOverSqrtPi<long double>{out}, out != nullptr,
                        cap, tl3_min);
}

int gaunt_series_l3_cr_mpfr(int tl1, int tm1, int tl2, int tm2, mpfr_t *out, int cap,
                            int *tl3_min, mpfr_rnd_t rnd, int *ternary) {
    return gaunt_series(tl1, tm1, tl2, tm2, IntoMpfrOverSqrtPi{out, rnd, ternary},
                        out != nullptr, cap, tl3_min);
}

}  // extern "C"
