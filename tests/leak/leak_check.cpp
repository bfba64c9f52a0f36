// Threads that evaluate coefficients of every family in every precision and
// then leave nothing behind: after ondrel_thread_cleanup (the library's
// workspace and factorial cache) and flint_cleanup (FLINT's per-thread pool of
// big integers, and MPFR's per-thread constant caches such as pi), no block is
// still allocated.  Run under a leak checker; see CMakeLists.txt.
//
//   leak_check            every thread cleans up: nothing may remain
//   leak_check --forget   one worker skips ondrel_thread_cleanup, so that the
//                         checker is seen to catch what the library leaves
#include <ondrel.h>

#include <complex>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

namespace {

volatile double sink;

template <typename F> void mpfr_call(F f) {
    mpfr_t r;
    mpfr_init2(r, 150);
    f(r);
    sink = mpfr_get_d(r, MPFR_RNDN);
    mpfr_clear(r);
}

// Enough of every family that the workspace, its term fractions, the
// factorial cache, FLINT's big integers and MPFR's pi are all in use.
void evaluate_everything(int seed) {
    for (int k = 0; k < 6; ++k) {
        const int j = 2 * (k + seed % 3);
        sink = wigner3j_f(j, j + 2, 2, 0, 2, -2) + wigner3j(j + 10, j + 8, 6, 2, -2, 0) +
               wigner3j_l(2 * j, 2 * j, 2 * j, 0, 0, 0);
        sink = wigner6j_f(j, j, j, j, j, j) + wigner6j(j + 2, j, 2, j, j + 2, 2) +
               wigner6j_l(j, 2, j + 2, 2, j, j);
        sink = wigner9j_f(2, 2, 4, 2, 2, 4, 4, 4, 8) + wigner9j(j, 2, j + 2, 2, 2, 4, j, 2, j) +
               wigner9j_l(1, 1, 2, 1, 1, 2, 2, 2, 4);
        sink = clebsch_gordan_f(j, 0, 2, 0, j + 2, 0) + clebsch_gordan(j + 3, 1, 3, -1, j, 0) +
               clebsch_gordan_l(j, -j, j, j, 2 * j, 0);
        sink = racah_w_f(j, j, j, j, j, j) + racah_w(j + 2, j, 2, j, j + 2, 2) +
               racah_w_l(2, 2, 2, 2, 2, 2);
        sink = fano_x_f(2, 2, 4, 2, 2, 4, 4, 4, 8) + fano_x(j, 2, j + 2, 2, 2, 4, j, 2, j) +
               fano_x_l(1, 1, 2, 1, 1, 2, 2, 2, 4);
        sink = gaunt_f(j, 0, j, 0, 0, 0) + gaunt(j + 4, 2, j + 2, 0, 2, -2) +
               gaunt_l(4, 4, 2, -2, 2, -2);
        sink = gaunt_real_f(j, 2, j, 2, 0, 0) + gaunt_real(j + 2, 2, j + 2, 2, 4, 4) +
               gaunt_real_l(4, 2, 4, -2, 4, -4);
        const int tj = j + 20;
        mpfr_call([&](mpfr_ptr r) { wigner3j_mpfr(r, tj, tj, 2, 2, -2, 0, MPFR_RNDN); });
        mpfr_call([&](mpfr_ptr r) { wigner6j_mpfr(r, tj, tj, 2, tj, tj, 2, MPFR_RNDN); });
        mpfr_call([&](mpfr_ptr r) { wigner9j_mpfr(r, 2, 2, 4, 2, 2, 4, 4, 4, 8, MPFR_RNDN); });
        mpfr_call([&](mpfr_ptr r) { clebsch_gordan_mpfr(r, tj, 2, 2, -2, tj, 0, MPFR_RNDN); });
        mpfr_call([&](mpfr_ptr r) { racah_w_mpfr(r, tj, tj, 2, tj, tj, 2, MPFR_RNDN); });
        mpfr_call([&](mpfr_ptr r) { fano_x_mpfr(r, 2, 2, 4, 2, 2, 4, 4, 4, 8, MPFR_RNDN); });
        mpfr_call([&](mpfr_ptr r) { gaunt_mpfr(r, tj, 2, tj, 0, 4, -2, MPFR_RNDN); });
        mpfr_call([&](mpfr_ptr r) { gaunt_real_mpfr(r, tj, 2, tj, 2, 4, 4, MPFR_RNDN); });
        ondrel_warmup_to(10 + k);
    }
    std::vector<std::complex<double>> u(25);
    ondrel_real_ylm_in_complex_ylm(2, u.data());
    sink = u[12].real();
}

void leave_nothing() {
    ondrel_thread_cleanup();
    flint_cleanup();
}

}  // namespace

int main(int argc, char **argv) {
    const bool forget = argc > 1 && std::strcmp(argv[1], "--forget") == 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, forget] {
            evaluate_everything(t);
            if (forget && t == 0) {
                flint_cleanup();  // only the library's own memory is left behind
                return;
            }
            leave_nothing();
        });
    for (std::thread &t : threads) t.join();
    evaluate_everything(7);
    leave_nothing();
    std::printf("leak_check: %s\n", forget ? "one thread forgot its cleanup" : "all threads cleaned up");
    return 0;
}
