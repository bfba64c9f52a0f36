// Shared pieces of the fuzz targets: decoding bytes into two-j arguments, the
// skip rule for arguments the library documents as fatal, and the invariants
// every family must keep (finite values, agreement of the four precisions,
// exact equality of exact records).
#pragma once

#include <ondrel.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <type_traits>

namespace fuzz {

// A failed invariant is a finding: say which, and abort so that libFuzzer keeps the input.
[[noreturn]] inline void fail(const char *what, const char *file, int line) {
    std::fprintf(stderr, "fuzz invariant failed at %s:%d: %s\n", file, line, what);
    std::abort();
}
#define FUZZ_CHECK(cond)                                   \
    do {                                                   \
        if (!(cond)) ::fuzz::fail(#cond, __FILE__, __LINE__); \
    } while (0)

// Reads the input front to back; past the end every read gives 0, so any byte
// string decodes to some argument list.
class Bytes {
public:
    Bytes(const uint8_t *data, size_t size) : p_(data), end_(data + size) {}
    uint8_t u8() { return p_ < end_ ? *p_++ : 0; }
    uint16_t u16() { return static_cast<uint16_t>(u8() | (u8() << 8)); }
    uint32_t u32() { return static_cast<uint32_t>(u16()) | (static_cast<uint32_t>(u16()) << 16); }
    bool empty() const { return p_ >= end_; }

private:
    const uint8_t *p_;
    const uint8_t *end_;
};

// Values at the edges of what the library accepts or can sum without overflow.
inline constexpr int kEdges[] = {
    0, 1, -1, 2, -2, 3,
    20018, 20019, 20020, 20021, 20022, 20040, 40038, 40039, 40040, 40041, 40042,
    INT_MAX, INT_MIN, INT_MAX - 1, INT_MIN + 1, INT_MAX / 2, INT_MIN / 2, INT_MAX / 3,
    1 << 30, -(1 << 30), 65535, 65536, -65536,
};

// One two-j argument.  Most are small, so that most inputs pass the selection
// rules and evaluate quickly; some are medium, bounded by `medium`; a few are
// edge values or raw 32-bit words.
inline int decode_tj(Bytes &in, int medium) {
    const uint8_t sel = in.u8();
    if (sel < 168) return static_cast<int>(in.u8() % 45) - 4;                // -4 .. 40
    if (sel < 224) return static_cast<int>(in.u16() % (medium + 9)) - 8;     // -8 .. medium
    if (sel < 244) return kEdges[in.u8() % (sizeof kEdges / sizeof kEdges[0])];
    return static_cast<int>(in.u32());
}

// A third momentum that closes a triangle with a and b (right parity, within
// |a - b| .. a + b) when a and b allow one, so that coverage reaches the sums.
inline int triangle_pick(Bytes &in, int a, int b, int fallback) {
    if (a < 0 || b < 0 || a > 100000 || b > 100000) return fallback;
    const int lo = std::abs(a - b), hi = a + b;
    return lo + 2 * static_cast<int>(in.u16() % ((hi - lo) / 2 + 1));
}

// The nine two-j arguments of a 9j symbol, row by row.  The 9j sum is the costliest
// evaluation, so the medium range stays small; when `close` is set, the row triads
// and the first two column triads are closed where the bytes allow.
inline void decode_ninej(Bytes &in, bool close, int t[9]) {
    for (int k = 0; k < 9; ++k) t[k] = decode_tj(in, 120);
    if (!close) return;
    t[2] = triangle_pick(in, t[0], t[1], t[2]);
    t[5] = triangle_pick(in, t[3], t[4], t[5]);
    t[6] = triangle_pick(in, t[0], t[3], t[6]);
    t[7] = triangle_pick(in, t[1], t[4], t[7]);
    t[8] = triangle_pick(in, t[6], t[7], t[8]);
}

// A projection of momentum tj (|tm| <= tj, same parity) when tj allows one.
inline int projection_pick(Bytes &in, int tj, int fallback) {
    if (tj < 0 || tj > 100000) return fallback;
    return tj - 2 * static_cast<int>(in.u16() % (tj + 1));
}

inline int64_t wide(int v) { return v; }
inline int clamp_int(int64_t v) {
    return static_cast<int>(std::clamp<int64_t>(v, INT_MIN, INT_MAX));
}
inline bool is_odd(int64_t v) { return (v & 1) != 0; }
inline bool is_positive_zero(double v) { return v == 0 && !std::signbit(v); }

// Within the factorial table, so that the library evaluates instead of stopping.
inline bool factorials_in_range(int max_factorial) {
    return max_factorial <= ondrel_max_factorial_arg();
}

// The six orders of three things, for the permutation symmetries.
inline constexpr int kPerm[6][3] = {{0, 1, 2}, {1, 2, 0}, {2, 0, 1}, {1, 0, 2}, {0, 2, 1}, {2, 1, 0}};

// ---------------------------------------------------------------------------
// Agreement of the four precisions with a reference
// ---------------------------------------------------------------------------

// Reference precision: far above long double, so its own error is negligible.
inline constexpr mpfr_prec_t kRefPrec = 160;
// Ulps of its own type that a converted value may stray from the exact value:
// each conversion rounds a handful of mantissas and operations, a few more for
// the families that divide by sqrt(pi) or scale by 1/sqrt(2).
inline constexpr double kUlps = 16;

class Mpfr {
public:
    explicit Mpfr(mpfr_prec_t prec = kRefPrec) { mpfr_init2(v_, prec); }
    ~Mpfr() { mpfr_clear(v_); }
    Mpfr(const Mpfr &) = delete;
    Mpfr &operator=(const Mpfr &) = delete;
    mpfr_ptr get() { return v_; }
    mpfr_srcptr get() const { return v_; }

private:
    mpfr_t v_;
};

template <typename T> struct Format;
template <> struct Format<float> {
    static constexpr int digits = 24, min_exp = -125;
    static void set(mpfr_ptr r, float x) { mpfr_set_flt(r, x, MPFR_RNDN); }
};
template <> struct Format<double> {
    static constexpr int digits = 53, min_exp = -1021;
    static void set(mpfr_ptr r, double x) { mpfr_set_d(r, x, MPFR_RNDN); }
};
template <> struct Format<long double> {
    static constexpr int digits = 64, min_exp = -16381;
    static void set(mpfr_ptr r, long double x) { mpfr_set_ld(r, x, MPFR_RNDN); }
};

// |x - ref| <= kUlps ulp_T(ref), where the ulp stops shrinking at T's smallest
// subnormal step so that a value that underflows in T is judged absolutely.
// A zero reference demands an exact zero: vanishing coefficients are exact.
template <typename T> bool agrees(T x, mpfr_srcptr ref) {
    if (!std::isfinite(x)) return false;
    if (mpfr_zero_p(ref)) return x == 0;
    Mpfr diff(kRefPrec + 80), bound(64);
    Format<T>::set(diff.get(), x);
    mpfr_sub(diff.get(), diff.get(), ref, MPFR_RNDN);
    mpfr_abs(diff.get(), diff.get(), MPFR_RNDN);
    // ref = m 2^e with 1/2 <= |m| < 1, so one ulp of T at ref is 2^(e - digits).
    const long e = std::max<long>(mpfr_get_exp(ref), Format<T>::min_exp);
    mpfr_set_d(bound.get(), kUlps, MPFR_RNDN);
    mpfr_mul_2si(bound.get(), bound.get(), e - Format<T>::digits, MPFR_RNDN);
    return mpfr_lessequal_p(diff.get(), bound.get());
}

// The MPFR result at the reference precision against an independent value of
// the same quantity, relative to 2^-(kRefPrec - 16).
inline bool close(mpfr_srcptr a, mpfr_srcptr b) {
    if (mpfr_zero_p(a) || mpfr_zero_p(b)) return mpfr_zero_p(a) && mpfr_zero_p(b);
    Mpfr diff(kRefPrec + 80), scale(kRefPrec);
    mpfr_sub(diff.get(), a, b, MPFR_RNDN);
    mpfr_abs(diff.get(), diff.get(), MPFR_RNDN);
    mpfr_abs(scale.get(), a, MPFR_RNDN);
    mpfr_mul_2si(scale.get(), scale.get(), -(kRefPrec - 16), MPFR_RNDN);
    return mpfr_lessequal_p(diff.get(), scale.get());
}

// |x| <= 1, with room for the conversion's own rounding of an exact 1.
template <typename T>
    requires std::is_floating_point_v<T>
bool at_most_one(T x) {
    return std::fabs(x) <= T(1) + T(8) * std::numeric_limits<T>::epsilon();
}
inline bool at_most_one(mpfr_srcptr x) {
    Mpfr bound(kRefPrec);
    mpfr_set_ui(bound.get(), 1, MPFR_RNDN);
    mpfr_nextabove(bound.get());
    mpfr_nextabove(bound.get());
    return mpfr_cmpabs(x, bound.get()) <= 0;
}

// Checks one family's four precisions against the MPFR result at kRefPrec,
// which it returns in ref.  Every value must be finite, and a vanishing one +0
// unless the family applies a sign after the conversion (Racah W).  m(rop, rnd)
// is the MPFR entry point; it is also run at a precision and in a rounding
// mode that the input chooses, and must land within a few units of that
// precision of the reference, with its sign.
template <typename F, typename D, typename L, typename M>
void check_precisions(Bytes &in, mpfr_ptr ref, F f, D d, L l, M m, bool signed_zero = false) {
    m(ref, MPFR_RNDN);
    FUZZ_CHECK(mpfr_number_p(ref));
    const float vf = f();
    const double vd = d();
    const long double vl = l();
    FUZZ_CHECK(agrees(vf, ref));
    FUZZ_CHECK(agrees(vd, ref));
    FUZZ_CHECK(agrees(vl, ref));
    if (mpfr_zero_p(ref) && !signed_zero) {
        FUZZ_CHECK(!mpfr_signbit(ref));
        FUZZ_CHECK(!std::signbit(vf) && !std::signbit(vd) && !std::signbit(vl));
    }
    // The workspace is reused between calls: a repeated call gives the same bits.
    const double again = d();
    FUZZ_CHECK(std::memcmp(&again, &vd, sizeof vd) == 0);

    static constexpr mpfr_rnd_t kModes[] = {MPFR_RNDN, MPFR_RNDZ, MPFR_RNDU, MPFR_RNDD, MPFR_RNDA};
    // Well below the reference's precision, so that its own error does not count.
    const mpfr_prec_t prec = 2 + in.u8() % (kRefPrec - 32);
    const mpfr_rnd_t rnd = kModes[in.u8() % 5];
    Mpfr low(prec);
    m(low.get(), rnd);
    if (mpfr_zero_p(ref)) {
        FUZZ_CHECK(mpfr_zero_p(low.get()) && (signed_zero || !mpfr_signbit(low.get())));
        return;
    }
    FUZZ_CHECK(mpfr_number_p(low.get()) && mpfr_sgn(low.get()) == mpfr_sgn(ref));
    Mpfr diff(kRefPrec + 300), bound(64);
    mpfr_sub(diff.get(), low.get(), ref, MPFR_RNDN);
    mpfr_abs(diff.get(), diff.get(), MPFR_RNDN);
    mpfr_set_d(bound.get(), kUlps, MPFR_RNDN);
    mpfr_mul_2si(bound.get(), bound.get(), mpfr_get_exp(ref) - prec, MPFR_RNDN);
    FUZZ_CHECK(mpfr_lessequal_p(diff.get(), bound.get()));
}

// ---------------------------------------------------------------------------
// Exact records
// ---------------------------------------------------------------------------

class Exact {
public:
    Exact() { ondrel_exact_init(&e_); }
    ~Exact() { ondrel_exact_free(&e_); }
    Exact(const Exact &) = delete;
    Exact &operator=(const Exact &) = delete;
    ondrel_exact *get() { return &e_; }
    const ondrel_exact *get() const { return &e_; }

private:
    ondrel_exact e_;
};

class Fmpz {
public:
    Fmpz() { fmpz_init(v_); }
    ~Fmpz() { fmpz_clear(v_); }
    Fmpz(const Fmpz &) = delete;
    Fmpz &operator=(const Fmpz &) = delete;
    fmpz *get() { return v_; }

private:
    fmpz_t v_;
};

inline bool exact_is_zero(const ondrel_exact *e) {
    return e->is_zero || fmpz_is_zero(&e->sum) || fmpz_is_zero(&e->num);
}

// The sign of the value, -1, 0 or +1.
inline int exact_sign(const ondrel_exact *e) {
    if (exact_is_zero(e)) return 0;
    return e->phase * e->sum_sign * fmpz_sgn(&e->num) * fmpz_sgn(&e->den) > 0 ? 1 : -1;
}

// value^2 = a / b with a = (sum num)^2 root_num and b = den^2 root_den.
inline void exact_square(const ondrel_exact *e, fmpz *a, fmpz *b) {
    fmpz_mul(a, &e->sum, &e->num);
    fmpz_mul(a, a, a);
    fmpz_mul(a, a, &e->root_num);
    fmpz_mul(b, &e->den, &e->den);
    fmpz_mul(b, b, &e->root_den);
}

// A well-formed record: positive denominators and root parts, unit signs.
inline bool exact_well_formed(const ondrel_exact *e) {
    if (exact_is_zero(e)) return true;
    return (e->phase == 1 || e->phase == -1) && (e->sum_sign == 1 || e->sum_sign == -1) &&
           fmpz_sgn(&e->sum) > 0 && fmpz_sgn(&e->num) > 0 && fmpz_sgn(&e->den) > 0 &&
           fmpz_sgn(&e->root_num) > 0 && fmpz_sgn(&e->root_den) > 0;
}

// Whether x and sign * y are the same real number, compared exactly.
inline bool exact_equal(const ondrel_exact *x, const ondrel_exact *y, int sign) {
    const int sx = exact_sign(x), sy = sign * exact_sign(y);
    if (sx != sy) return false;
    if (sx == 0) return true;
    Fmpz ax, bx, ay, by, l, r;
    exact_square(x, ax.get(), bx.get());
    exact_square(y, ay.get(), by.get());
    fmpz_mul(l.get(), ax.get(), by.get());
    fmpz_mul(r.get(), ay.get(), bx.get());
    return fmpz_equal(l.get(), r.get());
}

// |value| <= 1, exactly.
inline bool exact_at_most_one(const ondrel_exact *e) {
    if (exact_is_zero(e)) return true;
    Fmpz a, b;
    exact_square(e, a.get(), b.get());
    return fmpz_cmp(a.get(), b.get()) <= 0;
}

// Between inputs the fuzzer sometimes drops the thread's working memory, so
// that fresh and reused workspaces and caches are both exercised.
inline void maybe_release(uint8_t how) {
    switch (how & 7) {
    case 1: ondrel_scratch_release(); break;
    case 2: ondrel_thread_cleanup(); break;
    case 3: ondrel_factorial_cache_release(); break;
    default: break;
    }
}

}  // namespace fuzz
