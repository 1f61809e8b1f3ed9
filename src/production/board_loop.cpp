#include "production/board_loop.h"

#include "base/board_commands.h"
#include "base/catalogue.h"
#include "base/hex_text.h"
#include "base/image_sums.h"
#include "base/serial_port.h"
#include "operations/channel.h"
#include "operations/chip.h"
#include "operations/chip_commands.h"
#include "operations/chip_select.h"
#include "operations/operation.h"
#include "operations/port_select.h"

#include <algorithm>
#include <map>
#include <vector>

namespace orvane::production {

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
    // The board waits on its port through its driver: it sleeps, and the
    // front end may ask for a stop in between, as after an exchange.
    Clock& clock = App_.Link->Time();
    while (Ui_.Now_Ms() < deadline && !Station_.Finished()) {
        const std::int64_t slice = std::min<std::int64_t>(deadline - Ui_.Now_Ms(), 100);
        clock.Sleep_Until(clock.Now_Ms() + slice);
        if (App_.After_Exchange) App_.After_Exchange();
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
    // An empty socket reads all FF; a reply cut short is not that.
    if (id.size() == length && id.find_first_not_of("Ff") == std::string::npos)
        return Socket::Empty;
    return Socket::Other;
}

Board_Loop::Socket Board_Loop::Wait_For_Chip(std::string& signature, bool& said) {
    said = false;
    std::optional<std::pair<Socket_Holds, std::string>> reported;
    while (!Station_.Finished()) {
        const std::int64_t started = Ui_.Now_Ms();
        std::string id;
        const Socket socket = Check_Socket(id);
        if (socket == Socket::Chip || socket == Socket::Lost) {
            signature = id;
            return socket;
        }
        // Say once what the socket holds.
        std::pair<Socket_Holds, std::string> seen{Socket_Holds::Nothing, {}};
        if (id.empty())
            seen.first = Socket_Holds::No_Answer;
        else if (id.find_first_not_of("Ff") != std::string::npos)
            seen = {Socket_Holds::Other_Chip, id};
        if (reported != seen) {
            Station_.Waiting_For_Chip(Name_, Plan_.Chip, seen.first, seen.second);
            reported = seen;
            said = true;
        }
        Pause_Until(started, Poll_Ms);
    }
    return Socket::Ended;
}

bool Board_Loop::In_Serial_Field(int address) const {
    if (!Station_.Has_Serials()) return false;
    const Serial_Field& field = Station_.Field();
    return address >= field.Address && address < field.Address + field.Length;
}

void Board_Loop::Find_First_Group() {
    First_Group_ = -1;
    for (int at = 0; at <= Plan_.Image_End && First_Group_ < 0; at += 8)
        for (int i = at; i < at + 8 && i < Cell_Buffer::Size; ++i)
            if (Plan_.Image[i].Wire_Text() != "FF" && !In_Serial_Field(i)) First_Group_ = at;
}

bool Board_Loop::Can_Look() const {
    return First_Group_ >= 0 || Station_.Has_Serials();
}

Board_Loop::Look Board_Loop::Look_At_Chip() {
    const bool serials = Station_.Has_Serials();
    const Serial_Field field = serials ? Station_.Field() : Serial_Field{};
    std::vector<int> groups;
    if (First_Group_ >= 0) groups.push_back(First_Group_);
    if (serials)
        for (int at = field.Address & ~7; at < field.Address + field.Length; at += 8)
            if (at != First_Group_) groups.push_back(at);
    std::sort(groups.begin(), groups.end());

    // Select code, "03", then for each group its address ("16HHHH", unless
    // the counter is there already) and "22"; "04".
    std::map<int, std::string> read;
    bool whole = true;
    {
        Operation operation(App_);
        if (operation.Refused()) return {};
        App_.State.Job = Job_;
        Ui_.Quiet = true;
        whole = Begin_Chip_Operation(App_);
        int counter = -1;
        for (const int at : groups) {
            if (!whole || Link_Down(App_)) break;
            if (at != counter && Send_Command(App_, board::Line(std::string(board::Set_Address) +
                                                                Word_To_Hex(at))) != board::Ok) {
                whole = false;
                break;
            }
            const std::string reply = Send_Command(App_, board::Line(board::Read_Group));
            counter = at + 8;
            whole = reply.size() == 16 && std::all_of(reply.begin(), reply.end(), Is_Hex_Digit);
            read[at] = reply;
        }
        if (App_.State.Com_Port != 0) Send_End_Command(App_);
    }
    Ui_.Quiet = false;
    if (Port_Lost()) return {Holds::Lost, {}};
    if (!whole || Link_Down(App_)) return {};

    const auto byte_at = [&](int address) {
        const std::string& group = read[address & ~7];
        return static_cast<std::uint8_t>(Hex_To_Byte(
            std::string_view(group).substr(static_cast<std::size_t>(address & 7) * 2, 2)));
    };
    bool blank = true, image = true;
    for (const auto& [at, group] : read)
        blank = blank && group.find_first_not_of("Ff") == std::string::npos;
    if (blank) return {Holds::Blank, {}};
    if (First_Group_ >= 0)
        for (int at = First_Group_; at < First_Group_ + 8; ++at)
            if (!In_Serial_Field(at) && byte_at(at) != Hex_To_Byte(Plan_.Image[at].Wire_Text()))
                image = false;
    if (!image) return {Holds::Other, {}};
    if (!serials) return {Holds::Image, {}};
    std::vector<std::uint8_t> bytes;
    for (int at = field.Address; at < field.Address + field.Length; ++at)
        bytes.push_back(byte_at(at));
    // An erased field holds no number: the run ended before it went in.
    Look look{Holds::Unpassed, {}};
    std::uint64_t number = 0;
    const bool erased = std::all_of(bytes.begin(), bytes.end(), [](auto b) { return b == 0xFF; });
    if (!erased && Decode_Serial(field, bytes, number)) look.Serial = number;
    if (look.Serial && Station_.Serial_Passed(number)) look.What = Holds::Passed;
    return look;
}

void Board_Loop::Wait_For_Removal(Done_Chip chip) {
    const bool look = chip.Passed && Can_Look();
    // The number of the passed chip the person was last told about.
    std::optional<std::uint64_t> said = chip.Serial;
    int empty = 0;      // polls in a row that found the socket empty
    int other = 0;      // looks in a row that found another chip than the one that passed
    bool doubt = false; // a poll since the chip last answered did not find it
    int silent = 0;     // polls in a row without any reply: said once, as the wait for a chip does
    while (!Station_.Finished()) {
        const std::int64_t started = Ui_.Now_Ms();
        std::string id;
        const Socket socket = Check_Socket(id);
        if (socket == Socket::Lost) return;
        if (socket != Socket::Chip) {
            // No reply, a garbled one or another signature proves nothing:
            // the count of empty polls starts again.
            empty = socket == Socket::Empty ? empty + 1 : 0;
            other = 0;
            doubt = true;
            silent = socket == Socket::Other && id.empty() ? silent + 1 : 0;
            if (silent == Removal_Polls)
                Station_.Waiting_For_Chip(Name_, Plan_.Chip, Socket_Holds::No_Answer, {});
            if (empty >= Removal_Polls) return;
            Pause_Until(started, Poll_Ms);
            continue;
        }
        empty = 0;
        silent = 0;
        bool same = true; // the chip that answered is taken for the one waited out
        if (look) {
            const Look seen = Look_At_Chip();
            if (seen.What == Holds::Lost) return;
            // Blank, something else or a chip not known good: not the chip
            // that passed, but one put in since the last check (once the
            // looks agree: a read through a bad contact gives FF too).
            if (seen.What == Holds::Blank || seen.What == Holds::Other ||
                seen.What == Holds::Unpassed) {
                if (++other >= Removal_Polls) return;
                same = false;
            } else {
                other = 0;
                if (seen.What == Holds::Unread) same = false;
                if (seen.What == Holds::Passed && seen.Serial != said) {
                    said = seen.Serial;
                    Say_Passed(*said);
                }
                if (said != chip.Serial) same = false;
            }
        }
        if (same && doubt && !chip.Said && chip.Unit) Say_Still(chip);
        if (same) doubt = false;
        Pause_Until(started, Poll_Ms);
    }
}

void Board_Loop::Say_Still(Done_Chip& chip) {
    chip.Said = true;
    if (Still_Said_ == chip.Unit) return; // once for each unit
    Still_Said_ = chip.Unit;
    Station_.Board_Text(Name_, std::string("still the chip that ") +
                                   (chip.Passed ? "passed" : "failed") + " as unit " +
                                   std::to_string(*chip.Unit) + ": take it out");
}

void Board_Loop::Say_Passed(std::uint64_t serial) {
    Station_.Board_Text(Name_, "the chip in the socket already passed as " +
                                   std::to_string(serial) + "; take it out");
}

// A chip that holds this image with the number of a unit that passed is done
// (it was in the socket when the run started, or was put back): it waits to
// be taken out, untouched. One with a number that never passed (a run ended
// between its verify and its log line) is not known good and is programmed
// again. Without serial numbers a chip holding the image right after this
// board's unit passed can't be told from that unit's chip: it is taken for it.
// A chip that could not be read is read again before anything is written.
bool Board_Loop::To_Be_Programmed() {
    const bool serials = Station_.Has_Serials();
    if (!serials && !(Last_Passed_ && Can_Look())) return true;
    const Look look = Look_At_Chip();
    const bool again = !serials && look.What == Holds::Image;
    if (look.What != Holds::Unread) Unread_Said_ = false;
    if (look.What == Holds::Lost || look.What == Holds::Passed || look.What == Holds::Unread ||
        again) {
        Station_.Release_Unit(); // no unit: another board may start one meanwhile
        if (look.What == Holds::Lost) return false;
        if (look.What == Holds::Unread) {
            if (!Unread_Said_)
                Station_.Board_Text(Name_, "the chip in the socket could not be read; it is read "
                                           "again before anything is written to it");
            Unread_Said_ = true;
            Pause_Until(Ui_.Now_Ms(), Poll_Ms);
            return false;
        }
        if (again) {
            Done_Chip chip{true, Last_Passed_, {}, false};
            Say_Still(chip);
            Wait_For_Removal(chip);
            return false;
        }
        Say_Passed(*look.Serial);
        Wait_For_Removal({true, {}, look.Serial, true});
        return false;
    }
    if (look.What == Holds::Unpassed)
        Station_.Board_Text(
            Name_, "the chip in the socket holds this image " +
                       (look.Serial
                            ? "with serial " + std::to_string(*look.Serial) + ", which never passed"
                            : std::string("with no serial number that passed")) +
                       ": it is not known good and is programmed again with the next number");
    return true;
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
        Station_.Step_Started(Name_, step.Name);
        if (step.Which == Step::Program) unit.Programmed = true;
        const Chip_Outcome outcome = Run_Operation(App_, step.Runs, job);
        unit.Result = outcome.Result;
        unit.Why = outcome.Why;
        // The verify reads the chip back up to the unit's end against the
        // unit's image, serial number and all.
        if (step.Which == Step::Verify && outcome.Ok()) unit.Read_Back = true;
        // A verify that found a difference: the chip does not hold the
        // unit's image.
        if (step.Which == Step::Verify && outcome.Result != Op_Result::Ok &&
            outcome.Why == Fail_Reason::Chip_Answered)
            unit.Differs = true;
        // A program that went through goes on to its verify step.
        if (outcome.Done()) continue;
        const Mode mode = step.Runs;
        if ((mode == Mode::Verify || mode == Mode::Blank || mode == Mode::Program) &&
            outcome.Address >= 0)
            unit.Fail_Address = Hex_Address(outcome.Address);
        return;
    }
}

