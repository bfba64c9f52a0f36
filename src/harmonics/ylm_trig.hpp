// The harmonics' names for the shared double-double sin and cos (wide_trig.hpp).
#pragma once

#include "wide_trig.hpp"

namespace ondrel::harmonics {

using wide_trig::kMulRel;
using wide_trig::kU2;
using wide_trig::mul;
using wide_trig::sin_cos;
using wide_trig::SinCos;

}  // namespace ondrel::harmonics
