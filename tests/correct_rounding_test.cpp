// The correctly rounded entry points of every family.  Each result is decided
// independently: by exact integer comparisons of squares (support/
// correct_rounding.hpp) against the exact value, which the test forms itself
// from the 3j, 6j and 9j records (Clebsch-Gordan, Racah W and Fano X by their
// own phases and weights); for the Gaunt families, whose value carries
// 1/sqrt(pi), by MPFR at 2p + 64 bits and more with a proven error bound.  Every
// small symbol, random large ones, and the symmetric forms of 3j, 6j and 9j
// symbols, which must give the same bits.
#include <ondrel.h>

#include <gtest/gtest.h>

#include "support/bits.hpp"
#include "support/correct_rounding.hpp"
#include "support/coupling.hpp"
#include "support/death.hpp"
#include "support/exact.hpp"
#include "support/mpfr.hpp"
#include "support/threads.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace support;

// The first five modes fix the result completely. MPFR_RNDF, faithful rounding, lets either
// neighbour of the value stand, so it can be checked against the exact value but not by comparing
// two results; expect_same_mpfr leaves it out for that reason.
const mpfr_rnd_t kModes[] = {MPFR_RNDN, MPFR_RNDZ, MPFR_RNDU, MPFR_RNDD, MPFR_RNDA, MPFR_RNDF};
// Below, within and beyond the stack limbs of the conversion.
const mpfr_prec_t kPrecisions[] = {1, 2, 24, 53, 64, 65, 113, 256, 1500};

// Labels failures with the first n arguments, so a 3j or 6j form kept in a nine-slot array prints
// just its six: {1, 1, 2} with n = 3 gives "1 1 2".
std::string spaced(const int *a, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += (i ? " " : "") + std::to_string(a[i]);
    return s;
}

using Mpfr_cr = std::function<int(mpfr_ptr, mpfr_rnd_t)>;

// f, d, l against v, and the MPFR form in the k-th (precision, mode) pair, so that
// a sweep walks through all of them.
void expect_rounded(const Root &v, float f, double d, long double l, const Mpfr_cr &m, size_t k,
                    const std::string &what) {
    // Each format is judged against the exact root and not against a wider format, so a float
    // obtained by rounding the double a second time would be caught where the two roundings
    // differ.
    EXPECT_EQ(nearest_failure(v, f), "") << what << " float";
    EXPECT_EQ(nearest_failure(v, d), "") << what << " double";
    EXPECT_EQ(nearest_failure(v, l), "") << what << " long double";
    // The precision turns fastest and the mode moves on after nine calls, so 54 consecutive k meet
    // each pair once. For k = 10 the indices are 10 % 9 = 1 and 10 / 9 = 1: precision 2 with
    // MPFR_RNDZ.
    const mpfr_prec_t prec = kPrecisions[k % std::size(kPrecisions)];
    const mpfr_rnd_t rnd = kModes[(k / std::size(kPrecisions)) % std::size(kModes)];
    Mpfr r(prec);
    // The ternary value is checked together with the number: a correct r with the wrong report of
    // its rounding direction still fails.
    const int t = m(r.v, rnd);
    EXPECT_EQ(mpfr_failure(v, r.v, t, rnd), "")
        << what << " prec " << prec << " " << mpfr_print_rnd_mode(rnd);
}

// The value of a 3j, 6j or 9j symbol from its exported exact record.
template <typename Exact, typename... A> void root_of(Root *out, Exact exact, A... args) {
    // The root stands for sign * sqrt(p / q). Sign, p and q are copied into the caller's root
    // because r and v end with this call, and the callers go on to change their copy when they
    // derive the related coefficient.
    Record r;
    exact(args..., &r.e);
    Root v(r.e);
    out->sign = v.sign;
    fmpz_set(out->p, v.p);
    fmpz_set(out->q, v.q);
}

// ---------------------------------------------------------------- every small symbol

