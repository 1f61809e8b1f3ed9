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
//
// The lock file finds a run's files by their names. Those that stay one file
// for the run's life (its log, image and job file, a station's database) are
// marked as well, by the file itself: a lock of the system's on one byte far
// past any data, on a descriptor held for the run's life, which says what the
// file is to the run and which process keeps it. So the file is known under
// any name (a hard link, a renamed path), and the mark goes with the process.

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

// What a marked file is to the running program that keeps it. (A lock file
// is known by its own lock; a run's serial-number state is replaced whole
// with each number, so it is kept by its name beside the log.)
enum class Kept_As {
    Log = 1,
    Station_Database,
    Job_File,
    Image,
};

// "log", "station database", "job file", "image".
const char* Kept_Words(Kept_As what);

// The mark on one file that says this process keeps it, while the mark is
// held. A database's journals beside it ("<file>-wal", "-shm", "-journal")
// are kept with it when it is marked as a station database.
class File_Mark {
  public:
    File_Mark() = default;
    ~File_Mark() { Release(); }
    File_Mark(File_Mark&& other) noexcept : Handle_(other.Handle_) { other.Handle_ = -1; }
    File_Mark& operator=(File_Mark&& other) noexcept;
    File_Mark(const File_Mark&) = delete;
    File_Mark& operator=(const File_Mark&) = delete;

    enum class Taken { Yes, Held, Failed };
    // Marks the file `path` names, links followed, as kept as `what`.
    // `sole`: no other process may keep it so at once (a run's log), Held
    // when one does. Failed with why in `reason` when the file can't be
    // opened or the system keeps no such marks (then nothing is marked).
    Taken Take(const std::string& path, Kept_As what, bool sole, std::string& reason);
    void Release();
    bool Is_Held() const { return Handle_ >= 0; }

  private:
    int Handle_ = -1;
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
