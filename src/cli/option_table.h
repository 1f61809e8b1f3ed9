#pragma once
// The options of orvane-cli, one row each. The parser reads the command line
// by them, the checks hold each to the commands that take it, and the --help
// text and the bash completion are written from them: a new option is one row.

#include "cli/commands.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace orvane::cli {

struct Options;

struct Option_Rule {
    using Value = std::optional<std::string>;
    enum Value_Kind { Flag, Needs_Value, Maybe_Value };
    // Where --help describes it: among the options, below its command in the
    // command list (the one command of Commands), or only in its commands'
    // usage ("auto ... [--lock 1|2|3]").
    enum class Listed { Options, Under_Command, In_Usage };

    std::string_view Name{}; // "--port"
    char Short = 0;          // 'p', or 0 for none
    Value_Kind Takes = Flag;
    std::string_view Value_Name{}; // in --help: "--port N|PATH|auto"
    // The error when its value is missing, or refused without a reason.
    std::string_view Missing{};
    // False when the value is refused; `error` may then name why. A value is
    // always there for an option that needs one.
    bool (*Set)(Options& o, const Value& value, std::string& error) = nullptr;
    // The commands that take it, by name, separated by spaces; empty: all of
    // them. Out_Of_Scope is the error when another command is given it.
    std::string_view Commands{};
    std::string_view Out_Of_Scope{};
    Listed Where = Listed::Options;
    std::string_view Help{}; // its text in --help, one string a line
    Value_Completion Complete{};

    // Whether the command takes this option.
    bool Belongs_To(std::string_view command) const;
};

std::span<const Option_Rule> Option_Rules();
// nullptr when no option has that name.
const Option_Rule* Find_Option(std::string_view name);
const Option_Rule* Find_Short_Option(char name);

// A decimal number of up to six digits, nothing else.
bool Parse_Int(std::string_view text, int& value);

} // namespace orvane::cli
