// How often the fast rows of the d(beta) matrices leave an entry to the exact
// evaluator: every entry of the rows m' >= 0 (those the matrices compute) for
// random angles and for the delicate angles of the d tests (next to 0, pi and
// 2 pi, tiny, huge, negative), at 2j = 20, 200 and 2000.  Prints a Markdown table.
//
//   rotation_fallbacks [RANDOM_ANGLES]
#include "small_d_rows.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory_resource>
#include <random>
#include <vector>

namespace {

struct Count {
    long entries = 0, open = 0, refused = 0;  // refused: matrices whose angle the rows refuse
};

void count_matrix(int tj, double beta, Count *c) {
    mpfr_t b;
    mpfr_init2(b, 53);
    mpfr_set_d(b, beta, MPFR_RNDN);
    ondrel::rotation::SmallDRows rows;
    if (!rows.init(tj, b, std::pmr::new_delete_resource())) {
        ++c->refused;
        mpfr_clear(b);
        return;
    }
    std::vector<ondrel::rotation::FastEntry> row(static_cast<size_t>(tj + 1));
    for (int tmp = tj; tmp >= 0; tmp -= 2) {
        rows.row(tmp, row.data());
        for (const auto &f : row) {
            double v;
            ++c->entries;
            c->open += !ondrel::rounding_decided<double>(f.hi, f.lo, f.ex, f.err, &v);
        }
    }
    mpfr_clear(b);
}

}  // namespace

int main(int argc, char **argv) {
    const int random_angles = argc > 1 ? std::atoi(argv[1]) : 20;
    mpfr_set_emin(mpfr_get_emin_min());
    mpfr_set_emax(mpfr_get_emax_max());
    const double delicate[] = {1e-20, 1e-8, 0.001, M_PI / 2, 3.0, M_PI - 1e-9, M_PI,
                               std::nextafter(M_PI, 4.0), 2 * M_PI, 6.0, -0.7, -3.1, 1e5, 1e22, 1e300};
    std::printf("| 2j | angles | entries | left to the exact path | share | angles refused |\n");
    std::printf("|---:|---|---:|---:|---:|---:|\n");
    for (int tj : {20, 200, 2000}) {
        const int nrand = tj == 2000 ? std::max(1, random_angles / 10) : random_angles;
        Count r, d;
        std::mt19937_64 rng(2024);
        for (int i = 0; i < nrand; ++i)
            count_matrix(tj, std::uniform_real_distribution<double>(-3.2, 3.2)(rng), &r);
        for (double b : delicate) count_matrix(tj, b, &d);
        std::printf("| %d | %d random in [-3.2, 3.2] | %ld | %ld | %.2g | %ld |\n", tj, nrand, r.entries, r.open,
                    r.entries ? static_cast<double>(r.open) / static_cast<double>(r.entries) : 0.0, r.refused);
        std::printf("| %d | the %zu delicate angles | %ld | %ld | %.2g | %ld |\n", tj, std::size(delicate), d.entries,
                    d.open, d.entries ? static_cast<double>(d.open) / static_cast<double>(d.entries) : 0.0, d.refused);
    }
    return 0;
}