TEST(CorrectRoundingTest, SmallThreeJAndClebschGordan) {
    // One counter serves both families, so the 3j call and the Clebsch-Gordan call for the same
    // symbol take neighbouring (precision, mode) pairs.
    size_t k = 0;
    for (int a = 0; a <= 10; ++a)
        for (int b = 0; b <= 10; ++b)
            for (int c = 0; c <= 10; ++c) {
                if (!triangle(a, b, c)) continue;
                // All arguments are twice the momenta. Steps of two keep ma and mb at the parity
                // of a and b, which a projection needs, and mc then has the parity of c because a
                // + b + c is even.
                for (int ma = -a; ma <= a; ma += 2)
                    for (int mb = -b; mb <= b; mb += 2) {
                        const int mc = -ma - mb;
                        if (std::abs(mc) > c) continue;
                        const int s[] = {a, b, c, ma, mb, mc};
                        Root v;
                        // v is filled once and used twice: first as the 3j value, then, after its
                        // p and sign are changed below, as the Clebsch-Gordan value. The 3j check
                        // therefore has to come first.
                        root_of(&v, wigner3j_exact, a, b, c, ma, mb, mc);
                        expect_rounded(
                            v, wigner3j_cr_f(a, b, c, ma, mb, mc), wigner3j_cr(a, b, c, ma, mb, mc),
                            wigner3j_cr_l(a, b, c, ma, mb, mc),
                            [&](mpfr_ptr r, mpfr_rnd_t rnd) {
                                return wigner3j_cr_mpfr(r, a, b, c, ma, mb, mc, rnd);
                            },
                            k++, "3j " + spaced(s, 6));
                        // <a ma b mb | c -mc> = (-1)^((a - b - mc) / 2) sqrt(c + 1)
                        //                        (a b c; ma mb mc)
                        fmpz_mul_ui(v.p, v.p, static_cast<ulong>(c + 1));
                        // A factor sqrt(c + 1) on the value is a factor c + 1 on p. The exponent
                        // can be negative, where % 2 yields -1, hence the test against 0 and not
                        // 1. For a = b = 1, ma = mb = -1, mc = 2, c = 2, the square 1/3 becomes
                        // 3/3 and (1 - 1 - 2) / 2 = -1 flips the negative 3j, giving +1.
                        if (((a - b - mc) / 2) % 2 != 0) v.sign = -v.sign;
                        expect_rounded(
                            v, clebsch_gordan_cr_f(a, ma, b, mb, c, -mc),
                            clebsch_gordan_cr(a, ma, b, mb, c, -mc),
                            clebsch_gordan_cr_l(a, ma, b, mb, c, -mc),
                            [&](mpfr_ptr r, mpfr_rnd_t rnd) {
                                return clebsch_gordan_cr_mpfr(r, a, ma, b, mb, c, -mc, rnd);
                            },
                            k++, "cg " + spaced(s, 6));
                    }
            }
}

TEST(CorrectRoundingTest, SmallSixJAndRacahW) {
    size_t k = 0;
    for (int a = 0; a <= 8; ++a)
        for (int b = 0; b <= 8; ++b)
            for (int c = 0; c <= 8; ++c) {
                if (!triangle(a, b, c)) continue;
                for (int d = 0; d <= 8; ++d)
                    for (int e = 0; e <= 8; ++e)
                        for (int f = 0; f <= 8; ++f) {
                            // With (a, b, c) tested above, these are the remaining three triads of
                            // {a b c; d e f}. They also make a + b and d + e both share the parity
                            // of c, so a + b + e + d is even and the halving below is exact.
                            if (!triangle(a, e, f) || !triangle(d, b, f) || !triangle(d, e, c))
                                continue;
                            const int s[] = {a, b, c, d, e, f};
                            Root v;
                            root_of(&v, wigner6j_exact, a, b, c, d, e, f);
                            expect_rounded(
                                v, wigner6j_cr_f(a, b, c, d, e, f), wigner6j_cr(a, b, c, d, e, f),
                                wigner6j_cr_l(a, b, c, d, e, f),
                                [&](mpfr_ptr r, mpfr_rnd_t rnd) {
                                    return wigner6j_cr_mpfr(r, a, b, c, d, e, f, rnd);
                                },
                                k++, "6j " + spaced(s, 6));
                            // W(a b e d; c f) = (-1)^((a + b + e + d) / 2) {a b c; d e f}
                            const bool odd = ((a + b + e + d) / 2) % 2 != 0;
                            // The flip leaves a sign of 0 unchanged, so a vanishing symbol is
                            // still recognised by the next test, while odd keeps the phase its
                            // zero must show.
                            if (odd) v.sign = -v.sign;
                            // A 6j symbol can vanish although all four triads couple. The phase
                            // then survives only in the sign of the zero, and since -0.0 == 0
                            // holds, signbit has to be tested too. Widening float and double to
                            // long double keeps that sign, so one array can hold the three
                            // results.
                            if (v.sign == 0) {  // signed as racah_w's zeros
                                const long double w[] = {racah_w_cr_f(a, b, e, d, c, f),
                                                         racah_w_cr(a, b, e, d, c, f),
                                                         racah_w_cr_l(a, b, e, d, c, f)};
                                for (long double x : w)
                                    EXPECT_TRUE(x == 0 && std::signbit(x) == odd) << spaced(s, 6);
                                continue;
                            }
                            // The last four arguments are reordered from d, e, f with c to e, d,
                            // c, f, as in the formula above; v already carries the phase.
                            expect_rounded(
                                v, racah_w_cr_f(a, b, e, d, c, f), racah_w_cr(a, b, e, d, c, f),
                                racah_w_cr_l(a, b, e, d, c, f),
                                [&](mpfr_ptr r, mpfr_rnd_t rnd) {
                                    return racah_w_cr_mpfr(r, a, b, e, d, c, f, rnd);
                                },
                                k++, "racah w " + spaced(s, 6));
                        }
            }
}

