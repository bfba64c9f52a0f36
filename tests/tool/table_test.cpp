// Tables of the ondrel command, run as a separate process: the same rows in every form and
// thread count, in order, streamed; --fix, --format, the argument sets left out.
#include "run_tool.hpp"

#include <ondrel.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace tool_test;

// The closed forms the command writes, read back: [-][A*]sqrt(C) or [-]A, then nothing,
// /B, /sqrt(pi) or /(B*sqrt(pi)).
struct ClosedForm {
    // Computed in long double from the parsed integers, so it carries a few rounding errors of its
    // own. The table test therefore compares it with the printed double within a relative bound,
    // not for equality.
    long double value;
    // False once a common factor, a square under the root or a needless root is found. It stays
    // true when A, B or C is 1e15 or more, because the check is skipped there.
    bool lowest_terms;
};

// Reads the decimal digits at s[i...], advancing i; false when there are none.
bool read_digits(const std::string &s, size_t &i, std::string &digits) {
    // With no digit at s[i] the index stays put and digits becomes empty, overwriting the caller's
    // default, so a caller must give up on false.
    const size_t start = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    digits = s.substr(start, i - start);
    return i > start;
}

// Moves i past text only on a full match and leaves it alone otherwise, so callers can try one
// alternative after another. At the end of s the compared piece is empty and simply fails to
// match.
bool eat(const std::string &s, size_t &i, const char *text) {
    if (s.compare(i, std::strlen(text), text) != 0) return false;
    i += std::strlen(text);
    return true;
}

// Recursive descent without backtracking: each eat() decides the next branch. For
// "-sqrt(15)/(10*sqrt(pi))" it ends with negative set, a = 1, c = 15, b = 10 and over_pi set, so
// the value is -sqrt(15)/10/sqrt(pi), about -0.2185. On false, out is left untouched.
bool read_closed_form(const std::string &s, ClosedForm &out) {
    size_t i = 0;
    const bool negative = eat(s, i, "-");
    // A factor that is not written counts as 1, so one formula below serves every shape.
    std::string a = "1", b = "1", c = "1", d;
    bool root = false, over_pi = false;
    if (eat(s, i, "sqrt(")) {
        if (!read_digits(s, i, c) || !eat(s, i, ")")) return false;
        root = true;
    } else {
        if (!read_digits(s, i, a)) return false;
        if (eat(s, i, "*sqrt(")) {
            // "1*sqrt(C)" is rejected, since the reduced form is written as a bare sqrt(C).
            if (a == "1" || !read_digits(s, i, c) || !eat(s, i, ")")) return false;
            root = true;
        }
    }
    // The two longer forms must be tried before the plain "/". That would match the start of both
    // and then fail to find digits.
    if (eat(s, i, "/sqrt(pi)")) {
        over_pi = true;
    } else if (eat(s, i, "/(")) {
        if (!read_digits(s, i, b) || !eat(s, i, "*sqrt(pi))")) return false;
        over_pi = true;
    } else if (eat(s, i, "/")) {
        if (!read_digits(s, i, b)) return false;
    }
    // Text left over means another grammar. The matrix entry "sqrt(2)*I/2", for example, stops at
    // "*I" and is refused here.
    if (i != s.size()) return false;
    const long double la = std::strtold(a.c_str(), nullptr), lb = std::strtold(b.c_str(), nullptr),
                      lc = std::strtold(c.c_str(), nullptr);
    out.value = (negative ? -1 : 1) * la * std::sqrt(lc) / lb /
                (over_pi ? std::sqrt(3.14159265358979323846264338327950288L) : 1);
    // Lowest terms and a square-free root, checked where the numbers are small.
    out.lowest_terms = true;
    // Integers below 1e15 are held exactly even by a 53-bit significand, so the casts below lose
    // nothing. The bound also keeps the trial division under about 32 million steps.
    if (la < 1e15L && lb < 1e15L && lc < 1e15L) {
        // Euclid's algorithm. x % y is evaluated before exchange() replaces y, so x takes the old
        // y and y the remainder. gcd(0, 1) is 1, so a plain "0" passes as reduced.
        auto gcd = [](unsigned long long x, unsigned long long y) {
            while (y) x = std::exchange(y, x % y);
            return x;
        };
        const auto ia = static_cast<unsigned long long>(la),
                   ib = static_cast<unsigned long long>(lb),
                   ic = static_cast<unsigned long long>(lc);
        // Catches forms such as 6/4, where the gcd is 2, and sqrt(0) or sqrt(1), which need no
        // root.
        if (gcd(ia, ib) != 1 || (root && ic < 2)) out.lowest_terms = false;
        // p need not be prime: if the square of a composite divides C, so does the square of one
        // of its primes. C = 12 fails at p = 2, since 4 divides it.
        for (unsigned long long p = 2; p * p <= ic; ++p)
            if (ic % (p * p) == 0) out.lowest_terms = false;
    }
    return true;
}

