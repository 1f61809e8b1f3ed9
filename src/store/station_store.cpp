/*
 * Keeps a production line's serial numbers and unit records in a shared SQL database, so that
 * several stations can draw from one series without taking the same number. Open must come first:
 * it claims the station name, reads the unit counter and, for a job with serials, fixes the series
 * that later calls work on. Per unit, a number is taken and committed as pending, its outcome is
 * noted in memory only, and keeping the unit's record writes outcome and record in one
 * transaction. Database work runs inside the link's Run, with results coming back through captured
 * references.
 */
#include "store/station_store.h"

#include "store/sql_values.h"

#include "base/catalogue.h"
#include "base/image_sums.h"
#include "base/local_time.h"
#include "production/unit_log.h"

#include <QSqlQuery>
#include <QUuid>

#include <functional>
#include <limits>
#include <optional>

namespace orvane::store {

namespace {

using namespace orvane::production;

// Version 1. Texts for the times (ISO 8601 with the offset, as the log
// writes them), BIGINT for the numbers: the same on both engines.
constexpr const char* Schema_Statements[] = {
    "CREATE TABLE orvane_schema (version INTEGER NOT NULL, next_unit BIGINT NOT NULL)",
    "CREATE TABLE orvane_series (field TEXT PRIMARY KEY, chip TEXT NOT NULL, image_crc32 TEXT "
    "NOT NULL, next_number BIGINT NOT NULL, station TEXT NOT NULL, created TEXT NOT NULL)",
    "CREATE TABLE orvane_serials (field TEXT NOT NULL, number BIGINT NOT NULL, state TEXT NOT "
    "NULL, station TEXT NOT NULL, port TEXT NOT NULL, run TEXT NOT NULL, time TEXT NOT NULL, "
    "PRIMARY KEY (field, number))",
    "CREATE INDEX orvane_serials_by_state ON orvane_serials (field, state, number)",
    "CREATE TABLE orvane_units (unit BIGINT PRIMARY KEY, time TEXT NOT NULL, station TEXT NOT "
    "NULL, port TEXT NOT NULL, serial TEXT NOT NULL, signature TEXT NOT NULL, crc32 TEXT NOT "
    "NULL, steps TEXT NOT NULL, result TEXT NOT NULL, seconds DOUBLE PRECISION NOT NULL, "
    "fail_address TEXT NOT NULL, status TEXT NOT NULL, field TEXT NOT NULL)",
    "CREATE INDEX orvane_units_by_time ON orvane_units (time)",
    Stations_Table,
    "INSERT INTO orvane_schema (version, next_unit) VALUES (1, 1)",
};

// The columns are signed BIGINT while the program counts in unsigned 64 bits. Capping numbers at
// 9223372036854775807 keeps the casts in both directions from turning a number negative.
constexpr std::uint64_t Largest_Stored = std::numeric_limits<std::int64_t>::max();

// "the store has schema 2 ..." when this program can't use it; empty else.
std::string Newer_Schema(const Store_Address& address, int version) {
    // An equal or older version gives an empty text, which callers read as "usable".
    if (version <= Schema_Version) return {};
    return Store_Words(address) + " has schema " + std::to_string(version) +
           ", made by a newer ORVANE; this ORVANE knows schema " + std::to_string(Schema_Version) +
           " and leaves it as it is";
}

} // namespace

// Makes no tables: a database at version 0 is an error here, and only Init_Store creates the
// schema. The link stays with the caller, who goes on using it when this returns true.
bool Open_Existing(Sql_Link& link, std::string& error) {
    if (!link.Connect(false, error)) return false;
    bool ok = false;
    // The lambda can't return a value to the caller, so the outcome leaves through `ok`. It starts
    // as false, so each early return inside counts as failure with `error` already filled.
    link.Run([&] {
        int version = 0;
        if (!link.Schema_Of(version, error)) return;
        if (version == 0) {
            error = Store_Words(link.Address()) +
                    " holds no station database yet: make it with "
                    "orvane-cli store init " +
                    link.Address().Text;
            return;
        }
        // The text doubles as the verdict: empty means the schema can be used, and the assignment
        // also wipes anything left in `error`.
        error = Newer_Schema(link.Address(), version);
        ok = error.empty();
    });
    return ok;
}

// May be run again on a store that exists: its schema and data stay, and at most the table of
// running stations is added. `said` is filled only on the paths that return true.
bool Init_Store(const Store_Address& address, std::string& said, std::string& error) {
    Sql_Link link(address);
    if (!link.Connect(true, error)) return false;
    bool ok = false;
    link.Run([&] {
        int version = 0;
        if (!link.Schema_Of(version, error)) return;
        if (version > 0) {
            error = Newer_Schema(address, version);
            if (!error.empty()) return;
            // A store made before the table of running stations gets it.
            bool added = false;
            if (!Add_Stations_Table(link, added, error)) return;
            said = Store_Words(address) + " has schema " + std::to_string(version) +
                   (added ? " already; the table of running stations is added"
                          : " already; nothing changed");
            ok = true;
            return;
        }
        // Both engines can roll back CREATE TABLE, so the whole schema goes in as one transaction.
        // If a statement fails, the tables made before it vanish too, and a later init starts from
        // nothing instead of hitting tables that already exist.
        if (!link.Begin(error)) return;
        QSqlQuery query;
        for (const char* statement : Schema_Statements)
            if (!link.Exec(query, statement, {}, "making the schema", error)) {
                link.Roll_Back();
                return;
            }
        if (!link.Commit(error)) return;
        said = Store_Words(address) + " is made (schema " + std::to_string(Schema_Version) + ")";
        ok = true;
    });
    return ok;
}

// Each object gets a fresh UUID as its run. It is written into the rows of the numbers it takes,
// which is how a number left by an earlier run of the same station is told from one in use now.
Station_Store::Station_Store(Store_Address address, std::string station)
    : Link_(std::move(address)), Station_(std::move(station)),
      Run_(QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString()) {}

// Gives up the claim on the station name on the link's thread. This has to happen in the body,
// while Link_ and Running_ both still exist.
Station_Store::~Station_Store() {
    Link_.Run([this] { Running_.Let_Go(Link_); });
}

// Must succeed before numbers are taken or units kept. For a job without serials Open_Series is
// skipped, so Field_ stays empty and the units are recorded with an empty field.
bool Station_Store::Open(const Store_Job& job, Store_Start& start, std::string& error) {
    if (!Open_Existing(Link_, error)) return false;
    Link_.Mark_Kept();
    bool ok = false;
    Link_.Run([&] {
        // Before anything is read or recorded: a second run of a running
        // station is refused.
        if (!Running_.Claim(Link_, Station_, Run_, error)) return;
        QSqlQuery query;
        if (!Link_.Exec(query, "SELECT next_unit FROM orvane_schema", {}, "reading the units",
                        error) ||
            !query.next())
            return;
        // The counter holds the number the next unit will get, so the units so far are one less: a
        // new store has 1 and reports 0.
        start.Units = static_cast<long>(query.value(0).toLongLong() - 1);
        // A statement still open keeps SQLite's read lock: a transaction
        // started while it is held can't wait for another station's and
        // fails at once ("database is locked").
        query.finish();
        ok = !job.Serials || Open_Series(job, start, error);
    });
    return ok;
}

// The series of the job's field: made on its first run, then each run's job
// must be the one it was made for.
bool Station_Store::Open_Series(const Store_Job& job, Store_Start& start, std::string& error) {
    // The text form of the field is the key of the series in all the tables, so every later query
    // binds this same string.
    Field_ = Format_Serial_Field(job.Field);
    Step_ = job.Field.Step;
    // The limit is the smaller of what the field can hold and what the database can store. A start
    // above it is refused before a series row is made.
    Largest_ = std::min(Largest_Serial(job.Field), Largest_Stored);
    if (job.Field.Start > Largest_) {
        error = "--serial " + Field_ + ": a station database keeps numbers up to " +
                std::to_string(Largest_Stored);
        return false;
    }
    const std::string crc = Hex32(job.Image_Crc32);
    QSqlQuery query;
    // Under the lock of the series' row, made on the first run: two stations
    // starting a new series at once make it once (the second, refused by the
    // key, tries again and finds it).
    bool found = false;
    // A failed pass must be rolled back before the next, since PostgreSQL accepts no more
    // statements in a transaction after an error. In the losing station's first pass the UPDATE
    // matches no row and the INSERT hits the key; in its second the UPDATE matches one row and the
    // INSERT is skipped.
    for (int attempt = 0; attempt < 2 && !found; ++attempt) {
        if (!Link_.Begin(error)) return false;
        // Setting next_number to itself changes nothing but takes the write lock, and its
        // affected-row count tells whether the series exists: 1 means yes, 0 leads to the INSERT.
        found =
            Link_.Exec(query, "UPDATE orvane_series SET next_number = next_number WHERE field = ?",
                       {V(Field_)}, "reading the serial numbers", error) &&
            (query.numRowsAffected() == 1 ||
             Link_.Exec(
                 query,
                 "INSERT INTO orvane_series (field, chip, image_crc32, next_number, "
                 "station, created) VALUES (?, ?, ?, ?, ?, ?)",
                 {V(Field_), V(job.Chip), V(crc), V(job.Field.Start), V(Station_), V(Iso_Now())},
                 "recording the job", error)) &&
            Link_.Exec(query,
                       "SELECT chip, image_crc32, next_number, station, created FROM "
                       "orvane_series WHERE field = ?",
                       {V(Field_)}, "reading the serial numbers", error) &&
            query.next();
        // On success the transaction stays open past the loop, so the job is compared while the
        // row is still locked. The mismatch branch rolls it back; otherwise the commit further
        // down ends it.
        if (!found) Link_.Roll_Back();
    }
    if (!found) return false;
    // A first pass that lost the race has left its message here; without this a successful open
    // would still carry an error text.
    error.clear();
    const std::string chip = S(query.value(0)), kept_crc = S(query.value(1));
    if (chip != job.Chip || kept_crc != crc) {
        // The series keeps the image's CRC-32 from 0000 to its chip's top.
        const auto over = [](const std::string& name) {
            const Device_Record* record = Find_Device(name);
            return " over 0000-" +
                   Hex16(static_cast<std::uint32_t>(record ? record->Top : Cell_Buffer::Size - 1));
        };
        // The row's values have to be read into the message before query.finish(), which discards
        // the result.
        error = Link_.Address().Text + " keeps the serial numbers " + Field_ + " for the " + chip +
                " with the image of CRC-32 " + kept_crc + over(chip) +
                " (a job recorded by station " + S(query.value(3)) + " on " + S(query.value(4)) +
                "); this run is the " + job.Chip + " with the image of CRC-32 " + crc +
                over(job.Chip) + ": run that job, or give another --serial for a new series";
        query.finish();
        Link_.Roll_Back();
        return false;
    }
    const std::uint64_t next = static_cast<std::uint64_t>(query.value(2).toLongLong());
    query.finish();
    if (!Link_.Commit(error)) return false;
    start.Next_Number = next;
    // A series is fresh while its counter still stands at the field's start. With start 100, a
    // counter of 100 is fresh and 101 is not.
    start.Fresh = next == job.Field.Start;
    // This read comes after the commit, so other stations may take numbers meanwhile. Next_Number
    // is therefore a forecast for the start; Take_Number looks again under the lock and decides.
    if (!Link_.Exec(query,
                    "SELECT number, state FROM orvane_serials WHERE field = ? AND state IN "
                    "('passed', 'free') ORDER BY number",
                    {V(Field_)}, "reading the serial numbers", error))
        return false;
    bool free_seen = false;
    // Rows come in ascending order, so the first free one is the lowest. With 5 passed, 6 free, 7
    // passed, 8 free and the counter at 9, Passed_Serials gets 5 and 7 and Next_Number becomes 6.
    while (query.next()) {
        const auto number = static_cast<std::uint64_t>(query.value(0).toLongLong());
        if (S(query.value(1)) == "passed") {
            start.Passed_Serials.push_back(number);
        } else if (!free_seen) {
            start.Next_Number = number; // the lowest handed back goes first
            free_seen = true;
        }
    }
    // A free row shows that a number was taken before, so the series doesn't count as fresh even
    // if the counter stands at the start.
    start.Fresh = start.Fresh && !free_seen;
    return true;
}

// The numbers this station left pending when its last run ended in the middle
// of a unit. They stay out for good; each becomes an aborted unit's record,
// committed with it.
bool Station_Store::Aborted_On_Start(std::vector<Aborted_Unit>& units, std::string& error) {
    bool ok = false;
    Link_.Run([&] {
        QSqlQuery query;
        // Excluding this run's id is what limits the list to earlier runs. Open has already
        // claimed the station name, so those runs are not expected to be still working on these
        // numbers.
        if (!Link_.Exec(query,
                        "SELECT number, port FROM orvane_serials WHERE field = ? AND station = ? "
                        "AND state = 'pending' AND run <> ? ORDER BY number",
                        {V(Field_), V(Station_), V(Run_)}, "reading the pending numbers", error))
            return;
        units.clear();
        while (query.next()) {
            const auto number = static_cast<std::uint64_t>(query.value(0).toLongLong());
            units.push_back({number, S(query.value(1))});
            // Only noted here; the row stays pending until Keep_Unit stores a record with this
            // serial. If the program ends before that, the next run finds the number again.
            Settling_[number] = Settle::Aborted;
        }
        ok = true;
    });
    return ok;
}

// `number` means something only when this returns true: Take_Number may have filled it before a
// later check refused it.
bool Station_Store::Take(const std::string& port, std::uint64_t& number, std::string& error) {
    bool ok = false;
    Link_.Run([&] { ok = Take_Number(port, number, error); });
    if (!ok) error = "no serial number for the unit on " + port + ": " + error;
    return ok;
}

// In one transaction, under the lock of the series' row: the lowest number
// handed back, else the next new one, kept as pending on this station. A
// number a unit holds in a chip (passed, lost, aborted) is never taken again,
// whatever its row or the series' next number say (a store changed by hand):
// the take is refused with both facts.
bool Station_Store::Take_Number(const std::string& port, std::uint64_t& number,
                                std::string& error) {
    if (!Link_.Begin(error)) return false;
    QSqlQuery query;
    // Every failure after Begin must leave through here, so that the open SELECT is closed first
    // and the lock on the series is released. The caller sets `error` beforehand.
    const auto fail = [&] {
        query.finish();
        Link_.Roll_Back();
        return false;
    };
    // This update changes no value; it holds the row's lock until the transaction ends. Without it
    // two stations could both read the same free number or the same counter.
    if (!Link_.Exec(query, "UPDATE orvane_series SET next_number = next_number WHERE field = ?",
                    {V(Field_)}, "locking the serial numbers", error))
        return fail();
    if (!Link_.Exec(query,
                    "SELECT number FROM orvane_serials WHERE field = ? AND state = 'free' ORDER "
                    "BY number LIMIT 1",
                    {V(Field_)}, "taking a serial number", error))
        return fail();
    const std::string now = Iso_Now();
    const bool handed_back = query.next();
    if (handed_back) {
        number = static_cast<std::uint64_t>(query.value(0).toLongLong());
    } else {
        if (!Link_.Exec(query, "SELECT next_number FROM orvane_series WHERE field = ?", {V(Field_)},
                        "taking a serial number", error))
            return fail();
        if (!query.next()) {
            error = Store_Words(Link_.Address()) + ": the serial numbers " + Field_ + " are gone";
            return fail();
        }
        number = static_cast<std::uint64_t>(query.value(0).toLongLong());
        // The second test keeps number + Step_, stored below as the new counter, within BIGINT.
        // With a largest number of 65535 and a step of 1, 65535 is still handed out, the counter
        // becomes 65536, and the next take fails here.
        if (number > Largest_ || number > Largest_Stored - Step_) {
            error = "the serial numbers are used up: " + std::to_string(number) +
                    " does not fit the field " + Field_;
            return fail();
        }
    }
    const std::string said =
        Store_Words(Link_.Address()) + " says " +
        (handed_back ? "serial " + std::to_string(number) + " is free"
                     : "the next new serial number is " + std::to_string(number)) +
        ", but ";
    const std::string refused = ": it is not handed out again (the store's serial numbers "
                                "were changed outside ORVANE)";
    // Unit records hold the serial as decimal text, so the number is compared as a string. Other
    // results don't block it, because a number that was handed back may rightly appear in the
    // record of the unit that gave it up.
    if (!Link_.Exec(query,
                    "SELECT unit, result FROM orvane_units WHERE field = ? AND serial = ? AND "
                    "result IN ('PASS', 'LOST', 'ABORTED') ORDER BY unit LIMIT 1",
                    {V(Field_), V(std::to_string(number))}, "taking a serial number", error))
        return fail();
    if (query.next()) {
        error = said + "unit " + std::to_string(query.value(0).toLongLong()) + " lists " +
                std::to_string(number) + " as " + S(query.value(1)) + refused;
        return fail();
    }
    if (handed_back) {
        // The row exists already and (field, number) is the key, so it is updated, not inserted.
        // The counter stays as it is, since the number was counted when first taken.
        if (!Link_.Exec(query,
                        "UPDATE orvane_serials SET state = 'pending', station = ?, port = ?, run "
                        "= ?, time = ? WHERE field = ? AND number = ? AND state = 'free'",
                        {V(Station_), V(port), V(Run_), V(now), V(Field_), V(number)},
                        "taking a serial number", error))
            return fail();
        return Link_.Commit(error);
    }
    // A new number has never been taken: a row for it tells otherwise.
    if (!Link_.Exec(query, "SELECT state FROM orvane_serials WHERE field = ? AND number = ?",
                    {V(Field_), V(number)}, "taking a serial number", error))
        return fail();
    if (query.next()) {
        error = said + std::to_string(number) + " was taken before (it is " + S(query.value(0)) +
                ")" + refused;
        return fail();
    }
    // The pending row and the advanced counter go in together. Taking 41 with a step of 2 leaves
    // 41 pending and the counter at 43; if either statement fails, neither change remains.
    if (!Link_.Exec(query,
                    "INSERT INTO orvane_serials (field, number, state, station, port, run, "
                    "time) VALUES (?, ?, 'pending', ?, ?, ?, ?)",
                    {V(Field_), V(number), V(Station_), V(port), V(Run_), V(now)},
                    "taking a serial number", error) ||
        !Link_.Exec(query, "UPDATE orvane_series SET next_number = ? WHERE field = ?",
                    {V(number + Step_), V(Field_)}, "taking a serial number", error))
        return fail();
    return Link_.Commit(error);
}

// What became of the number waits for the unit's record: both go in at once.
bool Station_Store::Passed(std::uint64_t number, std::string&) {
    // No database access happens here, so this can't fail. Until Keep is called for the unit, the
    // number's row still says pending, and a later outcome for the same number replaces this one.
    Settling_[number] = Settle::Passed;
    return true;
}

bool Station_Store::Hand_Back(std::uint64_t number, std::string&) {
    // Other stations can get the number only after Keep has committed the unit's record; until
    // then its row is not free.
    Settling_[number] = Settle::Free;
    return true;
}

bool Station_Store::Spent(std::uint64_t number, std::string&) {
    // Recorded as lost, a number that is neither free nor passed, so no later take picks it up.
    Settling_[number] = Settle::Lost;
    return true;
}

// A chip put into this station's socket after it passed on another.
bool Station_Store::Passed_Elsewhere(std::uint64_t number) {
    // A query that fails gives false, the same answer as a number without a passed row, and its
    // error text is dropped.
    bool passed = false;
    Link_.Run([&] {
        QSqlQuery query;
        std::string ignored;
        passed = Link_.Exec(query,
                            "SELECT number FROM orvane_serials WHERE field = ? AND number = ? AND "
                            "state = 'passed'",
                            {V(Field_), V(number)}, "reading the serial numbers", ignored) &&
                 query.next();
    });
    return passed;
}

// On failure the port and, if there is one, the serial are put before the store's reason, so the
// message names the unit concerned.
bool Station_Store::Keep(Unit_Record& record, std::string& error) {
    bool ok = false;
    Link_.Run([&] { ok = Keep_Unit(record, error); });
    if (!ok)
        error = "the unit on " + record.Port +
                (record.Serial.empty() ? std::string() : " (serial " + record.Serial + ")") +
                " could not be recorded: " + error;
    return ok;
}

// The unit's record and what became of its number, in one transaction; the
// unit is numbered under the lock of the counter's row.
bool Station_Store::Keep_Unit(Unit_Record& record, std::string& error) {
    std::optional<std::pair<std::uint64_t, Settle>> settle;
    // The record carries its serial as text, so each noted number is turned to decimal to compare:
    // 42 matches "42". An empty serial matches none, and the unit is then stored without touching
    // a serial row.
    for (const auto& [number, how] : Settling_)
        if (std::to_string(number) == record.Serial) settle = {number, how};
    if (settle) Settling_.erase(settle->first);
    if (!Link_.Begin(error)) return false;
    QSqlQuery query;
    const auto fail = [&] {
        Link_.Roll_Back();
        return false;
    };
    // Updating before reading takes the counter's lock, so two stations can't get the same unit
    // number. From 7 the counter goes to 8 and the SELECT gives 7. A rollback also undoes the
    // increment, so a failed record leaves no gap.
    if (!Link_.Exec(query, "UPDATE orvane_schema SET next_unit = next_unit + 1", {},
                    "numbering the unit", error) ||
        !Link_.Exec(query, "SELECT next_unit - 1 FROM orvane_schema", {}, "numbering the unit",
                    error) ||
        !query.next())
        return fail();
    record.Unit = static_cast<long>(query.value(0).toLongLong());
    if (settle) {
        const auto [number, how] = *settle;
        const char* state = how == Settle::Passed ? "passed"
                            : how == Settle::Free ? "free"
                            : how == Settle::Lost ? "lost"
                                                  : "aborted";
        // A number of this run; an aborted one is of an earlier run of this
        // station. Any other has been settled by someone else meanwhile.
        const bool mine = how != Settle::Aborted;
        // Both texts take the same six values in the same order and differ only in how they
        // compare the run. Requiring state 'pending' keeps a number that is already settled from
        // being changed again.
        if (!Link_.Exec(
                query,
                mine ? "UPDATE orvane_serials SET state = ?, time = ? WHERE field = ? AND "
                       "number = ? AND state = 'pending' AND station = ? AND run = ?"
                     : "UPDATE orvane_serials SET state = ?, time = ? WHERE field = ? AND "
                       "number = ? AND state = 'pending' AND station = ? AND run <> ?",
                {V(std::string(state)), V(record.Time), V(Field_), V(number), V(Station_), V(Run_)},
                "settling the serial number", error))
            return fail();
        // An UPDATE that matches no row is no SQL error, so the count has to be checked. Failing
        // here drops the unit's number along with the outcome, so no record is stored for a serial
        // this run no longer holds.
        if (query.numRowsAffected() != 1) {
            error = Store_Words(Link_.Address()) + ": serial " + std::to_string(number) +
                    " is no longer pending for this run of station " + Station_ +
                    " (another run of the same station took it over: give every station its "
                    "own --station)";
            return fail();
        }
    }
    if (!Link_.Exec(query,
                    "INSERT INTO orvane_units (unit, time, station, port, serial, signature, "
                    "crc32, steps, result, seconds, fail_address, status, field) VALUES (?, ?, "
                    "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                    {QVariant(static_cast<qlonglong>(record.Unit)), V(record.Time), V(Station_),
                     V(record.Port), V(record.Serial), V(record.Signature), V(record.Crc32),
                     V(record.Steps), V(std::string(Result_Text(record.Result))),
                     QVariant(Round_Seconds(record.Seconds)), V(record.Fail_Address),
                     V(record.Status), V(Field_)},
                    "recording the unit", error))
        return fail();
    return Link_.Commit(error);
}

std::function<std::unique_ptr<Run_Store>()>
Store_Factory(const std::string& text, const std::string& station, std::string& error) {
    // A malformed name is reported at once, while the database is first touched when a made store
    // is opened. The returned function holds its own copies of address and name, so it can outlive
    // the arguments, and each call makes a separate store with its own run id.
    Store_Address address;
    if (!Parse_Store(text, address, error)) return {};
    const std::string name = station.empty() ? Default_Station() : station;
    return [address, name]() -> std::unique_ptr<Run_Store> {
        return std::make_unique<Station_Store>(address, name);
    };
}

} // namespace orvane::store
