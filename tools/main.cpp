// ondrel: angular-momentum coupling coefficients from the command line, one at a time,
// in batches from standard input, or as tables.
#include "cli.hpp"

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

#ifndef ONDREL_VERSION
#define ONDREL_VERSION "unknown"
#endif

using namespace ondrel_cli;

namespace {

constexpr int kExitInput = 2;     // bad input: nothing (or not everything) was answered
constexpr int kExitInternal = 1;  // output could not be written, or an internal check failed

const char kHelp[] = R"(Usage:
  ondrel [OPTIONS] FAMILY ARGS...            one coefficient
  ondrel [OPTIONS] --batch [--threads N]     one request per line of standard input
  ondrel [OPTIONS] table FAMILY --max-j J    every nonzero coefficient with momenta <= J
  ondrel [OPTIONS] series KIND ARGS...       a whole series over the third momentum
  ondrel [OPTIONS] rotation KIND ARGS...     an element of Wigner's rotation matrices
  ondrel --help | --version

Evaluates angular-momentum coupling coefficients exactly and prints them.

Families and their arguments, in the library's order:
  3j          j1 j2 j3 m1 m2 m3            Wigner 3j symbol (j1 j2 j3; m1 m2 m3)
  6j          j1 j2 j3 j4 j5 j6            Wigner 6j symbol {j1 j2 j3; j4 j5 j6}
  9j          j1 j2 j3 j4 j5 j6 j7 j8 j9   Wigner 9j symbol, row by row
  cg          j1 m1 j2 m2 J M              Clebsch-Gordan coefficient <j1 m1 j2 m2 | J M>
  racah-w     a b c d e f                  Racah W(a b c d; e f) = (-1)^(a+b+c+d) {a b e; d c f}
  fano-x      j1 j2 j3 j4 j5 j6 j7 j8 j9   Fano X = sqrt((2j3+1)(2j6+1)(2j7+1)(2j8+1)) {9j}
  gaunt       l1 m1 l2 m2 l3 m3            integral of Y(l1,m1) Y(l2,m2) Y(l3,m3)
  gaunt-real  l1 m1 l2 m2 l3 m3            integral of S(l1,m1) S(l2,m2) S(l3,m3), real harmonics
  ylm-matrix  l                            U with S(l,m) = sum over mu of U[mu][m] Y(l,mu)

Arguments are the physical values: integers and half-integers written as 1, -3, 1/2,
-3/2, 0.5 or 1.5.  Degrees and orders of the Gaunt families and of ylm-matrix are
integers.  Arguments that break a selection rule give 0.

Output (one value per request):
  (default)        the double value, in the shortest form that reads back to the same double
  --float          the float value, shortest form
  --double         the double value (to override a --float or --exact given earlier)
  --long-double    the long double (x86 80-bit) value, shortest form
  --digits N       N significant digits, every one correct (rounded to nearest, ties to
                   even), from an MPFR evaluation with guard bits; 1 <= N <= 1000000
  --exact          the exact value in lowest terms, (a/b)*sqrt(c) with c square-free, as a
                   computer-algebra system writes it: -sqrt(3)/3, 1/9, 0; the Gaunt families
                   carry 1/sqrt(pi): sqrt(15)/(10*sqrt(pi))
  --two-j          arguments are the doubled values 2j and 2m as raw integers (the library's
                   two-j convention): "ondrel --two-j 3j 2 2 0 0 0 0" is (1 1 0; 0 0 0)

The float, double and long double values are the exact value converted by the library's
fixed sequence of operations; they are not always correctly rounded.  A Racah W
coefficient that vanishes with an odd sign prints as -0.

ylm-matrix prints the (2l+1) x (2l+1) matrix on one line as a list of rows,
[[U[-l][-l], ..., U[-l][l]], ..., [U[l][-l], ..., U[l][l]]], rows indexed by the complex
order mu and columns by the real order m, complex entries written as 0.7071067811865476*I;
degrees up to 200.

Batch mode (--batch):
  Each line of standard input is one request, "[OPTIONS] FAMILY ARGS...", with the options
  of the command line as defaults (a line may give its own --exact, --float, --double,
  --long-double, --digits N or --two-j).  Each line gives exactly one line of output, in
  input order: the value, or an empty line for an empty line, a line starting with '#',
  or a line in error.  A line in error is reported on standard error as
  "ondrel: line N: MESSAGE"; the other lines are still answered, and the exit status is 2.
  --threads N      evaluate with N worker threads (default: every core)

Tables (table FAMILY --max-j J):
  Lists every argument set whose momenta (and degrees) are all at most J, that passes the
  selection rules and whose value is not zero, one "ARGS VALUE" line each.  All argument
  sets are listed, symmetric ones included, in lexicographic order of the arguments in the
  family's own order, each running upward: momenta from 0 to J, projections from -j to j.
  For ylm-matrix the lines are "l mu m VALUE", one per nonzero entry, for l = 0 .. J.
  The output options above apply; --threads N as for --batch.
  --progress       always draw the progress bar on standard error
  --no-progress    never draw it (by default it is drawn when standard error is a terminal)

Series (series KIND ARGS...), one "j3 VALUE" line per member, correctly rounded:
  3j     j1 j2 m1 m2        (j1 j2 j3; m1 m2 -m1-m2) for j3 = max(|j1-j2|, |m1+m2|) .. j1+j2
  6j     j1 j2 j4 j5 j6     {j1 j2 j3; j4 j5 j6} for j3 = max(|j1-j2|, |j4-j5|) .. min(j1+j2, j4+j5)
  cg     j1 m1 j2 m2        <j1 m1 j2 m2 | J m1+m2> for J = max(|j1-j2|, |m1+m2|) .. j1+j2
  gaunt  l1 m1 l2 m2        the Gaunt coefficient for l3 = max(|l1-l2|, |m1+m2|) .. l1+l2

Rotation matrices (rotation KIND ARGS...), d = <j m'| exp(-i beta J_y) |j m>, angles in radians:
  half-pi  j m' m                  d^j_{m'm}(pi/2), exact (--exact, --digits N as for a family)
  d        j m' m beta             d^j_{m'm}(beta), correctly rounded (--float: a float beta)
  D        j m' m alpha beta gamma  exp(-i m' alpha) d^j_{m'm}(beta) exp(-i m gamma): "re im"

Limits: momenta whose factorials pass the library's limit (factorial arguments up to 20020,
that is about j1 + j2 + j3 <= 20019 for a 3j symbol; for the Gaunt families also
2l + 1 <= 20011) are refused as too large before any evaluation.

