#pragma once
// A production run made ready: the checks before any port opens (the serial
// field, the unit log, the serial-number state a last run left), the lock on
// the log that keeps a second run off it, and the station its boards share.
// Both front ends start a run through it, so a line may switch between them.

#include "base/file_lock.h"
#include "production/plan.h"
#include "production/serial_store.h"
#include "production/station.h"
#include "production/unit_log.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvane::production {

// The unit log when none is named.
inline constexpr const char* Default_Unit_Log = "orvane-units.csv";

struct Run_Request {
    Plan Job;
    std::string Serial; // ADDR:LEN:START[:STEP][:FORMAT], or empty
    bool Serial_Overwrite = false;
    std::string Log;                           // as given; Default_Unit_Log when empty
    std::string Settings_File;                 // the program's settings file: never a log
    std::string Holder = "orvane-cli produce"; // who the lock names
    std::string Stop_Name = "Ctrl-C";          // who asks for a stop
    // What to do when the log can't be used ("give another --log").
    std::string Another_Log = "give another --log";
};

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

    Station& Station_Of() { return *Station_; }
    const Plan& Job() const { return Request_.Job; }
    const std::string& Log_Path() const { return Log_Path_; }

  private:
    Run_Request Request_;
    std::string Log_Path_;
    Use_Lock Lock_;
    Unit_Log_File Log_;
    std::optional<Serial_File> Serials_;
    std::unique_ptr<Station> Station_;
};

} // namespace orvane::production
