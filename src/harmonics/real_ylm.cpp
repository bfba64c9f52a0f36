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
#include <limits>

namespace {

// 1/sqrt(2) rounded to the nearest value of each type.  The float and double
// constants are also those of the plain forms; the plain long double form keeps
// 1/sqrtl(2.0L), two roundings that land one ulp above the nearest value.
template <typename T> T nearest_inv_sqrt2();
template <> float nearest_inv_sqrt2<float>() {
    return std::bit_cast<float>(UINT32_C(0x3F3504F3));  // 0.70710677
}
template <> double nearest_inv_sqrt2<double>() {
    return std::bit_cast<double>(UINT64_C(0x3FE6A09E667F3BCD));  // 0.7071067811865476
}
template <> long double nearest_inv_sqrt2<long double>() {
    static_assert(std::numeric_limits<long double>::digits == 64, "x86 80-bit long double");
    return 0xb.504f333f9de6484p-4L;  // 0.70710678118654752438
}

template <typename T> T inv_sqrt2() { return nearest_inv_sqrt2<T>(); }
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

template <typename T> void fill_matrix(int l, std::complex<T> *out, T q) {
    if (l < 0 || out == nullptr) return;
    const size_t n = matrix_entries(l, sizeof *out);
    if (n == 0) return;
    // All-zero bytes are +0 in both parts; the padding of long double goes too.
    std::memset(static_cast<void *>(out), 0, n * sizeof *out);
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

// Sets x to +1/sqrt(2) or -1/sqrt(2) rounded once to x's precision in rnd.  A
// negative entry is the positive one rounded in the mirrored mode and negated,
// which is exact; RNDN, RNDZ, RNDA (and RNDF) are their own mirrors.
void signed_inv_sqrt2(mpfr_ptr x, bool negative, mpfr_rnd_t rnd) {
    if (negative) {
        if (rnd == MPFR_RNDU)
            rnd = MPFR_RNDD;
        else if (rnd == MPFR_RNDD)
            rnd = MPFR_RNDU;
    }
    mpfr_set_ui_2exp(x, 2, 0, MPFR_RNDN);  // exact at every precision
    mpfr_rec_sqrt(x, x, rnd);
    if (negative) mpfr_neg(x, x, MPFR_RNDN);
}

}  // namespace

extern "C" {

void ondrel_real_ylm_in_complex_ylm_f(int l, std::complex<float> *out) {
    fill_matrix(l, out, inv_sqrt2<float>());
}

void ondrel_real_ylm_in_complex_ylm(int l, std::complex<double> *out) {
    fill_matrix(l, out, inv_sqrt2<double>());
}

void ondrel_real_ylm_in_complex_ylm_l(int l, std::complex<long double> *out) {
    fill_matrix(l, out, inv_sqrt2<long double>());
}

void ondrel_real_ylm_in_complex_ylm_cr_f(int l, std::complex<float> *out) {
    fill_matrix(l, out, nearest_inv_sqrt2<float>());
}

void ondrel_real_ylm_in_complex_ylm_cr(int l, std::complex<double> *out) {
    fill_matrix(l, out, nearest_inv_sqrt2<double>());
}

void ondrel_real_ylm_in_complex_ylm_cr_l(int l, std::complex<long double> *out) {
    fill_matrix(l, out, nearest_inv_sqrt2<long double>());
}

// Every entry is rounded once, on its own, to its own precision: 0 and 1 are
// exact, and each +-1/sqrt(2) is computed where it is stored, never copied from
// its partner in the column (which may have another precision).
void ondrel_real_ylm_in_complex_ylm_mpfr(int l, mpfr_t *re, mpfr_t *im, mpfr_rnd_t rnd) {
    if (l < 0 || re == nullptr || im == nullptr) return;
    const size_t n = matrix_entries(l, sizeof(mpfr_t));
    if (n == 0) return;
    for (size_t i = 0; i < n; ++i) {
        mpfr_set_zero(re[i], 1);
        mpfr_set_zero(im[i], 1);
    }
    walk_columns(l, [&](size_t diag, size_t anti, int64_t m) {
        const bool odd = m % 2 != 0;
        if (m == 0) {
            mpfr_set_ui_2exp(re[diag], 1, 0, rnd);
        } else if (m > 0) {
            signed_inv_sqrt2(re[anti], false, rnd);
            signed_inv_sqrt2(re[diag], odd, rnd);
        } else {
            signed_inv_sqrt2(im[diag], false, rnd);
            signed_inv_sqrt2(im[anti], !odd, rnd);
        }
    });
}

}  // extern "C"
