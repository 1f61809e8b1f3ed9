#include "cli/store_command.h"

#include "cli/terminal.h"
#include "production/unit_log.h"
#include "store/station_store.h"

#include <QJsonObject>

#include <cstdio>

namespace orvane::cli {

namespace {

using namespace orvane::production;
using namespace orvane::store;

// The columns of units --csv: the log's, with the station after the time.
std::vector<std::string> Columns() {
    // The station goes in at index 1 here and in Values. Print_Units pairs the two lists by index,
    // so they must keep the same order and length.
    std::vector<std::string> columns = Unit_Log_Columns();
    columns.insert(columns.begin() + 1, "station");
    return columns;
}

std::vector<std::string> Values(const Stored_Unit& unit) {
    std::vector<std::string> values = Unit_Values(unit.Record);
    values.insert(values.begin() + 1, unit.Station);
    return values;
}

// The comma is left out while the line is still empty, so the first value must have text. Each
// value goes through Csv_Field before it is joined.
std::string Csv_Line(const std::vector<std::string>& values) {
    std::string line;
    for (const std::string& value : values)
        line += (line.empty() ? "" : ",") + Csv_Field(value);
    return line;
}

// One unit as a line a person reads.
std::string Unit_Line(const Stored_Unit& unit) {
    // Optional parts appear only when they tell something: an aborted unit shows no seconds, and a
    // passed one no status.
    const Unit_Record& r = unit.Record;
    std::string line = std::to_string(r.Unit) + "  " + r.Time + "  " + unit.Station + "  " +
                       r.Port + "  " + Result_Text(r.Result);
    if (!r.Serial.empty()) line += "  serial " + r.Serial;
    if (!r.Fail_Address.empty()) line += "  at " + r.Fail_Address;
    if (r.Result != Unit_Result::Aborted) line += "  " + Format_Seconds(r.Seconds) + " s";
    if (r.Result != Unit_Result::Pass && !r.Status.empty()) line += "  (" + r.Status + ")";
    return line;
}

int Print_Yield(const Store_Address& address, const Options& o, Console& console) {
    std::vector<Yield_Row> rows;
    std::string error;
    if (!Read_Yield(address, o.Since, rows, error))
        return Refuse(console, Exit_Bad_Input, "units", error);
    long passed = 0, failed = 0;
    if (o.Csv) Write_Out(stdout, "day,station,port,passed,failed,yield\n");
    for (const Yield_Row& row : rows) {
        passed += row.Passed;
        failed += row.Failed;
        char yield[32];
        std::snprintf(yield, sizeof yield, "%.1f", row.Yield());
        if (o.Csv)
            Write_Out(stdout, Csv_Line({row.Day, row.Station, row.Port, std::to_string(row.Passed),
                                        std::to_string(row.Failed), yield}) +
                                  "\n");
        else
            console.Info(row.Day + "  " + row.Station + "  " + row.Port + "  " +
                         std::to_string(row.Passed) + " passed, " + std::to_string(row.Failed) +
                         " failed, yield " + yield + " %");
        console.Event(QJsonObject{{"event", "yield"},
                                  {"day", Q(row.Day)},
                                  {"station", Q(row.Station)},
                                  {"port", Q(row.Port)},
                                  {"passed", static_cast<double>(row.Passed)},
                                  {"failed", static_cast<double>(row.Failed)},
                                  {"yield", row.Yield()}});
    }
    const Yield_Row all{"", "", "", passed, failed};
    char total[120];
    std::snprintf(total, sizeof total, "in all: %ld passed, %ld failed, yield %.1f %%", passed,
                  failed, all.Yield());
    if (!o.Csv) console.Info(total);
    console.Event(QJsonObject{{"event", "result"},
                              {"command", "units"},
                              {"ok", true},
                              {"exit", Exit_Ok},
                              {"passed", static_cast<double>(passed)},
                              {"failed", static_cast<double>(failed)},
                              {"yield", all.Yield()}});
    return Exit_Ok;
}

int Print_Units(const Store_Address& address, const Options& o, Console& console) {
    std::vector<Stored_Unit> units;
    std::vector<Pending_Number> pending;
    std::string error;
    if (!Read_Units(address, o.Since, units, error) || !Read_Pending(address, pending, error))
        return Refuse(console, Exit_Bad_Input, "units", error);
    const auto columns = Columns();
    if (o.Csv) Write_Out(stdout, Csv_Line(columns) + "\n");
    for (const Stored_Unit& unit : units) {
        const auto values = Values(unit);
        if (o.Csv)
            Write_Out(stdout, Csv_Line(values) + "\n");
        else
            console.Info(Unit_Line(unit));
        QJsonObject event{{"event", "unit"}};
        for (std::size_t i = 0; i < columns.size(); ++i)
            event[Q(columns[i])] = Q(values[i]);
        event["unit"] = static_cast<double>(unit.Record.Unit);
        event["seconds"] = unit.Record.Seconds;
        console.Event(event);
    }
    // Numbers in a unit now, or left by a station that died in one: never
    // handed out again, an aborted unit once that station runs again.
    for (const Pending_Number& number : pending) {
        if (!o.Csv)
            console.Info("serial " + std::to_string(number.Number) + " (" + number.Field +
                         ") pending since " + number.Time + " on " + number.Station + " " +
                         number.Port + ": in a unit, or aborted if that station is not running");
        console.Event(QJsonObject{{"event", "pending"},
                                  {"field", Q(number.Field)},
                                  {"serial", Q(std::to_string(number.Number))},
                                  {"station", Q(number.Station)},
                                  {"port", Q(number.Port)},
                                  {"time", Q(number.Time)}});
    }
    console.Event(QJsonObject{{"event", "result"},
                              {"command", "units"},
                              {"ok", true},
                              {"exit", Exit_Ok},
                              {"units", static_cast<double>(units.size())},
                              {"pending", static_cast<double>(pending.size())}});
    return Exit_Ok;
}

} // namespace

int Run_Store_Command(Job& job, Console& console) {
    const Options& o = job.Opt;
    Store_Address address;
    std::string error, said;
    // The store is set up only if its address could be read; either failure leaves its reason in
    // error. Two arguments must be present, as the second is read without a check.
    if (!Parse_Store(o.Arguments[1], address, error) || !Init_Store(address, said, error))
        return Refuse(console, Exit_Bad_Input, "store", error);
    console.Info(said);
    console.Event(QJsonObject{{"event", "result"},
                              {"command", "store"},
                              {"ok", true},
                              {"exit", Exit_Ok},
                              {"store", Q(address.Text)},
                              {"text", Q(said)}});
    return Exit_Ok;
}

int Run_Units_Command(Job& job, Console& console) {
    const Options& o = job.Opt;
    Store_Address address;
    std::string error;
    if (!Parse_Store(o.Arguments[0], address, error))
        return Refuse(console, Exit_Bad_Input, "units", error);
    // Both forms get the same parsed address and apply --since themselves when they read.
    return o.Yield ? Print_Yield(address, o, console) : Print_Units(address, o, console);
}

std::function<std::unique_ptr<Run_Store>()> Store_Of(const Options& o) {
    std::string error; // the name was read with its option, or with its job
    // Without a store the answer is an empty std::function, and calling that throws, so the caller
    // must test it first. Otherwise it gets a factory and can open a store when it needs one.
    return o.Store.empty() ? nullptr : Store_Factory(o.Store, o.Station, error);
}

} // namespace orvane::cli
