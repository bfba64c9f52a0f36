// The Clebsch-Gordan series over J: <j1 m1 j2 m2 | J m1+m2> for every J of the
// range, each the 3j member times sqrt(2J + 1) with the phases cancelled,
// rounded once, correctly, from its exact record.
#include "series_fast_entry.hpp"

#include <ondrel.h>

#include <climits>

namespace {

using namespace ondrel::series;

template <typename Out>
int clebsch_gordan_series(int tj1, int tm1, int tj2, int tm2, Out out, bool have_out, int cap,
                          int *tj_min) {
    const Threej s(tj1, tj2, tm1, tm2);
    if (!s.valid()) return 0;
    // A member whose momenta do not fit an int lies beyond every limit.
    auto within = [&](int64_t x) {
        return x <= INT_MAX && -s.tm3 <= INT_MAX &&
               clebsch_gordan_within_limits(tj1, tm1, tj2, tm2, static_cast<int>(x),
                                            static_cast<int>(-s.tm3));
    };
    return series_result(s.first, s.last, within, cap, have_out, tj_min,
                         [&] { fast::fill_threej(ondrel::series_state_acquire(), s, true, out); });
}

}  // namespace

extern "C" {

int clebsch_gordan_series_j_cr_f(int tj1, int tm1, int tj2, int tm2, float *out, int cap,
                                 int *tj_min) {
    return clebsch_gordan_series(tj1, tm1, tj2, tm2, Into<float>{out}, out != nullptr, cap,
                                 tj_min);
}

int clebsch_gordan_series_j_cr(int tj1, int tm1, int tj2, int tm2, double *out, int cap,
                               int *tj_min) {
    return clebsch_gordan_series(tj1, tm1, tj2, tm2, Into<double>{out}, out != nullptr, cap,
                                 tj_min);
}

int clebsch_gordan_series_j_cr_l(int tj1, int tm1, int tj2, int tm2, long double *out, int cap,
                                 int *tj_min) {
    return clebsch_gordan_series(tj1, tm1, tj2, tm2, Into<long double>{out}, out != nullptr, cap,
                                 tj_min);
}

int clebsch_gordan_series_j_cr_mpfr(int tj1, int tm1, int tj2, int tm2, mpfr_t *out, int cap,
                                    int *tj_min, mpfr_rnd_t rnd, int *ternary) {
    return clebsch_gordan_series(tj1, tm1, tj2, tm2, IntoMpfr{out, rnd, ternary}, out != nullptr,
                                 cap, tj_min);
}

}  // extern "C"
