#include "base/image_sums.h"

#include "base/hex_text.h"

#include <array>

namespace orvane {

namespace {

constexpr std::array<std::uint32_t, 256> Crc_Table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[i] = c;
    }
    return t;
}();

// One byte into a running CRC-32 (kept inverted, as the loop keeps it).
std::uint32_t Crc_Step(std::uint32_t crc, std::uint32_t byte) {
    return Crc_Table[(crc ^ byte) & 0xFF] ^ (crc >> 8);
}

} // namespace

std::uint32_t Crc32(std::string_view bytes, std::uint32_t crc) {
    crc = ~crc;
    for (unsigned char b : bytes)
        crc = Crc_Step(crc, b);
    return ~crc;
}

Image_Sums Compute_Sums(const Cell_Buffer& cells, int top) {
    if (top >= Cell_Buffer::Size) top = Cell_Buffer::Size - 1;
    // One pass over the cells: each byte goes into the CRC and the sum as it
    // is read, with no copy of the image in between.
    std::uint32_t crc = ~0u;
    std::uint32_t sum = 0;
    for (int a = 0; a <= top; ++a) {
        // A cell that is not two hex digits counts as the erased FF.
        const auto value = static_cast<std::uint32_t>(Hex_To_Byte(cells[a].Wire_Text()));
        crc = Crc_Step(crc, value);
        sum += value;
    }
    return {~crc, static_cast<std::uint16_t>(sum & 0xFFFF)};
}

std::string Hex32(std::uint32_t value) {
    static const char* digits = "0123456789ABCDEF";
    std::string s(8, '0');
    for (int i = 7; i >= 0; --i, value >>= 4)
        s[static_cast<std::size_t>(i)] = digits[value & 0xF];
    return s;
}

std::string Hex16(std::uint32_t value) {
    return Hex32(value).substr(4);
}

std::string Hex_Address(long value) {
    return "0x" + Hex16(static_cast<std::uint32_t>(value));
}

std::string Crc_Over(std::uint32_t crc, int end) {
    return Hex32(crc) + " over 0000-" + Hex16(static_cast<std::uint32_t>(end));
}

std::string Crc_Over(const Cell_Buffer& cells, int end) {
    end = end < 0 ? 0 : end > Cell_Buffer::Size - 1 ? Cell_Buffer::Size - 1 : end;
    return Crc_Over(Compute_Sums(cells, end).Crc32, end);
}

std::string Crc_Text(std::uint32_t crc, int end) {
    return "CRC-32 " + Crc_Over(crc, end);
}

std::string Crc_Text(const Cell_Buffer& cells, int end) {
    return "CRC-32 " + Crc_Over(cells, end);
}

} // namespace orvane