struct Row {
    // Doubled so that half-integers stay integers and rows compare exactly: "3/2" is held as 3 and
    // "1" as 2.
    std::vector<int> args;  // two-j
    std::string value;
};

// Takes the last word of a line as the value and the words before it as arguments. It suits only
// values without spaces, and tables printed without --two-j, whose arguments would be doubled
// again here.
std::vector<Row> table_rows(const std::string &text) {
    std::vector<Row> rows;
    for (const std::string &line : split(text, '\n')) {
        // words.back() below needs at least one word.
        if (line.empty()) continue;
        std::vector<std::string> words = split(line);
        Row row;
        row.value = words.back();
        words.pop_back();
        for (const std::string &w : words) {
            // The denominator is taken to be 2 and dropped: "-1/2" gives -1, while a whole "-1"
            // gives -2.
            const size_t slash = w.find('/');
            row.args.push_back(slash == std::string::npos ? 2 * std::stoi(w)
                                                          : std::stoi(w.substr(0, slash)));
        }
        rows.push_back(row);
    }
    return rows;
}

// Tables in exact and double form agree row for row: same argument sets, in strictly
// increasing order, each exact form in lowest terms and equal to its double.
TEST(ToolTable, ExactAndDoubleTablesAgree) {
    // ylm-matrix is absent because its entries may hold I, which read_closed_form() does not
    // accept.
    const std::pair<const char *, const char *> tables[] = {
        {"3j", "3/2"},      {"6j", "3/2"},   {"9j", "1"},    {"cg", "3/2"},
        {"racah-w", "3/2"}, {"fano-x", "1"}, {"gaunt", "2"}, {"gaunt-real", "2"},
    };
    for (const auto &[family, max_j] : tables) {
        // Only the second run asks for three threads, so the comparison below also covers row
        // order when the work is shared out.
        const Result exact = run(std::string("table ") + family + " --max-j " + max_j + " --exact");
        const Result dbl =
            run(std::string("table ") + family + " --max-j " + max_j + " --threads 3");
        ASSERT_EQ(exact.status, 0) << family << exact.err;
        ASSERT_EQ(dbl.status, 0) << family << dbl.err;
        const std::vector<Row> e = table_rows(exact.out), d = table_rows(dbl.out);
        // Fatal, because the loop indexes both vectors by the size of the first.
        ASSERT_EQ(e.size(), d.size()) << family;
        EXPECT_GT(e.size(), 10u) << family;
        for (size_t i = 0; i < e.size(); ++i) {
            ASSERT_EQ(e[i].args, d[i].args) << family << " row " << i;
            // Vectors compare lexicographically, so strictly less demands the order of the columns
            // and rules out duplicate rows at once.
            if (i > 0) {
                EXPECT_LT(e[i - 1].args, e[i].args) << family << " row " << i;
            }
            ClosedForm cf;
            ASSERT_TRUE(read_closed_form(e[i].value, cf)) << family << ": " << e[i].value;
            EXPECT_TRUE(cf.lowest_terms) << family << ": " << e[i].value;
            const long double v = std::strtold(d[i].value.c_str(), nullptr);
            // Argument sets whose value is zero have no row in a table.
            EXPECT_NE(v, 0) << family << " row " << i;
            // Rounding to double alone costs up to about 1.1e-16 relative. The bound leaves room
            // for that and for the long double arithmetic behind cf.value.
            EXPECT_LE(std::fabs(cf.value - v), 1e-15L * std::fabs(cf.value))
                << family << " row " << i << ": " << e[i].value << " vs " << d[i].value;
        }
    }
}

