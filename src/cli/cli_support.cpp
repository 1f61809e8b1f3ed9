#include "cli/cli_support.h"

#include "core/core.h"
#include "image/hex_text.h"

#include <array>
#include <fstream>
#include <sstream>
#include <vector>

namespace orvane::cli {

namespace {

std::vector<std::string_view> Split_Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// The number after the first "=", leading spaces allowed; 0 when there is none.
long Number_After_Equals(std::string_view line) {
    const auto eq = line.find('=');
    if (eq == std::string_view::npos) return 0;
    std::size_t i = eq + 1;
    while (i < line.size() && line[i] == ' ')
        ++i;
    bool negative = false;
    if (i < line.size() && (line[i] == '-' || line[i] == '+')) negative = line[i++] == '-';
    long value = 0;
    for (; i < line.size() && line[i] >= '0' && line[i] <= '9' && value < 1000000; ++i)
        value = value * 10 + (line[i] - '0');
    return negative ? -value : value;
}

} // namespace

Settings_Defaults Parse_Settings_Text(std::string_view text) {
    Settings_Defaults d;
    const auto lines = Split_Lines(text);
    if (lines.size() >= 2) {
        const long port = Number_After_Equals(lines[1]);
        if (port >= 1 && port <= 8) d.Com_Port = static_cast<int>(port);
    }
    if (lines.size() >= 3) {
        const long index = Number_After_Equals(lines[2]);
        if (index >= 0 && index < static_cast<long>(Offered_Chips.size()))
            d.Device_Index = static_cast<int>(index);
    }
    return d;
}

Settings_Defaults Read_Settings_File(const std::string& path) {
    if (path.empty()) return {};
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::ostringstream text;
    text << in.rdbuf();
    return Parse_Settings_Text(text.str());
}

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

} // namespace orvane::cli
