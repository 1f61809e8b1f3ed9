#pragma once
// Gang programming: the same command on every port at once, one child process
// each, reporting in JSON; one result line per port.

namespace orvane::cli {

struct Job;
class Console;

// Answers the highest exit code of all boards.
int Run_Gang(const Job& job, Console& console);

} // namespace orvane::cli