TEST(ToolTable, SmallTableInFull) {
    // The triads within 1/2 are (0 0 0) and the three placements of one 0 and two 1/2. The first
    // has one set of projections and the others two each, which makes 1 + 3 * 2 = 7 rows.
    const Result r = run("table 3j --max-j 1/2 --exact");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "0 0 0 0 0 0 1\n"
              "0 1/2 1/2 0 -1/2 1/2 -sqrt(2)/2\n"
              "0 1/2 1/2 0 1/2 -1/2 sqrt(2)/2\n"
              "1/2 0 1/2 -1/2 0 1/2 sqrt(2)/2\n"
              "1/2 0 1/2 1/2 0 -1/2 -sqrt(2)/2\n"
              "1/2 1/2 0 -1/2 1/2 0 -sqrt(2)/2\n"
              "1/2 1/2 0 1/2 -1/2 0 sqrt(2)/2\n");
    EXPECT_EQ(r.err, "");  // no bar: standard error is not a terminal
    // Under --two-j the bound is doubled too, so --max-j 1 means 1/2 here. Index 1 is the second
    // row of the table above with its arguments doubled and its value unchanged.
    const Result two_j = run("--two-j table 3j --max-j 1 --exact");
    EXPECT_EQ(split(two_j.out, '\n')[1], "0 1 1 0 -1 1 -sqrt(2)/2");
    // The degree 1 block has nine entries, of which the four zeros are left out. With the single
    // entry of degree 0 that leaves six rows.
    const Result matrix = run("table ylm-matrix --max-j 1 --exact");
    EXPECT_EQ(matrix.out,
              "0 0 0 1\n1 -1 -1 sqrt(2)*I/2\n1 -1 1 sqrt(2)/2\n1 0 0 1\n"
              "1 1 -1 sqrt(2)*I/2\n1 1 1 -sqrt(2)/2\n");
}

TEST(ToolTable, ProgressBarOnRequest) {
    // --progress asks for the bar even though standard error is not a terminal here.
    const Result r = run("table 6j --max-j 2 --progress --threads 2");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.err.find("100%"), std::string::npos) << r.err;
    // Four characters: a carriage return, then the escape sequence that erases to the end of the
    // line.
    EXPECT_EQ(r.err.substr(r.err.size() - 4), "\r\033[K");  // cleared at the end
    // The bar goes to standard error only, so the table itself must match a run without it.
    EXPECT_EQ(run("table 6j --max-j 2 --threads 2").out, r.out);
}

// A table leaves out the argument sets beyond the limits and counts them: here j3 runs over
// 10008 .. 10010, and only j1 + j2 + j3 + 1 = 20021 is beyond.
TEST(ToolTable, ArgumentSetsBeyondTheLimitsLeftOutAndCounted) {
    // m1 = 1 and m2 = -1 keep the middle row alive. With every projection 0, j3 = 10009 would give
    // the odd sum 20019 and the value 0, and a zero has no row.
    const Result table =
        run("table 3j --max-j 10010 --fix j1=10009 --fix j2=1 --fix m1=1 "
            "--fix m2=-1 --fix m3=0 --exact");
    EXPECT_EQ(table.status, 0) << table.err;
    const std::vector<Row> rows = table_rows(table.out);
    ASSERT_EQ(rows.size(), 2u) << table.out;
    EXPECT_EQ(rows[0].args, (std::vector<int>{20018, 2, 20016, 2, -2, 0}));
    EXPECT_EQ(rows[1].args, (std::vector<int>{20018, 2, 20018, 2, -2, 0}));
    EXPECT_EQ(table.err, "ondrel: 1 argument set beyond the library's limits left out\n");
}

}  // namespace

