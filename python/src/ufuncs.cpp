// NumPy ufuncs over two-j int32 arguments: one loop per output format.  A loop checks
// every element against the limits before it evaluates any, and splits long loops over
// worker threads; NumPy calls it without the GIL.
#include "extension.hpp"

#include "numpy_api.hpp"

#include "pool.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace ondrel_py {

CallState &call_state() {
    static thread_local CallState state;
    return state;
}

double evaluate_double(const Family &f, bool fixed, const int *args) {
    return fixed ? f.fixed_d(args) : f.rounded_d(args);
}

namespace {

struct LoopData {
    const Family *family;
    int index;
    bool fixed;
};

template <typename T> using Entry = T (*)(const int *);

template <typename T> Entry<T> entry(const Family &f, bool fixed) {
    if constexpr (std::is_same_v<T, float>)
        return fixed ? f.fixed_f : f.rounded_f;
    else if constexpr (std::is_same_v<T, double>)
        return fixed ? f.fixed_d : f.rounded_d;
    else
        return fixed ? f.fixed_l : f.rounded_l;
}

// What one part of the first pass over a long loop found.
struct Scan {
    npy_intp bad = -1;  // the first element beyond the limits
    int largest = 0;
    int64_t terms = 1;
};

template <typename T>
void loop(char **args, npy_intp const *dims, npy_intp const *steps, void *data) {
    const LoopData &d = *static_cast<const LoopData *>(data);
    const Family &f = *d.family;
    const int nin = f.nargs;
    const npy_intp n = dims[0];
    char *out = args[nin];
    const npy_intp out_step = steps[nin];
    CallState &state = call_state();
    const auto gather = [&](npy_intp i, int *a) {
        for (int k = 0; k < nin; ++k)
            a[k] = *reinterpret_cast<const npy_int32 *>(args[k] + i * steps[k]);
    };
    const auto fill_nan = [&] {
        for (npy_intp i = 0; i < n; ++i)
            *reinterpret_cast<T *>(out + i * out_step) = std::numeric_limits<T>::quiet_NaN();
    };
    if (state.failed) {
        fill_nan();  // the call fails as a whole; nothing more is evaluated
        return;
    }
    const Entry<T> fn = entry<T>(f, d.fixed);
    int a[kMaxArgs] = {};
    const auto fail = [&] {
        state.failed = true;
        state.family = d.index;
        std::copy(a, a + nin, state.args.begin());
        fill_nan();
    };
    if (state.threads <= 1 || n < kParallelMin) {
        // One thread: each element is checked just before it is evaluated.
        for (npy_intp i = 0; i < n; ++i) {
            gather(i, a);
            if (!f.within_limits(a)) return fail();
            *reinterpret_cast<T *>(out + i * out_step) = fn(a);
        }
        return;
    }
    // Every element is checked first, and the working memory of the largest measured.
    // The checks need no memory of the library, so they run on every requested thread.
    const int scanners = std::min(state.threads, static_cast<int>(n / kParallelMin) + 1);
    std::vector<Scan> scans(static_cast<size_t>(scanners));
    const int64_t part = n / scanners + 1;
    run_parts(scanners, scanners, [&](int64_t first, int64_t last) {
        for (int64_t s = first; s < last; ++s) {
            Scan &scan = scans[static_cast<size_t>(s)];
            int b[kMaxArgs] = {};
            for (npy_intp i = s * part; i < std::min<int64_t>(n, (s + 1) * part); ++i) {
                gather(i, b);
                if (!f.within_limits(b)) {
                    scan.bad = i;
                    return;
                }
                scan.largest = std::max(scan.largest, f.max_factorial(b));
                scan.terms = std::max(scan.terms, f.terms(b));
            }
        }
    });
    int largest = 0;
    int64_t terms = 1;
    for (const Scan &scan : scans) {
        if (scan.bad >= 0) {
            gather(scan.bad, a);
            return fail();
        }
        largest = std::max(largest, scan.largest);
        terms = std::max(terms, scan.terms);
    }
    const int threads = std::max(1, plan_threads(state.threads, n, Need{largest, terms, 0}));
    run_parts(n, threads, [&](int64_t begin, int64_t end) {
        int b[kMaxArgs] = {};
        for (npy_intp i = begin; i < end; ++i) {
            gather(i, b);
            *reinterpret_cast<T *>(out + i * out_step) = fn(b);
        }
    });
}

PyUFuncGenericFunction loops[kFormats] = {&loop<float>, &loop<double>, &loop<long double>};
constexpr char kOutTypes[kFormats] = {NPY_FLOAT, NPY_DOUBLE, NPY_LONGDOUBLE};

// Static storage for NumPy, which keeps pointers to all of it.
struct UfuncTables {
    LoopData data[2];
    void *data_ptr[2][kFormats];
    char types[2][kFormats * (kMaxArgs + 1)];
    PyUFuncGenericFunction funcs[kFormats];
    std::string name[2], doc[2];
};
UfuncTables tables[kFamilies];

}  // namespace

bool add_ufuncs(PyObject *module) {
    for (int i = 0; i < kFamilies; ++i) {
        const Family &f = kFamily[i];
        UfuncTables &t = tables[i];
        for (int fixed = 0; fixed < 2; ++fixed) {
            t.data[fixed] = LoopData{&f, i, fixed != 0};
            for (int k = 0; k < kFormats; ++k) {
                t.funcs[k] = loops[k];
                t.data_ptr[fixed][k] = &t.data[fixed];
                char *types = t.types[fixed] + k * (f.nargs + 1);
                std::fill(types, types + f.nargs, static_cast<char>(NPY_INT32));
                types[f.nargs] = kOutTypes[k];
            }
            t.name[fixed] = std::string(f.name) + (fixed ? "_fixed" : "_rounded");
            t.doc[fixed] = std::string(f.name) + " over two-j int32 arguments" +
                           (fixed ? ", the library's fixed-sequence value"
                                  : ", the value rounded to nearest") +
                           "; elements beyond the limits give NaN and mark the call failed.";
            PyObject *uf = PyUFunc_FromFuncAndData(
                t.funcs, t.data_ptr[fixed], t.types[fixed], kFormats, f.nargs, 1, PyUFunc_None,
                t.name[fixed].c_str(), t.doc[fixed].c_str(), 0);
            if (uf == nullptr) return false;
            if (PyModule_AddObject(module, t.name[fixed].c_str(), uf) < 0) {
                Py_DECREF(uf);
                return false;
            }
        }
    }
    return true;
}

}  // namespace ondrel_py
