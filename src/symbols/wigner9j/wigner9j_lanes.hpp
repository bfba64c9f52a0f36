// Small and medium 9j symbols: every exponent vector in the lanes of vector
// registers, every factorial from the core's lane table.  Part of wigner9j.cpp,
// which includes it after wigner9j_xterms.hpp.
#pragma once

#include "wigner9j_xterms.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The positive and the negative x-terms of the lanes, each the scale (in stack
// limbs) times three sums, summed apart: in two words while every product and
// sum fits them, then in stack limbs while those fit, then in the big integers
// pos and neg.  The same integers as XSums gives.
class LaneXSums {
  public:
    using StackLimbs = ondrel::StackLimbs;

    LaneXSums(bigint *pos, bigint *neg, bigint *t0, bigint *t1) : acc_{pos, neg}, t0_(t0), t1_(t1) {}

    // Adds the term scale * f1 * f2 * f3 for a scale in one word.
    ONDREL_ALWAYS_INLINE void add(bool negative, uint64_t scale, const bigint *f1,
                                  const bigint *f2, const bigint *f3) {
        if (stage_ == kWords && !COEFF_IS_MPZ(*f1) && !COEFF_IS_MPZ(*f2) && !COEFF_IS_MPZ(*f3)) {
            // Two small values (below 2^62) always fit the double word.
            unsigned __int128 p =
                                  static_cast<unsigned __int128>(scale) * static_cast<uint64_t>(*f1),
                              sum;
            if (!__builtin_mul_overflow(p, static_cast<uint64_t>(*f2), &p) &&
                !__builtin_mul_overflow(p, static_cast<uint64_t>(*f3), &p) &&
                !__builtin_add_overflow(word_[negative], p, &sum)) {
                word_[negative] = sum;
                return;
            }
        }
        StackLimbs limbs;
        limbs.d[0] = scale;
        limbs.n = 1;
        add_long(negative, limbs, f1, f2, f3);
    }

    // The same for a scale in stack limbs.
    void add(bool negative, const StackLimbs &scale, const bigint *f1, const bigint *f2,
             const bigint *f3) {
        if (scale.n == 1) return add(negative, scale.d[0], f1, f2, f3);
        add_long(negative, scale, f1, f2, f3);
    }

    // The same for a scale held as a big integer (one too long for the limbs).
    void add(bool negative, const bigint *scale, const bigint *f1, const bigint *f2,
             const bigint *f3) {
        if (stage_ == kWords) {
            fmpz_set_uiui(acc_[0], static_cast<uint64_t>(word_[0] >> 64),
                          static_cast<uint64_t>(word_[0]));
            fmpz_set_uiui(acc_[1], static_cast<uint64_t>(word_[1] >> 64),
                          static_cast<uint64_t>(word_[1]));
        } else if (stage_ == kLimbs) {
            limbs_[0].get(acc_[0]);
            limbs_[1].get(acc_[1]);
        }
        stage_ = kBig;
        add_big(negative, scale, f1, f2, f3);
    }

    // sum = |positive - negative|, and its sign as bigint_sub_signed gives it.
    int finish(bigint *sum) {
        if (stage_ == kWords) return ondrel::set_signed_difference(sum, word_[0], word_[1]);
        if (stage_ == kBig) return bigint_sub_signed(sum, acc_[0], acc_[1]);
        return ondrel::set_signed_difference(sum, limbs_);
    }

  private:
    [[gnu::noinline]] void add_long(bool negative, const StackLimbs &scale, const bigint *f1,
                                    const bigint *f2, const bigint *f3) {
        if (stage_ == kWords) {
            limbs_[0].set(word_[0]);
            limbs_[1].set(word_[1]);
            stage_ = kLimbs;
        }
        if (stage_ == kLimbs) {
            if (add_limbs(negative, scale, f1, f2, f3)) return;
            limbs_[0].get(acc_[0]);
            limbs_[1].get(acc_[1]);
            stage_ = kBig;
        }
        scale.get(t1_);
        add_big(negative, t1_, f1, f2, f3);
    }

