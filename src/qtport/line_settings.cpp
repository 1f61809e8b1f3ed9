#include "qtport/line_settings.h"

#include <cctype>
#include <charconv>
#include <vector>

namespace orvane {

namespace {

std::string Trimmed(const std::string& text) {
    std::size_t from = 0, to = text.size();
    while (from < to && std::isspace(static_cast<unsigned char>(text[from])) != 0)
        ++from;
    while (to > from && std::isspace(static_cast<unsigned char>(text[to - 1])) != 0)
        --to;
    return text.substr(from, to - from);
}

bool Whole_Number(const std::string& text, int& value) {
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && at == end && !text.empty();
}

} // namespace

bool Parse_Line_Settings(const std::string& text, Line_Settings& out) {
    std::vector<std::string> parts(1);
    for (const char c : text) {
        if (c == ',')
            parts.emplace_back();
        else
            parts.back() += c;
    }
    if (parts.size() != 4) return false;
    for (std::string& part : parts)
        part = Trimmed(part);
    Line_Settings line;
    if (!Whole_Number(parts[0], line.Baud) || line.Baud <= 0) return false;
    const std::string& parity = parts[1];
    if (parity.size() != 1) return false;
    switch (std::toupper(static_cast<unsigned char>(parity[0]))) {
    case 'N':
        line.Parity_Bit = Line_Settings::Parity::None;
        break;
    case 'E':
        line.Parity_Bit = Line_Settings::Parity::Even;
        break;
    case 'O':
        line.Parity_Bit = Line_Settings::Parity::Odd;
        break;
    case 'M':
        line.Parity_Bit = Line_Settings::Parity::Mark;
        break;
    case 'S':
        line.Parity_Bit = Line_Settings::Parity::Space;
        break;
    default:
        return false;
    }
    if (!Whole_Number(parts[2], line.Data_Bits) || line.Data_Bits < 5 || line.Data_Bits > 8)
        return false;
    if (parts[3] == "1")
        line.Stop = Line_Settings::Stop_Bits::One;
    else if (parts[3] == "1.5")
        line.Stop = Line_Settings::Stop_Bits::One_And_Half;
    else if (parts[3] == "2")
        line.Stop = Line_Settings::Stop_Bits::Two;
    else
        return false;
    out = line;
    return true;
}

} // namespace orvane
