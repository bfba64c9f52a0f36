// Worker threads for batches and tables: items answered in parallel and written in their
// order as soon as they are answered, within the memory the process may use.
#include "run.hpp"

#include <malloc.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <new>
#include <system_error>
#include <utility>

namespace ondrel_cli {

namespace {

constexpr int64_t kMiB = 1 << 20;
// What a worker holds besides the library's memory: its items' text and output, and what
// FLINT and MPFR keep per thread.
constexpr int64_t kThreadBase = kMiB;
// Working memory of one evaluation that the base covers.
constexpr int64_t kSmallExtra = kMiB;
// An item needing more than this has what was answered before it written out first, so
// that a stop inside it loses nothing already computed.
constexpr int64_t kHeavy = 4 * kMiB;
// Lines needing factorials from here on, answered by several threads, read them from one
// table shared by all threads instead of each thread's own cache.
constexpr int kShareFrom = 1000;
// Bytes of batch lines in flight at most (besides one line).
constexpr size_t kBytesInFlight = 8 << 20;
constexpr auto kFlushEvery = std::chrono::milliseconds(100);

// Bytes a thread holds with its cache up to n! and `terms` term vectors: the library's
// figure.
int64_t thread_bytes(int n, int64_t terms) {
    return static_cast<int64_t>(ondrel_memory_for_factorial(n, terms));
}

// Bytes the shared table grows by from top! to n!.
int64_t share_growth(int top, int n) {
    const int64_t had = top >= 2 ? static_cast<int64_t>(ondrel_factorial_share_memory(top)) : 0;
    return static_cast<int64_t>(ondrel_factorial_share_memory(n)) - had;
}

int64_t mem_available() {
    std::ifstream in("/proc/meminfo");
    std::string key;
    int64_t kb = 0;
    std::string unit;
    while (in >> key >> kb >> unit)
        if (key == "MemAvailable:") return kb * 1024;
    return INT64_MAX;
}

int64_t vm_size() {
    std::ifstream in("/proc/self/statm");
    int64_t pages = 0;
    if (!(in >> pages)) return 0;
    return pages * sysconf(_SC_PAGESIZE);
}

// What an address-space limit leaves for evaluations: the room beyond what is mapped, less a
// margin for the libraries' own working memory and the output (a quarter of the room, at
// most 48 MiB, so that small limits keep most of it).
int64_t address_space_room(int64_t limit, int64_t mapped) {
    const int64_t room = limit - mapped;
    return room - std::min(48 * kMiB, std::max<int64_t>(room, 0) / 4);
}

int64_t address_space_limit() {
    rlimit r{};
    if (getrlimit(RLIMIT_AS, &r) != 0 || r.rlim_cur == RLIM_INFINITY) return INT64_MAX;
    return static_cast<int64_t>(r.rlim_cur);
}

// A thread's stack and its guard page, as they count against an address-space limit.
int64_t stack_bytes() { return static_cast<int64_t>(thread_stack_size()) + 65536; }

thread_local size_t worker_index = SIZE_MAX;

}  // namespace

size_t thread_stack_size() {
    // GMP's large products take some hundred KiB of stack; the default stack limit, and
    // more when the limit asks for more (up to 1 GiB).
    constexpr size_t kLeast = 8 << 20, kMost = size_t{1} << 30;
    rlimit r{};
    if (getrlimit(RLIMIT_STACK, &r) != 0 || r.rlim_cur == RLIM_INFINITY || r.rlim_cur <= kLeast)
        return kLeast;
    return std::min<size_t>(r.rlim_cur, kMost);
}

void one_arena_under_address_limit() {
    // Each thread's first allocation would otherwise reserve a malloc arena of its own,
    // 64 MiB of address space that a limit counts whole.
#ifdef M_ARENA_MAX
    if (address_space_limit() != INT64_MAX) mallopt(M_ARENA_MAX, 1);
#endif
}

bool use_thread_stacks() {
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return false;
    const bool ok = pthread_attr_setstacksize(&attr, thread_stack_size()) == 0 &&
                    pthread_setattr_default_np(&attr) == 0;
    pthread_attr_destroy(&attr);
    return ok;
}

bool fits_in_memory(const Need &need, std::string &error) {
    int64_t total = mem_available();
    // The library's figure is the whole evaluation, measured to within a few per cent: the
    // margin below an address-space limit then covers only that and what the command
    // itself maps (its output, the C library's buffers).
    const int64_t want = need.bytes > 0
                             ? need.bytes
                             : thread_bytes(need.factorial, need.terms) + need.extra;
    if (const int64_t as = address_space_limit(); as != INT64_MAX)
        total = std::min(total, need.bytes > 0 ? as - vm_size() - 2 * kMiB - want / 16
                                               : address_space_room(as, vm_size()));
    if (want <= total) return true;
    error = "needs about " + std::to_string((want + kMiB - 1) / kMiB) +
            " MiB of memory, more than the " + std::to_string(std::max<int64_t>(total, 0) / kMiB) +
            " MiB available";
    return false;
}

namespace {

void release_thread_memory() {
    ondrel_thread_cleanup();
    mpfr_free_cache2(MPFR_FREE_LOCAL_CACHE);
    flint_cleanup();
}

}  // namespace

Engine::Engine(long requested_threads, Compute compute, Emit emit, Output &out)
    : compute_(std::move(compute)), emit_(std::move(emit)), out_(out) {
    unsigned want = requested_threads > 0 ? static_cast<unsigned>(requested_threads)
                                          : std::max(1u, std::thread::hardware_concurrency());
    const int64_t as_limit = address_space_limit();
    if (as_limit != INT64_MAX) {
        // Under an address-space limit every thread's stack counts, and so would the 64 MiB
        // that each further malloc arena reserves: one arena, and no more threads than
        // leave each of them some room to work.
#ifdef M_ARENA_MAX
        mallopt(M_ARENA_MAX, 1);
#endif
        const int64_t room = as_limit - vm_size() - 64 * kMiB;
        const int64_t fit = room / (stack_bytes() + 16 * kMiB);
        want = static_cast<unsigned>(std::clamp<int64_t>(fit, 1, want));
    }
    // Everything that may throw comes before the first thread starts: a constructor that
    // threw with threads running could not join them.
    held_.resize(want + 1);
    ring_.resize(std::max<size_t>(1024, 512 * size_t{want}));
    done_.reset(new std::atomic<bool>[ring_.size()]());
    workers_.reserve(want);
    const int64_t available = mem_available(), vm = vm_size(), stack = stack_bytes();
    unsigned started = 0;
    if (want > 1) {
        for (; started < want; ++started) {
            try {
                workers_.emplace_back([this, started] { work(started); });
            } catch (const std::exception &) {
                break;  // no thread or no memory for one: the ones running do the work
            }
        }
    }
    total_ = available;
    if (as_limit != INT64_MAX)
        total_ = std::min(total_, address_space_room(as_limit, vm + int64_t{started} * stack));
    if (want > 1 && started < want) {
        try {
            report("note: started " + std::to_string(started) + " of " + std::to_string(want) +
                   " worker threads; " +
                   (started == 0 ? std::string("answering in this thread alone")
                                 : "going on with " + std::to_string(started)));
        } catch (const std::bad_alloc &) {
        }
    }
    worker_index = held_.size() - 1;  // the calling thread answers when there is no worker
}

Engine::~Engine() {
    {
        std::lock_guard<std::mutex> lock(m_);
        stop_ = true;
    }
    work_cv_.notify_all();
    budget_cv_.notify_all();
    for (std::thread &t : workers_) t.join();
    if (shared_.load() > 0) ondrel_factorial_cache_unshare();  // no thread evaluates now
}

int64_t Engine::hold_bytes(int factorial, int64_t terms) const {
    return thread_bytes(factorial, terms) + kThreadBase;
}

void Engine::release(Held &h) {
    release_thread_memory();
    used_ -= h.bytes;
    h = Held{};
#ifdef __GLIBC__
    malloc_trim(0);
#endif
    budget_cv_.notify_all();
}

bool Engine::reserve(const Need &request, std::string &error) {
    Held &h = held_[worker_index];
    // Within the shared table, a thread needs no cache of its own and only the one or two
    // term vectors the evaluators then work in.
    Need need = request;
    if (need.factorial <= shared_.load(std::memory_order_acquire) && need.factorial >= kShareFrom) {
        need.factorial = 0;
        need.terms = std::min<int64_t>(need.terms, 2);
    }
    // Within what this thread holds already: nothing to account.  Only this thread
    // changes its own entry.
    if (need.factorial <= h.factorial && need.terms <= h.terms && need.extra <= kSmallExtra &&
        h.bytes > 0)
        return true;
    std::unique_lock<std::mutex> lock(m_);
    used_ -= std::exchange(h.extra, 0);  // the thread's previous item is answered
    if (workers_.size() > 1 && need.factorial >= kShareFrom && need.factorial > h.factorial) {
        const int shared = shared_.load(std::memory_order_relaxed);
        const int64_t grow = share_growth(shared, need.factorial);
        if (used_ + grow <= total_) {
            ondrel_factorial_cache_share(need.factorial);
            used_ += grow;
            shared_.store(need.factorial, std::memory_order_release);
            need.factorial = 0;
            need.terms = std::min<int64_t>(need.terms, 2);
        }
    }
    for (;;) {
        const int fact = std::max(h.factorial, need.factorial);
        const int64_t terms = std::max(h.terms, need.terms);
        const int64_t hold = hold_bytes(fact, terms);
        const int64_t want = hold - h.bytes + need.extra;
        if (want >= kHeavy && out_.pending() > 0 && !out_.flush()) fail();
        if (used_ + want <= total_) {
            used_ += want;
            h.factorial = fact;
            h.terms = terms;
            h.bytes = hold;
            h.extra = need.extra;
            return true;
        }
        const int64_t alone = hold_bytes(need.factorial, need.terms) + need.extra;
        if (alone > total_ || (workers_.empty() && h.bytes == 0)) {
            error = "needs about " + std::to_string((alone + kMiB - 1) / kMiB) +
                    " MiB of memory, more than the " +
                    std::to_string(std::max<int64_t>(total_, 0) / kMiB) + " MiB available";
            return false;
        }
        // Too much is held now: this thread lets go of its own memory, and the others do
        // once they finish what they answer, until the line fits.
        if (h.bytes > 0) {
            release(h);
            continue;
        }
        ++waiters_;
        work_cv_.notify_all();
        budget_cv_.wait(lock);
        --waiters_;
        if (stop_) {
            error = "stopped";
            return false;
        }
    }
}

void Engine::fail() {
    failed_ = true;
    failed_flag_.store(true, std::memory_order_relaxed);
}

// Makes the items filled since the last call visible to the workers.
void Engine::publish(std::unique_lock<std::mutex> &) {
    if (local_tail_ == tail_) return;
    tail_ = local_tail_;
    bytes_in_flight_ += std::exchange(pending_bytes_, 0);
    if (idle_ > 0) work_cv_.notify_one();
}

Item *Engine::slot(size_t bytes) {
    // The producer fills free slots without the lock, and takes it to publish them a few
    // at a time or when it runs out of room.
    if (workers_.empty() || free_ == 0 || pending_bytes_ + bytes > kBytesInFlight / 4 ||
        failed_flag_.load(std::memory_order_relaxed)) {
        std::unique_lock<std::mutex> lock(m_);
        publish(lock);
        waiting_ = false;
        // Once full, the ring is let drain to three quarters before the producer goes on,
        // so that it is woken once per many items.
        bool waited = false;
        for (;;) {
            if (stop_ || failed_) return nullptr;
            const size_t room = ring_.size() - (tail_ - head_);
            const bool bytes_ok =
                bytes_in_flight_ == 0 || bytes_in_flight_ + bytes <= kBytesInFlight;
            if (bytes_ok && (waited ? room >= ring_.size() / 4 || head_ == tail_ : room > 0)) {
                free_ = room;
                break;
            }
            waited = true;
            if (idle_ > 0 && next_ < tail_) work_cv_.notify_all();
            room_wanted_ = true;
            if (room_cv_.wait_for(lock, kFlushEvery) == std::cv_status::timeout) sweep(lock);
            room_wanted_ = false;
        }
    }
    --free_;
    Item &item = ring_[local_tail_ % ring_.size()];
    item.out.clear();
    item.err.clear();
    item.answered = false;
    done_[local_tail_ % ring_.size()].store(false, std::memory_order_relaxed);
    pending_bytes_ += bytes;
    return &item;
}

void Engine::flush_if_due() {
    const auto now = std::chrono::steady_clock::now();
    if (failed_ || out_.pending() == 0 || now - last_flush_ < kFlushEvery) return;
    if (!out_.flush()) fail();
    last_flush_ = now;
}

// Hands back what is answered and writes it out if the last write is 100 ms old: answers
// that the threads have not handed back, because the one at the head of them is still in
// work on a later item of its share, go out on this clock.
void Engine::sweep(std::unique_lock<std::mutex> &lock) {
    hand_back(lock);
    flush_if_due();
}

void Engine::tick() {
    std::unique_lock<std::mutex> lock(m_);
    sweep(lock);
    if (!failed_ && !out_.reader_present()) fail();
}

void Engine::answer(Item &item) {
    if (!item.answered) {
        try {
            compute_(item);
        } catch (const std::bad_alloc &) {
            std::lock_guard<std::mutex> lock(m_);
            out_of_memory_ = true;
            fail();
        }
    }
}

void Engine::submit(Item *) {
    if (workers_.empty()) {
        Item &item = ring_[local_tail_ % ring_.size()];
        answer(item);
        std::unique_lock<std::mutex> lock(m_);
        ++local_tail_;
        publish(lock);
        ++next_;
        done_[(local_tail_ - 1) % ring_.size()].store(true, std::memory_order_relaxed);
        used_ -= std::exchange(held_[worker_index].extra, 0);
        hand_back(lock);
        return;
    }
    // Workers are woken for a few items at once; idle() and drain() publish the rest.
    if (++local_tail_ - tail_ >= 256) {
        std::unique_lock<std::mutex> lock(m_);
        publish(lock);
    }
}

// Writes out, in order, every item answered from head_ on.
void Engine::hand_back(std::unique_lock<std::mutex> &) {
    bool any = false;
    while (head_ < tail_ && done_[head_ % ring_.size()].load(std::memory_order_acquire)) {
        Item &item = ring_[head_ % ring_.size()];
        if (!failed_) {
            try {
                emit_(item, out_);
            } catch (const std::bad_alloc &) {
                out_of_memory_ = true;
                fail();
            }
        }
        if (out_.failed()) fail();
        bytes_in_flight_ -= std::min(bytes_in_flight_, item.text.size());
        if (item.text.capacity() > 4096) std::string().swap(item.text);
        if (item.out.capacity() > 65536) std::string().swap(item.out);
        ++head_;
        any = true;
    }
    if (!any) return;
    if (head_ == tail_ && waiting_ && !failed_) {
        if (!out_.flush()) fail();
        last_flush_ = std::chrono::steady_clock::now();
    }
    flush_if_due();
    if (room_wanted_ && (ring_.size() - (tail_ - head_) >= ring_.size() / 4 || head_ == tail_))
        room_cv_.notify_all();
}

void Engine::idle() {
    std::unique_lock<std::mutex> lock(m_);
    publish(lock);
    waiting_ = true;
    hand_back(lock);
    if (head_ == tail_ && !failed_) {
        if (!out_.flush()) fail();
        last_flush_ = std::chrono::steady_clock::now();
    } else {
        flush_if_due();
    }
}

void Engine::drain() {
    std::unique_lock<std::mutex> lock(m_);
    publish(lock);
    work_cv_.notify_all();
    room_wanted_ = true;
    // Answers given while a slow item is still in work go out on time.
    while (head_ != tail_ && !stop_)
        if (room_cv_.wait_for(lock, kFlushEvery) == std::cv_status::timeout) sweep(lock);
    room_wanted_ = false;
    if (!failed_ && !out_.flush()) fail();
}

bool Engine::stopped() {
    std::lock_guard<std::mutex> lock(m_);
    return failed_ || stop_;
}

void Engine::work(size_t index) {
    worker_index = index;
    Held &h = held_[index];
    const size_t threads = std::max<size_t>(held_.size() - 1, 1);  // workers_ may still grow
    std::unique_lock<std::mutex> lock(m_);
    for (;;) {
        ++idle_;
        work_cv_.wait(lock,
                      [&] { return stop_ || next_ < tail_ || (waiters_ > 0 && h.bytes > 0); });
        --idle_;
        if (waiters_ > 0 && h.bytes > 0) release(h);
        if (stop_) break;
        if (next_ == tail_) continue;
        // A share of what is queued, so that the lock is taken once per few items.
        const size_t queued = tail_ - next_;
        const size_t n = std::clamp<size_t>(queued / threads, 1, 512);
        const size_t first = next_;
        next_ += n;
        if (next_ < tail_ && idle_ > 0) work_cv_.notify_one();  // the rest for another
        const bool skip = failed_;
        lock.unlock();
        for (size_t k = 0; k < n; ++k) {
            if (!skip) answer(ring_[(first + k) % ring_.size()]);
            done_[(first + k) % ring_.size()].store(true, std::memory_order_release);
        }
        lock.lock();
        used_ -= std::exchange(h.extra, 0);
        if (waiters_ > 0 && h.bytes > 0) release(h);
        if (waiters_ > 0) budget_cv_.notify_all();
        hand_back(lock);
    }
    lock.unlock();
    release_thread_memory();
}

}  // namespace ondrel_cli
