// The ondrel command, run as a separate process: values against the library bit for bit,
// exact forms, proven digits, every kind of bad input and the limits.  Batches and tables
// have files of their own.
#include "run_tool.hpp"

#include <ondrel.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace tool_test;

// Each value, printed in the shortest round-trip form, reads back to the library's bits.
TEST(ToolValues, DoublesReadBackToTheLibrarysBits) {
    // Pairs a command line with the library call it must equal. The library takes doubled
    // arguments, so "3j 5 4 3 1 -1 0" stands beside wigner3j(10, 8, 6, 2, -2, 0), and words under
    // --two-j are passed on unchanged.
    struct Case {
        const char *words;
        // The flag chooses between the two library functions of a family. The loop below passes
        // the same flag that decides whether --fixed is put on the command line, so the two sides
        // cannot drift apart.
        std::function<double(bool cr)> library;
    };
    // The cases run from plain values to other spellings of the same request: decimals, unreduced
    // fractions, signed zeros, leading zeros, named arguments and repeated output options. A new
    // spelling needs only another row whose library call has the doubled values, for example 0.50
    // as 1 and -2/4 as -1.
    const Case cases[] = {
        {"3j 1 1 0 0 0 0", [](bool cr) { return (cr ? wigner3j_cr : wigner3j)(2, 2, 0, 0, 0, 0); }},
        {"3j 1/2 1/2 1 1/2 -1/2 0",
         [](bool cr) { return (cr ? wigner3j_cr : wigner3j)(1, 1, 2, 1, -1, 0); }},
        {"3j 5 4 3 1 -1 0",
         [](bool cr) { return (cr ? wigner3j_cr : wigner3j)(10, 8, 6, 2, -2, 0); }},
        {"3j 2 2 2 0 0 0", [](bool cr) { return (cr ? wigner3j_cr : wigner3j)(4, 4, 4, 0, 0, 0); }},
        {"3j 10 20 15 -3 7 -4",
         [](bool cr) { return (cr ? wigner3j_cr : wigner3j)(20, 40, 30, -6, 14, -8); }},
        {"6j 1 1 1 1 1 1", [](bool cr) { return (cr ? wigner6j_cr : wigner6j)(2, 2, 2, 2, 2, 2); }},
        {"6j 2 2 2 2 2 2", [](bool cr) { return (cr ? wigner6j_cr : wigner6j)(4, 4, 4, 4, 4, 4); }},
        {"6j 7/2 3 5/2 4 9/2 2",
         [](bool cr) { return (cr ? wigner6j_cr : wigner6j)(7, 6, 5, 8, 9, 4); }},
        {"9j 1/2 1/2 1 1/2 1/2 0 1 1 1",
         [](bool cr) { return (cr ? wigner9j_cr : wigner9j)(1, 1, 2, 1, 1, 0, 2, 2, 2); }},
        {"9j 2 3/2 5/2 1 1/2 3/2 3 2 2",
         [](bool cr) { return (cr ? wigner9j_cr : wigner9j)(4, 3, 5, 2, 1, 3, 6, 4, 4); }},
        {"cg 1/2 1/2 1/2 -1/2 0 0",
         [](bool cr) { return (cr ? clebsch_gordan_cr : clebsch_gordan)(1, 1, 1, -1, 0, 0); }},
        {"cg 1 0 1 0 2 0",
         [](bool cr) { return (cr ? clebsch_gordan_cr : clebsch_gordan)(2, 0, 2, 0, 4, 0); }},
        {"cg 5/2 3/2 2 -1 3/2 1/2",
         [](bool cr) { return (cr ? clebsch_gordan_cr : clebsch_gordan)(5, 3, 4, -2, 3, 1); }},
        {"racah-w 1 1 1 1 1 1",
         [](bool cr) { return (cr ? racah_w_cr : racah_w)(2, 2, 2, 2, 2, 2); }},
        {"racah-w 3/2 1 1/2 2 3/2 5/2",
         [](bool cr) { return (cr ? racah_w_cr : racah_w)(3, 2, 1, 4, 3, 5); }},
        {"fano-x 1/2 1/2 1 1/2 1/2 0 1 1 1",
         [](bool cr) { return (cr ? fano_x_cr : fano_x)(1, 1, 2, 1, 1, 0, 2, 2, 2); }},
        {"fano-x 2 2 2 2 2 2 2 2 2",
         [](bool cr) { return (cr ? fano_x_cr : fano_x)(4, 4, 4, 4, 4, 4, 4, 4, 4); }},
        {"gaunt 0 0 0 0 0 0", [](bool cr) { return (cr ? gaunt_cr : gaunt)(0, 0, 0, 0, 0, 0); }},
        {"gaunt 2 1 1 0 1 -1", [](bool cr) { return (cr ? gaunt_cr : gaunt)(4, 2, 2, 0, 2, -2); }},
        {"gaunt-real 1 1 1 1 2 2",
         [](bool cr) { return (cr ? gaunt_real_cr : gaunt_real)(2, 2, 2, 2, 4, 4); }},
        {"gaunt-real 2 1 2 -1 2 -2",
         [](bool cr) { return (cr ? gaunt_real_cr : gaunt_real)(4, 2, 4, -2, 4, -4); }},
        {"--two-j 3j 2 2 0 0 0 0",
         [](bool cr) { return (cr ? wigner3j_cr : wigner3j)(2, 2, 0, 0, 0, 0); }},
        {"3j 1.0 1.00 0 0.0 -0 +0",
         [](bool cr) { return (cr ? wigner3j_cr : wigner3j)(2, 2, 0, 0, 0, 0); }},
        {"3j 0.5 0.50 1 1/2 -2/4 0",
         [](bool cr) { return (cr ? wigner3j_cr : wigner3j)(1, 1, 2, 1, -1, 0); }},
        // A fraction is judged by its value, however long its digits.
        {"3j 30000000000000000000/20000000000000000000 3/2 0 1/2 -1/2 0",
         [](bool cr) { return (cr ? wigner3j_cr : wigner3j)(3, 3, 0, 1, -1, 0); }},
        {"3j 3/2 0003/00002 0 -1/2 000000000000000000000000000001/2 0",
         [](bool cr) { return (cr ? wigner3j_cr : wigner3j)(3, 3, 0, -1, 1, 0); }},
        // Named arguments in any order mean the same as the library's order.
        {"cg j1=1 m1=1 j2=1 m2=0 J=1 M=1",
         [](bool cr) { return (cr ? clebsch_gordan_cr : clebsch_gordan)(2, 2, 2, 0, 2, 2); }},
        {"cg M=1 J=1 m2=0 j2=1 m1=1 j1=1",
         [](bool cr) { return (cr ? clebsch_gordan_cr : clebsch_gordan)(2, 2, 2, 0, 2, 2); }},
        {"racah-w f=5/2 e=3/2 d=2 c=1/2 b=1 a=3/2",
         [](bool cr) { return (cr ? racah_w_cr : racah_w)(3, 2, 1, 4, 3, 5); }},
        {"--two-j 3j m3=0 m2=-1 m1=1 j3=2 j2=1 j1=1",
         [](bool cr) { return (cr ? wigner3j_cr : wigner3j)(1, 1, 2, 1, -1, 0); }},
        {"gaunt l1=2 m1=1 l2=1 m2=0 l3=1 m3=-1",
         [](bool cr) { return (cr ? gaunt_cr : gaunt)(4, 2, 2, 0, 2, -2); }},
        // Of the output forms the last one given wins.
        {"--float --exact --double 3j 1 1 0 0 0 0",
         [](bool cr) { return (cr ? wigner3j_cr : wigner3j)(2, 2, 0, 0, 0, 0); }},
        {"--digits 5 3j 1 1 0 0 0 0 --double",
         [](bool cr) { return (cr ? wigner3j_cr : wigner3j)(2, 2, 0, 0, 0, 0); }},
    };
    // By default the nearest double, X_cr; with --fixed the fixed sequence, X.
    for (const Case &c : cases)
        for (bool cr : {true, false}) {
            // --fixed goes in front of everything, so it also has to combine with the cases that
            // start with --two-j or an output form.
            const std::string words = (cr ? "" : "--fixed ") + std::string(c.words);
            const Result r = run(words);
            // Fatal, because after a failure there would be no number to read back.
            ASSERT_EQ(r.status, 0) << words << ": " << r.err;
            EXPECT_EQ(r.err, "") << words;
            ASSERT_FALSE(r.out.empty()) << words;
            EXPECT_EQ(r.out.back(), '\n') << words;
            // strtod() stops at the newline checked above. A shortest round-trip form read back
            // this way must give the very double that was printed.
            const double printed = std::strtod(r.out.c_str(), nullptr);
            const double expected = c.library(cr);
            // Compares bytes because == would accept 0.0 for -0.0, and the sign of a zero is part
            // of the result.
            EXPECT_EQ(std::memcmp(&printed, &expected, sizeof printed), 0)
                << words << ": printed " << r.out << " library " << expected;
        }
}

