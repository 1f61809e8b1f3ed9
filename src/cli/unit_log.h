#pragma once
// The unit log of a production run: one CSV record per unit, appended and
// flushed as each unit ends, so that later one can say which chip got what.

#include <string>
#include <vector>

namespace orvane::cli {

struct Unit_Record {
    std::string Time;      // ISO 8601 with the offset from UTC
    std::string Port;      // the port as given
    long Unit = 0;         // numbered through the whole log
    std::string Serial;    // the number, in decimal; empty without --serial
    std::string Signature; // what the chip answered
    std::string Crc32;     // of the image as programmed, 0 to the chip's top
    std::string Steps;     // the steps run, in order ("erase,blank,program,verify")
    std::string Result;    // "PASS", "FAIL", "STOPPED" or "ABORTED"
    double Seconds = 0;
    std::string Fail_Address; // "0x0123", or empty
    std::string Status;       // the last status text ("Verify Fail!!!.")
};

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

} // namespace orvane::cli
