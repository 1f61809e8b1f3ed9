#include "production/run.h"

#include "base/atomic_file.h"
#include "base/catalogue.h"
#include "base/image_sums.h"
#include "production/serial_check.h"

#include <algorithm>

namespace orvane::production {

namespace {

// The state file beside the log itself, however the log is named.
std::string State_Path_Of(const std::string& log_path) {
    std::string log_file, ignored;
    if (!Follow_Links(log_path, log_file, ignored)) log_file = log_path;
    return log_file + ".serial";
}

std::string Go_On_Text(std::uint64_t next, const std::string& where) {
    return "serial numbers go on from " + std::to_string(next) + " (" + where + ")";
}

} // namespace

std::string Serial_Notice(const std::string& log_path, const Serial_Field& field,
                          const std::string& advice, std::string& error) {
    const std::string state_path = State_Path_Of(log_path);
    Log_Check check;
    if (!Check_Log(log_path, check, error)) return {};
    const Serial_Opening opening =
        Open_Serial_State(state_path, log_path, field, check, false, advice);
    error = opening.Error;
    if (!opening.State) return {};
    const Serial_State& state = *opening.State;
    if (state.Free.empty() && state.Next == field.Start)
        return "serial numbers start at " + std::to_string(field.Start);
    const std::uint64_t next =
        state.Free.empty() ? state.Next : *std::min_element(state.Free.begin(), state.Free.end());
    return Go_On_Text(next, state_path);
}

bool Production_Run::Open(const Run_Request& request, Station_Listener& listener,
                          std::string& error, std::vector<std::string>& said) {
    Request_ = request;
    State_Refused_ = false;
    const Plan& plan = Request_.Job;
    // A unit passes only once its chip has been read back.
    if (error = Check_Read_Back(plan.Steps); !error.empty()) return false;
    Serial_Field field;
    std::optional<Serial_State> state;
    if (request.Store) {
        if (!request.Serial.empty()) {
            error = Check_Serial_Field(plan, request.Serial, request.Serial_Overwrite, field);
            if (!error.empty()) return false;
        }
        return Open_Store(request.Serial.empty() ? nullptr : &field, listener, error, said);
    }
    Log_Path_ = request.Log.empty() ? Default_Unit_Log : request.Log;
    const std::string& log_path = Log_Path_;
    // The state and the lock go beside the log itself, however it is named.
    std::string log_file, ignored;
    if (!Follow_Links(log_path, log_file, ignored)) log_file = log_path;
    const std::string state_path = State_Path_Of(log_path);
    if (!request.Serial.empty()) {
        error = Check_Serial_Field(plan, request.Serial, request.Serial_Overwrite, field);
        if (!error.empty()) return false;
    }
    // Two runs on one log would hand out the same numbers: the second is
    // refused. A lock left by a run that was killed is taken over.
    Lock_Holder holder;
    std::string reason;
    switch (Lock_.Take(log_file, request.Holder,
                       {{"log", log_file}, {"serial-number state", state_path}}, holder, reason)) {
    case Use_Lock::Taken::Held:
        error = log_path + " is in use by another " +
                (holder.Name.empty() ? std::string("production") : holder.Name) + " run" +
                (holder.Process > 0 ? " (PID " + std::to_string(holder.Process) + ")" : "");
        return false;
    case Use_Lock::Taken::Failed:
        if (Log_Check check; !Check_Log(log_path, check, error)) return false;
        error = log_path + ": its lock " + Lock_Path_Of(log_file) + " can't be taken: " + reason;
        return false;
    case Use_Lock::Taken::Yes:
        break;
    }
    // Neither file may be the settings file, nor one another run keeps.
    for (const std::string& path : {log_path, state_path})
        if (const std::string held = Held_File_Text(path, request.Settings_File); !held.empty()) {
            error = held + "; " + request.Another_Log;
            return false;
        }
    // Read under the lock: the last run has written all it will.
    Log_Check check;
    if (!Check_Log(log_path, check, error)) return false;
    std::vector<std::uint64_t> in_chips; // never handed out again
    if (!request.Serial.empty()) {
        Serial_Opening opening = Open_Serial_State(
            state_path, log_path, field, check, request.Repair_Serial_State, request.Repair_Advice);
        if (!opening.State) {
            error = opening.Error;
            State_Refused_ = opening.Repairable;
            return false;
        }
        state = std::move(opening.State);
        if (!opening.Repaired.empty()) said.push_back(opening.Repaired);
        for (const Logged_Serial& unit : check.Serials)
            if (Keeps_Number(unit.Result)) in_chips.push_back(unit.Number);
    }
    Station_ = std::make_unique<Station>(
        listener, Log_,
        Station_Setup{plan.Count, check.Units, request.Stop_Name, {}, check.Passed_Serials});
    if (!Log_.Open(log_path, check, error) || !Mark_Kept(log_file, error)) return false;
    if (state) {
        Serials_.emplace(state_path, field, *state, std::move(in_chips));
        Station_->Use_Serials(*Serials_, field);
        if (!Station_->Retire_Aborted(error)) return false;
        const Serial_State& now = Serials_->State();
        if (!now.Free.empty() || now.Next != field.Start)
            said.push_back(Go_On_Text(Serials_->Next_Number(), state_path));
    }
    return true;
}

// The serial numbers and the units in a station database: no file is
// opened, and the database is the one to say what goes on.
bool Production_Run::Open_Store(const Serial_Field* field, Station_Listener& listener,
                                std::string& error, std::vector<std::string>& said) {
    const Plan& plan = Request_.Job;
    Store_ = Request_.Store();
    if (!Store_) {
        error = "no station database";
        return false;
    }
    Log_Path_ = Store_->Name();
    const Device_Record* chip = Find_Device(plan.Chip);
    Store_Job job;
    job.Chip = plan.Chip;
    job.Image_Crc32 = Compute_Sums(plan.Image, chip ? chip->Top : Cell_Buffer::Size - 1).Crc32;
    job.Serials = field != nullptr;
    if (field) job.Field = *field;
    Store_Start start;
    if (!Store_->Open(job, start, error) || !Mark_Kept({}, error)) return false;
    Station_ = std::make_unique<Station>(
        listener, Store_->Units(),
        Station_Setup{plan.Count, start.Units, Request_.Stop_Name, {}, start.Passed_Serials});
    if (!field) return true;
    Station_->Use_Serials(Store_->Serials(), *field);
    if (!Station_->Retire_Aborted(error)) return false;
    if (!start.Fresh) said.push_back(Go_On_Text(start.Next_Number, Log_Path_));
    return true;
}

// The log, the image and the job file are marked on the files themselves, so
// no other name of them is written over while the run runs (the state is
// replaced whole with each number: it is kept by its name beside the log,
// through the lock). One run to a log under any name: a second that got this
// far (it started at the same moment) is refused. A file the system can't
// mark is only guarded less.
bool Production_Run::Mark_Kept(const std::string& log_file, std::string& error) {
    std::string reason;
    if (!log_file.empty()) {
        File_Mark mark;
        if (mark.Take(log_file, Kept_As::Log, true, reason) == File_Mark::Taken::Held) {
            const std::string held = Held_File_Text(Log_Path_, {});
            error = (held.empty() ? Log_Path_ + " is in use by another production run" : held) +
                    "; " + Request_.Another_Log;
            return false;
        }
        Marks_.push_back(std::move(mark));
    }
    const std::pair<const std::string&, Kept_As> inputs[] = {
        {Request_.Job.Image_File, Kept_As::Image}, {Request_.Job_File, Kept_As::Job_File}};
    for (const auto& [path, what] : inputs) {
        File_Mark mark;
        if (!path.empty() && mark.Take(path, what, false, reason) == File_Mark::Taken::Yes)
            Marks_.push_back(std::move(mark));
    }
    return true;
}

} // namespace orvane::production
