// Broadcast operands walked in pieces of the flat C-order index of the result, so that any
// range of elements (one thread's piece) can be visited without NumPy's iterator.
#ifndef ONDREL_PY_STRIDED_HPP
#define ONDREL_PY_STRIDED_HPP

#include "numpy_api.hpp"

#include <algorithm>
#include <cstdint>

namespace ondrel_py {

constexpr int kMaxOperands = 10;  // nine arguments and the result

struct Strided {
    int nops = 0;  // the inputs, then the result
    int ndim = 0;
    npy_intp shape[NPY_MAXDIMS] = {};
    char *base[kMaxOperands] = {};
    npy_intp strides[kMaxOperands][NPY_MAXDIMS] = {};
    int64_t size = 1;
};

// Operands of a result array `out` and input arrays that broadcast to its shape (each
// input's dimensions aligned on the right, stride 0 along the ones it repeats); adjacent
// dimensions that every operand steps through alike are merged.  False, with a Python
// exception, when an input does not broadcast to out's shape.
bool strided_operands(PyObject *inputs, PyArrayObject *out, Strided &s);

// The operands' addresses at the flat index i.
inline void pointers_at(const Strided &s, int64_t i, char **p) {
    for (int k = 0; k < s.nops; ++k) p[k] = s.base[k];
    for (int d = s.ndim - 1; d >= 0; --d) {
        const npy_intp at = static_cast<npy_intp>(i % s.shape[d]);
        i /= s.shape[d];
        for (int k = 0; k < s.nops; ++k) p[k] += at * s.strides[k][d];
    }
}

// Calls row(p, step, count, first) for consecutive runs of [begin, end) along the last
// dimension: p the operands' addresses at flat index `first`, step their strides along it.
// Stops early when row returns false; returns false then.
template <typename Row> bool visit(const Strided &s, int64_t begin, int64_t end, Row &&row) {
    if (begin >= end) return true;
    char *p[kMaxOperands];
    pointers_at(s, begin, p);
    if (s.ndim == 0) return row(p, s.strides[0], 1, begin);  // one element
    const int last = s.ndim - 1;
    npy_intp step[kMaxOperands];
    for (int k = 0; k < s.nops; ++k) step[k] = s.strides[k][last];
    npy_intp idx[NPY_MAXDIMS];
    int64_t rest = begin;
    for (int d = last; d >= 0; --d) {
        idx[d] = static_cast<npy_intp>(rest % s.shape[d]);
        rest /= s.shape[d];
    }
    int64_t at = begin;
    while (at < end) {
        const npy_intp count =
            static_cast<npy_intp>(std::min<int64_t>(s.shape[last] - idx[last], end - at));
        if (!row(p, step, count, at)) return false;
        at += count;
        if (at >= end) break;
        // To the start of the next row: carry through the outer dimensions.
        for (int k = 0; k < s.nops; ++k) p[k] -= idx[last] * step[k];
        idx[last] = 0;
        for (int d = last - 1; d >= 0; --d) {
            for (int k = 0; k < s.nops; ++k) p[k] += s.strides[k][d];
            if (++idx[d] < s.shape[d]) break;
            for (int k = 0; k < s.nops; ++k) p[k] -= s.shape[d] * s.strides[k][d];
            idx[d] = 0;
        }
    }
    return true;
}

}  // namespace ondrel_py

#endif
