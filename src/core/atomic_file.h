#pragma once
#include <string>
#include <string_view>

namespace orvane {

// Writes `content` to a temporary file beside `path`, flushes it and renames it
// over `path`. On any failure the old file stays as it was, the temporary is
// removed, and `reason` says what went wrong.
bool Write_File_Atomically(const std::string& path, std::string_view content,
                           std::string& reason);

// Reads a whole file; false when it can't be read.
bool Read_Whole_File(const std::string& path, std::string& content);
// The same, and on failure `reason` says why ("No such file or directory").
bool Read_Whole_File(const std::string& path, std::string& content, std::string& reason);

} // namespace orvane
