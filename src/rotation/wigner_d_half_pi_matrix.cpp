// The whole matrix d^j(pi/2), each entry correctly rounded to nearest.
//
// With N = 2j, s = j + m and r = j - m', the entry is
//
//   d(s, r) = (-1)^(N-r-s) K_s(r) sqrt(C(N, s) / C(N, r)) / 2^(N/2),
//
// K_s(r) the coefficient of x^r in (1 + x)^(N-s) (1 - x)^s, an integer of at
// most N bits (a Krawtchouk polynomial).  From (1 + x) G_(s+1) = (1 - x) G_s, one
// column of K follows from the one before by two in-place subtraction passes,
// K_(s+1)(r) = K_s(r) - K_s(r-1) - K_(s+1)(r-1): two additions of N-bit integers
// per entry and no multiplication.  Column 0 is C(N, r), which also gives the
// square-root factors.  The symmetries
//
//   d(s, r) = d(r, s),  d(s, r) = (-1)^(N-r) d(N-s, r),  d(s, r) = (-1)^(N-s) d(s, N-r)
//
// (d_{m'm} = d_{-m,-m'}, and at pi/2 d_{m'm} = (-1)^(j+m') d_{m',-m}, with the
// transposition d_{m'm} = (-1)^(m'-m) d_{mm'} as their product) leave the eighth
// r <= s <= N/2 to compute: columns s <= N/2 over rows r <= N/2.  Each entry is
// rounded from 128 bits with a proven error bound; the rare one that this does
// not decide goes through the exact single-entry evaluator.
#include "entry.hpp"
#include "internal.hpp"
#include "rotation.hpp"

#include <ondrel.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <memory_resource>
#include <vector>

#include <gmp.h>

namespace rot = ondrel::rotation;

namespace {

constexpr mpfr_prec_t kPrec = 128;
constexpr mp_size_t kMpfrLimbs = kPrec / GMP_NUMB_BITS;

// |x| of an L-limb two's complement integer into out (L limbs); returns its
// significant size and sets *negative.
mp_size_t magnitude(const mp_limb_t *x, mp_size_t L, mp_limb_t *out, bool *negative) {
    *negative = (x[L - 1] >> (GMP_NUMB_BITS - 1)) != 0;
    if (*negative)
        mpn_neg(out, x, L);
    else
        mpn_copyi(out, x, L);
    mp_size_t n = L;
    while (n > 0 && out[n - 1] == 0) --n;
    return n;
}

// v = |x| rounded to v's precision, for an n-limb magnitude.
void set_magnitude(mpfr_ptr v, mp_limb_t *limbs, mp_size_t n) {
    mpz_t z;
    mpz_roinit_n(z, limbs, n);
    mpfr_set_z(v, z, MPFR_RNDN);
}

}  // namespace

