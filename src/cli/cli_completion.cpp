/*
 * Writes the bash completion script by filling the marks of a template with text made from the
 * option and command tables. Bash_Completion hands each template line to Fill_Line, which finds
 * marks with Mark_Length and has Expand turn them into lines or words. For the case arms, Expand's
 * helpers turn a Value_Completion into a shell call through Completer and gather equal completions
 * in one Arm. The generated text uses shell functions and variables such as $cur, $prev and
 * $after, which the template has to supply.
 */
#include "cli/cli_completion.h"

#include "cli/option_table.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace orvane::cli {

namespace {

using Kind = Value_Completion::Kind;
using Lines = std::vector<std::string>;

// The template's call that fills COMPREPLY; empty when nothing is offered.
std::string Completer(const Value_Completion& c) {
    const std::string words(c.Words);
    switch (c.What) {
    case Kind::Nothing:
        return {};
    case Kind::Words:
        return "_orvane_cli_words \"$cur\" " + words;
    case Kind::Word_List:
        return "_orvane_cli_list \"$cur\" " + words;
    case Kind::Files:
        return "_orvane_cli_files \"$cur\" " + words;
    case Kind::Chips:
        return "_orvane_cli_chips \"$program\" \"$cur\"";
    case Kind::Ports:
        return "_orvane_cli_ports \"$program\" \"$cur\"";
    }
    return {};
}

// "-p | --port": the words an option goes by.
std::string Pattern_Of(const Option_Rule& rule) {
    std::string pattern = rule.Short ? std::string{'-', rule.Short} + " | " : "";
    return pattern + std::string(rule.Name);
}

// One case arm for each completion, with every word that gets it, in the order
// they first come.
struct Arm {
    Value_Completion Complete;
    std::string Pattern;
};

// A completion met again only lengthens the pattern of its arm. The commands that offer image
// files thus end up as "read | program | verify | compare | auto | checksum | produce", in table
// order.
void Add_To_Arms(std::vector<Arm>& arms, const Value_Completion& complete,
                 const std::string& pattern) {
    const auto same = std::find_if(arms.begin(), arms.end(),
                                   [&](const Arm& arm) { return arm.Complete == complete; });
    if (same == arms.end())
        arms.push_back({complete, pattern});
    else
        same->Pattern += " | " + pattern;
}

Lines Option_Value_Arms() {
    std::vector<Arm> arms;
    for (const Option_Rule& rule : Option_Rules())
        if (rule.Takes != Option_Rule::Flag) Add_To_Arms(arms, rule.Complete, Pattern_Of(rule));
    Lines lines;
    for (const Arm& arm : arms) {
        lines.push_back(arm.Pattern + ")");
        const std::string call = Completer(arm.Complete);
        // An option whose value has nothing to offer still gets an arm with the bare return, so
        // the script stops there and does not go on past the case with the option in $prev.
        if (!call.empty()) lines.push_back("    " + call);
        lines.push_back("    return ;;");
    }
    return lines;
}

bool Has_Later(const Command_Info& c) {
    return std::any_of(c.Later.begin(), c.Later.end(),
                       [](const Value_Completion& v) { return v.What != Kind::Nothing; });
}

// A command whose arguments are completed one by one: by how many come before.
Lines Argument_By_Place(const Command_Info& c) {
    Lines lines = {std::string(c.Name) + ")", "    case $after in"};
    // The index here is the value of $after, so the order of the three matters and Later must hold
    // at least two entries. For job, 0 offers the words "create show", 1 files for "orvjob" and 2
    // files for "hex ihx bin". A place with no call gets no line.
    const Value_Completion* places[] = {&c.Argument, &c.Later[0], &c.Later[1]};
    for (std::size_t k = 0; k < std::size(places); ++k)
        if (const std::string call = Completer(*places[k]); !call.empty())
            lines.push_back("        " + std::to_string(k) + ") " + call + " ;;");
    lines.push_back("    esac ;;");
    return lines;
}

Lines Command_Argument_Arms() {
    std::vector<Arm> arms;
    Lines by_place;
    for (const Command_Info& c : Commands()) {
        if (Has_Later(c)) {
            const Lines arm = Argument_By_Place(c);
            by_place.insert(by_place.end(), arm.begin(), arm.end());
        } else if (c.Argument.What != Kind::Nothing) {
            Add_To_Arms(arms, c.Argument, std::string(c.Name));
        }
    }
    Lines lines;
    for (const Arm& arm : arms) {
        lines.push_back(arm.Pattern + ")");
        lines.push_back("    ((after == 0)) && " + Completer(arm.Complete) + " ;;");
    }
    lines.insert(lines.end(), by_place.begin(), by_place.end());
    return lines;
}

// In "--simulate read" the second word is a command, not the value. Clearing $prev keeps the arms
// of Option_Value_Arms from matching the option; after an "=" $equals is not 0, $prev stays and
// the value is completed.
Lines Optional_Values() {
    Lines lines;
    for (const Option_Rule& rule : Option_Rules())
        if (rule.Takes == Option_Rule::Maybe_Value)
            lines.push_back("[[ $prev == " + std::string(rule.Name) +
                            " && $equals == 0 ]] && prev=\"\"");
    return lines;
}

// Only these options can have their value as a word of its own. The extra i++ makes the script's
// walk over the words pass that value, which would otherwise count as a command or an argument.
Lines Options_With_Value() {
    std::string pattern;
    for (const Option_Rule& rule : Option_Rules())
        if (rule.Takes == Option_Rule::Needs_Value)
            pattern += (pattern.empty() ? "" : " | ") + Pattern_Of(rule);
    if (pattern.empty()) return {};
    return {pattern + ") ((i++)) ;;"};
}

// What a mark stands for; false for a mark no one knows.
bool Expand(std::string_view mark, Lines& out) {
    // Fill_Line passes the same list for each mark of a line, so the words of the mark before must
    // go first.
    out.clear();
    if (mark == "@COMMANDS@") {
        for (const Command_Info& c : Commands())
            out.emplace_back(c.Name);
    } else if (mark == "@OPTIONS@") {
        for (const Option_Rule& rule : Option_Rules())
            out.emplace_back(rule.Name);
    } else if (mark == "@OPTIONAL_VALUES@") {
        out = Optional_Values();
    } else if (mark == "@OPTION_VALUES@") {
        out = Option_Value_Arms();
    } else if (mark == "@OPTIONS_WITH_VALUE@") {
        out = Options_With_Value();
    } else if (mark == "@COMMAND_ARGUMENTS@") {
        out = Command_Argument_Arms();
    } else {
        return false;
    }
    return true;
}

// "@NAME@" with capitals and underscores between the two signs.
std::size_t Mark_Length(std::string_view text) {
    if (text.size() < 3 || text[0] != '@') return 0;
    // For "@OPTIONS@" end is 8 and the result 9, both signs counted. "@@" and "@lower@" give 0,
    // which makes Fill_Line copy the sign as plain text.
    const auto end = text.find('@', 1);
    if (end == std::string_view::npos || end == 1) return 0;
    const std::string_view name = text.substr(1, end - 1);
    const bool named = std::all_of(name.begin(), name.end(),
                                   [](char c) { return (c >= 'A' && c <= 'Z') || c == '_'; });
    return named ? end + 1 : 0;
}

// One line of the template as the lines it becomes: a mark alone on it as its
// lines, each with its indent (none, when it stands for none); marks inside it
// as their words.
bool Fill_Line(std::string_view line, Lines& out, std::string& error) {
    // On a blank line nothing is found and min brings npos down to the line's size. The body is
    // then empty, and the line is copied below as it stands.
    const auto indent = std::min(line.find_first_not_of(' '), line.size());
    const std::string_view body = line.substr(indent);
    Lines expanded;
    if (!body.empty() && Mark_Length(body) == body.size()) {
        if (!Expand(body, expanded)) {
            error = "unknown mark " + std::string(body);
            return false;
        }
        for (const std::string& text : expanded)
            out.push_back(std::string(line.substr(0, indent)) + text);
        return true;
    }
    std::string filled;
    for (std::size_t at = 0; at < line.size();) {
        const std::size_t length = Mark_Length(line.substr(at));
        if (length == 0) {
            // Takes a shell "@" along too, as in "${words[@]}", which starts no mark.
            filled += line[at++];
            continue;
        }
        if (!Expand(line.substr(at, length), expanded)) {
            error = "unknown mark " + std::string(line.substr(at, length));
            return false;
        }
        for (std::size_t k = 0; k < expanded.size(); ++k)
            filled += (k ? " " : "") + expanded[k];
        at += length;
    }
    out.push_back(std::move(filled));
    return true;
}

} // namespace

// The script is replaced only after every line has been filled: on false it keeps its old text,
// and the error names the first unknown mark.
bool Bash_Completion(std::string_view script_template, std::string& script, std::string& error) {
    Lines lines;
    std::string_view rest = script_template;
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        if (!Fill_Line(rest.substr(0, end), lines, error)) return false;
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    script.clear();
    for (const std::string& line : lines)
        script += line + "\n";
    return true;
}

} // namespace orvane::cli
