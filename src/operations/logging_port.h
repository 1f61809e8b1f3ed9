#pragma once
// A serial port that logs its traffic, for the wire traces of both front ends.

#include "base/serial_port.h"

#include <functional>
#include <string>
#include <string_view>

namespace orvane {

// Passes everything to another port and logs the traffic: "-> CMD" for each
// command written, "<- REPLY" for each reply line received. Without a log
// function it only passes everything on: no trace line is made.
class Logging_Port : public Serial_Port {
  public:
    Logging_Port(Serial_Port& inner, std::function<void(const std::string&)> log)
        : Inner_(inner), Log_(std::move(log)) {}

    bool Open(int slot, const std::string& settings, std::string& reason) override;
    Open_Failure Last_Open_Failure() const override { return Inner_.Last_Open_Failure(); }
    void Close() override;
    bool Is_Open() const override { return Inner_.Is_Open(); }
    bool Write(const std::string& text) override;
    std::string Read_All() override;
    void Read_All_Into(std::string& text) override;
    void Discard_Input() override;
    bool Exists(int slot) override { return Inner_.Exists(slot); }
    std::string Describe(int slot) override { return Inner_.Describe(slot); }
    std::string Latency_Advice(int slot) override { return Inner_.Latency_Advice(slot); }
    Input_Wait Wait_For_Input(int timeout_ms) override { return Inner_.Wait_For_Input(timeout_ms); }

  private:
    Serial_Port& Inner_;
    std::function<void(const std::string&)> Log_;
    std::string Partial_;
};

// Control characters shown as \r, \n, \xNN, so a trace line stays one line.
std::string Visible(std::string_view text);

} // namespace orvane
