#pragma once
// The Intel HEX reader and writer, and the load command.

#include "core/app_state.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace orvane {

inline constexpr const char* Hex_File_Filter = "Hex File(*.hex)|*.hex|Text File(*.txt)|*.txt";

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
// Reads a whole HEX text into `cells` (first filled with "FF"). A text without
// a single data byte is not a program and fails.
Hex_Parse_Result Parse_Intel_Hex(std::string_view text, Cell_Buffer& cells);
// Reads the file (a regular file of at most Largest_Hex_File bytes) and parses
// it; Error says why it failed, also when the file could not be read.
Hex_Parse_Result Read_Hex_File(const std::string& path, Cell_Buffer& cells);

// Reads the file into a fresh buffer and commits it (cells, Code_End, file
// name, date label) only when the whole file was read. False, with the message
// "Error to open file." and the reason, when it was not; the state is then
// untouched.
// A loaded file without its end record is kept, with a message saying so.
bool Load_Hex_File(App& app, const std::string& path);
// The same for any image format: a file that is not a regular file or is
// larger than `largest` is refused before it is read; `parse` reads the whole
// content into a fresh buffer.
bool Load_Code_File(App& app, const std::string& path, std::uintmax_t largest,
                    Hex_Parse_Result (*parse)(std::string_view, Cell_Buffer&));
// Reads and parses a file as Load_Code_File does, without committing it.
Hex_Parse_Result Read_Code_File(const std::string& path, Cell_Buffer& cells, std::uintmax_t largest,
                                Hex_Parse_Result (*parse)(std::string_view, Cell_Buffer&));
// Commits an image so read, with the messages a load shows.
void Use_Code_Image(App& app, const std::string& path, Cell_Buffer& cells,
                    const Hex_Parse_Result& parsed);
// The "&Load File" menu item and the LOAD button: ask for a file, then load it.
// False when cancelled or the load failed.
bool Load_Command(App& app);

std::string Make_Hex_Record(const Cell_Buffer& cells, int n, int a, int t);
// The whole file text: 16-byte records from 0 up to top, then the end record.
std::string Format_Intel_Hex(const Cell_Buffer& cells, int top);
// Writes atomically; "Error to save file." on failure (the old file stays).
bool Save_Hex_File(App& app, const std::string& path, int top);

// The last-modification time of a file as the window shows it, or empty.
std::string File_Date_Text(const std::string& path);

} // namespace orvane
