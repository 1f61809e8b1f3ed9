#pragma once
// Files read whole and files replaced whole.
//
// Reading takes regular files only, up to a stated size, and never blocks on
// what it opens (a FIFO or a device is refused before it is read).
//
// Writing goes to a temporary file in the target's folder that is flushed to
// disk and then put in place of the target in one step, so a reader sees the
// old file or the new one, never a part. The target is followed through
// symbolic links, keeps its permissions, and must be a regular file when it
// exists. On Linux the temporary has no name until it is complete, so a program
// killed during a save leaves nothing behind; elsewhere it has a name that the
// next save beside it removes once its writer is gone.

#include "base/save_calls.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace orvane {

// What the system said about `error` (an errno value), or `fallback` for 0.
std::string Errno_Text(int error, const char* fallback);

// The largest file Read_Whole_File takes unless told otherwise.
inline constexpr std::uintmax_t Default_Read_Limit = 16u * 1024u * 1024u;

// Reads a whole regular file of at most `limit` bytes. False when it can't be
// read, with `reason` saying why ("No such file or directory", "Not a regular
// file (a FIFO)", "File too large: ...").
bool Read_Whole_File(const std::string& path, std::string& content, std::string& reason,
                     std::uintmax_t limit = Default_Read_Limit);
// The same, without the reason.
bool Read_Whole_File(const std::string& path, std::string& content);

// One file being replaced. Open checks the target and creates the temporary
// file, so a caller learns that the output can't be written before it does the
// work; Commit writes the content and puts it in place through `calls`. A file
// that is never committed leaves the target and its folder as they were.
class Atomic_File {
  public:
    explicit Atomic_File(Save_Calls& calls = System_Save_Calls()) : Calls_(calls) {}
    ~Atomic_File();
    Atomic_File(const Atomic_File&) = delete;
    Atomic_File& operator=(const Atomic_File&) = delete;

    bool Open(const std::string& path, std::string& reason);
    bool Commit(std::string_view content, std::string& reason);
    bool Is_Open() const { return Opened_; }
    // The file that is replaced: the path given, followed through links.
    const std::string& Target() const { return Target_; }

  private:
    void Discard();
    // A temporary with a name beside the target, open in Handle_.
    bool Open_Named(std::string& reason);
    // Writes the content and puts the file in place of the target.
    bool Commit_Here(std::string_view content, std::string& reason);
    // Writes the content to the open temporary and flushes it to the disk.
    bool Write_Flushed(std::string_view content, std::string& reason);
    // Gives the unnamed temporary a name; `placed` when that name is the
    // target's (there was no file to replace).
    bool Name_Temporary(std::string_view content, std::string& reason, bool& placed);
    // Says why, removes the temporary and fails.
    bool Give_Up(std::string why, std::string& reason);

    Save_Calls& Calls_;
    bool Opened_ = false;
    std::string Target_;
    std::string Folder_;
    std::string Temporary_; // the temporary's name, empty while it has none
    int Handle_ = -1;       // the open temporary, where the system gives one
    int Mode_ = -1;         // the permissions of the file replaced, if any
    long Owner_ = -1, Group_ = -1;
};

// Open and Commit in one; on any failure the old file stays as it was and
// `reason` says what went wrong.
bool Write_File_Atomically(const std::string& path, std::string_view content, std::string& reason,
                           Save_Calls& calls = System_Save_Calls());

// The file a path names once symbolic links are followed (the path itself when
// nothing is there yet). False when the links go round in circles.
bool Follow_Links(const std::string& path, std::string& target, std::string& reason);

} // namespace orvane
