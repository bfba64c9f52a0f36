// Racah W coefficient: W(a b c d; e f) is (-1)^(a+b+c+d) {a b e; d c f}, with
// the sign applied to the converted number, so every precision equals the
// signed 6j symbol bit for bit, zeros included.
#include "fuzz_common.hpp"

namespace {

template <typename T> bool same_bits(T a, T b) {
    // long double has six padding bytes; compare the ten that hold the value.
    constexpr size_t n = sizeof(T) == sizeof(long double) ? 10 : sizeof(T);
    return std::memcmp(&a, &b, n) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::Bytes in(data, size);
    const uint8_t mode = in.u8();
    const uint8_t extra = in.u8();
    int a = fuzz::decode_tj(in, 2000), b = fuzz::decode_tj(in, 2000), c = fuzz::decode_tj(in, 2000),
        d = fuzz::decode_tj(in, 2000), e = fuzz::decode_tj(in, 2000), f = fuzz::decode_tj(in, 2000);
    // Triads of W(a b c d; e f): (a b e), (c d e), (a c f), (b d f).
    if (mode & 1) {
        e = fuzz::triangle_pick(in, a, b, e);
        f = fuzz::triangle_pick(in, a, c, f);
        d = fuzz::triangle_pick(in, b, f, d);
    }

    const int mf = racah_w_max_factorial(a, b, c, d, e, f);
    FUZZ_CHECK(mf == wigner6j_max_factorial(a, b, e, d, c, f));
    if (!fuzz::factorials_in_range(mf)) {
        // Beyond the bound the exact check decides: where it says 1 the symbol
        // returns (a zero by a rule, or a largest factorial below the bound).
        if (racah_w_within_limits(a, b, c, d, e, f) == 1)
            FUZZ_CHECK(fuzz::at_most_one(racah_w(a, b, c, d, e, f)));
        return 0;
    }
    // Within the bound the evaluation returns, and the exact check says so.
    FUZZ_CHECK(racah_w_within_limits(a, b, c, d, e, f) == 1);
    fuzz::maybe_release(extra);

    fuzz::Mpfr ref;
    fuzz::check_precisions(
        in, ref.get(), [&] { return racah_w_f(a, b, c, d, e, f); },
        [&] { return racah_w(a, b, c, d, e, f); }, [&] { return racah_w_l(a, b, c, d, e, f); },
        [&](mpfr_ptr r, mpfr_rnd_t rnd) { racah_w_mpfr(r, a, b, c, d, e, f, rnd); }, true);
    FUZZ_CHECK(fuzz::at_most_one(ref.get()));

    const bool negate = fuzz::is_odd((fuzz::wide(a) + b + c + d) / 2);
    auto sign = [&](auto v) { return negate ? -v : v; };
    FUZZ_CHECK(same_bits(racah_w_f(a, b, c, d, e, f), sign(wigner6j_f(a, b, e, d, c, f))));
    FUZZ_CHECK(same_bits(racah_w(a, b, c, d, e, f), sign(wigner6j(a, b, e, d, c, f))));
    FUZZ_CHECK(same_bits(racah_w_l(a, b, c, d, e, f), sign(wigner6j_l(a, b, e, d, c, f))));
    fuzz::Mpfr six;
    wigner6j_mpfr(six.get(), a, b, e, d, c, f, MPFR_RNDN);
    if (negate) mpfr_neg(six.get(), six.get(), MPFR_RNDN);
    FUZZ_CHECK(mpfr_equal_p(ref.get(), six.get()));
    FUZZ_CHECK(mpfr_signbit(ref.get()) == mpfr_signbit(six.get()));
    return 0;
}
