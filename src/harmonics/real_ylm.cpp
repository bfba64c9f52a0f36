// The matrix U of degree l with S(l,m) = sum over mu of U[mu][m] Y(l,mu): the
// real harmonics that the real Gaunt coefficient integrates.  Entry U[mu][m]
// is element (mu + l)(2l + 1) + (m + l) of the caller's array.  Each column has
// at most two non-zero entries, on the diagonal and on the anti-diagonal, so
// the fill is one zeroing pass and 4l + 1 stores.
#include <ondrel.h>

#include <bit>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

template <typename T> T inv_sqrt2();
template <> float inv_sqrt2<float>() {
    return std::bit_cast<float>(UINT32_C(0x3F3504F3));  // 0.70710677
}
template <> double inv_sqrt2<double>() {
    return std::bit_cast<double>(UINT64_C(0x3FE6A09E667F3BCD));  // 0.7071067811865476
}
template <> long double inv_sqrt2<long double>() { return 1.0L / sqrtl(2.0L); }

// Number of entries, (2l + 1)^2, or 0 when an array of that many entries of
// entry_size bytes cannot exist (its size would not fit ptrdiff_t): no caller
// can hold such an array, so nothing is written rather than a wrapped size.
size_t matrix_entries(int l, size_t entry_size) {
    const uint64_t side = 2 * static_cast<uint64_t>(l) + 1;  // below 2^32
    const uint64_t entries = side * side;                    // below 2^64
    if (entries > static_cast<uint64_t>(PTRDIFF_MAX) / entry_size) return 0;
    return static_cast<size_t>(entries);
}

// Calls store(diag, anti, m) for m = -l .. l, where diag is the index of U[m][m]
// and anti that of U[-m][m].
template <typename Store> void walk_columns(int l, Store &&store) {
    const size_t side = 2 * static_cast<size_t>(l) + 1;
    size_t diag = 0;
    size_t anti = 2 * static_cast<size_t>(l) * side;
    for (int64_t m = -l; m <= l; ++m) {
        store(diag, anti, m);
        diag += side + 1;
        anti -= 2 * static_cast<size_t>(l);
    }
}

template <typename T> void fill_matrix(int l, std::complex<T> *out) {
    if (l < 0 || out == nullptr) return;
    const size_t n = matrix_entries(l, sizeof *out);
    if (n == 0) return;
    // All-zero bytes are +0 in both parts; the padding of long double goes too.
    std::memset(static_cast<void *>(out), 0, n * sizeof *out);
    const T q = inv_sqrt2<T>();
    walk_columns(l, [&](size_t diag, size_t anti, int64_t m) {
        const bool odd = m % 2 != 0;
        if (m == 0) {
            out[diag].real(T(1));
        } else if (m > 0) {
            out[anti].real(q);
            out[diag].real(odd ? -q : q);
        } else {
            out[diag].imag(q);
            out[anti].imag(odd ? q : -q);
        }
    });
}

}  // namespace

extern "C" {

void ondrel_real_ylm_in_complex_ylm_f(int l, std::complex<float> *out) { fill_matrix(l, out); }

void ondrel_real_ylm_in_complex_ylm(int l, std::complex<double> *out) { fill_matrix(l, out); }

void ondrel_real_ylm_in_complex_ylm_l(int l, std::complex<long double> *out) {
    fill_matrix(l, out);
}

void ondrel_real_ylm_in_complex_ylm_mpfr(int l, mpfr_t *re, mpfr_t *im, mpfr_rnd_t rnd) {
    if (l < 0 || re == nullptr || im == nullptr) return;
    const size_t n = matrix_entries(l, sizeof(mpfr_t));
    if (n == 0) return;
    for (size_t i = 0; i < n; ++i) {
        mpfr_set_zero(re[i], 1);
        mpfr_set_zero(im[i], 1);
    }
    // 1/sqrt(2) is computed at the precision of the entry that receives it
    // first and then rounded into its partner, which may be narrower or wider.
    auto inv_sqrt2_into = [rnd](mpfr_ptr x) {
        mpfr_set_ui_2exp(x, 2, 0, rnd);
        mpfr_rec_sqrt(x, x, rnd);
    };
    walk_columns(l, [&](size_t diag, size_t anti, int64_t m) {
        const bool odd = m % 2 != 0;
        if (m == 0) {
            mpfr_set_ui_2exp(re[diag], 1, 0, rnd);
        } else if (m > 0) {
            inv_sqrt2_into(re[anti]);
            mpfr_set(re[diag], re[anti], rnd);
            if (odd) mpfr_neg(re[diag], re[diag], rnd);
        } else {
            inv_sqrt2_into(im[diag]);
            mpfr_set(im[anti], im[diag], rnd);
            if (!odd) mpfr_neg(im[anti], im[anti], rnd);
        }
    });
}

}  // extern "C"
