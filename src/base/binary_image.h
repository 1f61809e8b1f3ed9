#pragma once
// Binary images: the bytes of the code from address 0 up, one byte each, as
// objcopy -O binary and most EPROM tools write them. A file is a binary image
// when its name ends in ".bin" (any letter case) or the user says so.

#include "base/code_buffer.h"
#include "base/intel_hex.h"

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

} // namespace orvane
