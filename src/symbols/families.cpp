// The registry of families: one constant row per line of families.def, pointing at the
// family's own entry points and at thin adapters that call them with an argument array.
// Every row is constant-initialised: nothing runs at load time.
#include "entry.hpp"

#include <ondrel.h>

#include <cstddef>
#include <cstring>
#include <type_traits>
#include <utility>

struct ondrel_family {
    const char *name;
    const char *command;
    const char *title;
    int group;
    int nargs;
    const char *arg_names[9];
    int arg_kinds[9];
    int partners[9];
    int over_sqrt_pi;
    ondrel_family_float_fn *f;
    ondrel_family_double_fn *d;
    ondrel_family_long_double_fn *l;
    ondrel_family_mpfr_fn *mpfr;
    ondrel_family_float_fn *cr_f;
    ondrel_family_double_fn *cr;
    ondrel_family_long_double_fn *cr_l;
    ondrel_family_cr_mpfr_fn *cr_mpfr;
    ondrel_family_int_fn *max_factorial, *within_limits;
    ondrel_family_exact_fn *exact;
    ondrel_entry_point (*raw)(int form);  // the exported function of each form, or null
    int series_nargs, series_over;
    ondrel_family_series_fn *series_cr;
};

namespace {

// The entry point F as a pointer the optimiser cannot see through: the adapters call the
// exported function itself, so that link-time inlining never copies an entry point's body
// into them (which would give its helpers a second caller and change how the entry points
// themselves are compiled).
template <auto F> auto opaque() {
    auto *p = F;
    asm("" : "+r"(p));
    return p;
}

// F(args[0], ..., args[N-1], rest...).
template <int N, auto F, typename... Rest> auto spread(const int *a, Rest... rest) {
    return [&]<size_t... I>(std::index_sequence<I...>) { return opaque<F>()(a[I]..., rest...); }
    (std::make_index_sequence<N>{});
}

template <int N, auto F> auto on_args(const int *a) { return spread<N, F>(a); }

template <int N, auto F> void on_args_mpfr(mpfr_ptr rop, const int *a, mpfr_rnd_t rnd) {
    [&]<size_t... I>(std::index_sequence<I...>) { opaque<F>()(rop, a[I]..., rnd); }
    (std::make_index_sequence<N>{});
}

template <int N, auto F> int on_args_cr_mpfr(mpfr_ptr rop, const int *a, mpfr_rnd_t rnd) {
    return [&]<size_t... I>(std::index_sequence<I...>) { return opaque<F>()(rop, a[I]..., rnd); }
    (std::make_index_sequence<N>{});
}

template <int N, auto F> void exact_own(const int *a, ondrel_exact *out) {
    spread<N, F>(a, out);
}

template <int N, auto F>
int series_on_args(const int *a, double *out, int cap, int *first) {
    return spread<N, F>(a, out, cap, first);
}

void copy_record(ondrel_exact *dst, const ondrel_exact *src) {
    bigint_copy(&dst->sum, &src->sum);
    bigint_copy(&dst->num, &src->num);
    bigint_copy(&dst->den, &src->den);
    bigint_copy(&dst->root_num, &src->root_num);
    bigint_copy(&dst->root_den, &src->root_den);
    dst->sum_sign = src->sum_sign;
    dst->phase = src->phase;
    dst->is_zero = src->is_zero;
}

// A family without an exact evaluator of its own leaves its record in the thread's
// workspace when its double entry point returns.
template <int N, auto F> void exact_workspace(const int *a, ondrel_exact *out) {
    (void)spread<N, F>(a);
    copy_record(out, &ondrel_scratch_acquire()->exact);
}

// The workspace holds the 6j symbol {a b e; d c f}; W carries (-1)^(a+b+c+d) besides,
// which the double entry point applies to the converted number.
template <> void exact_workspace<6, racah_w>(const int *a, ondrel_exact *out) {
    (void)opaque<racah_w>()(a[0], a[1], a[2], a[3], a[4], a[5]);
    copy_record(out, &ondrel_scratch_acquire()->exact);
    const int64_t half = (int64_t{a[0]} + a[1] + a[2] + a[3]) / 2;
    if (half % 2 != 0) out->phase = -out->phase;
}

// The family's own function of each form, in the order of the ONDREL_FORM_ values; a form
// given as nullptr is one the family does not have.  The casts to the untyped pointer are
// made here, at run time, so that the rows stay constant data.
template <auto F> ondrel_entry_point entry_of() {
    if constexpr (std::is_same_v<decltype(F), std::nullptr_t>)
        return nullptr;
    else
        return reinterpret_cast<ondrel_entry_point>(F);
}

template <auto... F> ondrel_entry_point raw_entry(int form) {
    const ondrel_entry_point all[] = {entry_of<F>()...};
    static_assert(sizeof...(F) == ONDREL_FORM_SERIES_CR_MPFR + 1);
    return form >= 0 && form < static_cast<int>(sizeof...(F)) ? all[form] : nullptr;
}

constexpr int J = ONDREL_ARG_MOMENTUM, M = ONDREL_ARG_PROJECTION, L = ONDREL_ARG_DEGREE,
              O = ONDREL_ARG_ORDER;
constexpr int SYMBOL = ONDREL_GROUP_SYMBOL, ROTATION = ONDREL_GROUP_ROTATION;

#define ONDREL_LIST(...) {__VA_ARGS__}
// The record column: the adapter of the exact form, and the exported X_exact or none.
#define ONDREL_EXACT_OWN(id, n) &exact_own<n, id##_exact>
#define ONDREL_EXACT_WORKSPACE(id, n) &exact_workspace<n, id>
#define ONDREL_RAW_EXACT_OWN(id) id##_exact
#define ONDREL_RAW_EXACT_WORKSPACE(id) nullptr
// The series column, once as the row's fields and once as the exported functions.
#define SERIES(stem, n, over) n, over, &series_on_args<n, stem##_cr>
#define NO_SERIES 0, -1, nullptr
#define ONDREL_RAW_SERIES_SERIES(stem, n, over) stem##_cr_f, stem##_cr, stem##_cr_l, stem##_cr_mpfr
#define ONDREL_RAW_SERIES_NO_SERIES nullptr, nullptr, nullptr, nullptr

#define ONDREL_FAMILY(id, command, title, group, n, names, kinds, partners, record, sqrt_pi,    \
                      series)                                                                  \
    ondrel_family{#id,                                                                         \
                  command,                                                                     \
                  title,                                                                       \
                  group,                                                                       \
                  n,                                                                           \
                  names,                                                                       \
                  kinds,                                                                       \
                  partners,                                                                    \
                  sqrt_pi,                                                                     \
                  &on_args<n, id##_f>,                                                         \
                  &on_args<n, id>,                                                             \
                  &on_args<n, id##_l>,                                                         \
                  &on_args_mpfr<n, id##_mpfr>,                                                 \
                  &on_args<n, id##_cr_f>,                                                      \
                  &on_args<n, id##_cr>,                                                        \
                  &on_args<n, id##_cr_l>,                                                      \
                  &on_args_cr_mpfr<n, id##_cr_mpfr>,                                           \
                  &on_args<n, id##_max_factorial>,                                             \
                  &on_args<n, id##_within_limits>,                                             \
                  ONDREL_EXACT_##record(id, n),                                                \
                  &raw_entry<id##_f, id, id##_l, id##_mpfr, id##_cr_f, id##_cr, id##_cr_l,     \
                             id##_cr_mpfr, ONDREL_RAW_EXACT_##record(id), id##_max_factorial,  \
                             id##_within_limits, ONDREL_RAW_SERIES_##series>,                  \
                  series},

