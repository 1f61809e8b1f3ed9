#pragma once
// Files a running program keeps, marked by the file itself.
//
// A run's lock file finds its files by their names. Those that stay one file
// for the run's life (its log, image and job file, a station's database) are
// marked as well: a lock of the system's on one byte far past any data, on a
// descriptor held for the run's life, which says what the file is to the run
// and which process keeps it. So the file is known under any name (a hard
// link, a renamed path), and the mark goes with the process.

#include <string>

namespace orvane {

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

// Whether a running program marks the file `path` names (its links already
// followed): what the file is to it and its process, 0 for this process. A
// file this process marks is told without opening it.
bool Find_Mark(const std::string& path, Kept_As& what, long& process);

} // namespace orvane
