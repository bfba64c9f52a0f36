// The extension module ondrel._core: the fast path of a scalar call, the ufuncs, and
// the evaluations that give Python objects (closed forms, MPFR values, decimal digits).
// Everything that Python users call is wrapped in ondrel/__init__.py.
#include "extension.hpp"

#define ONDREL_PY_IMPORTS_NUMPY
#include "numpy_api.hpp"
#include <numpy/arrayscalars.h>

#include "numbers.hpp"
#include "pool.hpp"

#include <atomic>
#include <climits>
#include <cmath>
#include <complex>
#include <new>
#include <string>
#include <vector>

namespace ondrel_py {

// Converts one argument to its doubled integer without leaving a Python exception behind; false
// means only that the general path must take the call. With two_j false, 1.5 gives 3 and 2 gives
// 4; 0.3 gives 0.6, which is no integer and is refused. With integer set, the 3 is refused too,
// though out has been written by then.
bool fast_two_j(PyObject *x, bool two_j, bool integer, int &out) {
    double d = 0;
    // Python's int and float, NumPy's integer scalars (rows of an integer array) and its
    // float16, float32 and float64 scalars, each exactly as a double; a long double may
    // not be, and takes the general path.
    if (PyLong_CheckExact(x) || PyArray_IsScalar(x, Integer)) {
        int overflow = 0;
        // An overflow is reported through the flag with no exception set, while -1 may be a real
        // value or a failed conversion, so the two cases are tested apart.
        const long long v = PyLong_AsLongLongAndOverflow(x, &overflow);
        if (v == -1 && PyErr_Occurred()) {
            PyErr_Clear();
            return false;
        }
        // INT_MIN is left out to keep the range symmetric, so that an accepted value can be
        // negated as an int.
        if (overflow || v > INT_MAX || v < -INT_MAX) return false;
        d = static_cast<double>(v);
    } else if (PyFloat_Check(x) && (PyFloat_CheckExact(x) || PyArray_IsScalar(x, Double))) {
        // NumPy's float64 scalar derives from Python's float, so one macro reads both. Other
        // subclasses of float may convert in their own way and are not read here.
        d = PyFloat_AS_DOUBLE(x);
    } else if (PyArray_IsScalar(x, Float)) {
        d = PyArrayScalar_VAL(x, Float);
    } else if (PyArray_IsScalar(x, Half)) {
        d = PyFloat_AsDouble(x);  // exact: a half is a double
        if (d == -1.0 && PyErr_Occurred()) {
            PyErr_Clear();
            return false;
        }
    } else {
        return false;
    }
    // Doubling happens in double, where it is exact and cannot overflow as an int would; the range
    // test follows it, so an integer of 2000000000 passes above but is refused below as
    // 4000000000.
    if (!two_j) d *= 2;
    // The comparison is written negated so that NaN, for which it is false, is refused together
    // with the infinities. It also has to precede the cast, which is undefined for a value outside
    // int.
    if (!(std::fabs(d) <= INT_MAX) || std::floor(d) != d) return false;
    out = static_cast<int>(d);
    // An integer argument has an even doubled value. Comparing the remainder with 0 also refuses
    // negative odd values, since -3 % 2 is -1.
    return !integer || out % 2 == 0;
}

// Tells whether one evaluation fits in memory, from doubled arguments that have already passed
// within_limits. Factorial arguments up to 1000 are accepted without any count, which keeps the
// common call fast.
bool fits_scalar(const Family &f, const int *a) {
    const int largest = f.max_factorial(a);
    if (largest <= 1000) return true;
    Need need;
    need.add(a, f.nargs, largest, f.terms(a));
    // The quick model with a MiB to spare first; the library's figures, which take longer
    // to count, only where memory is short.
    need.extra = int64_t{1} << 20;
    if (fits_alone(need)) return true;
    // The spare MiB belongs to the quick estimate only; it is taken out again before the measured
    // figures decide.
    need.extra = 0;
    measure_need(f, need);
    return fits_alone(need);
}

namespace {

// An owned reference, null until set_general is called; evaluate raises TypeError while it is
// null.
PyObject *general = nullptr;  // ondrel's Python implementation of the full call

// _evaluate(family, args, two_j, dtype, fixed, exact, prec, digits, threads, out)
PyObject *evaluate(PyObject *, PyObject *const *argv, Py_ssize_t argc) {
    if (argc != 10 || general == nullptr) {
        PyErr_SetString(PyExc_TypeError, "_evaluate takes 10 arguments");
        return nullptr;
    }
    // A failed conversion gives -1, which skips the fast path; the exception it leaves is cleared
    // before the general call.
    const long index = PyLong_AsLong(argv[0]);
    PyObject *args = argv[1];
    // The fast path takes a call only when every option has its default, apart from two_j and
    // fixed, which may be either boolean. The options are compared by identity, so a 1 in place of
    // True goes to the general path, as does a subclass of tuple.
    if (index >= 0 && index < kFamilies && PyTuple_CheckExact(args) &&
        (argv[2] == Py_True || argv[2] == Py_False) && argv[3] == Py_None &&
        (argv[4] == Py_False || argv[4] == Py_True) && argv[5] == Py_False && argv[6] == Py_None &&
        argv[7] == Py_None && argv[8] == Py_None && argv[9] == Py_None) {
        const Family &f = kFamily[index];
        if (PyTuple_GET_SIZE(args) == f.nargs) {
            int a[kMaxArgs] = {};
            bool ok = true;
            for (int k = 0; k < f.nargs && ok; ++k)
                ok = fast_two_j(PyTuple_GET_ITEM(args, k), argv[2] == Py_True, f.integer_args,
                                a[k]);
            // Small symbols need little memory; a large one is first checked to fit, else
            // the general path raises MemoryError.
            if (ok && f.within_limits(a) && fits_scalar(f, a)) {
                // Declared outside the macros because they open and close a block of their own.
                // Between them the GIL is released, so the evaluation may use only f, a and argv's
                // pointer comparison, and no Python API.
                double v;
                Py_BEGIN_ALLOW_THREADS
                v = argv[4] == Py_True ? f.fixed_d(a) : f.rounded_d(a);
                Py_END_ALLOW_THREADS
                return PyFloat_FromDouble(v);
            }
        }
    }
    // No exception may be pending when Python code is called. The general path receives the same
    // ten arguments and raises its own error for those it rejects.
    PyErr_Clear();
    return PyObject_Vectorcall(general, argv, static_cast<size_t>(argc), nullptr);
}

// Takes a new reference that is kept until the next call replaces it; the argument is not checked
// to be callable.
PyObject *set_general(PyObject *, PyObject *fn) {
    Py_XDECREF(general);
    Py_INCREF(fn);
    general = fn;
    Py_RETURN_NONE;
}

// begin(threads): before a ufunc call; end(): after it, the failing element or None.
PyObject *begin(PyObject *, PyObject *arg) {
    const long threads = PyLong_AsLong(arg);
    if (threads == -1 && PyErr_Occurred()) return nullptr;
    CallState &s = call_state();
    // The state is reset first, so a failure left by an earlier call that never reached end() is
    // not reported for this one.
    s = CallState{};
    // Clamped as a long before narrowing to int: 0 and negative counts become 1, and 5000 becomes
    // 1024.
    s.threads = static_cast<int>(std::max(1L, std::min(threads, 1024L)));
    Py_RETURN_NONE;
}

// Builds a new tuple with the doubled arguments, not the momenta themselves; only the first nargs
// entries of a are read.
PyObject *failure_tuple(int family, const int *a) {
    PyObject *t = PyTuple_New(kFamily[family].nargs);
    if (t == nullptr) return nullptr;
    for (int k = 0; k < kFamily[family].nargs; ++k) PyTuple_SET_ITEM(t, k, PyLong_FromLong(a[k]));
    return t;
}

PyObject *end(PyObject *, PyObject *) {
    CallState &s = call_state();
    // The state is copied and cleared before any Python object is made, so the thread is ready for
    // its next call even if building the tuple fails.
    const CallState done = s;
    s = CallState{};
    if (!done.failed) Py_RETURN_NONE;
    return failure_tuple(done.family, done.args.data());
}

// Flat int32 arrays of one length, one per argument of family `index`.
bool flat_arguments(long index, PyObject *arrays, std::vector<const npy_int32 *> &cols,
                    npy_intp &n) {
    // This also catches the -1 of a failed index conversion in first_beyond, whose exception is
    // then replaced by this one.
    if (index < 0 || index >= kFamilies || !PyTuple_Check(arrays) ||
        PyTuple_GET_SIZE(arrays) != kFamily[index].nargs) {
        PyErr_SetString(PyExc_TypeError, "bad family or argument arrays");
        return false;
    }
    // A negative n means that no array has been seen; the first one sets the length that the
    // others must match. A length of 0 is valid.
    n = -1;
    for (Py_ssize_t k = 0; k < PyTuple_GET_SIZE(arrays); ++k) {
        PyObject *x = PyTuple_GET_ITEM(arrays, k);
        if (!PyArray_Check(x)) {
            PyErr_SetString(PyExc_TypeError, "argument arrays must be ndarrays");
            return false;
        }
        PyArrayObject *a = reinterpret_cast<PyArrayObject *>(x);
        // These checks let the callers index plain int32 pointers from 0 to n - 1 without strides
        // or conversion.
        if (PyArray_TYPE(a) != NPY_INT32 || !PyArray_IS_C_CONTIGUOUS(a) ||
            (n >= 0 && PyArray_SIZE(a) != n)) {
            PyErr_SetString(PyExc_TypeError, "argument arrays must be contiguous int32 of one size");
            return false;
        }
        n = PyArray_SIZE(a);
        // The pointer is borrowed from the array, so cols may be used only while the caller's
        // tuple keeps the arrays alive.
        cols.push_back(static_cast<const npy_int32 *>(PyArray_DATA(a)));
    }
    return true;
}

// first_beyond(family, arrays): the index of the first element beyond the limits, or -1.
PyObject *first_beyond(PyObject *, PyObject *const *argv, Py_ssize_t argc) {
    if (argc != 2) return PyErr_Format(PyExc_TypeError, "first_beyond takes 2 arguments");
    const long index = PyLong_AsLong(argv[0]);
    std::vector<const npy_int32 *> cols;
    npy_intp n = 0;
    if (!flat_arguments(index, argv[1], cols, n)) return nullptr;
    const Family &f = kFamily[index];
    // Elements are tested in index order and the scan stops at the first one beyond the limits, so
    // empty arrays give -1.
    for (npy_intp i = 0; i < n; ++i) {
        int a[kMaxArgs] = {};
        for (int k = 0; k < f.nargs; ++k) a[k] = cols[static_cast<size_t>(k)][i];
        if (!f.within_limits(a)) return PyLong_FromSsize_t(i);
    }
    return PyLong_FromLong(-1);
}

// One element's result as the text parts of a Python object.
struct Item {
    // Only closed forms set the sign and use all three texts; MPFR values use exp and text[0],
    // digits text[0] alone. Plain C++ strings are kept because the workers fill them without the
    // GIL, when no Python object may be made.
    int sign = 0;
    long exp = 0;
    std::string text[3];
};

// The numbers are part of the Python interface: objects() casts its first argument to this type
// after checking that it lies in 0 to 2.
enum Kind { kClosed = 0, kMpf = 1, kDigits = 2 };

// Hexadecimal is the form in which integers pass to Python: a power-of-two base converts in linear
// time both ways and is exempt from Python's limit on the digits of integer strings. FLINT
// allocates the text, so flint_free releases it.
std::string hex(const fmpz *x) {
    char *s = fmpz_get_str(nullptr, 16, x);
    std::string t(s);
    flint_free(s);
    return t;
}

// Runs on worker threads without the GIL and so must not touch Python. It writes only to its own
// item; param is the precision in bits for kMpf, the digit count for kDigits, and unused for
// kClosed.
void compute(Kind kind, const Family &f, long param, const int *a, Item &item) {
    if (kind == kClosed) {
        Closed c;
        closed_form(f, a, c);
        item.sign = c.sign;
        item.text[0] = hex(c.a);
        item.text[1] = hex(c.b);
        item.text[2] = hex(c.c);
    } else if (kind == kMpf) {
        mpfr_t x;
        mpfr_init2(x, param);
        rounded_mpfr(f, a, x);
        mpz_t m;
        mpz_init(m);
        // The value is split exactly as m times 2^exp. At 4 bits, 0.75 becomes m = 12 and exp =
        // -4. For zero the call is skipped, since MPFR would return its smallest exponent; m keeps
        // its initial 0 and the pair is (0, 0).
        item.exp = mpfr_zero_p(x) ? 0 : static_cast<long>(mpfr_get_z_2exp(m, x));
        char *s = mpz_get_str(nullptr, 16, m);
        item.text[0] = s;
        void (*release)(void *, size_t);
        // The text comes from GMP's current allocator, so it must go back through the matching
        // release function, which wants the block's size: the length plus the terminating null.
        mp_get_memory_functions(nullptr, nullptr, &release);
        release(s, std::char_traits<char>::length(s) + 1);
        mpz_clear(m);
        mpfr_clear(x);
    } else {
        item.text[0] = decimal_digits(f, a, param);
    }
}

PyObject *hex_int(const std::string &s) { return PyLong_FromString(s.c_str(), nullptr, 16); }

// Needs the GIL and returns a new reference, or null with an exception set. The N format hands the
// new integers over to the tuple, so they are not released here.
PyObject *item_object(Kind kind, const Item &item) {
    if (kind == kClosed) {
        return Py_BuildValue("(iNNN)", item.sign, hex_int(item.text[0]), hex_int(item.text[1]),
                             hex_int(item.text[2]));
    }
    if (kind == kMpf) return Py_BuildValue("(Nl)", hex_int(item.text[0]), item.exp);
    return PyUnicode_FromStringAndSize(item.text[0].data(),
                                       static_cast<Py_ssize_t>(item.text[0].size()));
}

// objects(kind, family, param, arrays, threads): a list of the elements' results:
// (sign, a, b, c) for closed forms, (mantissa, exponent) for MPFR values, str for digits.
PyObject *objects(PyObject *, PyObject *const *argv, Py_ssize_t argc) {
    if (argc != 5) return PyErr_Format(PyExc_TypeError, "objects takes 5 arguments");
    const long kind = PyLong_AsLong(argv[0]);
    const long index = PyLong_AsLong(argv[1]);
    const long param = PyLong_AsLong(argv[2]);
    const long threads = PyLong_AsLong(argv[4]);
    // One check covers the four conversions, because -1 alone does not tell a failure from a
    // value.
    if (PyErr_Occurred()) return nullptr;
    if (kind < 0 || kind > 2) return PyErr_Format(PyExc_ValueError, "bad kind");
    std::vector<const npy_int32 *> cols;
    npy_intp n = 0;
    if (!flat_arguments(index, argv[3], cols, n)) return nullptr;
    const Family &f = kFamily[index];
    std::vector<Item> items;
    try {
        // All items are created before the workers start. The vector then never moves, and each
        // worker writes to different elements, so the writes need no lock.
        items.resize(static_cast<size_t>(n));
    } catch (const std::bad_alloc &) {
        return PyErr_NoMemory();
    }
    std::atomic<bool> out_of_memory{false};
    // The GIL is released from here until PyEval_RestoreThread; the code between works on the raw
    // columns and C++ objects. No return may be added in between without restoring it.
    PyThreadState *saved = PyEval_SaveThread();
    Run run(&saved);
    Need need;
    int a[kMaxArgs] = {};
    for (npy_intp i = 0; i < n; ++i) {
        for (int k = 0; k < f.nargs; ++k) a[k] = cols[static_cast<size_t>(k)][i];
        // The need is gathered over all elements before any is evaluated, so that the thread count
        // suits the largest ones.
        need.add(a, f.nargs, f.max_factorial(a), f.terms(a));
    }
    measure_need(f, need);
    // The texts of one element, and what its evaluation takes besides the library's: the
    // MPFR numbers and GMP's temporaries of that size.  The texts are held twice at the end
    // (here and as Python objects).
    // The factorial bound of an element that breaks a selection rule may pass the limits
    // (it is zero and reaches no factorial); every other element's lies within them.
    const double reach = std::min(need.largest, MAX_FACTORIAL_ARG) + 2.0;
    // reach * log2(reach) bounds the bits of reach!, and a closed form is allowed three such
    // numbers. A largest argument of 1022 gives reach 1024 and 3 * 1024 * 10 = 30720 bits. A
    // decimal digit takes about 3.32 bits, so 100 digits count as 333.
    const double bits = kind == kClosed
                            ? 3 * reach * std::log2(reach)
                            : kind == kMpf ? static_cast<double>(param)
                                           : 3.33 * static_cast<double>(param);
    // A hexadecimal character holds 4 bits, so 30720 bits make 7680 characters, or 7744 bytes with
    // the 64 added. Digits need one byte each.
    const int64_t text = (kind == kDigits ? param : static_cast<int64_t>(bits / 4)) + 64;
    // The bit count is used as a byte count, eight times the size of one such number, with 256 KiB
    // on top: 30720 gives 292864 bytes.
    need.extra = static_cast<int64_t>(bits) + (int64_t{256} << 10);
    need.once = 2 * text * n + n * static_cast<int64_t>(sizeof(Item));
    // A count of 0 means that the work does not fit in memory; nothing is evaluated and
    // MemoryError is raised once the GIL is held again.
    const int used = plan_threads(static_cast<int>(threads), n, need);
    if (used == 0) {
        out_of_memory = true;
    } else {
        Pieces pieces(n, used);
        run_on_threads(used, [&](int slot) {
            int64_t lo, hi;
            // Each worker has its own argument buffer; sharing a from the outer scope would be a
            // data race.
            int b[kMaxArgs] = {};
            while (pieces.take(lo, hi)) {
                for (int64_t i = lo; i < hi; ++i) {
                    // Asked before every element, so a stop or an interrupt takes effect between
                    // elements. Items left unfilled by this are not read, as the function then
                    // returns an error.
                    if (!run.keep_going(slot)) return;
                    for (int k = 0; k < f.nargs; ++k) b[k] = cols[static_cast<size_t>(k)][i];
                    try {
                        compute(static_cast<Kind>(kind), f, param, b,
                                items[static_cast<size_t>(i)]);
                    } catch (const std::bad_alloc &) {
                        // The exception is caught within the worker and carried to the calling
                        // thread by the atomic flag, because Python's error can be set only there,
                        // after the GIL is back.
                        out_of_memory = true;
                        run.stop();
                    }
                }
            }
        }, &run);
    }
    PyEval_RestoreThread(saved);
    // No exception is set here, so an interrupted run must already have left one pending. It takes
    // precedence over running out of memory.
    if (run.interrupted()) return nullptr;
    if (out_of_memory) return PyErr_NoMemory();
    PyObject *list = PyList_New(n);
    if (list == nullptr) return nullptr;
    for (npy_intp i = 0; i < n; ++i) {
        PyObject *o = item_object(static_cast<Kind>(kind), items[static_cast<size_t>(i)]);
        if (o == nullptr) {
            // Slots not yet filled are null, which the list's deallocation accepts; the items
            // stored so far are released with it.
            Py_DECREF(list);
            return nullptr;
        }
        PyList_SET_ITEM(list, i, o);
    }
    return list;
}

// ylm_matrix(l, out): fills the C-contiguous complex (2l+1, 2l+1) array out.
PyObject *ylm_matrix(PyObject *, PyObject *const *argv, Py_ssize_t argc) {
    if (argc != 2 || !PyArray_Check(argv[1]))
        return PyErr_Format(PyExc_TypeError, "ylm_matrix takes a degree and an array");
    const long l = PyLong_AsLong(argv[0]);
    if (l == -1 && PyErr_Occurred()) return nullptr;
    PyArrayObject *out = reinterpret_cast<PyArrayObject *>(argv[1]);
    // Computed in npy_intp, before l is checked. For l = 2 the side is 5 and the array must hold
    // 25 entries; only the total size is compared, not the shape.
    const npy_intp side = 2 * static_cast<npy_intp>(l) + 1;
    // The bound INT_MAX / 4 keeps 2l+1 within int, and its square, about 1.15e18, within 64 bits.
    if (l < 0 || l > INT_MAX / 4 || !PyArray_IS_C_CONTIGUOUS(out) ||
        !PyArray_ISWRITEABLE(out) || PyArray_SIZE(out) != side * side)
        return PyErr_Format(PyExc_ValueError, "bad degree or output array");
    const int type = PyArray_TYPE(out);
    void *data = PyArray_DATA(out);
    if (type != NPY_CFLOAT && type != NPY_CDOUBLE && type != NPY_CLONGDOUBLE)
        return PyErr_Format(PyExc_TypeError, "output must be complex64, complex128 or clongdouble");
    Py_BEGIN_ALLOW_THREADS
    if (type == NPY_CFLOAT)
        ondrel_real_ylm_in_complex_ylm_f(static_cast<int>(l), static_cast<std::complex<float> *>(data));
    else if (type == NPY_CDOUBLE)
        ondrel_real_ylm_in_complex_ylm(static_cast<int>(l), static_cast<std::complex<double> *>(data));
    else  // the nearest long double entries, as every other value of the package
        ondrel_real_ylm_in_complex_ylm_cr_l(static_cast<int>(l),
                                            static_cast<std::complex<long double> *>(data));
    Py_END_ALLOW_THREADS
    Py_RETURN_NONE;
}

PyObject *threads_default(PyObject *, PyObject *) { return PyLong_FromLong(default_threads()); }

PyObject *shutdown_threads(PyObject *, PyObject *) {
    // The GIL is released so that other Python threads can run while the workers end.
    Py_BEGIN_ALLOW_THREADS
    shutdown_pool();
    Py_END_ALLOW_THREADS
    Py_RETURN_NONE;
}

// After a fork only the forking thread exists in the child, so the parent's workers cannot be
// ended or joined there as shutdown_threads does; their records are dropped instead.
PyObject *after_fork(PyObject *, PyObject *) {
    forget_pool_after_fork();
    Py_RETURN_NONE;
}

PyObject *pool_threads(PyObject *, PyObject *) { return PyLong_FromLong(pool_size()); }

// METH_FASTCALL functions take an argument array and a count, so their type differs from
// PyCFunction; the cast goes through void (*)() and the flag tells Python the real signature. Flag
// and signature must be changed together. The null entry ends the table.
PyMethodDef methods[] = {
    {"_evaluate", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&evaluate)),
     METH_FASTCALL, "The value of one call: the fast path, else the general one."},
    {"set_general", &set_general, METH_O, "Sets the general path of _evaluate."},
    {"begin", &begin, METH_O, "Starts a ufunc call on this thread with a thread count."},
    {"end", &end, METH_NOARGS, "Ends it: None, or the two-j arguments of an element beyond the limits."},
    {"first_beyond", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&first_beyond)),
     METH_FASTCALL, "Index of the first element beyond the limits, or -1."},
    {"objects", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&objects)),
     METH_FASTCALL, "Closed forms, MPFR values or digits of flat argument arrays."},
    {"ylm_matrix", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&ylm_matrix)),
     METH_FASTCALL, "Fills the real-to-complex harmonic matrix of a degree."},
    {"series", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&series)),
     METH_FASTCALL, "A whole series: (first two-j momentum, values), (0, None) or (-1, None)."},
    {"rotation_fast", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&rotation_fast)),
     METH_FASTCALL, "d(beta) or D of plain int and float arguments, else None."},
    {"rotation_matrix",
     reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&rotation_matrix)), METH_FASTCALL,
     "Fills a float64 d(pi/2) (angle None) or d(beta) matrix; returns the entry count."},
    {"D_matrices", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&D_matrices)),
     METH_FASTCALL, "Fills complex128 D matrices of rotations [lo, hi); returns the count."},
    {"small_d_mpfr", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&small_d_mpfr)),
     METH_FASTCALL, "d(beta) at a precision: (mantissa, exponent) pairs, (None, 0) for NaN."},
    {"apply", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&apply)),
     METH_FASTCALL, "Fills an array with a family's or a rotation's values of broadcast inputs."},
    {"shutdown_threads", &shutdown_threads, METH_NOARGS,
     "Ends the worker threads kept between calls; later calls start new ones."},
    {"_after_fork", &after_fork, METH_NOARGS,
     "In a child after fork: forgets the parent's workers."},
    {"pool_threads", &pool_threads, METH_NOARGS, "Worker threads idle in the pool."},
    {"default_threads", &threads_default, METH_NOARGS,
     "ONDREL_NUM_THREADS if set to a positive count, else the number of cores."},
    {nullptr, nullptr, 0, nullptr}};