Exit status: 0 on success, 2 for bad input (malformed or non-half-integer number, wrong
argument count, unknown family or option, momenta too large; in batch mode, any line in
error), 1 when output cannot be written.

Options:
  -h, --help       this text
  --version        the version of ondrel
)";

void release_thread_memory() {
    ondrel_thread_cleanup();
    mpfr_free_cache2(MPFR_FREE_LOCAL_CACHE);
    flint_cleanup();
}

// Persistent workers, so that each thread's workspace and factorial cache serve every
// block of a batch or table and are freed once, when the thread ends.
class Pool {
  public:
    explicit Pool(unsigned threads) {
        if (threads > 1)
            for (unsigned i = 0; i < threads; ++i) workers_.emplace_back([this] { work(); });
    }
    ~Pool() {
        {
            std::lock_guard<std::mutex> lock(m_);
            stop_ = true;
        }
        start_.notify_all();
        for (std::thread &t : workers_) t.join();
    }
    Pool(const Pool &) = delete;
    Pool &operator=(const Pool &) = delete;

    // Runs task(i) for every i < count and returns when all are done.
    void run(size_t count, const std::function<void(size_t)> &task) {
        if (workers_.empty()) {
            for (size_t i = 0; i < count; ++i) task(i);
            return;
        }
        std::unique_lock<std::mutex> lock(m_);
        task_ = &task;
        count_ = count;
        next_.store(0);
        busy_ = static_cast<unsigned>(workers_.size());
        ++generation_;
        start_.notify_all();
        done_.wait(lock, [this] { return busy_ == 0; });
        task_ = nullptr;
    }