// Nine values 0 .. 4 whose rows and columns couple.
void for_each_small_nine(const std::function<void(const std::array<int, 9> &)> &body) {
    // j is a single array shared by all levels of the recursion and handed to body by reference,
    // so a body that wants to keep the values after it returns must copy them.
    std::array<int, 9> j{};
    std::function<void(int)> rec = [&](int i) {
        if (i == 9) {
            body(j);
            return;
        }
        for (int v = 0; v <= 4; ++v) {
            j[i] = v;
            // The array fills row by row, so a triad is tested as soon as its last member is set:
            // rows at i = 2, 5, 8 and columns at i = 6, 7, 8. A failing prefix is dropped at once,
            // which spares the walk most of the 5^9 combinations; i = 8 has to pass both tests.
            if (i % 3 == 2 && !triangle(j[i - 2], j[i - 1], j[i])) continue;
            if (i >= 6 && !triangle(j[i - 6], j[i - 3], j[i])) continue;
            rec(i + 1);
        }
    };
    rec(0);
}

TEST(CorrectRoundingTest, SmallNineJAndFanoX) {
    size_t k = 0;
    for_each_small_nine([&](const std::array<int, 9> &j) {
        Root v;
        // As with the 3j sweep, v is checked as the 9j value first and then scaled in place for
        // Fano X.
        root_of(&v, wigner9j_exact, j[0], j[1], j[2], j[3], j[4], j[5], j[6], j[7], j[8]);
        const std::string what = spaced(j.data(), 9);
        expect_rounded(
            v, wigner9j_cr_f(j[0], j[1], j[2], j[3], j[4], j[5], j[6], j[7], j[8]),
            wigner9j_cr(j[0], j[1], j[2], j[3], j[4], j[5], j[6], j[7], j[8]),
            wigner9j_cr_l(j[0], j[1], j[2], j[3], j[4], j[5], j[6], j[7], j[8]),
            [&](mpfr_ptr r, mpfr_rnd_t rnd) {
                return wigner9j_cr_mpfr(r, j[0], j[1], j[2], j[3], j[4], j[5], j[6], j[7], j[8],
                                        rnd);
            },
            k++, "9j " + what);
        // X = sqrt((j3 + 1)(j6 + 1)(j7 + 1)(j8 + 1)) {9j}, two-j weights
        for (int i : {2, 5, 6, 7}) fmpz_mul_ui(v.p, v.p, static_cast<ulong>(j[i] + 1));
        // The weights belong to the ends of the first two rows and to the first two entries of the
        // last; the corner j[8] has none. They are positive, so the sign of v carries over and a
        // zero stays zero.
        expect_rounded(
            v, fano_x_cr_f(j[0], j[1], j[2], j[3], j[4], j[5], j[6], j[7], j[8]),
            fano_x_cr(j[0], j[1], j[2], j[3], j[4], j[5], j[6], j[7], j[8]),
            fano_x_cr_l(j[0], j[1], j[2], j[3], j[4], j[5], j[6], j[7], j[8]),
            [&](mpfr_ptr r, mpfr_rnd_t rnd) {
                return fano_x_cr_mpfr(r, j[0], j[1], j[2], j[3], j[4], j[5], j[6], j[7], j[8], rnd);
            },
            k++, "fano x " + what);
    });
}

// ---------------------------------------------------------------- random large symbols

