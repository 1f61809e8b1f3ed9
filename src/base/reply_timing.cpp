/*
 * Judges from timings whether a port's replies lag behind what its wire accounts for. Start works
 * out one character's time from the line settings and clears the count; Exchanged then collects
 * samples from commands that Answered_At_Once accepts, until the arrays are full. It compares
 * medians, so a few odd exchanges don't decide the result, and gives at most one finding for each
 * Start.
 */
#include "base/reply_timing.h"

#include "base/board_commands.h"

#include <algorithm>
#include <charconv>
#include <vector>

namespace orvane {

namespace {

// Takes its array by value because nth_element reorders it. With 16 samples the middle is index 8,
// the ninth smallest.
template <std::size_t N> std::int64_t Median(std::array<std::int64_t, N> values) {
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

std::int64_t Whole_Ms(std::int64_t micros) {
    return (micros + 500) / 1000;
}

} // namespace

std::int64_t Character_Micros(std::string_view settings) {
    // "38400,N,8,1": the baud rate, the parity, the data bits, the stop bits.
    std::vector<std::string_view> fields;
    for (std::size_t start = 0;;) {
        const std::size_t comma = settings.find(',', start);
        // After the last comma `comma` is npos, and substr cuts the overlong count to the rest of
        // the text.
        fields.push_back(settings.substr(start, comma - start));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    if (fields.size() != 4 || fields[1].size() != 1) return 0;
    long baud = 0, data = 0, stop = 0;
    // The whole field must be a number above zero, so "8x" and "0" are refused and the division by
    // baud below can't meet a zero.
    auto number = [](std::string_view text, long& value) {
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        return error == std::errc() && end == text.data() + text.size() && value > 0;
    };
    if (!number(fields[0], baud) || !number(fields[2], data) || !number(fields[3], stop)) return 0;
    const long parity = fields[1] == "N" || fields[1] == "n" ? 0 : 1;
    const long bits = 1 + data + parity + stop;
    // Rounds up: "38400,N,8,1" has 10 bits, 10,000,000 / 38400 is 260.4, so 261.
    return (static_cast<std::int64_t>(bits) * 1'000'000 + baud - 1) / baud;
}

bool Answered_At_Once(std::string_view command) {
    if (!command.empty() && command.back() == board::End_Of_Line) command.remove_suffix(1);
    const std::string_view code = command.substr(0, 2);
    return command == board::Identity || command == board::Firmware ||
           command == board::Signature || command == board::Lock_Byte ||
           command == board::Read_Group || command == board::Blank_Group ||
           (code == board::Set_Address && command.size() == 6);
}

void Reply_Timing::Start(std::string_view settings) {
    Char_Us_ = Character_Micros(settings);
    // Settings that can't be read leave the port judged, which keeps timing off.
    Judged_ = Char_Us_ == 0;
    Count_ = 0;
}

std::optional<Late_Replies> Reply_Timing::Exchanged(std::string_view command,
                                                    std::size_t reply_chars,
                                                    std::int64_t elapsed_ms) {
    if (Judged_ || !Answered_At_Once(command) || elapsed_ms < 0 || elapsed_ms > Longest_Ms)
        return std::nullopt;
    Elapsed_Us_[Count_] = elapsed_ms * 1000;
    Wire_Us_[Count_] = static_cast<std::int64_t>(command.size() + reply_chars) * Char_Us_;
    // Judged_ is set once the arrays are full, so Count_ can't index past their end in a later
    // call.
    if (++Count_ < Samples) return std::nullopt;
    Judged_ = true;
    std::array<std::int64_t, Samples> extra{};
    for (std::size_t i = 0; i < Samples; ++i)
        extra[i] = Elapsed_Us_[i] - Wire_Us_[i];
    const std::int64_t late = Median(extra);
    if (late < Late_Ms * 1000) return std::nullopt;
    return Late_Replies{Whole_Ms(late), Whole_Ms(Median(Elapsed_Us_)), Whole_Ms(Median(Wire_Us_))};
}

} // namespace orvane
