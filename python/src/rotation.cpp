// Wigner's rotation matrices at an angle: NumPy ufuncs for d(beta) (float32 and float64)
// and D(alpha, beta, gamma) (complex128), whole matrices into NumPy arrays, and MPFR
// values of d(beta) at any precision.  The d(pi/2) family itself is one of the families
// of families.cpp; its limit test also decides where these evaluations would stop.
#include "extension.hpp"

#include "numpy_api.hpp"

#include "pool.hpp"

#include <algorithm>
#include <complex>
#include <atomic>
#include <climits>
#include <cfenv>
#include <cmath>
#include <limits>
#include <new>
#include <string>
#include <vector>

namespace ondrel_py {
namespace {

const Family &limits() { return kFamily[d_half_pi_family]; }

// One element: three two-j integers and the angles in, the result out.
struct SmallDFloat {
    static constexpr int kAngles = 1;
    using Angle = float;
    static void eval(const int *a, const float *angle, char *out) {
        *reinterpret_cast<float *>(out) = wigner_small_d_cr_f(a[0], a[1], a[2], angle[0]);
    }
    static void nan(char *out) {
        *reinterpret_cast<float *>(out) = std::numeric_limits<float>::quiet_NaN();
    }
};

struct SmallDDouble {
    static constexpr int kAngles = 1;
    using Angle = double;
    static void eval(const int *a, const double *angle, char *out) {
        *reinterpret_cast<double *>(out) = wigner_small_d_cr(a[0], a[1], a[2], angle[0]);
    }
    static void nan(char *out) {
        *reinterpret_cast<double *>(out) = std::numeric_limits<double>::quiet_NaN();
    }
};

// NumPy's complex128 is two adjacent doubles, real part first.
struct DComplex {
    static constexpr int kAngles = 3;
    using Angle = double;
    static void eval(const int *a, const double *angle, char *out) {
        double *z = reinterpret_cast<double *>(out);
        wigner_D_cr(a[0], a[1], a[2], angle[0], angle[1], angle[2], &z[0], &z[1]);
    }
    static void nan(char *out) {
        double *z = reinterpret_cast<double *>(out);
        z[0] = z[1] = std::numeric_limits<double>::quiet_NaN();
    }
};

// As the families' loops: every element is checked against the limits before it is
// evaluated (one thread: just before it; several: a whole first pass), an element beyond
// them fills the output with NaN and marks the call failed, and long loops are split over
// worker threads.
template <typename K> void evaluate_all(char **args, npy_intp const *dims, npy_intp const *steps) {
    constexpr int nin = 3 + K::kAngles;
    const npy_intp n = dims[0];
    char *out = args[nin];
    const npy_intp out_step = steps[nin];
    CallState &state = call_state();
    const auto gather = [&](npy_intp i, int *a, typename K::Angle *angle) {
        for (int k = 0; k < 3; ++k)
            a[k] = *reinterpret_cast<const npy_int32 *>(args[k] + i * steps[k]);
        for (int k = 0; k < K::kAngles; ++k)
            angle[k] =
                *reinterpret_cast<const typename K::Angle *>(args[3 + k] + i * steps[3 + k]);
    };
    const auto fill_nan = [&] {
        for (npy_intp i = 0; i < n; ++i) K::nan(out + i * out_step);
    };
    if (state.failed) {
        fill_nan();
        return;
    }
    int a[3] = {};
    typename K::Angle angle[3] = {};
    const auto fail = [&] {
        state.failed = true;
        state.family = d_half_pi_family;
        std::copy(a, a + 3, state.args.begin());
        fill_nan();
    };
    if (state.threads <= 1 || n < kParallelMin) {
        for (npy_intp i = 0; i < n; ++i) {
            gather(i, a, angle);
            if (!limits().within_limits(a)) return fail();
            K::eval(a, angle, out + i * out_step);
        }
        return;
    }
    // The first pass reads only the integers; it is cheap beside an evaluation.
    int largest = 0;
    int64_t terms = 1;
    for (npy_intp i = 0; i < n; ++i) {
        gather(i, a, angle);
        if (!limits().within_limits(a)) return fail();
        largest = std::max(largest, limits().max_factorial(a));
        terms = std::max(terms, limits().terms(a));
    }
    const int threads = std::max(1, plan_threads(state.threads, n, Need{largest, terms, 0}));
    run_parts(n, threads, [&](int64_t begin, int64_t end) {
        int b[3] = {};
        typename K::Angle g[3] = {};
        for (npy_intp i = begin; i < end; ++i) {
            gather(i, b, g);
            K::eval(b, g, out + i * out_step);
        }
    });
}

// |d| <= 1 and |D| <= 1, so no element overflows or divides by zero, and a NaN comes only
// from a NaN or infinite angle; the library's working steps may raise floating-point flags
// all the same (a huge angle reduced in MPFR), which NumPy would report as warnings of the
// call.  The flags are kept as they were before the loop.
template <typename K>
void loop(char **args, npy_intp const *dims, npy_intp const *steps, void *) {
    std::fenv_t env;
    std::feholdexcept(&env);
    evaluate_all<K>(args, dims, steps);
    std::fesetenv(&env);
}

PyUFuncGenericFunction small_d_loops[2] = {&loop<SmallDFloat>, &loop<SmallDDouble>};
void *small_d_data[2] = {nullptr, nullptr};
char small_d_types[2 * 5] = {NPY_INT32, NPY_INT32, NPY_INT32, NPY_FLOAT,  NPY_FLOAT,
                             NPY_INT32, NPY_INT32, NPY_INT32, NPY_DOUBLE, NPY_DOUBLE};
PyUFuncGenericFunction d_loops[1] = {&loop<DComplex>};
void *d_data[1] = {nullptr};
char d_types[7] = {NPY_INT32,  NPY_INT32,  NPY_INT32, NPY_DOUBLE,
                   NPY_DOUBLE, NPY_DOUBLE, NPY_CDOUBLE};

bool add(PyObject *module, PyUFuncGenericFunction *funcs, void **data, char *types, int ntypes,
         int nin, const char *name, const char *doc) {
    PyObject *uf = PyUFunc_FromFuncAndData(funcs, data, types, ntypes, nin, 1, PyUFunc_None, name,
                                           doc, 0);
    if (uf == nullptr) return false;
    if (PyModule_AddObject(module, name, uf) < 0) {
        Py_DECREF(uf);
        return false;
    }
    return true;
}

}  // namespace

bool add_rotation_ufuncs(PyObject *module) {
    return add(module, small_d_loops, small_d_data, small_d_types, 2, 4, "wigner_small_d_rounded",
               "d^j_{m'm}(beta) over two-j int32 arguments and a float32 or float64 angle, "
               "correctly rounded; elements beyond the limits give NaN and mark the call "
               "failed.") &&
           add(module, d_loops, d_data, d_types, 1, 6, "wigner_D_rounded",
               "D^j_{m'm}(alpha, beta, gamma) over two-j int32 arguments and float64 angles, "
               "each part correctly rounded; elements beyond the limits give NaN and mark the "
               "call failed.");
}

namespace {

// An angle from an exact float or int (converted as float() converts it).
bool fast_angle(PyObject *x, double &out) {
    if (PyFloat_CheckExact(x)) {
        out = PyFloat_AS_DOUBLE(x);
        return true;
    }
    if (!PyLong_CheckExact(x)) return false;
    out = PyLong_AsDouble(x);
    if (out == -1.0 && PyErr_Occurred()) {
        PyErr_Clear();  // too large: the general path reports it
        return false;
    }
    return true;
}

}  // namespace

PyObject *rotation_fast(PyObject *, PyObject *const *argv, Py_ssize_t argc) {
    if (argc != 3 || !PyTuple_CheckExact(argv[1]) || (argv[2] != Py_True && argv[2] != Py_False))
        Py_RETURN_NONE;
    const long kind = PyLong_AsLong(argv[0]);
    const Py_ssize_t nangles = kind == 0 ? 1 : 3;
    if ((kind != 0 && kind != 1) || PyTuple_GET_SIZE(argv[1]) != 3 + nangles) {
        PyErr_Clear();
        Py_RETURN_NONE;
    }
    int a[3] = {};
    double angle[3] = {};
    for (int k = 0; k < 3; ++k)
        if (!fast_two_j(PyTuple_GET_ITEM(argv[1], k), argv[2] == Py_True, false, a[k]))
            Py_RETURN_NONE;
    for (Py_ssize_t k = 0; k < nangles; ++k)
        if (!fast_angle(PyTuple_GET_ITEM(argv[1], 3 + k), angle[k])) Py_RETURN_NONE;
    if (!limits().within_limits(a) || !fits_scalar(limits(), a)) Py_RETURN_NONE;
    double re = 0, im = 0;
    Py_BEGIN_ALLOW_THREADS
    if (kind == 0)
        re = wigner_small_d_cr(a[0], a[1], a[2], angle[0]);
    else
        wigner_D_cr(a[0], a[1], a[2], angle[0], angle[1], angle[2], &re, &im);
    Py_END_ALLOW_THREADS
    return kind == 0 ? PyFloat_FromDouble(re) : PyComplex_FromDoubles(re, im);
}

// rotation_matrix(tj, beta, out): fills the C-contiguous float64 (2j+1, 2j+1) array out
// with d^j(pi/2) when beta is None, else with d^j(beta); returns the C function's count.
PyObject *rotation_matrix(PyObject *, PyObject *const *argv, Py_ssize_t argc) {
    if (argc != 3 || !PyArray_Check(argv[2]))
        return PyErr_Format(PyExc_TypeError, "rotation_matrix takes 2j, an angle and an array");
    const long tj = PyLong_AsLong(argv[0]);
    if (tj == -1 && PyErr_Occurred()) return nullptr;
    const bool half_pi = argv[1] == Py_None;
    const double beta = half_pi ? 0.0 : PyFloat_AsDouble(argv[1]);
    if (!half_pi && beta == -1.0 && PyErr_Occurred()) return nullptr;
    PyArrayObject *out = reinterpret_cast<PyArrayObject *>(argv[2]);
    if (tj < 0 || tj > MAX_FACTORIAL_ARG || PyArray_TYPE(out) != NPY_DOUBLE ||
        !PyArray_IS_C_CONTIGUOUS(out) || !PyArray_ISWRITEABLE(out) ||
        PyArray_SIZE(out) != (tj + 1) * (tj + 1) || PyArray_SIZE(out) > INT_MAX)
        return PyErr_Format(PyExc_ValueError, "bad 2j or output array");
    double *data = static_cast<double *>(PyArray_DATA(out));
    const int cap = static_cast<int>(PyArray_SIZE(out));
    const int corner[3] = {static_cast<int>(tj), static_cast<int>(tj), static_cast<int>(tj)};
    if (!fits_scalar(limits(), corner)) return PyErr_NoMemory();
    int n = 0;
    // A d(beta) matrix costs about j^3 evaluations' work: from 2j = 100 on (a tenth of a
    // second) it is computed on a thread of its own into a buffer of its own, so that a
    // signal can end the call; the buffer is counted as one more result.
    Need need;
    need.add(corner, 3, limits().max_factorial(corner), limits().terms(corner));
    need.once = int64_t{cap} * 8;
    if (!half_pi && tj >= 100 && plan_threads(2, kParallelMin, need) >= 2) {
        struct Job : Detached {
            int tj, cap, n = 0;
            double beta;
            std::vector<double> values;
            void work() override { n = wigner_small_d_matrix_cr(tj, beta, values.data(), cap); }
        };
        Job *job = new (std::nothrow) Job;
        if (job == nullptr) return PyErr_NoMemory();
        try {
            job->values.resize(static_cast<size_t>(cap));
        } catch (const std::bad_alloc &) {
            delete job;
            return PyErr_NoMemory();
        }
        job->tj = static_cast<int>(tj);
        job->cap = cap;
        job->beta = beta;
        PyThreadState *saved = PyEval_SaveThread();
        Run run(&saved);
        const bool finished = run_detached(job, run);
        PyEval_RestoreThread(saved);
        if (!finished) return nullptr;  // the handler's exception; the job ends by itself
        std::copy(job->values.begin(), job->values.end(), data);
        n = job->n;
        delete job;
        return PyLong_FromLong(n);
    }
    Py_BEGIN_ALLOW_THREADS
    n = half_pi ? wigner_d_half_pi_matrix_cr(static_cast<int>(tj), data, cap)
                : wigner_small_d_matrix_cr(static_cast<int>(tj), beta, data, cap);
    Py_END_ALLOW_THREADS
    return PyLong_FromLong(n);
}

// small_d_mpfr(prec, tj, tmp, tm, beta, threads, binary): d(beta) of flat contiguous int32
// arrays and a float64 array of angles, each rounded to nearest at prec bits, as a list of
// (mantissa, exponent) pairs.  binary is None or a list with, per element, None (the
// float64 angle) or the angle exactly as (mantissa, exponent), an int mantissa of any size
// and an exponent that keeps the value within MPFR's default exponent range.  The limits
// are checked by the caller.
PyObject *small_d_mpfr(PyObject *, PyObject *const *argv, Py_ssize_t argc) {
    if (argc != 7) return PyErr_Format(PyExc_TypeError, "small_d_mpfr takes 7 arguments");
    const long prec = PyLong_AsLong(argv[0]);
    const long threads = PyLong_AsLong(argv[5]);
    if (PyErr_Occurred()) return nullptr;
    if (prec < MPFR_PREC_MIN || prec > 4 * 1024 * 1024)
        return PyErr_Format(PyExc_ValueError, "bad precision");
    const void *cols[4] = {};
    npy_intp n = -1;
    for (int k = 0; k < 4; ++k) {
        if (!PyArray_Check(argv[1 + k]))
            return PyErr_Format(PyExc_TypeError, "arguments must be ndarrays");
        PyArrayObject *x = reinterpret_cast<PyArrayObject *>(argv[1 + k]);
        if (PyArray_TYPE(x) != (k < 3 ? NPY_INT32 : NPY_DOUBLE) || !PyArray_IS_C_CONTIGUOUS(x) ||
            (n >= 0 && PyArray_SIZE(x) != n))
            return PyErr_Format(PyExc_TypeError, "arguments must be contiguous, of one size");
        n = PyArray_SIZE(x);
        cols[k] = PyArray_DATA(x);
    }
    PyObject *binary = argv[6];
    if (binary != Py_None && (!PyList_Check(binary) || PyList_GET_SIZE(binary) != n))
        return PyErr_Format(PyExc_TypeError, "binary must be None or a list of the size");
    // The exact angles as hexadecimal text, read into MPFR without the GIL.
    std::vector<std::string> angle_text;
    std::vector<long> angle_exp;
    if (binary != Py_None) {
        try {
            angle_text.resize(static_cast<size_t>(n));
            angle_exp.resize(static_cast<size_t>(n));
        } catch (const std::bad_alloc &) {
            return PyErr_NoMemory();
        }
        for (npy_intp i = 0; i < n; ++i) {
            PyObject *item = PyList_GET_ITEM(binary, i);
            if (item == Py_None) continue;
            if (!PyTuple_Check(item) || PyTuple_GET_SIZE(item) != 2)
                return PyErr_Format(PyExc_TypeError, "binary angles must be (mantissa, exponent)");
            PyObject *text = PyNumber_ToBase(PyTuple_GET_ITEM(item, 0), 16);
            if (text == nullptr) return nullptr;
            const char *utf8 = PyUnicode_AsUTF8(text);
            const long e = PyLong_AsLong(PyTuple_GET_ITEM(item, 1));
            if (utf8 == nullptr || (e == -1 && PyErr_Occurred())) {
                Py_DECREF(text);
                return nullptr;
            }
            angle_text[static_cast<size_t>(i)] = utf8;  // "0x..." or "-0x...", never empty
            angle_exp[static_cast<size_t>(i)] = e;
            Py_DECREF(text);
        }
    }
    const auto *tj = static_cast<const npy_int32 *>(cols[0]);
    const auto *tmp = static_cast<const npy_int32 *>(cols[1]);
    const auto *tm = static_cast<const npy_int32 *>(cols[2]);
    const auto *beta = static_cast<const double *>(cols[3]);
    std::vector<std::string> mantissa;
    std::vector<long> exponent;
    try {
        mantissa.resize(static_cast<size_t>(n));
        exponent.resize(static_cast<size_t>(n));
    } catch (const std::bad_alloc &) {
        return PyErr_NoMemory();
    }
    std::atomic<bool> out_of_memory{false};
    PyThreadState *saved = PyEval_SaveThread();
    Run run(&saved);
    Need need;
    for (npy_intp i = 0; i < n; ++i) {
        const int a[3] = {tj[i], tmp[i], tm[i]};
        need.add(a, 3, limits().max_factorial(a), limits().terms(a));
    }
    measure_need(limits(), need);
    // The MPFR numbers and GMP's temporaries at prec bits; the mantissas' texts, held
    // twice at the end (here and as Python integers).
    need.extra = 8 * prec + (int64_t{256} << 10);
    need.once = n * (prec / 2 + 128);
    const int used = plan_threads(static_cast<int>(threads), n, need);
    Pieces pieces(n, std::max(used, 1));
    if (used == 0) out_of_memory = true;
    else run_on_threads(used, [&](int slot) {
        mpfr_t x, b;
        mpfr_init2(x, prec);
        mpfr_init2(b, 53);
        mpz_t m;
        mpz_init(m);
        void (*release)(void *, size_t);
        mp_get_memory_functions(nullptr, nullptr, &release);
        int64_t lo, hi;
        while (pieces.take(lo, hi))
        for (int64_t i = lo; i < hi && run.keep_going(slot); ++i) {
            const size_t k = static_cast<size_t>(i);
            if (!angle_text.empty() && !angle_text[k].empty()) {
                mpz_set_str(m, angle_text[k].c_str(), 0);
                mpfr_set_prec(b, std::max<mpfr_prec_t>(1, mpz_sizeinbase(m, 2)));
                mpfr_set_z_2exp(b, m, angle_exp[k], MPFR_RNDN);  // exact: all its bits
            } else {
                mpfr_set_prec(b, 53);
                mpfr_set_d(b, beta[i], MPFR_RNDN);  // exact: a double has 53 bits
            }
            wigner_small_d_cr_mpfr(x, tj[i], tmp[i], tm[i], b, MPFR_RNDN);
            if (mpfr_nan_p(x)) {
                exponent[k] = LONG_MIN;  // read back as NaN
                continue;
            }
            exponent[k] = mpfr_zero_p(x) ? 0 : static_cast<long>(mpfr_get_z_2exp(m, x));
            if (mpfr_zero_p(x)) mpz_set_si(m, 0);
            char *s = mpz_get_str(nullptr, 16, m);
            try {
                mantissa[k] = s;
            } catch (const std::bad_alloc &) {
                out_of_memory = true;
                run.stop();
            }
            release(s, std::char_traits<char>::length(s) + 1);
        }
        mpz_clear(m);
        mpfr_clear(b);
        mpfr_clear(x);
    }, &run);
    PyEval_RestoreThread(saved);
    if (run.interrupted()) return nullptr;
    if (out_of_memory) return PyErr_NoMemory();
    return mpf_parts_list(mantissa, exponent);
}

}  // namespace ondrel_py

