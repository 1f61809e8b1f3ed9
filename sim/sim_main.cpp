// orvane-board-sim: a KOV-ISP V2 programmer board with a chip in its socket, on a
// pseudo-terminal.
//
// It prints the device path of the terminal as the first line on standard
// output and then serves the board's commands on it until it gets SIGTERM or
// SIGINT (it never reads standard input). The options and their help are the
// table in sim_options.cpp (orvane-board-sim --help); the commands the board
// takes are in base/board_commands.h, what the simulated board does with them in
// board_model.h.
//
// Exit status: 0 on SIGTERM/SIGINT, after --hangup-after or unplug, 2 on bad options,
// 1 when the terminal can't be made.

#include "board_model.h"
#include "board_terminal.h"
#include "sim_clock.h"
#include "sim_options.h"

#include <csignal>
#include <cstdio>
#include <string>
#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace {

void On_Signal(int) {
    orvane::sim::Request_Stop();
}

void Catch_Signals() {
#ifdef __linux__
    // Don't outlive the test or program that started us.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // Paced characters are a few hundred microseconds apart: sleep no longer
    // than asked.
    prctl(PR_SET_TIMERSLACK, 1UL);
#endif
    struct sigaction action {};
    action.sa_handler = On_Signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: poll and sleeps return at once
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
}

int Fail(const std::string& error, int code) {
    std::fprintf(stderr, "orvane-board-sim: %s\n", error.c_str());
    return code;
}

} // namespace

int main(int argc, char** argv) {
    using namespace orvane::sim;
    Options options;
    if (const int code = Parse_Options(argc, argv, options); code >= 0) return code;

    Chip_Model chip;
    if (!Chip_By_Name(options.Chip, chip))
        return Usage_Error("no chip named " + options.Chip + " in the catalogue");
    Catch_Signals();

    Board_Model model(chip, options.Identity, options.Firmware);
    model.Set_Bad_Byte(static_cast<int>(options.Bad_Byte));
    model.Set_Not_Blank_Reply(options.Not_Blank);
    Refusal refusal;
    if (Parse_Refusal(options.Refuse, refusal)) model.Refuse(refusal);
    Board_Terminal terminal(options, model);
    std::string error;
    if (!terminal.Open_Files(error)) return Fail(error, 2);
    if (!terminal.Open_Terminal(error)) return Fail(error, 1);
    std::printf("%s\n", terminal.Path().c_str());
    std::fflush(stdout);
    return terminal.Serve();
}