  private:
    void work() {
        uint64_t seen = 0;
        for (;;) {
            const std::function<void(size_t)> *task;
            size_t count;
            {
                std::unique_lock<std::mutex> lock(m_);
                start_.wait(lock, [&] { return stop_ || generation_ != seen; });
                if (stop_) break;
                seen = generation_;
                task = task_;
                count = count_;
            }
            for (size_t i; (i = next_.fetch_add(1)) < count;) (*task)(i);
            std::lock_guard<std::mutex> lock(m_);
            if (--busy_ == 0) done_.notify_all();
        }
        release_thread_memory();
    }

    std::vector<std::thread> workers_;
    std::mutex m_;
    std::condition_variable start_, done_;
    const std::function<void(size_t)> *task_ = nullptr;
    size_t count_ = 0;
    std::atomic<size_t> next_{0};
    unsigned busy_ = 0;
    uint64_t generation_ = 0;
    bool stop_ = false;
};

// ---------------------------------------------------------------------------------------
// Command-line and batch-line words

struct Parsed {
    Options options;
    const char *precision_option = nullptr;
    std::vector<std::string_view> words;
    bool help = false, version = false, batch = false;
    long threads = 0;
    int progress = -1;  // -1: when standard error is a terminal
    bool have_max_j = false;
    std::string_view max_j;
};

bool set_precision(Parsed &p, const char *option, Precision precision, std::string &error) {
    if (p.precision_option != nullptr && std::strcmp(p.precision_option, option) != 0) {
        error = std::string(p.precision_option) + " and " + option + " cannot be combined";
        return false;
    }
    p.precision_option = option;
    p.options.precision = precision;
    return true;
}

// Reads the options among `tokens` into p and the other words into p.words.  Options of
// the whole run (--batch, --threads, table options) are refused on batch lines.
bool parse_words(const std::vector<std::string_view> &tokens, bool command_line, Parsed &p,
                 std::string &error) {
    for (size_t i = 0; i < tokens.size(); ++i) {
        std::string_view t = tokens[i];
        if (t == "--") {
            p.words.insert(p.words.end(), tokens.begin() + static_cast<long>(i) + 1,
                           tokens.end());
            break;
        }
        if (t.size() < 2 || t[0] != '-' || (t[1] != '-' && t != "-h")) {
            p.words.push_back(t);  // a word, or a number such as -3/2
            continue;
        }
        std::string_view name = t, value;
        bool inline_value = false;
        if (const size_t eq = t.find('='); eq != std::string_view::npos) {
            name = t.substr(0, eq);
            value = t.substr(eq + 1);
            inline_value = true;
        }
        const bool takes_value = name == "--digits" || name == "--threads" || name == "--max-j";
        if (takes_value && !inline_value) {
            if (i + 1 == tokens.size()) {
                error = "option " + std::string(name) + " needs a value";
                return false;
            }
            value = tokens[++i];
        } else if (!takes_value && inline_value) {
            error = "option " + std::string(name) + " takes no value";
            return false;
        }
        const bool whole_run = name == "--help" || name == "-h" || name == "--version" ||
                               name == "--batch" || name == "--threads" || name == "--max-j" ||
                               name == "--progress" || name == "--no-progress";
        if (whole_run && !command_line) {
            error = "option " + std::string(name) + " belongs on the command line";
            return false;
        }
        if (name == "--help" || name == "-h") {
            p.help = true;
        } else if (name == "--version") {
            p.version = true;
        } else if (name == "--batch") {
            p.batch = true;
        } else if (name == "--progress") {
            p.progress = 1;
        } else if (name == "--no-progress") {
            p.progress = 0;
        } else if (name == "--threads") {
            if (!parse_count(value, 0, 4096, p.threads)) {
                error = "--threads takes a count from 0 (every core) to 4096, not '" +
                        std::string(value) + "'";
                return false;
            }
        } else if (name == "--max-j") {
            p.have_max_j = true;
            p.max_j = value;
        } else if (name == "--two-j") {
            p.options.two_j = true;
        } else if (name == "--exact") {
            if (!set_precision(p, "--exact", Precision::exact, error)) return false;
        } else if (name == "--float") {
            if (!set_precision(p, "--float", Precision::flt, error)) return false;
        } else if (name == "--double") {
            if (!set_precision(p, "--double", Precision::dbl, error)) return false;
        } else if (name == "--long-double") {
            if (!set_precision(p, "--long-double", Precision::ldbl, error)) return false;
        } else if (name == "--digits") {
            if (!set_precision(p, "--digits", Precision::digits, error)) return false;
            if (!parse_count(value, 1, kMaxDigits, p.options.digits)) {
                error = "--digits takes a count from 1 to " + std::to_string(kMaxDigits) +
                        ", not '" + std::string(value) + "'";
                return false;
            }
        } else {
            error = "unknown option '" + std::string(t) + "'";
            return false;
        }
    }
    return true;
}

