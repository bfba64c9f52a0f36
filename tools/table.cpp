// Tables: every nonzero coefficient with momenta up to J, streamed in order as it is
// computed, as text, CSV or JSON.
#include "run.hpp"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <optional>

namespace ondrel_cli {

namespace {

using Fixed = std::array<std::optional<int>, kMaxArgs>;

// Tests the rules whose last argument is the one just set at depth. Rules that closed earlier were
// tested at their own depth, and those closing later must wait, since the entries of a beyond
// depth are unset or left from an earlier branch.
bool rules_hold(const Family &f, const Args &a, int depth) {
    for (int k = 0; k < f.ntriads; ++k) {
        const Triad &t = f.triads[static_cast<size_t>(k)];
        if (std::max({t.a, t.b, t.c}) != depth) continue;
        const int64_t x = a[t.a], y = a[t.b], z = a[t.c];
        if ((x + y + z) % 2 != 0 || z > x + y || z < (x > y ? x - y : y - x)) return false;
        if (f.even_degree_sum && ((x + y + z) / 2) % 2 != 0) return false;
    }
    int last = -1;
    int64_t sum = 0;
    for (int i = 0; i < f.nargs; ++i)
        if (f.projection_sum[i] != 0) {
            last = i;
            sum += f.projection_sum[i] * int64_t{a[i]};
        }
    // The sum may have picked up stale entries beyond depth; it counts only when depth is its last
    // argument, and then it has none.
    return last != depth || sum == 0;
}

// Calls visit(args) for every argument set of the table, in the table's order, until
// visit returns false.  Each argument runs only over the values that the triangles and the
// projection sum closing at it allow, so that the walk costs what it lists.
template <typename Visit>
void enumerate(const Family &f, int max_tj, const Fixed &fixed, Visit &&visit) {
    // One array serves the whole walk and is overwritten as it goes on, so visit must copy what it
    // wants to keep.
    Args a{};
    int sum_last = -1;
    for (int i = 0; i < f.nargs; ++i)
        if (f.projection_sum[i] != 0) sum_last = i;
    // Depth-first over the arguments; the lambda is handed to itself in order to recurse. False
    // means that visit asked to stop and unwinds the whole walk, while true means that this branch
    // is done, even if it listed nothing.
    auto walk = [&](auto &&self, int depth) -> bool {
        if (depth == f.nargs) return visit(a);
        // Bounds are doubled values, so step 1 takes in the half-integers.
        int64_t lo = 0, hi = max_tj, step = 1;
        switch (f.kinds[depth]) {
            case Kind::momentum:
            case Kind::degree:
                if (f.kinds[depth] == Kind::degree) step = 2;
                for (int k = 0; k < f.ntriads; ++k) {
                    const Triad &t = f.triads[static_cast<size_t>(k)];
                    if (std::max({t.a, t.b, t.c}) != depth) continue;
                    // x and y become the two positions of the triad other than depth, whichever of
                    // the three depth is.
                    const int x = t.a == depth ? t.c : t.a, y = t.b == depth ? t.c : t.b;
                    const int64_t ax = a[x], ay = a[y];
                    // Several triads can close at the same argument, and their ranges intersect.
                    // Where their parities or an even degree sum disagree with the stepping,
                    // rules_hold drops the value below. Doubled 1 and 2 leave lo = 1, hi = 3 and
                    // the values 1 and 3.
                    lo = std::max(lo, ax > ay ? ax - ay : ay - ax);
                    hi = std::min(hi, ax + ay);
                    step = 2;  // z has the parity of x + y
                }
                break;
            case Kind::projection:
            case Kind::order:
                // The partner momentum must come earlier in the argument order, since its value is
                // read here.
                hi = a[f.partner[depth]];
                lo = -hi;
                step = 2;
                if (depth == sum_last) {
                    int64_t rest = 0;
                    for (int i = 0; i < depth; ++i) rest += int64_t{f.projection_sum[i]} * a[i];
                    // Solves rest + c * v = 0, where dividing by c = +-1 is the same as
                    // multiplying by it: rest = 2 gives v = -2 for c = 1 and v = 2 for c = -1.
                    const int64_t v = -rest * f.projection_sum[depth];  // coefficients are +-1
                    if (v < lo || v > hi || (v - lo) % 2 != 0) return true;
                    lo = hi = v;
                }
                break;
        }
        if (const std::optional<int> &v = fixed[depth]) {
            const bool momentum =
                f.kinds[depth] == Kind::momentum || f.kinds[depth] == Kind::degree;
            // A fixed momentum may lie above hi, and so above --max-j; if it breaks a triangle,
            // rules_hold refuses it. A fixed projection must stay within its partner's range.
            if (*v < lo || (!momentum && *v > hi) || (*v - lo) % step != 0) return true;
            lo = hi = *v;
        }
        // v is 64 bits wide so that stepping past hi cannot overflow when hi is near the int
        // limit.
        for (int64_t v = lo; v <= hi; v += step) {
            a[depth] = static_cast<int>(v);
            // A value that breaks a rule is skipped; a false from the deeper walk ends everything.
            if (rules_hold(f, a, depth) && !self(self, depth + 1)) return false;
        }
        return true;
    };
    walk(walk, 0);
}

// Draws one line on standard error and redraws it in place with a carriage return. It has no lock,
// so update and finish belong to a single thread.
class Progress {
  public:
    // A bar drawn by choice starts at once; one drawn because stderr is a terminal waits,
    // so that short tables do not flicker.
    explicit Progress(int mode)
        : on_(mode == 1 || (mode == -1 && isatty(STDERR_FILENO))), wait_(mode == -1) {}
    bool on() const { return on_; }
    void update(uint64_t done, uint64_t total, bool final = false) {
        if (!on_) return;
        const auto now = std::chrono::steady_clock::now();
        // The final call passes both time limits, so the last state is drawn however recent the
        // previous one is.
        if (!final && ((wait_ && now - start_ < std::chrono::milliseconds(200)) ||
                       (drawn_ && now - last_ < std::chrono::milliseconds(100))))
            return;
        last_ = now;
        drawn_ = true;
        // A total of 0 stands for a count that has not finished.
        if (total == 0) {
            std::fprintf(stderr, "\r%llu argument sets (counting them all)",
                         static_cast<unsigned long long>(done));
        } else {
            const int width = 40;
            const double f = static_cast<double>(done) / static_cast<double>(total);
            // 250 of 1000 gives f = 0.25: 10 marks, 30 blanks and 25%. The precision cuts the
            // string of marks, and the padded empty string supplies the blanks.
            const int fill = static_cast<int>(f * width);
            std::fprintf(stderr, "\r[%.*s%*s] %3d%% %llu/%llu", fill,
                         "########################################", width - fill, "",
                         static_cast<int>(f * 100), static_cast<unsigned long long>(done),
                         static_cast<unsigned long long>(total));
        }
        std::fflush(stderr);
    }
    void finish() {
        // Returns to the start of the line and erases it; without a drawn bar nothing is sent to
        // standard error.
        if (drawn_) std::fputs("\r\033[K", stderr);
    }

