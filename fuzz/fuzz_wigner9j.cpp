// Wigner 9j symbol: any nine integers either evaluate or are documented as
// fatal; an evaluated symbol is finite, at most 1 in magnitude, the same in all
// four precisions, and keeps its symmetries exactly: transposition, and
// permutations of rows or of columns, an odd one multiplying by (-1)^S with S
// the sum of the nine momenta.
#include "fuzz_common.hpp"

namespace {

constexpr int kPerm[6][3] = {{0, 1, 2}, {1, 2, 0}, {2, 0, 1}, {1, 0, 2}, {0, 2, 1}, {2, 1, 0}};

void exact9(const int (&t)[9], ondrel_exact *out) {
    wigner9j_exact(t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8], out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::Bytes in(data, size);
    const uint8_t mode = in.u8();
    const uint8_t extra = in.u8();
    int t[9];
    // The 9j sum is the costliest evaluation: keep the medium range small.
    for (int &v : t) v = fuzz::decode_tj(in, 120);
    // Close the row triads and the first two column triads where the bytes allow.
    if (mode & 1) {
        t[2] = fuzz::triangle_pick(in, t[0], t[1], t[2]);
        t[5] = fuzz::triangle_pick(in, t[3], t[4], t[5]);
        t[6] = fuzz::triangle_pick(in, t[0], t[3], t[6]);
        t[7] = fuzz::triangle_pick(in, t[1], t[4], t[7]);
        t[8] = fuzz::triangle_pick(in, t[6], t[7], t[8]);
    }

    if (!fuzz::factorials_in_range(
            wigner9j_max_factorial(t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8])))
        return 0;
    fuzz::maybe_release(extra);

    fuzz::Mpfr ref;
    fuzz::check_precisions(
        in, ref.get(),
        [&] { return wigner9j_f(t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8]); },
        [&] { return wigner9j(t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8]); },
        [&] { return wigner9j_l(t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8]); },
        [&](mpfr_ptr r, mpfr_rnd_t rnd) {
            wigner9j_mpfr(r, t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8], rnd);
        });
    FUZZ_CHECK(fuzz::at_most_one(ref.get()));

    fuzz::Exact x;
    exact9(t, x.get());
    FUZZ_CHECK(fuzz::exact_well_formed(x.get()));
    FUZZ_CHECK(fuzz::exact_at_most_one(x.get()));
    const double d = wigner9j(t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8]);
    const double dx = ondrel_exact_to_double(x.get());
    FUZZ_CHECK(std::memcmp(&d, &dx, sizeof d) == 0);

    const int pr = (mode >> 1) % 6, pc = (mode >> 4) % 6;
    const bool transpose = (mode & 0x80) != 0;
    int u[9];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            const int v = t[3 * kPerm[pr][r] + kPerm[pc][c]];
            u[transpose ? 3 * c + r : 3 * r + c] = v;
        }
    int64_t s = 0;
    for (int v : t) s += v;
    const int odd = (pr >= 3) + (pc >= 3);
    const int sign = (odd == 1 && fuzz::is_odd(s / 2)) ? -1 : 1;
    fuzz::Exact y;
    exact9(u, y.get());
    FUZZ_CHECK(fuzz::exact_equal(x.get(), y.get(), sign));
    return 0;
}