extern "C" {


int wigner_d_half_pi_matrix_cr(int tj, double *out, int cap) {
    if (tj < 0) return 0;
    if (tj > MAX_FACTORIAL_ARG) return -1;
    const int64_t N = tj, H = N / 2, size = (N + 1) * (N + 1);
    if (!out || size > cap) return static_cast<int>(size);
    if (N == 0) {
        out[0] = 1.0;
        return 1;
    }
    // |K| <= 2^N, and C(N, r - 1) (N - r + 1) < 2^(N + 15) on the way to C(N, r):
    // one limb more than N bits leaves room for both and the sign.
    const mp_size_t L = static_cast<mp_size_t>(N / GMP_NUMB_BITS + 2);
    ondrel::UncountedHeap heap;
    std::pmr::vector<mp_limb_t> column(static_cast<size_t>((H + 1) * L), 0, &heap);
    std::pmr::vector<mp_limb_t> tmp_limbs(static_cast<size_t>(L), 0, &heap);
    // sqrt(C(N, i)) / 2^(N/2) and 1 / sqrt(C(N, i)) for i <= H, at kPrec bits.
    std::pmr::vector<mp_limb_t> factor_limbs(static_cast<size_t>(2 * (H + 1) * kMpfrLimbs), 0, &heap);
    std::pmr::vector<__mpfr_struct> up(static_cast<size_t>(H + 1), &heap);
    std::pmr::vector<__mpfr_struct> down(static_cast<size_t>(H + 1), &heap);
    for (int64_t i = 0; i <= H; ++i) {
        mpfr_custom_init_set(&up[i], MPFR_ZERO_KIND, 0, kPrec, &factor_limbs[(2 * i) * kMpfrLimbs]);
        mpfr_custom_init_set(&down[i], MPFR_ZERO_KIND, 0, kPrec,
                             &factor_limbs[(2 * i + 1) * kMpfrLimbs]);
    }
    rot::WideExponents wide_range;
    rot::Num v(kPrec), root_half(kPrec);
    // 2^(-N/2): exact for even N, 2^(-(N-1)/2) / sqrt(2) for odd N.
    mpfr_set_ui(root_half, 2, MPFR_RNDN);
    mpfr_rec_sqrt(root_half, root_half, MPFR_RNDN);

    // Column 0: K_0(r) = C(N, r), by C(N, r+1) = C(N, r) (N - r) / (r + 1).
    column[0] = 1;
    for (int64_t r = 0; r <= H; ++r) {
        mp_limb_t *x = &column[r * L];
        if (r > 0) {
            mpn_copyi(x, x - L, L);
            mpn_mul_1(x, x, L, static_cast<mp_limb_t>(N - r + 1));
            mpn_divexact_1(x, x, L, static_cast<mp_limb_t>(r));
        }
        bool negative;
        const mp_size_t n = magnitude(x, L, tmp_limbs.data(), &negative);
        set_magnitude(v, tmp_limbs.data(), n);
        mpfr_sqrt(&up[r], v, MPFR_RNDN);
        if (N & 1) mpfr_mul(&up[r], &up[r], root_half, MPFR_RNDN);
        mpfr_div_2si(&up[r], &up[r], static_cast<long>(N / 2), MPFR_RNDN);
        mpfr_rec_sqrt(&down[r], v, MPFR_RNDN);
    }

    // The eighth r <= s <= H, written at its own places; an exact zero as a NaN
    // until the copies are made (an entry that underflows keeps its signed zero).
    const double kExactZero = std::numeric_limits<double>::quiet_NaN();
    auto place = [&](int64_t s, int64_t r) -> double & { return out[(N - r) * (N + 1) + s]; };
    for (int64_t s = 0; s <= H; ++s) {
        for (int64_t r = 0; r <= s; ++r) {
            bool negative;
            const mp_size_t n = magnitude(&column[r * L], L, tmp_limbs.data(), &negative);
            if (n == 0) {
                place(s, r) = kExactZero;
                continue;
            }
            // Three roundings here, at most 4u in up[s] and 2u in down[r]: below 16u.
            set_magnitude(v, tmp_limbs.data(), n);
            mpfr_mul(v, v, &up[s], MPFR_RNDN);
            mpfr_mul(v, v, &down[r], MPFR_RNDN);
            const bool flip = negative != (((N - r - s) & 1) != 0);
            double d;
            if (rot::nearest_decided(v, mpfr_get_exp(v) - kPrec + 4))
                d = mpfr_get_d(v, MPFR_RNDN);
            else
                d = std::fabs(wigner_d_half_pi_cr(tj, static_cast<int>(N - 2 * r),
                                                  static_cast<int>(2 * s - N)));
            place(s, r) = flip ? -d : d;
        }
        if (s == H) break;
        // Column s + 1 over rows 0 .. H: (1 - x) G_s downwards, then the division
        // by (1 + x) upwards.
        for (int64_t r = H; r >= 1; --r)
            mpn_sub_n(&column[r * L], &column[r * L], &column[(r - 1) * L], L);
        for (int64_t r = 1; r <= H; ++r)
            mpn_sub_n(&column[r * L], &column[r * L], &column[(r - 1) * L], L);
    }

    // Every other entry from its image in the eighth.
    for (int64_t row = 0; row <= N; ++row) {
        for (int64_t s0 = 0; s0 <= N; ++s0) {
            int64_t s = s0, r = N - row;
            bool flip = false;
            if (2 * s > N) {
                flip ^= ((N - r) & 1) != 0;
                s = N - s;
            }
            if (2 * r > N) {
                flip ^= ((N - s) & 1) != 0;
                r = N - r;
            }
            if (r > s) std::swap(r, s);
            if (s == s0 && r == N - row) continue;
            const double d = place(s, r);
            out[row * (N + 1) + s0] = std::isnan(d) ? 0.0 : flip ? -d : d;
        }
    }
    for (int64_t s = 0; s <= H; ++s)
        for (int64_t r = 0; r <= s; ++r)
            if (std::isnan(place(s, r))) place(s, r) = 0.0;
    return static_cast<int>(size);
}

}  // extern "C"
