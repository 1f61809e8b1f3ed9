#pragma once
// One run per station name on a store. A run claims its station's name when it
// opens the store: a row in orvane_stations says who holds it (the host, the
// process, since when), and a lock that ends with the holder says whether it
// still runs. On PostgreSQL that is a session advisory lock on the run's own
// connection, which the server lets go when the connection closes; on SQLite
// a lock on one byte of the database file, chosen from the name, which the
// system lets go when the process ends. A second run under a name whose lock
// is held is refused with the row; a row whose lock is free is of a run that
// died, and is taken over.

#include "store/byte_lock.h"
#include "store/sql_link.h"

#include <string>

namespace orvane::store {

// The table of the running stations, made by store init and, in a store made
// before it, by the first run that opens it.
inline constexpr const char* Stations_Table =
    "CREATE TABLE IF NOT EXISTS orvane_stations (station TEXT PRIMARY KEY, host TEXT NOT NULL, "
    "pid BIGINT NOT NULL, since TEXT NOT NULL, run TEXT NOT NULL)";

// On the link's thread: makes the table when the store has none yet (`added`
// says so). False with why.
bool Add_Stations_Table(Sql_Link& link, bool& added, std::string& error);

class Running_Station {
  public:
    // On the link's thread: claims `station` for the run `run`. False with
    // why: "station bench-1 is already running on the station database ...
    // (host bench-1, PID 4242, since 2026-05-04T09:15:02+02:00)", or the
    // store's own failure.
    bool Claim(Sql_Link& link, const std::string& station, const std::string& run,
               std::string& error);
    // On the link's thread: the row goes, and the lock with it.
    void Let_Go(Sql_Link& link);

  private:
    enum class Taken { Yes, Held, Failed };
    Taken Take_Lock(Sql_Link& link, std::string& error);

    std::string Station_, Run_;
    bool Held_ = false;
    Byte_Lock File_Lock_; // SQLite
};

} // namespace orvane::store
