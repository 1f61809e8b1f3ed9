// Any command line (the input's NUL bytes separate the arguments): the parser
// never crashes, refuses with a reason, accepts only a known command with its
// number of arguments, and the command line it gives a gang child for each port
// parses back into the same job.
#include "cli/cli_options.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using orvane::cli::Options;

bool Same_Job(const Options& a, const Options& b) {
    return a.Command == b.Command && a.Arguments == b.Arguments && a.Config == b.Config &&
           a.Com_Maps == b.Com_Maps && a.Steps == b.Steps && a.Lock_Level == b.Lock_Level &&
           a.Force == b.Force && a.Verbose == b.Verbose && a.Quiet == b.Quiet && b.Json;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> args(1);
    for (std::size_t i = 0; i < size && args.size() <= 64; ++i) {
        if (data[i] == 0)
            args.emplace_back();
        else
            args.back() += static_cast<char>(data[i]);
    }
    const auto parsed = orvane::cli::Parse_Arguments(args);
    if (!parsed.Ok) {
        if (parsed.Error.empty()) std::abort();
        return 0;
    }
    const Options& o = parsed.Opt;
    if (o.Help || o.Version) return 0;
    const auto* command = orvane::cli::Find_Command(o.Command);
    if (!command || static_cast<int>(o.Arguments.size()) != command->Arguments) std::abort();

    orvane::Step_Set steps;
    std::string error;
    if (!orvane::cli::Resolve_Auto_Steps(o, steps, error) && error.empty()) std::abort();

    for (const std::string& port : o.Ports) {
        const std::string chip = orvane::cli::Match_Chip(o.Chip);
        const auto child =
            orvane::cli::Parse_Arguments(orvane::cli::Child_Arguments(o, chip, port));
        if (!child.Ok || !Same_Job(o, child.Opt)) std::abort();
        if (child.Opt.Ports != std::vector<std::string>{port}) std::abort();
    }
    return 0;
}
