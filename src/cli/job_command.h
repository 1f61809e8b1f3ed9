#pragma once
// The production job file on the command line: job create and job show, and
// produce --job, whose options the job gives.

#include "cli/job.h"

namespace orvane::cli {

class Console;

// job create JOB IMAGE: checks everything as produce would, then writes the
// job. job show JOB: prints it and checks its image. Answers the exit code.
int Run_Job_Command(Job& job, Console& console);

// produce --job: reads the job and checks it against the image on disk, then
// sets the options it gives as if they had been given, and the image as it was
// checked. Nothing is opened but the job and its image.
Outcome Use_Job_File(Job& job);

} // namespace orvane::cli
