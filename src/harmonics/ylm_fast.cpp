#include "ylm_fast.hpp"

namespace ondrel::harmonics {

bool fast_parts(int, int, double, double, Part *, double **) { return false; }

}  // namespace ondrel::harmonics
