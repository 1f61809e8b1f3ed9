#include "production/board_loop.h"

#include "base/catalogue.h"
#include "base/image_sums.h"
#include "base/serial_port.h"
#include "operations/chip.h"
#include "operations/chip_select.h"
#include "operations/port_select.h"

#include <algorithm>

namespace orvane::production {

Board_Presenter::Board_Presenter(Station& station, std::string port, bool show_status)
    : Station_(station), Port_(std::move(port)), Show_Status_(show_status) {}

void Board_Presenter::Set_Activity_Status(const std::string& text) {
    Memory_Presenter::Set_Activity_Status(text);
    if (Show_Status_ && !Quiet) Station_.Board_Text(Port_, text);
}

void Board_Presenter::Show_Message(const std::string& text) {
    Last_Message = text;
    if (!Quiet) Station_.Board_Text(Port_, text);
}

void Board_Presenter::Show_Alert(Alert_Kind kind) {
    if (!Quiet) Station_.Board_Text(Port_, Alert_Text(kind));
}

Board_Loop::Board_Loop(App& app, Board_Presenter& ui, Station& station, const Plan& plan,
                       std::string name, int slot)
    : App_(app), Ui_(ui), Station_(station), Plan_(plan), Name_(std::move(name)), Slot_(slot) {}

bool Board_Loop::Port_Lost() const {
    return App_.State.Com_Port == 0 || !App_.Port.Is_Open();
}

// As choosing the COM item in the window: open (what the line still holds is
// thrown away), then "90".
bool Board_Loop::Open_Board() {
    Ui_.Quiet = true;
    const bool opened = Open_Port(App_, Port_Settings, Slot_);
    if (opened) Check_Programmer(App_);
    Ui_.Quiet = false;
    if (!opened) {
        std::string reason = Ui_.Last_Message;
        std::replace(reason.begin(), reason.end(), '\n', ' ');
        const std::string words = Port_Failure_Words(App_.State.Open_Failed);
        Station_.Board_Lost(Name_, !words.empty() ? Name_ + " is " + words
                                                  : Name_ + " won't open" +
                                                        (reason.empty() ? "" : ": " + reason));
        return false;
    }
    if (App_.State.Reply != Board_Identity) {
        Station_.Board_Lost(Name_, "no programmer board answers on " + Name_);
        return false;
    }
    return true;
}

void Board_Loop::Pause_Until(std::int64_t since, int ms) {
    const std::int64_t deadline = since + ms;
    while (Ui_.Now_Ms() < deadline && !Station_.Finished()) {
        Ui_.Wake_At(std::min(deadline, Ui_.Now_Ms() + 100));
        Ui_.Pump_Events();
    }
}

Board_Loop::Socket Board_Loop::Check_Socket(std::string& id) {
    Ui_.Quiet = true;
    const Chip_Outcome outcome = Run_Operation(App_, Mode::Detect_ID, Job_);
    Ui_.Quiet = false;
    if (Port_Lost()) return Socket::Lost;
    // The part of the signature the catalogue compares: the chip's own when
    // it passed, else what the socket answered.
    const std::size_t length = Job_.Chip ? static_cast<std::size_t>(Job_.Chip->Id_Length) : 6;
    if (outcome.Ok()) {
        id = Job_.Device_ID.substr(0, length);
        return Socket::Chip;
    }
    id = outcome.Signature.substr(0, length);
    return Socket::Other;
}

Board_Loop::Socket Board_Loop::Wait_For_Chip(std::string& signature) {
    std::optional<std::pair<Socket_Holds, std::string>> reported;
    while (!Station_.Finished()) {
        const std::int64_t started = Ui_.Now_Ms();
        std::string id;
        const Socket socket = Check_Socket(id);
        if (socket != Socket::Other) {
            signature = id;
            return socket;
        }
        // An empty socket reads all FF; say once what the socket holds.
        std::pair<Socket_Holds, std::string> seen{Socket_Holds::Nothing, {}};
        if (id.empty())
            seen.first = Socket_Holds::No_Answer;
        else if (id.find_first_not_of("Ff") != std::string::npos)
            seen = {Socket_Holds::Other_Chip, id};
        if (reported != seen) {
            Station_.Waiting_For_Chip(Name_, Plan_.Chip, seen.first, seen.second);
            reported = seen;
        }
        Pause_Until(started, Poll_Ms);
    }
    return Socket::Ended;
}

void Board_Loop::Wait_For_Removal() {
    while (!Station_.Finished()) {
        const std::int64_t started = Ui_.Now_Ms();
        std::string id;
        if (Check_Socket(id) != Socket::Chip) return;
        Pause_Until(started, Poll_Ms);
    }
}

// Runs the steps in order, stopping at the first that fails. The unit's image
// goes in with its first step; the serial number goes into it just before the
// program step, which puts it in again.
void Board_Loop::Run_Steps(Unit_Run& unit) {
    const char* last_step = nullptr;
    for (const Step_Info& step : Steps) {
        if (!Plan_.Steps.Has(step.Which)) continue;
        if (Station_.Stop_Requested()) {
            unit.Stopped = "stopped by " + Station_.Stop_Name();
            if (last_step) unit.Stopped += " after the " + std::string(last_step) + " step";
            return;
        }
        Chip_Job job = Job_;
        if (!last_step) job.Image = &unit.Image;
        if (step.Which == Step::Program && Station_.Has_Serials()) {
            std::uint64_t number = 0;
            if (!Station_.Take_Serial(Name_, number)) {
                unit.Stopped = "stopped: no serial number for this unit";
                return;
            }
            unit.Serial = number;
            Patch_Serial(unit.Image, Station_.Field(), number);
            job.Image = &unit.Image;
        }
        job.Image_End = unit.End;
        unit.Steps += (unit.Steps.empty() ? "" : ",") + std::string(step.Name);
        last_step = step.Name;
        const Chip_Outcome outcome = Run_Operation(App_, step.Runs, job);
        unit.Result = outcome.Result;
        if (outcome.Ok()) continue;
        const Mode mode = step.Runs;
        if ((mode == Mode::Verify || mode == Mode::Blank || mode == Mode::Program) &&
            outcome.Address >= 0)
            unit.Fail_Address = Hex_Address(outcome.Address);
        return;
    }
}

bool Board_Loop::Run_Unit(const std::string& signature) {
    const auto& s = App_.State;
    const std::int64_t started = Ui_.Now_Ms();
    Unit_Run unit;
    unit.Image = Plan_.Image;
    unit.End = Plan_.Image_End;
    if (Station_.Has_Serials()) {
        const Serial_Field& field = Station_.Field();
        unit.End = std::max(unit.End, field.Address + field.Length - 1);
    }
    Run_Steps(unit);

    const bool lost = Port_Lost();
    if (unit.Steps.empty() && !unit.Stopped.empty()) {
        // Nothing was done to the chip: no unit.
        Station_.Release_Unit();
        return true;
    }
    Unit_Record record;
    record.Port = Name_;
    record.Signature = signature;
    record.Fail_Address = unit.Fail_Address;
    record.Steps = unit.Steps;
    record.Crc32 = Hex32(Compute_Sums(s.Code_Buffer, s.Device_Top).Crc32);
    record.Seconds = static_cast<double>(Ui_.Now_Ms() - started) / 1000.0;
    record.Status = Ui_.Activity_Status;
    if (lost) {
        record.Result = Unit_Result::Fail;
        record.Status = "the port closed during the unit (cable pulled or board gone)";
    } else if (unit.Result != Op_Result::Ok) {
        record.Result = Unit_Result::Fail;
    } else if (!unit.Stopped.empty()) {
        record.Result = Unit_Result::Stopped;
        record.Status = unit.Stopped;
    } else {
        record.Result = Unit_Result::Pass;
    }
    Station_.Finish_Unit(record, unit.Serial);
    if (lost) Station_.Board_Lost(Name_, Name_ + ": the port closed during the unit");
    return !lost;
}

void Board_Loop::Run() {
    const Device_Record* chip = Find_Device(Plan_.Chip);
    Apply_Chip(App_, chip);
    Job_ = Job_For(chip);
    // The image goes in with each unit; the file is not read again.
    Job_.File_Name = Plan_.Image_File;
    const int level = Plan_.Lock_Level;
    Job_.Lock = Lock_Level_Bits(level >= 1 && level <= 3 ? level : 0);
    if (!Open_Board()) return;
    Station_.Board_Ready(Name_);

    while (true) {
        const auto claim = Station_.Claim_Unit();
        if (claim == Station::Claim::Done) return;
        if (claim == Station::Claim::Wait) {
            Pause_Until(Ui_.Now_Ms(), Poll_Ms);
            continue;
        }
        std::string signature;
        const Socket socket = Wait_For_Chip(signature);
        if (socket != Socket::Chip || Station_.Stop_Requested()) {
            Station_.Release_Unit();
            if (socket == Socket::Lost) Station_.Board_Lost(Name_, Name_ + ": the port closed");
            return;
        }
        if (!Run_Unit(signature)) return;
        Wait_For_Removal();
        if (Port_Lost()) {
            Station_.Board_Lost(Name_, Name_ + ": the port closed");
            return;
        }
    }
}

} // namespace orvane::production
