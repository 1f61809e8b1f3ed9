#pragma once
// The station database: the serial numbers and the unit records of the
// stations of a line, in SQLite on one bench or in PostgreSQL on a server
// they share. One schema and one set of statements for both engines.
//
// A serial number is taken in a transaction of its own, under the lock of its
// series' row, so two stations never take the same one: the lowest number a
// failed unit handed back first, else the next new one. It is kept as pending
// (with the station, port, run and time) before its unit is programmed. What
// became of it (passed, handed back) is committed in one transaction with the
// unit's record, before the next unit starts. A number whose station died in
// the middle of its unit stays pending: it is never handed out again, and the
// station's next run lists it as aborted.

#include "production/run.h"
#include "store/running_station.h"
#include "store/sql_link.h"
#include "store/store_address.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace orvane::store {

// store init: makes the schema, or leaves one of this version as it is; a
// newer one is refused. `said` gets what was done. False with why.
bool Init_Store(const Store_Address& address, std::string& said, std::string& error);

// A unit as the store keeps it: the log's record with the station.
struct Stored_Unit {
    production::Unit_Record Record;
    std::string Station;
};

// The units recorded from the day `since` on ("2026-05-04"; empty: all), in
// the order they were recorded. False with why.
bool Read_Units(const Store_Address& address, const std::string& since,
                std::vector<Stored_Unit>& units, std::string& error);

// Passed and failed units of one station and port on one day.
struct Yield_Row {
    std::string Day, Station, Port;
    long Passed = 0, Failed = 0;
    double Yield() const;
};
bool Read_Yield(const Store_Address& address, const std::string& since,
                std::vector<Yield_Row>& rows, std::string& error);

// A number still pending: in a unit on a running station, or in one whose
// station died and has not run since.
struct Pending_Number {
    std::string Field;
    std::uint64_t Number = 0;
    std::string Station, Port, Time;
};
bool Read_Pending(const Store_Address& address, std::vector<Pending_Number>& numbers,
                  std::string& error);

// A run's store: the station `station` on the database `address`. One run
// per station name: Open refuses a second while the first runs.
class Station_Store : public production::Run_Store,
                      private production::Serial_Source,
                      private production::Unit_Sink {
  public:
    Station_Store(Store_Address address, std::string station);
    ~Station_Store() override;

    bool Open(const production::Store_Job& job, production::Store_Start& start,
              std::string& error) override;
    production::Serial_Source& Serials() override { return *this; }
    production::Unit_Sink& Units() override { return *this; }
    std::string Name() const override { return Link_.Address().Text; }

  private:
    bool Aborted_On_Start(std::vector<production::Aborted_Unit>& units,
                          std::string& error) override;
    bool Take(const std::string& port, std::uint64_t& number, std::string& error) override;
    bool Passed(std::uint64_t number, std::string& error) override;
    bool Hand_Back(std::uint64_t number, std::string& error) override;
    bool Spent(std::uint64_t number, std::string& error) override;
    bool Passed_Elsewhere(std::uint64_t number) override;
    bool Keep(production::Unit_Record& record, std::string& error) override;

    // On the link's thread.
    bool Open_Series(const production::Store_Job& job, production::Store_Start& start,
                     std::string& error);
    bool Take_Number(const std::string& port, std::uint64_t& number, std::string& error);
    bool Keep_Unit(production::Unit_Record& record, std::string& error);

    // What became of a number, committed with its unit's record: "passed",
    // "free" (handed back), "aborted" (left pending by a run that ended in
    // its unit), "lost" (in a unit whose board went away once the program
    // step began). Only a free number is handed out again.
    enum class Settle { Passed, Free, Aborted, Lost };

    Sql_Link Link_;
    Running_Station Running_; // on the link's thread
    const std::string Station_;
    const std::string Run_; // this run, told from the station's earlier ones
    std::string Field_;     // the series: the field in its canonical form
    std::uint64_t Step_ = 1, Largest_ = 0;
    std::map<std::uint64_t, Settle> Settling_;
};

// What a front end gives a run for the store named `text` (a station
// database's name) on the station `station` (empty: the host name): empty,
// with why in `error`, when the name can't be used.
std::function<std::unique_ptr<production::Run_Store>()>
Store_Factory(const std::string& text, const std::string& station, std::string& error);

} // namespace orvane::store