TEST(CorrectRoundingTest, RandomLargeSymbols) {
    // The fixed seed, with the generator's output reduced by % instead of a library distribution,
    // gives the same symbols on each run and with each standard library, so a failure can be
    // reproduced.
    std::mt19937 rng(12);
    auto pick = [&](int hi) { return static_cast<int>(rng() % static_cast<unsigned>(hi + 1)); };
    size_t k = 0;
    // n advances only once a draw is accepted, so 120 valid symbols are tested however many draws
    // fail to couple. The two loops below count the same way.
    for (int n = 0; n < 120;) {
        const int a = pick(2000), b = pick(2000), c = pick(2000);
        if (!triangle(a, b, c)) continue;
        // pick(a) lies in 0 .. a, so ma takes the values a, a - 2, .., -a: for a = 3 they are 3,
        // 1, -1, -3. mc is derived rather than drawn, and may still exceed c, in which case the
        // whole draw is thrown away.
        const int ma = a - 2 * pick(a), mb = b - 2 * pick(b), mc = -ma - mb;
        if (std::abs(mc) > c) continue;
        ++n;
        const int s[] = {a, b, c, ma, mb, mc};
        Root v;
        root_of(&v, wigner3j_exact, a, b, c, ma, mb, mc);
        expect_rounded(
            v, wigner3j_cr_f(a, b, c, ma, mb, mc), wigner3j_cr(a, b, c, ma, mb, mc),
            wigner3j_cr_l(a, b, c, ma, mb, mc),
            [&](mpfr_ptr r, mpfr_rnd_t rnd) {
                return wigner3j_cr_mpfr(r, a, b, c, ma, mb, mc, rnd);
            },
            k++, "3j " + spaced(s, 6));
    }
    for (int n = 0; n < 150;) {
        const int a = pick(1200), b = pick(1200), c = pick(1200), d = pick(1200), e = pick(1200),
                  f = pick(1200);
        // The exact value is formed only after all four triads hold, so rejected draws cost
        // little.
        if (!triangle(a, b, c) || !triangle(a, e, f) || !triangle(d, b, f) || !triangle(d, e, c))
            continue;
        ++n;
        const int s[] = {a, b, c, d, e, f};
        Root v;
        root_of(&v, wigner6j_exact, a, b, c, d, e, f);
        expect_rounded(
            v, wigner6j_cr_f(a, b, c, d, e, f), wigner6j_cr(a, b, c, d, e, f),
            wigner6j_cr_l(a, b, c, d, e, f),
            [&](mpfr_ptr r, mpfr_rnd_t rnd) { return wigner6j_cr_mpfr(r, a, b, c, d, e, f, rnd); },
            k++, "6j " + spaced(s, 6));
    }
    for (int n = 0; n < 40;) {
        std::array<int, 9> j;
        for (int &x : j) x = pick(60);
        // Three rows, then three columns: all six must couple at once, which few random draws
        // manage.
        if (!triangle(j[0], j[1], j[2]) || !triangle(j[3], j[4], j[5]) ||
            !triangle(j[6], j[7], j[8]) || !triangle(j[0], j[3], j[6]) ||
            !triangle(j[1], j[4], j[7]) || !triangle(j[2], j[5], j[8]))
            continue;
        ++n;
        Root v;
        root_of(&v, wigner9j_exact, j[0], j[1], j[2], j[3], j[4], j[5], j[6], j[7], j[8]);
        expect_rounded(
            v, wigner9j_cr_f(j[0], j[1], j[2], j[3], j[4], j[5], j[6], j[7], j[8]),
            wigner9j_cr(j[0], j[1], j[2], j[3], j[4], j[5], j[6], j[7], j[8]),
            wigner9j_cr_l(j[0], j[1], j[2], j[3], j[4], j[5], j[6], j[7], j[8]),
            [&](mpfr_ptr r, mpfr_rnd_t rnd) {
                return wigner9j_cr_mpfr(r, j[0], j[1], j[2], j[3], j[4], j[5], j[6], j[7], j[8],
                                        rnd);
            },
            k++, "9j " + spaced(j.data(), 9));
    }
}

// The same value from the sign-related forms of one argument set, bit for bit.
void expect_same_bits(float f0, double d0, long double l0, int sign, float f, double d,
                      long double l, const std::string &what) {
    // Multiplying by +1 or -1 is exact, and rounding to nearest treats x and -x alike, so the
    // expected bits follow from the first set without a new rounding.
    EXPECT_TRUE(same_bits(f, sign * f0)) << what;
    EXPECT_TRUE(same_bits(d, sign * d0)) << what;
    EXPECT_TRUE(same_bits(l, sign * l0)) << what;
}

// In MPFR, a form of opposite sign gives the negation of the other mode.
void expect_same_mpfr(const Mpfr_cr &first, const Mpfr_cr &form, int sign,
                      const std::string &what) {
    // MPFR_RNDF is absent since it would allow two correct forms to differ.
    for (mpfr_prec_t prec : {24, 200})
        for (mpfr_rnd_t rnd : {MPFR_RNDN, MPFR_RNDZ, MPFR_RNDU, MPFR_RNDD, MPFR_RNDA}) {
            // Rounding -x up is the negative of rounding x down. With 2 bits, 1.3 goes down to 1
            // and up to 1.5, so -1.3 rounded up is -1, the negation of the downward result.
            // Nearest, towards zero and away from zero are symmetric and map to themselves.
            const mpfr_rnd_t mirror = sign > 0 ? rnd
                                      : rnd == MPFR_RNDU ? MPFR_RNDD
                                      : rnd == MPFR_RNDD ? MPFR_RNDU
                                                         : rnd;
            Mpfr a(prec), b(prec);
            // The first set is rounded in the mirrored mode and the form in the requested one.
            // Negating a at its own precision is exact, so the mode given to mpfr_neg has no
            // influence; the ternary value changes sign along with the number.
            const int ta = first(a.v, mirror), tb = form(b.v, rnd);
            if (sign < 0) mpfr_neg(a.v, a.v, MPFR_RNDN);
            EXPECT_TRUE(mpfr_equal_p(a.v, b.v)) << what << " " << mpfr_print_rnd_mode(rnd);
            EXPECT_EQ(sign * ta, tb) << what << " " << mpfr_print_rnd_mode(rnd);
        }
}