// Per family, the names of its series' arguments (its own without the one the series runs
// over and the projection that one fixes), or None for a family without a series.
PyObject *series_names() {
    PyObject *all = PyTuple_New(kFamilies);
    for (int i = 0; i < kFamilies && all != nullptr; ++i) {
        const Family &f = kFamily[i];
        // The library is asked by its own row number, f.row, not by the index i; a negative answer
        // means that the family has no series.
        const int over = ondrel_family_series_over(f.row);
        PyObject *names = over < 0 ? Py_NewRef(Py_None) : PyList_New(0);
        for (int k = 0; over >= 0 && k < f.nargs && names != nullptr; ++k) {
            // With six arguments, a series over argument 2 and argument 5 partnered with it, the
            // names of 0, 1, 3 and 4 remain.
            if (k == over || ondrel_family_arg_partner(f.row, k) == over) continue;
            PyObject *s = PyUnicode_FromString(f.argnames[k]);
            // The list takes its own reference, so s is released below in either case. Clearing
            // names ends the inner loop, and the failure then clears the whole result.
            if (s == nullptr || PyList_Append(names, s) < 0) Py_CLEAR(names);
            Py_XDECREF(s);
        }
        if (names != nullptr && over >= 0) Py_SETREF(names, PyList_AsTuple(names));
        if (names == nullptr) Py_CLEAR(all);
        else PyTuple_SET_ITEM(all, i, names);
    }
    return all;
}

