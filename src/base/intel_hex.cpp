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

std::string Line_Fault(int line_number, const std::string& fault) {
    return "Line " + std::to_string(line_number) + ": " + fault;
}

// Nothing but spaces and tabs (a line end is not part of the line).
bool Is_Blank(std::string_view line) {
    for (char c : line)
        if (c != ' ' && c != '\t') return false;
    return true;
}

// DOS tools end a text file with Ctrl-Z, CP/M ones pad its last block with it.
constexpr char Dos_End_Of_File = '\x1A';

// A line after the end-of-file record that holds nothing: blanks and the DOS
// end-of-file mark.
bool Is_Blank_After_End(std::string_view line) {
    for (char c : line)
        if (c != ' ' && c != '\t' && c != Dos_End_Of_File) return false;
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

struct Record {
    int Type = 0;
    int Load_Address = 0;
    std::string_view Data; // two hex digits a byte
};

// The byte count each record type other than data must have.
struct Fixed_Length {
    int Type;
    int Bytes;
    const char* Name;
};
constexpr Fixed_Length Fixed_Lengths[] = {
    {1, 0, "end-of-file record"},   {2, 2, "extended address record"},
    {3, 4, "start address record"}, {4, 2, "extended address record"},
    {5, 4, "start address record"},
};

// Reads one line that starts with ':'; the fault when it is no sound record,
// else empty. Everything up to the checksum is checked for every type, and
// after the checksum only spaces and tabs may follow: a second record on the
// line (a line break lost) would otherwise be left out of the image.
std::string Read_Record(std::string_view line, Record& record) {
    if (line.size() < 11) return "record too short.";
    if (!All_Hex(line.substr(1, 8))) return "record header is not hex digits.";
    const int n = Hex_To_Byte(line.substr(1, 2));
    const int t = Hex_To_Byte(line.substr(7, 2));
    if (t > 5) return "unknown record type " + Byte_To_Hex(t) + ".";
    const std::size_t data_end = 9 + 2 * static_cast<std::size_t>(n);
    if (line.size() < data_end) return "data shorter than its byte count.";
    if (!All_Hex(line.substr(9, data_end - 9))) return "data is not hex digits.";
    if (line.size() < data_end + 2) return "checksum missing.";
    if (!All_Hex(line.substr(data_end, 2))) return "checksum is not hex digits.";
    if (Record_Sum(line.substr(1, data_end + 1)) != 0) return "checksum mismatch.";
    std::string_view rest = line.substr(data_end + 2);
    // The file's last line may carry the DOS end-of-file mark.
    if (t == 1)
        while (!rest.empty() && rest.front() == Dos_End_Of_File)
            rest.remove_prefix(1);
    if (!Is_Blank(rest))
        return rest.find(':') != std::string_view::npos
                   ? "a second record after the checksum (a line break is missing)."
                   : "characters after the checksum.";
    for (const Fixed_Length& fixed : Fixed_Lengths)
        if (fixed.Type == t && fixed.Bytes != n)
            return std::string(fixed.Name) + " is not " + std::to_string(fixed.Bytes) +
                   " bytes long.";
    record.Type = t;
    record.Load_Address = Hex_To_Word(line.substr(3, 4));
    record.Data = line.substr(9, data_end - 9);
    return {};
}

} // namespace

