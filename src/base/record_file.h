#pragma once
// A file of records (lines) that only grows, each record written whole.

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace orvane {

// A file that grows by whole records, such as a log: each record goes in with
// one write and is synced to the disk before Append answers. A record that
// can't be written whole (a full disk) is cut off again, so the file always
// ends with the last record that went in whole, and `reason` says what the
// system said ("No space left on device").
class Record_File {
  public:
    Record_File() = default;
    ~Record_File();
    Record_File(const Record_File&) = delete;
    Record_File& operator=(const Record_File&) = delete;

    // Opens `path` for appending, made when missing.
    bool Open(const std::string& path, std::string& reason);
    bool Append(std::string_view record, std::string& reason);
    bool Is_Open() const;

  private:
    // Takes the file back to `size` bytes, on the disk; false when it can't.
    bool Cut_Back(std::uintmax_t size);

    std::string Path_;
    int Handle_ = -1;             // where the system gives one
    std::FILE* Stream_ = nullptr; // elsewhere, the C library's stream
};

} // namespace orvane