  private:
    bool on_, wait_;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now(), last_;
};

// Whether s as a whole is a JSON number; row() puts quotes around values that are not, such as
// "nan" or a pair of numbers.
bool json_number(std::string_view s) {
    size_t i = 0;
    auto digits = [&] {
        const size_t start = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        return i > start;
    };
    if (i < s.size() && s[i] == '-') ++i;
    // A leading 0 stands alone: "01" stops after the 0 and fails the length test at the end.
    if (i < s.size() && s[i] == '0')
        ++i;
    else if (!digits())
        return false;
    // The comma operator steps over the point first, so "1." fails for want of a digit.
    if (i < s.size() && s[i] == '.' && (++i, !digits())) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        if (!digits()) return false;
    }
    return i == s.size();
}

// One table row in the chosen format; names are the column names, args the argument texts.
struct Rows {
    Format format;
    std::vector<std::string> names;
    // Cleared by emit once a row has been put. row() does not read it, so workers can format rows
    // while emit changes it.
    bool first = true;

    std::string header() const {
        if (format == Format::json) return "[";
        if (format == Format::text) return "";
        std::string s;
        for (const std::string &n : names) s += n + ",";
        return s + "value\n";
    }
    // args must not be longer than names, which is indexed alongside it. The JSON form starts with
    // a newline and has no trailing comma, because the separator depends on what follows.
    std::string row(const std::vector<std::string> &args, const std::string &value) const {
        std::string s;
        if (format == Format::json) {
            s = "\n{";
            for (size_t i = 0; i < args.size(); ++i) s += "\"" + names[i] + "\": " + args[i] + ", ";
            s += "\"value\": " + (json_number(value) ? value : "\"" + value + "\"") + "}";
            return s;
        }
        const char sep = format == Format::csv ? ',' : ' ';
        for (const std::string &a : args) s += a + sep;
        return s + value + "\n";
    }
    // An empty JSON table closes as "[]", since its header ends without a newline.
    std::string footer() const { return format == Format::json ? (first ? "]\n" : "\n]\n") : ""; }
};

// An argument as the table writes it: as the command reads it, or a JSON number.
std::string arg_text(int t, bool two_j, Format format) {
    if (format != Format::json || two_j || t % 2 == 0) return format_two_j(t, two_j);
    const int64_t a = t < 0 ? -int64_t{t} : t;
    // The sign is written apart because halving would lose it: t = -1 gives a / 2 = 0 and "-0.5";
    // t = -3 gives "-1.5".
    return (t < 0 ? "-" : "") + std::to_string(a / 2) + ".5";
}

// Turns the NAME=VALUE words into doubled values at the argument's position. It refuses unknown
// names, repeats and half-integer degrees or orders; values that merely fit no set are left to
// enumerate, which then lists nothing for them.
bool parse_fixes(const Family &f, const Parsed &g, Fixed &fixed, std::string &error) {
    const std::vector<std::string_view> names = arg_names(f);
    for (std::string_view fix : g.fixes) {
        // The word must contain '=': without one, eq + 1 wraps to 0 and the whole word would be
        // read as the value too.
        const size_t eq = fix.find('=');
        const std::string_view name = fix.substr(0, eq);
        size_t k = 0;
        while (k < names.size() && names[k] != name) ++k;
        if (k == names.size()) {
            error = "--fix: unknown argument name " + quoted(name) + " (" + std::string(f.name) +
                    " takes " + std::string(f.signature) + ")";
            return false;
        }
        if (fixed[k]) {
            error = "--fix: argument " + std::string(name) + " fixed twice";
            return false;
        }
        int v = 0;
        if (!parse_two_j(fix.substr(eq + 1), g.options.two_j, v, error)) {
            error = "--fix " + std::string(name) + ": " + error;
            return false;
        }
        const Kind kind = f.kinds[k];
        if ((kind == Kind::degree || kind == Kind::order) && v % 2 != 0) {
            error = "--fix " + std::string(name) + ": " + quoted(fix.substr(eq + 1)) +
                    (g.options.two_j ? " is odd (with --two-j, degrees and orders are even)"
                                     : " is not an integer");
            return false;
        }
        fixed[k] = v;
    }
    return true;
}

}  // namespace

