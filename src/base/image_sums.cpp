#include "base/image_sums.h"

#include "base/hex_text.h"

#include <array>

namespace orvane {

std::uint32_t Crc32(std::string_view bytes, std::uint32_t crc) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (unsigned char b : bytes)
        crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

Image_Sums Compute_Sums(const Cell_Buffer& cells, int top) {
    if (top >= Cell_Buffer::Size) top = Cell_Buffer::Size - 1;
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(top + 1));
    std::uint32_t sum = 0;
    for (int a = 0; a <= top; ++a) {
        const std::string_view text = cells[a].Text();
        const int value = text.size() == 2 && Is_Hex_Value(text) ? Hex_To_Byte(text) : 0xFF;
        bytes.push_back(static_cast<char>(value));
        sum += static_cast<std::uint32_t>(value);
    }
    return {Crc32(bytes), static_cast<std::uint16_t>(sum & 0xFFFF)};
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