// Compares the text itself, which reading the number back cannot replace: a longer spelling of the
// same double would pass the test above but fails here. The two cg rows show the default and
// --fixed one unit in the last place apart, at ...476 and ...475.
TEST(ToolValues, PrintedTextOfKnownResults) {
    const std::pair<const char *, const char *> cases[] = {
        {"3j 1 1 0 0 0 0", "-0.5773502691896257"},
        {"3j 1/2 1/2 1 1/2 -1/2 0", "0.408248290463863"},   // the nearest double to 1/sqrt(6)
        {"cg 1/2 1/2 1/2 -1/2 0 0", "0.7071067811865476"},  // the nearest double to 1/sqrt(2)
        {"--fixed cg 1/2 1/2 1/2 -1/2 0 0", "0.7071067811865475"},  // the fixed sequence's
        {"3j 5 4 3 1 -1 0", "-0.10964174397241236"},
        {"3j 2 2 2 0 0 0", "-0.23904572186687872"},
        {"6j 1 1 1 1 1 1", "0.16666666666666666"},
        {"6j 2 2 2 2 2 2", "-0.04285714285714286"},
        {"6j 1/2 1/2 0 1/2 1/2 0", "-0.5"},
        {"3j 3/2 3/2 2 -1/2 -1/2 1", "0"},  // passes the rules, sum cancels
        {"3j 1 1 1 0 0 0", "0"},
        {"racah-w 1 0 0 0 0 0", "-0"},  // zero with the odd sign of W
        {"ylm-matrix 0", "[[1]]"},
        {"ylm-matrix 1",
         "[[0.7071067811865476*I, 0, 0.7071067811865476], [0, 1, 0], "
         "[0.7071067811865476*I, 0, -0.7071067811865476]]"},
    };
    for (const auto &[words, text] : cases) {
        const Result r = run(words);
        EXPECT_EQ(r.status, 0) << words << ": " << r.err;
        // The whole output is compared, so an extra line or a missing newline fails as well.
        EXPECT_EQ(r.out, std::string(text) + "\n") << words;
    }
}

