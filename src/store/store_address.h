#pragma once
// How a station database is named on the command line, in a job file and to
// the window: "sqlite:PATH" for one bench, or
// "postgresql://[user@]host[:port]/dbname" (also "?host=/socket/dir") for a
// server the stations of a line share. A password never goes into the name:
// libpq takes it from PGPASSWORD or ~/.pgpass (the file PGPASSFILE names).

#include <string>
#include <string_view>

namespace orvane::store {

struct Store_Address {
    enum class Engine { Sqlite, Postgresql };
    Engine Kind = Engine::Sqlite;
    std::string Path;     // sqlite: the database file
    std::string User;     // postgresql: empty for libpq's default
    std::string Host;     // a host name, or the folder of the server's socket
    int Port = 0;         // 0: libpq's default
    std::string Database; // the database's name
    std::string Text;     // as given
};

// Reads a store's name. False with why: an unknown engine, a missing part, a
// port that is no number, a parameter other than host, or a password (said
// with where a password goes instead); on Windows any postgresql name (that
// build keeps station databases in SQLite only).
bool Parse_Store(std::string_view text, Store_Address& address, std::string& error);

// The station's name when none is given: the host name.
std::string Default_Station();
// Why a station name can't be used ("--station needs a name"), or empty.
std::string Check_Station(std::string_view name);

} // namespace orvane::store
