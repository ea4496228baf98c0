// The one way the four programs read their command lines: each program
// keeps a table of its options, one row each, and a struct they fill.
//   --            ends the options: every argument after it is an operand
//   --opt value   and --opt=value, for every option that takes a value
//   -anything     not in the table is refused, with the nearest name in
//                 the table when one is near ("did you mean --help?")
// Anything else is an operand, left to the program to judge.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qiv {

enum class Takes {
    Nothing,  // --dry-run
    Value,    // --log FILE, --log=FILE
    Rest,     // --config [set KEY=VALUE ...]: every argument after it
};

template <class Options>
struct OptionRow {
    std::string_view name;  // as typed: "--dry-run", "-h", "/?"
    Takes takes;
    // With Takes::Value, the refusal when the value is missing or empty
    // ("--log needs a file").
    std::string_view missing;
    // Stores the option in `o` (with its value, or every argument after it);
    // returns what is wrong with them, or an empty text.
    std::string (*set)(Options& o, std::span<const std::string> values);
};

// What a command line was refused for: the problem in a few words
// ("unknown option --hepl") and, when there is one, the nearest name
// ("--help").
struct OptionRefusal {
    std::string problem;
    std::string nearest;
    explicit operator bool() const { return !problem.empty(); }
    // "unknown option --hepl; did you mean --help?"
    std::string line() const;
};

// The name among `names` nearest to `typed` by edit distance (a letter
// left out, added, changed, or two swapped counting one each), when it is
// near enough to be what was meant; else empty.
std::string nearestName(std::string_view typed, std::span<const std::string_view> names);

struct OptionGrammar {
    // A lone "-" is an operand (a file named "-") rather than an unknown
    // option.
    bool loneDashIsOperand = false;
};

namespace options_detail {
// Where the value of "--name=value" starts in `arg`; 0 when `arg` is not
// `name` followed by "=".
std::size_t valueAt(std::string_view arg, std::string_view name);
}  // namespace options_detail

// Reads `args` by `table` into `o` and the operands in their order.
template <class Options>
OptionRefusal parseOptions(std::span<const std::string> args, std::span<const OptionRow<Options>> table, Options& o,
                           std::vector<std::string>& operands, OptionGrammar grammar = {}) {
    bool options = true;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (!options) {
            operands.push_back(arg);
            continue;
        }
        if (arg == "--") {
            options = false;
            continue;
        }
        const OptionRow<Options>* row = nullptr;
        std::size_t at = 0;
        for (const OptionRow<Options>& r : table) {
            if (arg == r.name) {
                row = &r;
                break;
            }
            if (r.takes == Takes::Value && (at = options_detail::valueAt(arg, r.name)) != 0) {
                row = &r;
                break;
            }
        }
        if (row == nullptr) {
            if (arg.starts_with("-") && !(grammar.loneDashIsOperand && arg == "-")) {
                std::vector<std::string_view> names;
                for (const OptionRow<Options>& r : table)
                    if (r.name.starts_with("--")) names.push_back(r.name);
                return {"unknown option " + arg, nearestName(arg.substr(0, arg.find('=')), names)};
            }
            operands.push_back(arg);
            continue;
        }
        std::span<const std::string> values;
        std::string inline_;  // the value of --name=value
        switch (row->takes) {
            case Takes::Nothing: break;
            case Takes::Value:
                if (at != 0) {
                    inline_ = arg.substr(at);
                    values = std::span<const std::string>(&inline_, 1);
                } else if (i + 1 < args.size()) {
                    values = args.subspan(++i, 1);
                }
                if (values.empty() || values[0].empty()) return {std::string(row->missing), ""};
                break;
            case Takes::Rest:
                values = args.subspan(i + 1);
                i = args.size();
                break;
        }
        if (std::string problem = row->set(o, values); !problem.empty()) return {problem, ""};
    }
    return {};
}

}  // namespace qiv
