// Whole series of one family in one call: every j3 (or J, or l3) of a 3j, 6j,
// Clebsch-Gordan or Gaunt series, each member correctly rounded, as a NumPy array.
#include "extension.hpp"

#include "numpy_api.hpp"

#include <climits>

namespace ondrel_py {
namespace {

// One series in the three formats; the arguments are the fixed two-j values.
template <typename T> using SeriesFn = int (*)(const int *, T *, int, int *);

template <auto F, typename T> int on4(const int *a, T *out, int cap, int *first) {
    return F(a[0], a[1], a[2], a[3], out, cap, first);
}
template <auto F, typename T> int on5(const int *a, T *out, int cap, int *first) {
    return F(a[0], a[1], a[2], a[3], a[4], out, cap, first);
}

struct Series {
    int nargs;
    SeriesFn<float> f;
    SeriesFn<double> d;
    SeriesFn<long double> l;
};

const Series kSeries[] = {
    {4, &on4<wigner3j_series_j3_cr_f, float>, &on4<wigner3j_series_j3_cr, double>,
     &on4<wigner3j_series_j3_cr_l, long double>},
    {5, &on5<wigner6j_series_j3_cr_f, float>, &on5<wigner6j_series_j3_cr, double>,
     &on5<wigner6j_series_j3_cr_l, long double>},
    {4, &on4<clebsch_gordan_series_j_cr_f, float>, &on4<clebsch_gordan_series_j_cr, double>,
     &on4<clebsch_gordan_series_j_cr_l, long double>},
    {4, &on4<gaunt_series_l3_cr_f, float>, &on4<gaunt_series_l3_cr, double>,
     &on4<gaunt_series_l3_cr_l, long double>},
};
constexpr int kSeriesCount = sizeof kSeries / sizeof kSeries[0];

template <typename T>
PyObject *fill(SeriesFn<T> fn, const int *a, int type) {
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

// series(kind, format, args): (first two-j momentum, values) for a series with members,
// (0, None) for an empty one, (-1, None) when a member would pass a limit.
PyObject *series(PyObject *, PyObject *const *argv, Py_ssize_t argc) {
    if (argc != 3 || !PyTuple_Check(argv[2]))
        return PyErr_Format(PyExc_TypeError, "series takes a kind, a format and a tuple");
    const long kind = PyLong_AsLong(argv[0]);
    const long format = PyLong_AsLong(argv[1]);
    if (PyErr_Occurred()) return nullptr;
    if (kind < 0 || kind >= kSeriesCount || format < 0 || format >= kFormats ||
        PyTuple_GET_SIZE(argv[2]) != kSeries[kind].nargs)
        return PyErr_Format(PyExc_ValueError, "bad series kind, format or argument count");
    int a[5] = {};
    for (int k = 0; k < kSeries[kind].nargs; ++k) {
        const long v = PyLong_AsLong(PyTuple_GET_ITEM(argv[2], k));
        if (v == -1 && PyErr_Occurred()) return nullptr;
        if (v > INT_MAX || v < -INT_MAX) return PyErr_Format(PyExc_ValueError, "out of range");
        a[k] = static_cast<int>(v);
    }
    const Series &s = kSeries[kind];
    if (format == kFloat) return fill(s.f, a, NPY_FLOAT);
    if (format == kDouble) return fill(s.d, a, NPY_DOUBLE);
    return fill(s.l, a, NPY_LONGDOUBLE);
}

}  // namespace ondrel_py
