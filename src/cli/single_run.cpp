#include "cli/single_run.h"

#include "base/binary_image.h"
#include "base/catalogue.h"
#include "cli/board_link.h"
#include "cli/cli_support.h"
#include "cli/commands.h"
#include "operations/chip.h"
#include "operations/image_file.h"
#include "operations/port_select.h"
#include "operations/usb_select.h"
#include "operations/verify_words.h"
#include "qtport/board_link.h"
#include "state/lock_rules.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>

#include <algorithm>
#include <cstdio>

namespace orvane::cli {

Single_Run::Single_Run(Job& job, Console& console)
    : Job_(job), Opt_(job.Opt), Console_(console),
      // The wire is traced only with --verbose: otherwise no trace line is made.
      Logging_(Qport_, Opt_.Verbose ? std::function<void(const std::string&)>(
                                          [this](const std::string& line) { Watch_Wire(line); })
                                    : nullptr),
      Ui_(console, Platform_), App_(Ui_, Logging_, std::string{}) {
    Ui_.Attach(&App_);
    Connect_Board(App_, Qport_, Platform_, Opt_.Com_Maps);
    // Nothing but the board and the tick to wait for: the replies are taken
    // straight from the port.
    Platform_.Watch_Port([this] { return Qport_.Descriptor(); }, [this] { Qport_.Take_Input(); });
}

Single_Run::~Single_Run() {
    if (App_.Port.Is_Open()) App_.Port.Close();
}

void Single_Run::Watch_Wire(const std::string& line) {
    if (Opt_.Verbose) Console_.Trace(line);
}

int Single_Run::Finish(int code, const std::string& error, bool said) {
    if (!error.empty() && !said) Console_.Error(error);
    if (Interrupted() && code == Exit_Chip_Failed) {
        Console_.Error(Interrupted_Text());
        code = Interrupted_Exit();
    }
    QJsonObject r = Result_;
    r["event"] = "result";
    r["command"] = Q(Opt_.Command);
    r["ok"] = code == Exit_Ok;
    r["exit"] = code;
    if (!error.empty()) r["error"] = Q(error);
    Console_.Event(r);
    return code;
}

// The settings file is not applied: it only gave defaults, and the command
// line never writes it.
void Single_Run::Choose_Chip() {
    Chip_ = Select_Chip(App_, Job_.Chip_Index);
    if (!Job_.Chip.empty()) Result_["chip"] = Q(Job_.Chip);
}

Chip_Job Single_Run::Make_Job() const {
    Chip_Job job = Job_For(Chip_);
    job.Steps = Steps_;
    job.Lock = Lock_;
    if (Job_.Cmd && Job_.Cmd->Reads_Hex) job.File_Name = Opt_.Arguments[0];
    // A program reads back what it wrote, as the window's "Verify after
    // program" does.
    job.Verify_After_Program = !Opt_.No_Verify;
    return job;
}

int Single_Run::Run(Step step) {
    Choose_Chip();
    return (this->*step)();
}

int Single_Run::Run_On_Board(Operation operation, Step done) {
    Choose_Chip();
    if (const int started = Start_Board(); started != Exit_Ok) return started;
    if (const int opened = Open_Board(); opened != Exit_Ok) return opened;
    return Operate(operation, done);
}

int Single_Run::Start_Board() {
    Platform_.Start_Tick();
    if (!Opt_.Simulate) return Exit_Ok;
    const std::string chip = Opt_.Simulate_Chip.empty() ? Job_.Chip : Opt_.Simulate_Chip;
    std::string reason;
    if (!Sim_.Start(chip, reason))
        return Finish(Exit_No_Board, "the simulated board did not start: " + reason);
    if (Opt_.Verbose) Console_.Trace("-- simulated board on " + Sim_.Device_Path());
    return Exit_Ok;
}

int Single_Run::Chips() {
    QJsonArray list;
    Console_.Info("CHIP        SIGNATURE  SIZE      RANGE      PAGE");
    for (std::string_view name : Offered_Chips) {
        const Device_Record* d = Find_Device(name);
        if (!d) continue;
        const int size = d->Top + 1;
        char line[120];
        std::snprintf(line, sizeof line, "%-11s %-10s %-9s 0000-%s  %d", std::string(name).c_str(),
                      std::string(d->Signature).c_str(),
                      (std::to_string(size / 1024) + " KB").c_str(),
                      Hex16(static_cast<std::uint32_t>(d->Top)).c_str(), d->Page);
        Console_.Info(line);
        list.append(QJsonObject{{"name", Q(name)},
                                {"signature", Q(d->Signature)},
                                {"size", size},
                                {"top", Q(Hex16(static_cast<std::uint32_t>(d->Top)))},
                                {"page", d->Page}});
    }
    Result_["chips"] = list;
    return Finish(Exit_Ok);
}

int Single_Run::Checksum() {
    const int top = App_.State.Device_Top;
    const Image_Sums sums = Compute_Sums(Job_.Image, top);
    Console_.Info("CRC-32: " + Hex32(sums.Crc32) + "  Sum: " + Hex16(sums.Sum) + "  (" + Job_.Chip +
                  ", 0000-" + Hex16(static_cast<std::uint32_t>(top)) + ")");
    Result_["crc32"] = Q(Hex32(sums.Crc32));
    Result_["sum"] = Q(Hex16(sums.Sum));
    Result_["top"] = Q(Hex16(static_cast<std::uint32_t>(top)));
    return Finish(Exit_Ok);
}

bool Single_Run::Probe(int slot, std::string& answer) {
    Console_.Muted = true;
    App_.State.Reply.clear();
    App_.State.Rx_Text.clear();
    Choose_Com_Item(App_, slot);
    Console_.Muted = false;
    answer = App_.State.Reply;
    return App_.State.Com_Port == slot;
}

// What a slot that has a device says when it is opened and asked with "90".
std::string Single_Run::Probe_State(int slot, QJsonObject& entry) {
    std::string answer;
    const bool open = Probe(slot, answer);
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
    return Opt_.Probe_All || Qport_.Adapter(slot).has_value();
}

int Single_Run::Ports() {
    if (const int started = Start_Board(); started != Exit_Ok) return started;
    Qport_.Detect_Devices();
    if (Opt_.Simulate) Slot_For_Path(Qport_, Sim_.Device_Path());
    QJsonArray list;
    for (int slot = 1; slot <= 8; ++slot) {
        const std::string device = App_.Port.Describe(slot);
        const std::string by_id = Qport_.Stable_Name(slot);
        const bool exists = App_.Port.Exists(slot);
        const std::optional<Usb_Adapter> usb = exists ? Qport_.Adapter(slot) : std::nullopt;
        QJsonObject entry{{"slot", slot}, {"device", Q(device)}, {"exists", exists}};
        if (!by_id.empty()) entry["by_id"] = Q(by_id);
        if (usb) entry["usb"] = Usb_Entry(*usb);
        std::string state = device.empty() ? "no device" : "not there";
        if (exists && Opt_.No_Probe)
            state = "there";
        else if (exists && !Opt_.Probe_All && !usb)
            state = "not asked (no USB serial adapter; --probe-all asks it)";
        else if (exists)
            state = Probe_State(slot, entry);
        entry["asked"] = exists && !Opt_.No_Probe && (Opt_.Probe_All || usb.has_value());
        char line[200];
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
        if (open && answer == Board_Identity) return slot;
    }
    Close_Port(App_);
    return 0;
}

int Single_Run::Open_Board() {
    if (Opt_.Simulate) return Open_Slot(Slot_For_Path(Qport_, Sim_.Device_Path()));
    const Port_Spec& wanted = Job_.Ports.front();
    if (wanted.Type == Port_Spec::Kind::Slot) return Open_Slot(wanted.Number);
    if (wanted.Type == Port_Spec::Kind::Usb) {
        Device_ = wanted.Device;
        return Open_Slot(Slot_For_Path(Qport_, wanted.Device));
    }
    if (wanted.Type == Port_Spec::Kind::Path) {
        if (!QFileInfo::exists(Q(wanted.Text)))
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
        if (not_asked > 0)
            error += " (" + std::to_string(not_asked) + " other serial device" +
                     (not_asked == 1 ? " was" : "s were") + " not asked: --probe-all asks " +
                     (not_asked == 1 ? "it" : "them") + " too)";
        return Finish(Exit_No_Board, error);
    }
    Device_ = App_.Port.Describe(slot);
    Console_.Info("Board found on COM-" + std::to_string(slot) +
                  (Device_.empty() ? "" : " (" + Device_ + ")"));
    Console_.Status(Ui_.Activity_Status);
    return Open_Slot(slot);
}

// As choosing the COM item in the window: open, then "90".
int Single_Run::Open_Slot(int slot) {
    if (Device_.empty()) Device_ = App_.Port.Describe(slot);
    Result_["port"] = Q(Device_.empty() ? "COM-" + std::to_string(slot) : Device_);
    Result_["slot"] = slot;
    const std::string where =
        "COM-" + std::to_string(slot) + (Device_.empty() ? "" : " (" + Device_ + ")");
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
    if (App_.State.Reply != Board_Identity)
        return Finish(Exit_No_Board,
                      "no programmer board answers on " + where +
                          (App_.State.Reply.empty()
                               ? ""
                               : " (it answered \"" + Visible(App_.State.Reply) + "\")"));
    return Exit_Ok;
}

void Single_Run::Report_Mismatch(const Verify_Failure& f) {
    if (f.Address < 0) return;
    const Verify_Failure_Words words = Describe(f);
    Console_.Error("verify: " + words.Sentence);
    Result_["mismatch"] = QJsonObject{{"address", f.Address},
                                      {"expected", Q(words.Expected_Byte)},
                                      {"read", Q(words.Read_Byte)},
                                      {"count", static_cast<int>(f.Mismatches.size())},
                                      {"group_address", f.Group_Address},
                                      {"group_expected", Q(f.Expected)},
                                      {"group_read", Q(f.Read)}};
}

// The CRC-32 and sum of 0..top of the buffer: after a read, of what the chip
// gave; after a verify that passed, of the image the chip was found to hold.
void Single_Run::Report_Sums(const std::string& label, const std::string& range_note,
                             const QString& source) {
    const int top = App_.State.Device_Top;
    const Image_Sums sums = Compute_Sums(App_.State.Code_Buffer, top);
    Console_.Info(label + " CRC-32: " + Hex32(sums.Crc32) + "  Sum: " + Hex16(sums.Sum) +
                  "  (0000-" + Hex16(static_cast<std::uint32_t>(top)) + range_note + ")");
    Result_["crc32"] = Q(Hex32(sums.Crc32));
    Result_["sum"] = Q(Hex16(sums.Sum));
    Result_["crc_of"] = source;
}

// Before any operation on a chip the signature is read, with the traffic of
// DETECT_ID, and the operation runs only on the chip that was chosen.
int Single_Run::Check_Signature() {
    const Chip_Outcome outcome = Run_Operation(App_, Mode::Detect_ID, Make_Job());
    if (outcome.Ok()) return Exit_Ok;
    if (const std::string fault = Link_Fault_Text(outcome); !fault.empty())
        return Finish(Exit_For(outcome), "signature check: " + fault);
    if (outcome.Result == Op_Result::No_Port || outcome.Signature.empty())
        return Finish(Exit_No_Board, "the signature check got no answer from the board");
    return Finish(Exit_Chip_Failed, Not_In_Socket(outcome));
}

std::string Single_Run::Not_In_Socket(const Chip_Outcome& outcome) const {
    return "no " + Job_.Chip + " in the socket (signature " + outcome.Signature + ")";
}

int Single_Run::Operate(Operation operation, Step done) {
    QElapsedTimer clock;
    clock.start();
    Steps_ = Job_.Steps;
    Lock_ = Lock_Level_Bits(Opt_.Lock_Level >= 1 && Opt_.Lock_Level <= 3 ? Opt_.Lock_Level : 0);
    if (Job_.Cmd->Needs_Chip && operation != &Single_Run::Detect && !Opt_.Force) {
        if (const int checked = Check_Signature(); checked != Exit_Ok) return checked;
        Steps_.Remove(orvane::Step::Detect); // done just now
    }
    // The file as it was checked, not read a second time.
    if (Job_.Cmd->Reads_Hex) Use_Code_Image(App_, Opt_.Arguments[0], Job_.Image, Job_.Parsed);
    const Chip_Outcome outcome = (this->*operation)();
    Result_["status"] = Q(Ui_.Activity_Status);
    Result_["time_s"] = static_cast<double>(clock.elapsed()) / 1000.0;
    if (!outcome.Ok()) return Fail(outcome);
    return (this->*done)();
}

int Single_Run::Fail(const Chip_Outcome& outcome) {
    const std::string& c = Opt_.Command;
    // An operation that ended because the board did not answer (or the port
    // went) says so: that is board trouble, not the chip's answer.
    if (const std::string fault = Link_Fault_Text(outcome); !fault.empty())
        return Finish(Exit_For(outcome), c + " failed: " + fault);
    Report_Mismatch(outcome.Difference);
    if (outcome.Ran == Mode::Compare && outcome.Compared.Last >= 0)
        return Finish(Exit_Chip_Failed, "compare: the chip differs from " + Opt_.Arguments[0] +
                                            ": " + Comparison_Summary(outcome.Compared));
    return Finish(Exit_For(outcome),
                  c + " failed" + (Ui_.Activity_Status.empty() ? "" : ": " + Ui_.Activity_Status));
}

// Only the board answers identify: its failure is never the chip's, so a
// failed identify has no result.
Chip_Outcome Single_Run::Identify() {
    Result_["identity"] = Board_Identity;
    Console_.Info(std::string("Identity: ") + Board_Identity);
    const std::string firmware = Check_Firmware(App_);
    Result_["firmware"] = Q(firmware);
    return Link_Outcome(App_, firmware.empty() ? Op_Result::No_Port : Op_Result::Ok);
}

Chip_Outcome Single_Run::Detect() {
    const Chip_Outcome outcome = Run_Operation(App_, Mode::Detect_ID, Make_Job());
    if (!outcome.Ok() && Link_Fault_Text(outcome).empty() && !outcome.Signature.empty())
        Console_.Error(Not_In_Socket(outcome));
    return outcome;
}

void Single_Run::Keep_Lock_Bits(const Lock_Values& lock) {
    Result_["lock"] = QJsonObject{{"bit1", lock.Bit1}, {"bit2", lock.Bit2}, {"bit3", lock.Bit3}};
}

Chip_Outcome Single_Run::Read_Lock() {
    const Chip_Outcome outcome = Run_Read_Lock(App_, Make_Job());
    const Lock_Values lock = outcome.Lock.value_or(Lock_);
    Keep_Lock_Bits(lock);
    if (outcome.Ok())
        Console_.Info("Lock Bit1 = " + std::to_string(lock.Bit1) + "  Lock Bit2 = " +
                      std::to_string(lock.Bit2) + "  Lock Bit3 = " + std::to_string(lock.Bit3));
    return outcome;
}

Chip_Outcome Single_Run::Lock() {
    Lock_ = Lock_Level_Bits(std::stoi(Opt_.Arguments[0]));
    const Chip_Outcome outcome = Run_Operation(App_, Mode::Lock, Make_Job());
    Keep_Lock_Bits(Lock_);
    return outcome;
}

Chip_Outcome Single_Run::Read() {
    const Chip_Outcome outcome = Run_Operation(App_, Mode::Read, Make_Job());
    Keep_Lock_Bits(outcome.Lock.value_or(Lock_));
    return outcome;
}

Chip_Outcome Single_Run::Compare() {
    const Chip_Outcome outcome = Run_Operation(App_, Mode::Compare, Make_Job());
    if (outcome.Compared.Last >= 0) Report_Comparison(outcome.Compared);
    return outcome;
}

void Single_Run::Report_Comparison(const Image_Comparison& found) {
    QJsonArray ranges;
    if (!found.Equal()) Console_.Info("RANGE      BYTES  BITS 0->1  BITS 1->0");
    for (const Difference_Range& r : found.Ranges) {
        const std::string first = Hex16(static_cast<std::uint32_t>(r.First));
        const std::string last = Hex16(static_cast<std::uint32_t>(r.Last));
        char line[120];
        std::snprintf(line, sizeof line, "%s-%s  %5d  %9d  %9d", first.c_str(), last.c_str(),
                      r.Bytes, r.Bits_0_To_1, r.Bits_1_To_0);
        Console_.Info(line);
        ranges.append(QJsonObject{{"first", Q(first)},
                                  {"last", Q(last)},
                                  {"bytes", r.Bytes},
                                  {"bits_0_to_1", r.Bits_0_To_1},
                                  {"bits_1_to_0", r.Bits_1_To_0}});
    }
    Result_["compare"] =
        QJsonObject{{"equal", found.Equal()},
                    {"compared_to", Q(Hex16(static_cast<std::uint32_t>(found.Last)))},
                    {"bytes", static_cast<int>(found.Bytes.size())},
                    {"bits_0_to_1", found.Bits_0_To_1()},
                    {"bits_1_to_0", found.Bits_1_To_0()},
                    {"ranges", ranges}};
}

Chip_Outcome Single_Run::Auto() {
    return Run_Automatic(App_, Make_Job());
}

int Single_Run::Done() {
    return Finish(Exit_Ok);
}

int Single_Run::Save_Read() {
    std::string reason;
    const std::string& out = Opt_.Arguments[0];
    const int top = App_.State.Device_Top;
    const std::string text = Image_Format_For(Opt_, out) == Image_Format::Binary
                                 ? Format_Binary_Image(App_.State.Code_Buffer, top)
                                 : Format_Intel_Hex(App_.State.Code_Buffer, top);
    if (!Job_.Output.Commit(text, reason))
        return Finish(Exit_Bad_Input,
                      out + ": the chip was read but could not be saved: " + reason);
    Console_.Info("Saved " + out);
    Report_Sums("Read", ", as read from the chip", "chip");
    return Finish(Exit_Ok);
}

// What the verify compared: 0 to Code_End, in whole 8-byte groups.
int Single_Run::Report_Verified() {
    const int verified = std::min(App_.State.Code_End | 7, App_.State.Device_Top);
    const std::string to = Hex16(static_cast<std::uint32_t>(verified));
    Report_Sums("Image", " of the image; the chip matched it over 0000-" + to, "verified image");
    Result_["verified_to"] = Q(to);
    return Finish(Exit_Ok);
}

int Single_Run::Program_Done() {
    return Opt_.No_Verify ? Done() : Report_Verified();
}

int Single_Run::Auto_Done() {
    return Steps_.Has(orvane::Step::Verify) ? Report_Verified() : Done();
}

} // namespace orvane::cli