// ---------------------------------------------------------------- symmetries

// The 72 forms of a 3j symbol: the permutations of the rows and of the columns of
// its Regge square and its transposition; an odd permutation brings (-1)^J.
struct Form {
    // The 3j and 6j forms fill the first six slots and leave the rest zero, so forms from any
    // family can share one comparison and one set of distinct arguments.
    std::array<int, 9> args;
    // Factor +1 or -1 that turns the value of the first argument set into the value of this form.
    int sign;
};

// The square is kept in doubled units, and its rows and columns each sum to J2. For {10, 8, 16,
// -2, 8, -6}, J2 = 34 and the rows are 14 18 2, 12 0 22 and 8 16 10. The first form produced is s
// itself, which the caller relies on as its reference.
std::vector<Form> three_j_forms(const std::array<int, 6> &s) {
    const int J2 = s[0] + s[1] + s[2];
    int r[3][3];
    for (int i = 0; i < 3; ++i) {
        r[0][i] = J2 - 2 * s[i];
        r[1][i] = s[i] - s[3 + i];
        r[2][i] = s[i] + s[3 + i];
    }
    const int phase = (J2 / 2) % 2 ? -1 : 1;
    std::vector<Form> out;
    std::array<int, 3> rows{0, 1, 2};
    do {
        std::array<int, 3> cols{0, 1, 2};
        do {
            for (int t = 0; t < 2; ++t) {
                // With t = 1 the permuted square is read with rows and columns exchanged.
                auto at = [&](int i, int k) {
                    return t ? r[cols[k]][rows[i]] : r[rows[i]][cols[k]];
                };
                Form f{};
                for (int k = 0; k < 3; ++k) {
                    // Rows 1 and 2 hold j - m and j + m, so half their sum gives j and half their
                    // difference gives m. Row 0 is not needed: the column sum J2 fixes it. In the
                    // example above, the plain transposition yields {10, 11, 13, -8, 11, -3}.
                    f.args[k] = (at(1, k) + at(2, k)) / 2;
                    f.args[3 + k] = (at(2, k) - at(1, k)) / 2;
                }
                // Counts the inversions of both permutations; its parity is that of the two
                // combined. Swapping two rows and two columns gives an even count and no phase,
                // and transposition adds nothing.
                const int odd = (rows[0] > rows[1]) + (rows[0] > rows[2]) + (rows[1] > rows[2]) +
                                (cols[0] > cols[1]) + (cols[0] > cols[2]) + (cols[1] > cols[2]);
                f.sign = odd % 2 ? phase : 1;
                out.push_back(f);
            }
        } while (std::next_permutation(cols.begin(), cols.end()));
    } while (std::next_permutation(rows.begin(), rows.end()));
    return out;
}

// The 144 forms of a 6j symbol, by closure under its column swaps, the exchange of
// upper and lower arguments in two columns, and Regge's symmetry.
std::vector<Form> six_j_forms(const std::array<int, 6> &s) {
    std::set<std::array<int, 6>> seen{s};
    std::vector<std::array<int, 6>> todo{s};
    while (!todo.empty()) {
        const std::array<int, 6> x = todo.back();
        todo.pop_back();
        // Regge's symmetry keeps the first column and replaces the other four entries x by h - x.
        // The triads make the sum even, so h is exact. {3, 9, 10, 14, 6, 9} has h = 17 and becomes
        // {3, 8, 7, 14, 11, 8}; the column swaps carry this over to the other columns.
        const int h = (x[1] + x[2] + x[4] + x[5]) / 2;
        const std::array<int, 6> next[] = {
            {x[1], x[0], x[2], x[4], x[3], x[5]},
            {x[0], x[2], x[1], x[3], x[5], x[4]},
            {x[3], x[4], x[2], x[0], x[1], x[5]},
            {x[0], h - x[1], h - x[2], x[3], h - x[4], h - x[5]},
        };
        for (const auto &n : next)
            if (seen.insert(n).second) todo.push_back(n);
    }
    std::vector<Form> out;
    // The set is walked in lexicographic order, so the first form returned is the smallest one and
    // need not be s.
    for (const auto &x : seen) {
        Form f{};
        std::copy(x.begin(), x.end(), f.args.begin());
        f.sign = 1;
        out.push_back(f);
    }
    return out;
}

