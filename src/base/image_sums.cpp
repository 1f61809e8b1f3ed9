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

} // namespace

std::uint32_t Crc32(std::string_view bytes, std::uint32_t crc) {
    crc = ~crc;
    for (unsigned char b : bytes)
        crc = Crc_Table[(crc ^ b) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

Image_Sums Compute_Sums(const Cell_Buffer& cells, int top) {
    if (top >= Cell_Buffer::Size) top = Cell_Buffer::Size - 1;
    // One pass over the cells: each byte goes into the CRC and the sum as it
    // is read, with no copy of the image in between.
    std::uint32_t crc = ~0u;
    std::uint32_t sum = 0;
    for (int a = 0; a <= top; ++a) {
        const std::string_view text = cells[a].Text();
        int value = 0xFF;
        if (text.size() == 2) {
            const int high = Hex_Digit_Or_None(text[0]);
            const int low = Hex_Digit_Or_None(text[1]);
            if (high >= 0 && low >= 0) value = high * 16 + low;
        }
        crc = Crc_Table[(crc ^ static_cast<std::uint32_t>(value)) & 0xFF] ^ (crc >> 8);
        sum += static_cast<std::uint32_t>(value);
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

} // namespace orvane
