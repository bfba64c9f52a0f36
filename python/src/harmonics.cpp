// The spherical harmonics Y(l,m)(theta, phi) and the real S(l,m): every element of flat
// contiguous arrays into a contiguous result (float, double or long double angles, complex or
// real results), values at a precision as mantissas and exponents, and whole sets at points.
// The limits are checked on every element before any is evaluated; long calls run on the
// pool's threads and end early on a signal.
#include "extension.hpp"

#include "numpy_api.hpp"

#include "pool.hpp"

#include <algorithm>
#include <atomic>
#include <climits>
#include <complex>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

namespace ondrel_py {
namespace {

// Calls of less work than this (in double harmonics, about 0.4 us each) stay on the
// calling thread.
constexpr int64_t kHarmonicsParallelMin = 2048;

// The largest factorial argument one evaluation may read: l + |m|.
int harmonic_factorial(int tl, int tm) {
    return tl < 0 ? 0 : (tl + std::abs(tm)) / 2;
}

// One element in a format: Y into two parts, or S into one.
template <typename T> void eval_one(bool real, int tl, int tm, T theta, T phi, T *out) {
    if constexpr (std::is_same_v<T, float>) {
        if (real) out[0] = ondrel_real_ylm_cr_f(tl, tm, theta, phi);
        else ondrel_ylm_cr_f(tl, tm, theta, phi, &out[0], &out[1]);
    } else if constexpr (std::is_same_v<T, double>) {
        if (real) out[0] = ondrel_real_ylm_cr(tl, tm, theta, phi);
        else ondrel_ylm_cr(tl, tm, theta, phi, &out[0], &out[1]);
    } else {
        if (real) out[0] = ondrel_real_ylm_cr_l(tl, tm, theta, phi);
        else ondrel_ylm_cr_l(tl, tm, theta, phi, &out[0], &out[1]);
    }
}

// The arrays of a call: n elements each, C-contiguous, of the given NumPy types.
bool flat_arrays(PyObject *const *argv, int count, const int *types, npy_intp &n,
                 void **data) {
    n = -1;
    for (int k = 0; k < count; ++k) {
        if (!PyArray_Check(argv[k])) {
            PyErr_SetString(PyExc_TypeError, "arguments must be ndarrays");
            return false;
        }
        PyArrayObject *x = reinterpret_cast<PyArrayObject *>(argv[k]);
        if (PyArray_TYPE(x) != types[k] || !PyArray_IS_C_CONTIGUOUS(x) ||
            !PyArray_ISALIGNED(x) || (n >= 0 && PyArray_SIZE(x) != n)) {
            PyErr_SetString(PyExc_TypeError, "arguments must be contiguous, of one size");
            return false;
        }
        n = PyArray_SIZE(x);
        data[k] = PyArray_DATA(x);
    }
    return true;
}

// The first element beyond the limits (or -1), and the need of the largest.
npy_intp scan_limits(const npy_int32 *tl, const npy_int32 *tm, npy_intp n, Need &need) {
    for (npy_intp i = 0; i < n; ++i) {
        if (!ondrel_ylm_within_limits(tl[i], tm[i])) return i;
        const int a[2] = {tl[i], tm[i]};
        need.add(a, 2, harmonic_factorial(tl[i], tm[i]), 1);
    }
    return -1;
}

// The threads a call of n elements uses, at most one per element, none besides the calling
// thread while the work (in units of about one double harmonic) is below work_min; 0 when
// not even one thread's work fits.  plan_threads keeps loops shorter than kParallelMin
// elements on one thread, a rule made for the families' elements: an element here may be a
// whole set of harmonics, so n is given to it as at least kParallelMin.
int threads_for(int requested, int64_t n, int64_t work, int64_t work_min, const Need &need) {
    requested = static_cast<int>(std::min<int64_t>(requested, std::max<int64_t>(n, 1)));
    if (work < work_min) requested = 1;
    return plan_threads(requested, std::max(n, kParallelMin), need);
}

template <typename T>
void eval_range(bool real, const npy_int32 *tl, const npy_int32 *tm, const T *theta,
                const T *phi, T *out, int64_t lo, int64_t hi, Run &run, int slot) {
    const int width = real ? 1 : 2;
    for (int64_t i = lo; i < hi && run.keep_going(slot); ++i)
        eval_one<T>(real, tl[i], tm[i], theta[i], phi[i], out + width * i);
}

// Fills out; false when a signal handler raised (its exception is set) or memory is short.
template <typename T>
bool eval_all(bool real, const npy_int32 *tl, const npy_int32 *tm, const T *theta,
              const T *phi, T *out, npy_intp n, int requested, const Need &need) {
    PyThreadState *saved = PyEval_SaveThread();
    Run run(&saved);
    const int used = threads_for(requested, n, n, kHarmonicsParallelMin, need);
    if (used > 0) {
        Pieces pieces(n, used);
        run_on_threads(used, [&](int slot) {
            int64_t lo, hi;
            while (pieces.take(lo, hi))
                eval_range<T>(real, tl, tm, theta, phi, out, lo, hi, run, slot);
        }, &run);
    }
    PyEval_RestoreThread(saved);
    if (run.interrupted()) return false;
    if (used == 0) {
        PyErr_NoMemory();
        return false;
    }
    return true;
}

// harmonics(real, tl, tm, theta, phi, out, threads): Y (real false; out complex of the angles'
// format) or S (real true; out of the angles' format) of flat int32 tl, tm and float32,
// float64 or long double angles; returns -1, or without evaluating anything the index of
// the first element beyond the limits.
PyObject *harmonics(PyObject *, PyObject *const *argv, Py_ssize_t argc) {
    if (argc != 7) return PyErr_Format(PyExc_TypeError, "harmonics takes 7 arguments");
    const int real = PyObject_IsTrue(argv[0]);
    const long threads = PyLong_AsLong(argv[6]);
    if (real < 0 || PyErr_Occurred()) return nullptr;
    if (!PyArray_Check(argv[3]))
        return PyErr_Format(PyExc_TypeError, "arguments must be ndarrays");
    const int angle_type = PyArray_TYPE(reinterpret_cast<PyArrayObject *>(argv[3]));
    int out_type = 0;
    switch (angle_type) {
    case NPY_FLOAT: out_type = real ? NPY_FLOAT : NPY_CFLOAT; break;
    case NPY_DOUBLE: out_type = real ? NPY_DOUBLE : NPY_CDOUBLE; break;
    case NPY_LONGDOUBLE: out_type = real ? NPY_LONGDOUBLE : NPY_CLONGDOUBLE; break;
    default: return PyErr_Format(PyExc_TypeError, "angles must be float32, float64 or longdouble");
    }
    const int types[5] = {NPY_INT32, NPY_INT32, angle_type, angle_type, out_type};
    npy_intp n = 0;
    void *data[5] = {};
    if (!flat_arrays(argv + 1, 5, types, n, data)) return nullptr;
    if (!PyArray_ISWRITEABLE(reinterpret_cast<PyArrayObject *>(argv[5])))
        return PyErr_Format(PyExc_ValueError, "output array is read-only");
    const auto *tl = static_cast<const npy_int32 *>(data[0]);
    const auto *tm = static_cast<const npy_int32 *>(data[1]);
    Need need;
    const npy_intp bad = scan_limits(tl, tm, n, need);
    if (bad >= 0) return PyLong_FromSsize_t(bad);
    const int requested = static_cast<int>(std::clamp<long>(threads, 1, 1024));
    bool ok = false;
    switch (angle_type) {
    case NPY_FLOAT:
        ok = eval_all<float>(real, tl, tm, static_cast<const float *>(data[2]),
                             static_cast<const float *>(data[3]), static_cast<float *>(data[4]),
                             n, requested, need);
        break;
    case NPY_DOUBLE:
        ok = eval_all<double>(real, tl, tm, static_cast<const double *>(data[2]),
                              static_cast<const double *>(data[3]),
                              static_cast<double *>(data[4]), n, requested, need);
        break;
    default:
        ok = eval_all<long double>(real, tl, tm, static_cast<const long double *>(data[2]),
                                   static_cast<const long double *>(data[3]),
                                   static_cast<long double *>(data[4]), n, requested, need);
    }
    if (!ok) return nullptr;
    return PyLong_FromLong(-1);
}

// An MPFR number as (mantissa text in hexadecimal, exponent); exponent LONG_MIN for NaN.
void mpfr_parts(mpfr_srcptr x, mpz_t m, std::string &text, long &exponent,
                void (*release)(void *, size_t)) {
    if (mpfr_nan_p(x)) {
        exponent = LONG_MIN;
        return;
    }
    if (mpfr_zero_p(x)) {  // the exact zeros are +0; mpmath has one zero
        text = "0";
        exponent = 0;
        return;
    }
    exponent = static_cast<long>(mpfr_get_z_2exp(m, x));
    char *s = mpz_get_str(nullptr, 16, m);
    text = s;
    release(s, std::char_traits<char>::length(s) + 1);
}

// Exact binary angles: per element an empty text (the float64 angle is used) or the
// mantissa in hexadecimal and its exponent.
struct BinaryAngles {
    std::vector<std::string> text;
    std::vector<long> exp;
    bool empty() const { return text.empty(); }
};

// Reads None (no exact angles) or a list of n items, each None or (mantissa, exponent).
bool read_binary(PyObject *binary, npy_intp n, BinaryAngles &out) {
    if (binary == Py_None) return true;
    if (!PyList_Check(binary) || PyList_GET_SIZE(binary) != n) {
        PyErr_SetString(PyExc_TypeError, "binary angles must be None or a list of the size");
        return false;
    }
    try {
        out.text.resize(static_cast<size_t>(n));
        out.exp.resize(static_cast<size_t>(n));
    } catch (const std::bad_alloc &) {
        PyErr_NoMemory();
        return false;
    }
    for (npy_intp i = 0; i < n; ++i) {
        PyObject *item = PyList_GET_ITEM(binary, i);
        if (item == Py_None) continue;
        if (!PyTuple_Check(item) || PyTuple_GET_SIZE(item) != 2) {
            PyErr_SetString(PyExc_TypeError, "binary angles must be (mantissa, exponent)");
            return false;
        }
        PyObject *text = PyNumber_ToBase(PyTuple_GET_ITEM(item, 0), 16);
        if (text == nullptr) return false;
        const char *utf8 = PyUnicode_AsUTF8(text);
        const long e = PyLong_AsLong(PyTuple_GET_ITEM(item, 1));
        if (utf8 == nullptr || (e == -1 && PyErr_Occurred())) {
            Py_DECREF(text);
            return false;
        }
        out.text[static_cast<size_t>(i)] = utf8;  // "0x..." or "-0x...", never empty
        out.exp[static_cast<size_t>(i)] = e;
        Py_DECREF(text);
    }
    return true;
}

// Sets x to element i's angle exactly: all the bits of an exact binary one, else the double.
void exact_angle(mpfr_ptr x, const BinaryAngles &binary, const double *angle, int64_t i,
                 mpz_t m) {
    const size_t k = static_cast<size_t>(i);
    if (!binary.empty() && !binary.text[k].empty()) {
        mpz_set_str(m, binary.text[k].c_str(), 0);
        mpfr_set_prec(x, std::max<mpfr_prec_t>(1, mpz_sizeinbase(m, 2)));
        mpfr_set_z_2exp(x, m, binary.exp[k], MPFR_RNDN);  // exact: all its bits
    } else {
        mpfr_set_prec(x, 53);
        mpfr_set_d(x, angle[i], MPFR_RNDN);  // exact: a double has 53 bits
    }
}

// harmonics_mpfr(real, prec, tl, tm, theta, phi, threads, binary_theta, binary_phi): Y or S
// of flat int32 tl, tm and float64 angles (or, where binary_theta or binary_phi has an item,
// that exact angle: see read_binary), each part rounded to nearest at prec bits, as a list of
// (mantissa, exponent) pairs, two per element for Y (real part first), (None, 0) for NaN.
// Returns the index of the first element beyond the limits instead, evaluating nothing.
PyObject *harmonics_mpfr(PyObject *, PyObject *const *argv, Py_ssize_t argc) {
    if (argc != 9) return PyErr_Format(PyExc_TypeError, "harmonics_mpfr takes 9 arguments");
    const int real = PyObject_IsTrue(argv[0]);
    const long prec = PyLong_AsLong(argv[1]);
    const long threads = PyLong_AsLong(argv[6]);
    if (real < 0 || PyErr_Occurred()) return nullptr;
    if (prec < MPFR_PREC_MIN || prec > 4 * 1024 * 1024)
        return PyErr_Format(PyExc_ValueError, "bad precision");
    const int types[4] = {NPY_INT32, NPY_INT32, NPY_DOUBLE, NPY_DOUBLE};
    npy_intp n = 0;
    void *data[4] = {};
    if (!flat_arrays(argv + 2, 4, types, n, data)) return nullptr;
    const auto *tl = static_cast<const npy_int32 *>(data[0]);
    const auto *tm = static_cast<const npy_int32 *>(data[1]);
    const auto *theta = static_cast<const double *>(data[2]);
    const auto *phi = static_cast<const double *>(data[3]);
    BinaryAngles binary_theta, binary_phi;
    if (!read_binary(argv[7], n, binary_theta) || !read_binary(argv[8], n, binary_phi))
        return nullptr;
    Need need;
    const npy_intp bad = scan_limits(tl, tm, n, need);
    if (bad >= 0) return PyLong_FromSsize_t(bad);
    const int width = real ? 1 : 2;
    const size_t count = static_cast<size_t>(n) * width;
    std::vector<std::string> mantissa;
    std::vector<long> exponent;
    try {
        mantissa.resize(count);
        exponent.resize(count);
    } catch (const std::bad_alloc &) {
        return PyErr_NoMemory();
    }
    std::atomic<bool> out_of_memory{false};
    // The MPFR numbers and GMP's temporaries at prec bits; the mantissas' texts, held
    // twice at the end (here and as Python integers).
    need.extra = 8 * prec + (int64_t{256} << 10);
    need.once = static_cast<int64_t>(count) * (prec / 2 + 128);
    PyThreadState *saved = PyEval_SaveThread();
    Run run(&saved);
    const int used = threads_for(static_cast<int>(std::clamp<long>(threads, 1, 1024)), n,
                                 n * 32, kHarmonicsParallelMin, need);
    if (used == 0) out_of_memory = true;
    else {
        Pieces pieces(n, used);
        run_on_threads(used, [&](int slot) {
            mpfr_t re, im, t, p;
            mpfr_inits2(prec, re, im, static_cast<mpfr_ptr>(nullptr));
            mpfr_inits2(53, t, p, static_cast<mpfr_ptr>(nullptr));
            mpz_t m;
            mpz_init(m);
            void (*release)(void *, size_t);
            mp_get_memory_functions(nullptr, nullptr, &release);
            int64_t lo, hi;
            while (pieces.take(lo, hi))
                for (int64_t i = lo; i < hi && run.keep_going(slot); ++i) {
                    exact_angle(t, binary_theta, theta, i, m);
                    exact_angle(p, binary_phi, phi, i, m);
                    const size_t k = static_cast<size_t>(i) * width;
                    if (real)
                        ondrel_real_ylm_cr_mpfr(re, tl[i], tm[i], t, p, MPFR_RNDN);
                    else
                        ondrel_ylm_cr_mpfr(re, im, tl[i], tm[i], t, p, MPFR_RNDN, nullptr);
                    try {
                        mpfr_parts(re, m, mantissa[k], exponent[k], release);
                        if (!real) mpfr_parts(im, m, mantissa[k + 1], exponent[k + 1], release);
                    } catch (const std::bad_alloc &) {
                        out_of_memory = true;
                        run.stop();
                    }
                }
            mpz_clear(m);
            mpfr_clears(re, im, t, p, static_cast<mpfr_ptr>(nullptr));
        }, &run);
    }
    PyEval_RestoreThread(saved);
    if (run.interrupted()) return nullptr;
    if (out_of_memory) return PyErr_NoMemory();
    return mpf_parts_list(mantissa, exponent);
}

// harmonics_all(real, tlmax, theta, phi, out, threads): every Y (out complex128) or S (out
// float64) with l <= lmax at each point of flat float64 angles, into out of n * (lmax+1)^2
// entries, point by point; returns the C function's count at a point (-1 past the limit,
// writing nothing).
PyObject *harmonics_all(PyObject *, PyObject *const *argv, Py_ssize_t argc) {
    if (argc != 6) return PyErr_Format(PyExc_TypeError, "harmonics_all takes 6 arguments");
    const int real = PyObject_IsTrue(argv[0]);
    const long tlmax = PyLong_AsLong(argv[1]);
    const long threads = PyLong_AsLong(argv[5]);
    if (real < 0 || PyErr_Occurred()) return nullptr;
    const int types[2] = {NPY_DOUBLE, NPY_DOUBLE};
    npy_intp n = 0;
    void *data[2] = {};
    if (!flat_arrays(argv + 2, 2, types, n, data)) return nullptr;
    if (tlmax < 0 || tlmax % 2 != 0) return PyErr_Format(PyExc_ValueError, "bad 2lmax");
    if (tlmax > INT_MAX - 2 || !ondrel_ylm_within_limits(static_cast<int>(tlmax), static_cast<int>(tlmax)))
        return PyLong_FromLong(-1);
    const int64_t per = (tlmax / 2 + 1) * (tlmax / 2 + 1);
    if (per > INT_MAX) return PyLong_FromLong(-1);
    if (!PyArray_Check(argv[4])) return PyErr_Format(PyExc_TypeError, "out must be an ndarray");
    PyArrayObject *out = reinterpret_cast<PyArrayObject *>(argv[4]);
    if (PyArray_TYPE(out) != (real ? NPY_DOUBLE : NPY_CDOUBLE) || !PyArray_IS_C_CONTIGUOUS(out) ||
        !PyArray_ISALIGNED(out) || !PyArray_ISWRITEABLE(out) || PyArray_SIZE(out) != n * per)
        return PyErr_Format(PyExc_ValueError, "bad output array");
    const auto *theta = static_cast<const double *>(data[0]);
    const auto *phi = static_cast<const double *>(data[1]);
    double *values = static_cast<double *>(PyArray_DATA(out));
    const int cap = static_cast<int>(per);
    Need need;
    const int corner[2] = {static_cast<int>(tlmax), static_cast<int>(tlmax)};
    need.add(corner, 2, static_cast<int>(tlmax), 1);
    need.extra = real ? 0 : 16 * per;  // a thread's two parts before they are interleaved
    std::atomic<int> result{cap};
    PyThreadState *saved = PyEval_SaveThread();
    Run run(&saved);
    const int used = threads_for(static_cast<int>(std::clamp<long>(threads, 1, 1024)), n,
                                 n * per, kHarmonicsParallelMin, need);
    bool out_of_memory = used == 0;
    if (used > 0) {
        Pieces pieces(n, used);
        std::atomic<bool> short_of_memory{false};
        run_on_threads(used, [&](int slot) {
            std::vector<double> re, im;
            if (!real) {
                try {
                    re.resize(static_cast<size_t>(per));
                    im.resize(static_cast<size_t>(per));
                } catch (const std::bad_alloc &) {
                    short_of_memory = true;
                    run.stop();
                    return;
                }
            }
            int64_t lo, hi;
            while (pieces.take(lo, hi))
                for (int64_t i = lo; i < hi && run.keep_going(slot); ++i) {
                    double *row = values + i * per * (real ? 1 : 2);
                    const int got = real ? ondrel_real_ylm_all_cr(static_cast<int>(tlmax),
                                                                  theta[i], phi[i], row, cap)
                                         : ondrel_ylm_all_cr(static_cast<int>(tlmax), theta[i],
                                                             phi[i], re.data(), im.data(), cap);
                    if (got != cap) {
                        result = got;
                        run.stop();
                        return;
                    }
                    if (!real)
                        for (int64_t k = 0; k < per; ++k) {
                            row[2 * k] = re[static_cast<size_t>(k)];
                            row[2 * k + 1] = im[static_cast<size_t>(k)];
                        }
                }
        }, &run);
        out_of_memory = short_of_memory;
    }
    PyEval_RestoreThread(saved);
    if (run.interrupted()) return nullptr;
    if (out_of_memory) return PyErr_NoMemory();
    return PyLong_FromLong(result);
}

// harmonics_beyond(tl, tm, mask): marks in the bool array mask the elements of flat int32
// tl, tm beyond the limits.
PyObject *harmonics_beyond(PyObject *, PyObject *const *argv, Py_ssize_t argc) {
    if (argc != 3) return PyErr_Format(PyExc_TypeError, "harmonics_beyond takes 3 arguments");
    const int types[3] = {NPY_INT32, NPY_INT32, NPY_BOOL};
    npy_intp n = 0;
    void *data[3] = {};
    if (!flat_arrays(argv, 3, types, n, data)) return nullptr;
    const auto *tl = static_cast<const npy_int32 *>(data[0]);
    const auto *tm = static_cast<const npy_int32 *>(data[1]);
    auto *mask = static_cast<npy_bool *>(data[2]);
    for (npy_intp i = 0; i < n; ++i) mask[i] = !ondrel_ylm_within_limits(tl[i], tm[i]);
    Py_RETURN_NONE;
}

// harmonics_scalar(real, l, m, theta, phi): Y (a complex) or S (a float) of exact Python
// ints l, m and floats theta, phi within the limits, else None (the general path then
// reports what is wrong).
PyObject *harmonics_scalar(PyObject *, PyObject *const *argv, Py_ssize_t argc) {
    if (argc != 5 || !PyLong_CheckExact(argv[1]) || !PyLong_CheckExact(argv[2]) ||
        !PyFloat_CheckExact(argv[3]) || !PyFloat_CheckExact(argv[4]))
        Py_RETURN_NONE;
    const int real = PyObject_IsTrue(argv[0]);
    int overflow = 0;
    const long l = PyLong_AsLongAndOverflow(argv[1], &overflow);
    const long m = overflow ? 0 : PyLong_AsLongAndOverflow(argv[2], &overflow);
    if (real < 0 || PyErr_Occurred()) {
        PyErr_Clear();
        Py_RETURN_NONE;
    }
    if (overflow || l > INT_MAX / 2 || l < -(INT_MAX / 2) || m > INT_MAX / 2 ||
        m < -(INT_MAX / 2))
        Py_RETURN_NONE;
    const int tl = static_cast<int>(2 * l), tm = static_cast<int>(2 * m);
    if (!ondrel_ylm_within_limits(tl, tm)) Py_RETURN_NONE;
    const double theta = PyFloat_AS_DOUBLE(argv[3]), phi = PyFloat_AS_DOUBLE(argv[4]);
    double v[2] = {};
    Py_BEGIN_ALLOW_THREADS
    eval_one<double>(real, tl, tm, theta, phi, v);
    Py_END_ALLOW_THREADS
    return real ? PyFloat_FromDouble(v[0]) : PyComplex_FromDoubles(v[0], v[1]);
}

PyMethodDef harmonics_methods[] = {
    {"harmonics_scalar",
     reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&harmonics_scalar)),
     METH_FASTCALL, "Y or S of plain int and float arguments, else None."},
    {"harmonics_beyond",
     reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&harmonics_beyond)),
     METH_FASTCALL, "Marks the elements of Y or S beyond the limits."},
    {"harmonics", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&harmonics)),
     METH_FASTCALL, "Fills a flat array with Y or S of flat arrays; -1 or the first element "
                    "beyond the limits."},
    {"harmonics_mpfr",
     reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&harmonics_mpfr)), METH_FASTCALL,
     "Y or S at a precision: (mantissa, exponent) pairs, or the first element beyond the limits."},
    {"harmonics_all", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&harmonics_all)),
     METH_FASTCALL, "Fills every Y or S up to a degree at each point; the count per point."},
    {nullptr, nullptr, 0, nullptr}};

}  // namespace

bool add_harmonics(PyObject *module) {
    return PyModule_AddFunctions(module, harmonics_methods) == 0;
}

}  // namespace ondrel_py
