// Wigner's d^j_{m'm}(pi/2): any three integers either evaluate or are refused by
// wigner_d_half_pi_within_limits; an evaluated record is well formed, at most 1 in
// magnitude, obeys the symmetries d_{m'm} = (-1)^(m'-m) d_{mm'} = d_{-m,-m'} =
// (-1)^(j+m') d_{m',-m} exactly, converts alike in the four precisions, rounds
// correctly as its record does, is the matrix's entry, and lies within a few ulps
// per unit of j of d at the double nearest pi/2.
#include "fuzz_common.hpp"

#include <cmath>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::Bytes in(data, size);
    const uint8_t mode = in.u8();
    const uint8_t extra = in.u8();
    const int tj = fuzz::decode_tj(in, 600);
    int tmp = fuzz::decode_tj(in, 600), tm = fuzz::decode_tj(in, 600);
    if (mode & 1) tmp = fuzz::projection_pick(in, tj, tmp);
    if (mode & 2) tm = fuzz::projection_pick(in, tj, tm);

    // Exact: 1 for a selection-rule zero, else the attained bound within the table.
    const bool valid = std::llabs(fuzz::wide(tmp)) <= tj && std::llabs(fuzz::wide(tm)) <= tj &&
                       !fuzz::is_odd(fuzz::wide(tj) - tmp) && !fuzz::is_odd(fuzz::wide(tj) - tm);
    const int within = wigner_d_half_pi_within_limits(tj, tmp, tm);
    FUZZ_CHECK(within == (!valid || fuzz::factorials_in_range(wigner_d_half_pi_max_factorial(tj, tmp, tm))));
    if (!within) return 0;
    fuzz::maybe_release(extra);

    fuzz::Exact e;
    wigner_d_half_pi_exact(tj, tmp, tm, e.get());
    FUZZ_CHECK(fuzz::exact_well_formed(e.get()));
    FUZZ_CHECK(fuzz::exact_at_most_one(e.get()));
    FUZZ_CHECK(valid || e.get()->is_zero);

    fuzz::Mpfr ref;
    fuzz::check_precisions(
        in, ref.get(), [&] { return wigner_d_half_pi_f(tj, tmp, tm); },
        [&] { return wigner_d_half_pi(tj, tmp, tm); }, [&] { return wigner_d_half_pi_l(tj, tmp, tm); },
        [&](mpfr_ptr r, mpfr_rnd_t rnd) { wigner_d_half_pi_mpfr(r, tj, tmp, tm, rnd); });
    const double cr = wigner_d_half_pi_cr(tj, tmp, tm);
    const double from_record = ondrel_exact_to_double_cr(e.get());
    FUZZ_CHECK(std::memcmp(&cr, &from_record, sizeof cr) == 0);
    if (!valid) return 0;

    const int j_plus_mp = static_cast<int>((fuzz::wide(tj) + tmp) / 2);
    const struct {
        int tmp, tm, sign;
    } images[] = {
        {tm, tmp, fuzz::is_odd((fuzz::wide(tmp) - tm) / 2) ? -1 : 1},
        {-tm, -tmp, 1},
        {tmp, -tm, fuzz::is_odd(j_plus_mp) ? -1 : 1},
    };
    for (const auto &image : images) {
        fuzz::Exact other;
        wigner_d_half_pi_exact(tj, image.tmp, image.tm, other.get());
        FUZZ_CHECK(fuzz::exact_equal(e.get(), other.get(), image.sign));
    }

    if (tj <= 40) {
        const int n = tj + 1;
        std::vector<double> m(static_cast<size_t>(n) * n);
        FUZZ_CHECK(wigner_d_half_pi_matrix_cr(tj, m.data(), n * n) == n * n);
        const double entry = m[static_cast<size_t>((tmp + tj) / 2) * n + (tm + tj) / 2];
        FUZZ_CHECK(std::memcmp(&entry, &cr, sizeof cr) == 0);
        // M_PI/2 lies 6.1e-17 below pi/2, and |d'(beta)| <= j.
        const double near = wigner_small_d_cr(tj, tmp, tm, M_PI / 2);
        FUZZ_CHECK(std::fabs(near - cr) <= 1e-16 * (tj + 2));
    }
    return 0;
}
