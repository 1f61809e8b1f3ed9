#pragma once
// One board of a station on the scripted port, with a socket that chips go
// into and come out of, and a clock the test drives: a board loop runs a
// whole production in milliseconds.

#include "production/board_loop.h"
#include "production/plan.h"
#include "production/station.h"
#include "station_fakes.h"
#include "support/test_rig.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orvane::production::testing {

using orvane::testing::Fake_Clock;
using orvane::testing::Scripted_Port;

struct Test_Chip {
    std::string Signature = "1E5206"; // an AT89S52
    int Bad_Address = -1;             // keeps its erased value whatever is written
    int Empty_Checks = 0; // signature checks that find the socket empty before it goes in
    std::vector<std::uint8_t> Flash = {}; // what it holds from address 0 on; empty: all FF
};

// The board as the simulator models it: the chip in the socket answers its
// signature, erases to FF, takes 8 bytes a write at the address counter
// ("16HHHH" sets it; clearing bits only) and gives them back; an empty socket
// reads FF.
class Socket_Board {
  public:
    Socket_Board();
    std::vector<std::string> Answer(const std::string& command);
    void Insert(const Test_Chip& chip);
    void Remove() { In_Socket.reset(); }

    std::optional<Test_Chip> In_Socket;
    std::deque<Test_Chip> Coming; // put in, in turn, while the socket is empty
    std::vector<std::uint8_t> Flash;
    int Checks = 0;      // signature checks (a "23" right after "03")
    bool Silent = false; // answers nothing (the board gone silent)
    // What the signature reads of this check answer instead of the socket,
    // whatever it holds ("" no reply at all: a bouncing contact or a lost
    // reply); On_Check sets it, each check starts without.
    std::optional<std::string> Bounce;
    long Refuse_Write = 0; // the n-th "11" (from 1) is answered "?" and writes nothing
    // Run before each command, and before each signature check (with its
    // number) is answered.
    std::function<void(const std::string&)> On_Command;
    std::function<void(int)> On_Check;

  private:
    std::string Group(int address) const;
    std::string Last_;
    int Counter_ = 0;
    int Empty_Seen_ = 0;
    long Writes_ = 0;
};

// The presenter of the board loop, on the rig's clock. The loop waits for the
// board through the board driver, as a production board does: nothing pumps
// events.
class Scripted_Board_Presenter : public Board_Presenter {
  public:
    Scripted_Board_Presenter(Station& station, Fake_Clock& clock)
        : Board_Presenter(station, "COM-1", true), Clock_(clock) {}
    void Pump_Events() override { ADD_FAILURE() << "a production board pumped events"; }
    std::int64_t Now_Ms() override { return Clock_.Ms; }
    void Wake_At(std::int64_t) override {}

  private:
    Fake_Clock& Clock_;
};

struct Board_Rig {
    // An AT89S52 plan: erase, blank, program, verify of a 16-byte image.
    // `passed`: the serial numbers of the units the log holds as passed.
    explicit Board_Rig(long count = 1, std::string stop_name = "request", long logged_units = 0,
                       std::vector<std::uint64_t> passed = {});

    // Serial numbers in `field` ("0x1FF0:4:1000"), from a pool in memory.
    void Use_Serials(const std::string& field);
    // Runs the board loop on COM-1 until it ends.
    void Run();

    // The commands written, and how often `command` (or one starting with
    // it) was.
    const std::vector<std::string>& Written() const { return Port.Written; }
    long Count_Of(const std::string& command) const;
    // The image the chip should hold once programmed: the plan's, with
    // `serial` in the field (as big-endian bytes), FF elsewhere.
    std::vector<std::uint8_t> Expected_Flash(std::optional<std::uint64_t> serial) const;

    Fake_Listener Listener;
    Memory_Sink Sink;
    Station Station_;
    std::optional<Memory_Serials> Serials;
    Socket_Board Board;
    Scripted_Port Port;
    // The scripted port's wait for a reply nothing ends runs out on it, and
    // the loop's pauses sleep on it. A loop that runs past an hour of it is
    // stopped (and fails its test) instead of running for ever.
    Fake_Clock Clock;
    orvane::Board Driver{Port, Clock};
    Scripted_Board_Presenter Ui;
    App Application;
    Plan The_Plan;
};

} // namespace orvane::production::testing
