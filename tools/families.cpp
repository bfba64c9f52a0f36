// The coefficient families the command knows: names, argument orders, selection rules
// for tables, and the library entry points of each precision.
#include "cli.hpp"

#include <utility>

namespace ondrel_cli {
namespace {

template <int N, auto F> auto on_args(const Args &a) {
    return [&]<size_t... I>(std::index_sequence<I...>) { return F(a[I]...); }
    (std::make_index_sequence<N>{});
}

template <int N, auto F> void on_args_mpfr(mpfr_ptr rop, const Args &a, mpfr_rnd_t rnd) {
    [&]<size_t... I>(std::index_sequence<I...>) { F(rop, a[I]..., rnd); }
    (std::make_index_sequence<N>{});
}

template <int N, auto F> void exact_direct(const Args &a, ondrel_exact *out) {
    [&]<size_t... I>(std::index_sequence<I...>) { F(a[I]..., out); }
    (std::make_index_sequence<N>{});
}

void copy_exact(ondrel_exact *dst, const ondrel_exact *src) {
    bigint_copy(&dst->sum, &src->sum);
    bigint_copy(&dst->num, &src->num);
    bigint_copy(&dst->den, &src->den);
    bigint_copy(&dst->root_num, &src->root_num);
    bigint_copy(&dst->root_den, &src->root_den);
    dst->sum_sign = src->sum_sign;
    dst->phase = src->phase;
    dst->is_zero = src->is_zero;
}

// Families without an exact evaluator of their own leave their exact value in the
// thread's workspace record when their double entry point returns.
template <int N, auto F> void exact_via_workspace(const Args &a, ondrel_exact *out) {
    (void)on_args<N, F>(a);
    copy_exact(out, &ondrel_scratch_acquire()->exact);
}

// The workspace holds the 6j symbol {a b e; d c f}; W carries (-1)^(a+b+c+d) besides.
void racah_w_exact(const Args &a, ondrel_exact *out) {
    exact_via_workspace<6, racah_w>(a, out);
    const int64_t half = (int64_t{a[0]} + a[1] + a[2] + a[3]) / 2;
    if (half % 2 != 0) out->phase = -out->phase;
}

using K = Kind;
constexpr K J = K::momentum, M = K::projection, L = K::degree, O = K::order;

// X_f, X, X_l, X_mpfr, X_max_factorial, X_cr_f, X_cr, X_cr_l, X_within_limits.
template <int N, auto Ff, auto Fd, auto Fl, auto Fm, auto Fmax, auto Cf, auto Cd, auto Cl,
          auto Within>
constexpr Family make(std::string_view name, std::string_view title, std::string_view signature,
                      std::array<Kind, kMaxArgs> kinds, std::array<int8_t, kMaxArgs> partner,
                      std::array<Triad, 6> triads, int ntriads,
                      std::array<int8_t, kMaxArgs> projection_sum, bool even_degree_sum,
                      bool over_sqrt_pi, void (*exact)(const Args &, ondrel_exact *)) {
    return Family{name,
                  title,
                  signature,
                  N,
                  kinds,
                  partner,
                  triads,
                  ntriads,
                  projection_sum,
                  even_degree_sum,
                  over_sqrt_pi,
                  &on_args<N, Ff>,
                  &on_args<N, Fd>,
                  &on_args<N, Fl>,
                  &on_args_mpfr<N, Fm>,
                  &on_args<N, Fmax>,
                  &on_args<N, Cf>,
                  &on_args<N, Cd>,
                  &on_args<N, Cl>,
                  &on_args<N, Within>,
                  exact};
}

constexpr std::array<int8_t, kMaxArgs> none{-1, -1, -1, -1, -1, -1, -1, -1, -1};
constexpr std::array<int8_t, kMaxArgs> no_sum{};
constexpr std::array<Triad, 6> nine_j_triads{
    {{0, 1, 2}, {3, 4, 5}, {6, 7, 8}, {0, 3, 6}, {1, 4, 7}, {2, 5, 8}}};

const Family wigner3j_family =
    make<6, wigner3j_f, wigner3j, wigner3j_l, wigner3j_mpfr, wigner3j_max_factorial, wigner3j_cr_f,
         wigner3j_cr, wigner3j_cr_l, wigner3j_within_limits>(
        "3j", "Wigner 3j symbol (j1 j2 j3; m1 m2 m3)", "j1 j2 j3 m1 m2 m3", {J, J, J, M, M, M},
        {-1, -1, -1, 0, 1, 2, -1, -1, -1}, {{{0, 1, 2}}}, 1, {0, 0, 0, 1, 1, 1}, false, false,
        &exact_direct<6, wigner3j_exact>);

const Family wigner6j_family =
    make<6, wigner6j_f, wigner6j, wigner6j_l, wigner6j_mpfr, wigner6j_max_factorial, wigner6j_cr_f,
         wigner6j_cr, wigner6j_cr_l, wigner6j_within_limits>(
        "6j", "Wigner 6j symbol {j1 j2 j3; j4 j5 j6}", "j1 j2 j3 j4 j5 j6", {J, J, J, J, J, J},
        none, {{{0, 1, 2}, {0, 4, 5}, {3, 1, 5}, {3, 4, 2}}}, 4, no_sum, false, false,
        &exact_direct<6, wigner6j_exact>);

const Family wigner9j_family =
    make<9, wigner9j_f, wigner9j, wigner9j_l, wigner9j_mpfr, wigner9j_max_factorial, wigner9j_cr_f,
         wigner9j_cr, wigner9j_cr_l, wigner9j_within_limits>(
        "9j", "Wigner 9j symbol {j1 j2 j3; j4 j5 j6; j7 j8 j9}", "j1 j2 j3 j4 j5 j6 j7 j8 j9",
        {J, J, J, J, J, J, J, J, J}, none, nine_j_triads, 6, no_sum, false, false,
        &exact_direct<9, wigner9j_exact>);

const Family clebsch_gordan_family =
    make<6, clebsch_gordan_f, clebsch_gordan, clebsch_gordan_l, clebsch_gordan_mpfr,
         clebsch_gordan_max_factorial, clebsch_gordan_cr_f, clebsch_gordan_cr, clebsch_gordan_cr_l,
         clebsch_gordan_within_limits>(
        "cg", "Clebsch-Gordan coefficient <j1 m1 j2 m2 | J M>", "j1 m1 j2 m2 J M",
        {J, M, J, M, J, M}, {-1, 0, -1, 2, -1, 4, -1, -1, -1}, {{{0, 2, 4}}}, 1,
        {0, 1, 0, 1, 0, -1}, false, false, &exact_via_workspace<6, clebsch_gordan>);

const Family racah_w_family =
    make<6, racah_w_f, racah_w, racah_w_l, racah_w_mpfr, racah_w_max_factorial, racah_w_cr_f,
         racah_w_cr, racah_w_cr_l, racah_w_within_limits>(
        "racah-w", "Racah W coefficient W(a b c d; e f) = (-1)^(a+b+c+d) {a b e; d c f}",
        "a b c d e f", {J, J, J, J, J, J}, none, {{{0, 1, 4}, {0, 2, 5}, {3, 1, 5}, {3, 2, 4}}}, 4,
        no_sum, false, false, &racah_w_exact);

const Family fano_x_family = make<9, fano_x_f, fano_x, fano_x_l, fano_x_mpfr, fano_x_max_factorial,
                                  fano_x_cr_f, fano_x_cr, fano_x_cr_l, fano_x_within_limits>(
    "fano-x", "Fano X coefficient sqrt((2j3+1)(2j6+1)(2j7+1)(2j8+1)) {9j}",
    "j1 j2 j3 j4 j5 j6 j7 j8 j9", {J, J, J, J, J, J, J, J, J}, none, nine_j_triads, 6, no_sum,
    false, false, &exact_via_workspace<9, fano_x>);

const Family gaunt_family = make<6, gaunt_f, gaunt, gaunt_l, gaunt_mpfr, gaunt_max_factorial,
                                 gaunt_cr_f, gaunt_cr, gaunt_cr_l, gaunt_within_limits>(
    "gaunt", "Gaunt coefficient: integral of Y(l1,m1) Y(l2,m2) Y(l3,m3) over the sphere",
    "l1 m1 l2 m2 l3 m3", {L, O, L, O, L, O}, {-1, 0, -1, 2, -1, 4, -1, -1, -1}, {{{0, 2, 4}}}, 1,
    {0, 1, 0, 1, 0, 1}, true, true, &exact_via_workspace<6, gaunt>);

const Family gaunt_real_family =
    make<6, gaunt_real_f, gaunt_real, gaunt_real_l, gaunt_real_mpfr, gaunt_real_max_factorial,
         gaunt_real_cr_f, gaunt_real_cr, gaunt_real_cr_l, gaunt_real_within_limits>(
        "gaunt-real",
        "real Gaunt coefficient: integral of S(l1,m1) S(l2,m2) S(l3,m3) over the sphere",
        "l1 m1 l2 m2 l3 m3", {L, O, L, O, L, O}, {-1, 0, -1, 2, -1, 4, -1, -1, -1}, {{{0, 2, 4}}},
        1, no_sum, true, true, &exact_via_workspace<6, gaunt_real>);

const Family matrix_family{
    "ylm-matrix",
    "matrix U of S(l,m) = sum over mu of U[mu][m] Y(l,mu), rows mu = -l..l, columns m = -l..l",
    "l",
    1,
    {L},
    none,
    {},
    0,
    no_sum,
    false,
    false,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr};

}  // namespace

const std::vector<const Family *> &all_families() {
    static const std::vector<const Family *> list{
        &wigner3j_family,       &wigner6j_family,   &wigner9j_family,
        &clebsch_gordan_family, &racah_w_family,    &fano_x_family,
        &gaunt_family,          &gaunt_real_family, &matrix_family};
    return list;
}

const Family *find_family(std::string_view name) {
    for (const Family *f : all_families())
        if (f->name == name) return f;
    return nullptr;
}

}  // namespace ondrel_cli
