#pragma once
// A production run made ready: the checks before any port opens (the serial
// field, the unit log, the serial-number state a last run left), the lock on
// the log that keeps a second run off it, and the station its boards share.
// Both front ends start a run through it, so a line may switch between them.

#include "base/file_lock.h"
#include "base/file_mark.h"
#include "production/plan.h"
#include "production/serial_store.h"
#include "production/station.h"
#include "production/unit_log.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvane::production {

// The unit log when none is named.
inline constexpr const char* Default_Unit_Log = "orvane-units.csv";

// What a run tells a station database when it opens it: the job, by which a
// run on another station is told from this one.
struct Store_Job {
    std::string Chip;
    std::uint32_t Image_Crc32 = 0; // of the image from 0 to the chip's top
    bool Serials = false;          // the units get serial numbers, in Field
    Serial_Field Field;
};

// What a station database holds for the job when a run opens it.
struct Store_Start {
    long Units = 0; // units recorded by every station
    // The serial numbers of the units that passed, on any station.
    std::vector<std::uint64_t> Passed_Serials;
    // The number the next unit gets.
    std::uint64_t Next_Number = 0;
    bool Fresh = true; // no number of the field was handed out before
};

// Where a run keeps its serial numbers and unit records in place of the
// files beside the log: a database the stations of a line share. Made by the
// front end (it knows the engine); the run only opens and uses it.
class Run_Store {
  public:
    virtual ~Run_Store() = default;
    // Connects and checks the job against the one the store keeps for its
    // serial field (recording it when new). False with why.
    virtual bool Open(const Store_Job& job, Store_Start& start, std::string& error) = 0;
    virtual Serial_Source& Serials() = 0;
    virtual Unit_Sink& Units() = 0;
    // How a person names it ("postgresql://line@db/production").
    virtual std::string Name() const = 0;
};

struct Run_Request {
    Plan Job;
    std::string Serial; // ADDR:LEN:START[:STEP][:FORMAT], or empty
    bool Serial_Overwrite = false;
    std::string Log;                           // as given; Default_Unit_Log when empty
    std::string Job_File;                      // the job file the run is of; empty: none
    std::string Settings_File;                 // the program's settings file: never a log
    std::string Holder = "orvane-cli produce"; // who the lock names
    std::string Stop_Name = "Ctrl-C";          // who asks for a stop
    // What to do when the log can't be used ("give another --log").
    std::string Another_Log = "give another --log";
    // A serial-number state that disagrees with the log it goes on from is
    // rebuilt from the log (and said as a notice of the run) in place of
    // being refused; Repair_Advice is how a refusal tells the person to ask.
    bool Repair_Serial_State = false;
    std::string Repair_Advice = "give --repair-serial-state to rebuild it from the log";
    // The station database that keeps the serial numbers and the units in
    // place of the log and its state file; none: the files.
    std::function<std::unique_ptr<Run_Store>()> Store;
};

// Where the serial numbers of `field` go on from for a run on the log at
// `log_path`, as a person reads it before the boards start: "serial numbers
// go on from 1004 (units.csv.serial)", or "serial numbers start at 1000" for
// a new series. Empty with why in `error` when the state beside the log is
// not one this field can use, or disagrees with the log (then `advice` says
// how to have it rebuilt).
std::string Serial_Notice(const std::string& log_path, const Serial_Field& field,
                          const std::string& advice, std::string& error);

class Production_Run {
  public:
    Production_Run() = default;
    Production_Run(const Production_Run&) = delete;
    Production_Run& operator=(const Production_Run&) = delete;

    // Checks everything and takes the log: the station is then ready for its
    // boards. False with why (nothing is opened but the log and its lock);
    // `said` gets what a person should read before the boards start ("serial
    // numbers go on from 1004 (units.csv.serial)").
    bool Open(const Run_Request& request, Station_Listener& listener, std::string& error,
              std::vector<std::string>& said);

    // After an Open that failed: whether it was for a serial-number state
    // that disagrees with its log, which a request with Repair_Serial_State
    // rebuilds.
    bool Serial_State_Refused() const { return State_Refused_; }

    Station& Station_Of() { return *Station_; }
    const Plan& Job() const { return Request_.Job; }
    // Where the units go: the log, or the station database's name.
    const std::string& Log_Path() const { return Log_Path_; }

  private:
    bool Open_Store(const Serial_Field* field, Station_Listener& listener, std::string& error,
                    std::vector<std::string>& said);
    bool Mark_Kept(const std::string& log_file, std::string& error);

    Run_Request Request_;
    std::string Log_Path_;
    Use_Lock Lock_;
    std::vector<File_Mark> Marks_; // on the log, the image and the job file
    Unit_Log_File Log_;
    std::optional<Serial_File> Serials_;
    std::unique_ptr<Run_Store> Store_;
    std::unique_ptr<Station> Station_;
    bool State_Refused_ = false;
};

} // namespace orvane::production
