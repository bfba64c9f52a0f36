// A FLINT integer owned by a test, for building inputs and reference values.
#pragma once

#include <ondrel.h>

#include <string>

namespace support {

// Owns one FLINT integer for the object's lifetime: constructors initialise it before setting it,
// copies duplicate the number, and the destructor clears it.
struct Z {
    fmpz_t v;
    Z() { fmpz_init(v); }
    explicit Z(long s) {
        fmpz_init(v);
        fmpz_set_si(v, s);
    }
    explicit Z(const char *decimal) {
        fmpz_init(v);
        fmpz_set_str(v, decimal, 10);
    }
    explicit Z(const fmpz *src) {
        fmpz_init(v);
        fmpz_set(v, src);
    }
    Z(const Z &o) {
        fmpz_init(v);
        fmpz_set(v, o.v);
    }
    Z &operator=(const Z &o) {
        // v is already initialised here, so it is overwritten without another fmpz_init, which
        // would leak a large value.
        fmpz_set(v, o.v);
        return *this;
    }
    ~Z() { fmpz_clear(v); }
    bigint *ptr() { return v; }
    std::string str() const {
        // Given a null buffer, FLINT allocates the string, so it goes back through flint_free once
        // copied.
        char *s = fmpz_get_str(nullptr, 10, v);
        std::string out(s);
        flint_free(s);
        return out;
    }
};

}  // namespace support
