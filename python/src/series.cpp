// Whole series of one family in one call: every j3 (or J, or l3) of a 3j, 6j,
// Clebsch-Gordan or Gaunt series, each member correctly rounded, as a NumPy array.
#include "extension.hpp"

#include "numpy_api.hpp"

#include <climits>
#include <utility>

namespace ondrel_py {
namespace {

// The series' own entry point of one format, F(a[0], ..., a[N-1], out, cap, first), as
// the registry gives it untyped (ondrel_family_entry).
template <size_t> using Int = int;
template <int N, typename T> struct Spread {
    template <size_t... I> using Fn = int (*)(Int<I>..., T *, int, int *);
    static int call(ondrel_entry_point p, const int *a, T *out, int cap, int *first) {
        return [&]<size_t... I>(std::index_sequence<I...>) {
            return reinterpret_cast<Fn<I...>>(p)(a[I]..., out, cap, first);
        }(std::make_index_sequence<N>{});
    }
};

struct Series {
    int nargs = 0;  // 0: the family has no series
    ondrel_entry_point f = nullptr, d = nullptr, l = nullptr;
};

// Per family of kFamily, its series' entry points from the registry.
Series kSeries[kFamilies];

template <typename T>
PyObject *fill(int nargs, ondrel_entry_point p, const int *a, int type) {
    const auto fn = [nargs, p](const int *b, T *out, int cap, int *first) {
        return nargs == 4 ? Spread<4, T>::call(p, b, out, cap, first)
                          : Spread<5, T>::call(p, b, out, cap, first);
    };
    int first = 0;
    int n;
    Py_BEGIN_ALLOW_THREADS
    n = fn(a, nullptr, 0, &first);
    Py_END_ALLOW_THREADS
    if (n <= 0) return Py_BuildValue("(iO)", n, Py_None);
    npy_intp dims[1] = {n};
    PyObject *arr = PyArray_SimpleNew(1, dims, type);
    if (arr == nullptr) return nullptr;
    T *out = static_cast<T *>(PyArray_DATA(reinterpret_cast<PyArrayObject *>(arr)));
    int again;
    Py_BEGIN_ALLOW_THREADS
    again = fn(a, out, n, &first);
    Py_END_ALLOW_THREADS
    if (again != n) {
        Py_DECREF(arr);
        return PyErr_Format(PyExc_RuntimeError, "series size changed from %d to %d", n, again);
    }
    return Py_BuildValue("(iN)", first, arr);
}

}  // namespace

const char *load_series() {
    for (int i = 0; i < kFamilies; ++i) {
        const ondrel_family *row = kFamily[i].row;
        const int n = ondrel_family_series_arg_count(row);
        if (n == 0) continue;
        Series &s = kSeries[i];
        s.f = ondrel_family_entry(row, ONDREL_FORM_SERIES_CR_F);
        s.d = ondrel_family_entry(row, ONDREL_FORM_SERIES_CR);
        s.l = ondrel_family_entry(row, ONDREL_FORM_SERIES_CR_L);
        // The adapters below spread four or five arguments.
        if ((n != 4 && n != 5) || s.f == nullptr || s.d == nullptr || s.l == nullptr)
            return kFamily[i].name;
        s.nargs = n;
    }
    return nullptr;
}

// series(family, format, args): (first two-j momentum, values) for a series with members,
// (0, None) for an empty one, (-1, None) when a member would pass a limit.
PyObject *series(PyObject *, PyObject *const *argv, Py_ssize_t argc) {
    if (argc != 3 || !PyTuple_Check(argv[2]))
        return PyErr_Format(PyExc_TypeError, "series takes a kind, a format and a tuple");
    const long kind = PyLong_AsLong(argv[0]);
    const long format = PyLong_AsLong(argv[1]);
    if (PyErr_Occurred()) return nullptr;
    if (kind < 0 || kind >= kFamilies || kSeries[kind].nargs == 0 || format < 0 ||
        format >= kFormats || PyTuple_GET_SIZE(argv[2]) != kSeries[kind].nargs)
        return PyErr_Format(PyExc_ValueError, "bad series kind, format or argument count");
    int a[5] = {};
    for (int k = 0; k < kSeries[kind].nargs; ++k) {
        const long v = PyLong_AsLong(PyTuple_GET_ITEM(argv[2], k));
        if (v == -1 && PyErr_Occurred()) return nullptr;
        if (v > INT_MAX || v < -INT_MAX) return PyErr_Format(PyExc_ValueError, "out of range");
        a[k] = static_cast<int>(v);
    }
    const Series &s = kSeries[kind];
    if (format == kFloat) return fill<float>(s.nargs, s.f, a, NPY_FLOAT);
    if (format == kDouble) return fill<double>(s.nargs, s.d, a, NPY_DOUBLE);
    return fill<long double>(s.nargs, s.l, a, NPY_LONGDOUBLE);
}

}  // namespace ondrel_py