namespace {

// The rows of a text table as their words.
std::vector<std::vector<std::string>> words_of(const std::string &text) {
    // Keeps the words as printed, unlike table_rows(), so a comparison of rows is also one of
    // their text.
    std::vector<std::vector<std::string>> rows;
    for (const std::string &line : split(text, '\n'))
        if (!line.empty()) rows.push_back(split(line));
    return rows;
}

// CSV is the text table with commas and a header; JSON is exact where it is short.
TEST(ToolTable, Formats) {
    // The names in the header follow the units: --two-j puts a 2 before each argument's name, but
    // not before value.
    const std::pair<const char *, const char *> csv[] = {
        {"table 3j --max-j 3/2 --exact", "j1,j2,j3,m1,m2,m3,value"},
        {"--two-j table cg --max-j 2", "2j1,2m1,2j2,2m2,2J,2M,value"},
        {"table gaunt-real --max-j 2 --digits 5", "l1,m1,l2,m2,l3,m3,value"},
        {"table ylm-matrix --max-j 2", "l,mu,m,value"},
    };
    for (const auto &[words, header] : csv) {
        const Result text = run(words), table = run(std::string(words) + " --format csv");
        ASSERT_EQ(table.status, 0) << words << table.err;
        const std::vector<std::string> lines = split(table.out, '\n');
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0], header) << words;
        const auto rows = words_of(text.out);
        ASSERT_EQ(lines.size(), rows.size() + 1) << words;
        for (size_t i = 0; i < rows.size(); ++i) {
            // Rebuilds the CSV line from the words of the text row: commas up to the first word of
            // the value, spaces after it. With three arguments, "1 0 0 0.5 + 0.5*I" becomes
            // "1,0,0,0.5 + 0.5*I".
            std::string joined;
            // ylm-matrix values may hold spaces ("0.5 + 0.5*I"): the fourth column on.
            const size_t nargs = std::string(words).find("ylm") != std::string::npos
                                     ? 3
                                     : split(header, ',').size() - 1;
            for (size_t k = 0; k < rows[i].size(); ++k)
                joined += (k == 0 ? "" : k <= nargs ? "," : " ") + rows[i][k];
            EXPECT_EQ(lines[i + 1], joined) << words << " row " << i;
        }
    }
    // Half-integers and plain integers are JSON numbers, while other closed forms are strings, so
    // --exact mixes 1 with "sqrt(2)/2". The last case has no triangle: no rows is still a success
    // and still a valid array.
    const std::pair<const char *, const char *> json[] = {
        {"table 3j --max-j 1/2 --fix j1=0 --format json",
         "[\n{\"j1\": 0, \"j2\": 0, \"j3\": 0, \"m1\": 0, \"m2\": 0, \"m3\": 0, \"value\": 1},\n"
         "{\"j1\": 0, \"j2\": 0.5, \"j3\": 0.5, \"m1\": 0, \"m2\": -0.5, \"m3\": 0.5, "
         "\"value\": -0.7071067811865476},\n"
         "{\"j1\": 0, \"j2\": 0.5, \"j3\": 0.5, \"m1\": 0, \"m2\": 0.5, \"m3\": -0.5, "
         "\"value\": 0.7071067811865476}\n]\n"},
        {"table ylm-matrix --max-j 1 --fix l=1 --format json --exact",
         "[\n{\"l\": 1, \"mu\": -1, \"m\": -1, \"value\": \"sqrt(2)*I/2\"},\n"
         "{\"l\": 1, \"mu\": -1, \"m\": 1, \"value\": \"sqrt(2)/2\"},\n"
         "{\"l\": 1, \"mu\": 0, \"m\": 0, \"value\": 1},\n"
         "{\"l\": 1, \"mu\": 1, \"m\": -1, \"value\": \"sqrt(2)*I/2\"},\n"
         "{\"l\": 1, \"mu\": 1, \"m\": 1, \"value\": \"-sqrt(2)/2\"}\n]\n"},
        // {1/2 1/2 0; 1/2 j5 j6}: the triads leave j5 = 1/2, j6 = 0.
        {"--two-j table 6j --max-j 1 --fix j1=1 --fix j2=1 --fix j3=0 --fix j4=1 --format json "
         "--exact",
         "[\n{\"2j1\": 1, \"2j2\": 1, \"2j3\": 0, \"2j4\": 1, \"2j5\": 1, \"2j6\": 0, "
         "\"value\": \"-1/2\"}\n]\n"},
        {"table 3j --max-j 1 --fix j1=5 --fix j2=0 --fix j3=0 --format json", "[]\n"},
    };
    for (const auto &[words, text] : json) {
        const Result r = run(words);
        EXPECT_EQ(r.status, 0) << words << r.err;
        EXPECT_EQ(r.out, text) << words;
    }
}

