// The coefficient families the command knows: the library registry's rows of coupling
// coefficients, with the selection rules that tables enumerate by, and the harmonic matrix.
#include "cli.hpp"

#include <cstring>
#include <string>

namespace ondrel_cli {
namespace {

// The triads, the vanishing projection sum and the degree-sum parity of each family, by
// the command's name.
struct Rules {
    const char *name;
    // Each triad holds three argument positions, counted from 0 in the command's order. Only the
    // first ntriads are meant; the rest are zero filler.
    std::array<Triad, 6> triads;
    int ntriads;
    // One coefficient for each argument, and the weighted sum must vanish. For cg, arguments 1 and
    // 3 are added and argument 5 is subtracted.
    std::array<int8_t, kMaxArgs> projection_sum;
    bool even_degree_sum;
};

// With all coefficients 0 the sum vanishes for any arguments, so it rules nothing out.
constexpr std::array<int8_t, kMaxArgs> no_sum{};
// The nine arguments read as a 3 by 3 square: first its rows, then its columns.
constexpr std::array<Triad, 6> nine_j_triads{
    {{0, 1, 2}, {3, 4, 5}, {6, 7, 8}, {0, 3, 6}, {1, 4, 7}, {2, 5, 8}}};

constexpr Rules kRules[] = {
    {"3j", {{{0, 1, 2}}}, 1, {0, 0, 0, 1, 1, 1}, false},
    {"6j", {{{0, 1, 2}, {0, 4, 5}, {3, 1, 5}, {3, 4, 2}}}, 4, no_sum, false},
    {"9j", nine_j_triads, 6, no_sum, false},
    {"cg", {{{0, 2, 4}}}, 1, {0, 1, 0, 1, 0, -1}, false},
    {"racah-w", {{{0, 1, 4}, {0, 2, 5}, {3, 1, 5}, {3, 2, 4}}}, 4, no_sum, false},
    {"fano-x", nine_j_triads, 6, no_sum, false},
    {"gaunt", {{{0, 2, 4}}}, 1, {0, 1, 0, 1, 0, 1}, true},
    {"gaunt-real", {{{0, 2, 4}}}, 1, no_sum, true},
};

// Any library kind not listed here is treated as a momentum.
Kind kind_of(int library_kind) {
    switch (library_kind) {
        case ONDREL_ARG_PROJECTION: return Kind::projection;
        case ONDREL_ARG_DEGREE: return Kind::degree;
        case ONDREL_ARG_ORDER: return Kind::order;
        default: return Kind::momentum;
    }
}

// The caller owns signature and must keep it alive and in place as long as the family is used.
Family from_registry(const ondrel_family *lib, std::string &signature) {
    Family f{};
    f.name = ondrel_family_command_name(lib);
    f.title = ondrel_family_title(lib);
    f.nargs = ondrel_family_arg_count(lib);
    // Slots past nargs keep -1; the loop overwrites the others.
    f.partner.fill(-1);
    for (int i = 0; i < f.nargs; ++i) {
        signature += (i ? " " : "") + std::string(ondrel_family_arg_name(lib, i));
        f.kinds[static_cast<size_t>(i)] = kind_of(ondrel_family_arg_kind(lib, i));
        f.partner[static_cast<size_t>(i)] = static_cast<int8_t>(ondrel_family_arg_partner(lib, i));
    }
    f.signature = signature;
    f.over_sqrt_pi = ondrel_family_over_sqrt_pi(lib) != 0;
    f.lib = lib;
    // A family whose name matches no row keeps ntriads at 0 and zero coefficients from the
    // initialization above.
    for (const Rules &r : kRules) {
        if (f.name != r.name) continue;
        f.triads = r.triads;
        f.ntriads = r.ntriads;
        f.projection_sum = r.projection_sum;
        f.even_degree_sum = r.even_degree_sum;
    }
    return f;
}

}  // namespace

const std::vector<const Family *> &all_families() {
    // Built once, on first use: the registry's coupling coefficients in its order, then the
    // harmonic matrix.
    static const std::vector<const Family *> list = [] {
        static std::vector<Family> rows;
        static std::vector<std::string> signatures;
        const int n = ondrel_family_count();
        // The extra place is for the harmonic matrix, added after the registry's rows.
        rows.reserve(static_cast<size_t>(n) + 1);
        // Reserved up front so that the strings never move: a short string keeps its characters
        // inside the object, and moving it would invalidate views of them.
        signatures.reserve(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            const ondrel_family *lib = ondrel_family_at(i);
            if (ondrel_family_group(lib) != ONDREL_GROUP_SYMBOL) continue;
            signatures.emplace_back();
            rows.push_back(from_registry(lib, signatures.back()));
        }
        Family matrix{};
        matrix.name = "ylm-matrix";
        matrix.title =
            "matrix U of S(l,m) = sum over mu of U[mu][m] Y(l,mu), rows mu = -l..l, columns "
            "m = -l..l";
        matrix.signature = "l";
        matrix.nargs = 1;
        matrix.kinds[0] = Kind::degree;
        matrix.partner.fill(-1);
        rows.push_back(matrix);
        // Addresses are taken only after the last push_back, when rows has stopped growing.
        std::vector<const Family *> all;
        for (const Family &f : rows) all.push_back(&f);
        return all;
    }();
    return list;
}

// The name must match exactly; nullptr means unknown, which parse_request turns into an error.
const Family *find_family(std::string_view name) {
    for (const Family *f : all_families())
        if (f->name == name) return f;
    return nullptr;
}

}  // namespace ondrel_cli
