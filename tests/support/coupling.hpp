// Selection rules written out for the tests, from doubled momenta.
#pragma once

#include <cstdlib>

namespace support {

// Three doubled momenta that couple: non-negative, an integer sum, and the
// triangle inequality.
inline bool triangle(int a, int b, int c) {
    return a >= 0 && b >= 0 && c >= 0 && (a + b + c) % 2 == 0 && c <= a + b && c >= std::abs(a - b);
}

}  // namespace support
