#pragma once
// All working state of the program, and the context every procedure of the
// logic works on: the state, the front end and the serial port.

#include "image/code_buffer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orvane {

class Presenter;
class Serial_Port;

// Where and how the last verify failed. Address is -1 after a verify that
// passed (or before any verify).
struct Verify_Failure {
    std::int32_t Address = -1;     // first mismatching byte
    std::string Expected;          // the 8-byte group as the buffer has it (16 hex digits)
    std::string Read;              // the same group as the chip answered it
    std::int32_t Group_Address = -1;
    std::vector<std::int32_t> Mismatches; // every mismatching byte address found
};

struct App_State {
    Cell_Buffer Code_Buffer;
    std::int32_t Device_Top = 0;
    std::int32_t Code_End = 0;
    std::int16_t Page_Size = 0;
    std::string Device_ID;
    std::int16_t Com_Port = 0;
    std::string Reply;
    std::string Rx_Text;
    std::int16_t Time_Out_Count = 0;
    std::int32_t Address = 0;

    // An operation or automatic run is under way; a second one is refused.
    bool Busy = false;
    // A front end asked the running operation to stop after the current
    // exchange (the window is closing).
    bool Stop_Requested = false;
    Verify_Failure Verify_Fail;
    // The settings file has been written by shut-down (it is written once).
    bool Shut_Down_Done = false;
};

struct App {
    App(Presenter& ui, Serial_Port& port, std::string config_path = {})
        : Ui(ui), Port(port), Config_Path(std::move(config_path)) {}
    App_State State;
    Presenter& Ui;
    Serial_Port& Port;
    // The settings file; empty means "no settings file" (nothing is read or
    // written).
    std::string Config_Path;
};

} // namespace orvane