    // The product into the limbs of its sign; false, with the sums unchanged,
    // when it might not fit them.  The small factors are gathered into words
    // first, so that each word is one pass over the limbs, the first of them
    // reading the scale where it is.
    bool add_limbs(bool negative, const StackLimbs &scale, const bigint *f1, const bigint *f2,
                   const bigint *f3) {
        const StackLimbs *src = &scale;
        StackLimbs *spare = &prod_[0];  // a buffer src is not
        auto into = [&](StackLimbs *dst) {
            spare = dst == &prod_[0] ? &prod_[1] : &prod_[0];
            src = dst;
        };
        uint64_t w = 1;
        // src *= w, in a buffer; false when it might not fit.
        auto flush = [&]() {
            if (w == 1) return true;
            const mp_size_t n = src->n;
            if (n >= StackLimbs::kCap) return false;
            StackLimbs *dst = src == &scale ? spare : &prod_[src == &prod_[0] ? 0 : 1];
            mp_limb_t carry = 0;
            if (n > StackLimbs::kInlineLimbs) {
                carry = mpn_mul_1(dst->d, src->d, n, w);
            } else {
                for (mp_size_t i = 0; i < n; ++i) {
                    const unsigned __int128 t = static_cast<unsigned __int128>(src->d[i]) * w + carry;
                    dst->d[i] = static_cast<mp_limb_t>(t);
                    carry = static_cast<mp_limb_t>(t >> 64);
                }
            }
            dst->n = n;
            if (carry) dst->d[dst->n++] = carry;
            into(dst);
            w = 1;
            return true;
        };
        for (const bigint *f : {f1, f2, f3}) {
            if (!COEFF_IS_MPZ(*f)) {
                const uint64_t v = static_cast<uint64_t>(*f);
                const unsigned __int128 t = static_cast<unsigned __int128>(w) * v;
                if ((t >> 64) == 0) {
                    w = static_cast<uint64_t>(t);
                    continue;
                }
                if (!flush()) return false;
                w = v;
                continue;
            }
            const __mpz_struct *z = COEFF_TO_PTR(*f);
            const mp_size_t zn = z->_mp_size;
            if (src->n + zn > StackLimbs::kCap) return false;
            StackLimbs *dst = spare;
            if (src->n >= zn)
                mpn_mul(dst->d, src->d, src->n, z->_mp_d, zn);
            else
                mpn_mul(dst->d, z->_mp_d, zn, src->d, src->n);
            dst->n = src->n + zn;
            if (dst->d[dst->n - 1] == 0) --dst->n;
            into(dst);
        }
        if (!flush()) return false;
        return limbs_[negative].add(*src);
    }

    void add_big(bool negative, const bigint *scale, const bigint *f1, const bigint *f2,
                 const bigint *f3) {
        bigint_mul(t0_, scale, f1);
        bigint_mul(t1_, t0_, f2);
        bigint_mul(t0_, t1_, f3);
        bigint_add(acc_[negative], acc_[negative], t0_);
    }

    enum Stage { kWords, kLimbs, kBig };
    Stage stage_ = kWords;
    bigint *acc_[2];
    bigint *t0_, *t1_;
    unsigned __int128 word_[2] = {0, 0};
    StackLimbs limbs_[2], prod_[2];
};

// Small and medium symbols: every exponent vector in the lanes of H vector
// halves, 8 H primes, for factorials up to ondrel::lane_factorial_max(H).

constexpr int kLaneX = 64;  // the x values of the smallest lanes (tx <= 2 * 58)

// From tx - 2 to tx: every argument (... + tx) / 2 of the x-factors' triangles
// and of the three 6j sums moves up by one, each (... - tx) / 2 down by one.
ONDREL_ALWAYS_INLINE void next_x(Triangle (&t)[3]) {
    for (Triangle &u : t) {
        --u.n[0];
        ++u.n[1];
        ++u.n[2];
        ++u.n[3];
    }
}
ONDREL_ALWAYS_INLINE void next_x(Racah (&r)[3]) {
    // tx is the sixth argument of the first two sums, the fourth of the third.
    for (int i = 0; i < 2; ++i) {
        ++r[i].a2;
        ++r[i].a3;
        ++r[i].b2;
        ++r[i].b3;
    }
    ++r[2].a3;
    ++r[2].a4;
    ++r[2].b1;
    ++r[2].b3;
    for (Racah &u : r) {
        u.kmin = std::max({u.a1, u.a2, u.a3, u.a4});
        u.kmax = std::min({u.b1, u.b2, u.b3});
    }
}

