// The families of the package, read from the library's registry: entry points, argument
// names and kinds, and limit tests all come from the registry's rows; only the term
// counts of the memory plan, which the registry does not give, are written here.
#include "families.hpp"

#include "pool.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

namespace ondrel_py {
namespace {

int64_t half(int64_t twice) { return twice / 2; }

int64_t clamp_terms(int64_t terms, int max_factorial) {
    return std::max<int64_t>(1, std::min<int64_t>(terms, int64_t{max_factorial} + 1));
}

// A 3j sum has at most 1 + min(j1+j2-j3, j1-j2+j3, -j1+j2+j3) terms; i, j, k are the
// positions of the three momenta.
template <int I, int J, int K> int64_t triad_terms(const int *a) {
    const int64_t x = a[I], y = a[J], z = a[K];
    return std::min({half(x + y - z), half(x - y + z), half(-x + y + z)}) + 1;
}

// Racah's 6j sum runs from the largest triad sum to the smallest quadruple sum.
int64_t six_j_terms(int64_t j1, int64_t j2, int64_t j3, int64_t j4, int64_t j5, int64_t j6) {
    const int64_t lo = std::max({half(j1 + j2 + j3), half(j1 + j5 + j6), half(j4 + j2 + j6),
                                 half(j4 + j5 + j3)});
    const int64_t hi = std::min({half(j1 + j2 + j4 + j5), half(j2 + j3 + j5 + j6),
                                 half(j3 + j1 + j6 + j4)});
    return hi - lo + 1;
}

int64_t wigner6j_terms(const int *a) { return six_j_terms(a[0], a[1], a[2], a[3], a[4], a[5]); }

// W(a b c d; e f) is the 6j symbol {a b e; d c f}.
int64_t racah_w_terms(const int *a) { return six_j_terms(a[0], a[1], a[4], a[3], a[2], a[5]); }

// d(pi/2) sums C(j+m, k) C(j-m, j-m'-k) over max(0, m-m') <= k <= min(j+m, j-m').
int64_t d_half_pi_terms(const int *a) {
    const int64_t tj = a[0], tmp = a[1], tm = a[2];
    return std::min(half(tj + tm), half(tj - tmp)) - std::max<int64_t>(0, half(tm - tmp)) + 1;
}

// The 9j families' sums are bounded by the largest factorial alone.
int64_t unbounded_terms(const int *) { return INT64_MAX; }

// The families the package offers, by their registry names, in the order of
// ondrel.FAMILIES, each with the count of its sum's terms: the memory plan reserves that
// many term fractions, a figure the registry does not carry.
struct Offered {
    const char *name;
    int64_t (*sum_terms)(const int *);
};

constexpr Offered kOffered[kFamilies] = {
    {"wigner3j", &triad_terms<0, 1, 2>},
    {"wigner6j", &wigner6j_terms},
    {"wigner9j", &unbounded_terms},
    {"clebsch_gordan", &triad_terms<0, 2, 4>},
    {"racah_w", &racah_w_terms},
    {"fano_x", &unbounded_terms},
    {"gaunt", &triad_terms<0, 2, 4>},
    {"gaunt_real", &triad_terms<0, 2, 4>},
    {"wigner_d_half_pi", &d_half_pi_terms},
};

// A registry argument name as a Python parameter name: a prime, which no identifier may
// hold, is spelled p (m' is mp).
void parameter_name(const char *registry, char (&out)[8]) {
    size_t n = 0;
    for (const char *c = registry; *c != '\0' && n + 1 < sizeof out; ++c)
        if (*c == '\'') {
            out[n++] = 'p';
        } else {
            out[n++] = *c;
        }
    out[n] = '\0';
}

}  // namespace

Family kFamily[kFamilies] = {};
int d_half_pi_family = -1;

int64_t Family::terms(const int *a) const { return clamp_terms(sum_terms(a), max_factorial(a)); }

const char *load_families() {
    for (int i = 0; i < kFamilies; ++i) {
        const ondrel_family *row = ondrel_family_find(kOffered[i].name);
        if (row == nullptr || ondrel_family_arg_count(row) > kMaxArgs) return kOffered[i].name;
        Family &f = kFamily[i];
        f.row = row;
        f.name = ondrel_family_name(row);
        f.nargs = ondrel_family_arg_count(row);
        f.integer_args = false;
        for (int k = 0; k < f.nargs; ++k) {
            parameter_name(ondrel_family_arg_name(row, k), f.argnames[k]);
            const int kind = ondrel_family_arg_kind(row, k);
            if (kind == ONDREL_ARG_DEGREE || kind == ONDREL_ARG_ORDER) f.integer_args = true;
        }
        f.over_sqrt_pi = ondrel_family_over_sqrt_pi(row) != 0;
        f.rounded_f = ondrel_family_cr_f(row);
        f.rounded_d = ondrel_family_cr(row);
        f.rounded_l = ondrel_family_cr_l(row);
        f.fixed_f = ondrel_family_f(row);
        f.fixed_d = ondrel_family_d(row);
        f.fixed_l = ondrel_family_l(row);
        f.rounded_mpfr = ondrel_family_cr_mpfr(row);
        f.within_limits = ondrel_family_within_limits(row);
        f.max_factorial = ondrel_family_max_factorial(row);
        f.exact = ondrel_family_exact(row);
        f.sum_terms = kOffered[i].sum_terms;
        // Every form the loops call must be there: a row without one is not offered.
        if (!f.rounded_f || !f.rounded_d || !f.rounded_l || !f.fixed_f || !f.fixed_d ||
            !f.fixed_l || !f.rounded_mpfr || !f.within_limits || !f.max_factorial || !f.exact)
            return kOffered[i].name;
        if (std::strcmp(f.name, "wigner_d_half_pi") == 0) d_half_pi_family = i;
    }
    return nullptr;
}

namespace {
constexpr int64_t kTable = 20021 * 8;
}

void measure_need(const Family &f, Need &need) {
    const ondrel_family *row = f.row;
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