// --fix gives exactly the rows of the whole table that hold the fixed values.
TEST(ToolTable, FixedArgumentsSelectRowsOfTheWholeTable) {
    struct Case {
        const char *table, *fixes;
        // Columns count from 0 in the order the table prints. For cg that is j1 m1 j2 m2 J M, so M
        // is column 5.
        std::vector<std::pair<size_t, std::string>> held;  // column, value
    } cases[] = {
        {"3j --max-j 2", "--fix j1=2 --fix m1=0", {{0, "2"}, {3, "0"}}},
        {"cg --max-j 3/2", "--fix M=1/2", {{5, "1/2"}}},
        {"6j --max-j 3/2", "--fix j6=1 --fix j2=1/2", {{5, "1"}, {1, "1/2"}}},
        {"gaunt --max-j 3", "--fix l3=2 --fix m2=-1", {{4, "2"}, {3, "-1"}}},
        {"9j --max-j 1", "--fix j5=1/2 --fix j9=0", {{4, "1/2"}, {8, "0"}}},
    };
    for (const Case &c : cases) {
        const std::string base = std::string("table ") + c.table + " --exact";
        const auto all = words_of(run(base).out);
        const Result fixed = run(base + " " + c.fixes + " --threads 2");
        ASSERT_EQ(fixed.status, 0) << c.table << fixed.err;
        std::vector<std::vector<std::string>> want;
        for (const auto &row : all) {
            bool keep = true;
            for (const auto &[column, value] : c.held) keep = keep && row[column] == value;
            if (keep) want.push_back(row);
        }
        // Without this, an empty selection would match an empty output and the case would prove
        // nothing.
        EXPECT_FALSE(want.empty()) << c.table;
        EXPECT_EQ(words_of(fixed.out), want) << c.table << " " << c.fixes;
    }
    // A fixed momentum may lie beyond J: (1 j2 1; m1 m2 m3) with j2 = 0.
    const Result beyond = run("table 3j --max-j 0 --fix j1=1 --fix j3=1 --exact");
    // j2 is not fixed, so --max-j 0 still holds it to 0, while the fixed j1 and j3 are 1. The sum
    // rule makes m3 = -m1, which leaves one row for each m1 from -1 to 1.
    EXPECT_EQ(beyond.out,
              "1 0 1 -1 0 1 sqrt(3)/3\n1 0 1 0 0 0 -sqrt(3)/3\n1 0 1 1 0 -1 sqrt(3)/3\n");
}

}  // namespace
