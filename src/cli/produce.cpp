#include "cli/produce.h"

#include "base/atomic_file.h"
#include "base/binary_image.h"
#include "base/catalogue.h"
#include "cli/board_link.h"
#include "cli/cli_support.h"
#include "cli/serial_numbers.h"
#include "cli/unit_log.h"
#include "operations/channel.h"
#include "operations/chip.h"
#include "operations/code_edit.h"
#include "operations/image_file.h"
#include "operations/port_select.h"
#include "qtport/qt_events.h"
#include "qtport/qt_serial_port.h"
#include "state/memory_presenter.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonObject>
#include <QLockFile>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace orvane::cli {

namespace {

constexpr const char* Default_Log = "orvane-units.csv";
constexpr int Poll_Ms = 500;

// Now, in ISO 8601 with the offset from UTC ("2026-05-04T09:15:02+02:00").
std::string Iso_Now() {
    const QDateTime local = QDateTime::currentDateTime();
    const int offset = local.offsetFromUtc();
    const QDateTime fixed = local.toOffsetFromUtc(offset);
    QString text = fixed.toString("yyyy-MM-ddTHH:mm:ss");
    const int minutes = (offset < 0 ? -offset : offset) / 60;
    text += QString::asprintf("%c%02d:%02d", offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
    return text.toStdString();
}

// Writes the serial-number state whole or not at all, and makes sure it is on
// the disk before a chip gets the number it hands out (a power cut right after
// must not bring back the old state).
bool Store_State(const std::string& path, const Serial_State& state, std::string& error) {
    std::string reason;
    if (!Write_File_Atomically(path, Format_Serial_State(state), reason)) {
        error = path + ": " + reason;
        return false;
    }
#ifndef _WIN32
    const QFileInfo info(QString::fromStdString(path));
    for (const std::string& synced : {path, info.absolutePath().toStdString()}) {
        const int fd = ::open(synced.c_str(), O_RDONLY | O_CLOEXEC);
        const bool ok = fd >= 0 && ::fsync(fd) == 0;
        if (fd >= 0) ::close(fd);
        if (!ok) {
            error = synced + ": can't be synced to the disk";
            return false;
        }
    }
#endif
    return true;
}

// The steps of one unit, in running order, with the names the log uses.
struct Step {
    const char* Name;
    Mode Which;
};
std::vector<Step> Unit_Steps(const Auto_Steps& s) {
    std::vector<Step> steps;
    if (s.Detect) steps.push_back({"detect", Mode::Detect_ID});
    if (s.Erase) steps.push_back({"erase", Mode::Erase});
    if (s.Blank) steps.push_back({"blank", Mode::Blank});
    if (s.Program) steps.push_back({"program", Mode::Program});
    if (s.Verify) steps.push_back({"verify", Mode::Verify});
    if (s.Lock) steps.push_back({"lock", Mode::Lock});
    return steps;
}

std::string Port_Name(const Port_Spec& port) {
    return port.Type == Port_Spec::Slot ? "COM-" + std::to_string(port.Number) : port.Text;
}

// Everything the boards share: the serial numbers, the log, the counts and the
// console. Every member is used under the lock.
class Production {
  public:
    Production(Console& console, long count) : Console_(console), Count_(count) {}

    enum class Claim { Go, Wait, Done };

    // A board may start on a unit while fewer units have passed or are under
    // way than --count asks for.
    Claim Claim_Unit() {
        std::lock_guard lock(Mutex_);
        if (Finished_Locked()) return Claim::Done;
        if (Count_ > 0 && Passed_ + Running_ >= Count_) return Claim::Wait;
        ++Running_;
        return Claim::Go;
    }
    void Release_Unit() {
        std::lock_guard lock(Mutex_);
        --Running_;
    }
    bool Finished() {
        std::lock_guard lock(Mutex_);
        return Finished_Locked();
    }

    bool Has_Serials() const { return Pool_.has_value(); }
    const Serial_Field& Field() const { return Field_; }
    bool Take_Serial(const std::string& port, std::uint64_t& number) {
        std::lock_guard lock(Mutex_);
        std::string error;
        if (Pool_->Take(port, number, error)) return true;
        Fail_Locked(Exit_Bad_Input, error);
        return false;
    }

    // Logs and prints one unit, and settles its serial number: a passed unit
    // uses it up, any other hands it back.
    void Finish_Unit(Unit_Record record, std::optional<std::uint64_t> serial) {
        std::lock_guard lock(Mutex_);
        const bool passed = record.Result == "PASS";
        if (serial) {
            std::string error;
            if (!(passed ? Pool_->Passed(*serial, error) : Pool_->Failed(*serial, error)))
                Fail_Locked(Exit_Bad_Input, "serial number state: " + error);
            record.Serial = std::to_string(*serial);
        }
        Write_Locked(record, passed, serial.has_value());
        if (passed)
            ++Passed_;
        else if (record.Result == "FAIL")
            ++Failed_;
        else
            ++Stopped_;
        if (record.Result != "ABORTED") Seconds_ += record.Seconds;
        --Running_;
    }

    // A unit a crashed run left behind, found at start.
    void Log_Aborted(const Serial_State::Pending_Unit& unit) {
        std::lock_guard lock(Mutex_);
        Unit_Record record;
        record.Port = unit.Port;
        record.Serial = std::to_string(unit.Number);
        record.Result = "ABORTED";
        record.Status = "the last run ended during this unit; its number is not used again";
        Console_.Error("serial " + record.Serial + " was in a unit on " + unit.Port +
                       " when the last run ended: it is not handed out again");
        Write_Locked(record, false, true);
    }

    void Say(const std::string& text) {
        std::lock_guard lock(Mutex_);
        Console_.Info(text);
        Console_.Event(QJsonObject{{"event", "status"}, {"text", QString::fromStdString(text)}});
    }
    void Trace(const std::string& text) {
        std::lock_guard lock(Mutex_);
        Console_.Trace(text);
    }
    void Board_Lost(const std::string& text) {
        std::lock_guard lock(Mutex_);
        Console_.Error(text);
        Exit_ = std::max(Exit_, static_cast<int>(Exit_No_Board));
    }
    void Fail(int code, const std::string& text) {
        std::lock_guard lock(Mutex_);
        Fail_Locked(code, text);
    }

    bool Open(const std::string& log_path, long units, std::string& error) {
        Log_ = std::fopen(log_path.c_str(), "ab");
        if (Log_ == nullptr) {
            error = log_path + ": can't be written";
            return false;
        }
        Log_Path_ = log_path;
        Units_ = units;
        return true;
    }
    void Use_Serials(Serial_Pool pool, const Serial_Field& field) {
        Pool_.emplace(std::move(pool));
        Field_ = field;
    }
    bool Write_Raw(const std::string& text) {
        std::lock_guard lock(Mutex_);
        return Put_Locked(text);
    }
    ~Production() {
        if (Log_ != nullptr) std::fclose(Log_);
    }

    int Summary() {
        std::lock_guard lock(Mutex_);
        const long units = Passed_ + Failed_ + Stopped_;
        const double yield =
            Passed_ + Failed_ > 0 ? 100.0 * double(Passed_) / double(Passed_ + Failed_) : 0.0;
        const double mean = units > 0 ? Seconds_ / double(units) : 0.0;
        char text[200];
        std::snprintf(text, sizeof text,
                      "%ld units: %ld passed, %ld failed%s, yield %.1f %%, mean %.2f s per unit",
                      units, Passed_, Failed_,
                      Stopped_ ? (", " + std::to_string(Stopped_) + " stopped").c_str() : "", yield,
                      mean);
        Console_.Info(text);
        int code = Exit_;
        if (code == Exit_Ok && Interrupted() && !(Count_ > 0 && Passed_ >= Count_))
            code = Exit_Interrupted;
        Console_.Event(QJsonObject{{"event", "result"},
                                   {"command", "produce"},
                                   {"ok", code == Exit_Ok},
                                   {"exit", code},
                                   {"units", static_cast<double>(units)},
                                   {"passed", static_cast<double>(Passed_)},
                                   {"failed", static_cast<double>(Failed_)},
                                   {"stopped", static_cast<double>(Stopped_)},
                                   {"yield", yield},
                                   {"mean_s", mean}});
        return code;
    }

  private:
    bool Finished_Locked() const {
        return Stopping_ || Interrupted() || (Count_ > 0 && Passed_ >= Count_);
    }
    void Fail_Locked(int code, const std::string& text) {
        Console_.Error(text);
        Exit_ = std::max(Exit_, code);
        Stopping_ = true;
    }
    bool Put_Locked(const std::string& text) {
        bool ok =
            std::fwrite(text.data(), 1, text.size(), Log_) == text.size() && std::fflush(Log_) == 0;
#ifndef _WIN32
        ok = ok && ::fsync(::fileno(Log_)) == 0;
#endif
        return ok;
    }
    void Write_Locked(Unit_Record& record, bool passed, bool has_serial) {
        record.Unit = ++Units_;
        if (record.Time.empty()) record.Time = Iso_Now();
        if (!Put_Locked(Format_Unit_Line(record) + "\r\n"))
            Fail_Locked(Exit_Bad_Input, Log_Path_ + ": the unit could not be logged; stopping");
        if (Console_.Json()) {
            QJsonObject event{{"event", "unit"}};
            const auto values = Unit_Values(record);
            const auto& columns = Unit_Log_Columns();
            for (std::size_t i = 0; i < columns.size(); ++i)
                event[QString::fromStdString(columns[i])] = QString::fromStdString(values[i]);
            event["unit"] = static_cast<double>(record.Unit);
            event["seconds"] = Round_Seconds(record.Seconds); // as the log has it
            Console_.Event(event);
            return;
        }
        std::string line =
            "[" + record.Port + "] unit " + std::to_string(record.Unit) + ": " + record.Result;
        if (!record.Fail_Address.empty()) line += " at " + record.Fail_Address;
        if (!passed && !record.Status.empty()) line += " (" + record.Status + ")";
        if (has_serial) line += "  serial " + record.Serial + (passed ? "" : " (not used)");
        if (!record.Signature.empty()) line += "  " + record.Signature;
        if (!record.Crc32.empty()) line += "  CRC-32 " + record.Crc32;
        if (record.Result != "ABORTED") line += "  " + Format_Seconds(record.Seconds) + " s";
        Console_.Info(line);
    }

    std::mutex Mutex_;
    Console& Console_;
    long Count_;
    long Passed_ = 0, Failed_ = 0, Stopped_ = 0, Running_ = 0;
    double Seconds_ = 0;
    int Exit_ = Exit_Ok;
    bool Stopping_ = false;
    std::FILE* Log_ = nullptr;
    std::string Log_Path_;
    long Units_ = 0;
    std::optional<Serial_Pool> Pool_;
    Serial_Field Field_;
};

// The presenter of one board: it keeps the widget values and runs that board's
// events. Status texts go out only with --verbose; a Ctrl-C does not cut the
// running step short (the step ends, then the unit stops).
class Board_Presenter : public Qt_Event_Presenter<Memory_Presenter> {
  public:
    Board_Presenter(Qt_Event_Platform& platform, std::function<void(const std::string&)> say)
        : Qt_Event_Presenter(platform), Say_(std::move(say)) {}

    void Set_Activity_Status(const std::string& text) override {
        Memory_Presenter::Set_Activity_Status(text);
        if (Show_Status && !Quiet) Say_(text);
    }
    void Show_Message(const std::string& text) override {
        Last_Message = text;
        if (!Quiet) Say_(text);
    }
    void Show_Alert(Alert_Kind kind) override {
        if (!Quiet) Say_(Alert_Text(kind));
    }
    bool Quiet = false;
    bool Show_Status = false;
    std::string Last_Message;

  private:
    std::function<void(const std::string&)> Say_;
};

// One board's loop, on a thread of its own: wait for the chip, run the steps,
// log the unit, wait until the chip is taken out, start over.
class Board_Run {
  public:
    Board_Run(const Produce_Setup& setup, const Port_Spec& port, Production& production)
        : Setup_(setup), Port_(port), Name_(Port_Name(port)), Production_(production),
          Logging_(
              Qport_,
              [this](const std::string& line) { Production_.Trace("[" + Name_ + "] " + line); }),
          Ui_(Platform_,
              [this](const std::string& text) { Production_.Say("[" + Name_ + "] " + text); }),
          App_(Ui_, setup.Opt.Verbose ? static_cast<Serial_Port&>(Logging_) : Qport_) {
        Ui_.Show_Status = setup.Opt.Verbose;
        Connect_Board(App_, Qport_, Platform_, setup.Opt.Com_Maps);
    }
    ~Board_Run() {
        if (App_.Port.Is_Open()) App_.Port.Close();
    }

    void Run();

  private:
    enum class Socket { Chip, Other, Ended, Lost };
    bool Open_Board();
    bool Port_Lost() const { return App_.State.Com_Port == 0 || !App_.Port.Is_Open(); }
    // One signature check as the DETECT_ID operation; what it read goes to `id`.
    Socket Check_Socket(std::string& id);
    Socket Wait_For_Chip(std::string& signature);
    void Wait_For_Removal();
    // Waits until `ms` after `since`, or until the run is ending.
    void Pause_Until(std::int64_t since, int ms);
    // What the steps of one unit did.
    struct Unit_Run {
        int End = 0; // the image's end, with the serial number's field
        std::string Steps, Fail_Address;
        Op_Result Result = Op_Result::Ok;
        std::string Stopped; // why the unit ended before its last step
        std::optional<std::uint64_t> Serial;
    };
    void Run_Steps(Unit_Run& unit);
    // Runs one unit; false when the board was lost.
    bool Run_Unit(const std::string& signature);

    const Produce_Setup& Setup_;
    const Port_Spec& Port_;
    const std::string Name_;
    Production& Production_;
    Qt_Event_Platform Platform_;
    Qt_Serial_Port Qport_;
    Logging_Port Logging_;
    Board_Presenter Ui_;
    App App_;
    std::string Wanted_; // the chip's name, for people
};

bool Board_Run::Open_Board() {
    int slot = Port_.Number;
    if (Port_.Type == Port_Spec::Path) {
        if (!QFileInfo::exists(QString::fromStdString(Port_.Text))) {
            Production_.Board_Lost(Port_.Text + ": no such device");
            return false;
        }
        slot = Slot_For_Path(Qport_, Port_.Text);
        Qport_.Map_Slot(slot, Port_.Text); // kept even when detection found it
    }
    // As choosing the COM item in the window: open, then "90". Before the
    // "90", whatever the line still holds is read and thrown away: the answer
    // to a command of a run that was killed halfway through an exchange
    // would otherwise pass for the answer to it.
    Ui_.Quiet = true;
    const bool opened = Open_Port(App_, Port_Settings, slot);
    if (opened) {
        Pause_Until(Ui_.Now_Ms(), 200);
        App_.State.Rx_Text.clear();
        App_.State.Reply.clear();
        Check_Programmer(App_);
    }
    Ui_.Quiet = false;
    if (!opened) {
        std::string reason = Ui_.Last_Message;
        std::replace(reason.begin(), reason.end(), '\n', ' ');
        Production_.Board_Lost(Name_ + " won't open" + (reason.empty() ? "" : ": " + reason));
        return false;
    }
    if (App_.State.Reply != Board_Identity) {
        Production_.Board_Lost("no programmer board answers on " + Name_);
        return false;
    }
    return true;
}

void Board_Run::Pause_Until(std::int64_t since, int ms) {
    const std::int64_t deadline = since + ms;
    while (Ui_.Now_Ms() < deadline && !Production_.Finished()) {
        Ui_.Wake_At(std::min(deadline, Ui_.Now_Ms() + 100));
        Ui_.Pump_Events();
    }
}

Board_Run::Socket Board_Run::Check_Socket(std::string& id) {
    Ui_.Quiet = true;
    const Op_Result result = Run_Operation(App_, Mode::Detect_ID);
    Ui_.Quiet = false;
    if (Port_Lost()) return Socket::Lost;
    const std::string& status = Ui_.Activity_Status;
    if (result == Op_Result::Ok) {
        id = status.substr(status.find('=') + 2);
        return Socket::Chip;
    }
    const auto open = status.find('[');
    id = open == std::string::npos ? "" : status.substr(open + 1, status.size() - open - 2);
    return Socket::Other;
}

Board_Run::Socket Board_Run::Wait_For_Chip(std::string& signature) {
    std::optional<std::string> reported;
    while (!Production_.Finished()) {
        const std::int64_t started = Ui_.Now_Ms();
        std::string id;
        const Socket socket = Check_Socket(id);
        if (socket != Socket::Other) {
            signature = id;
            return socket;
        }
        // An empty socket reads all FF; say once what the socket holds.
        std::string seen;
        if (id.empty())
            seen = " (the board does not answer)";
        else if (id.find_first_not_of("Ff") != std::string::npos)
            seen = " (the socket holds a chip that answers " + id + ")";
        if (reported != seen) {
            Production_.Say("waiting for an " + Wanted_ + " on " + Name_ + seen);
            reported = seen;
        }
        Pause_Until(started, Poll_Ms);
    }
    return Socket::Ended;
}

void Board_Run::Wait_For_Removal() {
    while (!Production_.Finished()) {
        const std::int64_t started = Ui_.Now_Ms();
        std::string id;
        if (Check_Socket(id) != Socket::Chip) return;
        Pause_Until(started, Poll_Ms);
    }
}

// Runs the steps in order, stopping at the first that fails. The serial
// number goes into the image just before the program step.
void Board_Run::Run_Steps(Unit_Run& unit) {
    auto& s = App_.State;
    const Serial_Field& field = Production_.Field();
    const char* last_step = nullptr;
    for (const Step& step : Unit_Steps(Setup_.Steps)) {
        if (Interrupted()) {
            unit.Stopped = last_step
                               ? "stopped by Ctrl-C after the " + std::string(last_step) + " step"
                               : "stopped by Ctrl-C";
            return;
        }
        if (step.Which == Mode::Program && Production_.Has_Serials()) {
            std::uint64_t number = 0;
            if (!Production_.Take_Serial(Name_, number)) {
                unit.Stopped = "stopped: no serial number for this unit";
                return;
            }
            unit.Serial = number;
            Cell_Buffer image = Setup_.Image;
            Patch_Serial(image, field, number);
            Replace_Code(App_, image, unit.End);
        }
        unit.Steps += (unit.Steps.empty() ? "" : ",") + std::string(step.Name);
        last_step = step.Name;
        unit.Result = Run_Operation(App_, step.Which);
        if (unit.Result == Op_Result::Ok) continue;
        const Mode mode = step.Which;
        if (mode == Mode::Verify && s.Verify_Fail.Address >= 0)
            unit.Fail_Address = Hex_Address(s.Verify_Fail.Address);
        else if (mode == Mode::Verify || mode == Mode::Blank || mode == Mode::Program)
            unit.Fail_Address = Hex_Address(s.Address);
        return;
    }
}

bool Board_Run::Run_Unit(const std::string& signature) {
    auto& s = App_.State;
    QElapsedTimer clock;
    clock.start();
    const Serial_Field& field = Production_.Field();
    Unit_Run unit;
    unit.End = Setup_.Image_End;
    if (Production_.Has_Serials()) unit.End = std::max(unit.End, field.Address + field.Length - 1);
    Replace_Code(App_, Setup_.Image, unit.End);
    Run_Steps(unit);

    const bool lost = Port_Lost();
    Unit_Record record;
    record.Port = Name_;
    record.Signature = signature;
    record.Fail_Address = unit.Fail_Address;
    record.Steps = unit.Steps;
    record.Crc32 = Hex32(Compute_Sums(s.Code_Buffer, s.Device_Top).Crc32);
    record.Seconds = static_cast<double>(clock.elapsed()) / 1000.0;
    record.Status = Ui_.Activity_Status;
    if (lost) {
        record.Result = "FAIL";
        record.Status = "the port closed during the unit (cable pulled or board gone)";
    } else if (unit.Result != Op_Result::Ok) {
        record.Result = "FAIL";
    } else if (!unit.Stopped.empty()) {
        record.Result = "STOPPED";
        record.Status = unit.Stopped;
    } else {
        record.Result = "PASS";
    }
    if (unit.Steps.empty() && !unit.Stopped.empty()) {
        // Nothing was done to the chip: no unit.
        Production_.Release_Unit();
        return true;
    }
    Production_.Finish_Unit(record, unit.Serial);
    if (lost) Production_.Board_Lost(Name_ + ": the port closed during the unit");
    return !lost;
}

void Board_Run::Run() {
    Platform_.Start_Tick();
    Select_Chip(App_, Setup_.Chip_Index);
    Wanted_ = Setup_.Chip;
    // The image is set before each unit; the file is not read again.
    Ui_.Set_File_Name(Setup_.Opt.Arguments[0]);
    Ui_.Set_Auto_Reload(false);
    Tick_Lock_Level(App_, Setup_.Opt.Lock_Level);
    if (!Open_Board()) return;
    Production_.Say("board ready on " + Name_);

    while (true) {
        const auto claim = Production_.Claim_Unit();
        if (claim == Production::Claim::Done) return;
        if (claim == Production::Claim::Wait) {
            Pause_Until(Ui_.Now_Ms(), Poll_Ms);
            continue;
        }
        std::string signature;
        const Socket socket = Wait_For_Chip(signature);
        if (socket != Socket::Chip || Interrupted()) {
            Production_.Release_Unit();
            if (socket == Socket::Lost) Production_.Board_Lost(Name_ + ": the port closed");
            return;
        }
        if (!Run_Unit(signature)) return;
        Wait_For_Removal();
        if (Port_Lost()) {
            Production_.Board_Lost(Name_ + ": the port closed");
            return;
        }
    }
}

// The log file: its header, and how many units it holds already. False with a
// reason when it is not a unit log.
bool Check_Log(const std::string& path, long& units, bool& needs_header, bool& needs_newline,
               std::string& error) {
    units = 0;
    needs_header = true;
    needs_newline = false;
    const QFileInfo info(QString::fromStdString(path));
    if (info.isDir()) {
        error = path + ": is a folder";
        return false;
    }
    if (!info.absoluteDir().exists()) {
        error = path + ": the folder " + info.absolutePath().toStdString() + " does not exist";
        return false;
    }
    if (!info.exists()) return true;
    std::string text, reason;
    if (!Read_Whole_File(path, text, reason)) {
        error = path + ": can't be read: " + reason;
        return false;
    }
    if (text.empty()) return true;
    const auto first_end = text.find_first_of("\r\n");
    if (text.substr(0, first_end) != Unit_Log_Header()) {
        error = path + " is not a unit log of orvane-cli (its first line is not \"" +
                Unit_Log_Header() + "\"); give another --log";
        return false;
    }
    needs_header = false;
    needs_newline = text.back() != '\n';
    std::size_t at = first_end;
    while ((at = text.find('\n', at)) != std::string::npos) {
        ++at;
        if (at < text.size() && text[at] != '\r' && text[at] != '\n') ++units;
    }
    return true;
}

// The bytes the file itself fills under the field: every byte up to its end
// for a binary image, the data records' bytes for Intel HEX. Empty with a
// reason when the file can't be read.
std::vector<int> Taken_Under(const Produce_Setup& setup, const Serial_Field& field,
                             std::string& error) {
    const Options& o = setup.Opt;
    std::vector<int> taken;
    if (Image_Format_For(o, o.Arguments[0]) == Image_Format::Binary) {
        for (int at = field.Address;
             at <= field.Address + field.Length - 1 && at <= setup.Image_End; ++at)
            taken.push_back(at);
        return taken;
    }
    std::string text;
    if (!Read_Whole_File(o.Arguments[0], text)) {
        error = o.Arguments[0] + ": can't be read";
        return {};
    }
    return Hex_Data_At(text, field.Address, field.Length);
}

// --serial: the field, checked against the chip, the steps and the file.
std::string Check_Field(const Produce_Setup& setup, Serial_Field& field) {
    const Options& o = setup.Opt;
    const Device_Record* chip = Find_Device(setup.Chip);
    const int top = chip ? chip->Top : 0xFFFF;
    std::string error;
    if (!Parse_Serial_Field(o.Serial, field, error)) return error;
    const int last = field.Address + field.Length - 1;
    if (last > top)
        return "--serial: the bytes " + Hex_Address(field.Address) + "-" + Hex_Address(last) +
               " lie outside the " + setup.Chip + " (0x0000-" + Hex_Address(top).substr(2) + ")";
    if (!setup.Steps.Program) return "--serial needs the program step";
    const std::vector<int> taken = Taken_Under(setup, field, error);
    if (!error.empty()) return error;
    if (!taken.empty() && !o.Serial_Overwrite)
        return o.Arguments[0] + " has data at " + Hex_Address(taken.front()) +
               (taken.size() > 1 ? "-" + Hex_Address(taken.back()) : "") +
               ", where the serial number would go; choose another ADDR, or "
               "give --serial-overwrite to replace it";
    return {};
}

// The serial-number state beside the log: the numbers of the same field go
// on from it; a new field starts at its START.
std::string Load_State(const std::string& state_path, const Serial_Field& field,
                       std::optional<Serial_State>& state) {
    const std::string canonical = Format_Serial_Field(field);
    if (!QFileInfo::exists(QString::fromStdString(state_path))) {
        state = Serial_State{canonical, field.Start, {}, {}};
        return {};
    }
    Serial_State loaded;
    std::string text, error;
    if (!Read_Whole_File(state_path, text) || !Parse_Serial_State(text, loaded, error))
        return state_path + ": " + (error.empty() ? "can't be read" : error);
    if (loaded.Field != canonical)
        return state_path + " keeps the numbers of --serial " + loaded.Field + ", not " +
               canonical + "; give the same --serial, or another --log for a new series";
    state = loaded;
    return {};
}

// Opens the log for appending, with its header when it has none; a log cut
// short in a line gets its line ended first.
std::string Open_Log(Production& production, const std::string& log_path, long units,
                     bool needs_header, bool needs_newline) {
    std::string error;
    if (!production.Open(log_path, units, error)) return error;
    if ((needs_newline && !production.Write_Raw("\r\n")) ||
        (needs_header && !production.Write_Raw(Unit_Log_Header() + "\r\n")))
        return log_path + ": can't be written";
    return {};
}

// Hands the serial numbers to the production: the units a crashed run left
// behind are logged as aborted, and the run says where the numbers go on.
std::string Start_Serials(Production& production, Console& console, const Serial_Field& field,
                          const Serial_State& state, const std::string& state_path) {
    Serial_Pool pool(field, state, [state_path](const Serial_State& next, std::string& error) {
        return Store_State(state_path, next, error);
    });
    std::string error;
    bool ok = true;
    const auto retired = pool.Retire_Pending(error, ok);
    if (!ok) return error;
    for (const auto& unit : retired)
        production.Log_Aborted(unit);
    const Serial_State& now = pool.State();
    if (!now.Free.empty() || now.Next != field.Start)
        console.Info("serial numbers go on from " +
                     std::to_string(now.Free.empty()
                                        ? now.Next
                                        : *std::min_element(now.Free.begin(), now.Free.end())) +
                     " (" + state_path + ")");
    production.Use_Serials(std::move(pool), field);
    return {};
}

// Every board on a thread of its own, until the production ends.
void Run_Boards(const Produce_Setup& setup, Production& production) {
    std::vector<std::unique_ptr<QThread>> threads;
    for (const Port_Spec& port : setup.Ports) {
        threads.emplace_back(QThread::create([&setup, &port, &production] {
            Board_Run board(setup, port, production);
            board.Run();
        }));
        threads.back()->start();
    }
    for (auto& thread : threads)
        thread->wait();
}

} // namespace

int Run_Produce(const Produce_Setup& setup, Console& console) {
    const Options& o = setup.Opt;
    auto refuse = [&](const std::string& error) {
        return Refuse(console, Exit_Bad_Input, "produce", error);
    };
    // Everything is checked before any port opens.
    Serial_Field field;
    std::optional<Serial_State> state;
    const std::string log_path = o.Log.empty() ? Default_Log : o.Log;
    const std::string state_path = log_path + ".serial";
    if (!o.Serial.empty()) {
        std::string error = Check_Field(setup, field);
        if (error.empty()) error = Load_State(state_path, field, state);
        if (!error.empty()) return refuse(error);
    }
    long units = 0;
    bool needs_header = true, needs_newline = false;
    if (std::string error; !Check_Log(log_path, units, needs_header, needs_newline, error))
        return refuse(error);
    // Two runs on one log would hand out the same numbers: the second is
    // refused. A lock left by a run that was killed is taken over.
    QLockFile lock(QString::fromStdString(log_path + ".lock"));
    if (!lock.tryLock(0)) return refuse(log_path + " is in use by another orvane-cli produce run");

    Production production(console, o.Count);
    std::string error = Open_Log(production, log_path, units, needs_header, needs_newline);
    if (error.empty() && state)
        error = Start_Serials(production, console, field, *state, state_path);
    if (!error.empty()) return refuse(error);
    console.Info("Producing " + setup.Chip + " units from " + o.Arguments[0] + " on " +
                 std::to_string(setup.Ports.size()) +
                 (setup.Ports.size() == 1 ? " board" : " boards") + "; log: " + log_path +
                 (o.Count ? "; until " + std::to_string(o.Count) + " passed" : "; Ctrl-C ends"));
    Run_Boards(setup, production);
    return production.Summary();
}

} // namespace orvane::cli
