// Many threads evaluating every family in every precision at once, each
// dropping or warming its working memory between calls, give bit for bit the
// results of the same calls made in order on one thread.
//
// Built for ThreadSanitizer as well: every thread works only on its own
// workspace and factorial cache, so any report there is a fault.
#include <ondrel.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <complex>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <latch>
#include <random>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace {

constexpr int kThreads = 32;
constexpr int kCalls = 1800;
constexpr mpfr_prec_t kMpfrPrec = 113;

enum Family { k3j, k6j, k9j, kCG, kRacah, kFano, kGaunt, kGauntReal, kRealYlm, kFamilies };
enum Precision { kFloat, kDouble, kLong, kMpfr, kPrecisions };

const char *const kFamilyName[kFamilies] = {"wigner3j", "wigner6j", "wigner9j",
                                            "clebsch_gordan", "racah_w", "fano_x",
                                            "gaunt", "gaunt_real", "real_ylm"};

struct Call {
    Family family;
    Precision precision;
    std::array<int, 9> a;
};

// The exact bits of one result: the value bytes of a float, double or long
// double (its ten significant bytes), or MPFR's exact hexadecimal form, sign of
// zero included.
using Bits = std::string;

template <typename T>
    requires std::is_floating_point_v<T>
Bits bits_of(T v) {
    constexpr size_t n = sizeof(T) == sizeof(long double) ? 10 : sizeof(T);
    return Bits(reinterpret_cast<const char *>(&v), n);
}

Bits bits_of(mpfr_srcptr v) {
    char *s = nullptr;
    mpfr_asprintf(&s, "%Ra", v);
    Bits out(s);
    mpfr_free_str(s);
    return out;
}

template <typename F, typename D, typename L, typename M>
Bits in_precision(Precision p, F f, D d, L l, M m) {
    switch (p) {
    case kFloat: return bits_of(f());
    case kDouble: return bits_of(d());
    case kLong: return bits_of(l());
    default: {
        mpfr_t r;
        mpfr_init2(r, kMpfrPrec);
        m(r);
        Bits out = bits_of(r);
        mpfr_clear(r);
        return out;
    }
    }
}

template <typename T> Bits matrix_bits(int l, void (*fill)(int, std::complex<T> *)) {
    const size_t n = static_cast<size_t>(2 * l + 1) * (2 * l + 1);
    std::vector<std::complex<T>> u(n);
    fill(l, u.data());
    Bits out;
    for (const auto &z : u) out += bits_of(z.real()) + bits_of(z.imag());
    return out;
}

Bits real_ylm_bits(Precision p, int l) {
    switch (p) {
    case kFloat: return matrix_bits<float>(l, ondrel_real_ylm_in_complex_ylm_f);
    case kDouble: return matrix_bits<double>(l, ondrel_real_ylm_in_complex_ylm);
    case kLong: return matrix_bits<long double>(l, ondrel_real_ylm_in_complex_ylm_l);
    default: {
        const size_t n = static_cast<size_t>(2 * l + 1) * (2 * l + 1);
        std::vector<__mpfr_struct> re(n), im(n);
        for (size_t i = 0; i < n; ++i) {
            mpfr_init2(&re[i], kMpfrPrec);
            mpfr_init2(&im[i], kMpfrPrec);
        }
        ondrel_real_ylm_in_complex_ylm_mpfr(l, reinterpret_cast<mpfr_t *>(re.data()),
                                            reinterpret_cast<mpfr_t *>(im.data()), MPFR_RNDN);
        Bits out;
        for (size_t i = 0; i < n; ++i) {
            out += bits_of(&re[i]) + bits_of(&im[i]);
            mpfr_clear(&re[i]);
            mpfr_clear(&im[i]);
        }
        return out;
    }
    }
}

