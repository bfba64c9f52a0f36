// The command's options, on the command line and on batch lines.
#include "run.hpp"

namespace ondrel_cli {

namespace {

// A word starting with '-' is a number when a digit or a point follows ("-3/2", "-.5") or
// when it is a negative infinity or NaN as an angle may be written ("-inf", "-Infinity");
// a lone "-" is a malformed number; anything else is an option.
bool is_option(std::string_view t) {
    // The size test also guards t[1] below; an empty token counts as a word, like a lone "-".
    if (t.size() < 2 || t[0] != '-') return false;
    // One character decides, so "-3x" passes as a word and is left for the number parser to
    // reject, while "--3" is still an option.
    if ((t[1] >= '0' && t[1] <= '9') || t[1] == '.') return false;
    std::string lower;
    for (char c : t.substr(1)) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    // The whole rest of the word must match, in either case: "-INF" is an angle, but "-info" stays
    // an option.
    return lower != "inf" && lower != "infinity" && lower != "nan";
}

// One row per spelling, read by both first_word and parse_words. A new option needs a row here and
// its own branch in parse_words; with the row alone it would reach the final else there and select
// long double output.
struct OptionRule {
    std::string_view name;
    // Also tells first_word to step over the following token.
    bool takes_value;
    bool whole_run;  // belongs on the command line, not on a batch line
};

// clang-format off
constexpr OptionRule kOptionRules[] = {
    {"--help", false, true},      {"-h", false, true},         {"--version", false, true},
    {"--batch", false, true},     {"--threads", true, true},   {"--max-j", true, true},
    {"--progress", false, true},  {"--no-progress", false, true},
    {"--format", true, true},     {"--fix", true, true},       {"--why", false, true},
    {"--two-j", false, false},    {"--exact", false, false},   {"--float", false, false},
    {"--double", false, false},   {"--long-double", false, false},
    {"--digits", true, false},    {"--fixed", false, false},
};
// clang-format on

}  // namespace

// Finds the first token that is not an option or an option's value, without checking anything:
// unknown options are passed over silently. For "--digits 30 3j" it gives "3j", not "30". The
// result is empty when there is no such word, and otherwise views the token's own characters.
std::string_view first_word(const std::vector<std::string_view> &tokens) {
    for (size_t i = 0; i < tokens.size(); ++i) {
        const std::string_view t = tokens[i];
        // After "--" the next token is the word even if it starts with '-', as in parse_words.
        if (t == "--") return i + 1 < tokens.size() ? tokens[i + 1] : std::string_view{};
        if (!is_option(t)) return t;
        // "--digits=30" carries its value with it, so the token after it must not be skipped.
        if (t.find('=') != std::string_view::npos) continue;
        for (const OptionRule &r : kOptionRules)
            if (r.name == t && r.takes_value) ++i;  // its value
    }
    return {};
}

// Sorts the tokens, left to right, into plain words and settings in p. It never resets p, so
// settings already there act as defaults that later options override. It stops at the first bad
// token with error set, and p may then be partly filled.
bool parse_words(const std::vector<std::string_view> &tokens, bool command_line, Parsed &p,
                 std::string &error) {
    for (size_t i = 0; i < tokens.size(); ++i) {
        const std::string_view t = tokens[i];
        if (t == "--") {
            // The + 1 drops the "--" itself; when that is the last token the range is empty and
            // nothing is added.
            p.words.insert(p.words.end(), tokens.begin() + static_cast<long>(i) + 1, tokens.end());
            break;
        }
        // Words and options may be mixed, so "3j --exact 1 1 0 0 0 0" yields seven words. Their
        // content is not checked here.
        if (!is_option(t)) {
            p.words.push_back(t);
            continue;
        }
        std::string_view name = t, value;
        bool inline_value = false;
        // The first '=' splits the token, so "--fix=j1=2" gives the name "--fix" and the value
        // "j1=2".
        if (const size_t eq = t.find('='); eq != std::string_view::npos) {
            name = t.substr(0, eq);
            value = t.substr(eq + 1);
            // Kept apart from value because an inline value may be empty: "--digits=" must be
            // refused for its empty count, not take the next token.
            inline_value = true;
        }
        const OptionRule *rule = nullptr;
        for (const OptionRule &r : kOptionRules)
            if (r.name == name) rule = &r;
        // Names must match a row exactly, with no abbreviations. Past this point name is known to
        // be one from the table, so later messages print it without quoted().
        if (rule == nullptr) {
            error = "unknown option " + quoted(t);
            return false;
        }
        if (rule->takes_value && !inline_value) {
            if (i + 1 == tokens.size()) {
                error = "option " + std::string(name) + " needs a value";
                return false;
            }
            // The next token is taken whatever it looks like: in "--digits --exact" the value is
            // "--exact", which the count check then refuses. Advancing i keeps it from being read
            // again as a word or option.
            value = tokens[++i];
        } else if (!rule->takes_value && inline_value) {
            error = "option " + std::string(name) + " takes no value";
            return false;
        }
        // Tested before anything is stored, so a batch line cannot change settings of the whole
        // run.
        if (rule->whole_run && !command_line) {
            error = "option " + std::string(name) + " belongs on the command line";
            return false;
        }
        Options &o = p.options;
        if (name == "--help" || name == "-h") {
            p.help = true;
        } else if (name == "--version") {
            p.version = true;
        } else if (name == "--batch") {
            p.batch = true;
        } else if (name == "--progress") {
            // This and --no-progress write the same field, so the later one wins; with neither
            // given the field keeps its incoming value.
            p.progress = 1;
        } else if (name == "--no-progress") {
            p.progress = 0;
        } else if (name == "--why") {
            p.why = true;
        } else if (name == "--threads") {
            // parse_count accepts digits alone, so "-1" and "+4" are refused, and it leaves
            // p.threads untouched on failure.
            if (!parse_count(value, 0, 4096, p.threads)) {
                error = "--threads takes a count from 0 (every core) to 4096, not " + quoted(value);
                return false;
            }
        } else if (name == "--max-j") {
            // The flag lets run() refuse the option without table; the value is kept as text and
            // not checked here.
            p.have_max_j = true;
            p.max_j = value;
        } else if (name == "--format") {
            // Recorded even for "text", so that "--format text" without table is refused as well.
            p.have_format = true;
            if (value == "text") {
                p.format = Format::text;
            } else if (value == "csv") {
                p.format = Format::csv;
            } else if (value == "json") {
                p.format = Format::json;
            } else {
                error = "--format takes text, csv or json, not " + quoted(value);
                return false;
            }
        } else if (name == "--fix") {
            // Only the presence of '=' is tested; the name and value around it are not examined
            // here.
            if (value.find('=') == std::string_view::npos) {
                error = "--fix takes NAME=VALUE, not " + quoted(value);
                return false;
            }
            // Repeated options accumulate in the order given, and a name given twice is not
            // noticed at this point.
            p.fixes.push_back(value);
        } else if (name == "--two-j") {
            // There is no option to switch this off again, nor --fixed, so a value of true already
            // in p.options stays. Its position among the words does not matter, since no momentum
            // is read during this loop.
            o.two_j = true;
        } else if (name == "--fixed") {
            o.fixed = true;
        } else if (name == "--digits") {
            // Of the output forms the last one given wins.
            if (!parse_count(value, 1, kMaxDigits, o.digits)) {
                error = "--digits takes a count from 1 to " + std::to_string(kMaxDigits) +
                        ", not " + quoted(value);
                return false;
            }
            // Set only after the count is accepted. A later "--exact" replaces the precision but
            // leaves o.digits as it is, so "--digits 30 --exact" selects the exact form.
            o.precision = Precision::digits;
        } else {
            // Four names can reach this branch, and --long-double is the one left for the last
            // arm. Each overwrites the earlier choice, while --fixed lives in its own field and
            // combines with them in either order.
            o.precision = name == "--exact"    ? Precision::exact
                          : name == "--float"  ? Precision::flt
                          : name == "--double" ? Precision::dbl
                                               : Precision::ldbl;
        }
    }
    // Success means that each option is acceptable by itself; combinations such as --why with
    // --batch are judged afterwards by run().
    return true;
}

}  // namespace ondrel_cli