unsigned thread_count(long requested) {
    if (requested > 0) return static_cast<unsigned>(requested);
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : n;
}

void report(const std::string &message) { std::fprintf(stderr, "ondrel: %s\n", message.c_str()); }

bool write_out(const std::string &s) {
    return s.empty() || std::fwrite(s.data(), 1, s.size(), stdout) == s.size();
}

// ---------------------------------------------------------------------------------------
// Batch

std::vector<std::string_view> split_words(std::string_view line) {
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        const size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

void answer_line(std::string_view line, const Options &defaults, std::string &out,
                 std::string &error) {
    const std::vector<std::string_view> tokens = split_words(line);
    if (tokens.empty() || tokens[0][0] == '#') return;
    Parsed p;
    p.options = defaults;
    Request r;
    if (parse_words(tokens, false, p, error) && parse_request(p.words, p.options, r, error))
        evaluate(r, out, error);
    if (!error.empty()) out.clear();
}

bool stdin_ready() {
    pollfd fd{STDIN_FILENO, POLLIN, 0};
    return poll(&fd, 1, 0) > 0;
}

int run_batch(const Parsed &g, Pool &pool, unsigned threads) {
    // Lines are answered in blocks of whatever has arrived, so that a caller writing one
    // request and waiting for its answer gets it at once.
    const size_t cap = 1024 * static_cast<size_t>(threads);
    std::string pending;
    bool eof = false, failed = false;
    long line_no = 0;
    std::vector<std::string> lines, results, errors;
    char buf[1 << 16];
    for (;;) {
        lines.clear();
        for (;;) {
            size_t begin = 0, nl;
            while (lines.size() < cap && (nl = pending.find('\n', begin)) != std::string::npos) {
                lines.emplace_back(pending, begin, nl - begin);
                begin = nl + 1;
            }
            pending.erase(0, begin);
            if (lines.size() >= cap) break;
            if (eof) {
                if (!pending.empty()) lines.push_back(std::move(pending));
                pending.clear();
                break;
            }
            if (!lines.empty() && !stdin_ready()) break;
            const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                report(std::string("cannot read standard input: ") + std::strerror(errno));
                return kExitInternal;
            }
            if (n == 0)
                eof = true;
            else
                pending.append(buf, static_cast<size_t>(n));
        }
        if (lines.empty()) break;
        results.assign(lines.size(), std::string());
        errors.assign(lines.size(), std::string());
        pool.run(lines.size(),
                 [&](size_t i) { answer_line(lines[i], g.options, results[i], errors[i]); });
        std::string out;
        for (size_t i = 0; i < lines.size(); ++i) {
            ++line_no;
            out += results[i];
            out += '\n';
            if (!errors[i].empty()) {
                if (!write_out(out)) break;
                out.clear();
                std::fflush(stdout);
                report("line " + std::to_string(line_no) + ": " + errors[i]);
                failed = true;
            }
        }
        if (!write_out(out) || std::fflush(stdout) != 0) {
            report(std::string("cannot write standard output: ") + std::strerror(errno));
            return kExitInternal;
        }
    }
    return failed ? kExitInput : 0;
}

// ---------------------------------------------------------------------------------------
// Tables

bool rules_hold(const Family &f, const Args &a, int depth) {
    for (int k = 0; k < f.ntriads; ++k) {
        const Triad &t = f.triads[static_cast<size_t>(k)];
        if (std::max({t.a, t.b, t.c}) != depth) continue;
        const int x = a[t.a], y = a[t.b], z = a[t.c];
        if ((x + y + z) % 2 != 0 || z > x + y || z < std::abs(x - y)) return false;
        if (f.even_degree_sum && ((x + y + z) / 2) % 2 != 0) return false;
    }
    int last = -1, sum = 0;
    for (int i = 0; i < f.nargs; ++i)
        if (f.projection_sum[i] != 0) {
            last = i;
            sum += f.projection_sum[i] * a[i];
        }
    return last != depth || sum == 0;
}

