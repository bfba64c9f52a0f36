// The 3j series over j3: (j1 j2 j3; m1 m2 -m1-m2) for every j3 of the range,
// each member rounded once, correctly, from its exact record.
#include "series_fast_entry.hpp"

#include <ondrel.h>

#include <climits>

namespace {

using namespace ondrel::series;

template <typename Out>
int threej_series(int tj1, int tj2, int tm1, int tm2, Out out, bool have_out, int cap,
                  int *tj3_min) {
    const Threej s(tj1, tj2, tm1, tm2);
    if (!s.valid()) return 0;
    // A member whose momenta do not fit an int lies beyond every limit.
    auto within = [&](int64_t x) {
        return x <= INT_MAX && s.tm3 >= INT_MIN && s.tm3 <= INT_MAX &&
               wigner3j_within_limits(tj1, tj2, static_cast<int>(x), tm1, tm2,
                                      static_cast<int>(s.tm3));
    };
    return series_result(s.first, s.last, within, cap, have_out, tj3_min,
                         [&] { fast::fill_threej(ondrel::series_state_acquire(), s, false, out); });
}

}  // namespace

extern "C" {

int wigner3j_series_j3_cr_f(int tj1, int tj2, int tm1, int tm2, float *out, int cap,
                            int *tj3_min) {
    return threej_series(tj1, tj2, tm1, tm2, Into<float>{out}, out != nullptr, cap, tj3_min);
}

int wigner3j_series_j3_cr(int tj1, int tj2, int tm1, int tm2, double *out, int cap,
                          int *tj3_min) {
    return threej_series(tj1, tj2, tm1, tm2, Into<double>{out}, out != nullptr, cap, tj3_min);
}

int wigner3j_series_j3_cr_l(int tj1, int tj2, int tm1, int tm2, long double *out, int cap,
                            int *tj3_min) {
    return threej_series(tj1, tj2, tm1, tm2, Into<long double>{out}, out != nullptr, cap,
                         tj3_min);
}

int wigner3j_series_j3_cr_mpfr(int tj1, int tj2, int tm1, int tm2, mpfr_t *out, int cap,
                               int *tj3_min, mpfr_rnd_t rnd, int *ternary) {
    return threej_series(tj1, tj2, tm1, tm2, IntoMpfr{out, rnd, ternary}, out != nullptr, cap,
                         tj3_min);
}

}  // extern "C"