// The 72 forms of a 9j symbol: permutations of its rows and columns and its
// transposition; an odd permutation brings (-1) to the sum of the nine j.
std::vector<Form> nine_j_forms(const std::array<int, 9> &s) {
    // Each row of a coupled symbol has an even sum, so the total is even and total / 2 is the
    // exponent of the phase.
    int total = 0;
    for (int v : s) total += v;
    const int phase = (total / 2) % 2 ? -1 : 1;
    std::vector<Form> out;
    std::array<int, 3> rows{0, 1, 2};
    do {
        std::array<int, 3> cols{0, 1, 2};
        do {
            for (int t = 0; t < 2; ++t) {
                Form f{};
                // For t = 1 the indices change roles: with both permutations at their start, slot
                // 1 takes s[3], the first entry of the second row. For t = 0 the same start
                // returns s unchanged as the first form.
                for (int i = 0; i < 3; ++i)
                    for (int k = 0; k < 3; ++k)
                        f.args[3 * i + k] = t ? s[3 * cols[k] + rows[i]] : s[3 * rows[i] + cols[k]];
                const int odd = (rows[0] > rows[1]) + (rows[0] > rows[2]) + (rows[1] > rows[2]) +
                                (cols[0] > cols[1]) + (cols[0] > cols[2]) + (cols[1] > cols[2]);
                f.sign = odd % 2 ? phase : 1;
                out.push_back(f);
            }
        } while (std::next_permutation(cols.begin(), cols.end()));
    } while (std::next_permutation(rows.begin(), rows.end()));
    return out;
}

// Signs are ignored here. A symbol with equal rows or columns would repeat argument sets and give
// fewer than 72, so the full count shows that no form is merely the same call again.
size_t distinct(const std::vector<Form> &forms) {
    std::set<std::array<int, 9>> s;
    for (const Form &f : forms) s.insert(f.args);
    return s.size();
}

// Symbols whose forms are all distinct, small and large, and values whose fixed
// conversions differ by an ulp between forms.
// A family's correctly rounded entry points, called with a form's arguments.
using Args9 = std::array<int, 9>;
// Wraps calls of six or nine integers behind one signature, so expect_forms_agree can serve all
// three families.
struct CrEntries {
    std::function<float(const Args9 &)> f;
    std::function<double(const Args9 &)> d;
    std::function<long double(const Args9 &)> l;
    std::function<int(mpfr_ptr, const Args9 &, mpfr_rnd_t)> m;
};

// Every form gives the bits of the first argument set, with the form's sign, in
// every format and MPFR mode.
void expect_forms_agree(const std::vector<Form> &forms, const Args9 &first, int nargs,
                        const CrEntries &x) {
    const float f0 = x.f(first);
    const double d0 = x.d(first);
    const long double l0 = x.l(first);
    // A zero value would make the comparison of signs and roundings pointless, so the reference
    // must be nonzero before any form is looked at.
    ASSERT_NE(d0, 0.0) << spaced(first.data(), nargs);
    // The returned callable copies the arguments but refers to x, so it must not outlive this
    // call; here it is used up within the loop.
    auto mpfr_of = [&x](const Args9 &a) -> Mpfr_cr {
        return [&x, a](mpfr_ptr r, mpfr_rnd_t rnd) { return x.m(r, a, rnd); };
    };
    for (const Form &f : forms) {
        const auto &a = f.args;
        const std::string what = spaced(a.data(), nargs);
        expect_same_bits(f0, d0, l0, f.sign, x.f(a), x.d(a), x.l(a), what);
        expect_same_mpfr(mpfr_of(first), mpfr_of(a), f.sign, what);
    }
}

TEST(CorrectRoundingTest, ThreeJFormsGiveTheSameBits) {
    // Half the sum of the momenta is 20, 17 and 408, so the second symbol is the one whose odd
    // permutations change sign and exercise the mirrored modes.
    const std::array<int, 6> symbols[] = {{11, 13, 16, 11, 3, -14},
                                          {10, 8, 16, -2, 8, -6},
                                          {124, 337, 355, 90, 221, -311}};
    const CrEntries x{
        [](const Args9 &a) { return wigner3j_cr_f(a[0], a[1], a[2], a[3], a[4], a[5]); },
        [](const Args9 &a) { return wigner3j_cr(a[0], a[1], a[2], a[3], a[4], a[5]); },
        [](const Args9 &a) { return wigner3j_cr_l(a[0], a[1], a[2], a[3], a[4], a[5]); },
        [](mpfr_ptr r, const Args9 &a, mpfr_rnd_t rnd) {
            return wigner3j_cr_mpfr(r, a[0], a[1], a[2], a[3], a[4], a[5], rnd);
        }};
    for (const auto &s : symbols) {
        const std::vector<Form> forms = three_j_forms(s);
        EXPECT_EQ(distinct(forms), 72u) << spaced(s.data(), 6);
        expect_forms_agree(forms, forms[0].args, 6, x);
    }
}

