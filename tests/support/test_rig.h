#pragma once
// A scripted serial port, a recording presenter and a driven clock, wired to an
// App, so the logic runs in unit tests without a board and without waiting.
//
// Pump_Events does one thing each time it is called, in this order: deliver the
// next queued arrival of the port; else wake a pending pause by moving the clock
// to its wake time; else let one second pass (the tick handler runs).

#include "base/serial_port.h"
#include "state/app_state.h"
#include "support/fake_clock.h"
#include "support/recording_presenter.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace orvane::testing {

class Scripted_Port : public Serial_Port {
  public:
    bool Open(int slot, const std::string& settings, std::string& reason) override;
    void Close() override { Open_Slot = 0; }
    bool Is_Open() const override { return Open_Slot != 0; }
    bool Write(const std::string& text) override;
    std::string Read_All() override;
    bool Exists(int slot) override { return Existing.count(slot) > 0; }
    // The next arrival comes at once; with none, the wait runs out on the
    // clock (when the port has one).
    Input_Wait Wait_For_Input(int timeout_ms) override;

    // Answers a written command (without its carriage return) with the chunks
    // that will arrive, one per Pump_Events; the default answers nothing.
    std::function<std::vector<std::string>(const std::string&)> Responder;
    // Chunks still to arrive; a test may queue its own.
    std::deque<std::string> Arrivals;
    std::vector<std::string> Written; // every command as written, CR removed
    std::set<int> Existing{1, 2, 3};
    std::set<int> Refused;           // slots whose Open fails
    std::vector<std::string> Opened; // "n settings" per successful open
    int Open_Slot = 0;
    bool Broken = false; // writes fail, as after a pulled cable

    std::string Pending; // arrived, not yet read
    Fake_Clock* Clock = nullptr;
};

// One step of a scripted event loop: deliver the port's next arrival; else
// wake a pending pause by moving the clock to its wake time; else let one
// second pass. Answers whether the second passed (the caller runs the tick).
bool Scripted_Step(Scripted_Port& port, App* target, std::int64_t& clock_ms, std::int64_t& wake_ms);

class Scripted_Presenter : public Recording_Presenter {
  public:
    void Pump_Events() override;
    std::int64_t Now_Ms() override { return Clock_Ms; }
    void Wake_At(std::int64_t ms) override { Wake_Ms = ms; }

    App* Target = nullptr;
    Scripted_Port* Port = nullptr;
    std::function<void()> On_Pump; // runs first on every pump (a click mid-wait)

    int Pumps = 0;
    int Ticks = 0;
    std::int64_t Clock_Ms = 0;
    std::int64_t Wake_Ms = -1;
};

// The three together. The presenter starts with the nine offered chips in its
// list and nothing selected, as before start-up.
struct Test_Rig {
    explicit Test_Rig(std::string config_path = {});
    Scripted_Presenter Ui;
    Scripted_Port Port;
    App Application;
    App_State& State() { return Application.State; }

    // Puts the nine offered chips in the list and selects `chip`, as start-up
    // and a user choice would; then marks port `slot` open (0: none) with the
    // board found on it, and the buffer as holding a loaded file.
    void Ready(const std::string& chip, int slot = 1);
    // A board that answers the identity, "Ok" to every write and blank check,
    // and reads from `chip_bytes` (hex text, two characters a byte).
    void Answer_Like_A_Board(std::string* chip_bytes = nullptr);
};

} // namespace orvane::testing