// Covers the two other binary formats, each with the default and the --fixed functions, and varies
// where the options stand: before the family, after the arguments, or on both sides.
TEST(ToolValues, FloatAndLongDoubleReadBackToTheLibrarysValues) {
    for (bool cr : {true, false}) {
        const std::string fixed = cr ? "" : "--fixed ";
        const Result f = run(fixed + "--float 3j 1 1 0 0 0 0");
        // Read with strtof(), not strtod() and a cast, so the text is rounded once, straight to
        // the format it was printed for.
        EXPECT_EQ(std::strtof(f.out.c_str(), nullptr),
                  (cr ? wigner3j_cr_f : wigner3j_f)(2, 2, 0, 0, 0, 0))
            << f.out;
        // Here the option string comes last, so --fixed must also be understood after the
        // arguments.
        const Result l = run("--long-double 6j 7/2 3 5/2 4 9/2 2 " + fixed);
        EXPECT_EQ(std::strtold(l.out.c_str(), nullptr),
                  (cr ? wigner6j_cr_l : wigner6j_l)(7, 6, 5, 8, 9, 4))
            << l.out;
        const Result g = run(fixed + "--long-double gaunt-real 2 1 2 -1 2 -2");
        EXPECT_EQ(std::strtold(g.out.c_str(), nullptr),
                  (cr ? gaunt_real_cr_l : gaunt_real_l)(4, 2, 4, -2, 4, -4))
            << g.out;
        // The last output form given wins, so --float must override both --double and --exact,
        // while --fixed, which is no output form, stays in force.
        const Result later = run(fixed + "--double --exact --float 3j 1 1 0 0 0 0");
        EXPECT_EQ(std::strtof(later.out.c_str(), nullptr),
                  (cr ? wigner3j_cr_f : wigner3j_f)(2, 2, 0, 0, 0, 0))
            << later.out;
        EXPECT_EQ(later.status, 0);
    }
    const Result m = run("--float ylm-matrix 1");
    // The zeros and the 1 print without a decimal point in every format. Only the entries of size
    // 1/sqrt(2) change with the precision.
    EXPECT_EQ(m.out,
              "[[0.70710677*I, 0, 0.70710677], [0, 1, 0], [0.70710677*I, 0, -0.70710677]]\n");
}

// The matrix's entries are the nearest values of the format; --fixed gives the plain
// forms', which differ only in long double (1/sqrtl(2.0L) is one ulp above the nearest).
TEST(ToolValues, MatrixEntriesAreTheNearestValues) {
    // Both strings stand for 1/sqrt(2) in a long double with a 64-bit significand, where
    // neighbours are about 5.4e-20 apart. Another long double format would need other digits here
    // and another literal below.
    const std::string q = "0.7071067811865475244", q_fixed = "0.70710678118654752444";
    // Builds the expected text for degree 1, where the four entries that are neither 0 nor 1 share
    // the magnitude v. One string therefore fixes the whole output.
    const auto matrix = [](const std::string &v) {
        return "[[" + v + "*I, 0, " + v + "], [0, 1, 0], [" + v + "*I, 0, -" + v + "]]\n";
    };
    // The second and third cases differ only in the order of the options, which must not matter.
    // In double and float the plain quotient already rounds to the nearest value, so --fixed
    // prints the same digits as the default there.
    const std::pair<std::string, std::string> cases[] = {
        {"--long-double ylm-matrix 1", matrix(q)},
        {"--fixed --long-double ylm-matrix 1", matrix(q_fixed)},
        {"--long-double --fixed ylm-matrix 1", matrix(q_fixed)},
        {"--fixed ylm-matrix 1", matrix("0.7071067811865476")},
        {"--fixed --float ylm-matrix 1", matrix("0.70710677")},
    };
    for (const auto &[words, text] : cases) {
        const Result r = run(words);
        EXPECT_EQ(r.status, 0) << words << ": " << r.err;
        EXPECT_EQ(r.out, text) << words;
    }
    // Ties the two strings to their bits: the first to a literal of sixteen hexadecimal digits,
    // the second to the quotient it has to reproduce. Without this a wrong expected string could
    // only be noticed through the command's own output.
    EXPECT_EQ(std::strtold(q.c_str(), nullptr), 0xb.504f333f9de6484p-4L);
    EXPECT_EQ(std::strtold(q_fixed.c_str(), nullptr), 1.0L / sqrtl(2.0L));
}