// The largest factorial argument of the evaluation when the prefactor's and the
// x-factors' lie within the widest lanes (which bounds the x range), else a
// value beyond them.
int64_t largest_lane_factorial(const NineJ &j) {
    int64_t top = 0;
    for (int t = 0; t < 6; ++t) top = std::max(top, j.prefactor(t).n[3]);
    if (top > ondrel::kLaneTableMax) return top;
    for (int t = 0; t < 3; ++t) top = std::max(top, j.x_factor(t, arg(j.x_last)).n[3]);
    if (top > ondrel::kLaneTableMax) return top;
    Racah six[3] = {j.sum1(arg(j.x_first)), j.sum2(arg(j.x_first)), j.sum3(arg(j.x_first))};
    for (int64_t tx = j.x_first; tx <= j.x_last; tx += 2) {
        if (tx > j.x_first) next_x(six);
        for (const Racah &r : six)
            if (r.kmin <= r.kmax) top = std::max(top, r.top());
    }
    return top;
}

// Bit i set where lane i of v is above zero (above or below, for nonzero_lanes).
template <int H> uint64_t positive_lanes(const ondrel::LaneBlock<H> &v) {
#if defined(__SSE2__)
    uint64_t bits = 0;
    for (int i = 0; i < H; i += 2) {
        const __m128i lo = reinterpret_cast<__m128i>(v.h[i] > ondrel::LaneHalf{});
        const __m128i hi = reinterpret_cast<__m128i>(v.h[i + 1] > ondrel::LaneHalf{});
        bits |= static_cast<uint64_t>(_mm_movemask_epi8(_mm_packs_epi16(lo, hi))) << (8 * i);
    }
    return bits;
#else
    int16_t e[8 * H];
    __builtin_memcpy(e, &v, sizeof e);
    uint64_t bits = 0;
    for (int p = 0; p < 8 * H; ++p) bits |= static_cast<uint64_t>(e[p] > 0) << p;
    return bits;
#endif
}
template <int H> uint64_t nonzero_lanes(const ondrel::LaneBlock<H> &v) {
    return positive_lanes(v) | positive_lanes(ondrel::LaneBlock<H>{} - v);
}

// Takes every prime power p^e of the lanes with e > 0, the smallest prime first:
// inline in the small lanes' loops, which most symbols take, called elsewhere
// (inlined at every site, it made GCC's code for the 6j lanes slower).
template <int H>
ONDREL_ALWAYS_INLINE void take_positive_lanes_inline(ondrel::PrimePowerProduct &f,
                                                     const ondrel::LaneBlock<H> &v) {
    int16_t e[8 * H];
    __builtin_memcpy(e, &v, sizeof e);
    for (uint64_t bits = positive_lanes(v); bits != 0; bits &= bits - 1) {
        const int p = __builtin_ctzll(bits);
        f.take(p, e[p]);
    }
}
template <int H>
void take_positive_lanes_called(ondrel::PrimePowerProduct &f, const ondrel::LaneBlock<H> &v) {
    take_positive_lanes_inline(f, v);
}
template <int H>
ONDREL_ALWAYS_INLINE void take_positive_lanes(ondrel::PrimePowerProduct &f,
                                              const ondrel::LaneBlock<H> &v) {
    if constexpr (H != 2)
        take_positive_lanes_called(f, v);
    else
        take_positive_lanes_inline(f, v);
}

