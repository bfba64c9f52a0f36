// The library entry points behind each family.  Which C functions give the default
// (rounded) values, the MPFR values and the limit decision is chosen in the first block
// below, in one place.
#include "families.hpp"

#include "pool.hpp"

#include <algorithm>
#include <mutex>
#include <array>
#include <utility>

namespace ondrel_py {
namespace {

template <int N, auto F> auto on_args(const int *a) {
    return [&]<size_t... I>(std::index_sequence<I...>) { return F(a[I]...); }(
        std::make_index_sequence<N>{});
}

template <int N, auto F> int on_args_mpfr_cr(mpfr_ptr rop, const int *a, mpfr_rnd_t rnd) {
    return [&]<size_t... I>(std::index_sequence<I...>) { return F(rop, a[I]..., rnd); }(
        std::make_index_sequence<N>{});
}

// ---------------------------------------------------------------------------------------
// The one place that names the entry points of the default values and of the limit test:
// the correctly rounded conversions, the fixed-sequence ones beside them, and the
// library's exact limit decision.
#define ONDREL_PY_ROUNDED(X, N)                                                           \
    &on_args<N, X##_cr_f>, &on_args<N, X##_cr>, &on_args<N, X##_cr_l>, &on_args<N, X##_f>, \
        &on_args<N, X>, &on_args<N, X##_l>, &on_args_mpfr_cr<N, X##_cr_mpfr>
#define ONDREL_PY_WITHIN(X, N) &on_args<N, X##_within_limits>
// ---------------------------------------------------------------------------------------

int64_t half(int64_t twice) { return twice / 2; }

int64_t clamp_terms(int64_t terms, int max_factorial) {
    return std::max<int64_t>(1, std::min<int64_t>(terms, int64_t{max_factorial} + 1));
}

// A 3j sum has at most 1 + min(j1+j2-j3, j1-j2+j3, -j1+j2+j3) terms; i, j, k are the
// positions of the three momenta.
template <int I, int J, int K, auto Fmax> int64_t triad_terms(const int *a) {
    const int64_t x = a[I], y = a[J], z = a[K];
    const int64_t t = std::min({half(x + y - z), half(x - y + z), half(-x + y + z)}) + 1;
    return clamp_terms(t, on_args<6, Fmax>(a));
}

// Racah's 6j sum runs from the largest triad sum to the smallest quadruple sum.
int64_t six_j_terms(int64_t j1, int64_t j2, int64_t j3, int64_t j4, int64_t j5, int64_t j6,
                    int max_factorial) {
    const int64_t lo = std::max({half(j1 + j2 + j3), half(j1 + j5 + j6), half(j4 + j2 + j6),
                                 half(j4 + j5 + j3)});
    const int64_t hi = std::min({half(j1 + j2 + j4 + j5), half(j2 + j3 + j5 + j6),
                                 half(j3 + j1 + j6 + j4)});
    return clamp_terms(hi - lo + 1, max_factorial);
}

int64_t wigner6j_terms(const int *a) {
    return six_j_terms(a[0], a[1], a[2], a[3], a[4], a[5], on_args<6, wigner6j_max_factorial>(a));
}

// W(a b c d; e f) is the 6j symbol {a b e; d c f}.
int64_t racah_w_terms(const int *a) {
    return six_j_terms(a[0], a[1], a[4], a[3], a[2], a[5], on_args<6, racah_w_max_factorial>(a));
}

// d(pi/2) sums C(j+m, k) C(j-m, j-m'-k) over max(0, m-m') <= k <= min(j+m, j-m').
int64_t d_half_pi_terms(const int *a) {
    const int64_t tj = a[0], tmp = a[1], tm = a[2];
    const int64_t t =
        std::min(half(tj + tm), half(tj - tmp)) - std::max<int64_t>(0, half(tm - tmp)) + 1;
    return clamp_terms(t, on_args<3, wigner_d_half_pi_max_factorial>(a));
}

template <auto Fmax> int64_t bound_terms(const int *a) {
    return clamp_terms(INT64_MAX, on_args<9, Fmax>(a));
}

template <int N, auto F> void exact_direct(const int *a, ondrel_exact *out) {
    [&]<size_t... I>(std::index_sequence<I...>) { F(a[I]..., out); }(std::make_index_sequence<N>{});
}

// Families without an exact evaluator of their own leave their exact value in the
// thread's workspace record when their double entry point returns.
template <int N, auto F> void exact_via_workspace(const int *a, ondrel_exact *out) {
    (void)on_args<N, F>(a);
    const ondrel_exact *src = &ondrel_scratch_acquire()->exact;
    bigint_copy(&out->sum, &src->sum);
    bigint_copy(&out->num, &src->num);
    bigint_copy(&out->den, &src->den);
    bigint_copy(&out->root_num, &src->root_num);
    bigint_copy(&out->root_den, &src->root_den);
    out->sum_sign = src->sum_sign;
    out->phase = src->phase;
    out->is_zero = src->is_zero;
}

// The workspace holds the 6j symbol {a b e; d c f}; W carries (-1)^(a+b+c+d) besides.
void racah_w_exact(const int *a, ondrel_exact *out) {
    exact_via_workspace<6, racah_w>(a, out);
    if ((int64_t{a[0]} + a[1] + a[2] + a[3]) / 2 % 2 != 0) out->phase = -out->phase;
}

}  // namespace

const Family kFamily[kFamilies] = {
    {"wigner3j", 6, {"j1", "j2", "j3", "m1", "m2", "m3"}, false, false,
     ONDREL_PY_ROUNDED(wigner3j, 6), ONDREL_PY_WITHIN(wigner3j, 6),
     &on_args<6, wigner3j_max_factorial>, &triad_terms<0, 1, 2, wigner3j_max_factorial>,
     &exact_direct<6, wigner3j_exact>},
    {"wigner6j", 6, {"j1", "j2", "j3", "j4", "j5", "j6"}, false, false,
     ONDREL_PY_ROUNDED(wigner6j, 6), ONDREL_PY_WITHIN(wigner6j, 6),
     &on_args<6, wigner6j_max_factorial>, &wigner6j_terms, &exact_direct<6, wigner6j_exact>},
    {"wigner9j", 9, {"j1", "j2", "j3", "j4", "j5", "j6", "j7", "j8", "j9"}, false, false,
     ONDREL_PY_ROUNDED(wigner9j, 9), ONDREL_PY_WITHIN(wigner9j, 9),
     &on_args<9, wigner9j_max_factorial>, &bound_terms<wigner9j_max_factorial>,
     &exact_direct<9, wigner9j_exact>},
    {"clebsch_gordan", 6, {"j1", "m1", "j2", "m2", "J", "M"}, false, false,
     ONDREL_PY_ROUNDED(clebsch_gordan, 6), ONDREL_PY_WITHIN(clebsch_gordan, 6),
     &on_args<6, clebsch_gordan_max_factorial>,
     &triad_terms<0, 2, 4, clebsch_gordan_max_factorial>,
     &exact_via_workspace<6, clebsch_gordan>},
    {"racah_w", 6, {"a", "b", "c", "d", "e", "f"}, false, false,
     ONDREL_PY_ROUNDED(racah_w, 6), ONDREL_PY_WITHIN(racah_w, 6),
     &on_args<6, racah_w_max_factorial>, &racah_w_terms, &racah_w_exact},
    {"fano_x", 9, {"j1", "j2", "j3", "j4", "j5", "j6", "j7", "j8", "j9"}, false, false,
     ONDREL_PY_ROUNDED(fano_x, 9), ONDREL_PY_WITHIN(fano_x, 9),
     &on_args<9, fano_x_max_factorial>, &bound_terms<fano_x_max_factorial>,
     &exact_via_workspace<9, fano_x>},
    {"gaunt", 6, {"l1", "m1", "l2", "m2", "l3", "m3"}, true, true,
     ONDREL_PY_ROUNDED(gaunt, 6), ONDREL_PY_WITHIN(gaunt, 6),
     &on_args<6, gaunt_max_factorial>, &triad_terms<0, 2, 4, gaunt_max_factorial>,
     &exact_via_workspace<6, gaunt>},
    {"gaunt_real", 6, {"l1", "m1", "l2", "m2", "l3", "m3"}, true, true,
     ONDREL_PY_ROUNDED(gaunt_real, 6), ONDREL_PY_WITHIN(gaunt_real, 6),
     &on_args<6, gaunt_real_max_factorial>, &triad_terms<0, 2, 4, gaunt_real_max_factorial>,
     &exact_via_workspace<6, gaunt_real>},
    {"wigner_d_half_pi", 3, {"j", "mp", "m"}, false, false,
     ONDREL_PY_ROUNDED(wigner_d_half_pi, 3), ONDREL_PY_WITHIN(wigner_d_half_pi, 3),
     &on_args<3, wigner_d_half_pi_max_factorial>, &d_half_pi_terms,
     &exact_direct<3, wigner_d_half_pi_exact>},
};

namespace {
constexpr int64_t kTable = 20021 * 8;
}

void measure_need(const Family &f, Need &need) {
    // The registry's row of the family, found once.
    static const ondrel_family *rows[kFamilies] = {};
    static std::once_flag once;
    std::call_once(once, [] {
        for (int i = 0; i < kFamilies; ++i) rows[i] = ondrel_family_find(kFamily[i].name);
    });
    const ondrel_family *row = rows[&f - kFamily];
    if (row == nullptr) return;
    const auto most = [&](int shared) {
        return static_cast<int64_t>(std::max(ondrel_family_memory(row, need.at_largest, shared),
                                             ondrel_family_memory(row, need.at_terms, shared)));
    };
    need.shared = most(1);
    // Over many elements a thread's cache fills up to the largest factorial: its whole
    // prefix (with its table of pointers), as memory_for counts it, may exceed what one
    // element reaches.
    const int64_t cache = memory_for(need.largest, 0) - memory_for(0, 0);
    need.own = std::max(most(0), need.shared + cache);
}

// The library's own figures (ondrel_memory_for_factorial, ondrel_factorial_share_memory).
int64_t shared_table_for(int n) {
    const int top = std::clamp(n, 2, MAX_FACTORIAL_ARG);
    return static_cast<int64_t>(ondrel_factorial_share_memory(top));
}

int64_t memory_when_shared() {
    // No cache of its own, its table of pointers aside, and one or two term vectors.
    return static_cast<int64_t>(ondrel_memory_for_factorial(0, 2)) + kTable;
}

int64_t memory_for(int n, int64_t terms) {
    const int top = std::clamp(n, 0, MAX_FACTORIAL_ARG);
    return static_cast<int64_t>(ondrel_memory_for_factorial(top, terms));
}

}  // namespace ondrel_py