Board_Loop::Unit_End Board_Loop::Run_Unit(const std::string& signature) {
    const std::int64_t started = Ui_.Now_Ms();
    Unit_Run unit;
    unit.Image = Plan_.Image;
    unit.End = Plan_.Image_End;
    if (Station_.Has_Serials()) {
        const Serial_Field& field = Station_.Field();
        unit.End = std::max(unit.End, field.Address + field.Length - 1);
    }
    Station_.Unit_Started(Name_, signature);
    Run_Steps(unit);

    // A board that went away under the unit (the port closed, or the board
    // stopped answering) says nothing of the chip: the unit is lost.
    const bool closed = Port_Lost();
    const bool silent =
        !closed && (unit.Why == Fail_Reason::No_Answer || unit.Why == Fail_Reason::Port_Lost);
    const bool lost = closed || silent;
    if (unit.Steps.empty() && !unit.Stopped.empty()) {
        // Nothing was done to the chip: no unit.
        Station_.Release_Unit();
        return {};
    }
    Unit_Record record;
    record.Port = Name_;
    record.Signature = signature;
    record.Fail_Address = lost ? std::string() : unit.Fail_Address;
    record.Steps = unit.Steps;
    // The chip's, as the verify read it back; none for a chip not read back.
    if (unit.Read_Back) record.Crc32 = Crc_Over(unit.Image, Plan_.Image_End);
    record.Seconds = static_cast<double>(Ui_.Now_Ms() - started) / 1000.0;
    record.Status = Ui_.Activity_Status;
    if (lost) {
        record.Result = Unit_Result::Lost;
        record.Status = closed ? "the port closed during the unit (cable pulled or board gone)"
                               : "the board stopped answering during the unit (cable pulled or "
                                 "board gone silent)";
    } else if (unit.Result != Op_Result::Ok) {
        record.Result = Unit_Result::Fail;
    } else if (!unit.Stopped.empty()) {
        record.Result = Unit_Result::Stopped;
        record.Status = unit.Stopped;
    } else if (unit.Programmed && !unit.Read_Back) {
        // Never a pass for a chip that was not read back (a plan without a
        // verify step is refused before any board starts).
        record.Result = Unit_Result::Fail;
        record.Status = "written, not read back: the job has no verify step";
    } else {
        record.Result = Unit_Result::Pass;
    }
    // The number is taken just before the program step; from its first write
    // on the chip may hold it, so it is handed back only when a verify found
    // the chip differing. A stop during or after the program step, a failed
    // program step or a failed later step keeps it spent.
    const bool not_in_chip = !lost && (!unit.Programmed || unit.Differs);
    const Unit_Record kept = Station_.Finish_Unit(record, unit.Serial, not_in_chip);
    if (lost)
        Station_.Board_Lost(Name_, Name_ + (closed ? ": the port closed during the unit"
                                                   : ": the board stopped answering during the "
                                                     "unit"));
    return {lost, {record.Result == Unit_Result::Pass, kept.Unit, unit.Serial, false}};
}