// The expected forms have a square-free root in the numerator and a reduced fraction around it. So
// 1/sqrt(54) becomes sqrt(54)/54 = 3*sqrt(6)/54 = sqrt(6)/18. A zero is written "0" even for
// racah-w, whose double form prints "-0" for the same arguments.
TEST(ToolExact, ClosedForms) {
    // The families check one another. Fano's X is the 9j symbol times
    // sqrt((2c+1)(2f+1)(2g+1)(2h+1)), so with every momentum 2 the factor is 25 and 41/2450
    // becomes 41/98. For the third fano-x row the factor is sqrt(27), which turns sqrt(6)/18 into
    // sqrt(2)/2.
    const std::pair<const char *, const char *> cases[] = {
        {"3j 1 1 0 0 0 0", "-sqrt(3)/3"},
        {"3j 2 2 2 0 0 0", "-sqrt(70)/35"},  // -sqrt(2/35)
        {"3j 1/2 1/2 1 1/2 -1/2 0", "sqrt(6)/6"},
        {"3j 0 0 0 0 0 0", "1"},
        {"3j 1 1 1 0 0 0", "0"},
        {"3j 3/2 3/2 2 -1/2 -1/2 1", "0"},
        {"9j 1/2 1/2 1 1/2 1/2 1 1 1 2", "1/9"},
        {"9j 2 2 2 2 2 2 2 2 2", "41/2450"},
        {"9j 1/2 1/2 1 1/2 1/2 0 1 1 1", "sqrt(6)/18"},  // 1/sqrt(54)
        {"9j 0 1/2 1/2 1/2 0 1/2 1/2 1/2 0", "-1/4"},
        {"9j 1 1 1 1 1 1 1 1 1", "0"},
        {"6j 1/2 1/2 0 1/2 1/2 0", "-1/2"},
        {"6j 2 2 2 2 2 2", "-3/70"},
        {"cg 1/2 1/2 1/2 -1/2 0 0", "sqrt(2)/2"},
        {"cg 1/2 -1/2 1/2 1/2 0 0", "-sqrt(2)/2"},
        {"cg 1 0 1 0 2 0", "sqrt(6)/3"},  // sqrt(2/3): the root of 2J+1 shares a factor
        {"cg 3/2 3/2 1 1 5/2 5/2", "1"},
        {"racah-w 1/2 1/2 1/2 1/2 0 0", "-1/2"},
        {"racah-w 1 1 1 1 0 0", "1/3"},
        {"racah-w 1 0 0 0 0 0", "0"},
        {"fano-x 2 2 2 2 2 2 2 2 2", "41/98"},
        {"fano-x 0 1/2 1/2 1/2 0 1/2 1/2 1/2 0", "-1"},
        {"fano-x 1/2 1/2 1 1/2 1/2 0 1 1 1", "sqrt(2)/2"},
        {"gaunt 0 0 0 0 0 0", "1/(2*sqrt(pi))"},
        {"gaunt 1 0 1 0 0 0", "1/(2*sqrt(pi))"},
        {"gaunt 1 1 1 -1 0 0", "-1/(2*sqrt(pi))"},
        {"gaunt 2 1 1 0 1 -1", "-sqrt(15)/(10*sqrt(pi))"},  // -sqrt(3/(20 pi))
        {"gaunt 1 0 1 0 1 0", "0"},
        {"gaunt-real 1 1 1 1 2 2", "sqrt(15)/(10*sqrt(pi))"},
        {"gaunt-real 1 1 1 1 2 0", "-sqrt(5)/(10*sqrt(pi))"},  // -1/(2 sqrt(5 pi))
        {"gaunt-real 1 1 1 -1 0 0", "0"},
        {"ylm-matrix 1", "[[sqrt(2)*I/2, 0, sqrt(2)/2], [0, 1, 0], [sqrt(2)*I/2, 0, -sqrt(2)/2]]"},
    };
    for (const auto &[words, text] : cases) {
        // --exact stands before the family in every case, so the rows hold only the request.
        const Result r = run(std::string("--exact ") + words);
        EXPECT_EQ(r.status, 0) << words << ": " << r.err;
        EXPECT_EQ(r.out, std::string(text) + "\n") << words;
    }
}

