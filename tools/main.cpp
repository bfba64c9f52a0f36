// ondrel: angular-momentum coupling coefficients from the command line, one at a time,
// in batches from standard input, or as tables.
#include "run.hpp"

#include <cstdio>
#include <new>
#include <system_error>
#include <thread>

#ifndef ONDREL_VERSION
#define ONDREL_VERSION "unknown"
#endif

using namespace ondrel_cli;

namespace {

// `ondrel NAME ...` runs the subcommand NAME with the parsed command line; the words
// after the options start with NAME.
int series_command(const Parsed &g) { return run_series(g.words, g.options); }
int rotation_command(const Parsed &g) { return run_rotation(g.words, g.options); }
int harmonics_command(const Parsed &g) { return run_harmonics(g.words, g.options); }

constexpr Subcommand kSubcommands[] = {
    {"table", &run_table},
    {"series", &series_command},
    {"rotation", &rotation_command},
    {"ylm", &harmonics_command},
    {"real-ylm", &harmonics_command},
};

const Subcommand *find_subcommand(const Parsed &g) {
    if (g.words.empty()) return nullptr;
    for (const Subcommand &s : kSubcommands)
        if (s.name == g.words[0]) return &s;
    return nullptr;
}

int single(const Parsed &g) {
    Request r;
    std::string out, error;
    if (!parse_request(g.words, g.options, r, error)) {
        report(error);
        return kExitInput;
    }
    // A request that cannot fit is refused rather than left to end the process.
    if (!fits_in_memory(memory_need(*r.family, r.args, r.options), error)) {
        report(error);
        return kExitInternal;
    }
    bool zero = false;
    if (!evaluate(r, out, error, &zero)) {
        report(error);
        return kExitInternal;
    }
    Output o;
    o.put(out);
    o.put("\n");
    if (!o.flush()) return o.failure_status();
    if (g.why && zero) {
        const std::string rule = zero_rule(*r.family, r.args, g.options.two_j);
        // The explanation is what was asked for: one that cannot be written is a failure.
        if (!report(rule.empty() ? "zero: every selection rule holds; the terms of the sum cancel"
                                 : "zero: " + rule))
            return kExitInternal;
    }
    return 0;
}

int run(int argc, char **argv) {
    std::vector<std::string_view> tokens(argv + 1, argv + argc);
    Parsed g;
    std::string error;
    if (!parse_words(tokens, true, g, error)) {
        report(error);
        return kExitInput;
    }
    if (g.help || g.version) {
        Output o;
        o.put(g.help ? std::string_view(kHelp) : "ondrel " ONDREL_VERSION "\n");
        return o.flush() ? 0 : o.failure_status();
    }
    const Subcommand *sub = g.batch ? nullptr : find_subcommand(g);
    const bool table = sub != nullptr && sub->name == "table";
    const char *misplaced = !table && g.have_max_j       ? "--max-j belongs to table"
                            : !table && g.have_format    ? "--format belongs to table"
                            : !table && !g.fixes.empty() ? "--fix belongs to table"
                            : (sub || g.batch) && g.why  ? "--why belongs to a single request"
                                                         : nullptr;
    if (misplaced != nullptr) {
        report(misplaced);
        return kExitInput;
    }
    if (g.batch) return run_batch(g);
    if (sub != nullptr) return sub->run(g);
    return single(g);
}

int guarded_run(int argc, char **argv) {
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc &) {
        report("out of memory");
        return kExitInternal;
    }
}

}  // namespace

int main(int argc, char **argv) {
    // Everything runs on a thread whose stack the command sets, and so do the workers it
    // starts: the main thread's stack limit may be too small for GMP's large products.
    int status = kExitInternal;
    bool ran = false;
    one_arena_under_address_limit();
    if (use_thread_stacks()) {
        try {
            std::thread t([&] {
                status = guarded_run(argc, argv);
                // The workers have freed their own memory; this frees this thread's.
                ondrel_thread_cleanup();
                mpfr_free_cache2(MPFR_FREE_LOCAL_CACHE);
                flint_cleanup();
            });
            t.join();
            ran = true;
        } catch (const std::system_error &) {
            // No thread could be started: the main thread answers with the stack it has.
        }
    }
    if (!ran) status = guarded_run(argc, argv);
    ondrel_thread_cleanup();
    mpfr_free_cache();
    flint_cleanup_master();
    return status;
}
