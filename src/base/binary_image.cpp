/*
 * Converts between raw code bytes and the hex-text cells of the buffer, and picks the image format
 * from the last four characters of a path. Parsing writes one two-digit cell per byte; formatting
 * goes back through each cell's wire text, so an odd cell still takes up its address.
 */
#include "base/binary_image.h"

#include "base/hex_text.h"

#include <cstdint>

namespace orvane {

namespace {

const char* const Too_Large = "The file is too large for a 64 KB code image.";

} // namespace

Image_Format Format_Of_Path(std::string_view path) {
    if (path.size() < 4) return Image_Format::Hex;
    const std::string_view ending = path.substr(path.size() - 4);
    const char* bin = ".bin";
    for (std::size_t i = 0; i < 4; ++i) {
        const char c = ending[i];
        // Folds only ASCII capitals, whatever the locale: "X.BIN" ends in ".bin" after folding.
        const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        if (lower != bin[i]) return Image_Format::Hex;
    }
    return Image_Format::Binary;
}

Hex_Parse_Result Parse_Binary_Image(std::string_view bytes, Cell_Buffer& cells) {
    Hex_Parse_Result result;
    if (bytes.empty()) {
        result.Error = "The file holds no data.";
        return result;
    }
    if (bytes.size() > static_cast<std::size_t>(Cell_Buffer::Size)) {
        result.Error = Too_Large;
        return result;
    }
    // Both refusals come before this fill, so a refused file leaves `cells` as they were.
    cells.Fill("FF");
    for (std::size_t i = 0; i < bytes.size(); ++i)
        cells[static_cast<int>(i)].Set(Byte_To_Hex(static_cast<unsigned char>(bytes[i])));
    result.Ok = true;
    result.Code_End = static_cast<int>(bytes.size()) - 1;
    return result;
}

std::string Format_Binary_Image(const Cell_Buffer& cells, int top) {
    std::string bytes;
    if (top < 0) return bytes;
    // A top of 70000 is cut to 65535, the last cell there is.
    const int last = top < Cell_Buffer::Size ? top : Cell_Buffer::Size - 1;
    bytes.reserve(static_cast<std::size_t>(last) + 1);
    for (int address = 0; address <= last; ++address)
        bytes.push_back(static_cast<char>(Hex_To_Byte(cells[address].Wire_Text())));
    return bytes;
}

} // namespace orvane
