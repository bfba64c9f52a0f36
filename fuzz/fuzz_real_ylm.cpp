// Real-to-complex spherical-harmonic matrix: for any degree the four variants
// either write nothing (negative degree, null array) or overwrite every entry;
// the matrix is unitary, has one nonzero entry in column 0 and two in every
// other column, and the four precisions agree.
#include "fuzz_common.hpp"

#include <complex>
#include <vector>

namespace {

constexpr int kMaxDegree = 40;

int decode_degree(fuzz::Bytes &in) {
    const uint8_t sel = in.u8();
    if (sel < 240) return static_cast<int>(in.u8() % (kMaxDegree + 3)) - 2;  // -2 .. 40
    return static_cast<int>(in.u32()) | INT_MIN;  // some negative, INT_MIN among them
}

template <typename T> void check_variant(int l, void (*fill)(int, std::complex<T> *)) {
    const T nan = std::numeric_limits<T>::quiet_NaN();
    fill(l, nullptr);  // writes nothing, and does not fail
    if (l < 0) {
        std::complex<T> sentinel(nan, T(7));
        fill(l, &sentinel);
        FUZZ_CHECK(std::isnan(sentinel.real()) && sentinel.imag() == T(7));
        return;
    }
    const int dim = 2 * l + 1;
    std::vector<std::complex<T>> u(static_cast<size_t>(dim) * dim, std::complex<T>(nan, nan));
    fill(l, u.data());
    const T eps = std::numeric_limits<T>::epsilon();
    for (int m = 0; m < dim; ++m) {
        int nonzero = 0;
        for (int mu = 0; mu < dim; ++mu) {
            const std::complex<T> z = u[mu * dim + m];
            FUZZ_CHECK(std::isfinite(z.real()) && std::isfinite(z.imag()));
            nonzero += z != T(0);
        }
        FUZZ_CHECK(nonzero == (m == l ? 1 : 2));
        // Columns m and m' have inner product delta(m, m'); only m' = m and
        // m' = -m share rows.
        for (int m2 : {m, dim - 1 - m}) {
            std::complex<T> dot = 0;
            for (int mu = 0; mu < dim; ++mu) dot += std::conj(u[mu * dim + m]) * u[mu * dim + m2];
            const T expect = m2 == m ? T(1) : T(0);
            FUZZ_CHECK(std::abs(dot - expect) <= 4 * eps);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::Bytes in(data, size);
    const int l = decode_degree(in);
    check_variant<float>(l, ondrel_real_ylm_in_complex_ylm_f);
    check_variant<double>(l, ondrel_real_ylm_in_complex_ylm);
    check_variant<long double>(l, ondrel_real_ylm_in_complex_ylm_l);
    check_variant<float>(l, ondrel_real_ylm_in_complex_ylm_cr_f);
    check_variant<double>(l, ondrel_real_ylm_in_complex_ylm_cr);
    check_variant<long double>(l, ondrel_real_ylm_in_complex_ylm_cr_l);

    // MPFR: each entry at a precision of its own; nothing written for l < 0.
    const int dim = l < 0 ? 1 : 2 * l + 1;
    const size_t n = static_cast<size_t>(dim) * dim;
    std::vector<__mpfr_struct> re(n), im(n);
    for (size_t i = 0; i < n; ++i) {
        mpfr_init2(&re[i], 2 + in.u8());
        mpfr_init2(&im[i], 2 + in.u8());
        mpfr_set_nan(&re[i]);
        mpfr_set_nan(&im[i]);
    }
    auto *pre = reinterpret_cast<mpfr_t *>(re.data());
    auto *pim = reinterpret_cast<mpfr_t *>(im.data());
    ondrel_real_ylm_in_complex_ylm_mpfr(l, nullptr, pim, MPFR_RNDN);
    ondrel_real_ylm_in_complex_ylm_mpfr(l, pre, nullptr, MPFR_RNDN);
    ondrel_real_ylm_in_complex_ylm_mpfr(l, pre, pim, MPFR_RNDN);
    if (l < 0) {
        FUZZ_CHECK(mpfr_nan_p(&re[0]) && mpfr_nan_p(&im[0]));
    } else {
        std::vector<std::complex<double>> u(n);
        ondrel_real_ylm_in_complex_ylm(l, reinterpret_cast<std::complex<double> *>(u.data()));
        fuzz::Mpfr q(600), diff(600);  // beyond every entry's precision (at most 257)
        mpfr_sqrt_ui(q.get(), 2, MPFR_RNDN);
        mpfr_ui_div(q.get(), 1, q.get(), MPFR_RNDN);
        for (int m = 0; m < dim; ++m) {
            // Every entry is 1/sqrt(2) rounded once to nearest at its own precision
            // p, whatever its partner's: within half an ulp, 2^-(p+1), of it.
            for (int mu = 0; mu < dim; ++mu) {
                const size_t i = static_cast<size_t>(mu) * dim + m;
                for (int part = 0; part < 2; ++part) {
                    mpfr_srcptr x = part ? &im[i] : &re[i];
                    const double d = part ? u[i].imag() : u[i].real();
                    FUZZ_CHECK(mpfr_number_p(x));
                    if (d == 0) {
                        FUZZ_CHECK(mpfr_zero_p(x) && !mpfr_signbit(x));
                        continue;
                    }
                    FUZZ_CHECK((mpfr_sgn(x) > 0) == (d > 0));
                    if (d == 1) {
                        FUZZ_CHECK(mpfr_cmp_ui(x, 1) == 0);
                        continue;
                    }
                    mpfr_abs(diff.get(), x, MPFR_RNDN);
                    mpfr_sub(diff.get(), diff.get(), q.get(), MPFR_RNDN);
                    mpfr_mul_2si(diff.get(), diff.get(), mpfr_get_prec(x) + 1, MPFR_RNDN);
                    FUZZ_CHECK(mpfr_cmpabs_ui(diff.get(), 1) <= 0);
                }
            }
        }
    }
    for (size_t i = 0; i < n; ++i) {
        mpfr_clear(&re[i]);
        mpfr_clear(&im[i]);
    }
    return 0;
}