TEST(ToolDigits, EveryDigitCorrect) {
    // N counts significant digits, not decimals: -3/70 = -0.042857... gives -0.0429 at three.
    // Trailing zeros are kept to show the count, as in 1.0000, but an exact zero prints as 0 or -0
    // whatever N is. The cases with 30 digits and more go well past what a double could supply.
    const std::pair<const char *, const char *> cases[] = {
        // 1/sqrt(2) = 0.70710678118654752440084436210484903928483593768847|40...
        {"--digits 50 cg 1/2 1/2 1/2 -1/2 0 0",
         "0.70710678118654752440084436210484903928483593768847"},
        // 1/(2 sqrt(pi)) = 0.282094791773878143474039725780|386...
        {"--digits 30 gaunt 0 0 0 0 0 0", "0.282094791773878143474039725780"},
        // sqrt(3/(20 pi)) = 0.2185096861184158141086771411605|3768...
        {"--digits 31 gaunt-real 1 1 1 1 2 2", "0.2185096861184158141086771411605"},
        {"--digits 3 6j 2 2 2 2 2 2", "-0.0429"},
        // -1/4 is a tie at one digit, decided from the exact value: ties to even.
        {"--digits 1 9j 0 1/2 1/2 1/2 0 1/2 1/2 1/2 0", "-0.2"},
        {"--digits 2 9j 0 1/2 1/2 1/2 0 1/2 1/2 1/2 0", "-0.25"},
        {"--digits 4 9j 0 1/2 1/2 1/2 0 1/2 1/2 1/2 0", "-0.2500"},
        {"--digits 5 3j 0 0 0 0 0 0", "1.0000"},
        {"--digits 10 3j 1 1 1 0 0 0", "0"},
        {"--digits 4 racah-w 1 0 0 0 0 0", "-0"},
        {"--digits 3 ylm-matrix 1", "[[0.707*I, 0, 0.707], [0, 1.00, 0], [0.707*I, 0, -0.707]]"},
    };
    for (const auto &[words, text] : cases) {
        const Result r = run(words);
        EXPECT_EQ(r.status, 0) << words << ": " << r.err;
        EXPECT_EQ(r.out, std::string(text) + "\n") << words;
    }
    // 1/6 at every length from 1 to 40 digits: 0.2, 0.17, 0.167, 0.1667, ...
    for (int n = 1; n <= 40; ++n) {
        const Result r = run("--digits " + std::to_string(n) + " 6j 1 1 1 1 1 1");
        // 1/6 is 0.1666..., so n digits are the 1, then n - 2 sixes, then a last six rounded up to
        // 7: n = 2 gives 0.17 and n = 4 gives 0.1667. n = 1 is split off because its only digit
        // rounds up to 2, and n - 2 would be a negative count.
        const std::string expected =
            n == 1 ? "0.2" : "0.1" + std::string(static_cast<size_t>(n - 2), '6') + "7";
        EXPECT_EQ(r.out, expected + "\n") << n;
    }
}

// Checks the notation and the digits of a tiny value separately: first that an exponent is
// printed, then that the number is right.
TEST(ToolDigits, SmallValuesInScientificNotation) {
    const Result r = run("--digits 12 3j 60 60 60 60 -60 0");
    ASSERT_EQ(r.status, 0) << r.err;
    // The same symbol from the library, with the arguments doubled, serves as the reference for
    // the size and for the ratio below.
    const double v = wigner3j(120, 120, 120, 120, -120, 0);
    // Makes sure the example really is small. If it were not, a missing exponent would say nothing
    // about the command.
    ASSERT_LT(std::fabs(v), 1e-6);
    EXPECT_NE(r.out.find('e'), std::string::npos) << r.out;
    // Twelve significant digits leave a relative error of at most 5e-12, half a unit in the last
    // digit when the first digit is 1. The bound of 1e-11 therefore still notices a wrong twelfth
    // digit of any size above one or two units.
    EXPECT_NEAR(std::strtod(r.out.c_str(), nullptr) / v, 1.0, 1e-11) << r.out;
}

