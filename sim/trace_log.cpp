/*
 * Writes marked event lines to a file, with Write() as the one place that formats and flushes
 * them; while no file is open, events are dropped.
 */
#include "trace_log.h"

#include <cerrno>
#include <cstring>

namespace orvane::sim {

bool Trace_Log::Open(const std::string& path, std::string& error) {
    if (path.empty()) return true;
    File_ = std::fopen(path.c_str(), "w");
    if (File_ == nullptr) {
        error = "can't write " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

void Trace_Log::Close() {
    if (File_ != nullptr) std::fclose(File_);
    File_ = nullptr;
}

void Trace_Log::Socket(std::string_view command, bool done) {
    std::string text(command);
    if (!done) text += " (failed)";
    Write('#', text);
}

void Trace_Log::Write(char mark, std::string_view text) {
    if (File_ == nullptr) return;
    std::string line(1, mark);
    line += ' ';
    // Unsigned, so bytes from 0x80 up compare as large values and are escaped: a carriage return
    // becomes \x0D, the byte 0xE9 becomes \xE9.
    for (unsigned char c : text) {
        if (c < 0x20 || c >= 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            line += escaped;
        } else {
            line += static_cast<char>(c);
        }
    }
    line += '\n';
    std::fputs(line.c_str(), File_);
    std::fflush(File_);
}

} // namespace orvane::sim
