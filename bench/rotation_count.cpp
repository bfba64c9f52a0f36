// Instruction counts of the rotation matrices under callgrind: one warm-up call
// outside the markers, then the counted calls between them.
//
//   rotation_count matrix TJ        one whole d^j(pi/2) matrix, 2j = TJ
//   rotation_count small-d TJ N     N calls of wigner_small_d_cr, 2j <= TJ, random m', m, beta
//   rotation_count D TJ N           N calls of wigner_D_cr, the same arguments and random alpha, gamma
//   rotation_count element TJ TMP TM N   N calls of wigner_small_d_cr(TJ, TMP, TM, beta), random beta
//   rotation_count d-matrix TJ BETA      one whole wigner_small_d_matrix_cr(TJ, BETA)
//   rotation_count D-matrix TJ A B G     one whole wigner_D_matrix_cr(TJ, A, B, G)
//
// Prints the number of counted calls (for the matrices, of entries); callgrind's total
// divided by it is the cost of one.
#include <ondrel.h>

#include <complex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_STOP_INSTRUMENTATION
#endif

namespace {

struct Args {
    int tj, tmp, tm;
    double alpha, beta, gamma;
};

std::vector<Args> random_args(int tj_max, int n) {
    std::mt19937_64 rng(2024);
    std::vector<Args> v;
    for (int i = 0; i < n; ++i) {
        const int tj = std::uniform_int_distribution<int>(0, tj_max)(rng);
        const int tmp = -tj + 2 * std::uniform_int_distribution<int>(0, tj)(rng);
        const int tm = -tj + 2 * std::uniform_int_distribution<int>(0, tj)(rng);
        std::uniform_real_distribution<double> angle(-3.2, 3.2);
        v.push_back({tj, tmp, tm, angle(rng), angle(rng), angle(rng)});
    }
    return v;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: rotation_count matrix TJ | small-d TJ N | D TJ N\n");
        return 2;
    }
    const char *mode = argv[1];
    const int tj = std::atoi(argv[2]);
    const int n = argc > 3 ? std::atoi(argv[3]) : 1;
    double sink = 0;
    if (std::strcmp(mode, "d-matrix") == 0 || std::strcmp(mode, "D-matrix") == 0) {
        const int size = (tj + 1) * (tj + 1);
        const bool full = mode[0] == 'D';
        const double alpha = full && argc > 5 ? std::atof(argv[3]) : 0;
        const double beta = std::atof(argv[full ? 4 : 3]);
        const double gamma = full && argc > 5 ? std::atof(argv[5]) : 0;
        std::vector<double> m(static_cast<size_t>(size));
        std::vector<std::complex<double>> z(static_cast<size_t>(size));
        wigner_small_d_matrix_cr(4, 0.3, m.data(), size);
        wigner_D_matrix_cr(4, 0.1, 0.3, 0.2, z.data(), size);
        CALLGRIND_START_INSTRUMENTATION;
        if (full)
            wigner_D_matrix_cr(tj, alpha, beta, gamma, z.data(), size);
        else
            wigner_small_d_matrix_cr(tj, beta, m.data(), size);
        CALLGRIND_STOP_INSTRUMENTATION;
        sink = m[static_cast<size_t>(size) / 2] + z[static_cast<size_t>(size) / 3].imag();
        std::printf("calls=%d\n", size);
    } else if (std::strcmp(mode, "matrix") == 0) {
        const int size = (tj + 1) * (tj + 1);
        std::vector<double> m(static_cast<size_t>(size));
        wigner_d_half_pi_matrix_cr(4, m.data(), size);
        CALLGRIND_START_INSTRUMENTATION;
        wigner_d_half_pi_matrix_cr(tj, m.data(), size);
        CALLGRIND_STOP_INSTRUMENTATION;
        sink = m[static_cast<size_t>(size) / 2];
        std::printf("calls=1\n");
    } else if (std::strcmp(mode, "element") == 0 && argc > 5) {
        const int tmp = std::atoi(argv[3]), tm = std::atoi(argv[4]), calls = std::atoi(argv[5]);
        std::vector<Args> v = random_args(2, calls);
        sink += wigner_small_d_cr(tj, tmp, tm, 0.2);
        CALLGRIND_START_INSTRUMENTATION;
        for (const Args &a : v) sink += wigner_small_d_cr(tj, tmp, tm, a.beta);
        CALLGRIND_STOP_INSTRUMENTATION;
        std::printf("calls=%d\n", calls);
    } else {
        const std::vector<Args> v = random_args(tj, n);
        const bool d = std::strcmp(mode, "D") == 0;
        double re, im;
        wigner_D_cr(2, 0, 0, 0.1, 0.2, 0.3, &re, &im);
        sink += wigner_small_d_cr(2, 0, 0, 0.2) + re;
        CALLGRIND_START_INSTRUMENTATION;
        for (const Args &a : v) {
            if (d) {
                wigner_D_cr(a.tj, a.tmp, a.tm, a.alpha, a.beta, a.gamma, &re, &im);
                sink += re + im;
            } else {
                sink += wigner_small_d_cr(a.tj, a.tmp, a.tm, a.beta);
            }
        }
        CALLGRIND_STOP_INSTRUMENTATION;
        std::printf("calls=%d\n", n);
    }
    std::fprintf(stderr, "%g\n", sink);
    return 0;
}