TEST(CorrectRoundingTest, SixJFormsGiveTheSameBits) {
    const std::array<int, 6> symbols[] = {
        {3, 9, 10, 14, 6, 9}, {12, 14, 6, 6, 2, 14}, {748, 699, 585, 504, 115, 663}};
    const CrEntries x{
        [](const Args9 &a) { return wigner6j_cr_f(a[0], a[1], a[2], a[3], a[4], a[5]); },
        [](const Args9 &a) { return wigner6j_cr(a[0], a[1], a[2], a[3], a[4], a[5]); },
        [](const Args9 &a) { return wigner6j_cr_l(a[0], a[1], a[2], a[3], a[4], a[5]); },
        [](mpfr_ptr r, const Args9 &a, mpfr_rnd_t rnd) {
            return wigner6j_cr_mpfr(r, a[0], a[1], a[2], a[3], a[4], a[5], rnd);
        }};
    for (const auto &s : symbols) {
        const std::vector<Form> forms = six_j_forms(s);
        // The forms come out of a set and are distinct already, so their number alone is checked.
        EXPECT_EQ(forms.size(), 144u) << spaced(s.data(), 6);
        expect_forms_agree(forms, forms[0].args, 6, x);  // the 6j's forms all carry +1
    }
}

TEST(CorrectRoundingTest, NineJFormsGiveTheSameBits) {
    // Half the sums of nine are 42, 48 and 192, all even, so every form of these symbols carries
    // the sign +1.
    const std::array<int, 9> symbols[] = {{11, 6, 11, 12, 6, 6, 11, 12, 9},
                                          {13, 13, 10, 12, 13, 1, 11, 12, 11},
                                          {53, 13, 56, 39, 27, 64, 52, 40, 40}};
    const CrEntries x{
        [](const Args9 &b) {
            return wigner9j_cr_f(b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8]);
        },
        [](const Args9 &b) {
            return wigner9j_cr(b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8]);
        },
        [](const Args9 &b) {
            return wigner9j_cr_l(b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8]);
        },
        [](mpfr_ptr r, const Args9 &b, mpfr_rnd_t rnd) {
            return wigner9j_cr_mpfr(r, b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], rnd);
        }};
    for (const auto &s : symbols) {
        const std::vector<Form> forms = nine_j_forms(s);
        EXPECT_EQ(distinct(forms), 72u) << spaced(s.data(), 9);
        expect_forms_agree(forms, s, 9, x);
    }
}

// Two argument sets of one value whose fixed conversions differ by an ulp.
TEST(CorrectRoundingTest, EqualValuesGiveEqualBits) {
    EXPECT_TRUE(same_bits(wigner3j_cr_f(11, 10, 11, -3, 6, -3), wigner3j_cr_f(10, 14, 8, 0, 0, 0)));
    EXPECT_TRUE(same_bits(wigner3j_cr(11, 10, 11, -3, 6, -3), wigner3j_cr(10, 14, 8, 0, 0, 0)));
    EXPECT_TRUE(same_bits(wigner3j_cr_l(11, 10, 11, -3, 6, -3), wigner3j_cr_l(10, 14, 8, 0, 0, 0)));
    // Confirms the premise of the comparisons above: both argument sets have the same sign, p and
    // q, hence exactly the same value.
    Root a, b;
    root_of(&a, wigner3j_exact, 11, 10, 11, -3, 6, -3);
    root_of(&b, wigner3j_exact, 10, 14, 8, 0, 0, 0);
    ASSERT_EQ(a.sign, b.sign);
    ASSERT_EQ(fmpz_cmp(a.p, b.p), 0);
    ASSERT_EQ(fmpz_cmp(a.q, b.q), 0);
}

// Racah W's zeros carry its sign, as racah_w's do, in every format.
TEST(CorrectRoundingTest, RacahWZerosAreSignedAsRacahW) {
    // Its 6j symbol {a b e; d c f} breaks a triangle, and (a + b + c + d) / 2 is odd.
    const int a = 1, b = 1, c = 1, d = 3, e = 0, f = 6;
    // Here (1 + 1 + 1 + 3) / 2 = 3, so the zero is negative. Without this assertion, the
    // comparisons below could pass on two positive zeros.
    ASSERT_TRUE(std::signbit(racah_w(a, b, c, d, e, f)));
    EXPECT_TRUE(same_bits(racah_w_cr_f(a, b, c, d, e, f), racah_w_f(a, b, c, d, e, f)));
    EXPECT_TRUE(same_bits(racah_w_cr(a, b, c, d, e, f), racah_w(a, b, c, d, e, f)));
    EXPECT_TRUE(same_bits(racah_w_cr_l(a, b, c, d, e, f), racah_w_l(a, b, c, d, e, f)));
    for (mpfr_rnd_t rnd : kModes) {
        Mpfr r(60);
        // Zero is exact at any precision, so the ternary value is 0 in all the modes. mpfr_zero_p
        // accepts both zeros, which is why the sign bit is tested as well.
        EXPECT_EQ(racah_w_cr_mpfr(r.v, a, b, c, d, e, f, rnd), 0);
        EXPECT_TRUE(mpfr_zero_p(r.v) && mpfr_signbit(r.v)) << mpfr_print_rnd_mode(rnd);
    }
}

// ---------------------------------------------------------------- limits, memory, threads

