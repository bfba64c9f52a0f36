// How often the harmonics' floating path decides the rounding by itself: every
// part of Y(l,m), 0 <= m <= l <= LMAX, at N random points (theta in (0, pi)),
// walked as the whole set walks them.  Built from the library's sources of that
// path (it has no public switch).
//
//   harmonics_decided LMAX N
#include "ylm_fast.hpp"
#include "ylm_legendre.hpp"

#include <cstdio>
#include <cstdlib>
#include <random>

using namespace ondrel;
using namespace ondrel::harmonics;

int main(int argc, char **argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: harmonics_decided LMAX N\n");
        return 2;
    }
    const int lmax = std::atoi(argv[1]), n = std::atoi(argv[2]);
    std::mt19937_64 rng(2027);
    std::uniform_real_distribution<double> polar_angle(0.0, 3.14159), azimuth(-3.14159, 3.14159);
    long parts = 0, decided = 0;
    for (int k = 0; k < n; ++k) {
        const double theta = polar_angle(rng), phi = azimuth(rng);
        Polar p;
        if (!polar(theta, &p)) continue;
        Diagonal d;
        for (int a = 0; a <= lmax; ++a) {
            if (a > 0) d.step(a, p);
            SinCos t;
            if (!phase(a, phi, &t)) continue;
            Column c(a, d, p);
            for (int l = a; l <= lmax; ++l) {
                if (l > a) c.next();
                for (int sine = 0; sine <= (a > 0); ++sine) {
                    Part q{true, sine == 1, false, false, 53, -1021};
                    double out;
                    ++parts;
                    decided += round_part(q, c.value(), c.exponent(), c.error(), t, &out);
                }
            }
        }
    }
    std::printf("lmax %d, %d points: %ld of %ld parts decided (%.4f%%)\n", lmax, n, decided, parts,
                100.0 * decided / parts);
    return 0;
}
