#pragma once
// The program against orvane-board-sim over a real pseudo-terminal: the
// simulator in a child process, the logic behind QSerialPort and the Qt event
// pump, and a few helpers to read the board's trace and to ask srec_cat for the
// bytes of a HEX file.
//
//   Sim_Rig rig("AT89S52");                 // chip selected, COM-1 = the sim
//   ASSERT_TRUE(rig.Ready()) << rig.Problem();
//   EXPECT_EQ(rig.Run(Mode::Erase), Op_Result::Ok);
//   EXPECT_EQ(rig.Take_Commands(), (Traffic{"010121000000", "03", "10", "07", "04"}));

#include "operations/chip.h"
#include "qt_test_app.h"
#include "sim_process.h"

#include <string>
#include <vector>

namespace orvane::testing {

using Traffic = std::vector<std::string>;

// Folds a command list for comparison: every "11" write with its 16 data
// digits counts as "11*", and a run of equal commands becomes "CMD xN".
Traffic Fold(const Traffic& commands);

// The select code and the start command that open every chip operation.
Traffic Opening(const std::string& select);

class Sim_Rig {
  public:
    // Starts the simulator (its socket holds `chip` unless `sim_args` names
    // another --chip), selects `chip` in the program and, when `connect` is
    // set, chooses COM-1 mapped to the simulator. `tick_ms` is the period of
    // the program's tick (Short_Tick_Ms for a test that waits out a board's
    // silence).
    explicit Sim_Rig(const std::string& chip, std::vector<std::string> sim_args = {},
                     bool connect = true, int tick_ms = Qt_Event_Platform::Default_Tick_Ms);

    bool Ready() const { return Problem_.empty(); }
    const std::string& Problem() const { return Problem_; }

    App& Application() { return T.Application; }
    App_State& State() { return T.Application.State; }
    Qt_Test_Presenter& Ui() { return T.Ui; }
    Op_Result Run(Mode mode) { return testing::Run_Mode(T.Application, mode); }

    // The commands the board received since the last call (or since the
    // connection was made).
    Traffic Take_Commands();

    Sim_Process Sim;
    Qt_Test_App T;

  private:
    std::string Problem_;
    std::size_t Seen_ = 0;
};

// The sdcc-built test program.
std::string Fixture_Hex();

// Runs srec_cat with these arguments (the output must go to "-o - -binary")
// and answers its standard output; false with the reason when it failed.
bool Srec_Binary(const std::string& args, std::string& bytes, std::string& error);

// A path quoted for the shell.
std::string Quoted(const std::string& path);

std::string Read_File(const std::string& path);
void Write_File(const std::string& path, const std::string& text);

} // namespace orvane::testing
