#include "link/channel.h"

#include "core/presenter.h"
#include "link/port_select.h"

namespace orvane {

std::string Send_Command(App& app, const std::string& Str_Cmd) {
    auto& s = app.State;
    if (s.Com_Port == 0) {
        // No port: nothing is sent and nothing is answered. (Handing back the
        // previous reply would let a stale "KOV-ISP V2" pass for a board.)
        app.Ui.Show_Alert(Alert_Kind::Port_Not_Open);
        return {};
    }
    const bool sent = app.Port.Write(Str_Cmd);
    s.Time_Out_Count = 0;
    s.Reply.clear();
    // A port that refuses the write is gone (the cable was pulled): no reply
    // can come, so don't wait for one.
    if (!sent) return {};
    while (s.Time_Out_Count <= 3) {
        app.Ui.Pump_Events();
        if (!s.Reply.empty()) break;
    }
    return s.Reply;
}

void On_Serial_Event(App& app, Serial_Event event) {
    auto& s = app.State;
    if (event == Serial_Event::Error && s.Com_Port != 0) {
        // The port failed under us (the cable was pulled) and has been closed:
        // say so, instead of going on as if the board were still there.
        s.Com_Port = 0;
        app.Ui.Set_Port_Status("Disconnect");
        Active_Com_Menu(app, 0);
    }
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

} // namespace orvane
