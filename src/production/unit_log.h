#pragma once
// The unit log of a production run: one CSV record per unit, appended and
// flushed to the disk as each unit ends, so that later one can say which chip
// got what.

#include "production/interfaces.h"

#include <cstdio>
#include <string>
#include <vector>

namespace orvane::production {

// The header line, without its line end.
const std::string& Unit_Log_Header();
// The names of the columns, in order.
const std::vector<std::string>& Unit_Log_Columns();
// One record as a CSV line (RFC 4180 quoting), without its line end.
std::string Format_Unit_Line(const Unit_Record& record);
// The column values of a record, in column order (for other forms of output).
std::vector<std::string> Unit_Values(const Unit_Record& record);
// The seconds as the log writes them ("12.34"), and that number.
std::string Format_Seconds(double seconds);
double Round_Seconds(double seconds);

// What an existing log holds, as Check_Log (production/plan.h) found it.
struct Log_Check {
    long Units = 0;             // the units it has logged
    bool Needs_Header = true;   // empty or new
    bool Needs_Newline = false; // cut short in a line
};

// The log as a file: appended to, each unit's line flushed and synced to the
// disk before the next unit is counted.
class Unit_Log_File : public Unit_Sink {
  public:
    Unit_Log_File() = default;
    ~Unit_Log_File() override;
    Unit_Log_File(const Unit_Log_File&) = delete;
    Unit_Log_File& operator=(const Unit_Log_File&) = delete;

    // Opens the log for appending, with its header when it has none; a log
    // cut short in a line gets its line ended first. False with a reason.
    bool Open(const std::string& path, const Log_Check& check, std::string& error);
    bool Keep(const Unit_Record& record, std::string& error) override;

  private:
    bool Put(const std::string& text);

    std::FILE* File_ = nullptr;
    std::string Path_;
};

} // namespace orvane::production
