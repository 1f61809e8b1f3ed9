#pragma once
// All working state of the program, and the context every procedure of the
// logic works on: the state, the front end and the serial port.

#include "base/code_buffer.h"
#include "base/reply_timing.h"
#include "base/serial_port.h"
#include "engine/board.h"
#include "engine/link_fault.h"
#include "state/job.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

class Form;
class Presenter;

// Why the last port that was to open did not.
struct Port_Failure {
    Open_Failure Kind = Open_Failure::None;
    std::string Reason; // the system's; for a port in use, who holds it, when known
};

// Where the image in the code buffer came from.
enum class Buffer_Kind {
    Empty, // nothing loaded or read since the program started
    File,  // a file (Path), loaded whole
    Chip,  // read from the chip (at Read_At)
};
struct Buffer_Origin {
    Buffer_Kind Kind = Buffer_Kind::Empty;
    std::string Path;
    std::string Read_At;        // "14:02:33", local time
    std::int32_t Image_End = 0; // the image's last address
    bool Edited = false;        // a byte was changed in the code buffer window since
};

struct App_State {
    Cell_Buffer Code_Buffer;
    Buffer_Origin Buffer;
    std::int32_t Device_Top = 0;
    std::int32_t Code_End = 0;
    std::int16_t Page_Size = 0;
    std::string Device_ID;
    std::int16_t Com_Port = 0;
    // The COM menu as the logic set it: the item ticked (0: none) and the
    // items that can be chosen.
    int Com_Checked = 0;
    std::array<bool, 8> Com_Enabled{true, true, true, true, true, true, true, true};
    // The number of chips in the device list.
    int Device_Count = 0;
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
    // The port failed under the program (the cable was pulled) and no port
    // has been opened since: the next operation says the connection was lost.
    bool Port_Lost = false;
    // Why the last port chosen did not open (Kind None once one has opened).
    Port_Failure Open_Failed;
    Link_Fault Last_Fault;
    // The first end command "04" of the running (or last) operation that the
    // board did not confirm: refused, answered with another reply, or not
    // answered (Bad_Reply or No_Reply). The board may not have left
    // programming mode; what the operation did and read back before it
    // stands, and a step that follows goes on (its own commands find out
    // whether the board is still there).
    Link_Fault End_Fault;
    // The end command "04" is out and its answer awaited: a port that fails
    // now leaves the operation's own status text standing.
    bool Ending = false;
    // The job of the running (or last) operation.
    Chip_Job Job;
    // The chip's answer to the last signature request ("23"), whether the
    // running mode found another chip than the job's, and the lock bits READ
    // found.
    std::string Signature_Read;
    bool Wrong_Chip = false;
    std::optional<Lock_Values> Lock_Read;
    // The answer a chip command failed on ("Locked" to a write), if it failed
    // on one.
    std::string Failed_Reply;
    Verify_Failure Verify_Fail;
    // What the last compare found: every byte where the chip differs from the
    // buffer (Last is -1 before any compare, and after one that broke off).
    Image_Comparison Compared;
    // How late the board's replies come on the open port, against the wire.
    Reply_Timing Timing;
    // The slots whose late replies have been said (once each a run).
    std::array<bool, 9> Late_Said{};
    // The settings file has been written by shut-down (it is written once).
    bool Shut_Down_Done = false;
};

struct App {
    App(Presenter& ui, Serial_Port& port, std::string config_path = {}, Form* form = nullptr)
        : Ui(ui), Port(port), Inputs(form), Config_Path(std::move(config_path)) {}
    App_State State;
    Presenter& Ui;
    Serial_Port& Port;
    // What a person set in the window (the chip list, the boxes, the file
    // name, the dialogs); none for a front end without one, such as the
    // command line, which gives every operation its job whole.
    Form* Inputs;
    // The settings file; empty means "no settings file" (nothing is read or
    // written).
    std::string Config_Path;
    // The board driver of a front end that waits for the board on its own
    // thread (the command line, a production board): each exchange blocks on
    // the port until its reply or its deadline, and pauses sleep. None: the
    // wait runs the front end's events (the window).
    Board* Link = nullptr;
    // Runs after each exchange over Link: the front end's chance to ask for a
    // stop (Ctrl-C), as its event pump would.
    std::function<void()> After_Exchange;
};

} // namespace orvane
