#pragma once
// The Intel HEX reader and writer, on plain text and a code buffer.

#include "base/code_buffer.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace orvane {

// No HEX file for a 64 KB image comes near this; anything larger was chosen by
// mistake and is refused before it is read into memory.
inline constexpr std::uintmax_t Largest_Hex_File = 16u * 1024u * 1024u;

inline constexpr const char* No_Data_Records = "The file holds no data records.";
inline constexpr const char* No_End_Record =
    "The end-of-file record is missing: the file may be cut short.";

struct Hex_Parse_Result {
    bool Ok = false;
    std::string Error; // "Line 12: checksum mismatch." when not Ok
    int Code_End = 0;
    int Code_Start = 0;  // the lowest address a data byte fills
    bool Has_End = true; // a HEX file's end-of-file record was read
};
// One data record (type 00) of a HEX text, as the walk over its records hands
// it on.
struct Hex_Data_Record {
    int Line = 0;             // its line in the text, from 1
    std::int64_t Address = 0; // its first byte's: the extended base plus its load address
    std::string_view Data;    // its data as the text writes it, two hex digits a byte
};
// What a data record's reader says of it: empty, or the fault of its line.
using Hex_Data_Reader = std::function<std::string(const Hex_Data_Record&)>;

struct Hex_Walk_Result {
    bool Ok = false;
    std::string Error; // "Line 12: checksum mismatch." when not Ok
    bool Has_End = false;
};
// Walks the lines of a HEX text (ended by CR LF, LF or CR alike) and hands each
// data record to `data`, its address worked out from the extended address
// records before it. Every record is checked, whatever its type: hex digits,
// checksum, the length its type must have, and nothing after its checksum but
// spaces or tabs. Blank lines are passed over; any other line that is no record
// fails, as does anything after the end-of-file record but blank lines and a
// DOS end-of-file mark (Ctrl-Z). A text without a single data byte fails with
// No_Data_Records. The walk stops at the first fault, also one `data` gives.
Hex_Walk_Result Walk_Hex_Records(std::string_view text, const Hex_Data_Reader& data);

// Reads a whole HEX text into `cells` (first filled with "FF"), its records
// walked by Walk_Hex_Records. A record that reaches past FFFF fails, and so
// does one that gives an address other data than an earlier one did (the same
// data twice is fine).
Hex_Parse_Result Parse_Intel_Hex(std::string_view text, Cell_Buffer& cells);
// Reads the file (a regular file of at most Largest_Hex_File bytes) and parses
// it; Error says why it failed, also when the file could not be read.
Hex_Parse_Result Read_Hex_File(const std::string& path, Cell_Buffer& cells);

// Reads a file (a regular file of at most `largest` bytes) and parses its
// whole content with `parse`; Error says why it failed, also when the file
// could not be read.
Hex_Parse_Result Read_Code_File(const std::string& path, Cell_Buffer& cells, std::uintmax_t largest,
                                Hex_Parse_Result (*parse)(std::string_view, Cell_Buffer&));

std::string Make_Hex_Record(const Cell_Buffer& cells, int n, int a, int t);
// The whole file text: 16-byte records from 0 up to top, then the end record.
std::string Format_Intel_Hex(const Cell_Buffer& cells, int top);
// The last-modification time of a file as the window shows it, or empty.
std::string File_Date_Text(const std::string& path);

} // namespace orvane
