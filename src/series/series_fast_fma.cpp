// The fast path of the 3j, Clebsch-Gordan, Gaunt and 6j series compiled for processors
// with fused multiply-add, where an exact product costs two instructions
// instead of Dekker's seventeen.  Everything the fast path includes from
// elsewhere comes first, as it stands; only the fast path's own headers are
// compiled for the wider instruction set, in a namespace of their own, and
// the entry points call these functions only where the processor has it.
#include "series.hpp"
#include "series_sixj.hpp"
#include "wide_float.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

// Elsewhere than on x86 this is a second copy of the plain code, never chosen.
#if defined(__x86_64__) || defined(__i386__)
#pragma GCC push_options
#pragma GCC target("fma")
#define ONDREL_SERIES_FMA 1
#endif
#define ONDREL_SERIES_ISA with_fma
#include "series_fast.hpp"
#include "series_fast_gaunt.hpp"
#include "series_fast_sixj.hpp"

namespace ondrel::series {

int64_t fast_members_fma(const Threej &s, bool cg, void *slots, double *out, int64_t *undecided,
                         double widen) {
    return fast::fast_members(s, cg, slots, out, undecided, widen);
}

int64_t fast_members_fma(const Threej &s, bool cg, void *slots, float *out, int64_t *undecided,
                         double widen) {
    return fast::fast_members(s, cg, slots, out, undecided, widen);
}

int64_t gaunt_members_fma(const Gaunt &g, void *slots, double *out, int64_t *undecided,
                          double widen) {
    return fast::gaunt_members(g, slots, out, undecided, widen);
}

int64_t gaunt_members_fma(const Gaunt &g, void *slots, float *out, int64_t *undecided,
                          double widen) {
    return fast::gaunt_members(g, slots, out, undecided, widen);
}

int64_t sixj_members_fma(const Sixj &s, void *slots, double *out, int64_t *undecided,
                         double widen) {
    return fast::sixj_members(s, slots, out, undecided, widen);
}

int64_t sixj_members_fma(const Sixj &s, void *slots, float *out, int64_t *undecided,
                         double widen) {
    return fast::sixj_members(s, slots, out, undecided, widen);
}

}  // namespace ondrel::series

#if defined(__x86_64__) || defined(__i386__)
#pragma GCC pop_options
#endif
