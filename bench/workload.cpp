/*
 * Builds benchmark workloads in memory and moves them to and from text files. generate seeds one
 * Rng, calls gen_one until it has enough symbols, and drops draws that belong to a smaller range.
 * The gen_ functions choose momenta that close their triangles by construction and redraw the
 * whole symbol when the last constraint fails. Names, argument counts and range bounds come from
 * kInfo, which generation, parsing and writing share. read_workload and write_workload use one
 * text format, so a written list with symbols can be read back.
 */
#include "workload.hpp"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace bench {

namespace {

struct FamilyInfo {
    Family family;
    const char *name;
    int arity;
    std::array<int, 4> jmax;  // per range; 0 = no such range
};

// Rows must stay in the order of enum Family, because info() indexes by the enum value. The jmax
// columns likewise follow enum Range.
constexpr FamilyInfo kInfo[] = {
    {Family::w3j, "3j", 6, {5, 50, 500, 5000}},
    {Family::w6j, "6j", 6, {5, 50, 500, 5000}},
    {Family::w9j, "9j", 9, {5, 50, 500, 0}},
    {Family::cg, "cg", 6, {5, 50, 500, 5000}},
    {Family::racah_w, "racahw", 6, {5, 50, 500, 5000}},
    {Family::fano_x, "fanox", 9, {5, 50, 500, 0}},
    {Family::gaunt, "gaunt", 6, {5, 50, 500, 5000}},
    {Family::gaunt_real, "rgaunt", 6, {5, 50, 500, 5000}},
};

const FamilyInfo &info(Family f) { return kInfo[static_cast<int>(f)]; }

// A two-j value that closes the triangle (a, b, .) with the parity of a + b, at most cap.
int pick_triangle(Rng &rng, int a, int b, int cap) {
    // Needs a and b at most cap, which keeps lo <= hi. For a = 7, b = 8, cap = 10 the bounds are 1
    // and 10; the halved width 9 / 2 = 4 gives 1, 3, 5, 7 or 9, so a cap of the wrong parity is
    // never returned.
    const int lo = std::abs(a - b);
    const int hi = std::min(a + b, cap);
    return lo + 2 * rng.uniform(0, (hi - lo) / 2);
}

// A two-j value in both triangles (a, b, .) and (c, d, .), or -1 if they do not meet.
// The callers guarantee that a + b and c + d have the same parity.
int pick_two_triangles(Rng &rng, int a, int b, int c, int d, int cap) {
    // |a - b| has the parity of a + b, so either lower bound is a valid start for steps of 2 in
    // both triangles.
    const int lo = std::max(std::abs(a - b), std::abs(c - d));
    const int hi = std::min({a + b, c + d, cap});
    if (lo > hi) return -1;
    return lo + 2 * rng.uniform(0, (hi - lo) / 2);
}

// A projection of the two-j momentum tj, uniform over -tj, -tj + 2, ..., tj.
int pick_projection(Rng &rng, int tj) { return -tj + 2 * rng.uniform(0, tj); }

// (j1 j2 j3; m1 m2 m3) with every j at most jmax (two-j cap tcap).
Args gen_3j(Rng &rng, int tcap) {
    for (;;) {
        const int tj1 = rng.uniform(0, tcap), tj2 = rng.uniform(0, tcap);
        const int tj3 = pick_triangle(rng, tj1, tj2, tcap);
        const int tm1 = pick_projection(rng, tj1), tm2 = pick_projection(rng, tj2);
        const int tm3 = -tm1 - tm2;
        // The parity of tm3 already matches tj3, since both follow tj1 + tj2; only its size can
        // fail. With tm1 = 3 and tm2 = 4, tm3 = -7 needs tj3 >= 7.
        if (std::abs(tm3) <= tj3) return {tj1, tj2, tj3, tm1, tm2, tm3};
    }
}

Args gen_6j(Rng &rng, int tcap) {
    for (;;) {
        const int tj1 = rng.uniform(0, tcap), tj2 = rng.uniform(0, tcap);
        const int tj3 = pick_triangle(rng, tj1, tj2, tcap);
        const int tj5 = rng.uniform(0, tcap);
        const int tj6 = pick_triangle(rng, tj1, tj5, tcap);
        // tj4 closes the last two triads, (tj4 tj2 tj6) and (tj4 tj5 tj3). Both pair sums have the
        // parity of tj1 + tj2 + tj5, as pick_two_triangles requires.
        const int tj4 = pick_two_triangles(rng, tj2, tj6, tj5, tj3, tcap);
        if (tj4 >= 0) return {tj1, tj2, tj3, tj4, tj5, tj6};
    }
}

Args gen_9j(Rng &rng, int tcap) {
    for (;;) {
        const int tj1 = rng.uniform(0, tcap), tj2 = rng.uniform(0, tcap);
        const int tj4 = rng.uniform(0, tcap), tj5 = rng.uniform(0, tcap);
        const int tj3 = pick_triangle(rng, tj1, tj2, tcap);
        const int tj6 = pick_triangle(rng, tj4, tj5, tcap);
        const int tj7 = pick_triangle(rng, tj1, tj4, tcap);
        const int tj8 = pick_triangle(rng, tj2, tj5, tcap);
        // tj9 must close the third row and the third column together. Both pair sums have the
        // parity of tj1 + tj2 + tj4 + tj5.
        const int tj9 = pick_two_triangles(rng, tj3, tj6, tj7, tj8, tcap);
        if (tj9 >= 0) return {tj1, tj2, tj3, tj4, tj5, tj6, tj7, tj8, tj9};
    }
}

// Degrees l1, l2, l3 (plain integers, at most lcap) with an even sum that close a triangle.
void gen_degrees(Rng &rng, int lcap, int l[3]) {
    l[0] = rng.uniform(0, lcap);
    l[1] = rng.uniform(0, lcap);
    // Used here on undoubled degrees, the parity rule of pick_triangle is what makes l1 + l2 + l3
    // even.
    l[2] = pick_triangle(rng, l[0], l[1], lcap);
}

Args gen_gaunt(Rng &rng, int lcap) {
    for (;;) {
        int l[3];
        gen_degrees(rng, lcap, l);
        const int m1 = rng.uniform(-l[0], l[0]), m2 = rng.uniform(-l[1], l[1]);
        const int m3 = -m1 - m2;
        if (std::abs(m3) <= l[2]) return {2 * l[0], 2 * m1, 2 * l[1], 2 * m2, 2 * l[2], 2 * m3};
    }
}

// The integer that the product of three real harmonics contributes to the Gaunt integral:
// the signed count of sign patterns whose orders add up to zero (0 when none does).
int real_gaunt_total(const int m[3]) {
    // Coefficient, without the common 1/sqrt(2) and any factor i, of the complex harmonic of order
    // sigma |mm| in the real harmonic of order mm.
    auto s = [](int mm, int sigma) {
        if (sigma < 0) return 1;
        const int parity = (std::abs(mm) % 2 == 0) ? 1 : -1;
        return mm > 0 ? parity : -parity;
    };
    int total = 0;
    for (int s1 : {1, -1}) {
        // A zero order has a single complex term, so its second sign would count the same pattern
        // twice.
        if (m[0] == 0 && s1 < 0) continue;
        for (int s2 : {1, -1}) {
            if (m[1] == 0 && s2 < 0) continue;
            for (int s3 : {1, -1}) {
                if (m[2] == 0 && s3 < 0) continue;
                if (s1 * std::abs(m[0]) + s2 * std::abs(m[1]) + s3 * std::abs(m[2]) != 0) continue;
                // For orders (1, 1, 2) the patterns + + - and - - + both sum to zero and each adds
                // 1, giving 2.
                total += (m[0] ? s(m[0], s1) : 1) * (m[1] ? s(m[1], s2) : 1) *
                         (m[2] ? s(m[2], s3) : 1);
            }
        }
    }
    const int negative = (m[0] < 0) + (m[1] < 0) + (m[2] < 0);
    // Each negative order carries a factor i, and two of them make -1.
    return negative == 2 ? -total : total;
}

Args gen_gaunt_real(Rng &rng, int lcap) {
    for (;;) {
        int l[3];
        gen_degrees(rng, lcap, l);
        int a[3];
        a[0] = rng.uniform(0, l[0]);
        a[1] = rng.uniform(0, l[1]);
        // Some choice of signs can cancel the orders only if one magnitude is the sum or the
        // difference of the other two.
        a[2] = rng.uniform(0, 1) ? a[0] + a[1] : std::abs(a[0] - a[1]);
        if (a[2] > l[2]) continue;
        int m[3];
        int negative = 0;
        for (int i = 0; i < 3; ++i) {
            // Zero has no sign to draw, so it consumes no random number; changing that would shift
            // the rest of the stream.
            m[i] = (a[i] != 0 && rng.uniform(0, 1)) ? -a[i] : a[i];
            negative += m[i] < 0;
        }
        // Flipping the first negative order turns a count of 1 into 0, or 3 into 2.
        if (negative % 2 != 0) {  // an odd count of negative orders integrates to zero
            for (int i = 0; i < 3; ++i)
                if (m[i] < 0) {
                    m[i] = -m[i];
                    break;
                }
        }
        if (real_gaunt_total(m) == 0) continue;
        return {2 * l[0], 2 * m[0], 2 * l[1], 2 * m[1], 2 * l[2], 2 * m[2]};
    }
}

// The largest two-j momentum among the arguments (projections excluded).
int largest_tj(Family f, const Args &a) {
    // The cg and Gaunt lists alternate momentum and projection, so their momenta sit at 0, 2 and
    // 4, while a 3j list puts its three momenta first.
    switch (f) {
    case Family::w3j: return std::max({a[0], a[1], a[2]});
    case Family::cg:
    case Family::gaunt:
    case Family::gaunt_real: return std::max({a[0], a[2], a[4]});
    case Family::w6j:
    case Family::racah_w: return *std::max_element(a.begin(), a.begin() + 6);
    case Family::w9j:
    case Family::fano_x: return *std::max_element(a.begin(), a.end());
    }
    return 0;
}

Args gen_one(Family f, Rng &rng, int jmax) {
    const int tcap = 2 * jmax;
    switch (f) {
    case Family::w3j: return gen_3j(rng, tcap);
    case Family::cg: {
        const Args s = gen_3j(rng, tcap);  // <j1 m1 j2 m2 | J M> with M = -m3
        // gen_3j returns m3 = -(m1 + m2), so negating it gives M = m1 + m2. For example {2, 2, 4,
        // 2, 0, -2} becomes {2, 2, 2, 0, 4, 2}.
        return {s[0], s[3], s[1], s[4], s[2], -s[5]};
    }
    case Family::w6j: return gen_6j(rng, tcap);
    case Family::racah_w: {
        const Args s = gen_6j(rng, tcap);  // W(a b c d; e f) = +-{a b e; d c f}
        return {s[0], s[1], s[4], s[3], s[2], s[5]};
    }
    case Family::w9j:
    case Family::fano_x: return gen_9j(rng, tcap);
    // The Gaunt generators work in plain degrees and double on return, so they take jmax and not
    // tcap.
    case Family::gaunt: return gen_gaunt(rng, jmax);
    case Family::gaunt_real: return gen_gaunt_real(rng, jmax);
    }
    return {};
}

std::string base_name(const std::string &path) {
    // Without a slash, npos + 1 wraps to 0 and the whole path is kept.
    std::string b = path.substr(path.find_last_of('/') + 1);
    if (b.size() > 4 && b.compare(b.size() - 4, 4, ".txt") == 0) b.resize(b.size() - 4);
    return b;
}

}  // namespace

