#pragma once
// A lock on one byte of a file that the system lets go when the process
// holding it ends, however it ends (kill -9 too). SQLite keeps its own locks
// on the bytes near 1 GiB of its database file; a station's byte is far
// beyond any file's end (2^61 and up), where nothing else locks.
//
// The locks SQLite takes are the process's: closing any descriptor of the
// database file drops every one of them. So a descriptor opened here is never
// closed while the process runs: let go, it is kept for the next lock on the
// same file.

#include <cstdint>
#include <string>

namespace orvane::store {

// The first byte of the range the stations' locks take.
inline constexpr std::uint64_t Station_Bytes = std::uint64_t{1} << 61;
// How many bytes the range spans: the byte is chosen from the station's name.
inline constexpr std::uint64_t Station_Byte_Span = std::uint64_t{1} << 40;

class Byte_Lock {
  public:
    Byte_Lock() = default;
    ~Byte_Lock() { Release(); }
    Byte_Lock(const Byte_Lock&) = delete;
    Byte_Lock& operator=(const Byte_Lock&) = delete;

    enum class Taken { Yes, Held, Failed };
    // Takes the byte at `offset` of the file `path` for this object. Held
    // when another holds it (another process, or another lock of this one);
    // Failed with what the system said in `reason`.
    Taken Take(const std::string& path, std::uint64_t offset, std::string& reason);
    void Release();

  private:
    // The kept descriptor's slot (Windows: the handle); -1 when not held.
    std::intptr_t Handle_ = -1;
    std::uint64_t Offset_ = 0;
};

// A 64-bit key of a name (FNV-1a): the same on every host and build.
std::uint64_t Name_Key(const std::string& name);

} // namespace orvane::store
