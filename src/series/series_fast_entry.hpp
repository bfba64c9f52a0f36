// The float and double forms of the 3j and Clebsch-Gordan series through the
// fast path of series_fast.hpp, with the exact walk as its fallback.
#pragma once

#include "series_entry.hpp"
#include "series_fast.hpp"

#include <ondrel.h>

#include <cstdint>

namespace ondrel::series::fast {

// The members of a 3j (or Clebsch-Gordan) series into out: float and double
// through the fast path, long double and MPFR through the exact walk.
template <typename Out> void fill_threej(State *st, const Threej &s, bool cg, Out out) {
    run(st, s, cg, out);
}
inline void fill_threej(State *st, const Threej &s, bool cg, Into<double> out) {
    threej_series(st, s, cg, out.out, [&] { run(st, s, cg, out); });
}
inline void fill_threej(State *st, const Threej &s, bool cg, Into<float> out) {
    threej_series(st, s, cg, out.out, [&] { run(st, s, cg, out); });
}

}  // namespace ondrel::series::fast
