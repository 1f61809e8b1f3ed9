#pragma once
// All working state of the program, and the context every procedure of the
// logic works on: the state, the front end and the serial port.

#include "base/code_buffer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orvane {

class Presenter;
class Serial_Port;
struct Device_Record;

// Where and how the last verify failed. Address is -1 after a verify that
// passed (or before any verify).
struct Verify_Failure {
    std::int32_t Address = -1; // first mismatching byte
    std::string Expected;      // the 8-byte group as the buffer has it (16 hex digits)
    std::string Read;          // the same group as the chip answered it
    std::int32_t Group_Address = -1;
    std::vector<std::int32_t> Mismatches; // every mismatching byte address found
};

// Why the running (or last) operation went without the board's answer. Set by
// the command channel at the first such exchange of an operation; an operation
// ends there.
enum class Link_Fault_Kind {
    None,
    No_Reply,  // the board did not answer within the time-out
    Port_Lost, // the port failed (the cable was pulled)
};
struct Link_Fault {
    Link_Fault_Kind Kind = Link_Fault_Kind::None;
    std::string Command;       // the command, without its carriage return ("28")
    std::int32_t Address = -1; // where the transfer was, -1 outside a transfer
};

// What a chip operation works on, taken once when it starts: a chip, a box or
// a file name changed while it runs changes nothing under it.
struct Chip_Job {
    const Device_Record* Chip = nullptr; // nullptr: the list names no chip
    std::int32_t Top = 0;
    std::int16_t Page_Size = 0;
    std::string Device_ID;
    std::string File_Name;
    bool Auto_Reload = false;
    std::vector<int> Boxes; // every box, in the order of Box; Lock Bit3 is 0
                            // where the chip has no such bit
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

    // An operation is under way: a chip operation, an automatic run, or any
    // other procedure that talks to the board (start-up, choosing a port, the
    // firmware query). Operation_Depth counts the nested ones.
    bool Busy = false;
    int Operation_Depth = 0;
    // The logic is waiting for the board (or pausing) and runs events
    // meanwhile: a command or an operation started from such an event is
    // refused.
    bool Waiting = false;
    // A front end asked the running operation to stop after the current
    // exchange (Stop, Esc, the window is closing).
    bool Stop_Requested = false;
    // The board on the open port answered its identity.
    bool Board_Found = false;
    Link_Fault Last_Fault;
    Chip_Job Job;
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
