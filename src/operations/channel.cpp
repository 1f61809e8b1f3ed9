#include "operations/channel.h"

#include "base/board_commands.h"
#include "operations/late_replies.h"
#include "operations/operation.h"
#include "operations/port_select.h"
#include "state/presenter.h"

namespace orvane {

namespace {

std::string_view Without_End_Of_Line(std::string_view Str_Cmd) {
    if (!Str_Cmd.empty() && Str_Cmd.back() == board::End_Of_Line) Str_Cmd.remove_suffix(1);
    return Str_Cmd;
}

// The first exchange of an operation that went without an answer (or with one
// the board does not give to that command); later ones are not recorded, so
// the fault names where the operation broke. (A port that
// failed while events ran is recorded first without a command; the command
// that was waiting then fills it in.)
void Record_Fault(App& app, Link_Fault_Kind kind, const std::string& Str_Cmd,
                  const std::string& reply = {}) {
    auto& fault = app.State.Last_Fault;
    const bool fill_in = fault.Kind == kind && fault.Command.empty();
    if (fault.Kind != Link_Fault_Kind::None && !fill_in) return;
    fault.Kind = kind;
    fault.Command = Without_End_Of_Line(Str_Cmd);
    fault.Address = app.State.Busy ? app.State.Address : -1;
    fault.Reply = reply;
}

// The exchange over the board driver: it blocks until the reply line, the
// deadline or the port's failure.
const std::string& Exchange_Over_Link(App& app, const std::string& Str_Cmd) {
    auto& s = app.State;
    const std::int64_t started = app.Ui.Now_Ms();
    const Exchange_Result& result = app.Link->Exchange(Without_End_Of_Line(Str_Cmd));
    s.Reply = result.Reply;
    switch (result.Fault) {
    case Link_Fault_Kind::Port_Lost:
        s.Reply.clear();
        Record_Fault(app, Link_Fault_Kind::Port_Lost, Str_Cmd);
        Port_Failed(app);
        break;
    case Link_Fault_Kind::No_Reply:
        Record_Fault(app, Link_Fault_Kind::No_Reply, Str_Cmd);
        break;
    default:
        // A reply the board does not give is Send_Command's to judge.
        Time_Reply(app, Str_Cmd, started);
        break;
    }
    if (app.After_Exchange) app.After_Exchange();
    return s.Reply;
}

// Writes the command and waits, pumping events, for its reply line, the
// time-out or the port's failure; answers the reply (empty: none came, and
// the fault is kept).
const std::string& Exchange(App& app, const std::string& Str_Cmd) {
    if (app.Link) return Exchange_Over_Link(app, Str_Cmd);
    auto& s = app.State;
    const std::int64_t started = app.Ui.Now_Ms();
    const bool sent = app.Port.Write(Str_Cmd);
    s.Time_Out_Count = 0;
    s.Reply.clear();
    // A port that refuses the write is gone (the cable was pulled): no reply
    // can come, so don't wait for one.
    if (!sent) {
        Record_Fault(app, Link_Fault_Kind::Port_Lost, Str_Cmd);
        Port_Failed(app);
        return s.Reply;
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
    } else {
        Time_Reply(app, Str_Cmd, started);
    }
    return s.Reply;
}

} // namespace

const std::string& Send_Command(App& app, const std::string& Str_Cmd) {
    static const std::string no_reply;
    auto& s = app.State;
    // One exchange at a time: a command from an event that runs while another
    // command waits for its reply would take that reply as its own.
    if (s.Waiting) return no_reply;
    if (s.Com_Port == 0) {
        // A port lost under the running operation has been said once already;
        // otherwise nothing is sent and nothing is answered. (Handing back the
        // previous reply would let a stale "KOV-ISP V2" pass for a board.)
        const Link_Fault_Kind fault = s.Last_Fault.Kind;
        if (!(s.Busy &&
              (fault == Link_Fault_Kind::Port_Lost || fault == Link_Fault_Kind::Closed_At_End)))
            app.Ui.Show_Alert(s.Port_Lost ? Alert_Kind::Connection_Lost
                                          : Alert_Kind::Port_Not_Open);
        return no_reply;
    }
    // An operation whose link has failed sends nothing more.
    if (s.Busy && Link_Down(app)) return no_reply;

    const std::string& reply = Exchange(app, Str_Cmd);
    // "?" (the board did not take the command) or a line the board never
    // gives to this command: the operation ends there, as after no answer.
    if (!reply.empty() && !board::Allowed_Reply(Without_End_Of_Line(Str_Cmd), reply))
        Record_Fault(app, Link_Fault_Kind::Bad_Reply, Str_Cmd, reply);
    return reply;
}

void Send_End_Command(App& app) {
    auto& s = app.State;
    const std::string line = board::Line(board::End);
    switch (s.Last_Fault.Kind) {
    case Link_Fault_Kind::None:
        s.Ending = true;
        Send_Command(app, line);
        s.Ending = false;
        // The port failed at the end command, once the operation's work was
        // done: the board closed it after the operation.
        if (s.Last_Fault.Kind == Link_Fault_Kind::Port_Lost)
            s.Last_Fault.Kind = Link_Fault_Kind::Closed_At_End;
        // The board refused the end command, gave it another reply or did not
        // answer it: what the operation did stands, and is said with it. The
        // link is not counted down for that: a step that follows starts as
        // usual and meets a silent board at its own first command.
        if (s.Last_Fault.Kind == Link_Fault_Kind::Bad_Reply ||
            s.Last_Fault.Kind == Link_Fault_Kind::No_Reply) {
            if (s.End_Fault.Kind == Link_Fault_Kind::None) s.End_Fault = s.Last_Fault;
            s.Last_Fault = {};
        }
        return;
    case Link_Fault_Kind::Bad_Reply:
        // The board is there and answers: its answer to the end command is
        // taken off the line, not left for the next operation's first command.
        if (s.Com_Port != 0 && !s.Waiting) Exchange(app, line);
        return;
    default:
        break;
    }
    // After a command that went unanswered the board still gets its end
    // command, but nobody waits another time-out for its answer.
    if (s.Com_Port != 0 && !app.Port.Write(line)) Port_Failed(app);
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
    if (!s.Ending) app.Ui.Set_Activity_Status("Port closed.");
    Active_Com_Menu(app, 0);
}

void On_Serial_Event(App& app, Serial_Event event) {
    auto& s = app.State;
    if (event == Serial_Event::Error) Port_Failed(app);
    if (event == Serial_Event::Receive) app.Port.Read_All_Into(s.Rx_Text);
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
