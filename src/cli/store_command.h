#pragma once
// The station database on the command line: store init makes it, units
// prints what it holds, and produce --store runs on it.

#include "cli/job.h"
#include "production/run.h"

#include <functional>
#include <memory>

namespace orvane::cli {

class Console;

// store init STORE. Answers the exit code.
int Run_Store_Command(Job& job, Console& console);
// units STORE [--since DATE] [--csv|--json] [--yield]. Answers the exit code.
int Run_Units_Command(Job& job, Console& console);

// The store a produce run keeps its serial numbers and units in (--store,
// on --station); none without --store.
std::function<std::unique_ptr<production::Run_Store>()> Store_Of(const Options& o);

} // namespace orvane::cli
