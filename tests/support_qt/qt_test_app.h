#pragma once
// The program's real serial path for tests: QSerialPort, the one-second tick and
// the Qt event pump, driving the logic through a presenter that records what
// it shows. With Sim_Process it runs whole exchanges against the simulator.
//
//   orvane::testing::Sim_Process sim({"--chip", "AT89S52"});
//   orvane::testing::Qt_Test_App t;          // makes a QCoreApplication if none
//   t.Select_Chip("AT89S52");
//   ASSERT_TRUE(t.Connect(1, sim.Path()));   // COM-1 = the sim; "90" answered
//   Run_Mode(t.Application, Mode::Program);
//   t.Ui.Activity_History, t.Ui.Messages, t.Ui.Alerts, sim.Commands() ...

#include "qtport/qt_events.h"
#include "qtport/qt_serial_port.h"
#include "qtport/simulated_board.h"
#include "state/app_state.h"
#include "support/recording_presenter.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orvane::testing {

// A QCoreApplication for the tests of this process, made on first use (a test
// that needs a QApplication makes its own first).
void Ensure_Qt_App();

class Qt_Test_Presenter : public Qt_Event_Presenter<Recording_Presenter> {
  public:
    explicit Qt_Test_Presenter(Qt_Event_Platform& platform) : Qt_Event_Presenter(platform) {}

    void Pump_Events() override {
        ++Pumps;
        Qt_Event_Presenter::Pump_Events();
    }

    long Pumps = 0;
};

// A tick for tests that wait for a board that stays silent: the reply time-out
// (the fourth tick) comes after 0.75 to 1 s instead of 3 to 4 s. Normal replies
// over the pseudo-terminal take a few milliseconds, so even a loaded machine
// answers well inside it.
inline constexpr int Short_Tick_Ms = 250;

struct Qt_Test_App {
    // `tick_ms`: the period of the tick, the program's one second unless a
    // test that waits out a silent board asks for Short_Tick_Ms.
    explicit Qt_Test_App(int tick_ms = Qt_Event_Platform::Default_Tick_Ms);
    ~Qt_Test_App();
    Qt_Test_App(const Qt_Test_App&) = delete;
    Qt_Test_App& operator=(const Qt_Test_App&) = delete;

  private:
    struct Qt_Init {
        Qt_Init() { Ensure_Qt_App(); }
    } Qt_Init_; // before any Qt object below

  public:
    Qt_Event_Platform Platform;
    Qt_Test_Presenter Ui;
    Qt_Serial_Port Port;
    App Application;
    App_State& State() { return Application.State; }

    // Puts the nine offered chips in the list and selects `chip` as a user
    // would; a chip that is not offered is applied as a typed-in name.
    void Select_Chip(const std::string& chip);
    // Maps COM-`slot` to `path` and chooses that COM item; true when the board
    // answered its identity ("Connect Ready.").
    bool Connect(int slot, const std::string& path);
    // Runs events for about `ms` milliseconds (replies, ticks).
    void Run_Events_For(int ms);
};

// Processor time (user + system) this process has used so far, in seconds.
double Process_Cpu_Seconds();

} // namespace orvane::testing