void Board_Loop::Run() {
    const Device_Record* chip = Find_Device(Plan_.Chip);
    Apply_Chip(App_, chip);
    Job_ = Job_For(chip);
    // The image goes in with each unit; the file is not read again.
    Job_.File_Name = Plan_.Image_File;
    const int level = Plan_.Lock_Level;
    Job_.Lock = Lock_Level_Bits(level >= 1 && level <= 3 ? level : 0);
    Find_First_Group();
    if (!Open_Board()) return;
    Station_.Board_Ready(Name_);

    // A unit is claimed only once the job's chip is in the socket: a board
    // with an empty socket or a wrong chip holds no unit the count could
    // give to a board that has its chip.
    bool count_said = false;
    while (true) {
        std::string signature;
        bool said = false;
        const Socket socket = Wait_For_Chip(signature, said);
        if (said) count_said = false;
        if (socket == Socket::Lost) Station_.Board_Lost(Name_, Name_ + ": the port closed");
        if (socket != Socket::Chip || Station_.Stop_Requested()) return;
        const auto claim = Station_.Claim_Unit();
        if (claim == Station::Claim::Done) return;
        if (claim == Station::Claim::Wait) {
            // Until a running unit fails (its unit comes free) or the count
            // has passed (the run ends); the socket is looked at meanwhile.
            if (!count_said) Station_.Waiting_For_Count(Name_);
            count_said = true;
            Pause_Until(Ui_.Now_Ms(), Poll_Ms);
            continue;
        }
        count_said = false;
        if (!To_Be_Programmed()) {
            if (Port_Lost()) {
                Station_.Board_Lost(Name_, Name_ + ": the port closed");
                return;
            }
            continue;
        }
        const Unit_End end = Run_Unit(signature);
        if (end.Lost) return;
        if (end.Chip.Unit) Last_Passed_ = end.Chip.Passed ? end.Chip.Unit : std::nullopt;
        Wait_For_Removal(end.Chip);
        if (Port_Lost()) {
            Station_.Board_Lost(Name_, Name_ + ": the port closed");
            return;
        }
    }
}

} // namespace orvane::production
