#include "operations/channel.h"

#include "base/board_commands.h"
#include "operations/operation.h"
#include "operations/port_select.h"
#include "state/presenter.h"

namespace orvane {

namespace {

// The first exchange of an operation that went without an answer; later ones
// are not recorded, so the fault names where the operation broke. (A port that
// failed while events ran is recorded first without a command; the command
// that was waiting then fills it in.)
void Record_Fault(App& app, Link_Fault_Kind kind, const std::string& Str_Cmd) {
    auto& fault = app.State.Last_Fault;
    const bool fill_in = fault.Kind == kind && fault.Command.empty();
    if (fault.Kind != Link_Fault_Kind::None && !fill_in) return;
    fault.Kind = kind;
    fault.Command = Str_Cmd;
    if (!fault.Command.empty() && fault.Command.back() == '\r') fault.Command.pop_back();
    fault.Address = app.State.Busy ? app.State.Address : -1;
}

} // namespace

std::string Send_Command(App& app, const std::string& Str_Cmd) {
    auto& s = app.State;
    // One exchange at a time: a command from an event that runs while another
    // command waits for its reply would take that reply as its own.
    if (s.Waiting) return {};
    if (s.Com_Port == 0) {
        // A port lost under the running operation has been said once already;
        // otherwise nothing is sent and nothing is answered. (Handing back the
        // previous reply would let a stale "KOV-ISP V2" pass for a board.)
        if (!(s.Busy && s.Last_Fault.Kind == Link_Fault_Kind::Port_Lost))
            app.Ui.Show_Alert(s.Port_Lost ? Alert_Kind::Connection_Lost
                                          : Alert_Kind::Port_Not_Open);
        return {};
    }
    // An operation whose link has failed sends nothing more.
    if (s.Busy && Link_Down(app)) return {};

    const bool sent = app.Port.Write(Str_Cmd);
    s.Time_Out_Count = 0;
    s.Reply.clear();
    // A port that refuses the write is gone (the cable was pulled): no reply
    // can come, so don't wait for one.
    if (!sent) {
        Record_Fault(app, Link_Fault_Kind::Port_Lost, Str_Cmd);
        Port_Failed(app);
        return {};
    }
    s.Waiting = true;
    while (s.Time_Out_Count <= 3 && s.Com_Port != 0) {
        app.Ui.Pump_Events();
        if (!s.Reply.empty()) break;
    }
    s.Waiting = false;
    if (s.Reply.empty()) {
        Record_Fault(app, s.Com_Port == 0 ? Link_Fault_Kind::Port_Lost : Link_Fault_Kind::No_Reply,
                     Str_Cmd);
    }
    return s.Reply;
}

void Send_End_Command(App& app) {
    auto& s = app.State;
    if (s.Last_Fault.Kind == Link_Fault_Kind::None) {
        Send_Command(app, board::Line(board::End));
        return;
    }
    // After a command that went unanswered the board still gets its end
    // command, but nobody waits another time-out for its answer.
    if (s.Com_Port != 0 && !app.Port.Write(board::Line(board::End))) Port_Failed(app);
}

void Port_Failed(App& app) {
    auto& s = app.State;
    if (s.Com_Port == 0) return;
    // The port failed under us (the cable was pulled) and has been closed: say
    // so, instead of going on as if the board were still there.
    s.Com_Port = 0;
    s.Board_Found = false;
    s.Port_Lost = true;
    if (s.Busy) Record_Fault(app, Link_Fault_Kind::Port_Lost, {});
    app.Port.Close();
    app.Ui.Set_Port_Status("Disconnect");
    app.Ui.Set_Activity_Status("Port closed.");
    Active_Com_Menu(app, 0);
}

void On_Serial_Event(App& app, Serial_Event event) {
    auto& s = app.State;
    if (event == Serial_Event::Error) Port_Failed(app);
    if (event == Serial_Event::Receive) s.Rx_Text += app.Port.Read_All();
    if (!s.Rx_Text.empty() && s.Rx_Text.back() == '\r') {
        s.Rx_Text.pop_back();
        s.Reply.swap(s.Rx_Text);
        s.Rx_Text.clear();
    }
}

void On_Tick(App& app) {
    if (app.State.Time_Out_Count <= 1000) ++app.State.Time_Out_Count;
}

std::function<void(Serial_Event)> Receive_Handler(App& app) {
    return [&app](Serial_Event event) { On_Serial_Event(app, event); };
}

std::function<void()> Tick_Handler(App& app) {
    return [&app] { On_Tick(app); };
}

} // namespace orvane
