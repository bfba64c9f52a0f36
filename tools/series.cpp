// ondrel series: every member of a 3j, 6j, Clebsch-Gordan or Gaunt series over its
// third momentum, one "j3 value" line each, from the library's series functions.
// --fixed, --exact and --digits print each member as the single request of its arguments would.
#include "cli.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace ondrel_cli {

namespace {

// One kind of series: its command name, the single family of its members, its argument
// names and the member's arguments from the series' arguments and the two-j momentum x.
struct SeriesKind {
    std::string_view name, family, signature;
    bool integers;  // degrees and orders: integers only
    Args (*member)(const int *a, int x);
    int64_t (*last)(const int *a);  // the two-j momentum of the last member
    int (*f)(const int *a, float *out, int cap, int *first);
    int (*d)(const int *a, double *out, int cap, int *first);
    int (*l)(const int *a, long double *out, int cap, int *first);
    int nargs;
};

const SeriesKind kSeries[] = {
    {"3j", "3j", "j1 j2 m1 m2", false,
     [](const int *a, int x) { return Args{a[0], a[1], x, a[2], a[3], -a[2] - a[3]}; },
     [](const int *a) { return int64_t{a[0]} + a[1]; },
     [](const int *a, float *o, int cap, int *first) {
         return wigner3j_series_j3_cr_f(a[0], a[1], a[2], a[3], o, cap, first);
     },
     [](const int *a, double *o, int cap, int *first) {
         return wigner3j_series_j3_cr(a[0], a[1], a[2], a[3], o, cap, first);
     },
     [](const int *a, long double *o, int cap, int *first) {
         return wigner3j_series_j3_cr_l(a[0], a[1], a[2], a[3], o, cap, first);
     },
     4},
    {"6j", "6j", "j1 j2 j4 j5 j6", false,
     [](const int *a, int x) { return Args{a[0], a[1], x, a[2], a[3], a[4]}; },
     [](const int *a) { return std::min(int64_t{a[0]} + a[1], int64_t{a[2]} + a[3]); },
     [](const int *a, float *o, int cap, int *first) {
         return wigner6j_series_j3_cr_f(a[0], a[1], a[2], a[3], a[4], o, cap, first);
     },
     [](const int *a, double *o, int cap, int *first) {
         return wigner6j_series_j3_cr(a[0], a[1], a[2], a[3], a[4], o, cap, first);
     },
     [](const int *a, long double *o, int cap, int *first) {
         return wigner6j_series_j3_cr_l(a[0], a[1], a[2], a[3], a[4], o, cap, first);
     },
     5},
    {"cg", "cg", "j1 m1 j2 m2", false,
     [](const int *a, int x) { return Args{a[0], a[1], a[2], a[3], x, a[1] + a[3]}; },
     [](const int *a) { return int64_t{a[0]} + a[2]; },
     [](const int *a, float *o, int cap, int *first) {
         return clebsch_gordan_series_j_cr_f(a[0], a[1], a[2], a[3], o, cap, first);
     },
     [](const int *a, double *o, int cap, int *first) {
         return clebsch_gordan_series_j_cr(a[0], a[1], a[2], a[3], o, cap, first);
     },
     [](const int *a, long double *o, int cap, int *first) {
         return clebsch_gordan_series_j_cr_l(a[0], a[1], a[2], a[3], o, cap, first);
     },
     4},
    {"gaunt", "gaunt", "l1 m1 l2 m2", true,
     [](const int *a, int x) { return Args{a[0], a[1], a[2], a[3], x, -a[1] - a[3]}; },
     [](const int *a) { return int64_t{a[0]} + a[2]; },
     [](const int *a, float *o, int cap, int *first) {
         return gaunt_series_l3_cr_f(a[0], a[1], a[2], a[3], o, cap, first);
     },
     [](const int *a, double *o, int cap, int *first) {
         return gaunt_series_l3_cr(a[0], a[1], a[2], a[3], o, cap, first);
     },
     [](const int *a, long double *o, int cap, int *first) {
         return gaunt_series_l3_cr_l(a[0], a[1], a[2], a[3], o, cap, first);
     },
     4},
};

void report_series(const std::string &message) {
    std::fprintf(stderr, "ondrel: %s\n", message.c_str());
}

// The values of a series from its function g, each as shortest(): n lines into out.
template <typename T, typename G>
void rounded_lines(G g, const int *a, const Options &o, std::string &out) {
    int first = 0;
    const int n = g(a, nullptr, 0, &first);
    std::vector<T> v(static_cast<size_t>(n > 0 ? n : 0));
    if (n > 0) g(a, v.data(), n, &first);
    for (int i = 0; i < n; ++i)
        out += format_two_j(first + 2 * i, o.two_j) + ' ' + shortest(v[static_cast<size_t>(i)]) + '\n';
}

}  // namespace

