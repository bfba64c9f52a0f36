// The selection rules of each family, said in words (for --why), and what an evaluation
// needs in memory (so that the threads of a batch or table share what is available).
#include "cli.hpp"

#include <algorithm>

namespace ondrel_cli {

namespace {

// A sum of two-j values as the command writes it: "5/2", or the raw integer with --two-j.
std::string value_text(int64_t t, bool two_j) {
    // Odd values print as fractions: 6 gives "3", -3 gives "-3/2". The remainder is compared with
    // 0 because a negative odd t leaves -1.
    if (two_j || t % 2 == 0) return std::to_string(two_j ? t : t / 2);
    return std::to_string(t) + "/2";
}

std::string join_labels(const Family &f, std::initializer_list<int> at, bool two_j,
                        const char *sep) {
    std::string s;
    for (int i : at) s += (s.empty() ? "" : sep) + arg_label(f, i, two_j);
    return s;
}

bool is_momentum(Kind k) { return k == Kind::momentum || k == Kind::degree; }

// Each rule below returns its sentence through say(), which builds it only when asked for
// words (memory_need only asks whether a rule breaks).
struct Say {
    bool words;
    template <typename Make> std::string operator()(Make &&make) const {
        // The placeholder must not be empty: callers take an empty string to mean that the rule
        // holds.
        return words ? make() : std::string("x");
    }
};

// Returns the sentence of the first rule that the triad breaks, or an empty string. The sums are
// taken in 64 bits so that large int arguments cannot overflow them.
std::string triad_rule(const Family &f, const Triad &t, const Args &a, bool two_j, Say say) {
    const int64_t x = a[t.a], y = a[t.b], z = a[t.c], sum = x + y + z;
    auto names = [&] { return join_labels(f, {t.a, t.b, t.c}, two_j, " + "); };
    // Values are doubled, so an odd sum is a half-integer total: 1/2, 1/2, 1/2 arrive as 1 + 1 + 1
    // = 3.
    if (sum % 2 != 0)
        return say([&] {
            return names() + " = " + value_text(sum, two_j) +
                   (two_j ? " is odd" : " is not an integer");
        });
    // Both ends are allowed: doubled values 2 and 3 let z run from 1 to 5.
    const int64_t lo = x > y ? x - y : y - x;
    if (z > x + y || z < lo)
        return say([&] {
            return join_labels(f, {t.a, t.b, t.c}, two_j, ", ") +
                   " break the triangle rule: " + arg_label(f, t.c, two_j) + " = " +
                   value_text(z, two_j) + " lies outside [" + value_text(lo, two_j) + ", " +
                   value_text(x + y, two_j) + "]";
        });
    // The sum is known to be even here, so the halving is exact: degrees 1, 1, 1 give 6 / 2 = 3,
    // which is refused.
    if (f.even_degree_sum && (sum / 2) % 2 != 0)
        return say([&] { return names() + " = " + value_text(sum, two_j) + " is odd"; });
    return "";
}

// The tests go from single arguments to whole sets, and the first failure decides the sentence.
// Order matters: the halving in the 3j and cg case needs the parity that triad_rule has already
// checked.
std::string broken_rule(const Family &f, const Args &a, bool two_j, Say say) {
    if (f.is_matrix()) return "";
    for (int i = 0; i < f.nargs; ++i)
        if (is_momentum(f.kinds[i]) && a[i] < 0)
            return say([&] {
                return arg_label(f, i, two_j) + " = " + value_text(a[i], two_j) + " is negative";
            });
    for (int i = 0; i < f.nargs; ++i) {
        if (is_momentum(f.kinds[i])) continue;
        const int p = f.partner[i];
        const int64_t m = a[i], j = a[p], am = m < 0 ? -m : m;
        if (am > j)
            return say([&] {
                return "|" + arg_label(f, i, two_j) + "| = " + value_text(am, two_j) + " exceeds " +
                       arg_label(f, p, two_j) + " = " + value_text(j, two_j);
            });
        // j and m must be both integers or both half-integers: j = 1/2 with m = 0 gives 1 + 0,
        // which is odd.
        if ((j + m) % 2 != 0)
            return say([&] {
                return arg_label(f, p, two_j) + " + " + arg_label(f, i, two_j) + " = " +
                       value_text(j + m, two_j) + (two_j ? " is odd" : " is not an integer");
            });
    }
    int64_t sum = 0;
    bool has_sum = false;
    for (int i = 0; i < f.nargs; ++i) {
        const int c = f.projection_sum[i];
        has_sum = has_sum || c != 0;
        sum += int64_t{c} * a[i];
    }
    if (has_sum && sum != 0)
        return say([&] {
            std::string terms;
            for (int i = 0; i < f.nargs; ++i) {
                const int c = f.projection_sum[i];
                if (c == 0) continue;
                // The first term takes a bare minus, later ones a spaced sign: coefficients 1, 1,
                // -1 on A, B, C read "A + B - C".
                terms += (terms.empty() ? (c < 0 ? "-" : "") : (c < 0 ? " - " : " + ")) +
                         arg_label(f, i, two_j);
            }
            return terms + " = " + value_text(sum, two_j) + ", not 0";
        });
    for (int k = 0; k < f.ntriads; ++k) {
        std::string rule = triad_rule(f, f.triads[static_cast<size_t>(k)], a, two_j, say);
        if (!rule.empty()) return rule;
    }
    // With all projections 0, exchanging two columns of a 3j multiplies it by (-1)^(j1+j2+j3), so
    // an odd sum forces zero. Momenta 1, 1, 1 give s = 6 and s / 2 = 3.
    if (f.name == "3j" || f.name == "cg") {
        const Triad &t = f.triads[0];
        bool all_zero = true;
        for (int i = 0; i < f.nargs; ++i)
            if (!is_momentum(f.kinds[i]) && a[i] != 0) all_zero = false;
        const int64_t s = int64_t{a[t.a]} + a[t.b] + a[t.c];
        if (all_zero && (s / 2) % 2 != 0)
            return say([&] {
                return std::string("every projection is 0 and ") +
                       join_labels(f, {t.a, t.b, t.c}, two_j, " + ") + " = " +
                       value_text(s, two_j) + " is odd";
            });
    }
    if (f.name == "gaunt-real") {
        int negative = 0;
        int64_t m[3];
        for (int k = 0; k < 3; ++k) {
            // Degrees and orders alternate, so the orders sit at 1, 3 and 5. Signs are counted
            // before the magnitudes replace them.
            m[k] = a[2 * k + 1];
            if (m[k] < 0) ++negative;
            if (m[k] < 0) m[k] = -m[k];
        }
        if (negative % 2 != 0)
            return say(
                [] { return std::string("an odd number of the orders m1, m2, m3 is negative"); });
        // Doubled orders 2, 4, 6 pass, as 2 * 6 = 12 is their total; 2, 2, 2 fail with 4 against
        // 6.
        const int64_t top = std::max({m[0], m[1], m[2]});
        if (2 * top != m[0] + m[1] + m[2])
            return say([] { return std::string("no |m| is the sum of the other two"); });
    }
    return "";
}

}  // namespace

std::string zero_rule(const Family &f, const Args &a, bool two_j) {
    return broken_rule(f, a, two_j, Say{true});
}

Need memory_need(const Family &f, const Args &a, const Options &o) {
    Need n;
    if (f.is_matrix()) {
        // a[0] is a doubled degree: 4 gives side 5 and 25 * 64 = 1600, plus 40 per digit with
        // --digits.
        const int64_t side = 2 * int64_t{a[0] / 2} + 1;
        n.extra =
            side * side * 64 + (o.precision == Precision::digits ? 8 * side * o.digits : 0);
        return n;
    }
    // A set that breaks a rule has no sum to evaluate, so its need keeps the default values.
    if (!broken_rule(f, a, false, Say{false}).empty()) return n;
    n.factorial = std::min(f.max_factorial(a), ondrel_max_factorial_arg());
    // The Racah sums' term counts, kmax - kmin + 1, as the evaluators reserve them.
    auto three_j = [](int64_t j1, int64_t j2, int64_t j3, int64_t m1, int64_t m2) {
        // The halvings are exact because broken_rule has checked the parities. Momenta 2, 2, 2
        // with projections 0 arrive as 4, 4, 4, and k runs from 0 to 2: three terms.
        const int64_t kmin = std::max({int64_t{0}, (j2 - j3 - m1) / 2, (j1 - j3 + m2) / 2});
        const int64_t kmax = std::min({(j1 + j2 - j3) / 2, (j1 - m1) / 2, (j2 + m2) / 2});
        return std::max<int64_t>(kmax - kmin + 1, 1);
    };
    auto six_j = [](int64_t j1, int64_t j2, int64_t j3, int64_t j4, int64_t j5, int64_t j6) {
        // Six momenta of 1 give kmin = 6 / 2 = 3 and kmax = 8 / 2 = 4: two terms.
        const int64_t kmin = std::max({j1 + j2 + j3, j1 + j5 + j6, j4 + j2 + j6, j4 + j5 + j3}) / 2;
        const int64_t kmax =
            std::min({j1 + j2 + j4 + j5, j2 + j3 + j5 + j6, j3 + j1 + j6 + j4}) / 2;
        return std::max<int64_t>(kmax - kmin + 1, 1);
    };
    // cg interleaves momenta and projections, and racah-w keeps the third and fifth 6j entries at
    // a[4] and a[2], so both are reordered for the lambdas.
    if (f.name == "3j")
        n.terms = three_j(a[0], a[1], a[2], a[3], a[4]);
    else if (f.name == "cg")
        n.terms = three_j(a[0], a[2], a[4], a[1], a[3]);
    else if (f.name == "6j")
        n.terms = six_j(a[0], a[1], a[2], a[3], a[4], a[5]);
    else if (f.name == "racah-w")
        n.terms = six_j(a[0], a[1], a[4], a[3], a[2], a[5]);
    else if (f.over_sqrt_pi)
        n.terms = 2;
    else
        n.terms = n.factorial + 1;  // 9j and Fano X: bounded by the longest 6j sum inside
    n.extra = 256 * 1024;
    if (o.precision == Precision::digits) n.extra += 64 * o.digits;
    if (o.precision == Precision::exact) n.extra += 64 * int64_t{n.factorial};
    if (const ondrel_family *lib = f.lib) {
        // The digits' own cost, measured: the decimal string, its copies and the MPFR
        // numbers of about 3.33 bits per digit that settle it.
        const int64_t text = o.precision == Precision::digits ? 9 * o.digits : 0;
        n.bytes = static_cast<int64_t>(ondrel_family_memory(lib, a.data(), 0)) + text +
                  (o.precision == Precision::exact ? 64 * int64_t{n.factorial} : 0);
    }
    return n;
}

}  // namespace ondrel_cli
