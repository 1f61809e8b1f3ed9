#pragma once
// orvane-cli produce: chip after chip on one or more boards, each unit with its
// own serial number and a line in the unit log.

#include "base/code_buffer.h"
#include "cli/cli_options.h"
#include "cli/terminal.h"

#include <string>
#include <vector>

namespace orvane::cli {

// What the command line has already checked: the chip, the steps, the ports and
// the image.
struct Produce_Setup {
    Options Opt;
    std::string Chip;
    int Chip_Index = 0;
    Step_Set Steps;
    std::vector<Port_Choice> Ports;
    Cell_Buffer Image;
    int Image_End = 0;
};

// Checks the serial numbers and the log (nothing is opened before they pass),
// then runs every board until --count units passed or Ctrl-C. Answers the exit
// code.
int Run_Produce(const Produce_Setup& setup, Console& console);

} // namespace orvane::cli