int series_lines(const std::vector<std::string_view> &words, const Options &options,
                 const Reserve &reserve, std::string &out, std::string &error) {
    std::string names;
    for (const SeriesKind &k : kSeries) names += (names.empty() ? "" : ", ") + std::string(k.name);
    if (words.size() < 2) {
        error = "series takes a kind (" + names + ") and its arguments";
        return 2;
    }
    const SeriesKind *kind = nullptr;
    for (const SeriesKind &k : kSeries)
        if (words[1] == k.name) kind = &k;
    if (kind == nullptr) {
        error = "unknown series '" + std::string(words[1]) + "'; the series are " + names;
        return 2;
    }
    if (static_cast<int>(words.size()) != kind->nargs + 2) {
        error = "series " + std::string(kind->name) + " takes " + std::to_string(kind->nargs) +
                " arguments: " + std::string(kind->signature);
        return 2;
    }
    int a[5] = {0, 0, 0, 0, 0};
    for (int i = 0; i < kind->nargs; ++i) {
        if (!parse_two_j(words[static_cast<size_t>(i) + 2], options.two_j, a[i], error)) return 2;
        if (kind->integers && a[i] % 2 != 0) {
            error = "series " + std::string(kind->name) + ": degrees and orders are integers, not " +
                    std::string(words[static_cast<size_t>(i) + 2]);
            return 2;
        }
    }
    const Family *family = find_family(kind->family);
    int first = 0;
    const int n = kind->d(a, nullptr, 0, &first);
    if (n < 0) {
        // The member that passes a limit is the last one: the single request's message.
        const int64_t last = kind->last(a);
        if (last > INT_MAX || check_limits(*family, kind->member(a, static_cast<int>(last)), error))
            error = "momenta too large";
        return 2;
    }
    // The series functions give the correctly rounded values; --fixed, --exact and
    // --digits print each member as the single request of its arguments does, the last
    // member needing the most memory.
    const bool single = options.fixed || options.precision == Precision::digits ||
                        options.precision == Precision::exact;
    if (reserve && n > 0 &&
        !reserve(single ? memory_need(*family, kind->member(a, first + 2 * (n - 1)), options)
                        : Need{},
                 error))
        return 1;
    if (!single) {
        switch (options.precision) {
            case Precision::flt: rounded_lines<float>(kind->f, a, options, out); break;
            case Precision::ldbl: rounded_lines<long double>(kind->l, a, options, out); break;
            default: rounded_lines<double>(kind->d, a, options, out); break;
        }
    } else {
        for (int i = 0; i < n; ++i) {
            Request r;
            r.family = family;
            r.args = kind->member(a, first + 2 * i);
            r.options = options;
            std::string value;
            if (!evaluate(r, value, error)) return 1;
            out += format_two_j(first + 2 * i, options.two_j) + ' ' + value + '\n';
        }
    }
    return 0;
}

int run_series(const std::vector<std::string_view> &words, const Options &options) {
    std::string out, error;
    if (const int status = series_lines(words, options, nullptr, out, error); status != 0) {
        report_series(error);
        return status;
    }
    if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0) {
        report_series(std::string("cannot write standard output: ") + std::strerror(errno));
        return 1;
    }
    return 0;
}

}  // namespace ondrel_cli
