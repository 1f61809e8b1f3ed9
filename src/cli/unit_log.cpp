/*
 * Turns a Unit_Record into a CSV line and builds the matching header. Unit_Log_Columns and
 * Unit_Values list the same eleven columns separately, so a new column must go into both at the
 * same position, or names and values drift apart.
 */
#include "cli/unit_log.h"

#include <cmath>
#include <cstdio>

namespace orvane::cli {

namespace {

// Quotes a field only when it needs it: steps such as "erase,blank" are wrapped because of the
// comma, and a quote inside a field is doubled.
std::string Csv_Field(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

} // namespace

const std::vector<std::string>& Unit_Log_Columns() {
    static const std::vector<std::string> columns = {"time",      "port",         "unit",  "serial",
                                                     "signature", "crc32",        "steps", "result",
                                                     "seconds",   "fail_address", "status"};
    return columns;
}

const std::string& Unit_Log_Header() {
    static const std::string header = [] {
        std::string line;
        for (const auto& name : Unit_Log_Columns())
            line += (line.empty() ? "" : ",") + name;
        return line;
    }();
    return header;
}

// Rounds to hundredths, so 12.346 becomes 1235 and then 12.35; a negative time counts as 0.
double Round_Seconds(double seconds) {
    return seconds < 0 ? 0.0 : static_cast<double>(std::llround(seconds * 100)) / 100;
}

std::string Format_Seconds(double seconds) {
    // Whatever the locale says, the decimal mark is a point.
    const long long hundredths = std::llround(Round_Seconds(seconds) * 100);
    char text[32];
    // The two-digit remainder keeps its leading zero: 705 hundredths give "7.05", not "7.5".
    std::snprintf(text, sizeof text, "%lld.%02lld", hundredths / 100, hundredths % 100);
    return text;
}

std::vector<std::string> Unit_Values(const Unit_Record& r) {
    return {r.Time,  r.Port,   std::to_string(r.Unit),    r.Serial,       r.Signature, r.Crc32,
            r.Steps, r.Result, Format_Seconds(r.Seconds), r.Fail_Address, r.Status};
}

std::string Format_Unit_Line(const Unit_Record& record) {
    std::string line;
    bool first = true;
    for (const std::string& value : Unit_Values(record)) {
        if (!first) line += ',';
        first = false;
        line += Csv_Field(value);
    }
    return line;
}

} // namespace orvane::cli