// Bad input: one line on stderr, nothing on stdout, status 2, never an abort.
TEST(ToolErrors, OneLineAndStatusTwo) {
    // The list of families ends several of the messages, so a new family has to be added here, in
    // the order the command prints it.
    const std::string families =
        " (one of: 3j 6j 9j cg racah-w fano-x gaunt gaunt-real ylm-matrix)";
    // Each row pairs a command line with the message after "ondrel: ". Range is judged on the
    // doubled value: 1073741824 is refused because twice it is 2147483648, one too many. The range
    // is symmetric, so -2147483648 is refused too although a 32-bit int could hold it. Fractions
    // are judged exactly: 10000000000000000001/20000000000000000000 is not 1/2, though a double
    // would round it there. Its message shows the first 40 of the 41 bytes and states the length.
    const std::pair<std::string, std::string> cases[] = {
        {"3j 1 1 x 0 0 0", "malformed number 'x'"},
        {"3j 1 1 1/0 0 0 0", "malformed number '1/0' (zero denominator)"},
        {"3j 1 1 1e3.5 0 0 0", "malformed number '1e3.5'"},  // an exponent is an integer
        {"3j 1 1 - 0 0 0", "malformed number '-'"},
        {"3j 1 1 . 0 0 0", "malformed number '.'"},
        {"--two-j 3j 1.5 1 0 0 0 0", "malformed number '1.5' (--two-j takes integers)"},
        {"3j 1 1 0.25 0 0 0", "'0.25' is not an integer or half-integer"},
        {"3j 1 1 1/3 0 0 0", "'1/3' is not an integer or half-integer"},
        {"3j 1 1 0.55 0 0 0", "'0.55' is not an integer or half-integer"},
        {"3j 1 1 0 0 0", "3j takes 6 arguments (j1 j2 j3 m1 m2 m3), got 5"},
        {"9j 1 1 0 0 0 0 0", "9j takes 9 arguments (j1 j2 j3 j4 j5 j6 j7 j8 j9), got 7"},
        {"ylm-matrix", "ylm-matrix takes 1 argument (l), got 0"},
        {"12j 1 2 3", "unknown family '12j'" + families},
        {"", "missing FAMILY" + families},
        {"3j 1073741824 0 0 0 0 0",
         "'1073741824' is out of range (twice its value must lie within +-2147483647)"},
        {"3j 1 1 99999999999999999999999 0 0 0",
         "'99999999999999999999999' is out of range (twice its value must lie within "
         "+-2147483647)"},
        {"--two-j 3j 2147483648 0 0 0 0 0",
         "'2147483648' is out of range (two-j integers lie within +-2147483647)"},
        {"--two-j 3j -2147483648 0 0 0 0 0",
         "'-2147483648' is out of range (two-j integers lie within +-2147483647)"},
        {"3j 1 1 60000000000000000000/20000000000 0 0 0",
         "'60000000000000000000/20000000000' is out of range (twice its value must lie "
         "within +-2147483647)"},
        {"3j 1 1 10000000000000000001/20000000000000000000 0 0 0",
         "'10000000000000000001/2000000000000000000' (41 bytes) is not an integer or "
         "half-integer"},
        {"gaunt 1/2 1/2 1/2 -1/2 0 0",
         "'1/2' is not an integer (gaunt takes integer degrees and orders)"},
        {"--two-j gaunt-real 2 1 2 -1 0 0",
         "'1' is odd (with --two-j, gaunt-real takes even two-j degrees and orders)"},
        {"--two-j ylm-matrix 3",
         "'3' is odd (with --two-j, ylm-matrix takes an even two-j degree)"},
        {"ylm-matrix -1", "'-1' is negative (ylm-matrix takes a degree l >= 0)"},
        {"-e 3j 1 1 0 0 0 0", "unknown option '-e'"},
        {"3j 1 1 0 0 0 0 -x", "unknown option '-x'"},
        {"ylm-matrix 3/2", "'3/2' is not an integer (ylm-matrix takes an integer degree)"},
        {"ylm-matrix 201", "degree 201 too large: ylm-matrix prints degrees up to 200"},
        {"--frobnicate 3j 1 1 0 0 0 0", "unknown option '--frobnicate'"},
        {"--digits 0 3j 1 1 0 0 0 0", "--digits takes a count from 1 to 1000000, not '0'"},
        {"--digits x 3j 1 1 0 0 0 0", "--digits takes a count from 1 to 1000000, not 'x'"},
        {"3j 1 1 0 0 0 0 --digits", "option --digits needs a value"},
        {"--exact=1 3j 1 1 0 0 0 0", "option --exact takes no value"},
        {"--threads -1 --batch", "--threads takes a count from 0 (every core) to 4096, not '-1'"},
        {"--batch 3j", "--batch reads its requests from standard input, not from '3j'"},
        {"table 3j", "table needs --max-j J"},
        {"table 3j 6j --max-j 1", "table takes one family: ondrel table FAMILY --max-j J"},
        {"table 3j --max-j -1", "--max-j must not be negative"},
        {"table 3j --max-j 1/3", "--max-j: '1/3' is not an integer or half-integer"},
        {"table 4j --max-j 1", "unknown family '4j'" + families},
        {"3j 1 1 0 0 0 0 --max-j 2", "--max-j belongs to table"},
        {"--format csv 3j 1 1 0 0 0 0", "--format belongs to table"},
        {"--fix j1=1 --batch", "--fix belongs to table"},
        {"--why table 3j --max-j 1", "--why belongs to a single request"},
        {"table 3j --max-j 1 --format xml", "--format takes text, csv or json, not 'xml'"},
        {"table 3j --max-j 1 --fix j1", "--fix takes NAME=VALUE, not 'j1'"},
        {"table 3j --max-j 1 --fix j4=1",
         "--fix: unknown argument name 'j4' (3j takes j1 j2 j3 m1 m2 m3)"},
        {"table 3j --max-j 1 --fix j1=1 --fix j1=0", "--fix: argument j1 fixed twice"},
        {"table 3j --max-j 1 --fix m1=1/3", "--fix m1: '1/3' is not an integer or half-integer"},
        {"table gaunt --max-j 1 --fix m1=1/2", "--fix m1: '1/2' is not an integer"},
        {"--two-j table gaunt --max-j 2 --fix m1=1",
         "--fix m1: '1' is odd (with --two-j, degrees and orders are even)"},
        {"cg j1=1 m1=1 j2=1 m2=0 J=1",
         "argument M missing (cg takes j1 m1 j2 m2 J M as NAME=VALUE)"},
        {"cg j1=1 m1=1 j2=1 m2=0 J=1 j1=1", "argument j1 given twice"},
        {"cg j1=1 m1=1 j2=1 m2=0 J=1 m=1",
         "unknown argument name 'm' (cg takes j1 m1 j2 m2 J M as NAME=VALUE)"},
        {"cg j1=1 1 j2=1 m2=0 J=1 M=1",
         "give every argument by name or none by name (cg takes j1 m1 j2 m2 J M as NAME=VALUE)"},
        {"3j j1=1 j2=x j3=0 m1=0 m2=0 m3=0", "malformed number 'x'"},
    };
    for (const auto &[words, line] : cases) {
        const Result r = run(words);
        // Status 2 marks a refused request, as opposed to 0 for an answered one, including an
        // answer of zero.
        EXPECT_EQ(r.status, 2) << words;
        // Nothing may reach standard output, where a caller would take it for a value.
        EXPECT_EQ(r.out, "") << words;
        // Equality with the whole of standard error also proves that there is exactly one line,
        // with no usage text behind it.
        EXPECT_EQ(r.err, "ondrel: " + line + "\n") << words;
    }
}