// The size -1 says that the module keeps its state in globals, such as general, and so does not
// support several interpreters.
PyModuleDef module_def = {PyModuleDef_HEAD_INIT, "ondrel._core",
                          "Compiled part of ondrel; use the functions of the ondrel package.",
                          -1, methods, nullptr, nullptr, nullptr, nullptr};

}  // namespace
}  // namespace ondrel_py

PyMODINIT_FUNC PyInit__core(void) {
    using namespace ondrel_py;
    // Both NumPy imports fill the tables through which its C API is called, so they must come
    // before any other use of it; on failure the macros return from this function with an
    // exception set.
    import_array();
    import_umath();
    // The library is checked against the package's tables before the module is created, so a
    // mismatch fails the import instead of a later call.
    if (const char *missing = load_families()) {
        PyErr_Format(PyExc_ImportError,
                     "the ondrel library has no family %s as the package calls it", missing);
        return nullptr;
    }
    if (const char *odd = load_series()) {
        PyErr_Format(PyExc_ImportError, "the ondrel library's series of %s has another form",
                     odd);
        return nullptr;
    }
    PyObject *m = PyModule_Create(&module_def);
    if (m == nullptr) return nullptr;
    // Derived from ValueError, so code that catches ValueError also catches this.
    PyObject *limit = PyErr_NewExceptionWithDoc(
        "ondrel.LimitError",
        "The arguments are valid, but evaluating them would pass one of the library's limits "
        "(factorial arguments up to 20020, 2l+1 up to 20011 in the Gaunt families).",
        PyExc_ValueError, nullptr);
    // The chain stops at the first step that fails, and the import then fails with that step's
    // exception.
    if (limit == nullptr || PyModule_AddObject(m, "LimitError", limit) < 0 || !add_ufuncs(m) ||
        !add_rotation_ufuncs(m) || !add_harmonics(m) ||
        PyModule_AddIntConstant(m, "MAX_FACTORIAL_ARG", ondrel_max_factorial_arg()) < 0 ||
        PyModule_AddIntConstant(m, "PRIME_SIEVE_LIMIT", PRIME_SIEVE_LIMIT) < 0 ||
        PyModule_AddStringConstant(m, "LIBRARY_VERSION", ondrel_version()) < 0) {
        Py_XDECREF(limit);
        Py_DECREF(m);
        return nullptr;
    }
    // Per family: its name, its parameters' names, whether its arguments are integers
    // only (degrees and orders), and whether its value carries 1/sqrt(pi).
    PyObject *families = PyTuple_New(kFamilies);
    for (int i = 0; i < kFamilies && families != nullptr; ++i) {
        const Family &f = kFamily[i];
        PyObject *names = PyTuple_New(f.nargs);
        for (int k = 0; k < f.nargs && names != nullptr; ++k) {
            PyObject *s = PyUnicode_FromString(f.argnames[k]);
            if (s == nullptr) Py_CLEAR(names);
            else PyTuple_SET_ITEM(names, k, s);
        }
        // N passes the reference to names on to the row, while O adds one to the shared booleans.
        PyObject *row = names == nullptr ? nullptr
                                         : Py_BuildValue("(sNOO)", f.name, names,
                                                         f.integer_args ? Py_True : Py_False,
                                                         f.over_sqrt_pi ? Py_True : Py_False);
        if (row == nullptr) Py_CLEAR(families);
        else PyTuple_SET_ITEM(families, i, row);
    }
    // PyModule_AddObject takes the reference only on success, so a failure has to release the
    // tuple here.
    if (families == nullptr || PyModule_AddObject(m, "FAMILIES", families) < 0) {
        Py_XDECREF(families);
        Py_DECREF(m);
        return nullptr;
    }
    // Built in the same order as FAMILIES, so one index selects a family in both tuples and in
    // _evaluate.
    PyObject *series = series_names();
    if (series == nullptr || PyModule_AddObject(m, "SERIES", series) < 0) {
        Py_XDECREF(series);
        Py_DECREF(m);
        return nullptr;
    }
    return m;
}
