// Real Gaunt coefficient: the integral of three real spherical harmonics
// S(l,m), those whose expansion in the Y(l,mu) is ondrel_real_ylm_in_complex_ylm.
// Expanding the product leaves complex Gaunt integrals whose orders sum to zero,
// and all of them share one value, so the coefficient is an integer times a
// power of 1/sqrt(2) times a single complex Gaunt coefficient, still exact.
#include "gaunt.hpp"

#include "entry.hpp"

#include <ondrel.h>

#include <cstdint>
#include <cstdlib>

namespace ondrel {
namespace {

// Sign of the component Y(l, sigma |m|) of S(l, m), apart from 1/sqrt(2) and,
// for m < 0, the factor i.
int component_sign(int tm, int sigma) {
    if (tm == 0 || sigma < 0) return 1;
    const int alternating = (std::llabs(wide(tm)) / 2) % 2 == 0 ? 1 : -1;
    return tm > 0 ? alternating : -alternating;
}

}  // namespace

// Fills e with sqrt(pi) times the real Gaunt coefficient.
void gaunt_real_exact(int tl1, int tm1, int tl2, int tm2, int tl3, int tm3, ondrel_exact *e) {
    ondrel_exact_reset(e);
    const int tl[3] = {tl1, tl2, tl3};
    const int tm[3] = {tm1, tm2, tm3};
    int negative = 0;
    int nonzero = 0;
    for (int i = 0; i < 3; ++i) {
        // |m| > l vanishes in the complex coefficient too; rejecting it here
        // also keeps sigma * |m| below within int (|INT_MIN| is not an int).
        if ((tl[i] & 1) != 0 || (tm[i] & 1) != 0 || tl[i] < 0 || std::llabs(wide(tm[i])) > tl[i]) {
            e->is_zero = 1;
            return;
        }
        negative += tm[i] < 0;
        nonzero += tm[i] != 0;
    }
    // One or three sine-type harmonics make the integrand odd under m -> -m.
    if (negative % 2 != 0) {
        e->is_zero = 1;
        return;
    }

    int total = 0;
    int first[3] = {0, 0, 0};
    bool found = false;
    for (int s1 = 1; s1 >= -1; s1 -= 2) {
        if (s1 < 0 && tm1 == 0) break;
        for (int s2 = 1; s2 >= -1; s2 -= 2) {
            if (s2 < 0 && tm2 == 0) break;
            for (int s3 = 1; s3 >= -1; s3 -= 2) {
                if (s3 < 0 && tm3 == 0) break;
                const int sigma[3] = {s1, s2, s3};
                int64_t order_sum = 0;
                int term = negative == 2 ? -1 : 1;  // i * i
                for (int i = 0; i < 3; ++i) {
                    order_sum += sigma[i] * (std::llabs(wide(tm[i])) / 2);
                    term *= component_sign(tm[i], sigma[i]);
                }
                if (order_sum != 0) continue;
                total += term;
                if (!found) {
                    found = true;
                    for (int i = 0; i < 3; ++i) first[i] = sigma[i] * std::abs(tm[i]);
                }
            }
        }
    }
    if (!found || total == 0) {
        e->is_zero = 1;
        return;
    }

    // Every counting pattern has the same Gaunt value: they come in pairs of
    // opposite orders, and negating all orders leaves the coefficient unchanged.
    gaunt_exact(tl1, first[0], tl2, first[1], tl3, first[2], e);
    if (e->is_zero) return;
    if (total < 0) e->phase = -e->phase;
    const uint64_t magnitude = static_cast<uint64_t>(std::abs(total));
    if (magnitude != 1) bigint_mul_u64(&e->num, &e->num, magnitude);
    // (1/sqrt(2))^n for the n non-zero orders.
    if (nonzero >= 2) bigint_mul_u64(&e->den, &e->den, 2);
    if (nonzero % 2 != 0) bigint_mul_u64(&e->root_den, &e->root_den, 2);
}

}  // namespace ondrel

using ondrel::evaluate_mpfr_over_sqrt_pi;
using ondrel::evaluate_over_sqrt_pi;
using ondrel::gaunt_real_exact;

extern "C" {

float gaunt_real_f(int tl1, int tm1, int tl2, int tm2, int tl3, int tm3) {
    return evaluate_over_sqrt_pi<float>(
        [&](ondrel_exact *e) { gaunt_real_exact(tl1, tm1, tl2, tm2, tl3, tm3, e); });
}

double gaunt_real(int tl1, int tm1, int tl2, int tm2, int tl3, int tm3) {
    return evaluate_over_sqrt_pi<double>(
        [&](ondrel_exact *e) { gaunt_real_exact(tl1, tm1, tl2, tm2, tl3, tm3, e); });
}

long double gaunt_real_l(int tl1, int tm1, int tl2, int tm2, int tl3, int tm3) {
    return evaluate_over_sqrt_pi<long double>(
        [&](ondrel_exact *e) { gaunt_real_exact(tl1, tm1, tl2, tm2, tl3, tm3, e); });
}

void gaunt_real_mpfr(mpfr_ptr rop, int tl1, int tm1, int tl2, int tm2, int tl3, int tm3,
                     mpfr_rnd_t rnd) {
    evaluate_mpfr_over_sqrt_pi(
        rop, rnd, [&](ondrel_exact *e) { gaunt_real_exact(tl1, tm1, tl2, tm2, tl3, tm3, e); });
}

int gaunt_real_max_factorial(int tl1, int, int tl2, int, int tl3, int) {
    return ondrel::saturate_int((ondrel::wide(tl1) + tl2 + tl3) / 2 + 1);
}

}  // extern "C"

// Correctly rounded: the exact value rounded once.
extern "C" {

float gaunt_real_cr_f(int tl1, int tm1, int tl2, int tm2, int tl3, int tm3) {
    return ondrel::evaluate_over_sqrt_pi_cr<float>(
        [&](ondrel_exact *e) { gaunt_real_exact(tl1, tm1, tl2, tm2, tl3, tm3, e); });
}

double gaunt_real_cr(int tl1, int tm1, int tl2, int tm2, int tl3, int tm3) {
    return ondrel::evaluate_over_sqrt_pi_cr<double>(
        [&](ondrel_exact *e) { gaunt_real_exact(tl1, tm1, tl2, tm2, tl3, tm3, e); });
}

long double gaunt_real_cr_l(int tl1, int tm1, int tl2, int tm2, int tl3, int tm3) {
    return ondrel::evaluate_over_sqrt_pi_cr<long double>(
        [&](ondrel_exact *e) { gaunt_real_exact(tl1, tm1, tl2, tm2, tl3, tm3, e); });
}

int gaunt_real_cr_mpfr(mpfr_ptr rop, int tl1, int tm1, int tl2, int tm2, int tl3, int tm3,
                       mpfr_rnd_t rnd) {
    return ondrel::evaluate_mpfr_over_sqrt_pi_cr(
        rop, rnd, [&](ondrel_exact *e) { gaunt_real_exact(tl1, tm1, tl2, tm2, tl3, tm3, e); });
}

}  // extern "C"