#define ONDREL_STRESS_CALL(name, ...)                                                      \
    in_precision(                                                                          \
        c.precision, [&] { return name##_f(__VA_ARGS__); }, [&] { return name(__VA_ARGS__); }, \
        [&] { return name##_l(__VA_ARGS__); },                                             \
        [&](mpfr_ptr r) { name##_mpfr(r, __VA_ARGS__, MPFR_RNDN); })

Bits evaluate(const Call &c) {
    const auto &a = c.a;
    switch (c.family) {
    case k3j: return ONDREL_STRESS_CALL(wigner3j, a[0], a[1], a[2], a[3], a[4], a[5]);
    case k6j: return ONDREL_STRESS_CALL(wigner6j, a[0], a[1], a[2], a[3], a[4], a[5]);
    case k9j:
        return ONDREL_STRESS_CALL(wigner9j, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]);
    case kCG: return ONDREL_STRESS_CALL(clebsch_gordan, a[0], a[1], a[2], a[3], a[4], a[5]);
    case kRacah: return ONDREL_STRESS_CALL(racah_w, a[0], a[1], a[2], a[3], a[4], a[5]);
    case kFano:
        return ONDREL_STRESS_CALL(fano_x, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]);
    case kGaunt: return ONDREL_STRESS_CALL(gaunt, a[0], a[1], a[2], a[3], a[4], a[5]);
    case kGauntReal: return ONDREL_STRESS_CALL(gaunt_real, a[0], a[1], a[2], a[3], a[4], a[5]);
    default: return real_ylm_bits(c.precision, a[0]);
    }
}

// A random stream of calls, mostly of symbols that pass their selection
// rules (so that the sums, caches and term fractions are really used), some
// that do not.
class Stream {
public:
    explicit Stream(uint32_t seed) : rng_(seed) {}

    std::vector<Call> make(int n) {
        std::vector<Call> calls;
        for (int i = 0; i < n; ++i) {
            Call c{static_cast<Family>(i % kFamilies), static_cast<Precision>(pick(0, 3)), {}};
            fill(c);
            calls.push_back(c);
        }
        std::shuffle(calls.begin(), calls.end(), rng_);
        return calls;
    }

private:
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    // A momentum closing a triangle with a and b, of the right parity.
    int third(int a, int b) { return std::abs(a - b) + 2 * pick(0, std::min(a, b)); }
    int projection(int tj) { return tj - 2 * pick(0, tj); }

    void fill(Call &c) {
        auto &a = c.a;
        const bool junk = pick(0, 9) == 0;  // one call in ten most likely vanishes
        switch (c.family) {
        case k3j:
        case kCG: {
            const int j1 = pick(0, 60), j2 = pick(0, 60), j3 = third(j1, j2);
            const int m1 = projection(j1), m2 = projection(j2);
            if (c.family == k3j)
                a = {j1, j2, j3, m1, m2, -m1 - m2};
            else
                a = {j1, m1, j2, m2, j3, m1 + m2};
            break;
        }
        case k6j:
        case kRacah: {
            // {j1 j2 j3; j4 j5 j6} with triads (1 2 3), (1 5 6), (4 2 6), (4 5 3).
            const int j1 = pick(0, 40), j2 = pick(0, 40), j3 = third(j1, j2);
            const int j5 = pick(0, 40), j6 = third(j1, j5), j4 = third(j2, j6);
            if (c.family == k6j)
                a = {j1, j2, j3, j4, j5, j6};
            else  // W(a b c d; e f) = +-{a b e; d c f}
                a = {j1, j2, j5, j4, j3, j6};
            break;
        }
        case k9j:
        case kFano: {
            const int t1 = pick(0, 10), t2 = pick(0, 10), t3 = third(t1, t2);
            const int t4 = pick(0, 10), t5 = pick(0, 10), t6 = third(t4, t5);
            const int t7 = third(t1, t4), t8 = third(t2, t5), t9 = third(t3, t6);
            a = {t1, t2, t3, t4, t5, t6, t7, t8, t9};
            break;
        }
        case kGaunt:
        case kGauntReal: {
            const int l1 = 2 * pick(0, 30), l2 = 2 * pick(0, 30), l3 = third(l1, l2);
            const int m1 = 2 * pick(-l1 / 2, l1 / 2), m2 = 2 * pick(-l2 / 2, l2 / 2);
            int m3 = -m1 - m2;
            if (c.family == kGauntReal) m3 = 2 * pick(-l3 / 2, l3 / 2);
            a = {l1, m1, l2, m2, l3, m3};
            break;
        }
        default: a = {pick(-1, 6)}; break;
        }
        if (junk) a[pick(0, 5)] += 1;
    }

    std::mt19937 rng_;
};

// What a thread does between two calls, chosen by its own rhythm so that the
// threads drop and rebuild their memory at different moments.
void between_calls(int thread, int i) {
    const int k = (i * 7 + thread * 13) % 97;
    if (k == 0) ondrel_thread_cleanup();
    else if (k == 1) ondrel_scratch_release();
    else if (k == 2) ondrel_factorial_cache_release();
    else if (k == 3) ondrel_warmup_to(1 + (i + thread) % 40);
}

// Every thread leaves nothing behind: its workspace and factorial cache, and
// what FLINT and MPFR keep per thread.
void leave_nothing() {
    ondrel_thread_cleanup();
    flint_cleanup();
    mpfr_free_cache();
}

TEST(StressTest, ThreadsAgreeBitForBitWithOneThread) {
    const std::vector<Call> calls = Stream(20261231).make(kCalls);

    std::vector<Bits> expected(calls.size());
    std::thread([&] {
        for (size_t i = 0; i < calls.size(); ++i) expected[i] = evaluate(calls[i]);
        leave_nothing();
    }).join();

    struct Report {
        int mismatches = 0;
        std::string first;
    };
    std::vector<Report> reports(kThreads);
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            // Each thread walks the stream from its own offset, so that at any
            // moment the threads are in different families.
            const size_t n = calls.size();
            const size_t offset = static_cast<size_t>(t) * n / kThreads;
            for (size_t step = 0; step < n; ++step) {
                const size_t i = (offset + step) % n;
                if (evaluate(calls[i]) != expected[i] && reports[t].mismatches++ == 0)
                    reports[t].first = std::string(kFamilyName[calls[i].family]) + " call " +
                                       std::to_string(i) + " precision " +
                                       std::to_string(calls[i].precision);
                between_calls(t, static_cast<int>(step));
            }
            leave_nothing();
        });
    }
    for (std::thread &th : threads) th.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(reports[t].mismatches, 0) << "thread " << t << ", first: " << reports[t].first;
}

}  // namespace
