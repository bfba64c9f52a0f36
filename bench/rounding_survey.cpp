// How far the fixed conversion sequence lies from the correctly rounded value:
// for every valid symbol of each family up to a small j and for random large ones,
// the share of float, double, long double and MPFR (200 bits, to nearest) results
// of X_f, X, X_l and X_mpfr that equal X_cr_f, X_cr, X_cr_l and X_cr_mpfr, and the
// largest distance in units in the last place.  Prints a Markdown table.
//
//   build-bench/bench/rounding_survey        (about 20 s)
#include <ondrel.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

// Arguments are twice the angular momenta, so half-integers stay exact ints. The even-sum test
// demands that the three momenta add up to an integer: (1, 1, 2) passes, while (1, 1, 1) has sum 3
// and fails although its lengths would form a triangle.
bool triangle(int a, int b, int c) {
    return a >= 0 && b >= 0 && c >= 0 && (a + b + c) % 2 == 0 && c <= a + b && c >= std::abs(a - b);
}

// Distance in units in the last place of the correctly rounded value cr (the
// subnormal spacing below the normal range).
template <typename T> double ulps(T got, T cr) {
    // Returning early on equality also keeps two equal infinities from reaching the subtraction,
    // which would give NaN.
    if (got == cr) return 0;
    const T tiny = std::numeric_limits<T>::denorm_min();
    const int digits = std::numeric_limits<T>::digits;
    // For a double cr of 1.5, ilogb is 0 and digits is 53, so the unit is 2^-52. Zero is handled
    // apart because ilogb(0) yields no usable exponent, and the max stops ldexp from going below
    // the smallest subnormal, which would make the division blow up. Just below a power of two the
    // real spacing is half this unit, so a neighbour there counts as 0.5.
    const T unit = cr == 0 ? tiny : std::max(std::ldexp(T(1), std::ilogb(cr) - digits + 1), tiny);
    return static_cast<double>(std::fabs(got - cr) / unit);
}

// n counts the nonzero symbols; f, d, l and m count those where the two results agree exactly in
// float, double, long double and MPFR. MPFR has no worst distance.
struct Tally {
    long n = 0, f = 0, d = 0, l = 0, m = 0;
    double worst_f = 0, worst_d = 0, worst_l = 0;
};

using Args = std::vector<int>;

// Each pair holds the plain conversion first and its cr counterpart second. Taking the arguments
// as one vector lets count treat six- and nine-argument symbols alike.
struct Family {
    const char *name;
    std::function<float(const Args &)> f, cf;
    std::function<double(const Args &)> d, cd;
    std::function<long double(const Args &)> l, cl;
    std::function<void(mpfr_ptr, const Args &)> m;
    std::function<int(mpfr_ptr, const Args &)> cm;
};

