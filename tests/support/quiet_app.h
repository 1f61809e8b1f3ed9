#pragma once
// The least a logic needs to run without a board or a screen: a port whose
// reads answer a set text, and a presenter that shows nothing and lets a
// second pass at every pump (so a command to a silent board times out).

#include "base/serial_port.h"
#include "operations/channel.h"
#include "state/app_state.h"
#include "state/memory_presenter.h"

#include <cstdint>
#include <string>

namespace orvane::testing {

class Canned_Port : public Serial_Port {
  public:
    bool Open(int, const std::string&, std::string&) override { return true; }
    void Close() override {}
    bool Is_Open() const override { return true; }
    bool Write(const std::string&) override { return true; }
    std::string Read_All() override { return Next; }
    Input_Wait Wait_For_Input(int) override { return Input_Wait::Timed_Out; }
    bool Exists(int) override { return true; }
    std::string Next; // what every read answers
};

class Quiet_Presenter : public Memory_Form {
  public:
    void Show_Message(const std::string&) override {}
    void Show_Alert(Alert_Kind) override {}
    void Pump_Events() override {
        Clock_Ms += 1000;
        if (Target) On_Tick(*Target);
    }
    std::int64_t Now_Ms() override { return Clock_Ms; }
    void Wake_At(std::int64_t) override {}
    App* Target = nullptr;
    std::int64_t Clock_Ms = 0;
};

} // namespace orvane::testing
