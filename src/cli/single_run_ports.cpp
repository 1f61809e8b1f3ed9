// Finding and opening the board's port: the slot or device asked for, the
// USB serial adapters asked with "90" for --port auto, and ports.
#include "cli/single_run.h"

#include "cli/cli_support.h"
#include "cli/commands.h"
#include "operations/port_select.h"
#include "operations/usb_select.h"
#include "qtport/board_link.h"
#include "qtport/serial_paths.h"

#include <QFileInfo>
#include <QJsonArray>

#include <cstdio>

namespace orvane::cli {

// Choosing the COM item is what opens the port and gets the answer, both of which come back
// through App_.State. Ports and Find_Board share this, so both judge a slot the same way. The port
// is not closed here: the caller closes it or goes on with it.
bool Single_Run::Probe(int slot, std::string& answer) {
    Console_.Muted = true;
    // Emptied first, so that an answer left by the slot asked before can't be taken for this
    // one's: after a board on COM-1, a silent COM-2 would otherwise risk being listed as a board
    // too.
    App_.State.Reply.clear();
    App_.State.Rx_Text.clear();
    Choose_Com_Item(App_, slot);
    Console_.Muted = false;
    answer = App_.State.Reply;
    // The chosen slot changes to this one only if its port opened; Open_Slot relies on the same
    // test.
    return App_.State.Com_Port == slot;
}

// What a slot that has a device says when it is opened and asked with "90".
std::string Single_Run::Probe_State(int slot, QJsonObject& entry) {
    std::string answer;
    const bool open = Probe(slot, answer);
    // The whole answer must match: the identity with even one character more or less counts as
    // some other device.
    const bool board = open && answer == Board_Identity;
    entry["opens"] = open;
    entry["board"] = board;
    if (open) entry["answer"] = Q(answer);
    if (!open) {
        const std::string why = Port_Failure_Words(App_.State.Open_Failed);
        return why.empty() ? "can't be opened" : why;
    }
    if (board) return "board: " + answer;
    if (answer.empty()) return "no answer";
    return "answers \"" + Visible(answer) + "\", not the board";
}

namespace {

// The name that picks out this adapter for --port: its serial number, or its
// ids for an adapter that has none.
std::string Usb_Port_Name(const Usb_Adapter& adapter) {
    // Adapters of the same model share their ids, so the serial number is preferred. With no
    // serial, vendor 1234 and product 5678 give "usb:1234:5678".
    if (adapter.Serial.empty()) return "usb:" + adapter.Vendor_Id + ":" + adapter.Product_Id;
    return "usb:" + adapter.Serial;
}

QJsonObject Usb_Entry(const Usb_Adapter& a) {
    return QJsonObject{{"vendor_id", Q(a.Vendor_Id)}, {"product_id", Q(a.Product_Id)},
                       {"serial", Q(a.Serial)},       {"manufacturer", Q(a.Manufacturer)},
                       {"product", Q(a.Product)},     {"port", Q(Usb_Port_Name(a))}};
}

} // namespace

// Whether --port auto and ports ask a slot's device with "90": a USB serial
// adapter always, anything else only with --probe-all.
bool Single_Run::Asked(int slot) {
    // Ports makes the same test itself, on the adapter it has already looked up; the two must stay
    // in step.
    return Opt_.Probe_All || Qport_.Adapter(slot).has_value();
}

// Goes through all eight slots without stopping at a board, and ends with Exit_Ok even when none
// answers: the listing is the result.
int Single_Run::Ports() {
    if (const int started = Start_Board(); started != Exit_Ok) return started;
    Qport_.Detect_Devices();
    // The slot number is dropped: the call is made so that the simulated device has a slot before
    // the loop lists them.
    if (Opt_.Simulate) Slot_For_Path(Qport_, Sim_.Device_Path());
    QJsonArray list;
    for (int slot = 1; slot <= 8; ++slot) {
        const std::string device = App_.Port.Describe(slot);
        const std::string by_id = Qport_.Stable_Name(slot);
        const bool exists = App_.Port.Exists(slot);
        // Looked up only for a device that exists, so a set usb below also means that the slot can
        // be asked.
        const std::optional<Usb_Adapter> usb = exists ? Qport_.Adapter(slot) : std::nullopt;
        QJsonObject entry{{"slot", slot}, {"device", Q(device)}, {"exists", exists}};
        if (!by_id.empty()) entry["by_id"] = Q(by_id);
        if (usb) entry["usb"] = Usb_Entry(*usb);
        std::string state = device.empty() ? "no device" : "not there";
        // The order decides: --no-probe wins over --probe-all, and only the last branch opens a
        // port.
        if (exists && Opt_.No_Probe)
            state = "there";
        else if (exists && !Opt_.Probe_All && !usb)
            state = "not asked (no USB serial adapter; --probe-all asks it)";
        else if (exists)
            state = Probe_State(slot, entry);
        // True exactly when Probe_State ran above; a change to those branches has to be made here
        // too.
        entry["asked"] = exists && !Opt_.No_Probe && (Opt_.Probe_All || usb.has_value());
        char line[200];
        // A long answer is cut to fit the line; the entry keeps it whole under "answer".
        std::snprintf(line, sizeof line, "COM-%d  %-30s %s", slot,
                      device.empty() ? "-" : device.c_str(), state.c_str());
        Console_.Info(line);
        if (!by_id.empty()) Console_.Info("       " + by_id);
        if (usb)
            Console_.Info("       USB " + Adapter_Text(*usb) + "  --port " + Usb_Port_Name(*usb));
        list.append(entry);
    }
    for (const std::string& device : Qport_.Unplaced_Devices())
        Console_.Info("(" + device + " is in no COM slot: all eight are taken or kept for " +
                      "other devices; use --port " + device + ")");
    Close_Port(App_);
    Result_["ports"] = list;
    return Finish(Exit_Ok);
}

// Asks in slot order and stops at the first board: with boards on COM-3 and COM-5 it answers 3 and
// never opens COM-5.
int Single_Run::Find_Board(std::vector<std::string>& in_use, int& not_asked) {
    Qport_.Detect_Devices();
    for (int slot = 1; slot <= 8; ++slot) {
        if (!App_.Port.Exists(slot)) continue;
        if (!Asked(slot)) {
            ++not_asked;
            if (Opt_.Verbose)
                Console_.Trace("-- COM-" + std::to_string(slot) + " (" + App_.Port.Describe(slot) +
                               "): not asked, no USB serial adapter");
            continue;
        }
        std::string answer;
        const bool open = Probe(slot, answer);
        const std::string why = open ? std::string{} : Port_Failure_Words(App_.State.Open_Failed);
        if (App_.State.Open_Failed.Kind == Open_Failure::In_Use)
            in_use.push_back(Com_Name(App_, slot) + " is " + why);
        if (Opt_.Verbose)
            Console_.Trace("-- COM-" + std::to_string(slot) + " (" + App_.Port.Describe(slot) +
                           "): " +
                           (!open            ? why.empty() ? "can't be opened" : why
                            : answer.empty() ? "no answer"
                                             : "\"" + Visible(answer) + "\""));
        // Returns with the port still open and its reply kept, which Open_Slot then uses.
        if (open && answer == Board_Identity) return slot;
    }
    Close_Port(App_);
    return 0;
}

// A simulated board goes before any --port. Otherwise only the first port choice counts, so the
// list must not be empty; what is left after slot, USB and path is the automatic search.
int Single_Run::Open_Board() {
    if (Opt_.Simulate) return Open_Slot(Slot_For_Path(Qport_, Sim_.Device_Path()));
    const Port_Choice& wanted = Job_.Ports.front();
    if (wanted.Type == Port_Choice::Kind::Slot) return Open_Slot(wanted.Number);
    if (wanted.Type == Port_Choice::Kind::Usb) {
        // Set beforehand so that Open_Slot reports this device and does not ask the slot for its
        // description.
        Device_ = wanted.Device;
        return Open_Slot(Slot_For_Path(Qport_, wanted.Device));
    }
    if (wanted.Type == Port_Choice::Kind::Path) {
        // Checked before a slot is looked up, so a mistyped path is reported as it was typed.
        if (!serial_paths::Device_Present(wanted.Text))
            return Finish(Exit_No_Board, wanted.Text + ": no such device");
        return Open_Slot(Slot_For_Path(Qport_, wanted.Text));
    }
    std::vector<std::string> in_use;
    int not_asked = 0;
    const int slot = Find_Board(in_use, not_asked);
    if (slot == 0) {
        // A port another program holds may well have the board: say which.
        const std::string where = Opt_.Probe_All ? "COM slot" : "USB serial adapter";
        std::string error = "no programmer board answers on any " + where;
        if (!in_use.empty()) error = "no programmer board answers on any free " + where;
        for (const std::string& port : in_use)
            error += "; " + port;
        // One device gives "1 other serial device was not asked: --probe-all asks it too", two
        // give "2 other serial devices were ... asks them too". With --probe-all the count stays 0
        // and nothing is added.
        if (not_asked > 0)
            error += " (" + std::to_string(not_asked) + " other serial device" +
                     (not_asked == 1 ? " was" : "s were") + " not asked: --probe-all asks " +
                     (not_asked == 1 ? "it" : "them") + " too)";
        return Finish(Exit_No_Board, error);
    }
    Device_ = App_.Port.Describe(slot);
    Console_.Info("Board found on COM-" + std::to_string(slot) +
                  (Device_.empty() ? "" : " (" + Device_ + ")"));
    // The probe ran muted, so its status is shown now; Open_Slot won't choose the port a second
    // time.
    Console_.Status(Ui_.Activity_Status);
    return Open_Slot(slot);
}

// As choosing the COM item in the window: open, then "90".
int Single_Run::Open_Slot(int slot) {
    if (Device_.empty()) Device_ = App_.Port.Describe(slot);
    // Recorded before anything can fail, so that a failed result names the port as well.
    Result_["port"] = Q(Device_.empty() ? "COM-" + std::to_string(slot) : Device_);
    Result_["slot"] = slot;
    const std::string where =
        "COM-" + std::to_string(slot) + (Device_.empty() ? "" : " (" + Device_ + ")");
    // After Find_Board the slot is already chosen, so it is not opened again and the probe's reply
    // is the one checked below.
    if (App_.State.Com_Port != slot) {
        if (Device_.empty() && !App_.Port.Exists(slot))
            return Finish(Exit_No_Board, where + ": no device in that slot");
        Choose_Com_Item(App_, slot);
    }
    if (App_.State.Com_Port != slot) {
        // A port in use, or no serial device: its notice has said so.
        const std::string why = Port_Failure_Words(App_.State.Open_Failed);
        if (!why.empty()) return Finish(Exit_No_Board, where + " is " + why, true);
        return Finish(Exit_No_Board, where + " won't open");
    }
    if (Opt_.Verbose) Console_.Trace("-- " + where + ": " + Low_Latency_Text(Qport_.Low_Latency()));
    // An open port is not yet a board. On this failure the port stays open until the destructor
    // closes it.
    if (App_.State.Reply != Board_Identity)
        return Finish(Exit_No_Board,
                      "no programmer board answers on " + where +
                          (App_.State.Reply.empty()
                               ? ""
                               : " (it answered \"" + Visible(App_.State.Reply) + "\")"));
    return Exit_Ok;
}

} // namespace orvane::cli
