// Small and medium 9j symbols: every exponent vector in the lanes of vector
// registers, every factorial from the core's lane table.  Part of wigner9j.cpp,
// which includes it after wigner9j_parts.hpp.
#pragma once

#include "wigner9j_parts.hpp"

namespace {

// Small and medium symbols: every exponent vector in the lanes of H vector
// halves, 8 H primes, for factorials up to ondrel::lane_factorial_max(H).

constexpr int kLaneX = 64;  // the x values of the smallest lanes (tx <= 2 * 58)

// The largest factorial argument of the evaluation when the prefactor's and the
// x-factors' lie within the widest lanes (which bounds the x range), else a
// value beyond them.
int64_t largest_lane_factorial(const NineJ &j) {
    int64_t top = 0;
    for (int t = 0; t < 6; ++t) top = std::max(top, j.prefactor(t).n[3]);
    if (top > ondrel::kLaneTableMax) return top;
    for (int t = 0; t < 3; ++t) top = std::max(top, j.x_factor(t, arg(j.x_last)).n[3]);
    if (top > ondrel::kLaneTableMax) return top;
    for (int64_t tx = j.x_first; tx <= j.x_last; tx += 2) {
        const Racah sums[3] = {j.sum1(arg(tx)), j.sum2(arg(tx)), j.sum3(arg(tx))};
        for (const Racah &r : sums)
            if (r.kmin <= r.kmax) top = std::max(top, r.top());
    }
    return top;
}

// The symbol evaluated with every factorial taken from the lane table, when all
// of them lie within `limit`: the lanes' bound and the thread's complete cache
// (so that no lookup could build an entry or stop).  False, with nothing of the
// record or the workspace changed but terms reservations that a later attempt
// repeats, otherwise.
template <int H>
bool ninej_in_lanes(const NineJ &j, ondrel_scratch *s, ondrel_exact *out, int limit) {
    using Block = ondrel::LaneBlock<H>;
    constexpr int kWidth = 8 * H;
    auto fact = [](int64_t n) { return ondrel::lane_block<H>(arg(n)); };
    // Each triad's last factorial is its largest; past the prefactor's, every tj
    // and tx is small.
    for (int t = 0; t < 6; ++t)
        if (j.prefactor(t).n[3] > limit) return false;
    const int x_first = arg(j.x_first), x_last = arg(j.x_last);
    const int x_count = (x_last - x_first) / 2 + 1;
    if (H == 2 && x_count > kLaneX) return false;
    for (int t = 0; t < 3; ++t)
        if (j.x_factor(t, x_last).n[3] > limit) return false;
    // Lanes from this one on are zero in every vector.
    int lanes_used = 0;
    Block pre = {};
    for (int t = 0; t < 6; ++t) {
        const Triangle u = j.prefactor(t);
        lanes_used = std::max(lanes_used, ondrel::prime_count(arg(u.n[3])));
        pre += fact(u.n[0]);
        pre += fact(u.n[1]);
        pre += fact(u.n[2]);
        pre -= fact(u.n[3]);
    }

    bigint *even = &s->big[11], *odd = &s->big[12], *term = &s->big[13];
    // Per x: the three sums without their common factors, and the exponents w
    // that the x-term's scale to the common denominator takes away from lcm0.
    struct Kept {
        Block w;
        bigint mag[3];
        int sign;
    };
    // On the stack for the small lanes; the wider ones may need more x values,
    // from the heap outside the counted allocators.
    Kept local[H == 2 ? kLaneX : 1];
    ondrel::UncountedHeap upstream;
    std::pmr::vector<Kept> heap(&upstream);
    Kept *kept = local;
    if constexpr (H != 2) {
        heap.resize(static_cast<size_t>(x_count));
        kept = heap.data();
    }
    Block lcm0 = {};
    bool fits = true;
    int done = 0;
    for (int x = 0; x < x_count && fits; ++x) {
        const int tx = x_first + 2 * x;
        Kept &k = kept[x];
        k.mag[0] = k.mag[1] = k.mag[2] = 0;
        ++done;
        Block v = {};
        for (int t = 0; t < 3; ++t) {
            const Triangle u = j.x_factor(t, tx);
            lanes_used = std::max(lanes_used, ondrel::prime_count(arg(u.n[3])));
            v -= fact(u.n[0]);
            v -= fact(u.n[1]);
            v -= fact(u.n[2]);
            v += fact(u.n[3]);
        }
        Block w = v;
        k.sign = 1;
        const Racah sums[3] = {j.sum1(tx), j.sum2(tx), j.sum3(tx)};
        for (int i = 0; i < 3; ++i) {
            const Racah &r = sums[i];
            if (r.kmin > r.kmax) {
                continue;  // mag stays 0, sign +1, L = 1
            }
            if (r.top() > limit) {
                fits = false;
                break;
            }
            ondrel::reserve_terms(s, r.kmax - r.kmin + 1, 0);
            // The term's denominator over its numerator (k + 1)!.
            auto denominator = [&r, &fact](int64_t k) {
                Block d = fact(k - r.a1);
                d += fact(k - r.a2);
                d += fact(k - r.a3);
                d += fact(k - r.a4);
                d += fact(r.b1 - k);
                d += fact(r.b2 - k);
                d += fact(r.b3 - k);
                d -= fact(k + 1);
                return d;
            };
            // The largest denominator exponent of any term, per prime: where it is
            // negative every term has the prime to at least its negation, a factor
            // G common to all terms, which the sum leaves out (and the scale of the
            // x-term puts back).  L is that maximum or 0, and L t(k) / G = t(k) p^top.
            const Block first = denominator(r.kmin);
            Block top = first;
            for (int64_t kk = r.kmin + 1; kk <= r.kmax; ++kk)
                top = ondrel::max(top, denominator(kk));
            const Block rest = top - first;
            int16_t e[kWidth];
            __builtin_memcpy(e, &rest, sizeof e);
            const int n = ondrel::prime_count(arg(r.top()));
            lanes_used = std::max(lanes_used, n);
            if constexpr (H == 2) {
                ondrel::PrimePowerProduct t0;
                for (int p = 0; p < n; ++p)
                    if (e[p] > 0) t0.take(p, e[p]);
                const bool in_word = t0.in_word();
                if (!in_word) t0.set(term);
                k.sign *= r.sum(in_word, t0.word(), term, even, odd, &k.mag[i]);
            } else {
                ondrel::PrimePowerProduct t0;
                for (int p = 0; p < n; ++p)
                    if (e[p] > 0) t0.take(p, e[p]);
                if (const ondrel::StackLimbs *t = t0.limbs()) {
                    k.sign *= r.sum(*t, term, even, odd, &k.mag[i]);
                } else {
                    t0.set(term);
                    k.sign *= r.sum(false, 0, term, even, odd, &k.mag[i]);
                }
            }
            v += ondrel::max(top, Block{});
            w += top;
        }
        // The common denominator follows L1 L2 L3 over the x-factor; the kept sums
        // lack G1 G2 G3, so the scale's exponents are lcm0 - w.
        k.w = w;
        lcm0 = ondrel::max(lcm0, v);
    }
    if (!fits) {
        for (int x = 0; x < done; ++x)
            for (bigint &b : kept[x].mag) bigint_free(&b);
        return false;
    }

    bigint *scale = &s->big[8];
    XSums sums(&s->big[9], &s->big[10], &s->big[7], &s->big[6]);
    for (int x = 0; x < x_count; ++x) {
        Kept &k = kept[x];
        if (!bigint_is_zero(&k.mag[0]) && !bigint_is_zero(&k.mag[1]) &&
            !bigint_is_zero(&k.mag[2])) {
            const Block rest = lcm0 - k.w;
            int16_t e[kWidth];
            __builtin_memcpy(e, &rest, sizeof e);
            const uint64_t weight = static_cast<uint64_t>(x_first + 2 * x) + 1;
            ondrel::PrimePowerProduct f;
            f.take_word(weight);
            for (int p = 0; p < lanes_used; ++p)
                if (e[p] > 0) f.take(p, e[p]);
            f.set(scale);
            sums.add(k.sign < 0, scale, &k.mag[0], &k.mag[1], &k.mag[2]);
        }
        for (bigint &b : k.mag) bigint_free(&b);
    }
    out->sum_sign = sums.finish(&out->sum);
    bigint_set_u64(&out->num, 1);
    bigint_set_u64(&out->den, 1);
    bigint_set_u64(&out->root_num, 1);
    bigint_set_u64(&out->root_den, 1);
    if constexpr (H == 2) {
        ondrel::sqrt_rational_lanes(pre, lcm0, lanes_used, out);
    } else {
        int16_t pe[kWidth], le[kWidth];
        __builtin_memcpy(pe, &pre, sizeof pe);
        __builtin_memcpy(le, &lcm0, sizeof le);
        int32_t pre_exps[kWidth], lcm_exps[kWidth];
        for (int p = 0; p < lanes_used; ++p) {
            pre_exps[p] = pe[p];
            lcm_exps[p] = le[p];
        }
        ondrel::sqrt_rational_words(pre_exps, lanes_used, lcm_exps, lanes_used, out);
    }
    return true;
}

}  // namespace