Hex_Walk_Result Walk_Hex_Records(std::string_view text, const Hex_Data_Reader& data) {
    // A byte-order mark before the first line would hide the first record.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);

    Hex_Walk_Result result;
    std::int64_t base = 0;
    int line_number = 0;
    int stray = 0;    // the first line that is no record
    int end_line = 0; // the end-of-file record's
    int after = 0;    // the first line after it that holds something
    bool has_data = false;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::string_view line = Next_Line(text, pos);
        ++line_number;
        if (end_line != 0) {
            if (Is_Blank_After_End(line)) continue;
            after = line_number;
            break;
        }
        if (Is_Blank(line)) continue;
        // A line that is no record: the file is no HEX file at all (said
        // below), or one of its records lost its colon.
        if (line[0] != ':') {
            if (stray == 0) stray = line_number;
            continue;
        }
        Record record;
        if (std::string fault = Read_Record(line, record); !fault.empty()) {
            result.Error = Line_Fault(line_number, fault);
            return result;
        }
        switch (record.Type) {
        case 0:
            if (std::string fault = data({line_number, base + record.Load_Address, record.Data});
                !fault.empty()) {
                result.Error = Line_Fault(line_number, fault);
                return result;
            }
            if (!record.Data.empty()) has_data = true;
            break;
        case 1:
            end_line = line_number;
            result.Has_End = true;
            break;
        case 2:
            base = static_cast<std::int64_t>(Hex_To_Word(record.Data)) * 16;
            break;
        case 4:
            base = static_cast<std::int64_t>(Hex_To_Word(record.Data)) << 16;
            break;
        default: // a start address: nothing for the image
            break;
        }
    }
    if (!has_data && (stray != 0 || after == 0)) {
        // An empty file, a text or a binary: programming it would write FF
        // over the whole chip. (A file whose records all follow its end
        // record is said as such below.)
        result.Error = No_Data_Records;
        return result;
    }
    if (stray != 0) {
        result.Error = Line_Fault(stray, "not a record (it does not start with ':').");
        return result;
    }
    // Other readers stop at the end record; what follows it would be left out
    // of the image without a word.
    if (after != 0) {
        result.Error = Line_Fault(after, "data after the end-of-file record of line " +
                                             std::to_string(end_line) + ".");
        return result;
    }
    result.Ok = true;
    return result;
}

namespace {

// Puts the data records into the cells, keeping how far the image reaches.
class Image_Filler {
  public:
    explicit Image_Filler(Cell_Buffer& cells) : Cells_(cells) {}

    // The fault of the record's line, else empty.
    std::string Data(const Hex_Data_Record& record) {
        const std::int64_t first = record.Address;
        const int n = static_cast<int>(record.Data.size() / 2);
        if (n == 0) {
            // An empty record still marks how far the image reaches.
            if (first - 1 > Code_End && first - 1 < Cell_Buffer::Size)
                Code_End = static_cast<int>(first - 1);
            return {};
        }
        const std::int64_t last = first + n - 1;
        if (last >= Cell_Buffer::Size) return "data beyond address FFFF.";
        // Two records may give one address the same byte, never two bytes.
        for (int i = 0; i < n; ++i) {
            const auto address = static_cast<std::size_t>(first + i);
            const std::string_view byte = record.Data.substr(2 * static_cast<std::size_t>(i), 2);
            const int earlier = Owner_[address];
            if (earlier != 0 && !Same_Hex(Cells_[static_cast<int>(address)].Text(), byte))
                return "other data for " + Hex_Address(static_cast<long>(address)) + " than line " +
                       std::to_string(earlier) + " gives.";
        }
        for (int i = 0; i < n; ++i) {
            const auto address = static_cast<std::size_t>(first + i);
            Cells_[static_cast<int>(address)].Set(
                record.Data.substr(2 * static_cast<std::size_t>(i), 2));
            Owner_[address] = record.Line;
        }
        if (last > Code_End) Code_End = static_cast<int>(last);
        if (first < Code_Start) Code_Start = static_cast<int>(first);
        return {};
    }

    int Code_End = 0;
    int Code_Start = Cell_Buffer::Size;

  private:
    Cell_Buffer& Cells_;
    // The line that gave each address its byte (0: none yet).
    std::vector<int> Owner_ = std::vector<int>(Cell_Buffer::Size, 0);
};

} // namespace

Hex_Parse_Result Parse_Intel_Hex(std::string_view text, Cell_Buffer& cells) {
    cells.Fill("FF");
    Image_Filler filler(cells);
    const Hex_Walk_Result walk =
        Walk_Hex_Records(text, [&](const Hex_Data_Record& record) { return filler.Data(record); });
    Hex_Parse_Result result;
    if (!walk.Ok) {
        result.Error = walk.Error;
        return result;
    }
    result.Ok = true;
    result.Code_End = filler.Code_End;
    result.Code_Start = filler.Code_Start;
    result.Has_End = walk.Has_End;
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
