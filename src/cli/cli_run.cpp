#include "cli/cli_run.h"

#include "base/atomic_file.h"
#include "base/binary_image.h"
#include "base/catalogue.h"
#include "base/config_file.h"
#include "base/intel_hex.h"
#include "cli/cli_options.h"
#include "cli/cli_support.h"
#include "cli/produce.h"
#include "cli/terminal.h"
#include "operations/chip.h"
#include "operations/chip_select.h"
#include "operations/image_file.h"
#include "operations/port_select.h"
#include "operations/settings.h"
#include "operations/channel.h"
#include "qtport/qt_events.h"
#include "qtport/qt_serial_port.h"
#include "qtport/simulated_board.h"
#include "session/session.h"
#include "state/lock_rules.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>

#ifdef _WIN32
#include <io.h>
#define ORVANE_ISATTY _isatty
#define ORVANE_FILENO _fileno
#else
#include <unistd.h>
#define ORVANE_ISATTY isatty
#define ORVANE_FILENO fileno
#endif

namespace orvane::cli {

namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}
QString Q(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Everything known about the job once the command line and its inputs have
// been checked.
struct Job {
    Options Opt;
    const Command_Info* Cmd = nullptr;
    std::string Chip; // an offered chip, or empty for commands that need none
    int Chip_Index = 0;
    Auto_Steps Steps;
    std::vector<Port_Spec> Ports;
    Cell_Buffer Image; // the HEX file, read once, before any port is opened
    Hex_Parse_Result Parsed;
    Atomic_File Output; // read's output, created before the board is asked anything
};

struct Outcome {
    int Code = Exit_Ok;
    std::string Error;
};

Outcome Failure(int code, std::string text) {
    return {code, std::move(text)};
}

std::string Offered_List() {
    std::string list;
    for (std::string_view chip : Offered_Chips) {
        if (!list.empty()) list += ", ";
        list += chip;
    }
    return list;
}

std::string Hex_Address(int value) {
    return "0x" + Hex16(static_cast<std::uint32_t>(value));
}

// The settings file's defaults. A missing file gives none; one that exists
// but can't be read (a FIFO, a device, something huge) is bad input.
Outcome Read_Defaults(const std::string& path, Config_Defaults& defaults) {
    std::error_code error;
    if (path.empty() ||
        std::filesystem::status(path, error).type() == std::filesystem::file_type::not_found)
        return {};
    std::string text, reason;
    if (!Read_Whole_File(path, text, reason, Largest_Config_File))
        return Failure(Exit_Bad_Input, "settings file " + path + ": " + reason);
    defaults = Parse_Config_Defaults(text);
    return {};
}

// Checks everything that can be checked without a board: the chip, the files
// (read whole, once), the output (created), the steps and that a port is
// named. No port is opened, so a refused job sends nothing.
Outcome Prepare(Job& job) {
    const Options& o = job.Opt;
    job.Cmd = Find_Command(o.Command);

    const std::string config =
        !o.Config.empty()
            ? o.Config
            : Default_Config_Path(QCoreApplication::applicationDirPath().toStdString());
    Config_Defaults defaults;
    if (Outcome read = Read_Defaults(config, defaults); read.Code != Exit_Ok) return read;

    if (!o.Chip.empty()) {
        job.Chip = Match_Chip(o.Chip);
        if (job.Chip.empty())
            return Failure(Exit_Bad_Input, "unknown chip '" + o.Chip +
                                               "' (the offered chips: " + Offered_List() + ")");
    } else if (o.Simulate && !o.Simulate_Chip.empty()) {
        job.Chip = Match_Chip(o.Simulate_Chip);
    }
    if (job.Chip.empty() && defaults.Device_Index >= 0)
        job.Chip = std::string(Offered_Chips[static_cast<std::size_t>(defaults.Device_Index)]);
    if (job.Chip.empty() && job.Cmd->Needs_Chip)
        return Failure(Exit_Bad_Input,
                       "no chip given: use --chip NAME (orvane-cli chips lists them)");
    const auto at = std::find(Offered_Chips.begin(), Offered_Chips.end(), job.Chip);
    job.Chip_Index = at == Offered_Chips.end() ? 0 : static_cast<int>(at - Offered_Chips.begin());
    const Device_Record* record = Find_Device(job.Chip);
    const int top = record ? record->Top : 0xFFFF;

    if (job.Cmd->Reads_Hex) {
        const std::string& path = o.Arguments[0];
        const QFileInfo info(Q(path));
        if (!info.exists()) return Failure(Exit_Bad_Input, path + ": no such file");
        if (info.isDir()) return Failure(Exit_Bad_Input, path + ": is a folder, not a HEX file");
        // One read, now: the image the board gets is the file as it was checked.
        job.Parsed =
            Image_Format_For(o, path) == Image_Format::Binary
                ? Read_Code_File(path, job.Image, static_cast<std::uintmax_t>(Cell_Buffer::Size),
                                 Parse_Binary_Image)
                : Read_Hex_File(path, job.Image);
        if (!job.Parsed.Ok) return Failure(Exit_Bad_Input, path + ": " + job.Parsed.Error);
        if (!job.Parsed.Has_End) return Failure(Exit_Bad_Input, path + ": " + No_End_Record);
        if (job.Parsed.Code_End > top)
            return Failure(Exit_Bad_Input,
                           path + " holds data up to " + Hex_Address(job.Parsed.Code_End) +
                               ", past the top of the " + job.Chip + " (" + Hex_Address(top) + ")");
    }
    const int lock_level = o.Command == "lock" ? std::stoi(o.Arguments[0]) : o.Lock_Level;
    if (lock_level == 3 && record && !record->Lock_Bit3)
        return Failure(Exit_Bad_Input, "the " + job.Chip + " has no Lock Bit3: use lock 1 or 2");
    if (o.Command == "read") {
        const std::string& path = o.Arguments[0];
        const QFileInfo info(Q(path));
        if (info.isDir()) return Failure(Exit_Bad_Input, path + ": is a folder");
        if (!info.absoluteDir().exists())
            return Failure(Exit_Bad_Input, path + ": the folder " +
                                               info.absolutePath().toStdString() +
                                               " does not exist");
        // The output is made ready now: a read that can't be saved is not
        // started.
        std::string reason;
        if (!job.Output.Open(path, reason))
            return Failure(Exit_Bad_Input, path + ": can't be written: " + reason);
    }
    if (o.Command == "auto" || o.Command == "produce") {
        std::string error;
        if (!Resolve_Auto_Steps(o, job.Steps, error)) return Failure(Exit_Bad_Input, error);
    }

    if (job.Cmd->Needs_Port && !o.Simulate) {
        for (const std::string& p : o.Ports) {
            Port_Spec wanted;
            std::string error;
            if (!Parse_Port_Spec(p, wanted, error)) return Failure(Exit_Bad_Input, error);
            job.Ports.push_back(wanted);
        }
        if (job.Ports.empty()) {
            if (defaults.Com_Port == 0)
                return Failure(Exit_No_Board, "no port given: use --port N|PATH|auto (the "
                                              "settings file names none)");
            Port_Spec wanted;
            wanted.Type = Port_Spec::Slot;
            wanted.Number = defaults.Com_Port;
            wanted.Text = std::to_string(defaults.Com_Port);
            job.Ports.push_back(wanted);
        }
    }
    return {};
}

int Exit_For(const std::string& result) {
    if (result == "OK") return Exit_Ok;
    if (result.empty()) return Exit_No_Board;
    return Exit_Chip_Failed;
}

// One run of a command on one board (or none).
class Single_Run {
  public:
    Single_Run(Job& job, Console& console)
        : Job_(job), Opt_(job.Opt), Console_(console),
          Logging_(Qport_, [this](const std::string& line) { Watch_Wire(line); }),
          Ui_(console, Platform_), App_(Ui_, Logging_, std::string{}) {
        Ui_.Attach(&App_);
        Qport_.Attach(Receive_Handler(App_));
        Platform_.Attach(Tick_Handler(App_));
        for (const auto& [slot, path] : Opt_.Com_Maps)
            Qport_.Map_Slot(slot, path);
    }
    ~Single_Run() {
        if (App_.Port.Is_Open()) App_.Port.Close();
    }

    int Run();

  private:
    int Finish(int code, const std::string& error = {});
    int Chips();
    int Checksum();
    int Ports();
    int Open_Board();
    int Operate();
    int Slot_For_Path(const std::string& path);
    int Find_Board();
    // Chooses the COM item with every text held back; answers what the board
    // said to "90", and whether the port opened.
    bool Probe(int slot, std::string& answer);
    // Every line of wire traffic passes here: shown with --verbose, and the
    // chip's answer to "23" kept for the signature check.
    void Watch_Wire(const std::string& line);
    int Check_Signature();
    std::string Link_Fault_Text() const;
    std::string Not_In_Socket() const;
    void Report_Mismatch();
    void Report_Sums(const std::string& label, const std::string& range_note,
                     const QString& source);

    Job& Job_;
    const Options& Opt_;
    Console& Console_;
    Qt_Event_Platform Platform_;
    Qt_Serial_Port Qport_;
    Logging_Port Logging_;
    Terminal_Presenter Ui_;
    App App_;
    Simulated_Board Sim_;
    QJsonObject Result_;
    std::string Device_;
    std::string Last_Command_;
    std::string Signature_; // the last answer to "23"
};

void Single_Run::Watch_Wire(const std::string& line) {
    if (Opt_.Verbose) Console_.Trace(line);
    if (line.rfind("-> ", 0) == 0) {
        Last_Command_ = line.substr(3);
        if (Last_Command_ == "23") Signature_.clear();
    } else if (line.rfind("<- ", 0) == 0 && Last_Command_ == "23")
        Signature_ = line.substr(3);
}

int Single_Run::Finish(int code, const std::string& error) {
    if (!error.empty()) Console_.Error(error);
    if (Interrupted() && code == Exit_Chip_Failed) {
        Console_.Error("interrupted");
        code = 130;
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

int Single_Run::Run() {
    // What start-up does for the window: the chip list and the chosen chip.
    // The settings file is not applied: it only gave defaults, and the command
    // line never writes it.
    App_.State.Device_Top = 65535;
    for (std::string_view name : Offered_Chips)
        Ui_.Device_List_Add(std::string(name));
    Set_Device_Index(App_, Job_.Chip_Index);
    Ui_.Set_Auto_Reload(true);
    if (!Job_.Chip.empty()) Result_["chip"] = Q(Job_.Chip);

    if (Opt_.Command == "chips") return Chips();
    if (Opt_.Command == "checksum") return Checksum();

    Platform_.Start_Tick();
    if (Opt_.Simulate) {
        std::string chip = Opt_.Simulate_Chip.empty() ? Job_.Chip : Opt_.Simulate_Chip;
        std::string reason;
        if (!Sim_.Start(chip, reason))
            return Finish(Exit_No_Board, "the simulated board did not start: " + reason);
        if (Opt_.Verbose) Console_.Trace("-- simulated board on " + Sim_.Device_Path());
    }
    if (Opt_.Command == "ports") return Ports();

    const int opened = Open_Board();
    if (opened != Exit_Ok) return opened;
    return Operate();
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

int Single_Run::Ports() {
    Qport_.Detect_Devices();
    if (Opt_.Simulate) Slot_For_Path(Sim_.Device_Path());
    QJsonArray list;
    for (int slot = 1; slot <= 8; ++slot) {
        const std::string device = App_.Port.Describe(slot);
        const std::string by_id = Qport_.Stable_Name(slot);
        const bool exists = App_.Port.Exists(slot);
        QJsonObject entry{{"slot", slot}, {"device", Q(device)}, {"exists", exists}};
        if (!by_id.empty()) entry["by_id"] = Q(by_id);
        std::string state = device.empty() ? "no device" : "not there";
        if (exists && Opt_.No_Probe) {
            state = "there";
        } else if (exists) {
            std::string answer;
            const bool open = Probe(slot, answer);
            const bool board = open && answer == Board_Identity;
            entry["opens"] = open;
            entry["board"] = board;
            if (open) entry["answer"] = Q(answer);
            if (!open)
                state = "can't be opened";
            else if (board)
                state = "board: " + answer;
            else if (answer.empty())
                state = "no answer";
            else
                state = "answers \"" + Visible(answer) + "\", not the board";
        }
        char line[200];
        std::snprintf(line, sizeof line, "COM-%d  %-30s %s", slot,
                      device.empty() ? "-" : device.c_str(), state.c_str());
        Console_.Info(line);
        if (!by_id.empty()) Console_.Info("       " + by_id);
        list.append(entry);
    }
    for (const std::string& device : Qport_.Unplaced_Devices())
        Console_.Info("(" + device + " is in no COM slot: all eight are taken or kept for " +
                      "other devices; use --port " + device + ")");
    if (App_.Port.Is_Open()) App_.Port.Close();
    App_.State.Com_Port = 0;
    Result_["ports"] = list;
    return Finish(Exit_Ok);
}

int Single_Run::Slot_For_Path(const std::string& path) {
    Qport_.Detect_Devices();
    int slot = Qport_.Slot_Of(path);
    if (slot != 0) return slot;
    slot = Qport_.First_Free_Slot();
    if (slot == 0) slot = 8; // every slot taken: the named device wins over slot 8
    Qport_.Map_Slot(slot, path);
    return slot;
}

int Single_Run::Find_Board() {
    Qport_.Detect_Devices();
    for (int slot = 1; slot <= 8; ++slot) {
        if (!App_.Port.Exists(slot)) continue;
        std::string answer;
        const bool open = Probe(slot, answer);
        if (Opt_.Verbose)
            Console_.Trace("-- COM-" + std::to_string(slot) + " (" + App_.Port.Describe(slot) +
                           "): " +
                           (!open            ? "can't be opened"
                            : answer.empty() ? "no answer"
                                             : "\"" + Visible(answer) + "\""));
        if (open && answer == Board_Identity) return slot;
    }
    if (App_.Port.Is_Open()) App_.Port.Close();
    App_.State.Com_Port = 0;
    return 0;
}

int Single_Run::Open_Board() {
    int slot = 0;
    if (Opt_.Simulate) {
        slot = Slot_For_Path(Sim_.Device_Path());
    } else {
        const Port_Spec& wanted = Job_.Ports.front();
        if (wanted.Type == Port_Spec::Auto) {
            slot = Find_Board();
            if (slot == 0)
                return Finish(Exit_No_Board, "no programmer board answers on any COM slot");
            Device_ = App_.Port.Describe(slot);
            Console_.Info("Board found on COM-" + std::to_string(slot) +
                          (Device_.empty() ? "" : " (" + Device_ + ")"));
            Console_.Status(Ui_.Activity_Status);
        } else if (wanted.Type == Port_Spec::Path) {
            if (!QFileInfo::exists(Q(wanted.Text)))
                return Finish(Exit_No_Board, wanted.Text + ": no such device");
            slot = Slot_For_Path(wanted.Text);
        } else {
            slot = wanted.Number;
        }
    }
    if (Device_.empty()) Device_ = App_.Port.Describe(slot);
    Result_["port"] = Q(Device_.empty() ? "COM-" + std::to_string(slot) : Device_);
    Result_["slot"] = slot;
    const std::string where =
        "COM-" + std::to_string(slot) + (Device_.empty() ? "" : " (" + Device_ + ")");

    if (App_.State.Com_Port != slot) {
        // As choosing the COM item in the window: open, then "90".
        if (!App_.Port.Exists(slot) && Device_.empty())
            return Finish(Exit_No_Board, where + ": no device in that slot");
        Choose_Com_Item(App_, slot);
    }
    if (App_.State.Com_Port != slot) return Finish(Exit_No_Board, where + " won't open");
    if (Opt_.Verbose) Console_.Trace("-- " + where + ": " + Low_Latency_Text(Qport_.Low_Latency()));
    if (App_.State.Reply != Board_Identity)
        return Finish(Exit_No_Board,
                      "no programmer board answers on " + where +
                          (App_.State.Reply.empty()
                               ? ""
                               : " (it answered \"" + Visible(App_.State.Reply) + "\")"));
    return Exit_Ok;
}

void Single_Run::Report_Mismatch() {
    const Verify_Failure& f = App_.State.Verify_Fail;
    if (f.Address < 0) return;
    const auto at = static_cast<std::size_t>(2 * (f.Address - f.Group_Address));
    const std::string expected = f.Expected.size() >= at + 2 ? f.Expected.substr(at, 2) : "??";
    const std::string read = f.Read.size() >= at + 2 ? f.Read.substr(at, 2) : "??";
    const std::size_t count = f.Mismatches.size();
    Console_.Error("verify: first mismatch at " + Hex_Address(f.Address) + ": expected " +
                   expected + ", read " + read + "; " + std::to_string(count) +
                   (count == 1 ? " byte differs" : " bytes differ") + " in the group at " +
                   Hex_Address(f.Group_Address));
    Result_["mismatch"] = QJsonObject{{"address", f.Address},
                                      {"expected", Q(expected)},
                                      {"read", Q(read)},
                                      {"count", static_cast<int>(count)},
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
    const std::string result = Program_Control(App_, "DETECT_ID");
    if (result == "OK") return Exit_Ok;
    if (const std::string fault = Link_Fault_Text(); !fault.empty())
        return Finish(Exit_No_Board, "signature check: " + fault);
    if (result.empty() || Signature_.empty())
        return Finish(Exit_No_Board, "the signature check got no answer from the board");
    return Finish(Exit_Chip_Failed, Not_In_Socket());
}

std::string Single_Run::Not_In_Socket() const {
    return "no " + Job_.Chip + " in the socket (signature " + Signature_ + ")";
}

// Why the operation went without the board's answer; empty when the board
// answered every command it was sent.
std::string Single_Run::Link_Fault_Text() const {
    const Link_Fault& fault = App_.State.Last_Fault;
    if (fault.Kind == Link_Fault_Kind::None) return {};
    // A transfer command is named by its code and the address it was at.
    std::string command = fault.Command;
    const bool transfer = command == "22" || command == "28" || command.rfind("11", 0) == 0;
    if (transfer) command = command.substr(0, 2);
    std::string where = command;
    if (transfer && fault.Address >= 0) where += " at " + Hex_Address(fault.Address);
    if (fault.Kind == Link_Fault_Kind::No_Reply) return "the board did not answer " + where;
    return "the port closed during the operation (cable pulled or board gone)" +
           (where.empty() ? std::string() : ": no answer to " + where);
}

int Single_Run::Operate() {
    const std::string& c = Opt_.Command;
    QElapsedTimer clock;
    clock.start();
    std::string result;
    Auto_Steps steps = Job_.Steps;

    if (Job_.Cmd->Needs_Chip && c != "detect" && !Opt_.Force) {
        if (const int checked = Check_Signature(); checked != Exit_Ok) return checked;
        steps.Detect = false; // done just now
    }
    if (Job_.Cmd->Reads_Hex) {
        // The file as it was checked, not read a second time.
        Use_Code_Image(App_, Opt_.Arguments[0], Job_.Image, Job_.Parsed);
        Ui_.Set_Auto_Reload(false);
    }

    if (c == "identify") {
        Result_["identity"] = Board_Identity;
        Console_.Info(std::string("Identity: ") + Board_Identity);
        const std::string firmware = Check_Firmware(App_);
        Result_["firmware"] = Q(firmware);
        result = firmware.empty() ? "ERR" : "OK";
    } else if (c == "detect") {
        result = Program_Control(App_, "DETECT_ID");
    } else if (c == "erase") {
        result = Program_Control(App_, "ERASE");
    } else if (c == "blank") {
        result = Program_Control(App_, "BLANK");
    } else if (c == "read-lock") {
        result = Read_Lock(App_);
    } else if (c == "lock") {
        static constexpr Box boxes[] = {Box::Lock_Bit1, Box::Lock_Bit2, Box::Lock_Bit3};
        Set_Box(App_, boxes[std::stoi(Opt_.Arguments[0]) - 1], 1);
        result = Program_Control(App_, "LOCK");
    } else if (c == "read") {
        result = Program_Control(App_, "READ");
    } else if (c == "program" || c == "verify") {
        result = Program_Control(App_, c == "program" ? "PROGRAM" : "VERIFY");
    } else if (c == "auto") {
        Set_Box(App_, Box::Detect_ID, steps.Detect);
        Set_Box(App_, Box::Erase_Chip, steps.Erase);
        Set_Box(App_, Box::Blank_Check, steps.Blank);
        Set_Box(App_, Box::Program_Code, steps.Program);
        Set_Box(App_, Box::Verify_Code, steps.Verify);
        Set_Box(App_, Box::Lock_Bit, steps.Lock);
        static constexpr Box boxes[] = {Box::Lock_Bit1, Box::Lock_Bit2, Box::Lock_Bit3};
        if (Opt_.Lock_Level) Set_Box(App_, boxes[Opt_.Lock_Level - 1], 1);
        result = Auto_Program(App_);
    }

    Result_["status"] = Q(Ui_.Activity_Status);
    Result_["time_s"] = static_cast<double>(clock.elapsed()) / 1000.0;
    if (c == "read" || c == "read-lock" || c == "lock") {
        Result_["lock"] = QJsonObject{{"bit1", Ui_.Get_Box(Box::Lock_Bit1)},
                                      {"bit2", Ui_.Get_Box(Box::Lock_Bit2)},
                                      {"bit3", Ui_.Get_Box(Box::Lock_Bit3)}};
        if (c == "read-lock" && result == "OK")
            Console_.Info("Lock Bit1 = " + std::to_string(Ui_.Get_Box(Box::Lock_Bit1)) +
                          "  Lock Bit2 = " + std::to_string(Ui_.Get_Box(Box::Lock_Bit2)) +
                          "  Lock Bit3 = " + std::to_string(Ui_.Get_Box(Box::Lock_Bit3)));
    }
    int code = Exit_For(result);
    if (code != Exit_Ok) {
        // An operation that ended because the board did not answer (or the
        // port went) says so: that is board trouble, not the chip's answer.
        if (const std::string fault = Link_Fault_Text(); !fault.empty())
            return Finish(Exit_No_Board, c + " failed: " + fault);
        // Only the board answers identify: its failure is never the chip's.
        if (c == "identify") code = Exit_No_Board;
        if (c == "detect" && !Signature_.empty()) Console_.Error(Not_In_Socket());
        Report_Mismatch();
        return Finish(code, c + " failed" +
                                (Ui_.Activity_Status.empty() ? "" : ": " + Ui_.Activity_Status));
    }
    if (c == "read") {
        std::string reason;
        const std::string& out = Opt_.Arguments[0];
        const int top = App_.State.Device_Top;
        const std::string text = Image_Format_For(Opt_, out) == Image_Format::Binary
                                     ? Format_Binary_Image(App_.State.Code_Buffer, top)
                                     : Format_Intel_Hex(App_.State.Code_Buffer, top);
        if (!Job_.Output.Commit(text, reason))
            return Finish(Exit_Bad_Input,
                          Opt_.Arguments[0] +
                              ": the chip was read but could not be saved: " + reason);
        Console_.Info("Saved " + Opt_.Arguments[0]);
        Report_Sums("Read", ", as read from the chip", "chip");
    } else if (c == "verify" || (c == "auto" && steps.Verify)) {
        // What the verify compared: 0 to Code_End, in whole 8-byte groups.
        const int verified = std::min(App_.State.Code_End | 7, App_.State.Device_Top);
        const std::string to = Hex16(static_cast<std::uint32_t>(verified));
        Report_Sums("Image", " of the image; the chip matched it over 0000-" + to,
                    "verified image");
        Result_["verified_to"] = Q(to);
    }
    return Finish(Exit_Ok);
}

// Gang programming: the same command on every port at once, one child process
// each, reporting in JSON; one result line per port.
int Run_Gang(const Job& job, Console& console) {
    struct Member {
        std::string Port;
        QProcess Process;
        QElapsedTimer Clock;
        QByteArray Out, Err;
        QJsonObject Result;
        bool Has_Result = false, Done = false;
        int Exit = Exit_No_Board;
        double Seconds = 0;
    };
    std::vector<std::unique_ptr<Member>> members;
    QEventLoop loop;
    int running = 0;
    const QString program = QCoreApplication::applicationFilePath();

    auto tag = [](const Member& m) { return "[" + m.Port + "] "; };
    auto forward_json = [&](Member& m, const QByteArray& line) {
        const QJsonDocument doc = QJsonDocument::fromJson(line);
        if (!doc.isObject()) return;
        QJsonObject o = doc.object();
        const QString event = o.value("event").toString();
        if (event == "result") {
            m.Result = o;
            m.Has_Result = true;
            return;
        }
        if (console.Json()) {
            o["port"] = Q(m.Port);
            console.Event(o);
        } else if (event == "status") {
            console.Info(tag(m) + o.value("text").toString().toStdString());
        }
    };
    auto finish = [&](Member& m, int code) {
        if (m.Done) return;
        m.Done = true;
        m.Exit = code;
        m.Seconds = static_cast<double>(m.Clock.elapsed()) / 1000.0;
        if (--running == 0) loop.quit();
    };

    for (const Port_Spec& wanted : job.Ports) {
        auto m = std::make_unique<Member>();
        Member* p = m.get();
        p->Port = wanted.Text;
        QStringList args;
        for (const std::string& a : Child_Arguments(job.Opt, job.Chip, wanted.Text))
            args << Q(a);
        QObject::connect(&p->Process, &QProcess::readyReadStandardOutput, &loop, [&, p] {
            p->Out += p->Process.readAllStandardOutput();
            qsizetype nl;
            while ((nl = p->Out.indexOf('\n')) >= 0) {
                forward_json(*p, p->Out.left(nl));
                p->Out.remove(0, nl + 1);
            }
        });
        QObject::connect(&p->Process, &QProcess::readyReadStandardError, &loop, [&, p] {
            p->Err += p->Process.readAllStandardError();
            qsizetype nl;
            while ((nl = p->Err.indexOf('\n')) >= 0) {
                std::string line = p->Err.left(nl).toStdString();
                p->Err.remove(0, nl + 1);
                std::fprintf(stderr, "%s%s\n", tag(*p).c_str(), line.c_str());
                std::fflush(stderr);
            }
        });
        QObject::connect(&p->Process, &QProcess::finished, &loop,
                         [&, p](int code, QProcess::ExitStatus status) {
                             finish(*p, status == QProcess::NormalExit ? code : Exit_No_Board);
                         });
        QObject::connect(&p->Process, &QProcess::errorOccurred, &loop,
                         [&, p](QProcess::ProcessError error) {
                             if (error == QProcess::FailedToStart) finish(*p, Exit_No_Board);
                         });
        members.push_back(std::move(m));
    }
    running = static_cast<int>(members.size());
    for (auto& m : members) {
        QStringList args;
        for (const std::string& a : Child_Arguments(job.Opt, job.Chip, m->Port))
            args << Q(a);
        m->Clock.start();
        m->Process.start(program, args);
    }
    if (running > 0) loop.exec();

    int worst = Exit_Ok;
    QJsonArray ports;
    {
        char header[200];
        std::snprintf(header, sizeof header, "%-24s %-7s %8s  %-8s  %s", "PORT", "RESULT", "TIME",
                      "CRC-32", "STATUS");
        console.Info(header);
    }
    for (auto& m : members) {
        if (!m->Out.isEmpty()) forward_json(*m, m->Out);
        worst = std::max(worst, m->Exit);
        const std::string crc = m->Result.value("crc32").toString().toStdString();
        std::string detail = m->Result.value("status").toString().toStdString();
        if (detail.empty()) detail = m->Result.value("error").toString().toStdString();
        if (!m->Has_Result && detail.empty()) detail = "no result from the child process";
        QJsonObject line{{"event", "port_result"},   {"port", Q(m->Port)},
                         {"ok", m->Exit == Exit_Ok}, {"exit", m->Exit},
                         {"time_s", m->Seconds},     {"crc32", Q(crc)},
                         {"status", Q(detail)}};
        if (m->Result.contains("mismatch")) line["mismatch"] = m->Result.value("mismatch");
        console.Event(line);
        ports.append(line);
        char text[400];
        std::snprintf(text, sizeof text, "%-24s %-7s %6.1f s  %-8s  %s", m->Port.c_str(),
                      m->Exit == Exit_Ok ? "OK" : ("FAIL " + std::to_string(m->Exit)).c_str(),
                      m->Seconds, crc.empty() ? "-" : crc.c_str(), detail.c_str());
        if (!console.Quiet())
            console.Info(text);
        else if (m->Exit != Exit_Ok && !console.Json())
            console.Trace(text);
    }
    if (worst != Exit_Ok && !console.Json())
        console.Error(job.Opt.Command + " failed on " +
                      std::to_string(std::count_if(members.begin(), members.end(),
                                                   [](const auto& m) { return m->Exit != 0; })) +
                      " of " + std::to_string(members.size()) + " boards");
    console.Event(QJsonObject{{"event", "result"},
                              {"command", Q(job.Opt.Command)},
                              {"ok", worst == Exit_Ok},
                              {"exit", worst},
                              {"ports", ports}});
    return worst;
}

bool Is_Terminal(std::FILE* stream) {
    return ORVANE_ISATTY(ORVANE_FILENO(stream)) != 0;
}

} // namespace

int Run_Cli(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i)
        args.emplace_back(argv[i]);
    QCoreApplication qapp(argc, argv);
    QCoreApplication::setApplicationName("orvane-cli");

    Parse_Outcome parsed = Parse_Arguments(args);
    // Whether the output is JSON is known even when the rest of the line is bad.
    const bool json = std::find(args.begin(), args.end(), "--json") != args.end();
    Console console(parsed.Ok ? parsed.Opt.Json : json, parsed.Ok && parsed.Opt.Quiet,
                    Is_Terminal(stderr));
    auto refuse = [&](int code, const std::string& command, const std::string& error,
                      bool usage = false) {
        console.Error(error);
        if (usage && !console.Json()) std::fputs("Try 'orvane-cli --help'.\n", stderr);
        console.Event(QJsonObject{{"event", "result"},
                                  {"command", Q(command)},
                                  {"ok", false},
                                  {"exit", code},
                                  {"error", Q(error)}});
        return code;
    };
    if (!parsed.Ok) return refuse(Exit_Bad_Input, "", parsed.Error, true);
    if (parsed.Opt.Help) {
        const std::string& topic = parsed.Opt.Help_Topic;
        std::fputs((topic.empty() ? Help_Text() : Command_Help(topic)).c_str(), stdout);
        return Exit_Ok;
    }
    if (parsed.Opt.Version) {
        std::fputs(Version_Text().c_str(), stdout);
        return Exit_Ok;
    }

    Job job;
    job.Opt = parsed.Opt;
    const Outcome prepared = Prepare(job);
    if (prepared.Code != Exit_Ok) return refuse(prepared.Code, job.Opt.Command, prepared.Error);

    Install_Interrupt_Handler();
    if (job.Opt.Command == "produce") {
        Produce_Setup setup{job.Opt,
                            job.Chip,
                            job.Chip_Index,
                            job.Steps,
                            job.Ports,
                            std::move(job.Image),
                            job.Parsed.Code_End};
        return Run_Produce(setup, console);
    }
    if (job.Ports.size() > 1) return Run_Gang(job, console);
    Single_Run run(job, console);
    return run.Run();
}

} // namespace orvane::cli
