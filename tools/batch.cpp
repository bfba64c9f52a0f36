// Batch mode: one request per line of standard input, answered in parallel and written
// in input order as soon as each is answered.
#include "run.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ondrel_cli {

namespace {

constexpr size_t kMaxLine = 1 << 20;  // bytes, without the newline
constexpr size_t kMaxWords = 64;      // more than any request has

// Reads standard input line by line in one pass: each byte is looked at once, and a line
// longer than kMaxLine is kept only as far as the limit.  The CR of a CRLF line end does
// not count towards the limit.
class LineReader {
  public:
    // 1: a line (too_long when it passed the limit), 0: end of input, -1: read error.
    int next(std::string &line, bool &too_long, Engine &engine) {
        line.clear();
        too_long = false;
        bool any = false;
        for (;;) {
            if (pos_ < len_) {
                any = true;
                const char *start = buf_ + pos_;
                const void *nl = std::memchr(start, '\n', len_ - pos_);
                const size_t n =
                    nl ? static_cast<size_t>(static_cast<const char *>(nl) - start) : len_ - pos_;
                if (!too_long) {
                    if (line.size() + n <= kMaxLine + 1) {  // room for a final CR
                        line.append(start, n);
                    } else {
                        too_long = true;
                        std::string().swap(line);
                    }
                }
                pos_ += n;
                if (nl) {
                    ++pos_;
                    end_line(line, too_long);
                    return 1;
                }
            }
            if (eof_) {
                end_line(line, too_long);
                return any ? 1 : 0;
            }
            const int r = fill(engine);
            if (r < 0) return -1;
        }
    }

  private:
    static void end_line(std::string &line, bool &too_long) {
        if (too_long || line.size() <= kMaxLine || line.back() == '\r') return;
        too_long = true;
        std::string().swap(line);
    }

    int fill(Engine &engine) {
        pos_ = len_ = 0;
        pollfd fd{STDIN_FILENO, POLLIN, 0};
        // Nothing to read yet: what is answered goes out now, for a caller that waits.
        if (poll(&fd, 1, 0) == 0) {
            engine.idle();
            while (poll(&fd, 1, 100) == 0) engine.tick();
        }
        for (;;) {
            const ssize_t n = read(STDIN_FILENO, buf_, sizeof buf_);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return -1;
            if (n == 0) eof_ = true;
            len_ = static_cast<size_t>(n);
            return 0;
        }
    }

    char buf_[1 << 16];
    size_t pos_ = 0, len_ = 0;
    bool eof_ = false;
};

// The words of a line before any '#'; at most kMaxWords kept, all counted.
size_t split_words(std::string_view line, std::vector<std::string_view> &words) {
    words.clear();
    line = line.substr(0, line.find('#'));
    size_t count = 0, i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        const size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
        if (i > start) {
            if (count < kMaxWords) words.push_back(line.substr(start, i - start));
            ++count;
        }
    }
    return count;
}

void answer_line(std::string_view line, const Options &defaults, Engine &engine, std::string &out,
                 std::string &error) {
    std::vector<std::string_view> tokens;
    const size_t count = split_words(line, tokens);
    if (count == 0) return;
    if (count > kMaxWords) {
        error =
            std::to_string(count) + " words: a request has at most " + std::to_string(kMaxWords);
        return;
    }
    // A table is a run of its own, with options of the whole run: say so before its
    // options are judged.
    if (first_word(tokens) == "table") {
        error = "table is not a batch line: a table is a command of its own "
                "(ondrel table FAMILY --max-j J)";
        return;
    }
    Parsed p;
    p.options = defaults;
    if (!parse_words(tokens, false, p, error)) return;
    const Reserve reserve = [&](const Need &need, std::string &e) { return engine.reserve(need, e); };
    const std::string_view kind = p.words.empty() ? std::string_view{} : p.words[0];
    if (kind == "series" || kind == "rotation" || kind == "ylm" || kind == "real-ylm") {
        // One output line: the members as the command prints them, ", " between them.
        std::string lines;
        const bool harmonic = kind == "ylm" || kind == "real-ylm";
        if (kind == "series" ? series_lines(p.words, p.options, reserve, lines, error) != 0
                             : !reserve(Need{}, error) ||
                                   (harmonic ? harmonics_line(p.words, p.options, lines, error)
                                             : rotation_line(p.words, p.options, lines, error)) != 0)
            return;
        for (size_t start = 0, nl; (nl = lines.find('\n', start)) != std::string::npos;
             start = nl + 1)
            out.append(start == 0 ? "" : ", ").append(lines, start, nl - start);
        return;
    }
    Request r;
    if (parse_request(p.words, p.options, r, error) &&
        reserve(memory_need(*r.family, r.args, r.options), error))
        evaluate(r, out, error);
    if (!error.empty()) out.clear();
}

}  // namespace

int run_batch(const Parsed &g) {
    if (!g.words.empty()) {
        report("--batch reads its requests from standard input, not from " + quoted(g.words[0]));
        return kExitInput;
    }
    Output out;
    bool failed = false;
    Engine *engine_ptr = nullptr;
    Engine engine(
        g.threads,
        [&](Item &item) { answer_line(item.text, g.options, *engine_ptr, item.out, item.err); },
        [&](Item &item, Output &o) {
            o.put(item.out);
            o.put("\n");
            if (!item.err.empty()) {
                // The message follows the lines before it.
                o.flush();
                report("line " + std::to_string(item.number) + ": " + item.err);
                failed = true;
            }
        },
        out);
    engine_ptr = &engine;
    LineReader reader;
    std::string line;
    bool too_long = false, read_failed = false;
    int read_errno = 0;
    for (uint64_t number = 1;; ++number) {
        const int r = reader.next(line, too_long, engine);
        if (r <= 0) {
            read_failed = r < 0;
            read_errno = errno;
            break;
        }
        Item *item = engine.slot(line.size());
        if (item == nullptr) break;
        item->number = number;
        item->text.swap(line);
        if (too_long) {
            item->err = "longer than " + std::to_string(kMaxLine) + " bytes; skipped";
            item->answered = true;
        }
        engine.submit(item);
    }
    engine.drain();
    if (engine.out_of_memory()) {
        report("out of memory");
        return kExitInternal;
    }
    if (out.failed()) return out.failure_status();
    if (read_failed) {
        report(std::string("cannot read standard input: ") + std::strerror(read_errno));
        return kExitInternal;
    }
    return failed ? kExitInput : 0;
}

}  // namespace ondrel_cli
