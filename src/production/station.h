#pragma once
// A production station: what every board of a run shares. Its counts are
// under a lock of their own, held for no call out of the station; the serial
// numbers and the unit log under the record lock, so a number is handed out
// once and the records of the units go in whole, in the order they ended; the
// listener hears everything through a queue, in the order it happened, under
// neither lock. The stop request is an atomic flag any thread may set.

#include "production/interfaces.h"
#include "production/listener_queue.h"
#include "production/serial_numbers.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace orvane::production {

struct Station_Setup {
    long Count = 0;        // units to pass; 0: until stopped
    long Logged_Units = 0; // units the log holds already: the next is one more
    // Who asks for a stop, as a stopped unit's status names it ("stopped by
    // Ctrl-C after the program step").
    std::string Stop_Name = "request";
    // The time of a unit, as the log writes it; the local time without one.
    std::function<std::string()> Now_Text;
    // The serial numbers of the units the log holds as passed.
    std::vector<std::uint64_t> Passed_Serials;
};

// The figures of a run, for its summary.
struct Station_Summary {
    // Passed, failed, stopped and lost (not the aborted units of a last run),
    // of the units whose records were kept.
    long Units = 0;
    long Passed = 0, Failed = 0, Stopped = 0, Lost = 0;
    long Not_Recorded = 0;   // units whose record could not be kept, in none of the above
    double Yield = 0;        // per cent of the units that passed or failed
    double Mean_Seconds = 0; // per unit that passed or failed
    bool Count_Reached = false;
    bool Stop_Requested = false;
    bool Fault = false;      // the serial numbers or the log failed
    bool Board_Lost = false; // a board was lost or never answered
};

class Station {
  public:
    Station(Station_Listener& listener, Unit_Sink& sink, Station_Setup setup);

    // Units get serial numbers from `source`, in `field` (set before any board
    // starts).
    void Use_Serials(Serial_Source& source, const Serial_Field& field);
    bool Has_Serials() const { return Source_ != nullptr; }
    const Serial_Field& Field() const { return Field_; }
    // The numbers a run that ended in the middle of a unit left there: each is
    // said and logged as an aborted unit, and never handed out again. False
    // with a reason when the source could not keep that.
    bool Retire_Aborted(std::string& error);

    // A stop: the running steps end, no unit starts. Safe from any thread.
    // `by` names who asked, when not the one the setup names; the first name
    // given stays.
    void Request_Stop(const std::string& by = {});
    bool Stop_Requested() const { return Stop_.load(); }
    std::string Stop_Name();

    enum class Claim { Go, Wait, Done };
    // A board may start on a unit while fewer units have passed or are under
    // way than the count asks for (Go); else it waits for a running unit to
    // end (Wait). Done once the count has passed, a stop was asked for or the
    // serial numbers or the log failed.
    Claim Claim_Unit();
    // A claimed unit that did nothing to a chip: no unit.
    void Release_Unit();
    bool Finished();

    // The number for the unit on `port`; false (and the station stops) when
    // there is none.
    bool Take_Serial(const std::string& port, std::uint64_t& number);
    // Logs and reports a claimed unit, and settles its serial number: a unit
    // that passed uses it up; any other hands it back when its chip is known
    // not to hold it (`not_in_chip`), else spends it (it may be in the chip).
    // A lost unit always spends it. Answers the record as it was reported,
    // with its unit number, the number's fate, and Not_Recorded when the sink
    // failed (the unit then counts nowhere, and the station stops).
    Unit_Record Finish_Unit(Unit_Record record, std::optional<std::uint64_t> serial,
                            bool not_in_chip = false);
    // Whether a unit that passed, in this run or one the log holds, had
    // `number`.
    bool Serial_Passed(std::uint64_t number);

    // What the boards tell a person, through the listener.
    void Board_Ready(const std::string& port);
    void Waiting_For_Count(const std::string& port);
    void Waiting_For_Chip(const std::string& port, const std::string& chip, Socket_Holds holds,
                          const std::string& signature);
    void Unit_Started(const std::string& port, const std::string& signature);
    void Step_Started(const std::string& port, const std::string& step);
    void Step_Progress(const std::string& port, int percent);
    void Board_Lost(const std::string& port, const std::string& text);
    void Board_Text(const std::string& port, const std::string& text);
    void Trace(const std::string& port, const std::string& line);

    Station_Summary Summary();

  private:
    bool Finished_Locked() const;
    // Stops the station, and tells why.
    void Fault(const std::string& text);
    // Numbers the unit through the whole log and keeps its record; false
    // (with Not_Recorded) when it could not be kept. Under the record lock.
    bool Keep(Unit_Record& record);
    // Tells the listener of a unit whose record was kept or not: one not
    // kept has stopped the station. Under the record lock, once the counts
    // have the unit.
    void Report(const Unit_Record& record);

    Listener_Queue Tell_;
    Unit_Sink& Sink_;
    const Station_Setup Setup_;
    Serial_Source* Source_ = nullptr;
    Serial_Field Field_;
    std::atomic<bool> Stop_{false};

    // Held across every call into the source and the sink, never while the
    // listener is called. Taken before Mutex_ when both are.
    std::mutex Record_Mutex_;
    // Under the record lock.
    long Units_ = 0;
    std::set<std::uint64_t> Passed_Serials_;

    // Held for nothing but the counts and the state below.
    std::mutex Mutex_;
    long Passed_ = 0, Failed_ = 0, Stopped_ = 0, Lost_ = 0, Running_ = 0, Not_Recorded_ = 0;
    double Seconds_ = 0; // of the units that passed or failed
    std::string Stopped_By_;
    bool Fault_ = false;
    bool Board_Lost_ = false;
};

} // namespace orvane::production
