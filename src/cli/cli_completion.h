#pragma once
// The bash completion of orvane-cli, written from its option and command
// tables into a template that holds the rest of the script.

#include <string>
#include <string_view>

namespace orvane::cli {

// The template with its marks filled in. A mark alone on its line stands for
// lines, each with the mark's indent; a mark inside a line for words:
//   @COMMANDS@            the commands, by name
//   @OPTIONS@             the long options
//   @OPTIONAL_VALUES@     lines that clear $prev for an option whose value
//                         comes only after "="
//   @OPTION_VALUES@       case arms on $prev: what each option's value can be
//   @OPTIONS_WITH_VALUE@  the case arm that steps over an option's value
//   @COMMAND_ARGUMENTS@   case arms on $command: what its argument can be
// False with the reason for a mark it does not know.
bool Bash_Completion(std::string_view script_template, std::string& script, std::string& error);

} // namespace orvane::cli
