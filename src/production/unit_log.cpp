#include "production/unit_log.h"

#include <cmath>
#include <cstdio>

namespace orvane::production {

std::string Csv_Field(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) {
        // A quote inside is doubled: a"b becomes "a""b".
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

const char* Result_Text(Unit_Result result) {
    switch (result) {
    case Unit_Result::Pass:
        return "PASS";
    case Unit_Result::Fail:
        return "FAIL";
    case Unit_Result::Stopped:
        return "STOPPED";
    case Unit_Result::Aborted:
        return "ABORTED";
    case Unit_Result::Lost:
        return "LOST";
    }
    return "";
}

std::optional<Unit_Result> Result_Named(std::string_view text) {
    for (Unit_Result each : {Unit_Result::Pass, Unit_Result::Fail, Unit_Result::Stopped,
                             Unit_Result::Aborted, Unit_Result::Lost})
        if (text == Result_Text(each)) return each;
    return std::nullopt;
}

bool Keeps_Number(Unit_Result result) {
    return result != Unit_Result::Fail;
}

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

double Round_Seconds(double seconds) {
    // Rounds to hundredths, so 12.346 becomes 1235 / 100 = 12.35; a negative time counts as 0.
    return seconds < 0 ? 0.0 : static_cast<double>(std::llround(seconds * 100)) / 100;
}

std::string Format_Seconds(double seconds) {
    // Whatever the locale says, the decimal mark is a point.
    const long long hundredths = std::llround(Round_Seconds(seconds) * 100);
    char text[32];
    // Two integers carry no locale's decimal mark, and %02lld keeps the zero: 1205 gives "12.05".
    std::snprintf(text, sizeof text, "%lld.%02lld", hundredths / 100, hundredths % 100);
    return text;
}

std::vector<std::string> Unit_Values(const Unit_Record& r) {
    return {r.Time,
            r.Port,
            std::to_string(r.Unit),
            r.Serial,
            r.Signature,
            r.Crc32,
            r.Steps,
            Result_Text(r.Result),
            Format_Seconds(r.Seconds),
            r.Fail_Address,
            r.Status};
}

std::vector<std::string> Split_Unit_Line(std::string_view line) {
    // Starts with one empty value, so an empty line gives one value, and "a," gives two.
    std::vector<std::string> values(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        // Inside quotes commas and line ends are text; a doubled quote gives one quote and ++i
        // skips its twin, while a single one ends the quoting.
        if (quoted) {
            if (c != '"')
                values.back() += c;
            else if (i + 1 < line.size() && line[i + 1] == '"')
                values.back() += line[++i];
            else
                quoted = false;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            values.emplace_back();
        } else if (c != '\r' && c != '\n') {
            values.back() += c;
        }
    }
    return values;
}

std::string Format_Unit_Line(const Unit_Record& record) {
    std::string line;
    // A flag rather than line.empty(), because an empty first value would leave the line empty and
    // lose its comma.
    bool first = true;
    for (const std::string& value : Unit_Values(record)) {
        if (!first) line += ',';
        first = false;
        line += Csv_Field(value);
    }
    return line;
}

bool Unit_Log_File::Open(const std::string& path, const Log_Check& check, std::string& error) {
    // Kept even when opening fails, so that the error of a later Keep can name the file.
    Path_ = path;
    std::string reason;
    // A cut line is ended before the header is added; the first step that fails skips the rest and
    // gives the reason.
    if (!File_.Open(path, reason) || (check.Needs_Newline && !File_.Append("\r\n", reason)) ||
        (check.Needs_Header && !File_.Append(Unit_Log_Header() + "\r\n", reason))) {
        error = path + ": can't be written: " + reason;
        return false;
    }
    return true;
}

// Written whole and on the disk: a power cut after a unit ended never loses
// its line, and a full disk never leaves half of one.
bool Unit_Log_File::Keep(Unit_Record& record, std::string& error) {
    // Stands when the file isn't open, since Append is then not called to give another reason.
    std::string reason = "not open";
    if (File_.Is_Open() && File_.Append(Format_Unit_Line(record) + "\r\n", reason)) return true;
    error = Path_ + ": the unit could not be logged: " + reason;
    return false;
}

} // namespace orvane::production
