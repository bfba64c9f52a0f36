// The Fortran binding's argument check, through its C-visible symbols: for any
// double, to_tj is 2x rounded half away from zero (saturated beyond the 32-bit
// range, 0 for NaN) and is_half_int holds exactly when 2x is within 1.0e-9 of
// that integer inside the range.
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Module procedures of libondrel_f03: arguments by reference, default integer
// and logical results.
extern "C" int __ondrel_MOD_to_tj(const double *x);
extern "C" int __ondrel_MOD_is_half_int(const double *x);

namespace {

[[noreturn]] void fail(const char *what, double x) {
    std::fprintf(stderr, "fuzz invariant failed: %s for x = %a\n", what, x);
    std::abort();
}

double decode(const uint8_t *data, size_t size) {
    uint8_t b[10] = {};
    std::memcpy(b, data, size < sizeof b ? size : sizeof b);
    uint64_t bits;
    std::memcpy(&bits, b + 2, sizeof bits);
    double raw;
    std::memcpy(&raw, &bits, sizeof raw);
    const int64_t k = static_cast<int64_t>(bits % 8589934601ull) - 4294967300ll;  // 2x beyond both ends
    // Offsets at and around the tolerance, and well outside it.
    const double offsets[] = {0, 1e-12, -1e-12, 1e-9, -1e-9, std::nextafter(1e-9, 1.0),
                              -std::nextafter(1e-9, 1.0), 1e-6, 0.25, 0.5, -0.5, DBL_MIN};
    switch (b[0] % 4) {
    case 0: return raw;
    case 1: return static_cast<double>(k) / 2 + offsets[b[1] % 12];
    case 2: return std::ldexp(static_cast<double>(k % 64) + offsets[b[1] % 12], 30);
    default: return (static_cast<double>(b[1] % 41) - 20) / 2 + offsets[b[2] % 12] / 2;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const double x = decode(data, size);
    const int tj = __ondrel_MOD_to_tj(&x);
    const bool ok = __ondrel_MOD_is_half_int(&x) != 0;
    const double t = 2 * x;
    if (std::isnan(x)) {
        if (ok || tj != 0) fail("NaN is no half-integer and gives 0", x);
        return 0;
    }
    if (t >= 2147483647.5) {
        if (ok || tj != INT_MAX) fail("beyond the range: saturates, fails the check", x);
        return 0;
    }
    if (t <= -2147483648.5) {
        if (ok || tj != INT_MIN) fail("below the range: saturates, fails the check", x);
        return 0;
    }
    if (tj != std::lround(t)) fail("to_tj is 2x rounded half away from zero", x);
    if (ok != (std::fabs(t - tj) <= 1.0e-9)) fail("is_half_int within 1.0e-9 of to_tj", x);
    return 0;
}
