// Wigner 9j symbol: any nine integers either evaluate or are documented as
// fatal; an evaluated symbol is finite, at most 1 in magnitude, the same in all
// four precisions, and keeps its symmetries exactly: transposition, and
// permutations of rows or of columns, an odd one multiplying by (-1)^S with S
// the sum of the nine momenta.
#include "fuzz_common.hpp"
#include "reference.hpp"

namespace {

constexpr int kPerm[6][3] = {{0, 1, 2}, {1, 2, 0}, {2, 0, 1}, {1, 0, 2}, {0, 2, 1}, {2, 1, 0}};

void exact9(const int (&t)[9], ondrel_exact *out) {
    wigner9j_exact(t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8], out);
}

// The reference 6j symbol as an MPFR number: its sign times the root of its square.
void six_j(mpfr_ptr out, int64_t a, int64_t b, int64_t c, int64_t d, int64_t e, int64_t f) {
    fuzz::Reference r;
    fuzz::reference_6j(r, a, b, c, d, e, f);
    if (r.sign == 0) {
        mpfr_set_zero(out, 1);
        return;
    }
    fuzz::Mpfr den(mpfr_get_prec(out));
    mpz_t z;
    mpz_init(z);
    fmpz_get_mpz(z, fmpq_numref(r.square.get()));
    mpfr_set_z(out, z, MPFR_RNDN);
    fmpz_get_mpz(z, fmpq_denref(r.square.get()));
    mpfr_set_z(den.get(), z, MPFR_RNDN);
    mpz_clear(z);
    mpfr_div(out, out, den.get(), MPFR_RNDN);
    mpfr_sqrt(out, out, MPFR_RNDN);
    if (r.sign < 0) mpfr_neg(out, out, MPFR_RNDN);
}

void check_six_j_sum(const int (&t)[9], mpfr_srcptr value) {
    const int64_t j1 = t[0], j2 = t[1], j3 = t[2], j4 = t[3], j5 = t[4], j6 = t[5], j7 = t[6],
                  j8 = t[7], j9 = t[8];
    auto dist = [](int64_t a, int64_t b) { return a > b ? a - b : b - a; };
    const int64_t lo = std::max({dist(j1, j9), dist(j4, j8), dist(j2, j6)});
    const int64_t hi = std::min({j1 + j9, j4 + j8, j2 + j6});
    fuzz::Mpfr sum(fuzz::kRefPrec + 40), scale(fuzz::kRefPrec), term(fuzz::kRefPrec + 40),
        six(fuzz::kRefPrec + 40);
    mpfr_set_zero(sum.get(), 1);
    mpfr_set_zero(scale.get(), 1);
    for (int64_t x = lo; x <= hi; x += 2) {
        six_j(term.get(), j1, j4, j7, j8, j9, x);
        six_j(six.get(), j2, j5, j8, j4, x, j6);
        mpfr_mul(term.get(), term.get(), six.get(), MPFR_RNDN);
        six_j(six.get(), j3, j6, j9, x, j1, j2);
        mpfr_mul(term.get(), term.get(), six.get(), MPFR_RNDN);
        mpfr_mul_ui(term.get(), term.get(), static_cast<unsigned long>(x + 1), MPFR_RNDN);
        if (x % 2) mpfr_neg(term.get(), term.get(), MPFR_RNDN);  // (-1)^2x
        mpfr_add(sum.get(), sum.get(), term.get(), MPFR_RNDN);
        mpfr_abs(term.get(), term.get(), MPFR_RNDN);
        mpfr_add(scale.get(), scale.get(), term.get(), MPFR_RNDN);
    }
    // Terms cancel: judge the difference against their size.
    mpfr_sub(sum.get(), sum.get(), value, MPFR_RNDN);
    mpfr_mul_2si(scale.get(), scale.get(), -(fuzz::kRefPrec - 20), MPFR_RNDN);
    FUZZ_CHECK(mpfr_cmpabs(sum.get(), scale.get()) <= 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::Bytes in(data, size);
    const uint8_t mode = in.u8();
    const uint8_t extra = in.u8();
    int t[9];
    fuzz::decode_ninej(in, mode & 1, t);

    const int mf = wigner9j_max_factorial(t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8]);
    if (!fuzz::factorials_in_range(mf)) return 0;
    // Within the bound the evaluation returns, and the exact check says so.
    FUZZ_CHECK(wigner9j_within_limits(t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8]) == 1);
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

    // The sum over x of (-1)^2x (2x+1) {j1 j4 j7; j8 j9 x} {j2 j5 j8; j4 x j6}
    // {j3 j6 j9; x j1 j2}, with 6j symbols from Racah's formula, while small.
    bool small = mf <= 120;
    for (int v : t) small = small && v >= 0 && v <= 240;
    if (small) check_six_j_sum(t, ref.get());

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