namespace ondrel_py {

PyObject *mpf_parts_list(const std::vector<std::string> &mantissa,
                         const std::vector<long> &exponent) {
    PyObject *list = PyList_New(static_cast<Py_ssize_t>(mantissa.size()));
    if (list == nullptr) return nullptr;
    for (size_t k = 0; k < mantissa.size(); ++k) {
        PyObject *o = exponent[k] == LONG_MIN
                          ? Py_BuildValue("(Ol)", Py_None, 0L)
                          : Py_BuildValue("(Nl)",
                                          PyLong_FromString(mantissa[k].c_str(), nullptr, 16),
                                          exponent[k]);
        if (o == nullptr) {
            Py_DECREF(list);
            return nullptr;
        }
        PyList_SET_ITEM(list, static_cast<Py_ssize_t>(k), o);
    }
    return list;
}

PyObject *D_matrices(PyObject *, PyObject *const *argv, Py_ssize_t argc) {
    if (argc != 7 || !PyArray_Check(argv[1]) || !PyArray_Check(argv[2]) ||
        !PyArray_Check(argv[3]) || !PyArray_Check(argv[4]))
        return PyErr_Format(PyExc_TypeError, "D_matrices takes 2j, three angle arrays, an "
                                             "output array and a range");
    const long tj = PyLong_AsLong(argv[0]);
    const Py_ssize_t lo = PyLong_AsSsize_t(argv[5]), hi = PyLong_AsSsize_t(argv[6]);
    if (PyErr_Occurred()) return nullptr;
    PyArrayObject *angle[3];
    for (int k = 0; k < 3; ++k) angle[k] = reinterpret_cast<PyArrayObject *>(argv[1 + k]);
    PyArrayObject *out = reinterpret_cast<PyArrayObject *>(argv[4]);
    const npy_intp n = PyArray_SIZE(angle[0]);
    const npy_intp per = (tj + 1) * (tj + 1);
    bool ok = tj >= 0 && tj <= MAX_FACTORIAL_ARG && per <= INT_MAX && 0 <= lo && lo <= hi &&
              hi <= n && PyArray_TYPE(out) == NPY_CDOUBLE && PyArray_IS_C_CONTIGUOUS(out) &&
              PyArray_ISWRITEABLE(out) && PyArray_SIZE(out) == n * per;
    for (int k = 0; k < 3 && ok; ++k)
        ok = PyArray_TYPE(angle[k]) == NPY_DOUBLE && PyArray_IS_C_CONTIGUOUS(angle[k]) &&
             PyArray_SIZE(angle[k]) == n;
    if (!ok) return PyErr_Format(PyExc_ValueError, "bad 2j, angles, output array or range");
    const int corner[3] = {static_cast<int>(tj), static_cast<int>(tj), static_cast<int>(tj)};
    if (!fits_scalar(limits(), corner)) return PyErr_NoMemory();
    const double *a = static_cast<const double *>(PyArray_DATA(angle[0]));
    const double *b = static_cast<const double *>(PyArray_DATA(angle[1]));
    const double *g = static_cast<const double *>(PyArray_DATA(angle[2]));
    auto *data = static_cast<std::complex<double> *>(PyArray_DATA(out));
    // The caller gives ranges of about a tenth of a second's work and checks for signals
    // between them.
    Py_ssize_t i = lo;
    int count = 0;
    Py_BEGIN_ALLOW_THREADS
    for (; i < hi; ++i) {
        count = wigner_D_matrix_cr(static_cast<int>(tj), a[i], b[i], g[i], data + i * per,
                                   static_cast<int>(per));
        if (count != per) break;
    }
    Py_END_ALLOW_THREADS
    if (i < hi) return PyErr_Format(PyExc_RuntimeError, "wigner_D_matrix_cr returned %d", count);
    return PyLong_FromSsize_t(hi - lo);
}

}  // namespace ondrel_py
