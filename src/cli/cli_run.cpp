#include "cli/cli_run.h"

#include "cli/cli_options.h"
#include "cli/job.h"
#include "cli/terminal.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>

#ifdef _WIN32
#include <io.h>
#define ORVANE_ISATTY _isatty
#define ORVANE_FILENO _fileno
#else
#include <unistd.h>
#define ORVANE_ISATTY isatty
#define ORVANE_FILENO fileno
#endif

namespace orvane::cli {

namespace {

bool Is_Terminal(std::FILE* stream) {
    return ORVANE_ISATTY(ORVANE_FILENO(stream)) != 0;
}

// --help, help COMMAND and --version: a text, and nothing else done.
int Show_Text(const Options& o) {
    const std::string text = !o.Help                ? Version_Text()
                             : o.Help_Topic.empty() ? Help_Text()
                                                    : Command_Help(o.Help_Topic);
    std::fputs(text.c_str(), stdout);
    return Exit_Ok;
}

} // namespace

int Run_Cli(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i)
        args.emplace_back(argv[i]);
    // Qt's own event loop rather than GLib's: a run waits on one port and a
    // timer, and GLib's loop costs more processor time at every reply.
    if (qEnvironmentVariableIsEmpty("QT_NO_GLIB")) qputenv("QT_NO_GLIB", "1");
    QCoreApplication qapp(argc, argv);
    QCoreApplication::setApplicationName("orvane-cli");

    Parse_Outcome parsed = Parse_Arguments(args);
    // Whether the output is JSON is known even when the rest of the line is bad.
    const bool json = std::find(args.begin(), args.end(), "--json") != args.end();
    Console console(parsed.Ok ? parsed.Opt.Json : json, parsed.Ok && parsed.Opt.Quiet,
                    Is_Terminal(stderr));
    if (!parsed.Ok) {
        Refuse(console, Exit_Bad_Input, "", parsed.Error);
        if (!console.Json()) std::fputs("Try 'orvane-cli --help'.\n", stderr);
        return Exit_Bad_Input;
    }
    if (parsed.Opt.Help || parsed.Opt.Version) return Show_Text(parsed.Opt);

    Job job;
    job.Opt = parsed.Opt;
    const Outcome prepared = Prepare(job);
    for (const std::string& warning : job.Warnings)
        console.Warning(warning);
    if (prepared.Code != Exit_Ok)
        return Refuse(console, prepared.Code, job.Opt.Command, prepared.Error);

    Install_Interrupt_Handler();
    const int code = job.Cmd->Run(job, console);
    // Whatever the run came to, its reader did not get all of it.
    if (!Output_Closed()) return code;
    console.Error(Output_Closed_Text());
    return Exit_Output_Closed;
}

} // namespace orvane::cli