const char *family_name(Family f) { return info(f).name; }

const char *range_name(Range r) {
    static const char *const names[] = {"small", "medium", "large", "huge"};
    return names[static_cast<int>(r)];
}

bool parse_family(const std::string &name, Family *out) {
    for (const FamilyInfo &i : kInfo)
        if (name == i.name) {
            *out = i.family;
            return true;
        }
    return false;
}

bool parse_range(const std::string &name, Range *out) {
    for (Range r : kRanges)
        if (name == range_name(r)) {
            *out = r;
            return true;
        }
    return false;
}

int family_arity(Family f) { return info(f).arity; }

int range_jmax(Family f, Range r) { return info(f).jmax[static_cast<int>(r)]; }

uint64_t Rng::next() {
    // Unsigned wraparound is intended. Changing a constant here changes every generated workload
    // for a given seed.
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

int Rng::uniform(int lo, int hi) {
    const uint64_t span = static_cast<uint64_t>(hi - lo) + 1;
    // Rejection keeps every value equally likely.
    const uint64_t limit = UINT64_MAX - UINT64_MAX % span;
    // limit is a multiple of span, so the accepted values split evenly among the remainders. For
    // span 10 only the top six 64-bit values are redrawn.
    uint64_t v;
    do v = next();
    while (v >= limit);
    return lo + static_cast<int>(v % span);
}

Workload generate(Family f, Range r, int count, uint64_t seed) {
    Workload w{f, std::string(family_name(f)) + "/" + range_name(r), {}};
    const int jmax = range_jmax(f, r);
    // A family without this range, such as 9j at huge, yields an empty list and no error.
    if (jmax == 0) return w;
    // -1 lets an all-zero symbol into small. For 3j at medium the bound is 10, so the largest
    // two-j momentum lies in 11 .. 100.
    const int below = r == Range::small ? -1 : 2 * range_jmax(f, static_cast<Range>(static_cast<int>(r) - 1));
    // Each family and range draws from its own stream of the seed.
    Rng rng(seed ^ (0x100ull * (static_cast<uint64_t>(f) + 1) + static_cast<uint64_t>(r)) *
                       0xD6E8FEB86659FD93ull);
    while (static_cast<int>(w.symbols.size()) < count) {
        const Args a = gen_one(f, rng, jmax);
        if (largest_tj(f, a) > below) w.symbols.push_back(a);
    }
    return w;
}

bool read_workload(const std::string &path, const Family *family_hint, int max_lines,
                   Workload *out, std::string *error) {
    std::ifstream in(path);
    if (!in) {
        *error = "cannot open " + path;
        return false;
    }
    // The family is settled once: by the hint, else by the first family= comment before the data,
    // else by the file name at the first data line. Later family= comments are ignored.
    bool have_family = family_hint != nullptr;
    Family family = have_family ? *family_hint : Family::w3j;
    const std::string base = base_name(path);
    out->label = base;
    out->symbols.clear();
    std::string line;
    int lineno = 0;
    while (std::getline(in, line)) {
        ++lineno;
        const size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos) continue;
        if (line[first] == '#') {
            const size_t at = line.find("family=");
            if (!have_family && at != std::string::npos) {
                std::string name = line.substr(at + 7);
                // Cutting at a blank or carriage return turns "3j label=3j/small" into "3j" and
                // accepts CRLF files.
                name = name.substr(0, name.find_first_of(" \t\r"));
                if (!parse_family(name, &family)) {
                    *error = path + ": unknown family " + name;
                    return false;
                }
                have_family = true;
            }
            continue;
        }
        if (!have_family) {
            const std::string prefix = base.substr(0, base.find('-'));
            if (!parse_family(prefix, &family)) {
                *error = path + ": no family= comment and no family prefix in the name";
                return false;
            }
            have_family = true;
        }
        std::istringstream fields(line);
        std::vector<long> values;
        long v;
        while (fields >> v) values.push_back(v);
        // Extraction stops at the end of the line or at the first field that is no number; eof
        // tells them apart, so "2 2 x" is refused.
        if (!fields.eof() || static_cast<int>(values.size()) != family_arity(family)) {
            *error = path + ":" + std::to_string(lineno) + ": expected " +
                     std::to_string(family_arity(family)) + " integers";
            return false;
        }
        // Zero-filled, so a six-argument family leaves the last three entries 0.
        Args a{};
        for (size_t i = 0; i < values.size(); ++i) a[i] = static_cast<int>(values[i]);
        out->symbols.push_back(a);
        // Lines after the limit are neither read nor checked.
        if (max_lines > 0 && static_cast<int>(out->symbols.size()) == max_lines) break;
    }
    out->family = family;
    if (out->symbols.empty()) {
        *error = path + ": no argument lines";
        return false;
    }
    return true;
}

void write_workload(const Workload &w, uint64_t seed, std::FILE *out) {
    // read_workload takes only the family from this line; the other fields are for people.
    std::fprintf(out, "# family=%s label=%s count=%zu seed=%llu generator=ondrel_bench\n",
                 family_name(w.family), w.label.c_str(), w.symbols.size(),
                 static_cast<unsigned long long>(seed));
    // Only the family's own arguments are written, because the reader refuses a line with any
    // other count.
    const int n = family_arity(w.family);
    for (const Args &a : w.symbols) {
        for (int i = 0; i < n; ++i) std::fprintf(out, i ? " %d" : "%d", a[i]);
        std::fputc('\n', out);
    }
}

}  // namespace bench