// The initialisers must follow the field order of Family. A swapped float and double lambda would
// still compile, because std::function converts the return value, and would silently compare the
// wrong precisions.
#define ONDREL_FAMILY6(X)                                                                    \
    Family {                                                                                 \
        #X, [](const Args &a) { return X##_f(a[0], a[1], a[2], a[3], a[4], a[5]); },          \
            [](const Args &a) { return X##_cr_f(a[0], a[1], a[2], a[3], a[4], a[5]); },       \
            [](const Args &a) { return X(a[0], a[1], a[2], a[3], a[4], a[5]); },              \
            [](const Args &a) { return X##_cr(a[0], a[1], a[2], a[3], a[4], a[5]); },         \
            [](const Args &a) { return X##_l(a[0], a[1], a[2], a[3], a[4], a[5]); },          \
            [](const Args &a) { return X##_cr_l(a[0], a[1], a[2], a[3], a[4], a[5]); },       \
            [](mpfr_ptr r, const Args &a) {                                                  \
                X##_mpfr(r, a[0], a[1], a[2], a[3], a[4], a[5], MPFR_RNDN);                   \
            },                                                                               \
            [](mpfr_ptr r, const Args &a) {                                                  \
                return X##_cr_mpfr(r, a[0], a[1], a[2], a[3], a[4], a[5], MPFR_RNDN);         \
            }                                                                                \
    }
// Expands to elements of a variable that must be called a, as the lambda parameters below are.
#define ONDREL_ARGS9 a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]
#define ONDREL_FAMILY9(X)                                                                    \
    Family {                                                                                 \
        #X, [](const Args &a) { return X##_f(ONDREL_ARGS9); },                                \
            [](const Args &a) { return X##_cr_f(ONDREL_ARGS9); },                             \
            [](const Args &a) { return X(ONDREL_ARGS9); },                                    \
            [](const Args &a) { return X##_cr(ONDREL_ARGS9); },                               \
            [](const Args &a) { return X##_l(ONDREL_ARGS9); },                                \
            [](const Args &a) { return X##_cr_l(ONDREL_ARGS9); },                             \
            [](mpfr_ptr r, const Args &a) { X##_mpfr(r, ONDREL_ARGS9, MPFR_RNDN); },          \
            [](mpfr_ptr r, const Args &a) { return X##_cr_mpfr(r, ONDREL_ARGS9, MPFR_RNDN); } \
    }

// The double cr result alone decides whether a symbol is counted, so n, the denominator of every
// share, is the same for all four precisions.
void count(const Family &fam, const Args &a, Tally *t) {
    const double cd = fam.cd(a);
    if (cd == 0) return;  // zeros are +0 in both conversions
    ++t->n;
    const float f = fam.f(a), cf = fam.cf(a);
    const double d = fam.d(a);
    const long double l = fam.l(a), cl = fam.cl(a);
    t->f += f == cf;
    t->d += d == cd;
    t->l += l == cl;
    t->worst_f = std::max(t->worst_f, ulps(f, cf));
    t->worst_d = std::max(t->worst_d, ulps(d, cd));
    t->worst_l = std::max(t->worst_l, ulps(l, cl));
    mpfr_t x, y;
    // Both values need the same precision: mpfr_equal_p compares exact values, and results rounded
    // to different lengths would rarely match.
    mpfr_init2(x, 200);
    mpfr_init2(y, 200);
    fam.m(x, a);
    fam.cm(y, a);
    t->m += mpfr_equal_p(x, y) != 0;
    mpfr_clear(x);
    mpfr_clear(y);
}

// Needs at least one counted symbol, since every share divides by t.n.
void row(const std::string &what, const Tally &t) {
    auto pct = [&](long k) { return 100.0 * static_cast<double>(k) / static_cast<double>(t.n); };
    std::printf("| %s | %ld | %.1f %% | %.0f | %.1f %% | %.0f | %.1f %% | %.0f | %.1f %% |\n",
                what.c_str(), t.n, pct(t.f), t.worst_f, pct(t.d), t.worst_d, pct(t.l), t.worst_l,
                pct(t.m));
}

// Calls body for each admissible six-argument symbol with doubled momenta from 0 to top inclusive.
// With three_j the last three arguments are projections, otherwise three more momenta.
void all_six(int top, bool three_j, const std::function<void(const Args &)> &body) {
    for (int a = 0; a <= top; ++a)
        for (int b = 0; b <= top; ++b)
            for (int c = 0; c <= top; ++c) {
                if (!triangle(a, b, c)) continue;
                if (three_j) {
                    // Steps of 2 keep each projection at the parity of its momentum. The third is
                    // fixed by the zero sum, and its parity matches c because a + b + c is even;
                    // only its size needs a test.
                    for (int ma = -a; ma <= a; ma += 2)
                        for (int mb = -b; mb <= b; mb += 2)
                            if (std::abs(ma + mb) <= c) body({a, b, c, ma, mb, -ma - mb});
                    continue;
                }
                // Together with (a, b, c) above, these make the four triads a 6j symbol needs.
                for (int d = 0; d <= top; ++d)
                    for (int e = 0; e <= top; ++e)
                        for (int f = 0; f <= top; ++f)
                            if (triangle(a, e, f) && triangle(d, b, f) && triangle(d, e, c))
                                body({a, b, c, d, e, f});
            }
}

// Fills a 3 by 3 array row by row, recursing one position at a time. The single vector j is
// overwritten as the search goes on, so body may use its argument only during the call.
void all_nine(int top, const std::function<void(const Args &)> &body) {
    Args j(9);
    std::function<void(int)> rec = [&](int i) {
        if (i == 9) return body(j);
        for (int v = 0; v <= top; ++v) {
            j[i] = v;
            // A row is complete at positions 2, 5 and 8, a column from position 6 on. Testing at
            // once cuts off the whole subtree; position 8 checks both (6, 7, 8) and (2, 5, 8).
            if (i % 3 == 2 && !triangle(j[i - 2], j[i - 1], j[i])) continue;
            if (i >= 6 && !triangle(j[i - 6], j[i - 3], j[i])) continue;
            rec(i + 1);
        }
    };
    rec(0);
}

}  // namespace

int main() {
    const Family w3j = ONDREL_FAMILY6(wigner3j), w6j = ONDREL_FAMILY6(wigner6j),
                 cg = ONDREL_FAMILY6(clebsch_gordan), rw = ONDREL_FAMILY6(racah_w),
                 ga = ONDREL_FAMILY6(gaunt), rga = ONDREL_FAMILY6(gaunt_real),
                 w9j = ONDREL_FAMILY9(wigner9j), fx = ONDREL_FAMILY9(fano_x);
    std::printf("| symbols | nonzero | float exact | float worst ulp | double exact | double "
                "worst ulp | long double exact | long double worst ulp | MPFR 200 bits exact |\n"
                "|---|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    Tally t3, tcg, t6, trw, t9, tfx, tga, trga;
    all_six(12, true, [&](const Args &a) {
        count(w3j, a, &t3);
        // Reorders to momentum-projection pairs and flips the last sign, as the 3j projections sum
        // to zero: {1, 1, 2, 1, 1, -2} becomes {1, 1, 1, 1, 2, 2}.
        count(cg, {a[0], a[3], a[1], a[4], a[2], -a[5]}, &tcg);
    });
    row("3j, every j <= 6", t3);
    row("Clebsch-Gordan, every j <= 6", tcg);
    all_six(10, false, [&](const Args &a) {
        count(w6j, a, &t6);
        count(rw, a, &trw);
    });
    row("6j, every j <= 5", t6);
    row("Racah W, every j <= 5", trw);
    all_nine(6, [&](const Args &a) {
        count(w9j, a, &t9);
        count(fx, a, &tfx);
    });
    row("9j, every j <= 3", t9);
    row("Fano X, every j <= 3", tfx);
    for (int l1 = 0; l1 <= 6; ++l1)
        for (int l2 = 0; l2 <= 6; ++l2)
            for (int l3 = 0; l3 <= 6; ++l3)
                for (int m1 = -l1; m1 <= l1; ++m1)
                    for (int m2 = -l2; m2 <= l2; ++m2) {
                        // These loops run over plain integers, hence the doubling in the call.
                        // Combinations are not filtered here; count drops those that evaluate to
                        // zero.
                        count(ga, {2 * l1, 2 * m1, 2 * l2, 2 * m2, 2 * l3, -2 * (m1 + m2)}, &tga);
                        // The real symbol's m3 is not tied to -(m1 + m2), so all its values are
                        // tried.
                        for (int m3 = -l3; m3 <= l3; ++m3)
                            if (l1 <= 4 && l2 <= 4 && l3 <= 4)
                                count(rga, {2 * l1, 2 * m1, 2 * l2, 2 * m2, 2 * l3, 2 * m3},
                                      &trga);
                    }
    row("Gaunt, every l <= 6", tga);
    row("real Gaunt, every l <= 4", trga);

    // With a fixed seed and plain modulo instead of a library distribution, the same symbols are
    // drawn on every run.
    std::mt19937 rng(2026);
    auto pick = [&](int hi) { return static_cast<int>(rng() % static_cast<unsigned>(hi + 1)); };
    Tally r3, r6;
    // The limit is on counted symbols, so rejected draws and zeros do not use it up.
    while (r3.n < 1000) {
        const int a = pick(10000), b = pick(10000), c = pick(10000);
        if (!triangle(a, b, c)) continue;
        // Gives the values from -a to a with the parity of a: for a = 3, picks 0 to 3 yield 3, 1,
        // -1, -3.
        const int ma = a - 2 * pick(a), mb = b - 2 * pick(b);
        if (std::abs(ma + mb) <= c) count(w3j, {a, b, c, ma, mb, -ma - mb}, &r3);
    }
    row("3j, 1000 random, 2j <= 10000", r3);
    while (r6.n < 300) {
        const int a = pick(10000), b = pick(10000), c = pick(10000), d = pick(10000),
                  e = pick(10000), f = pick(10000);
        if (triangle(a, b, c) && triangle(a, e, f) && triangle(d, b, f) && triangle(d, e, c))
            count(w6j, {a, b, c, d, e, f}, &r6);
    }
    row("6j, 300 random, 2j <= 10000", r6);
    ondrel_thread_cleanup();
    return 0;
}