// Momenta whose factorials pass the library's limit are refused before the library
// would end the process.
TEST(ToolErrors, MomentaTooLargeAreRefusedNotAborted) {
    // Only the number between the prefix and the suffix varies, so the table below holds just
    // that.
    const std::string prefix =
        "ondrel: momenta too large: the evaluation needs factorial arguments up to ";
    const std::string suffix = ", beyond the library's limit 20020\n";
    // The second column is the largest factorial argument the command reports. For a 3j symbol it
    // is j1 + j2 + j3 + 1: 3 * 10000 + 1 = 30001, and 6673 + 6673 + 6674 + 1 = 20021 is the
    // smallest that is refused. For the 6j case it is four momenta plus one, 4 * 13000 + 1 =
    // 52001.
    const std::pair<const char *, const char *> cases[] = {
        {"3j 10000 10000 10000 0 0 0", "30001"},
        {"3j 6673 6673 6674 0 0 0", "20021"},  // one past the limit
        {"--exact 6j 13000 13000 13000 13000 13000 13000", "52001"},
        {"9j 10000 10000 10000 10000 10000 10000 10000 10000 10000", "130001"},
        {"--digits 20 cg 15000 0 15000 0 15000 0", "45001"},
        {"racah-w 10000 10000 10000 10000 10000 10000", "40001"},
        {"fano-x 10000 10000 10000 10000 10000 10000 10000 10000 10000", "130001"},
        {"gaunt 7000 0 7000 0 7000 0", "21001"},
        {"gaunt-real 7000 0 7000 0 7000 0", "21001"},
    };
    for (const auto &[words, need] : cases) {
        const Result r = run(words);
        EXPECT_EQ(r.status, 2) << words;
        EXPECT_EQ(r.out, "") << words;
        EXPECT_EQ(r.err, prefix + need + suffix) << words;
    }
    // A second limit, on 2l+1 itself. The factorials would pass here, since 10006 + 10006 + 0 + 1
    // = 20013 is below 20020, but 2 * 10006 + 1 = 20013 is above 20011, so the message names the
    // degree instead.
    const Result degree = run("gaunt 10006 0 10006 0 0 0");
    EXPECT_EQ(degree.status, 2);
    EXPECT_EQ(degree.err,
              "ondrel: momenta too large: 2l+1 = 20013 exceeds the library's limit 20011\n");
    // At the limit itself the library answers: J = 20019 is odd, so the symbol is 0.
    const Result edge = run("3j 6673 6673 6673 0 0 0");
    EXPECT_EQ(edge.status, 0) << edge.err;
    EXPECT_EQ(edge.out, "0\n");
}

// What would not stop is answered, however large: arguments that a selection rule makes
// zero give 0 (Racah W its signed zero), and symbols whose loose factorial bound passes the
// limit while their evaluation stays within it give their value.
TEST(ToolErrors, OnlyWhatWouldStopIsRefused) {
    // Selection rules have to be applied before the size limits. In the second row j1 + j2 + j3 +
    // 1 is 2000000006, far beyond 20020, yet the projections sum to 1 and the answer is 0. Testing
    // the size first would turn such rows into errors. The sums themselves can pass the range of a
    // 32-bit int, as with three momenta of 2147483647.
    const std::pair<const char *, const char *> zeros[] = {
        {"--two-j 3j 2147483647 2147483647 2147483647 1 1 -2", "0"},  // j1 + j2 + j3 not integer
        {"3j 1000000000 1000000000 5 1 0 0", "0"},                    // m1 + m2 + m3 = 1
        {"3j 1000000000 1 5 0 0 0", "0"},                             // no triangle
        {"--two-j cg -2147483647 0 2 0 2 0", "0"},                    // negative j1
        {"6j 100000 100000 100000 100000 100000 1/2", "0"},           // half-integer sum
        {"9j 10000 10000 10000 10000 10000 10000 10000 10000 1/2", "0"},
        {"gaunt 14000 0 14000 0 14001 0", "0"},  // l1 + l2 + l3 odd
        {"gaunt 20018 0 20018 0 3 0", "0"},      // odd, and 2l+1 > 20011
        {"gaunt-real 20018 1 20018 0 3 0", "0"},
        {"--two-j racah-w 2147483647 0 0 0 0 0", "-0"},  // W's sign (-1)^(a+b+c+d)
    };
    for (const auto &[words, text] : zeros) {
        const Result r = run(words);
        EXPECT_EQ(r.status, 0) << words << ": " << r.err;
        // Compared as text, because "-0" and "0" would be equal as numbers.
        EXPECT_EQ(r.out, std::string(text) + "\n") << words;
    }
    // Symbols with a value other than zero that a crude size test would refuse. The function
    // pointer is enough because the lambdas capture nothing.
    struct Valid {
        const char *words;
        double (*library)();
    } valid[] = {
        {"6j 5005 5005 0 5005 5005 0",
         [] { return wigner6j_cr(10010, 10010, 0, 10010, 10010, 0); }},
        {"9j 5000 5000 0 5000 5000 0 0 0 0",
         [] { return wigner9j_cr(10000, 10000, 0, 10000, 10000, 0, 0, 0, 0); }},
    };
    for (const Valid &v : valid) {
        const Result r = run(v.words);
        // Fatal, since a refusal leaves no output to compare.
        ASSERT_EQ(r.status, 0) << v.words << ": " << r.err;
        // Exact equality is right here: the shortest round-trip form gives back the same double,
        // and the reference is the _cr function that the command uses by default.
        EXPECT_EQ(std::strtod(r.out.c_str(), nullptr), v.library()) << v.words;
    }
    ondrel_thread_cleanup();
}

