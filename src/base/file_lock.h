#pragma once
// Files a running program keeps in use, and the lock that says so.
//
// A program that works on a file for a long time (a production run on its
// unit log) holds the lock "<file>.lock" beside it, the file named once links
// are followed. The lock is the system's, on the open lock file, so a program
// that was killed holds none and the next one takes its lock file over. The
// lock file says who holds it and which files it keeps: a second run on the
// same file is refused, and so is anything that would replace one of those
// files while the lock is held.

#include <string>
#include <utility>
#include <vector>

namespace orvane {

// Who holds a lock, as its lock file says.
struct Lock_Holder {
    long Process = 0; // its process id; 0 when the file does not say
    std::string Name; // "orvane-cli produce"
    // The files it keeps, each with what it is to the holder ("log").
    std::vector<std::pair<std::string, std::string>> Files;
};

class Use_Lock {
  public:
    Use_Lock() = default;
    ~Use_Lock() { Release(); }
    Use_Lock(const Use_Lock&) = delete;
    Use_Lock& operator=(const Use_Lock&) = delete;

    enum class Taken { Yes, Held, Failed };
    // Takes the lock of `path` for `name`, which keeps `files` (what each is,
    // and its path). Held when another process holds it (`holder` says who);
    // Failed when the lock file can't be made, locked or written, with what
    // the system said in `reason` ("Read-only file system").
    Taken Take(const std::string& path, const std::string& name,
               const std::vector<std::pair<std::string, std::string>>& files, Lock_Holder& holder,
               std::string& reason);
    // The lock file goes; the lock with it.
    void Release();
    const std::string& Lock_Path() const { return Lock_Path_; }

  private:
    int Handle_ = -1;
    std::string Lock_Path_;
};

// The lock file of `path`: "<file>.lock" beside the file it names once links
// are followed.
std::string Lock_Path_Of(const std::string& path);

// True when `a` and `b` name one file: the same device and inode when both
// are there, else the same path once links and "." and ".." are resolved.
bool Same_File(const std::string& a, const std::string& b);

// Why `path` must not be written over, or empty when nothing keeps it: it is
// `settings`, the program's own settings file (empty: none), or a file
// another running process keeps under its lock or marks, by any name, or a
// journal beside a station database one marks. Said as the start of a
// sentence that names the file as given and who keeps it ("u.csv is the log
// of a running orvane-cli produce (PID 1234)"; "settings.kov is this
// program's settings file"; "hard.csv is the log of a running production (PID
// 1234)" when only the mark says so).
std::string Held_File_Text(const std::string& path, const std::string& settings);

} // namespace orvane
