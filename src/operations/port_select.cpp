#include "operations/port_select.h"

#include "base/board_commands.h"
#include "base/serial_port.h"
#include "operations/channel.h"
#include "operations/chip_commands.h"
#include "operations/code_edit.h"
#include "operations/operation.h"
#include "operations/outcome_words.h"
#include "operations/usb_select.h"
#include "state/presenter.h"

namespace orvane {

namespace {

// A COM menu item can be chosen, or not: kept in the state and shown.
void Enable_Com_Item(App& app, int item, bool enabled) {
    app.State.Com_Enabled[static_cast<std::size_t>(item - 1)] = enabled;
    app.Ui.Set_Com_Enabled(item, enabled);
}

// The words of a scan that found `slots`, kept the board on `kept` (0: none)
// and closed the port `silent` whose board had not answered (0: none).
std::string Scan_Words(const std::vector<int>& slots, int kept, int silent) {
    if (slots.empty()) return "No serial port found.";
    std::string text =
        std::to_string(slots.size()) + (slots.size() == 1 ? " port found (" : " ports found (");
    for (std::size_t i = 0; i < slots.size(); ++i)
        text += (i > 0 ? ", COM-" : "COM-") + std::to_string(slots[i]);
    text += "); ";
    if (kept != 0) return text + "COM-" + std::to_string(kept) + " keeps its board.";
    if (silent != 0)
        return text + "no board answered on COM-" + std::to_string(silent) + ", now closed.";
    return text + "no board connected: choose its port in the COM menu.";
}

} // namespace

bool Port_Exists(App& app, int n) {
    return app.Port.Exists(n);
}

std::vector<int> Scan_Port(App& app, int n, bool keep_open) {
    std::vector<int> slots;
    try {
        const int kept = keep_open ? app.State.Com_Port : 0;
        Active_Com_Menu(app, kept);
        for (int i = 1; i <= 8; ++i)
            Enable_Com_Item(app, i, i == kept);
        if (app.State.Com_Port != 0 && kept == 0) {
            app.State.Com_Port = 0;
            app.State.Board_Found = false;
            app.Port.Close();
        }
        for (int i = 1; i <= n; ++i) {
            if (i == kept) {
                slots.push_back(i);
            } else if (Port_Exists(app, i)) {
                Enable_Com_Item(app, i, true);
                slots.push_back(i);
            }
        }
        if (slots.empty()) {
            for (int i = 1; i <= 8; ++i)
                Enable_Com_Item(app, i, true);
            app.Ui.Set_Scan_Enabled(false);
        }
    } catch (...) {
        app.Ui.Show_Message("Error during process scan port.");
    }
    return slots;
}

std::string Port_Failure_Words(const Port_Failure& failure) {
    switch (failure.Kind) {
    case Open_Failure::In_Use:
        return "in use by another program" +
               (failure.Reason.empty() ? "" : " (" + failure.Reason + ")");
    case Open_Failure::Not_Serial:
        return "not a serial device";
    default:
        return {};
    }
}

std::string Com_Name(App& app, int n) {
    const std::string device = app.Port.Describe(n);
    return "COM-" + std::to_string(n) + (device.empty() ? "" : " (" + device + ")");
}

bool Open_Port(App& app, const std::string& settings, int n) {
    app.State.Board_Found = false;
    if (app.State.Com_Port != 0) {
        app.State.Com_Port = 0;
        app.Port.Close();
    }
    std::string reason;
    if (!app.Port.Open(n, settings, reason)) {
        app.State.Open_Failed = {app.Port.Last_Open_Failure(), reason};
        // Whatever was open before is closed now: the status bar must not go
        // on naming it.
        app.Ui.Set_Port_Status("Disconnect");
        const std::string words = Port_Failure_Words(app.State.Open_Failed);
        if (!words.empty())
            app.Ui.Show_Message(Com_Name(app, n) + " is " + words + ".");
        else
            app.Ui.Show_Message(reason.empty() ? std::string("Can't to open port!!!")
                                               : "Can't to open port!!!\n" + reason);
        return false;
    }
    app.State.Open_Failed = {};
    app.State.Com_Port = static_cast<std::int16_t>(n);
    app.State.Timing.Start(settings);
    // Another port, or the same one plugged in again: the chip on it need
    // not be the one the last verify or compare read.
    Forget_Chip_Findings(app);
    app.State.Port_Lost = false;
    // A reply a run that ended abruptly was still owed may be on its way or
    // waiting in the line: give it a moment to come in, then throw away
    // whatever the line holds, so it never passes for the answer to our
    // first command.
    Pause(app, Settle_Ms);
    if (app.Link)
        app.Link->Discard_Input();
    else
        app.Port.Discard_Input();
    app.State.Rx_Text.clear();
    app.State.Reply.clear();
    return app.State.Com_Port == n;
}

void Active_Com_Menu(App& app, int Enable_Com) {
    app.State.Com_Checked = Enable_Com;
    for (int i = 1; i <= 8; ++i)
        app.Ui.Set_Com_Checked(i, i == Enable_Com);
}

void Choose_Com_Item(App& app, int n) {
    Operation operation(app);
    if (operation.Refused()) return;
    if (app.State.Com_Checked == n) return;
    const bool opened = Open_Port(app, Port_Settings, n);
    if (opened) app.Ui.Set_Port_Status(" COM-" + std::to_string(n));
    Active_Com_Menu(app, n);
    // A port that did not open has said so: no second notice that it is not
    // open.
    if (opened)
        Check_Programmer(app);
    else if (app.State.Open_Failed.Kind == Open_Failure::In_Use)
        app.Ui.Set_Activity_Status("Port in use.");
    else if (app.State.Open_Failed.Kind == Open_Failure::Not_Serial)
        app.Ui.Set_Activity_Status("Not a serial device.");
    else
        app.Ui.Set_Activity_Status("Programmer not found!!!.");
}

bool Check_Programmer(App& app) {
    Operation operation(app);
    if (operation.Refused()) return false;
    app.State.Board_Found = Send_Command(app, board::Line(board::Identity)) == Board_Identity;
    if (app.State.Board_Found) {
        app.Ui.Set_Activity_Status("Connect Ready.");
        return true;
    }
    app.Ui.Set_Activity_Status("Programmer not found!!!.");
    // A port that failed while it was asked has its own notice.
    if (app.State.Last_Fault.Kind != Link_Fault_Kind::Port_Lost)
        app.Ui.Show_Alert(Alert_Kind::Board_Not_Found);
    return false;
}

void Close_Port(App& app) {
    if (app.Port.Is_Open()) app.Port.Close();
    app.State.Com_Port = 0;
    app.State.Board_Found = false;
}

void Scan_Port_Menu(App& app) {
    Operation operation(app);
    if (operation.Refused()) return;
    // A working connection stays: only the other items are looked for again.
    const int kept = app.State.Board_Found ? app.State.Com_Port : 0;
    // A port left open by a board that did not answer is closed by the scan.
    const int silent = kept == 0 ? app.State.Com_Port : 0;
    const std::vector<int> slots = Scan_Port(app, 8, kept != 0);
    if (kept == 0) {
        app.State.Com_Port = 0;
        app.Ui.Set_Port_Status("Disconnect");
    }
    app.Ui.Set_Activity_Status(Scan_Words(slots, kept, silent));
}

bool Is_Firmware_Text(const std::string& text) {
    // The board names its firmware in plain words: a letter or digit first,
    // then printable characters, one short line.
    if (text.empty() || text.size() > 40) return false;
    const auto alnum = [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    };
    if (!alnum(text.front())) return false;
    for (char c : text)
        if (c < 0x20 || c > 0x7E) return false;
    return true;
}

std::string Check_Firmware(App& app) {
    Operation operation(app);
    if (operation.Refused()) return {};
    if (app.State.Com_Port == 0) {
        app.Ui.Show_Alert(app.State.Port_Lost ? Alert_Kind::Connection_Lost
                                              : Alert_Kind::Port_Not_Open);
        return {};
    }
    // Another answer to "90" (a garbled line, "?") is no board's identity: it
    // is said as it came, not left for the last status text to explain.
    const std::string identity = Send_Command(app, board::Line(board::Identity));
    if (identity != Board_Identity) {
        if (!identity.empty())
            app.Ui.Set_Activity_Status(
                "The answer to " + std::string(board::Identity) + ", \"" + Shown_Reply(identity) +
                "\", is not the board's identity (\"" + Board_Identity + "\").");
        return {};
    }
    app.State.Board_Found = true;
    std::string firmware = Send_Command(app, board::Line(board::Firmware));
    if (firmware.empty()) return {};
    // A garbled line is not a version: say that it could not be read instead
    // of printing it as fact.
    if (!Is_Firmware_Text(firmware)) {
        app.Ui.Set_Activity_Status("Firmware Version : unreadable reply");
        return {};
    }
    app.Ui.Set_Activity_Status("Firmware Version : " + firmware);
    return firmware;
}

bool Parse_Com_Option(const std::string& text, int& slot, std::string& path, std::string& error) {
    const auto equals = text.find('=');
    const std::string number = text.substr(0, equals);
    const bool one_digit = number.size() == 1 && number[0] >= '1' && number[0] <= '8';
    if (equals == std::string::npos || !one_digit || equals + 1 >= text.size()) {
        error = "--com wants N=PATH with N from 1 to 8, not '" + text + "'";
        return false;
    }
    slot = number[0] - '0';
    path = text.substr(equals + 1);
    Usb_Name adapter;
    if (Is_Usb_Name(path) && !Parse_Usb_Name(path, adapter, error)) {
        error = "--com " + error;
        return false;
    }
    return true;
}

} // namespace orvane
