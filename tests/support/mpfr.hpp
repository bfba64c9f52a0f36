// An MPFR variable owned by a test, and relative errors measured in MPFR.
#pragma once

#include <ondrel.h>

namespace support {

struct Mpfr {
    mpfr_t v;
    explicit Mpfr(mpfr_prec_t prec) { mpfr_init2(v, prec); }
    ~Mpfr() { mpfr_clear(v); }
    Mpfr(const Mpfr &) = delete;
    Mpfr &operator=(const Mpfr &) = delete;
};

// |got - want| / |want| in units of 2^-bits; want must be nonzero.
inline double relative_error_units(const mpfr_t got, const mpfr_t want, int bits) {
    Mpfr d(mpfr_get_prec(want) + 16);
    mpfr_sub(d.v, got, want, MPFR_RNDN);
    mpfr_div(d.v, d.v, want, MPFR_RNDN);
    mpfr_abs(d.v, d.v, MPFR_RNDN);
    mpfr_mul_2si(d.v, d.v, bits, MPFR_RNDN);
    return mpfr_get_d(d.v, MPFR_RNDN);
}

}  // namespace support