// --why names the rule that makes a zero value zero, in the units the arguments were given in,
// and nothing for a value that is not zero.
TEST(ToolValues, WhyAZeroIsZero) {
    // When several rules are broken only one is named. 3j 1 1 3 0 0 0 breaks the triangle rule and
    // also has an odd sum with every projection 0, and the triangle is reported. Under --two-j the
    // names and numbers are doubled and a missing integer is described as an odd sum: "2j1 + 2m1 =
    // 3 is odd" instead of "j1 + m1 = 3/2 is not an integer". An empty rule stands for a zero that
    // no selection rule explains.
    const std::pair<const char *, const char *> cases[] = {
        {"3j 1 1 3 0 0 0", "j1, j2, j3 break the triangle rule: j3 = 3 lies outside [0, 2]"},
        {"3j 1 1 1 0 0 0", "every projection is 0 and j1 + j2 + j3 = 3 is odd"},
        {"3j 1 1 0 1 0 0", "m1 + m2 + m3 = 1, not 0"},
        {"3j 1 1 0 2 -2 0", "|m1| = 2 exceeds j1 = 1"},
        {"3j 1 1 0 1/2 -1/2 0", "j1 + m1 = 3/2 is not an integer"},
        {"--two-j 3j 1 1 4 1 -1 0",
         "2j1, 2j2, 2j3 break the triangle rule: 2j3 = 4 lies outside [0, 2]"},
        {"--two-j 3j 2 2 0 1 -1 0", "2j1 + 2m1 = 3 is odd"},
        {"cg 1 1 1 0 1 0", "m1 + m2 - M = 1, not 0"},
        {"cg 1 0 1 0 1 0", "every projection is 0 and j1 + j2 + J = 3 is odd"},
        {"6j 1 1 3 1 1 1", "j1, j2, j3 break the triangle rule: j3 = 3 lies outside [0, 2]"},
        {"6j 1 1 1 1/2 1 1", "j4 + j2 + j6 = 5/2 is not an integer"},
        {"9j 1 1 1 1 1 1 1 1 5", "j7, j8, j9 break the triangle rule: j9 = 5 lies outside [0, 2]"},
        {"racah-w -1 1 1 1 1 1", "a = -1 is negative"},
        {"gaunt 1 0 1 0 1 0", "l1 + l2 + l3 = 3 is odd"},
        {"gaunt-real 1 1 1 1 2 -2", "an odd number of the orders m1, m2, m3 is negative"},
        {"gaunt-real 2 1 2 1 2 1", "no |m| is the sum of the other two"},
        {"3j 3/2 3/2 2 -1/2 -1/2 1", ""},  // every rule holds; the sum cancels
    };
    for (const auto &[words, rule] : cases) {
        const Result r = run(std::string("--why ") + words);
        EXPECT_EQ(r.status, 0) << words;
        // The explanation goes to standard error, so standard output holds the bare value and can
        // still be read by a program.
        EXPECT_EQ(r.out, "0\n") << words;
        // *rule looks at the first character, which is the terminator for the empty string. That
        // case expects the sentence about cancelling terms, as for 3j 3/2 3/2 2 -1/2 -1/2 1.
        const std::string line =
            *rule ? std::string("zero: ") + rule
                  : "zero: every selection rule holds; the terms of the sum cancel";
        EXPECT_EQ(r.err, "ondrel: " + line + "\n") << words;
    }
    // --why on a value that is not zero must change nothing: the usual digits appear and standard
    // error stays empty.
    const Result nonzero = run("--why 3j 1 1 0 0 0 0");
    EXPECT_EQ(nonzero.err, "");
    EXPECT_EQ(nonzero.out, "-0.5773502691896257\n");
}

TEST(ToolUsage, HelpAndVersion) {
    const Result help = run("--help");
    EXPECT_EQ(help.status, 0);
    // Looks for fragments, not the whole text, so the help can be reworded freely as long as these
    // names and phrases survive. A renamed option or a new family calls for a change here as well.
    for (const char *word : {"3j",
                             "6j",
                             "9j",
                             "cg",
                             "racah-w",
                             "fano-x",
                             "gaunt",
                             "gaunt-real",
                             "ylm-matrix",
                             "--exact",
                             "--digits N",
                             "--float",
                             "--long-double",
                             "--two-j",
                             "--batch",
                             "--long-double, --fixed, --digits N or --two-j",
                             "--threads N",
                             "table FAMILY --max-j J",
                             "lexicographic",
                             "--progress",
                             "Exit status"})
        EXPECT_NE(help.out.find(word), std::string::npos) << word;
    const Result version = run("--version");
    EXPECT_EQ(version.status, 0);
    // The macro is joined to its neighbours at compile time, so it must be a string literal. The
    // comparison shows that the command reports the same version as the header this test was built
    // with.
    EXPECT_EQ(version.out, "ondrel " ONDREL_VERSION "\n");
}

}  // namespace
