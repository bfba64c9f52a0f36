// Wigner 6j symbol: any six integers either evaluate or are documented as
// fatal; an evaluated symbol is finite, at most 1 in magnitude, the same in all
// four precisions, and exactly invariant under the 24 permutations of its
// columns combined with exchanging upper and lower entries in two columns.
#include "fuzz_common.hpp"
#include "reference.hpp"

namespace {

constexpr int kPerm[6][3] = {{0, 1, 2}, {1, 2, 0}, {2, 0, 1}, {1, 0, 2}, {0, 2, 1}, {2, 1, 0}};
// Pairs of columns whose upper and lower entries trade places (none for 0).
constexpr int kFlip[4][2] = {{-1, -1}, {0, 1}, {0, 2}, {1, 2}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::Bytes in(data, size);
    const uint8_t mode = in.u8();
    const uint8_t extra = in.u8();
    int t[6];
    for (int &v : t) v = fuzz::decode_tj(in, 2000);
    // Close the four triads (j1 j2 j3), (j1 j5 j6), (j4 j2 j6), (j4 j5 j3) where
    // the bytes allow, so that most inputs reach the Racah sum.
    if (mode & 1) {
        t[2] = fuzz::triangle_pick(in, t[0], t[1], t[2]);
        t[5] = fuzz::triangle_pick(in, t[0], t[4], t[5]);
        t[3] = fuzz::triangle_pick(in, t[1], t[5], t[3]);
    }

    const int mf = wigner6j_max_factorial(t[0], t[1], t[2], t[3], t[4], t[5]);
    if (!fuzz::factorials_in_range(mf)) {
        // Beyond the bound the exact check decides: where it says 1 the symbol
        // returns (a zero by a rule, or a largest factorial below the bound).
        if (wigner6j_within_limits(t[0], t[1], t[2], t[3], t[4], t[5]) == 1)
            FUZZ_CHECK(fuzz::at_most_one(wigner6j(t[0], t[1], t[2], t[3], t[4], t[5])));
        return 0;
    }
    // Within the bound the evaluation returns, and the exact check says so.
    FUZZ_CHECK(wigner6j_within_limits(t[0], t[1], t[2], t[3], t[4], t[5]) == 1);
    fuzz::maybe_release(extra);

    fuzz::Mpfr ref;
    fuzz::check_precisions(
        in, ref.get(), [&] { return wigner6j_f(t[0], t[1], t[2], t[3], t[4], t[5]); },
        [&] { return wigner6j(t[0], t[1], t[2], t[3], t[4], t[5]); },
        [&] { return wigner6j_l(t[0], t[1], t[2], t[3], t[4], t[5]); },
        [&](mpfr_ptr r, mpfr_rnd_t rnd) { wigner6j_mpfr(r, t[0], t[1], t[2], t[3], t[4], t[5], rnd); });
    FUZZ_CHECK(fuzz::at_most_one(ref.get()));

    fuzz::Exact x;
    wigner6j_exact(t[0], t[1], t[2], t[3], t[4], t[5], x.get());
    FUZZ_CHECK(fuzz::exact_well_formed(x.get()));
    FUZZ_CHECK(fuzz::exact_at_most_one(x.get()));
    const double d = wigner6j(t[0], t[1], t[2], t[3], t[4], t[5]);
    const double dx = ondrel_exact_to_double(x.get());
    FUZZ_CHECK(std::memcmp(&d, &dx, sizeof d) == 0);

    // Racah's formula, independently, while its factorials stay small.
    if (mf <= 300) {
        fuzz::Reference r;
        fuzz::reference_6j(r, t[0], t[1], t[2], t[3], t[4], t[5]);
        FUZZ_CHECK(fuzz::matches(x.get(), r));
    }

    const int p = (mode >> 1) % 6;
    const int f = (mode >> 4) % 4;
    int u[6];
    for (int c = 0; c < 3; ++c) {
        u[c] = t[kPerm[p][c]];
        u[c + 3] = t[kPerm[p][c] + 3];
    }
    for (int k = 0; f && k < 2; ++k) std::swap(u[kFlip[f][k]], u[kFlip[f][k] + 3]);
    fuzz::Exact y;
    wigner6j_exact(u[0], u[1], u[2], u[3], u[4], u[5], y.get());
    FUZZ_CHECK(fuzz::exact_equal(x.get(), y.get(), 1));
    return 0;
}
