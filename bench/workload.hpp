// Benchmark workloads: lists of symbols that pass their selection rules, made by a
// seeded generator or read from a file with one two-j argument list per line.
#pragma once

#include <array>
#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

enum class Family { w3j, w6j, w9j, cg, racah_w, fano_x, gaunt, gaunt_real };
enum class Range { small, medium, large, huge };

constexpr std::array<Family, 8> kFamilies = {Family::w3j,     Family::w6j,    Family::w9j,
                                             Family::cg,      Family::racah_w, Family::fano_x,
                                             Family::gaunt,   Family::gaunt_real};
constexpr std::array<Range, 4> kRanges = {Range::small, Range::medium, Range::large, Range::huge};

// Short names used in benchmark names and workload files: 3j 6j 9j cg racahw fanox gaunt rgaunt.
const char *family_name(Family f);
// small medium large huge.
const char *range_name(Range r);
bool parse_family(const std::string &name, Family *out);
bool parse_range(const std::string &name, Range *out);

// Number of two-j arguments of one symbol of the family (6 or 9).
int family_arity(Family f);

// Largest j of the range for the family, or 0 when the family has no such range: the
// 9j bound (S + 2 min(...))/2 + 1 passes the factorial table once all nine j exceed about
// 1500, so the 9j families stop at large.
int range_jmax(Family f, Range r);

using Args = std::array<int, 9>;

struct Workload {
    Family family;
    std::string label;  // e.g. "3j/medium" or the file's base name
    std::vector<Args> symbols;
};

// The 64-bit generator behind every workload: splitmix64, the same stream on every
// platform (the standard library's distributions are not).
class Rng {
public:
    explicit Rng(uint64_t seed) : state_(seed) {}
    uint64_t next();
    // Uniform integer in [lo, hi]; lo <= hi.
    int uniform(int lo, int hi);

private:
    uint64_t state_;
};

// count symbols of the family whose largest j lies in the range (above the previous
// range's bound), each passing every selection rule of the family; the same seed gives
// the same list.
Workload generate(Family f, Range r, int count, uint64_t seed);

// Reads one argument list per line ('#' lines and blank lines skipped), at most max_lines
// of them when max_lines > 0.  The family comes from a "family=" field of a comment, else
// from the file name's prefix (3j-, 6j-, 9j-, ...), unless *family_hint is given.
// Returns false with a message in *error on a malformed file.
bool read_workload(const std::string &path, const Family *family_hint, int max_lines,
                   Workload *out, std::string *error);

// Writes the workload in the format read_workload reads.
void write_workload(const Workload &w, uint64_t seed, std::FILE *out);

}  // namespace bench
