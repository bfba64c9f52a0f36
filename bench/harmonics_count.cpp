// Instruction counts of the spherical harmonics under callgrind: one warm-up call
// outside the markers, then the counted calls between them.
//
//   harmonics_count single TL TM N    N calls of ondrel_ylm_cr(TL, TM, theta, phi), random angles
//   harmonics_count all TLMAX N       N whole sets ondrel_ylm_all_cr(TLMAX, ...) at random points
//   harmonics_count real-all TLMAX N  the same for ondrel_real_ylm_all_cr
//
// Prints calls=<number of harmonics evaluated>; callgrind's total divided by it is
// the cost of one harmonic (both parts for Y).
#include <ondrel.h>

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

int main(int argc, char **argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: harmonics_count single TL TM N | all TLMAX N | real-all TLMAX N\n");
        return 2;
    }
    const char *mode = argv[1];
    std::mt19937_64 rng(2027);
    std::uniform_real_distribution<double> polar(0.0, 3.14159), azimuth(-3.14159, 3.14159);
    double sink = 0;
    long count = 0;
    if (std::strcmp(mode, "single") == 0 && argc >= 5) {
        const int tl = std::atoi(argv[2]), tm = std::atoi(argv[3]), n = std::atoi(argv[4]);
        std::vector<double> t(n), f(n);
        for (int i = 0; i < n; ++i) t[i] = polar(rng), f[i] = azimuth(rng);
        double re, im;
        ondrel_ylm_cr(tl, tm, 0.5, 0.5, &re, &im);
        CALLGRIND_START_INSTRUMENTATION;
        for (int i = 0; i < n; ++i) {
            ondrel_ylm_cr(tl, tm, t[i], f[i], &re, &im);
            sink += re + im;
        }
        CALLGRIND_STOP_INSTRUMENTATION;
        count = n;
    } else {
        const int tlmax = std::atoi(argv[2]), n = std::atoi(argv[3]);
        const int size = (tlmax / 2 + 1) * (tlmax / 2 + 1);
        std::vector<double> re(size), im(size);
        const bool real = std::strcmp(mode, "real-all") == 0;
        ondrel_ylm_all_cr(4, 0.5, 0.5, re.data(), im.data(), size);
        CALLGRIND_START_INSTRUMENTATION;
        for (int i = 0; i < n; ++i) {
            const double t = polar(rng), f = azimuth(rng);
            if (real)
                ondrel_real_ylm_all_cr(tlmax, t, f, re.data(), size);
            else
                ondrel_ylm_all_cr(tlmax, t, f, re.data(), im.data(), size);
            sink += re[size - 1];
        }
        CALLGRIND_STOP_INSTRUMENTATION;
        count = static_cast<long>(n) * size;
    }
    std::printf("calls=%ld\nsink=%g\n", count, sink);
    return 0;
}