// The calling thread walks the argument sets and submits them, the engine's workers run compute on
// them, and emit receives the answers in submission order. The header goes out before the engine
// exists and the footer after it has drained.
int run_table(const Parsed &g) {
    std::string error;
    if (g.words.size() != 2) {
        report("table takes one family: ondrel table FAMILY --max-j J");
        return kExitInput;
    }
    const Family *f = find_family(g.words[1]);
    if (f == nullptr) {
        // Called for its error message alone, so that an unknown family is reported as in a single
        // request.
        Request ignored;
        parse_request({g.words[1]}, g.options, ignored, error);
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
    Fixed fixed;
    if (!parse_fixes(*f, g, fixed, error)) {
        report(error);
        return kExitInput;
    }

    Rows rows{g.format, {}};
    if (f->is_matrix())
        rows.names = {"l", "mu", "m"};
    else
        for (int i = 0; i < f->nargs; ++i) rows.names.push_back(arg_label(*f, i, g.options.two_j));

    // Declared before the engine, as are rows and the lambdas, so that they outlive its threads,
    // which use them by reference.
    Output out;
    out.put(rows.header());
    bool failed = false;
    // compute needs the engine, and the engine is built from compute; the pointer breaks the
    // circle and must be set before the first submit.
    Engine *engine_ptr = nullptr;
    // Runs on several threads at once, so it writes to its own item and just reads f, g and rows.
    auto compute = [&](Item &item) {
        Engine &engine = *engine_ptr;
        Request r;
        r.family = f;
        r.args = item.args;
        r.options = g.options;
        if (!engine.reserve(memory_need(*f, item.args, g.options), item.err)) return;
        if (f->is_matrix()) {
            std::string text;
            if (!matrix_table_rows(item.args[0] / 2, g.options, text, item.err)) return;
            // "l mu m VALUE" lines, the value possibly with spaces.
            size_t start = 0;
            // Relies on every line ending in a newline, as find's result is used unchecked.
            while (start < text.size()) {
                const size_t end = text.find('\n', start);
                std::string_view line(text.data() + start, end - start);
                std::vector<std::string> args;
                for (int k = 0; k < 3; ++k) {
                    const size_t sp = line.find(' ');
                    args.emplace_back(line.substr(0, sp));
                    line.remove_prefix(sp + 1);
                }
                // Commas between the rows of one degree go in here; emit adds the one between
                // items.
                if (g.format == Format::json && !item.out.empty()) item.out += ",";
                item.out += rows.row(args, std::string(line));
                start = end + 1;
            }
            return;
        }
        bool zero = false;
        std::string value;
        // A zero leaves item.out empty, and emit then writes no row for it.
        if (!evaluate(r, value, item.err, &zero) || zero) return;
        std::vector<std::string> args;
        for (int i = 0; i < f->nargs; ++i)
            args.push_back(arg_text(item.args[i], g.options.two_j, g.format));
        item.out = rows.row(args, value);
    };
    auto emit = [&](Item &item, Output &o) {
        if (!item.err.empty()) {
            std::string args;
            for (int i = 0; i < f->nargs; ++i)
                args += (i ? " " : "") + format_two_j(item.args[i], g.options.two_j);
            // Rows already put go out ahead of the message, so that the two streams keep their
            // order. The table goes on afterwards, and the failure shows in the exit status.
            o.flush();
            report(args + ": " + item.err);
            failed = true;
        }
        if (item.out.empty()) return;
        if (g.format == Format::json && !rows.first) o.put(",");
        // JSON rows start with a newline of their own; the first follows the bracket.
        rows.first = false;
        o.put(item.out);
    };
    Engine engine(g.threads, compute, emit, out);
    engine_ptr = &engine;

    Progress bar(g.progress);
    // Stays 0 until the counter has walked the whole table, so a partial count is not shown as a
    // total.
    std::atomic<uint64_t> total{0};
    std::atomic<bool> counting_stop{false};
    std::thread counter;
    uint64_t visited = 0, left_out = 0;
    auto last_tick = std::chrono::steady_clock::now();
    // Only a bar needs the total: counted beside the table, which does not wait for it.
    if (bar.on() && !f->is_matrix()) {
        try {
            counter = std::thread([&] {
                uint64_t n = 0;
                enumerate(*f, max_tj, fixed, [&](const Args &) {
                    ++n;
                    // The stop flag is looked at once in 1024 sets, which keeps the count cheap
                    // and still ends it soon after the table does.
                    return (n & 1023) != 0 || !counting_stop.load(std::memory_order_relaxed);
                });
                if (!counting_stop.load()) total.store(n);
            });
        } catch (const std::exception &) {
            // No thread for the count: the bar shows the sets done without a total.
        }
    }
    // Counts a set before testing its limits, so that visited stays comparable with the counter's
    // total, which includes the sets left out. Returning false ends the walk.
    auto submit = [&](const Args &a) {
        ++visited;
        std::string ignored;
        if (!check_limits(*f, a, ignored)) {
            ++left_out;
        } else {
            // Blocks while too much is in flight, which keeps a long table from piling up in
            // memory.
            Item *item = engine.slot();
            if (item == nullptr) return false;
            item->args = a;
            engine.submit(item);
        }
        if ((visited & 1023) == 0) {
            bar.update(visited, total.load(std::memory_order_relaxed));
            // Sets left out write nothing: the reader is looked for now and then.
            const auto now = std::chrono::steady_clock::now();
            if (now - last_tick >= std::chrono::milliseconds(100)) {
                last_tick = now;
                engine.tick();
                if (engine.stopped()) return false;
            }
        }
        return true;
    };
    if (f->is_matrix()) {
        // One item covers a whole degree. With --max-j 5/2, max_tj = 5 gives l = 0, 1, 2 and
        // degrees = 3.
        uint64_t degrees = static_cast<uint64_t>(max_tj / 2) + 1;
        for (int l = 0; l <= max_tj / 2; ++l) {
            if (fixed[0] && *fixed[0] != 2 * l) continue;
            Args a{};
            a[0] = 2 * l;
            if (!submit(a)) break;
            bar.update(visited, degrees);
        }
        total = degrees;
    } else {
        enumerate(*f, max_tj, fixed, submit);
    }
    // Must come before failed, rows.first and the footer are used, as emit may change the first
    // two until the last item is handed back.
    engine.drain();
    counting_stop = true;
    // The counter uses locals of this function, and destroying a joinable thread would end the
    // process. After the join, total is settled.
    if (counter.joinable()) counter.join();
    // If the count was cut short, visited stands in for the total and the bar ends full.
    bar.update(visited, total.load() ? total.load() : visited, true);
    bar.finish();
    // Returns ahead of the footer, so a table cut short is not closed as if it were complete.
    if (engine.out_of_memory()) {
        report("out of memory");
        return kExitInternal;
    }
    if (!out.failed()) {
        out.put(rows.footer());
        out.flush();
    }
    if (out.failed()) return out.failure_status();
    // Sets left out are reported but do not change the exit status; an evaluation that failed
    // does.
    if (left_out > 0)
        report(std::to_string(left_out) + " argument set" + (left_out == 1 ? "" : "s") +
               " beyond the library's limits left out");
    return failed ? kExitInternal : 0;
}

}  // namespace ondrel_cli