// The symbol evaluated with every factorial taken from the lane table, when all
// of them lie within `limit`: the lanes' bound and the thread's complete cache
// (so that no lookup could build an entry or stop).  False, with nothing of the
// record or the workspace changed but terms reservations that a later attempt
// repeats, otherwise.
template <int H>
bool ninej_in_lanes(const NineJ &j, ondrel_scratch *s, ondrel_exact *out, int limit) {
    using Block = ondrel::LaneBlock<H>;
    auto fact = [](int64_t n) { return ondrel::lane_block<H>(arg(n)); };
    // Each triad's last factorial is its largest; past the prefactor's, every tj
    // and tx is small.
    Triangle fixed[6];
    for (int t = 0; t < 6; ++t) {
        fixed[t] = j.prefactor(t);
        if (fixed[t].n[3] > limit) return false;
    }
    const int x_first = arg(j.x_first), x_last = arg(j.x_last);
    const int x_count = (x_last - x_first) / 2 + 1;
    if (H == 2 && x_count > kLaneX) return false;
    for (int t = 0; t < 3; ++t)
        if (j.x_factor(t, x_last).n[3] > limit) return false;
    Block pre = {};
    for (const Triangle &u : fixed) {
        pre += fact(u.n[0]);
        pre += fact(u.n[1]);
        pre += fact(u.n[2]);
        pre -= fact(u.n[3]);
    }

    bigint *even = ondrel::scratch_big(s, ondrel::kNinejEven);

    bigint *odd = ondrel::scratch_big(s, ondrel::kNinejOdd);

    bigint *term = ondrel::scratch_big(s, ondrel::kNinejTerm);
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
    // The largest w of the nonzero x-terms, and their number.
    Block wmax = {};
    int terms = 0;
    bool fits = true;
    int done = 0;
    Triangle xt[3] = {j.x_factor(0, x_first), j.x_factor(1, x_first), j.x_factor(2, x_first)};
    Racah six[3] = {j.sum1(x_first), j.sum2(x_first), j.sum3(x_first)};
    for (int x = 0; x < x_count && fits; ++x) {
        if (x > 0) {
            next_x(xt);
            next_x(six);
        }
        Kept &k = kept[x];
        k.mag[0] = k.mag[1] = k.mag[2] = 0;
        ++done;
        Block v = {};
        for (const Triangle &u : xt) {
            v -= fact(u.n[0]);
            v -= fact(u.n[1]);
            v -= fact(u.n[2]);
            v += fact(u.n[3]);
        }
        Block w = v;
        k.sign = 1;
        // An empty sum makes the x-term zero: the others still raise the common
        // denominator, but their values are not needed.  Nor are they once one
        // of them came out zero.
        bool live = six[0].kmin <= six[0].kmax && six[1].kmin <= six[1].kmax &&
                    six[2].kmin <= six[2].kmax;
        for (int i = 0; i < 3; ++i) {
            const Racah &r = six[i];
            if (r.kmin > r.kmax) {
                continue;  // mag stays 0, sign +1, L = 1
            }
            if (r.top() > limit) {
                fits = false;
                break;
            }
            ondrel::reserve_terms(s, r.kmax - r.kmin + 1, 0);
            // The largest denominator exponent of any term, per prime: where it is
            // negative every term has the prime to at least its negation, a factor
            // G common to all terms, which the sum leaves out (and the scale of the
            // x-term puts back).  L is that maximum or 0, and L t(k) / G = t(k) p^top.
            const auto [first, top] = ondrel::sixj_denominators<Block>(r, fact);
            v += ondrel::max(top, Block{});
            w += top;
            if (!live) continue;
            if (r.kmin == r.kmax) {
                // One term: L / G is its denominator over itself.
                k.mag[i] = 1;
                if (r.kmin & 1) k.sign = -k.sign;
                continue;
            }
            const Block rest = top - first;
            ondrel::PrimePowerProduct t0;
            take_positive_lanes(t0, rest);
            if constexpr (H == 2) {
                const bool in_word = t0.in_word();
                if (!in_word) t0.set(term);
                k.sign *= r.sum(in_word, t0.word(), term, even, odd, &k.mag[i]);
            } else {
                if (const ondrel::StackLimbs *t = t0.limbs()) {
                    k.sign *= r.sum(*t, term, even, odd, &k.mag[i]);
                } else {
                    t0.set(term);
                    k.sign *= r.sum(false, 0, term, even, odd, &k.mag[i]);
                }
            }
            live = !bigint_is_zero(&k.mag[i]);
        }
        // The common denominator follows L1 L2 L3 over the x-factor; the kept sums
        // lack G1 G2 G3, so the scale's exponents are lcm0 - w.
        k.w = w;
        lcm0 = ondrel::max(lcm0, v);
        if (live) {
            wmax = terms == 0 ? w : ondrel::max(wmax, w);
            ++terms;
        }
    }
    if (!fits) {
        for (int x = 0; x < done; ++x)
            for (bigint &b : kept[x].mag) bigint_free(&b);
        return false;
    }

    // The prime powers every nonzero x-term's scale holds, lcm0 - wmax, multiplied
    // into the sum once at the end instead of into each term: worth it from two
    // terms on.
    const Block scale_top = terms >= 2 ? wmax : lcm0;
    const Block common = lcm0 - scale_top;
    bigint *scale = ondrel::scratch_big(s, ondrel::kNinejScale);
    LaneXSums sums(ondrel::scratch_big(s, ondrel::kNinejXPos), ondrel::scratch_big(s, ondrel::kNinejXNeg),
                   ondrel::scratch_big(s, ondrel::kNinejXTerm0),
                   ondrel::scratch_big(s, ondrel::kNinejXTerm1));
    for (int x = 0; x < x_count; ++x) {
        Kept &k = kept[x];
        if (!bigint_is_zero(&k.mag[0]) && !bigint_is_zero(&k.mag[1]) &&
            !bigint_is_zero(&k.mag[2])) {
            const uint64_t weight = static_cast<uint64_t>(x_first + 2 * x) + 1;
            ondrel::PrimePowerProduct f;
            f.take_word(weight);
            take_positive_lanes(f, scale_top - k.w);
            if (f.in_word()) {
                sums.add(k.sign < 0, f.word(), &k.mag[0], &k.mag[1], &k.mag[2]);
            } else if (const ondrel::StackLimbs *limbs = f.limbs()) {
                sums.add(k.sign < 0, *limbs, &k.mag[0], &k.mag[1], &k.mag[2]);
            } else {
                f.set(scale);
                sums.add(k.sign < 0, scale, &k.mag[0], &k.mag[1], &k.mag[2]);
            }
        }
        for (bigint &b : k.mag) bigint_free(&b);
    }
    out->sum_sign = sums.finish(&out->sum);
    if (positive_lanes(common) != 0) {
        ondrel::PrimePowerProduct g;
        take_positive_lanes_called(g, common);
        uint64_t product;
        if (g.in_word() && !COEFF_IS_MPZ(out->sum) &&
            !__builtin_mul_overflow(static_cast<uint64_t>(out->sum), g.word(), &product) &&
            product <= static_cast<uint64_t>(COEFF_MAX))
            out->sum = static_cast<fmpz>(product);
        else {
            g.set(scale);
            bigint_mul(&out->sum, &out->sum, scale);
        }
    }
    bigint_set_u64(&out->num, 1);
    bigint_set_u64(&out->den, 1);
    bigint_set_u64(&out->root_num, 1);
    bigint_set_u64(&out->root_den, 1);
    // Beyond the last lane that either vector uses, both are zero.
    const uint64_t used = nonzero_lanes(pre) | nonzero_lanes(lcm0);
    const int n = used ? 64 - __builtin_clzll(used) : 0;
    if constexpr (H == 2) {
        ondrel::sqrt_rational_lanes(pre, lcm0, n, out);
    } else {
        int16_t pe[8 * H], le[8 * H];
        __builtin_memcpy(pe, &pre, sizeof pe);
        __builtin_memcpy(le, &lcm0, sizeof le);
        int32_t pre_exps[8 * H], lcm_exps[8 * H];
        for (int p = 0; p < n; ++p) {
            pre_exps[p] = pe[p];
            lcm_exps[p] = le[p];
        }
        ondrel::sqrt_rational_words(pre_exps, n, lcm_exps, n, out);
    }
    return true;
}

}  // namespace
