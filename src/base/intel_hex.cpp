#include "base/intel_hex.h"

#include "base/atomic_file.h"
#include "base/hex_text.h"

#include <chrono>
#include <ctime>
#include <filesystem>
#include <system_error>

namespace orvane {

namespace fs = std::filesystem;

namespace {

bool All_Hex(std::string_view text) {
    for (char c : text)
        if (!Is_Hex_Digit(c)) return false;
    return true;
}

Hex_Parse_Result Fail(int line_number, const char* fault) {
    Hex_Parse_Result result;
    result.Error = "Line " + std::to_string(line_number) + ": " + fault;
    return result;
}

// The sum of the bytes of a record, from its byte count up to and including
// the checksum; a sound record sums to 0 modulo 256. The caller has checked
// that the characters are hex digits.
int Record_Sum(std::string_view digits) {
    int sum = 0;
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
        sum += Hex_To_Byte(digits.substr(i, 2));
    return sum & 0xFF;
}

} // namespace

Hex_Parse_Result Parse_Intel_Hex(std::string_view text, Cell_Buffer& cells) {
    cells.Fill("FF");
    int code_end = 0, code_start = Cell_Buffer::Size;
    long base = 0; // from the last extended address record
    bool has_data = false, has_end = false;

    // A byte-order mark before the first line would hide the first record.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);

    int line_number = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        // CR LF, LF and CR all end a line.
        std::size_t end = text.find_first_of("\r\n", pos);
        std::string_view line = text.substr(pos, end == std::string_view::npos ? end : end - pos);
        if (end == std::string_view::npos) {
            pos = text.size();
        } else {
            pos = end + 1;
            if (text[end] == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
        }
        ++line_number;

        if (line.size() <= 9 || line[0] != ':') continue;
        if (!All_Hex(line.substr(1, 8)))
            return Fail(line_number, "record header is not hex digits.");
        const int n = Hex_To_Byte(line.substr(1, 2));
        const int a = Hex_To_Word(line.substr(3, 4));
        const int t = Hex_To_Byte(line.substr(7, 2));
        if (t == 1) has_end = true;
        if (t != 0 && t != 2 && t != 4) continue; // end of file, start address: nothing to load

        const std::size_t data_end = 9 + 2 * static_cast<std::size_t>(n);
        if (line.size() < data_end) return Fail(line_number, "data shorter than its byte count.");
        if (!All_Hex(line.substr(9, data_end - 9)))
            return Fail(line_number, "data is not hex digits.");
        if (line.size() < data_end + 2) return Fail(line_number, "checksum missing.");
        if (!All_Hex(line.substr(data_end, 2)))
            return Fail(line_number, "checksum is not hex digits.");
        if (Record_Sum(line.substr(1, data_end + 1)) != 0)
            return Fail(line_number, "checksum mismatch.");

        if (t == 2 || t == 4) {
            if (n != 2) return Fail(line_number, "extended address record is not 2 bytes long.");
            const long value = Hex_To_Word(line.substr(9, 4));
            base = t == 2 ? value * 16 : value << 16;
            continue;
        }

        const long first = base + a;
        if (n == 0) {
            // An empty record still marks how far the image reaches.
            if (first - 1 > code_end && first - 1 < Cell_Buffer::Size)
                code_end = static_cast<int>(first - 1);
            continue;
        }
        const long last = first + n - 1;
        if (last >= Cell_Buffer::Size) return Fail(line_number, "data beyond address FFFF.");
        for (int i = 0; i < n; ++i)
            cells[static_cast<int>(first + i)].Set(
                line.substr(9 + 2 * static_cast<std::size_t>(i), 2));
        if (last > code_end) code_end = static_cast<int>(last);
        if (first < code_start) code_start = static_cast<int>(first);
        has_data = true;
    }

    Hex_Parse_Result result;
    if (!has_data) {
        // An empty file, a text or a binary: programming it would write FF
        // over the whole chip.
        result.Error = No_Data_Records;
        return result;
    }
    result.Ok = true;
    result.Code_End = code_end;
    result.Code_Start = code_start;
    result.Has_End = has_end;
    return result;
}

Hex_Parse_Result Read_Code_File(const std::string& path, Cell_Buffer& cells, std::uintmax_t largest,
                                Hex_Parse_Result (*parse)(std::string_view, Cell_Buffer&)) {
    std::string text;
    Hex_Parse_Result result;
    if (!Read_Whole_File(path, text, result.Error, largest)) return result;
    return parse(text, cells);
}

Hex_Parse_Result Read_Hex_File(const std::string& path, Cell_Buffer& cells) {
    return Read_Code_File(path, cells, Largest_Hex_File, Parse_Intel_Hex);
}

std::string Make_Hex_Record(const Cell_Buffer& cells, int n, int a, int t) {
    std::string record = ":" + Byte_To_Hex(n) + Word_To_Hex(a) + Byte_To_Hex(t);
    int sum = n + (a >> 8) + (a & 0xFF) + t;
    for (int i = 0; i < n; ++i) {
        const int address = a + i;
        // A cell that is not two hex digits (empty, or left short by a chip
        // read) goes out as FF, so the file is always well formed.
        const std::string_view byte =
            address < Cell_Buffer::Size ? cells[address].Wire_Text() : std::string_view("FF");
        record += byte;
        sum += Hex_To_Byte(byte);
    }
    record += Byte_To_Hex((256 - sum % 256) % 256);
    return record;
}

std::string Format_Intel_Hex(const Cell_Buffer& cells, int top) {
    std::string text;
    text.reserve(static_cast<std::size_t>(top / 16 + 2) * 45);
    for (int off = 0; off <= top - 1 && off < Cell_Buffer::Size; off += 16) {
        text += Make_Hex_Record(cells, 16, off, 0);
        text += "\r\n";
    }
    text += Make_Hex_Record(cells, 0, 0, 1);
    text += "\r\n";
    return text;
}

std::string File_Date_Text(const std::string& path) {
    std::error_code error;
    const auto written = fs::last_write_time(path, error);
    if (error) return {};
    const auto system_time = std::chrono::file_clock::to_sys(written);
    const std::time_t seconds = std::chrono::system_clock::to_time_t(
        std::chrono::time_point_cast<std::chrono::system_clock::duration>(system_time));
    const std::tm* local = std::localtime(&seconds);
    if (!local) return {};
    char text[64];
    if (std::strftime(text, sizeof text, "%d/%m/%Y %H:%M:%S", local) == 0) return {};
    return text;
}

} // namespace orvane