// Calls emit(args) for every argument set of the table, in the table's order.
template <typename Emit> void enumerate(const Family &f, int max_tj, Emit &&emit) {
    Args a{};
    auto walk = [&](auto &&self, int depth) -> void {
        if (depth == f.nargs) {
            emit(a);
            return;
        }
        int lo = 0, hi = max_tj, step = 1;
        switch (f.kinds[depth]) {
            case Kind::momentum: break;
            case Kind::degree: step = 2; break;
            case Kind::projection:
            case Kind::order:
                hi = a[f.partner[depth]];
                lo = -hi;
                step = 2;
                break;
        }
        for (int v = lo; v <= hi; v += step) {
            a[depth] = v;
            if (rules_hold(f, a, depth)) self(self, depth + 1);
        }
    };
    walk(walk, 0);
}

class Progress {
  public:
    // A bar drawn by choice starts at once; one drawn because stderr is a terminal waits,
    // so that short tables do not flicker.
    Progress(int mode, size_t total)
        : on_(mode == 1 || (mode == -1 && isatty(STDERR_FILENO))), wait_(mode == -1),
          total_(total) {}
    void update(size_t done) {
        if (!on_) return;
        const auto now = std::chrono::steady_clock::now();
        if ((wait_ && now - start_ < std::chrono::milliseconds(200)) ||
            (drawn_ && now - last_ < std::chrono::milliseconds(100) && done < total_))
            return;
        last_ = now;
        drawn_ = true;
        const int width = 40;
        const double f = total_ ? static_cast<double>(done) / static_cast<double>(total_) : 1.0;
        const int fill = static_cast<int>(f * width);
        std::fprintf(stderr, "\r[%.*s%*s] %3d%% %zu/%zu", fill,
                     "########################################", width - fill, "",
                     static_cast<int>(f * 100), done, total_);
        std::fflush(stderr);
    }
    void finish() {
        if (drawn_) std::fputs("\r\033[K", stderr);
    }

  private:
    bool on_, wait_;
    size_t total_;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now(), last_;
};

