#include "store/running_station.h"

#include "store/sql_values.h"

#include "base/local_time.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QSysInfo>

#include <chrono>
#include <thread>

namespace orvane::store {

namespace {

bool Is_Sqlite(const Sql_Link& link) {
    return link.Address().Kind == Store_Address::Engine::Sqlite;
}

// The station's key: the advisory lock's on PostgreSQL, the byte's on SQLite.
std::uint64_t Station_Key(const std::string& station) {
    return Name_Key("orvane station " + station);
}

// The server finds a connection whose station died (powered off, cable
// pulled) within about half a minute and lets its lock go; a Unix socket's
// connection ends with the process at once.
constexpr const char* Keepalive_Settings[] = {
    "SET tcp_keepalives_idle = 10",
    "SET tcp_keepalives_interval = 5",
    "SET tcp_keepalives_count = 3",
};

// A station killed a moment ago: its server process may not have ended yet.
constexpr int Server_Lock_Tries = 30;
constexpr auto Server_Lock_Wait = std::chrono::milliseconds(100);

} // namespace

bool Add_Stations_Table(Sql_Link& link, bool& added, std::string& error) {
    added = false;
    // Asked first: a station's role may read and write the tables without
    // being allowed to make one, even one that is there.
    if (link.Database().tables().contains("orvane_stations", Qt::CaseInsensitive)) return true;
    QSqlQuery query;
    if (!link.Exec(query, Stations_Table, {}, "making the table of running stations", error)) {
        error += " (orvane-cli store init " + link.Address().Text +
                 ", as the database's owner, adds it)";
        return false;
    }
    added = true;
    return true;
}

Running_Station::Taken Running_Station::Take_Lock(Sql_Link& link, std::string& error) {
    const std::uint64_t key = Station_Key(Station_);
    if (Is_Sqlite(link)) {
        std::string reason;
        switch (
            File_Lock_.Take(link.Address().Path, Station_Bytes + key % Station_Byte_Span, reason)) {
        case Byte_Lock::Taken::Yes:
            return Taken::Yes;
        case Byte_Lock::Taken::Held:
            return Taken::Held;
        case Byte_Lock::Taken::Failed:
            break;
        }
        error = link.Address().Path + ": the lock of station " + Station_ +
                " can't be taken: " + reason;
        return Taken::Failed;
    }
    QSqlQuery query;
    for (const char* setting : Keepalive_Settings) {
        std::string ignored; // a server that can't set one finds a dead station later
        link.Exec(query, setting, {}, "setting the keepalive", ignored);
    }
    for (int attempt = 0;; ++attempt) {
        if (!link.Exec(query, "SELECT pg_try_advisory_lock(?)",
                       {QVariant(static_cast<qlonglong>(key))}, "taking the station's lock",
                       error) ||
            !query.next())
            return Taken::Failed;
        if (query.value(0).toBool()) return Taken::Yes;
        if (attempt + 1 == Server_Lock_Tries) return Taken::Held;
        std::this_thread::sleep_for(Server_Lock_Wait);
    }
}

bool Running_Station::Claim(Sql_Link& link, const std::string& station, const std::string& run,
                            std::string& error) {
    Let_Go(link);
    Station_ = station;
    Run_ = run;
    bool added = false;
    if (!Add_Stations_Table(link, added, error)) return false;
    QSqlQuery query;
    switch (Take_Lock(link, error)) {
    case Taken::Failed:
        return false;
    case Taken::Held: {
        error = "station " + station + " is already running on " + Store_Words(link.Address());
        std::string ignored;
        if (link.Exec(query, "SELECT host, pid, since FROM orvane_stations WHERE station = ?",
                      {V(station)}, "reading the running stations", ignored) &&
            query.next())
            error += " (host " + S(query.value(0)) + ", PID " + S(query.value(1)) + ", since " +
                     S(query.value(2)) + ")";
        else
            error += " (it is starting just now)";
        error += ": stop that run, or give this one another --station";
        return false;
    }
    case Taken::Yes:
        break;
    }
    Held_ = true;
    // A row left here is of a run that died: taken over.
    const bool ok =
        link.Begin(error) &&
        link.Exec(query, "DELETE FROM orvane_stations WHERE station = ?", {V(station)},
                  "recording the running station", error) &&
        link.Exec(query,
                  "INSERT INTO orvane_stations (station, host, pid, since, run) VALUES (?, ?, ?, "
                  "?, ?)",
                  {V(station), QVariant(QSysInfo::machineHostName()),
                   QVariant(static_cast<qlonglong>(QCoreApplication::applicationPid())),
                   V(Iso_Now()), V(run)},
                  "recording the running station", error);
    if (!ok) link.Roll_Back();
    if (ok && link.Commit(error)) return true;
    Let_Go(link);
    return false;
}

void Running_Station::Let_Go(Sql_Link& link) {
    if (!Held_) return;
    Held_ = false;
    QSqlQuery query;
    std::string ignored; // a store that can't be reached: the lock went with the connection
    link.Exec(query, "DELETE FROM orvane_stations WHERE station = ? AND run = ?",
              {V(Station_), V(Run_)}, "letting the station go", ignored);
    if (Is_Sqlite(link))
        File_Lock_.Release();
    else if (link.Database().isOpen())
        link.Exec(query, "SELECT pg_advisory_unlock(?)",
                  {QVariant(static_cast<qlonglong>(Station_Key(Station_)))},
                  "letting the station go", ignored);
}

} // namespace orvane::store
