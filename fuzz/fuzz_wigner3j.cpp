// Wigner 3j symbol: any six integers either evaluate or are documented as
// fatal; an evaluated symbol is finite, at most 1 in magnitude, the same in all
// four precisions, and keeps its column-permutation and projection-reversal
// symmetries exactly.
#include "fuzz_common.hpp"
#include "reference.hpp"

namespace {

// Column orders; the first three are even permutations, the last three odd.
constexpr int kPerm[6][3] = {{0, 1, 2}, {1, 2, 0}, {2, 0, 1}, {1, 0, 2}, {0, 2, 1}, {2, 1, 0}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::Bytes in(data, size);
    const uint8_t mode = in.u8();
    const uint8_t extra = in.u8();
    int tj[3], tm[3];
    for (int &v : tj) v = fuzz::decode_tj(in, 2000);
    for (int &v : tm) v = fuzz::decode_tj(in, 2000);
    if (mode & 1) tj[2] = fuzz::triangle_pick(in, tj[0], tj[1], tj[2]);
    if (mode & 2)
        for (int i = 0; i < 3; ++i) tm[i] = fuzz::projection_pick(in, tj[i], tm[i]);
    if (mode & 4) tm[2] = fuzz::clamp_int(-(fuzz::wide(tm[0]) + tm[1]));

    const int mf = wigner3j_max_factorial(tj[0], tj[1], tj[2], tm[0], tm[1], tm[2]);
    if (!fuzz::factorials_in_range(mf)) {
        // Beyond the bound, which is exact here, only a zero by a selection rule
        // returns; the exact check tells which.
        if (wigner3j_within_limits(tj[0], tj[1], tj[2], tm[0], tm[1], tm[2]) == 1)
            FUZZ_CHECK(fuzz::is_positive_zero(wigner3j(tj[0], tj[1], tj[2], tm[0], tm[1], tm[2])));
        return 0;
    }
    // Within the bound the evaluation returns, and the exact check says so.
    FUZZ_CHECK(wigner3j_within_limits(tj[0], tj[1], tj[2], tm[0], tm[1], tm[2]) == 1);
    fuzz::maybe_release(extra);

    fuzz::Mpfr ref;
    fuzz::check_precisions(
        in, ref.get(), [&] { return wigner3j_f(tj[0], tj[1], tj[2], tm[0], tm[1], tm[2]); },
        [&] { return wigner3j(tj[0], tj[1], tj[2], tm[0], tm[1], tm[2]); },
        [&] { return wigner3j_l(tj[0], tj[1], tj[2], tm[0], tm[1], tm[2]); },
        [&](mpfr_ptr r, mpfr_rnd_t rnd) { wigner3j_mpfr(r, tj[0], tj[1], tj[2], tm[0], tm[1], tm[2], rnd); });
    FUZZ_CHECK(fuzz::at_most_one(ref.get()));

    // The exact evaluator into a record of our own gives what the entry point converted.
    fuzz::Exact x;
    wigner3j_exact(tj[0], tj[1], tj[2], tm[0], tm[1], tm[2], x.get());
    FUZZ_CHECK(fuzz::exact_well_formed(x.get()));
    FUZZ_CHECK(fuzz::exact_at_most_one(x.get()));
    const double d = wigner3j(tj[0], tj[1], tj[2], tm[0], tm[1], tm[2]);
    const double dx = ondrel_exact_to_double(x.get());
    FUZZ_CHECK(std::memcmp(&d, &dx, sizeof d) == 0);

    // Racah's formula, independently, while its factorials stay small.
    if (mf <= 300) {
        fuzz::Reference r;
        fuzz::reference_3j(r, tj[0], tj[1], tj[2], tm[0], tm[1], tm[2]);
        FUZZ_CHECK(fuzz::matches(x.get(), r));
    }

    // An odd permutation of the columns, and reversing every projection, each
    // multiply the symbol by (-1)^(j1 + j2 + j3); the sum is even whenever the
    // symbol is nonzero, and the sign does not matter otherwise.
    const int phase = fuzz::is_odd((fuzz::wide(tj[0]) + tj[1] + tj[2]) / 2) ? -1 : 1;
    const int p = (mode >> 3) % 6;
    fuzz::Exact y;
    wigner3j_exact(tj[kPerm[p][0]], tj[kPerm[p][1]], tj[kPerm[p][2]], tm[kPerm[p][0]],
                   tm[kPerm[p][1]], tm[kPerm[p][2]], y.get());
    FUZZ_CHECK(fuzz::exact_equal(x.get(), y.get(), p < 3 ? 1 : phase));
    if (tm[0] != INT_MIN && tm[1] != INT_MIN && tm[2] != INT_MIN) {
        fuzz::Exact z;
        wigner3j_exact(tj[0], tj[1], tj[2], -tm[0], -tm[1], -tm[2], z.get());
        FUZZ_CHECK(fuzz::exact_equal(x.get(), z.get(), phase));
    }
    return 0;
}
