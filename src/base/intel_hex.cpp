#include "base/intel_hex.h"

#include "base/atomic_file.h"
#include "base/hex_text.h"
#include "base/image_sums.h"
#include "base/text_lines.h"

#include <chrono>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <vector>

namespace orvane {

namespace fs = std::filesystem;

namespace {

bool All_Hex(std::string_view text) {
    for (char c : text)
        if (!Is_Hex_Digit(c)) return false;
    return true;
}

Hex_Parse_Result Fail(int line_number, const std::string& fault) {
    Hex_Parse_Result result;
    result.Error = "Line " + std::to_string(line_number) + ": " + fault;
    return result;
}

// Nothing but spaces and tabs (a line end is not part of the line).
bool Is_Blank(std::string_view line) {
    for (char c : line)
        if (c != ' ' && c != '\t') return false;
    return true;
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

namespace {

// Reads records one line at a time into the cells, keeping how far the image
// reaches and the base address of the last extended address record.
class Hex_Reader {
  public:
    explicit Hex_Reader(Cell_Buffer& cells) : Cells_(cells) {}

    // Reads line `number`; the fault when it is no sound record, else empty.
    // Only a blank line may be something else than a record: a data line that
    // lost its colon would otherwise leave its bytes out of the image.
    std::string Line(std::string_view line, int number) {
        if (Is_Blank(line)) return {};
        if (line[0] != ':') return "not a record (it does not start with ':').";
        if (line.size() < 11) return "record too short.";
        if (!All_Hex(line.substr(1, 8))) return "record header is not hex digits.";
        const int n = Hex_To_Byte(line.substr(1, 2));
        const int t = Hex_To_Byte(line.substr(7, 2));
        if (t > 5) return "unknown record type " + Byte_To_Hex(t) + ".";
        if (t == 1) Has_End = true;
        if (t != 0 && t != 2 && t != 4) return {}; // end of file, start address
        const std::size_t data_end = 9 + 2 * static_cast<std::size_t>(n);
        if (line.size() < data_end) return "data shorter than its byte count.";
        if (!All_Hex(line.substr(9, data_end - 9))) return "data is not hex digits.";
        if (line.size() < data_end + 2) return "checksum missing.";
        if (!All_Hex(line.substr(data_end, 2))) return "checksum is not hex digits.";
        if (Record_Sum(line.substr(1, data_end + 1)) != 0) return "checksum mismatch.";
        if (t == 2 || t == 4) return Extended_Address(line, n, t);
        return Data(line, n, Hex_To_Word(line.substr(3, 4)), number);
    }

    int Code_End = 0;
    int Code_Start = Cell_Buffer::Size;
    bool Has_Data = false;
    bool Has_End = false;

  private:
    std::string Extended_Address(std::string_view line, int n, int t) {
        if (n != 2) return "extended address record is not 2 bytes long.";
        const long value = Hex_To_Word(line.substr(9, 4));
        Base_ = t == 2 ? value * 16 : value << 16;
        return {};
    }

    std::string Data(std::string_view line, int n, int a, int number) {
        const long first = Base_ + a;
        if (n == 0) {
            // An empty record still marks how far the image reaches.
            if (first - 1 > Code_End && first - 1 < Cell_Buffer::Size)
                Code_End = static_cast<int>(first - 1);
            return {};
        }
        const long last = first + n - 1;
        if (last >= Cell_Buffer::Size) return "data beyond address FFFF.";
        // Two records may give one address the same byte, never two bytes.
        for (int i = 0; i < n; ++i) {
            const auto address = static_cast<std::size_t>(first + i);
            const std::string_view byte = line.substr(9 + 2 * static_cast<std::size_t>(i), 2);
            const int earlier = Owner_[address];
            if (earlier != 0 && !Same_Hex(Cells_[static_cast<int>(address)].Text(), byte))
                return "other data for " + Hex_Address(static_cast<long>(address)) + " than line " +
                       std::to_string(earlier) + " gives.";
        }
        for (int i = 0; i < n; ++i) {
            const auto address = static_cast<std::size_t>(first + i);
            Cells_[static_cast<int>(address)].Set(
                line.substr(9 + 2 * static_cast<std::size_t>(i), 2));
            Owner_[address] = number;
        }
        if (last > Code_End) Code_End = static_cast<int>(last);
        if (first < Code_Start) Code_Start = static_cast<int>(first);
        Has_Data = true;
        return {};
    }

    Cell_Buffer& Cells_;
    long Base_ = 0;
    // The line that gave each address its byte (0: none yet).
    std::vector<int> Owner_ = std::vector<int>(Cell_Buffer::Size, 0);
};

} // namespace

Hex_Parse_Result Parse_Intel_Hex(std::string_view text, Cell_Buffer& cells) {
    cells.Fill("FF");
    // A byte-order mark before the first line would hide the first record.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);

    Hex_Reader reader(cells);
    int line_number = 0;
    int stray = 0; // the first line that is no record
    for (std::size_t pos = 0; pos < text.size();) {
        const std::string_view line = Next_Line(text, pos);
        ++line_number;
        // A line that is no record: the file is no HEX file at all (said
        // below), or one of its records lost its colon.
        if (!Is_Blank(line) && line[0] != ':') {
            if (stray == 0) stray = line_number;
            continue;
        }
        if (const std::string fault = reader.Line(line, line_number); !fault.empty())
            return Fail(line_number, fault);
    }
    Hex_Parse_Result result;
    if (!reader.Has_Data) {
        // An empty file, a text or a binary: programming it would write FF
        // over the whole chip.
        result.Error = No_Data_Records;
        return result;
    }
    if (stray != 0) return Fail(stray, "not a record (it does not start with ':').");
    result.Ok = true;
    result.Code_End = reader.Code_End;
    result.Code_Start = reader.Code_Start;
    result.Has_End = reader.Has_End;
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
