#include "production/station.h"

#include "base/local_time.h"

namespace orvane::production {

Station::Station(Station_Listener& listener, Unit_Sink& sink, Station_Setup setup)
    : Tell_(listener), Sink_(sink), Setup_(std::move(setup)), Units_(Setup_.Logged_Units),
      Passed_Serials_(Setup_.Passed_Serials.begin(), Setup_.Passed_Serials.end()) {}

// Only a pointer to the source is kept, so it must outlive the station's use of it.
void Station::Use_Serials(Serial_Source& source, const Serial_Field& field) {
    Source_ = &source;
    Field_ = field;
}

bool Station::Retire_Aborted(std::string& error) {
    if (!Source_) return true;
    bool retired = false;
    {
        std::lock_guard records(Record_Mutex_);
        std::vector<Aborted_Unit> units;
        retired = Source_->Aborted_On_Start(units, error);
        if (!retired) units.clear();
        for (const Aborted_Unit& unit : units) {
            Unit_Record record;
            record.Port = unit.Port;
            record.Serial = std::to_string(unit.Number);
            record.Result = Unit_Result::Aborted;
            record.Fate = Serial_Fate::Spent;
            record.Status = "the last run ended during this unit; its number is not used again";
            Tell_.Queue([text = "serial " + record.Serial + " was in a unit on " + unit.Port +
                                " when the last run ended: it is not handed out again"](
                            Station_Listener& listener) { listener.Notice(text); });
            // Logged, not counted: the unit was of the last run.
            if (!Keep(record)) {
                std::lock_guard lock(Mutex_);
                Fault_ = true;
            }
            Report(record);
        }
    }
    Tell_.Deliver();
    return retired;
}

void Station::Request_Stop(const std::string& by) {
    {
        std::lock_guard lock(Mutex_);
        // The name is set before the flag, so a thread that sees the stop also finds the name.
        // Once the flag is set, later names are ignored.
        if (!Stop_.load() && !by.empty()) Stopped_By_ = by;
    }
    Stop_.store(true);
}

std::string Station::Stop_Name() {
    std::lock_guard lock(Mutex_);
    return Stopped_By_.empty() ? Setup_.Stop_Name : Stopped_By_;
}

Station::Claim Station::Claim_Unit() {
    std::lock_guard lock(Mutex_);
    if (Finished_Locked()) return Claim::Done;
    // Running units count as if they will pass, so the run can't overshoot: with a count of 10, 8
    // passed and 2 running, a third board waits. If one of the two fails, the sum drops to 9 and
    // the board may go.
    if (Setup_.Count > 0 && Passed_ + Running_ >= Setup_.Count) return Claim::Wait;
    // Each Go must be paired with one Finish_Unit or Release_Unit, or the other boards may wait
    // for ever.
    ++Running_;
    return Claim::Go;
}

void Station::Release_Unit() {
    std::lock_guard lock(Mutex_);
    --Running_;
}

bool Station::Finished() {
    std::lock_guard lock(Mutex_);
    return Finished_Locked();
}

// Takes no lock itself: std::mutex can't be locked twice by one thread, and Claim_Unit calls this
// while holding it.
bool Station::Finished_Locked() const {
    return Fault_ || Stop_Requested() || (Setup_.Count > 0 && Passed_ >= Setup_.Count);
}

bool Station::Take_Serial(const std::string& port, std::uint64_t& number) {
    bool taken = false;
    {
        std::lock_guard records(Record_Mutex_);
        std::string error;
        taken = Source_ && Source_->Take(port, number, error);
        if (!taken) Fault(error);
    }
    Tell_.Deliver();
    return taken;
}

Unit_Record Station::Finish_Unit(Unit_Record record, std::optional<std::uint64_t> serial,
                                 bool not_in_chip) {
    const Unit_Result result = record.Result;
    {
        // The number is settled and the record kept in one go: no other
        // board's number or record comes between.
        std::lock_guard records(Record_Mutex_);
        if (serial && Source_) {
            record.Fate = result == Unit_Result::Pass                  ? Serial_Fate::Used
                          : not_in_chip && result != Unit_Result::Lost ? Serial_Fate::Handed_Back
                                                                       : Serial_Fate::Spent;
            std::string error;
            const bool settled = record.Fate == Serial_Fate::Used ? Source_->Passed(*serial, error)
                                 : record.Fate == Serial_Fate::Spent
                                     ? Source_->Spent(*serial, error)
                                     : Source_->Hand_Back(*serial, error);
            if (!settled) Fault("serial number state: " + error);
            record.Serial = std::to_string(*serial);
            // A chip read back with the number is never taken for a fresh
            // one, even when its record is not kept.
            if (result == Unit_Result::Pass) Passed_Serials_.insert(*serial);
        }
        const bool kept = Keep(record);
        {
            // The unit stays under way until it is in the counts, so no
            // board starts one that could take the count past it meanwhile.
            std::lock_guard lock(Mutex_);
            --Running_;
            if (!kept) {
                ++Not_Recorded_;
                Fault_ = true;
            } else {
                switch (result) {
                case Unit_Result::Pass:
                    ++Passed_;
                    break;
                case Unit_Result::Fail:
                    ++Failed_;
                    break;
                case Unit_Result::Lost:
                    ++Lost_;
                    break;
                case Unit_Result::Stopped:
                case Unit_Result::Aborted:
                    ++Stopped_;
                    break;
                }
                // The mean is of the units that ran their course: not a
                // stopped or a lost one.
                if (result == Unit_Result::Pass || result == Unit_Result::Fail)
                    Seconds_ += record.Seconds;
            }
        }
        Report(record);
    }
    Tell_.Deliver();
    return record;
}

bool Station::Serial_Passed(std::uint64_t number) {
    std::lock_guard records(Record_Mutex_);
    if (Passed_Serials_.count(number) > 0) return true;
    if (!Source_ || !Source_->Passed_Elsewhere(number)) return false;
    Passed_Serials_.insert(number);
    return true;
}

bool Station::Keep(Unit_Record& record) {
    record.Unit = ++Units_;
    if (record.Time.empty()) record.Time = Setup_.Now_Text ? Setup_.Now_Text() : Iso_Now();
    std::string error;
    const bool kept = Sink_.Keep(record, error);
    if (!kept) record.Not_Recorded = error.empty() ? "the record could not be kept" : error;
    return kept;
}

void Station::Report(const Unit_Record& record) {
    Tell_.Queue([record](Station_Listener& listener) { listener.Unit_Finished(record); });
    if (!record.Not_Recorded.empty())
        Tell_.Queue([text = record.Not_Recorded + "; stopping"](Station_Listener& listener) {
            listener.Notice(text);
        });
}

void Station::Fault(const std::string& text) {
    {
        std::lock_guard lock(Mutex_);
        Fault_ = true;
    }
    Tell_.Queue([text](Station_Listener& listener) { listener.Notice(text); });
}

void Station::Board_Ready(const std::string& port) {
    Tell_.Tell([port](Station_Listener& listener) { listener.Board_Ready(port); });
}

void Station::Waiting_For_Count(const std::string& port) {
    Tell_.Tell([port](Station_Listener& listener) { listener.Waiting_For_Count(port); });
}

void Station::Waiting_For_Chip(const std::string& port, const std::string& chip, Socket_Holds holds,
                               const std::string& signature) {
    Tell_.Tell([port, chip, holds, signature](Station_Listener& listener) {
        listener.Waiting_For_Chip(port, chip, holds, signature);
    });
}

void Station::Unit_Started(const std::string& port, const std::string& signature) {
    Tell_.Tell(
        [port, signature](Station_Listener& listener) { listener.Unit_Started(port, signature); });
}

void Station::Step_Started(const std::string& port, const std::string& step) {
    Tell_.Tell([port, step](Station_Listener& listener) { listener.Step_Started(port, step); });
}

void Station::Step_Progress(const std::string& port, int percent) {
    Tell_.Tell(
        [port, percent](Station_Listener& listener) { listener.Step_Progress(port, percent); });
}

void Station::Board_Lost(const std::string& port, const std::string& text) {
    {
        std::lock_guard lock(Mutex_);
        Board_Lost_ = true;
    }
    Tell_.Tell([port, text](Station_Listener& listener) { listener.Board_Lost(port, text); });
}

void Station::Board_Text(const std::string& port, const std::string& text) {
    Tell_.Tell([port, text](Station_Listener& listener) { listener.Board_Text(port, text); });
}

void Station::Trace(const std::string& port, const std::string& line) {
    Tell_.Tell([port, line](Station_Listener& listener) { listener.Trace(port, line); });
}

Station_Summary Station::Summary() {
    std::lock_guard lock(Mutex_);
    Station_Summary s;
    s.Passed = Passed_;
    s.Failed = Failed_;
    s.Stopped = Stopped_;
    s.Lost = Lost_;
    s.Not_Recorded = Not_Recorded_;
    s.Units = Passed_ + Failed_ + Stopped_ + Lost_;
    const long ran = Passed_ + Failed_;
    s.Yield = ran > 0 ? 100.0 * static_cast<double>(Passed_) / static_cast<double>(ran) : 0.0;
    s.Mean_Seconds = ran > 0 ? Seconds_ / static_cast<double>(ran) : 0.0;
    s.Count_Reached = Setup_.Count > 0 && Passed_ >= Setup_.Count;
    s.Stop_Requested = Stop_Requested();
    s.Fault = Fault_;
    s.Board_Lost = Board_Lost_;
    return s;
}

} // namespace orvane::production
