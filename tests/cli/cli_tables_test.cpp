// The option and command tables of orvane-cli, and what is written from them:
// the checks that hold an option to its commands, the --help text and the bash
// completion.

#include "cli/cli_completion.h"
#include "cli/cli_options.h"
#include "cli/option_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace orvane::cli {
namespace {

using Args = std::vector<std::string>;

// The space added to the end closes the last word, which has no separator of its own. Runs of
// spaces give no empty words, so " a  b" gives a, b, and an empty text gives an empty list.
std::vector<std::string> Words_Of(std::string_view text) {
    std::vector<std::string> words;
    std::string word;
    for (char c : std::string(text) + " ") {
        if (c != ' ') {
            word += c;
        } else if (!word.empty()) {
            words.push_back(word);
            word.clear();
        }
    }
    return words;
}

// A command with the arguments it needs: "lock 1", "read a.hex", "job
// create j.orvjob a.hex", "store init sqlite:s.db" (`first` in place of the
// first, when given).
Args Command_With_Arguments(const Command_Info& command, const std::string& first = "") {
    Args args = {std::string(command.Name)};
    // `lock` needs a number where the other commands with one argument get a file name. The two
    // commands below bring words of their own, a subcommand first, so that `first` can stand in
    // for it.
    if (command.Arguments == 1) args.push_back(command.Name == "lock" ? "1" : "a.hex");
    if (command.Name == "job") args.insert(args.end(), {"create", "j.orvjob", "a.hex"});
    if (command.Name == "store") args.insert(args.end(), {"init", "sqlite:s.db"});
    if (!first.empty()) {
        // at() throws for a command that was given no argument, so `first` is only for commands
        // that have one.
        args.at(1) = first;
        // "job show" takes the job file alone, so the image goes: job, show, j.orvjob.
        if (command.Name == "job" && first == "show") args.pop_back();
    }
    return args;
}

// A command line with this command and what it needs: its argument, and a
// value for the option when it takes one.
Args Command_Line(const Command_Info& command, const Option_Rule& rule) {
    Args args = Command_With_Arguments(command);
    // produce --job takes no image: the job names it.
    if (rule.Name == "--job" && rule.Belongs_To(command.Name)) args.pop_back();
    // --probe-all widens --port auto: beside ports it goes with it.
    if (rule.Name == "--probe-all" && command.Name != "ports" && rule.Belongs_To(command.Name))
        args.insert(args.end(), {"--port", "auto"});
    // The option follows the command's arguments and its value, if it needs one, comes last. The
    // completion test counts on that order when it swaps the last word.
    args.emplace_back(rule.Name);
    // A flag and an option whose value may be left out are both tried bare.
    if (rule.Takes != Option_Rule::Needs_Value) return args;
    // Values for options that offer no words of their own. A new option that needs a value must
    // either offer words or get a row here, else the failure below is reported and the line goes
    // out without a value.
    const std::map<std::string_view, std::string> samples = {
        {"--serial", "100:2:1"},  {"--log", "u.csv"},       {"--count", "3"},
        {"--job", "j.orvjob"},    {"--note", "line C"},     {"--store", "sqlite:s.db"},
        {"--station", "bench-1"}, {"--since", "2026-05-04"}};
    const auto words = Words_Of(rule.Complete.Words);
    const bool offered = rule.Complete.What == Value_Completion::Kind::Words ||
                         rule.Complete.What == Value_Completion::Kind::Word_List;
    // The first offered word wins over a sample, so --name with the words "x y" is tried as
    // "--name x".
    if (offered && !words.empty())
        args.push_back(words.front());
    else if (samples.count(rule.Name))
        args.push_back(samples.at(rule.Name));
    else
        ADD_FAILURE() << "no value to try " << rule.Name << " with";
    return args;
}

TEST(Cli_Option_Table, Each_Option_Is_Held_To_The_Commands_It_Names) {
    for (const Option_Rule& rule : Option_Rules()) {
        SCOPED_TRACE(std::string(rule.Name));
        // This compares addresses, not names: the lookup gives one row for a name, so of two rows
        // that share it at least one fails here.
        EXPECT_EQ(Find_Option(rule.Name), &rule) << "two rows of one name";
        if (rule.Short) {
            EXPECT_EQ(Find_Short_Option(rule.Short), &rule);
        }
        // Both are empty or both are filled. An option without a list belongs to every command and
        // can never be out of scope, so it has no message for that; one with a list must have the
        // message.
        EXPECT_EQ(rule.Commands.empty(), rule.Out_Of_Scope.empty());
        for (const std::string& name : Words_Of(rule.Commands))
            EXPECT_NE(Find_Command(name), nullptr) << "no command " << name;
        // The help test takes the first word of Commands for such a row, so the list must not be
        // empty.
        if (rule.Where == Option_Rule::Listed::Under_Command) {
            EXPECT_FALSE(rule.Commands.empty()) << "listed below which command?";
        }
        if (rule.Commands.empty()) continue;
        for (const Command_Info& command : Commands()) {
            // Every command is tried with the option, not just those it names. The rest of the
            // line has to be valid, because outside its commands the option must give exactly its
            // own message and no other error.
            const auto r = Parse_Arguments(Command_Line(command, rule));
            if (rule.Belongs_To(command.Name))
                EXPECT_TRUE(r.Ok) << command.Name << ": " << r.Error;
            else
                EXPECT_EQ(r.Error, rule.Out_Of_Scope) << command.Name;
        }
    }
}

// The false cases are a beginning of a listed name, a longer name that starts with one, the empty
// name and the whole list. A plain substring search would accept three of them.
TEST(Cli_Option_Table, Belongs_To_Matches_Whole_Names) {
    Option_Rule rule;
    rule.Commands = "read program";
    for (const auto& [command, belongs] :
         std::vector<std::pair<std::string_view, bool>>{{"read", true},
                                                        {"program", true},
                                                        {"rea", false},
                                                        {"read-lock", false},
                                                        {"", false},
                                                        {"read program", false}})
        EXPECT_EQ(rule.Belongs_To(command), belongs) << command;
    rule.Commands = "";
    EXPECT_TRUE(rule.Belongs_To("anything"));
}

// The lines of --help from the one that starts with `heading` to the next
// empty line.
std::string Section(const std::string& help, const std::string& heading) {
    // The heading has to fill a whole line with another line before it. When it is not found the
    // result is empty, which callers check for.
    const auto start = help.find("\n" + heading + "\n");
    if (start == std::string::npos) return {};
    const auto end = help.find("\n\n", start + 1);
    // The length keeps the newline of the last line and drops the empty line. In "\nA:\nx\n\n"
    // start is 0 and end is 5, which gives "A:\nx\n". Callers look for texts with "\n" behind them
    // and step from newline to newline, so the last one must stay.
    return help.substr(start + 1, end == std::string::npos ? end : end - start);
}

TEST(Cli_Help, Lists_Every_Option_And_Command_Where_Its_Row_Says) {
    const std::string help = Help_Text();
    const std::string options = Section(help, "Options:");
    const std::string commands = Section(help, "Commands:");
    ASSERT_FALSE(options.empty());
    ASSERT_FALSE(commands.empty());
    for (const Option_Rule& rule : Option_Rules()) {
        SCOPED_TRACE(std::string(rule.Name));
        // Without a short name four spaces stand in for "-c, ", so the long names line up.
        std::string label = rule.Short ? std::string{'-', rule.Short, ',', ' '} : "    ";
        label += std::string(rule.Name);
        // Only the first line of a longer help text is looked for, since the lines after it are
        // set apart by the indent. With no newline, find gives npos and substr takes the whole
        // text.
        const std::string first_line(rule.Help.substr(0, rule.Help.find('\n')));
        switch (rule.Where) {
        case Option_Rule::Listed::Options:
            EXPECT_NE(options.find("\n  " + label), std::string::npos);
            EXPECT_NE(options.find(first_line + "\n"), std::string::npos);
            break;
        case Option_Rule::Listed::Under_Command: {
            // Below the first of its commands, once.
            const auto at = commands.find("\n  " + label);
            EXPECT_NE(at, std::string::npos);
            EXPECT_EQ(commands.find("\n  " + label, at + 1), std::string::npos);
            // The rows between it and the command's row above are that
            // command's or options.
            const std::string first_command = Words_Of(rule.Commands).front();
            // Searching backwards from the option finds the nearest row of that command above it.
            // The space after the name keeps "read" from matching "read-lock".
            const auto row = commands.rfind("\n  " + first_command + " ", at);
            ASSERT_NE(row, std::string::npos);
            for (auto line = commands.find('\n', row + 1); line < at;
                 line = commands.find('\n', line + 1)) {
                // Two spaces and then a small letter mark a command's row. An option's row has a
                // dash or a space in third place and a text line has a space, so both are passed
                // over.
                const std::string start = commands.substr(line + 1, 3);
                if (start.size() == 3 && start[2] >= 'a' && start[2] <= 'z') {
                    EXPECT_EQ(commands.compare(line + 3, first_command.size(), first_command), 0)
                        << "not below " << first_command;
                }
            }
            EXPECT_NE(commands.find(first_line + "\n"), std::string::npos);
            break;
        }
        case Option_Rule::Listed::In_Usage:
            EXPECT_TRUE(rule.Help.empty()) << "a text that is never shown";
            EXPECT_NE(commands.find(std::string(rule.Name)), std::string::npos);
            break;
        }
    }
    for (const Command_Info& c : Commands()) {
        const std::string name(c.Name);
        // A command either starts a row or shares one after " | ". The space or newline behind the
        // name makes it match whole.
        const bool own_row = commands.find("\n  " + name + " ") != std::string::npos ||
                             commands.find("\n  " + name + "\n") != std::string::npos;
        const bool shared = commands.find(" | " + name + " ") != std::string::npos ||
                            commands.find(" | " + name + "\n") != std::string::npos;
        EXPECT_TRUE(own_row || shared) << name;
    }
}

TEST(Cli_Help, Rows_Put_Their_Text_At_One_Column) {
    // Every line of the two lists is a label at the left or text at column 26;
    // the text starts beside its label where two spaces are left before the
    // column, else on the lines below.
    const std::string help = Help_Text();
    for (const std::string heading : {"Options:", "Commands:"}) {
        const std::string section = Section(help, heading);
        // Starts behind the heading line. The walk needs the newline that Section keeps at the
        // end: the step past it lands on the size and ends the loop.
        std::size_t start = section.find('\n') + 1;
        std::string before;
        while (start < section.size()) {
            const auto end = section.find('\n', start);
            const std::string line = section.substr(start, end - start);
            start = end + 1;
            const auto text = line.find_first_not_of(' ');
            ASSERT_NE(text, std::string::npos) << heading;
            // Kept before `before` is set for this line, as the check below is about the line
            // above.
            const std::string label_above = before;
            // A label with no text beside it.
            before = text < 26 && line.find("  ", text) == std::string::npos ? line : "";
            if (text >= 26) {
                EXPECT_EQ(text, 26u) << line;
                // With two spaces before column 26, a label may end at 24 at the latest, its
                // indent included. One of 24 characters must have its text beside it; one of 25
                // puts it on the next line. Text below other text has an empty label above and
                // passes.
                EXPECT_TRUE(label_above.empty() || label_above.size() > 24)
                    << "text below a label it fits beside: " << label_above;
                continue;
            }
            const auto gap = line.find("  ", text);
            if (gap != std::string::npos) {
                EXPECT_EQ(line.find_first_not_of(' ', gap), 26u) << line;
            }
        }
    }
}

TEST(Cli_Completion, Fills_The_Marks_Of_The_Template) {
    std::string commands;
    for (const Command_Info& c : Commands())
        commands += (commands.empty() ? "" : " ") + std::string(c.Name);
    // One line for each option whose value may be left out, in table order, with the indent its
    // mark has in the template.
    std::string optional_values;
    for (const Option_Rule& rule : Option_Rules())
        if (rule.Takes == Option_Rule::Maybe_Value)
            optional_values +=
                "  [[ $prev == " + std::string(rule.Name) + " && $equals == 0 ]] && prev=\"\"\n";

    std::string script, error;
    // The marks are filled both inside a line and on a line of their own, while "[@]", "me@host",
    // "@lower@" and "@@" must come through unchanged. The last line has no newline in the template
    // and gets one in the script.
    ASSERT_TRUE(Bash_Completion("x=\"@COMMANDS@\"\n"
                                "  @OPTIONAL_VALUES@\n"
                                "echo \"${a[@]}\" me@host @lower@ @@\n"
                                "last",
                                script, error))
        << error;
    EXPECT_EQ(script, "x=\"" + commands + "\"\n" + optional_values +
                          "echo \"${a[@]}\" me@host @lower@ @@\nlast\n");

    // The second text has @COMMANDS without its closing sign, and @OPTION_VALUE@, one letter short
    // of a known mark. Both texts must be refused, not copied into the script.
    for (const char* text : {"@NO_SUCH_MARK@\n", "a @COMMANDS @OPTION_VALUE@ b\n"}) {
        EXPECT_FALSE(Bash_Completion(text, script, error)) << text;
        EXPECT_NE(error.find("unknown mark @"), std::string::npos) << error;
    }
}

// The words of a case pattern line: "-c | --chip)" -> -c, --chip.
std::vector<std::string> Pattern_Words(std::string line) {
    // A line without ")" is used whole, as find then gives npos.
    line = line.substr(0, line.find(')'));
    std::vector<std::string> words;
    for (const std::string& word : Words_Of(line))
        if (word != "|") words.push_back(word);
    return words;
}

TEST(Cli_Completion, Every_Option_Has_An_Arm_And_Every_Offered_Word_Parses) {
    std::string script, error;
    ASSERT_TRUE(
        Bash_Completion("o=@OPTIONS@\n@OPTIONS_WITH_VALUE@\n@OPTION_VALUES@\n", script, error))
        << error;
    std::vector<std::string> lines;
    // The script ends with a newline, so the step past the last one reaches script.size() and the
    // loop stops.
    for (std::size_t at = 0; at < script.size(); at = script.find('\n', at) + 1)
        lines.push_back(script.substr(at, script.find('\n', at) - at));
    ASSERT_GE(lines.size(), 3u);
    const auto listed = Words_Of(lines[0].substr(2));
    const auto stepped_over = Pattern_Words(lines[1]);
    std::vector<std::string> with_arm;
    // A line that ends in ")" opens an arm; the others are the bodies of arms.
    for (std::size_t k = 2; k < lines.size(); ++k)
        if (lines[k].back() == ')')
            for (const std::string& word : Pattern_Words(lines[k]))
                with_arm.push_back(word);
    auto has = [](const std::vector<std::string>& words, std::string_view word) {
        return std::find(words.begin(), words.end(), word) != words.end();
    };
    for (const Option_Rule& rule : Option_Rules()) {
        SCOPED_TRACE(std::string(rule.Name));
        EXPECT_TRUE(has(listed, rule.Name));
        const std::string short_name = rule.Short ? std::string{'-', rule.Short} : "";
        // The value that follows it is not the command; it is completed (or
        // left alone) in an arm of its own. A value after "=" follows no word.
        EXPECT_EQ(has(stepped_over, rule.Name), rule.Takes == Option_Rule::Needs_Value);
        // So a flag is in neither list, an option with an optional value has an arm only, and one
        // that needs a value is in both.
        EXPECT_EQ(has(with_arm, rule.Name), rule.Takes != Option_Rule::Flag);
        if (rule.Short) {
            EXPECT_EQ(has(stepped_over, short_name), rule.Takes == Option_Rule::Needs_Value);
            EXPECT_EQ(has(with_arm, short_name), rule.Takes != Option_Rule::Flag);
        }
        const bool offered = rule.Complete.What == Value_Completion::Kind::Words ||
                             rule.Complete.What == Value_Completion::Kind::Word_List;
        if (!offered) continue;
        // The first command that takes the option is enough here, as the table test tries the
        // option with all of them.
        const Command_Info* command = nullptr;
        for (const Command_Info& c : Commands())
            if (!command && rule.Belongs_To(c.Name)) command = &c;
        ASSERT_NE(command, nullptr);
        for (const std::string& word : Words_Of(rule.Complete.Words)) {
            Args args = Command_Line(*command, rule);
            // Puts the offered word in place of the sample value that Command_Line left last.
            args.back() = word;
            const auto r = Parse_Arguments(args);
            EXPECT_TRUE(r.Ok) << word << ": " << r.Error;
        }
    }
    for (const Command_Info& c : Commands()) {
        if (c.Argument.What != Value_Completion::Kind::Words) continue;
        for (const std::string& word : Words_Of(c.Argument.Words)) {
            // The word takes the place of the first argument, so a subcommand is tried with the
            // arguments that go with it.
            const auto r = Parse_Arguments(Command_With_Arguments(c, word));
            EXPECT_TRUE(r.Ok) << c.Name << " " << word << ": " << r.Error;
        }
    }
}

} // namespace
} // namespace orvane::cli
