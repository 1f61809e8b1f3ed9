#pragma once
// Binary images: the bytes of the code from address 0 up, one byte each, as
// objcopy -O binary and most EPROM tools write them. A file is a binary image
// when its name ends in ".bin" (any letter case) or the user says so.

#include "core/app_state.h"
#include "image/intel_hex.h"

#include <string>
#include <string_view>

namespace orvane {

enum class Image_Format { Hex, Binary };

// ".bin" in any letter case is a binary image; every other name Intel HEX.
Image_Format Format_Of_Path(std::string_view path);

// Reads the bytes into `cells` (first filled with "FF") from address 0;
// Code_End is the address of the last byte. An empty file, or one larger than
// the 64 KB code image, is refused.
Hex_Parse_Result Parse_Binary_Image(std::string_view bytes, Cell_Buffer& cells);
// Cells 0..top as bytes; a cell that is not two hex digits goes out as FF.
std::string Format_Binary_Image(const Cell_Buffer& cells, int top);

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