// The same fatal lines as the family's other entry points.
TEST(CorrectRoundingDeathTest, FactorialLimitStopsAsTheFixedEntryPoints) {
    // The expected number is half the sum of a triad plus one: 3 * 40000 / 2 + 1 = 60001, and
    // likewise 45001 for 30000 and 30001 for 20000.
    const std::string three_j = factorial_limit_lines(60001);
    EXPECT_DEATH(wigner3j_cr(40000, 40000, 40000, 0, 0, 0), three_j);
    EXPECT_DEATH(wigner3j_cr_f(40000, 40000, 40000, 0, 0, 0), three_j);
    EXPECT_DEATH(wigner3j_cr_l(40000, 40000, 40000, 0, 0, 0), three_j);
    EXPECT_DEATH(
        {
            Mpfr r(64);
            wigner3j_cr_mpfr(r.v, 40000, 40000, 40000, 0, 0, 0, MPFR_RNDN);
        },
        three_j);
    EXPECT_DEATH(wigner6j_cr(30000, 30000, 30000, 30000, 30000, 30000),
                 factorial_limit_lines(45001));
    EXPECT_DEATH(gaunt_cr(20000, 0, 20000, 0, 20000, 0), factorial_limit_lines(30001));
}

// A warm thread converts without the library's allocators: every path of the
// conversions (the fast one, the limbs, the exact integers, the loop over pi)
// with the failure countdown armed at zero.
TEST(CorrectRoundingDeathTest, WarmThreadDoesNotAllocate) {
    // Runs in the child process of EXPECT_EXIT, so neither the armed countdown nor std::exit
    // reaches the other tests.
    const auto convert = [] {
        auto all = [](mpfr_prec_t prec) {
            Mpfr r(prec);
            // Summing the results gives one number that depends on all the calls. The MPFR calls
            // contribute their ternary values, not r.
            double sink = wigner3j_cr(124, 337, 355, 90, 221, -311) +
                          wigner6j_cr(3, 9, 10, 14, 6, 9) +
                          wigner9j_cr(11, 6, 11, 12, 6, 6, 11, 12, 9) + gaunt_cr(8, 2, 6, 0, 4, -2);
            sink += static_cast<double>(wigner3j_cr_l(124, 337, 355, 90, 221, -311));
            sink += wigner3j_cr_mpfr(r.v, 124, 337, 355, 90, 221, -311, MPFR_RNDU);
            sink += gaunt_real_cr_mpfr(r.v, 8, 2, 6, 0, 4, -2, MPFR_RNDD);
            sink += fano_x_cr_f(11, 6, 11, 12, 6, 6, 11, 12, 9);
            return sink;
        };
        // The warm-up makes exactly the calls that are repeated under the countdown, at both
        // precisions, so any storage the thread keeps has grown to the needed size before
        // allocations are made to fail.
        const double first = all(256) + all(1500);
        xalloc_set_test_failure_countdown(0);
        const double again = all(256) + all(1500);
        xalloc_set_test_failure_countdown(-1);
        // Exit code 0 also requires the armed pass to reproduce the sum of the first, so finishing
        // with different values is a failure.
        std::exit(first == again ? 0 : 1);
    };
    EXPECT_EXIT(convert(), testing::ExitedWithCode(0), "^$");
}

TEST(CorrectRoundingTest, ThreadsAgreeWithOneThread) {
    std::vector<std::array<int, 6>> symbols;
    for (int a = 0; a <= 12; a += 3)
        for (int b = 0; b <= 12; ++b)
            for (int c = 0; c <= 12; ++c)
                if (triangle(a, b, c))
                    for (int ma = -a; ma <= a; ma += 2)
                        for (int mb = -b; mb <= b; mb += 2)
                            if (std::abs(ma + mb) <= c)
                                symbols.push_back({a, b, c, ma, mb, -ma - mb});
    // The reference is computed on this thread before any other starts.
    std::vector<double> want;
    for (const auto &s : symbols) want.push_back(wigner3j_cr(s[0], s[1], s[2], s[3], s[4], s[5]));
    constexpr int kThreads = 4;
    // The outer vector gets its full size up front and thread t appends to got[t] alone, so the
    // threads share no container they modify and need no lock.
    std::vector<std::vector<double>> got(kThreads);
    run_threads(kThreads, [&](int t) {
        for (const auto &s : symbols)
            got[t].push_back(wigner3j_cr(s[0], s[1], s[2], s[3], s[4], s[5]));
    });
    // Comparison waits until run_threads has returned, and uses bits, so that a difference in the
    // last place or in the sign of a zero counts.
    for (int t = 0; t < kThreads; ++t)
        for (size_t k = 0; k < symbols.size(); ++k)
            EXPECT_TRUE(same_bits(got[t][k], want[k])) << t << " " << spaced(symbols[k].data(), 6);
}

}  // namespace
