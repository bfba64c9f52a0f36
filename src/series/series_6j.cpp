// The 6j series over j3: {j1 j2 j3; j4 j5 j6} for every j3 of the range, each
// member rounded once, correctly, from its exact record.
#include "series_fast_entry.hpp"
#include "series_sixj.hpp"

#include <ondrel.h>

#include <climits>

namespace {

using namespace ondrel::series;

template <typename Out>
int sixj_series(int tj1, int tj2, int tj4, int tj5, int tj6, Out out, bool have_out, int cap,
                int *tj3_min) {
    const Sixj s(tj1, tj2, tj4, tj5, tj6);
    if (!s.has_members()) return 0;
    if (!s.fixed_triads()) {
        // Every member is zero by a triangle rule and evaluates nothing.
        return series_result(s.first, s.last, [](int64_t) { return true; }, cap, have_out,
                             tj3_min, [&] {
                                 for (int64_t k = 0; k < s.count(); ++k) out.zero(k);
                             });
    }
    // A member whose momenta do not fit an int lies beyond every limit.
    auto within = [&](int64_t x) {
        return x <= INT_MAX &&
               wigner6j_within_limits(tj1, tj2, static_cast<int>(x), tj4, tj5, tj6);
    };
    return series_result(s.first, s.last, within, cap, have_out, tj3_min,
                         [&] { fast::fill_sixj(ondrel::series_state_acquire(), s, out); });
}

}  // namespace

extern "C" {

int wigner6j_series_j3_cr_f(int tj1, int tj2, int tj4, int tj5, int tj6, float *out, int cap,
                            int *tj3_min) {
    return sixj_series(tj1, tj2, tj4, tj5, tj6, Into<float>{out}, out != nullptr, cap, tj3_min);
}

int wigner6j_series_j3_cr(int tj1, int tj2, int tj4, int tj5, int tj6, double *out, int cap,
                          int *tj3_min) {
    return sixj_series(tj1, tj2, tj4, tj5, tj6, Into<double>{out}, out != nullptr, cap, tj3_min);
}

int wigner6j_series_j3_cr_l(int tj1, int tj2, int tj4, int tj5, int tj6, long double *out,
                            int cap, int *tj3_min) {
    return sixj_series(tj1, tj2, tj4, tj5, tj6, Into<long double>{out}, out != nullptr, cap,
                       tj3_min);
}

int wigner6j_series_j3_cr_mpfr(int tj1, int tj2, int tj4, int tj5, int tj6, mpfr_t *out,
                               int cap, int *tj3_min, mpfr_rnd_t rnd, int *ternary) {
    return sixj_series(tj1, tj2, tj4, tj5, tj6, IntoMpfr{out, rnd, ternary}, out != nullptr, cap,
                       tj3_min);
}

}  // extern "C"
