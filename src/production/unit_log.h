#pragma once
// The unit log of a production run: one CSV record per unit, appended and
// flushed to the disk as each unit ends, so that later one can say which chip
// got what.

#include "base/record_file.h"
#include "production/interfaces.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::production {

// The result a log or a store writes as `text` ("LOST"); none for a text
// that names no result.
std::optional<Unit_Result> Result_Named(std::string_view text);

// The header line, without its line end.
const std::string& Unit_Log_Header();
// The names of the columns, in order.
const std::vector<std::string>& Unit_Log_Columns();
// A value as a CSV field: quoted (RFC 4180) when it holds a comma, a quote or
// a line end.
std::string Csv_Field(const std::string& text);
// One record as a CSV line (RFC 4180 quoting), without its line end.
std::string Format_Unit_Line(const Unit_Record& record);
// The values of one line of the log, its quoting undone.
std::vector<std::string> Split_Unit_Line(std::string_view line);
// The column values of a record, in column order (for other forms of output).
std::vector<std::string> Unit_Values(const Unit_Record& record);
// The seconds as the log writes them ("12.34"), and that number.
std::string Format_Seconds(double seconds);
double Round_Seconds(double seconds);

// Whether a unit that ended so may have left its serial number in a chip that
// goes on: one that passed, was lost or aborted once its number was taken, or
// stopped with a number (taken for the program step, so it was written). A
// failed unit's chip is a reject; its number goes to a later unit.
bool Keeps_Number(Unit_Result result);

// A unit of a log that had a serial number.
struct Logged_Serial {
    std::uint64_t Number = 0;
    long Unit = 0; // as the log numbers it
    Unit_Result Result = Unit_Result::Fail;
};

// What an existing log holds, as Check_Log (production/plan.h) found it.
struct Log_Check {
    long Units = 0;             // the units it has logged
    bool Needs_Header = true;   // empty or new
    bool Needs_Newline = false; // cut short in a line
    // The serial numbers of its units that passed.
    std::vector<std::uint64_t> Passed_Serials;
    // Every unit with a serial number, in the log's order.
    std::vector<Logged_Serial> Serials;
};

// The log as a file: appended to, each unit's line written whole and synced
// to the disk before the next unit is counted. A line that can't be written
// whole is cut off again, so the log always ends with a whole line.
class Unit_Log_File : public Unit_Sink {
  public:
    // Opens the log for appending, with its header when it has none; a log
    // cut short in a line gets its line ended first. False with a reason.
    bool Open(const std::string& path, const Log_Check& check, std::string& error);
    bool Keep(Unit_Record& record, std::string& error) override;

  private:
    Record_File File_;
    std::string Path_;
};

} // namespace orvane::production
