// The entry frame of the evaluators that take the workspace with its exponent
// vectors perhaps not cleared yet (the 3j, 6j and 9j: their lanes use only its big
// integers, their other paths call ondrel::workspace_vectors_ready first): the
// frame of entry.hpp on ondrel::scratch_acquire_uncleared.
#pragma once

#include "entry.hpp"
#include "internal.hpp"

namespace ondrel {

// evaluate_as on the uncleared workspace.
template <typename T, typename Evaluate> inline T evaluate_as_uncleared(Evaluate &&evaluate) {
    ondrel_scratch *s = scratch_acquire_uncleared();
    evaluate(&s->exact);
    if (s->exact.is_zero) return T(0);
    return exact_to<T>(&s->exact);
}

// evaluate_cr on the uncleared workspace.
template <typename T, typename Evaluate> inline T evaluate_cr_uncleared(Evaluate &&evaluate) {
    ondrel_scratch *s = scratch_acquire_uncleared();
    evaluate(&s->exact);
    return exact_to_cr<T>(&s->exact);
}

}  // namespace ondrel
