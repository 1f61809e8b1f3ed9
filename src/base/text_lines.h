#pragma once
// Lines of a text as files from any system end them: CR LF, LF or CR.

#include <cstddef>
#include <string_view>
#include <vector>

namespace orvane {

// The line that starts at `pos`, without its end; `pos` moves to the next
// line. Call while pos < text.size().
inline std::string_view Next_Line(std::string_view text, std::size_t& pos) {
    const std::size_t start = pos;
    // A plain scan: find_first_of looks each character up in its set with a
    // call of its own.
    std::size_t end = start;
    while (end < text.size() && text[end] != '\r' && text[end] != '\n')
        ++end;
    if (end == text.size()) {
        pos = text.size();
        return text.substr(start);
    }
    pos = end + 1;
    if (text[end] == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
    return text.substr(start, end - start);
}

inline std::vector<std::string_view> Split_Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    for (std::size_t pos = 0; pos < text.size();)
        lines.push_back(Next_Line(text, pos));
    return lines;
}

} // namespace orvane