int run_table(const Parsed &g, Pool &pool, unsigned threads) {
    std::string error;
    if (g.words.size() != 2) {
        report("table takes one family: ondrel table FAMILY --max-j J");
        return kExitInput;
    }
    const Family *f = find_family(g.words[1]);
    if (f == nullptr) {
        std::vector<std::string_view> w{g.words[1]};
        Request ignored;
        parse_request(w, g.options, ignored, error);
        report(error);
        return kExitInput;
    }
    if (!g.have_max_j) {
        report("table needs --max-j J");
        return kExitInput;
    }
    int max_tj = 0;
    if (!parse_two_j(g.max_j, g.options.two_j, max_tj, error)) {
        report("--max-j: " + error);
        return kExitInput;
    }
    if (max_tj < 0) {
        report("--max-j must not be negative");
        return kExitInput;
    }
    // Every bound grows with the momenta, so the largest argument set decides the limits.
    Args largest{};
    for (int i = 0; i < f->nargs; ++i)
        largest[i] = f->kinds[i] == Kind::momentum ? max_tj
                     : f->kinds[i] == Kind::degree ? max_tj / 2 * 2
                                                   : 0;
    if (!check_limits(*f, largest, error)) {
        report(error);
        return kExitInput;
    }
    bool failed = false;
    std::vector<std::string> results, errors;
    auto flush_block = [&](size_t count, const std::function<void(size_t)> &task,
                           const std::function<std::string(size_t)> &prefix) {
        results.assign(count, std::string());
        errors.assign(count, std::string());
        pool.run(count, task);
        std::string out;
        for (size_t i = 0; i < count; ++i) {
            if (!errors[i].empty()) {
                report(prefix(i) + ": " + errors[i]);
                failed = true;
            }
            out += results[i];
        }
        return write_out(out);
    };

    if (f->is_matrix()) {
        const int lmax = max_tj / 2;
        Progress bar(g.progress, static_cast<size_t>(lmax) + 1);
        const bool ok = flush_block(
            static_cast<size_t>(lmax) + 1,
            [&](size_t l) {
                matrix_table_rows(static_cast<int>(l), g.options, results[l], errors[l]);
            },
            [&](size_t l) { return "degree " + std::to_string(l); });
        bar.update(static_cast<size_t>(lmax) + 1);
        bar.finish();
        if (!ok || std::fflush(stdout) != 0) {
            report(std::string("cannot write standard output: ") + std::strerror(errno));
            return kExitInternal;
        }
        return failed ? kExitInternal : 0;
    }

    size_t total = 0;
    enumerate(*f, max_tj, [&](const Args &) { ++total; });
    Progress bar(g.progress, total);
    const size_t cap = 256 * static_cast<size_t>(threads);
    std::vector<Args> block;
    block.reserve(cap);
    size_t done = 0;
    bool write_ok = true;
    auto args_text = [&](const Args &a) {
        std::string s;
        for (int i = 0; i < f->nargs; ++i)
            s += (i ? " " : "") + format_two_j(a[i], g.options.two_j);
        return s;
    };
    auto run_block = [&] {
        write_ok = write_ok &&
                   flush_block(
                       block.size(),
                       [&](size_t i) {
                           Request r;
                           r.family = f;
                           r.args = block[i];
                           r.options = g.options;
                           bool zero = false;
                           std::string value;
                           if (evaluate(r, value, errors[i], &zero) && !zero)
                               results[i] = args_text(block[i]) + ' ' + value + '\n';
                       },
                       [&](size_t i) { return args_text(block[i]); });
        done += block.size();
        block.clear();
        bar.update(done);
    };
    enumerate(*f, max_tj, [&](const Args &a) {
        if (!write_ok) return;
        block.push_back(a);
        if (block.size() == cap) run_block();
    });
    if (!block.empty()) run_block();
    bar.finish();
    if (!write_ok || std::fflush(stdout) != 0) {
        report(std::string("cannot write standard output: ") + std::strerror(errno));
        return kExitInternal;
    }
    return failed ? kExitInternal : 0;
}

int run(int argc, char **argv) {
    std::vector<std::string_view> tokens(argv + 1, argv + argc);
    Parsed g;
    std::string error;
    if (!parse_words(tokens, true, g, error)) {
        report(error);
        return kExitInput;
    }
    if (g.help) {
        std::fputs(kHelp, stdout);
        return std::fflush(stdout) == 0 ? 0 : kExitInternal;
    }
    if (g.version) {
        std::puts("ondrel " ONDREL_VERSION);
        return std::fflush(stdout) == 0 ? 0 : kExitInternal;
    }
    if (!g.words.empty() && g.words[0] == "series" && !g.batch) return run_series(g.words, g.options);
    if (!g.words.empty() && g.words[0] == "rotation" && !g.batch) return run_rotation(g.words, g.options);
    const bool table = !g.words.empty() && g.words[0] == "table";
    if ((g.batch || !table) && g.have_max_j) {
        report("--max-j belongs to table");
        return kExitInput;
    }
    if (g.batch || table) {
        const unsigned threads = thread_count(g.threads);
        Pool pool(threads);
        if (g.batch) {
            if (!g.words.empty()) {
                report("--batch reads its requests from standard input, not from '" +
                       std::string(g.words[0]) + "'");
                return kExitInput;
            }
            return run_batch(g, pool, threads);
        }
        return run_table(g, pool, threads);
    }
    Request r;
    std::string out;
    if (!parse_request(g.words, g.options, r, error)) {
        report(error);
        return kExitInput;
    }
    if (!evaluate(r, out, error)) {
        report(error);
        return kExitInternal;
    }
    out += '\n';
    if (!write_out(out) || std::fflush(stdout) != 0) {
        report(std::string("cannot write standard output: ") + std::strerror(errno));
        return kExitInternal;
    }
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    const int status = run(argc, argv);
    // The workers have freed their own memory; this frees the main thread's.
    ondrel_thread_cleanup();
    mpfr_free_cache();
    flint_cleanup_master();
    return status;
}
