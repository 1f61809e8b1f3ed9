#pragma once
// Loading a code image into the program's buffer and saving it back, in Intel
// HEX or as a binary image, with the messages a person sees.

#include "base/binary_image.h"
#include "base/intel_hex.h"
#include "state/app_state.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace orvane {

inline constexpr const char* Hex_File_Filter = "Hex File(*.hex)|*.hex|Text File(*.txt)|*.txt";

// What the code buffer holds, for a person: "blink.hex: 0000-01FF, CRC-32
// 1A2B3C4D", "the chip image read at 14:02:33: ...", with ", edited since"
// after an edit in the code buffer window, or "nothing loaded".
std::string Buffer_Text(const App_State& state);
// The buffer now holds an image from `kind` (a file's path, or the chip read
// now) up to `end`, unedited.
void Set_Buffer_Origin(App& app, Buffer_Kind kind, const std::string& path, std::int32_t end);

// Reads the file into a fresh buffer and commits it (cells, Code_End, file
// name, date label) only when the whole file was read and fits the chosen
// chip. False, with the message "Error to open file." and the reason, when it
// was not; the state is then untouched.
// A loaded file without its end record is kept, with a message saying so.
bool Load_Hex_File(App& app, const std::string& path);
// The same for any image format: a file that is not a regular file or is
// larger than `largest` is refused before it is read; `parse` reads the whole
// content into a fresh buffer.
bool Load_Code_File(App& app, const std::string& path, std::uintmax_t largest,
                    Hex_Parse_Result (*parse)(std::string_view, Cell_Buffer&));
// Commits an image read by Read_Code_File, with the messages a load shows.
void Use_Code_Image(App& app, const std::string& path, Cell_Buffer& cells,
                    const Hex_Parse_Result& parsed);
// The reload of a run that programs with the auto reload on: the file read
// again into the buffer. Edits in the buffer that the file does not have are
// not lost unasked: the person is asked (Reload_Question, No the default;
// nobody to ask is No). None when the file was read; Edits_Kept, said on the
// status bar, when the buffer kept its edits; Nothing_To_Do when the file
// could not be read (the message says why). The buffer changes only with
// None.
Fail_Reason Reload_Before_Program(App& app, const std::string& path);
// "The code buffer has edits that blink.hex does not have: reload the file
// and lose them?"
std::string Reload_Question(const std::string& path);
// The "&Load File" menu item and the LOAD button: ask for a file, then load it.
// False when cancelled or the load failed.
bool Load_Command(App& app);

// Writes atomically; "Error to save file." on failure (the old file stays).
bool Save_Hex_File(App& app, const std::string& path, int top);

// As Load_Hex_File, for a binary image: the state changes only when the whole
// file was read; "Error to open file." and the reason when it was not.
bool Load_Binary_File(App& app, const std::string& path);
// Writes cells 0..top atomically; "Error to save file." on failure.
bool Save_Binary_File(App& app, const std::string& path, int top);

// Loads or saves in the format given; without one, in the format of the name.
bool Load_Image_File(App& app, const std::string& path, Image_Format format);
bool Load_Image_File(App& app, const std::string& path);
bool Save_Image_File(App& app, const std::string& path, int top, Image_Format format);

} // namespace orvane
