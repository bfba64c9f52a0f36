// The ondrel command's runs: its options, its output, the worker threads that answer
// batch lines and table rows in order, and the subcommands.
#pragma once

#include "cli.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace ondrel_cli {

inline constexpr int kExitInput = 2;     // bad input: nothing (or not everything) was answered
inline constexpr int kExitInternal = 1;  // output could not be written, out of memory, or an
                                         // internal check failed

enum class Format { text, csv, json };

// The words of the command line, or of one batch line.
struct Parsed {
    Options options;
    std::vector<std::string_view> words;
    bool help = false, version = false, batch = false, why = false;
    long threads = 0;
    int progress = -1;  // -1: when standard error is a terminal
    bool have_max_j = false, have_format = false;
    std::string_view max_j;
    Format format = Format::text;
    std::vector<std::string_view> fixes;  // NAME=VALUE
};

// Reads the options among tokens into p and the other words into p.words.  Options of
// the whole run are refused on batch lines.
bool parse_words(const std::vector<std::string_view> &tokens, bool command_line, Parsed &p,
                 std::string &error);

// The first word among tokens that is neither an option nor an option's value.
std::string_view first_word(const std::vector<std::string_view> &tokens);

extern const char kHelp[];

// "ondrel: MESSAGE" on standard error, written whole; false when it could not be written.
bool report(const std::string &message);

// Standard output through one buffer, written with write(2) so that what has been put
// and flushed is out even if the process is stopped later.
class Output {
  public:
    void put(std::string_view s);
    bool flush();
    bool failed() const { return failed_; }
    size_t pending() const { return buf_.size(); }
    // False once the reading end of a pipe on standard output has been closed, which
    // is found without writing anything.
    bool reader_present();
    // A failed write: exit 1, with a message unless the reader has gone.
    int failure_status();

  private:
    std::string buf_;
    bool failed_ = false;
    int errno_ = 0;
};

// One request of a batch (text) or one argument set of a table (args), and its answer.
struct Item {
    std::string text;
    Args args{};
    uint64_t number = 0;
    std::string out, err;
    bool answered = false;  // the reader answered it already (a line too long)
};

// Worker threads that answer items and hand them back in the order they were given,
// sharing the memory available among them by what each evaluation needs.
class Engine {
  public:
    using Compute = std::function<void(Item &)>;
    using Emit = std::function<void(Item &, Output &)>;  // in order, output locked
    Engine(long requested_threads, Compute compute, Emit emit, Output &out);
    ~Engine();
    Engine(const Engine &) = delete;
    Engine &operator=(const Engine &) = delete;

    // A free item to fill (blocks while too much is in flight); nullptr once stopped.
    Item *slot(size_t bytes = 0);
    void submit(Item *item);
    // Waits until every submitted item is answered and handed back.
    void drain();
    // The caller is about to wait for input: what has been handed back is written out
    // once nothing is in flight.
    void idle();
    // Writes out what has been handed back if the last write is 100 ms old, and stops
    // when the reader of the output has gone.
    void tick();
    bool stopped();
    bool out_of_memory() const { return out_of_memory_; }
    unsigned threads() const { return static_cast<unsigned>(workers_.size()); }

    // Called by Compute before it evaluates: waits until the memory it needs is free, or
    // returns false with a message when it exceeds what the process may ever have.
    bool reserve(const Need &need, std::string &error);

  private:
    struct Held {
        int factorial = 0;
        int64_t terms = 0, bytes = 0, extra = 0;
    };
    void work(size_t index);
    void answer(Item &item);
    void hand_back(std::unique_lock<std::mutex> &lock);
    void release(Held &h);
    void flush_if_due();
    void sweep(std::unique_lock<std::mutex> &lock);
    void fail();  // locked
    void publish(std::unique_lock<std::mutex> &lock);
    int64_t hold_bytes(int factorial, int64_t terms) const;

    Compute compute_;
    Emit emit_;
    Output &out_;
    std::vector<std::thread> workers_;
    std::vector<Held> held_;  // one per worker, and the last for the calling thread
    std::vector<Item> ring_;
    // Whether each slot of the ring is answered: set by the thread that answered it, one
    // slot at a time, so that a slot answered early need not wait for the rest of a share.
    std::unique_ptr<std::atomic<bool>[]> done_;
    size_t head_ = 0, next_ = 0, tail_ = 0;  // hand back from head, answer from next
    size_t bytes_in_flight_ = 0;
    // The producer's own: slots filled but not yet published, and room known to be free.
    size_t local_tail_ = 0, free_ = 0, pending_bytes_ = 0;
    std::atomic<bool> failed_flag_{false};
    std::atomic<int> shared_{0};  // factorials up to this one are in the shared table
    std::mutex m_;
    std::condition_variable work_cv_, room_cv_, budget_cv_;
    bool stop_ = false, failed_ = false, out_of_memory_ = false, waiting_ = false;
    bool room_wanted_ = false;
    int64_t total_ = INT64_MAX, used_ = 0;
    int waiters_ = 0, idle_ = 0;
    std::chrono::steady_clock::time_point last_flush_{};  // the first answer goes out at once
};

// The stack size of every thread the command starts, whatever the main thread's limit.
size_t thread_stack_size();
// Makes it the default for the threads started from now on; false if that failed.
bool use_thread_stacks();
// Under an address-space limit, one malloc arena for all threads; call before any starts.
void one_arena_under_address_limit();

// Whether one evaluation needing `need` fits in the memory available now; false with a
// message when it does not.
bool fits_in_memory(const Need &need, std::string &error);

// Subcommands: `ondrel NAME ...`.  run gets the parsed command line.
struct Subcommand {
    std::string_view name;
    int (*run)(const Parsed &);
};
int run_table(const Parsed &g);
int run_batch(const Parsed &g);

}  // namespace ondrel_cli
