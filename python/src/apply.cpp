// The numeric array calls: every element of broadcast two-j int32 arguments (and angles)
// into a result array, split over the pool's threads by pieces of the result's flat index,
// with the limits checked first, the threads planned to the memory, and a signal between
// elements ending the call.
#include "extension.hpp"

#include "numpy_api.hpp"

#include "pool.hpp"
#include "strided.hpp"

#include <algorithm>
#include <cfenv>
#include <climits>
#include <limits>
#include <vector>

namespace ondrel_py {

bool strided_operands(PyObject *inputs, PyArrayObject *out, Strided &s) {
    if (!PyTuple_Check(inputs) || PyTuple_GET_SIZE(inputs) + 1 > kMaxOperands) {
        PyErr_SetString(PyExc_TypeError, "inputs must be a tuple of at most nine arrays");
        return false;
    }
    const int nin = static_cast<int>(PyTuple_GET_SIZE(inputs));
    s = Strided{};
    s.nops = nin + 1;
    s.ndim = PyArray_NDIM(out);
    for (int d = 0; d < s.ndim; ++d) {
        s.shape[d] = PyArray_DIM(out, d);
        s.size *= s.shape[d];
        s.strides[nin][d] = PyArray_STRIDE(out, d);
    }
    s.base[nin] = static_cast<char *>(PyArray_DATA(out));
    for (int k = 0; k < nin; ++k) {
        PyObject *x = PyTuple_GET_ITEM(inputs, k);
        if (!PyArray_Check(x)) {
            PyErr_SetString(PyExc_TypeError, "inputs must be arrays");
            return false;
        }
        PyArrayObject *a = reinterpret_cast<PyArrayObject *>(x);
        const int nd = PyArray_NDIM(a);
        if (nd > s.ndim) {
            PyErr_SetString(PyExc_ValueError, "an input has more dimensions than the result");
            return false;
        }
        s.base[k] = static_cast<char *>(PyArray_DATA(a));
        for (int d = 0; d < s.ndim; ++d) {
            const int ad = d - (s.ndim - nd);
            if (ad < 0) continue;  // stride 0: repeated
            const npy_intp len = PyArray_DIM(a, ad);
            if (len == s.shape[d]) {
                s.strides[k][d] = PyArray_STRIDE(a, ad);
            } else if (len != 1) {
                PyErr_SetString(PyExc_ValueError, "an input does not broadcast to the result");
                return false;
            }
        }
    }
    if (s.size == 0) return true;
    // Drop dimensions of length one, then merge d into d + 1 where every operand's step
    // along d is the whole length of d + 1.
    int nd = 0;
    for (int d = 0; d < s.ndim; ++d) {
        if (s.shape[d] == 1) continue;
        s.shape[nd] = s.shape[d];
        for (int k = 0; k < s.nops; ++k) s.strides[k][nd] = s.strides[k][d];
        ++nd;
    }
    s.ndim = nd;
    int merged = 0;
    for (int d = 0; d < s.ndim; ++d) {
        if (merged > 0) {
            const int prev = merged - 1;
            bool ok = true;
            for (int k = 0; k < s.nops && ok; ++k)
                ok = s.strides[k][prev] == s.strides[k][d] * s.shape[d];
            if (ok) {
                s.shape[prev] *= s.shape[d];
                for (int k = 0; k < s.nops; ++k) s.strides[k][prev] = s.strides[k][d];
                continue;
            }
        }
        s.shape[merged] = s.shape[d];
        for (int k = 0; k < s.nops; ++k) s.strides[k][merged] = s.strides[k][d];
        ++merged;
    }
    s.ndim = merged;
    return true;
}

namespace {

int read_int(const char *p) { return *reinterpret_cast<const npy_int32 *>(p); }

// One element of each kind: from the two-j integers a (and the angle operands at p[nint..])
// into the result at p[nops - 1].
template <typename T> struct FamilyElement {
    T (*fn)(const int *);
    void operator()(const int *a, char *const *, char *out) const {
        *reinterpret_cast<T *>(out) = fn(a);
    }
};

template <typename T> struct SmallDElement {
    void operator()(const int *a, char *const *p, char *out) const {
        const T beta = *reinterpret_cast<const T *>(p[3]);
        if constexpr (std::is_same_v<T, float>)
            *reinterpret_cast<float *>(out) = wigner_small_d_cr_f(a[0], a[1], a[2], beta);
        else
            *reinterpret_cast<double *>(out) = wigner_small_d_cr(a[0], a[1], a[2], beta);
    }
};

// NumPy's complex128 is two adjacent doubles, real part first.
struct DElement {
    void operator()(const int *a, char *const *p, char *out) const {
        double *z = reinterpret_cast<double *>(out);
        wigner_D_cr(a[0], a[1], a[2], *reinterpret_cast<const double *>(p[3]),
                    *reinterpret_cast<const double *>(p[4]),
                    *reinterpret_cast<const double *>(p[5]), &z[0], &z[1]);
    }
};

// What a call ends with besides its values.
struct Outcome {
    std::atomic<int64_t> first_bad{INT64_MAX};  // flat index of the first element beyond the limits
    bool no_memory = false;
};

void note_bad(Outcome &o, int64_t i) {
    int64_t seen = o.first_bad.load(std::memory_order_relaxed);
    while (i < seen && !o.first_bad.compare_exchange_weak(seen, i, std::memory_order_relaxed)) {
    }
}

// Every element of s: NINT two-j integers checked against `limits` and evaluated by elem,
// with NANG angles besides (the operand counts fixed, so that the loops unroll).
template <int NINT, int NANG, typename E>
void evaluate(const E &elem, const Family &limits, const Strided &s, int requested, Run &run,
              Outcome &o) {
    constexpr int nint = NINT, nops = NINT + NANG + 1, res = nops - 1;
    const int64_t n = s.size;
    const auto gather = [&](char *const *p, const npy_intp *step, npy_intp i, int *a,
                            char **q) {
        for (int k = 0; k < nops; ++k) q[k] = p[k] + i * step[k];
        for (int k = 0; k < nint; ++k) a[k] = read_int(q[k]);
    };
    // Checks and measures [begin, end); false when it stopped.
    const auto scan = [&](int slot, int64_t begin, int64_t end, Need &need) {
        return visit(s, begin, end, [&](char *const *p, const npy_intp *step, npy_intp count,
                                        int64_t first) {
            int a[kMaxArgs];
            char *q[kMaxOperands];
            for (npy_intp i = 0; i < count; ++i) {
                if (!run.keep_going(slot)) return false;
                gather(p, step, i, a, q);
                if (!limits.within_limits(a)) {
                    note_bad(o, first + i);
                    return false;
                }
                need.add(a, nint, limits.max_factorial(a), limits.terms(a));
            }
            return true;
        });
    };
    const auto eval = [&](int slot, int64_t begin, int64_t end, bool check) {
        return visit(s, begin, end, [&](char *const *p, const npy_intp *step, npy_intp count,
                                        int64_t first) {
            int a[kMaxArgs];
            char *q[kMaxOperands];
            for (int k = 0; k < nops; ++k) q[k] = p[k];
            for (npy_intp i = 0; i < count; ++i) {
                if (!run.keep_going(slot)) return false;
                for (int k = 0; k < nint; ++k) a[k] = read_int(q[k]);
                if (check && !limits.within_limits(a)) {
                    note_bad(o, first + i);
                    return false;
                }
                elem(a, q, q[res]);
                for (int k = 0; k < nops; ++k) q[k] += step[k];
            }
            return true;
        });
    };
    // A rotation element works in MPFR besides its d(pi/2)-like sums.
    const int64_t extra = NANG > 0 ? int64_t{256} << 10 : 0;
    if (requested <= 1 || n < kParallelMin) {
        // One thread: each element checked just before it is evaluated, unless the memory
        // is so short that the elements must be measured first.
        if (!fits_alone(worst_need())) {
            Need need;
            if (!scan(0, 0, n, need)) return;
            measure_need(limits, need);
            need.extra = extra;
            if (plan_threads(1, n, need) == 0) {
                o.no_memory = true;
                return;
            }
        }
        eval(0, 0, n, true);
        return;
    }
    // Every element checked and measured first, on as many threads as asked: the checks
    // need no memory of the library.
    const int scanners = std::max(
        1, plan_threads(static_cast<int>(std::min<int64_t>(requested, n / kParallelMin + 1)),
                        n, Need{}));
    std::vector<Need> needs(static_cast<size_t>(scanners));
    {
        Pieces pieces(n, scanners);
        run_on_threads(scanners, [&](int slot) {
            int64_t begin, end;
            while (pieces.take(begin, end)) {
                if (begin > o.first_bad.load(std::memory_order_relaxed)) return;
                if (!scan(slot, begin, end, needs[static_cast<size_t>(slot)]) &&
                    o.first_bad.load(std::memory_order_relaxed) == INT64_MAX)
                    return;  // stopped
            }
        }, &run);
    }
    if (run.stopped() || o.first_bad.load() != INT64_MAX) return;
    Need need;
    for (const Need &x : needs) need.add(x, nint);
    measure_need(limits, need);
    need.extra = extra;
    const int threads = plan_threads(requested, n, need);
    if (threads == 0) {
        o.no_memory = true;
        return;
    }
    Pieces pieces(n, threads);
    run_on_threads(threads, [&](int slot) {
        int64_t begin, end;
        while (pieces.take(begin, end))
            if (!eval(slot, begin, end, false)) return;
    }, &run);
}

template <typename T> FamilyElement<T> family_element(const Family &f, bool fixed) {
    if constexpr (std::is_same_v<T, float>)
        return {fixed ? f.fixed_f : f.rounded_f};
    else if constexpr (std::is_same_v<T, double>)
        return {fixed ? f.fixed_d : f.rounded_d};
    else
        return {fixed ? f.fixed_l : f.rounded_l};
}

template <typename T>
void evaluate_family(const Family &f, bool fixed, const Strided &s, int requested, Run &run,
                     Outcome &o) {
    const FamilyElement<T> e = family_element<T>(f, fixed);
    if (f.nargs == 3)
        evaluate<3, 0>(e, f, s, requested, run, o);
    else if (f.nargs == 6)
        evaluate<6, 0>(e, f, s, requested, run, o);
    else
        evaluate<9, 0>(e, f, s, requested, run, o);
}

}  // namespace

// apply(kind, index, fixed, inputs, out, threads): fills out (any strides) with every
// element of the inputs broadcast to its shape.  kind 0: family `index` (fixed or rounded)
// of two-j int32 inputs into float32, float64 or longdouble; kind 1: d(beta) of three
// int32 inputs and a float32 or float64 angle, out of the angle's type; kind 2: D of three
// int32 inputs and three float64 angles into complex128.  Returns None, or the two-j
// arguments of the first element beyond the limits (nothing more is evaluated then);
// raises MemoryError when not even one thread's evaluations fit, and the signal handler's
// exception (KeyboardInterrupt) when one raised during the call.
PyObject *apply(PyObject *, PyObject *const *argv, Py_ssize_t argc) {
    if (argc != 6 || !PyArray_Check(argv[4]))
        return PyErr_Format(PyExc_TypeError, "apply takes 6 arguments, out an ndarray");
    const long kind = PyLong_AsLong(argv[0]);
    const long index = PyLong_AsLong(argv[1]);
    const int fixed = PyObject_IsTrue(argv[2]);
    const long threads = PyLong_AsLong(argv[5]);
    if (PyErr_Occurred() || fixed < 0) return nullptr;
    PyArrayObject *out = reinterpret_cast<PyArrayObject *>(argv[4]);
    const int type = PyArray_TYPE(out);
    const Family *limits = nullptr;
    int nint = 3, nangles = 0;
    if (kind == 0 && index >= 0 && index < kFamilies &&
        (type == NPY_FLOAT || type == NPY_DOUBLE || type == NPY_LONGDOUBLE)) {
        limits = &kFamily[index];
        nint = limits->nargs;
    } else if (kind == 1 && (type == NPY_FLOAT || type == NPY_DOUBLE)) {
        limits = &kFamily[d_half_pi_family];
        nangles = 1;
    } else if (kind == 2 && type == NPY_CDOUBLE) {
        limits = &kFamily[d_half_pi_family];
        nangles = 3;
    } else {
        return PyErr_Format(PyExc_ValueError, "bad kind, family or result type");
    }
    if (!PyArray_ISWRITEABLE(out) || !PyArray_ISALIGNED(out) || PyArray_ISBYTESWAPPED(out))
        return PyErr_Format(PyExc_ValueError, "the result must be writeable and aligned");
    Strided s;
    if (!strided_operands(argv[3], out, s)) return nullptr;
    if (s.nops - 1 != nint + nangles)
        return PyErr_Format(PyExc_TypeError, "wrong number of inputs");
    for (int k = 0; k < s.nops - 1; ++k) {
        PyArrayObject *a = reinterpret_cast<PyArrayObject *>(PyTuple_GET_ITEM(argv[3], k));
        const int want = k < nint ? NPY_INT32 : (kind == 1 ? type : NPY_DOUBLE);
        if (PyArray_TYPE(a) != want || !PyArray_ISALIGNED(a) || PyArray_ISBYTESWAPPED(a))
            return PyErr_Format(PyExc_TypeError, "input %d has the wrong type", k);
    }
    Outcome o;
    PyThreadState *saved = PyEval_SaveThread();
    Run run(&saved);
    const int requested = static_cast<int>(std::clamp(threads, 1L, 1024L));
    // Rotation elements may raise floating-point flags in their working steps (a huge angle
    // reduced in MPFR); no result overflows, so the flags are kept as they were.
    std::fenv_t env;
    std::feholdexcept(&env);
    if (kind == 0) {
        if (type == NPY_FLOAT)
            evaluate_family<float>(*limits, fixed, s, requested, run, o);
        else if (type == NPY_DOUBLE)
            evaluate_family<double>(*limits, fixed, s, requested, run, o);
        else
            evaluate_family<long double>(*limits, fixed, s, requested, run, o);
    } else if (kind == 1) {
        if (type == NPY_FLOAT)
            evaluate<3, 1>(SmallDElement<float>{}, *limits, s, requested, run, o);
        else
            evaluate<3, 1>(SmallDElement<double>{}, *limits, s, requested, run, o);
    } else {
        evaluate<3, 3>(DElement{}, *limits, s, requested, run, o);
    }
    std::fesetenv(&env);
    PyEval_RestoreThread(saved);
    if (run.interrupted()) return nullptr;
    if (o.no_memory) return PyErr_NoMemory();
    const int64_t bad = o.first_bad.load();
    if (bad == INT64_MAX) Py_RETURN_NONE;
    char *p[kMaxOperands];
    pointers_at(s, bad, p);
    PyObject *t = PyTuple_New(nint);
    if (t == nullptr) return nullptr;
    for (int k = 0; k < nint; ++k) PyTuple_SET_ITEM(t, k, PyLong_FromLong(read_int(p[k])));
    return t;
}

}  // namespace ondrel_py