constexpr ondrel_family kFamilies[] = {
#include "families.def"
};

#undef ONDREL_FAMILY

constexpr int kCount = static_cast<int>(sizeof kFamilies / sizeof kFamilies[0]);

bool valid_arg(const ondrel_family *f, int i) { return f != nullptr && i >= 0 && i < f->nargs; }

}  // namespace

extern "C" {

int ondrel_family_count(void) { return kCount; }

const ondrel_family *ondrel_family_at(int i) {
    return i >= 0 && i < kCount ? &kFamilies[i] : nullptr;
}

const ondrel_family *ondrel_family_find(const char *name) {
    if (name == nullptr) return nullptr;
    for (const ondrel_family &f : kFamilies)
        if (std::strcmp(f.name, name) == 0 || std::strcmp(f.command, name) == 0) return &f;
    return nullptr;
}

const char *ondrel_family_name(const ondrel_family *f) { return f->name; }
const char *ondrel_family_command_name(const ondrel_family *f) { return f->command; }
const char *ondrel_family_title(const ondrel_family *f) { return f->title; }
int ondrel_family_group(const ondrel_family *f) { return f->group; }
int ondrel_family_arg_count(const ondrel_family *f) { return f->nargs; }

const char *ondrel_family_arg_name(const ondrel_family *f, int i) {
    return valid_arg(f, i) ? f->arg_names[i] : nullptr;
}

int ondrel_family_arg_kind(const ondrel_family *f, int i) {
    return valid_arg(f, i) ? f->arg_kinds[i] : 0;
}

int ondrel_family_arg_partner(const ondrel_family *f, int i) {
    return valid_arg(f, i) ? f->partners[i] : -1;
}

int ondrel_family_over_sqrt_pi(const ondrel_family *f) { return f->over_sqrt_pi; }
ondrel_entry_point ondrel_family_entry(const ondrel_family *f, int form) { return f->raw(form); }
ondrel_family_float_fn *ondrel_family_f(const ondrel_family *f) { return f->f; }
ondrel_family_double_fn *ondrel_family_d(const ondrel_family *f) { return f->d; }
ondrel_family_long_double_fn *ondrel_family_l(const ondrel_family *f) { return f->l; }
ondrel_family_mpfr_fn *ondrel_family_mpfr(const ondrel_family *f) { return f->mpfr; }
ondrel_family_float_fn *ondrel_family_cr_f(const ondrel_family *f) { return f->cr_f; }
ondrel_family_double_fn *ondrel_family_cr(const ondrel_family *f) { return f->cr; }
ondrel_family_long_double_fn *ondrel_family_cr_l(const ondrel_family *f) { return f->cr_l; }
ondrel_family_cr_mpfr_fn *ondrel_family_cr_mpfr(const ondrel_family *f) { return f->cr_mpfr; }
ondrel_family_int_fn *ondrel_family_max_factorial(const ondrel_family *f) {
    return f->max_factorial;
}
ondrel_family_int_fn *ondrel_family_within_limits(const ondrel_family *f) {
    return f->within_limits;
}
ondrel_family_exact_fn *ondrel_family_exact(const ondrel_family *f) { return f->exact; }
int ondrel_family_series_arg_count(const ondrel_family *f) { return f->series_nargs; }
int ondrel_family_series_over(const ondrel_family *f) { return f->series_over; }
ondrel_family_series_fn *ondrel_family_series_cr(const ondrel_family *f) { return f->series_cr; }

}  // extern "C"
