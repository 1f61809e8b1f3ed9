// The store read back: every station's units, the yield by day, station and
// port, and the numbers still pending.
#include "store/station_store.h"

#include "production/unit_log.h"
#include "store/sql_values.h"

#include <QSqlQuery>

#include <functional>

namespace orvane::store {

namespace {

using namespace orvane::production;

// Checks the form of a day, not the calendar. Days 1 to 31 pass for every month, so 2026-02-31 is
// accepted, while 2026-13-01 and 2026-5-4 are refused. The readers compare the day as text, which
// orders days correctly because year, month and date have fixed widths.
bool Valid_Day(const std::string& day) {
    // The length is tested first, so every index used below lies inside the string.
    if (day.size() != 10 || day[4] != '-' || day[7] != '-') return false;
    for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u})
        if (day[i] < '0' || day[i] > '9') return false;
    const int month = (day[5] - '0') * 10 + (day[6] - '0');
    const int date = (day[8] - '0') * 10 + (day[9] - '0');
    return month >= 1 && month <= 12 && date >= 1 && date <= 31;
}

// An empty `since` passes, as no day given. `error` is written only when the day is refused.
bool Check_Since(const std::string& since, std::string& error) {
    if (since.empty() || Valid_Day(since)) return true;
    error = "--since " + since + ": a day as YYYY-MM-DD (2026-05-04)";
    return false;
}

// Every row `sql` answers in an existing store, each given to `row`. False
// with why when the store can't be opened or read.
bool Read_Rows(const Store_Address& address, const char* sql,
               std::initializer_list<QVariant> values, const std::string& what,
               const std::function<void(const QSqlQuery&)>& row, std::string& error) {
    Sql_Link link(address);
    if (!Open_Existing(link, error)) return false;
    bool ok = false;
    // Exec failing leaves the lambda alone, so `ok`, still false, carries the failure out to the
    // return below.
    link.Run([&] {
        QSqlQuery query;
        if (!link.Exec(query, sql, values, what, error)) return;
        while (query.next())
            row(query);
        // Reached when the loop ends, also with no rows at all: an empty answer is a success.
        ok = true;
    });
    return ok;
}

} // namespace

// Three passed and one failed give 75.0. The casts come before the division, which would otherwise
// drop the fraction. With nothing counted the answer is 0.0, the same as when every unit failed,
// so a caller that must tell these apart looks at the counts.
double Yield_Row::Yield() const {
    return Passed + Failed > 0
               ? 100.0 * static_cast<double>(Passed) / static_cast<double>(Passed + Failed)
               : 0.0;
}

bool Read_Units(const Store_Address& address, const std::string& since,
                std::vector<Stored_Unit>& units, std::string& error) {
    // A refused day returns before the clear below, so the caller's list keeps what it held.
    if (!Check_Since(since, error)) return false;
    units.clear();
    return Read_Rows(
        address,
        "SELECT unit, time, station, port, serial, signature, crc32, steps, result, seconds, "
        "fail_address, status FROM orvane_units WHERE SUBSTR(time, 1, 10) >= ? ORDER BY unit",
        {V(since)}, "reading the units",
        [&](const QSqlQuery& query) {
            // The numbers given to value() are positions in the SELECT above: a column added or
            // moved there shifts them here.
            Stored_Unit unit;
            Unit_Record& r = unit.Record;
            r.Unit = static_cast<long>(query.value(0).toLongLong());
            r.Time = S(query.value(1));
            unit.Station = S(query.value(2));
            r.Port = S(query.value(3));
            r.Serial = S(query.value(4));
            r.Signature = S(query.value(5));
            r.Crc32 = S(query.value(6));
            r.Steps = S(query.value(7));
            // A result text that Result_Named doesn't know leaves the record's Result as it was
            // constructed.
            if (const auto result = Result_Named(S(query.value(8)))) r.Result = *result;
            r.Seconds = query.value(9).toDouble();
            r.Fail_Address = S(query.value(10));
            r.Status = S(query.value(11));
            units.push_back(std::move(unit));
        },
        error);
}

bool Read_Yield(const Store_Address& address, const std::string& since,
                std::vector<Yield_Row>& rows, std::string& error) {
    if (!Check_Since(since, error)) return false;
    rows.clear();
    // A unit whose result is neither PASS nor FAIL adds to neither sum but still makes its group
    // appear, so a row may hold 0 and 0. ORDER BY 1, 2, 3 sorts by day, station and port, by their
    // positions in the SELECT.
    return Read_Rows(
        address,
        "SELECT SUBSTR(time, 1, 10) AS day, station, port, SUM(CASE WHEN result = 'PASS' THEN 1 "
        "ELSE 0 END), SUM(CASE WHEN result = 'FAIL' THEN 1 ELSE 0 END) FROM orvane_units WHERE "
        "SUBSTR(time, 1, 10) >= ? GROUP BY SUBSTR(time, 1, 10), station, port ORDER BY 1, 2, 3",
        {V(since)}, "counting the yield",
        [&](const QSqlQuery& query) {
            rows.push_back({S(query.value(0)), S(query.value(1)), S(query.value(2)),
                            static_cast<long>(query.value(3).toLongLong()),
                            static_cast<long>(query.value(4).toLongLong())});
        },
        error);
}

bool Read_Pending(const Store_Address& address, std::vector<Pending_Number>& numbers,
                  std::string& error) {
    numbers.clear();
    return Read_Rows(
        address,
        "SELECT field, number, station, port, time FROM orvane_serials WHERE state = 'pending' "
        "ORDER BY field, number",
        {}, "reading the pending numbers",
        [&](const QSqlQuery& query) {
            // Filled by position, so these values keep the order in which Pending_Number takes
            // them, not just that of the SELECT.
            numbers.push_back({S(query.value(0)),
                               static_cast<std::uint64_t>(query.value(1).toLongLong()),
                               S(query.value(2)), S(query.value(3)), S(query.value(4))});
        },
        error);
}

} // namespace orvane::store
