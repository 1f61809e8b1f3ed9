#include "base/file_mark.h"

#include "base/atomic_file.h"
#include "base/posix_file.h"

#include <cerrno>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

#if defined(__unix__) || defined(__APPLE__)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
// Marks need locks of a range that belong to the open file, not the
// process: closing another descriptor of the file (SQLite does) must not
// drop them.
#if defined(F_OFD_SETLK) && defined(F_OFD_GETLK)
#define ORVANE_FILE_MARKS 1
#endif
#endif

namespace orvane {

namespace {

#ifdef ORVANE_FILE_MARKS

using posix_file::Is_Conflict;
using posix_file::System_Text;

// The marks lie far past any data a file holds, and past the bytes SQLite
// locks a little above 1 GiB: at Mark_Base the byte a sole keeper locks for
// writing, then a slot of Mark_Slot bytes for each process, in which the
// byte at what the file is to that process is locked for reading by it.
constexpr off_t Mark_Base = static_cast<off_t>(1) << 62;
constexpr off_t Mark_Slot = 16;

off_t Slot_Of(long process) {
    return Mark_Base + Mark_Slot * static_cast<off_t>(process);
}

bool Lock_Range(int fd, short type, off_t start) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = start;
    lock.l_len = 1;
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// The files this process marks, by device and inode. A file is never opened
// to ask whether it is marked when this process marks it: closing that
// descriptor would drop the locks SQLite holds on it in this process (those
// belong to the process, and go with any descriptor of the file it closes).
struct Own_Mark {
    dev_t Device;
    ino_t Inode;
    Kept_As What;
};
std::mutex Own_Marks_Mutex;
std::vector<Own_Mark>& Own_Marks() {
    static std::vector<Own_Mark> marks;
    return marks;
}

void Add_Own_Mark(const struct stat& info, Kept_As what) {
    std::lock_guard lock(Own_Marks_Mutex);
    Own_Marks().push_back({info.st_dev, info.st_ino, what});
}

void Drop_Own_Mark(const struct stat& info) {
    std::lock_guard lock(Own_Marks_Mutex);
    auto& marks = Own_Marks();
    for (auto at = marks.begin(); at != marks.end(); ++at)
        if (at->Device == info.st_dev && at->Inode == info.st_ino) {
            marks.erase(at);
            return;
        }
}

// What the file the path names is to this process, when this process marks it.
bool Marked_Here(const std::string& path, Kept_As& what) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return false;
    std::lock_guard lock(Own_Marks_Mutex);
    for (const Own_Mark& mark : Own_Marks())
        if (mark.Device == info.st_dev && mark.Inode == info.st_ino) {
            what = mark.What;
            return true;
        }
    return false;
}

// Whether another process marks the file the path names, what the file is
// to it and which process that is. Asked without taking anything, in the
// slots below this process's and above it (its own marks keep nothing from
// it). A lock of another program over the slots hides them: no mark then.
bool Marked_By_Another(const std::string& path, Kept_As& what, long& process) {
    if (Kept_As here{}; Marked_Here(path, here)) return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    bool marked = false;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        const long self = ::getpid();
        std::vector<std::pair<off_t, off_t>> ranges; // start, length (0: to the end)
        if (self > 1) ranges.emplace_back(Slot_Of(1), Slot_Of(self) - Slot_Of(1));
        ranges.emplace_back(Slot_Of(self + 1), 0);
        for (const auto& [start, length] : ranges) {
            struct flock probe {};
            probe.l_type = F_WRLCK;
            probe.l_whence = SEEK_SET;
            probe.l_start = start;
            probe.l_len = length;
            if (::fcntl(fd, F_OFD_GETLK, &probe) != 0 || probe.l_type == F_UNLCK ||
                probe.l_len != 1 || probe.l_start < Slot_Of(1))
                continue;
            const off_t role = (probe.l_start - Mark_Base) % Mark_Slot;
            if (role < static_cast<off_t>(Kept_As::Log) ||
                role > static_cast<off_t>(Kept_As::Image))
                continue;
            what = static_cast<Kept_As>(role);
            process = static_cast<long>((probe.l_start - Mark_Base) / Mark_Slot);
            marked = true;
            break;
        }
    }
    ::close(fd);
    return marked;
}

#endif

} // namespace

const char* Kept_Words(Kept_As what) {
    switch (what) {
    case Kept_As::Log:
        return "log";
    case Kept_As::Station_Database:
        return "station database";
    case Kept_As::Job_File:
        return "job file";
    case Kept_As::Image:
        return "image";
    }
    return "file";
}

File_Mark& File_Mark::operator=(File_Mark&& other) noexcept {
    if (this != &other) {
        Release();
        Handle_ = other.Handle_;
        other.Handle_ = -1;
    }
    return *this;
}

File_Mark::Taken File_Mark::Take(const std::string& path, Kept_As what, bool sole,
                                 std::string& reason) {
    Release();
#ifdef ORVANE_FILE_MARKS
    std::string target;
    if (!Follow_Links(path, target, reason)) return Taken::Failed;
    struct stat info {};
    const int fd = posix_file::Open_Regular(target, sole ? O_RDWR : O_RDONLY, info, reason);
    if (fd < 0) return Taken::Failed;
    if ((sole && !Lock_Range(fd, F_WRLCK, Mark_Base)) ||
        !Lock_Range(fd, F_RDLCK, Slot_Of(::getpid()) + static_cast<off_t>(what))) {
        const int error = errno;
        ::close(fd);
        if (Is_Conflict(error)) return Taken::Held;
        reason = System_Text(error);
        return Taken::Failed;
    }
    Add_Own_Mark(info, what);
    Handle_ = fd;
    return Taken::Yes;
#else
    (void)path;
    (void)what;
    (void)sole;
    reason = "files are not marked on this system";
    return Taken::Failed;
#endif
}

void File_Mark::Release() {
#ifdef ORVANE_FILE_MARKS
    if (Handle_ >= 0) {
        if (struct stat info{}; ::fstat(Handle_, &info) == 0) Drop_Own_Mark(info);
        ::close(Handle_);
    }
#endif
    Handle_ = -1;
}

bool Find_Mark(const std::string& path, Kept_As& what, long& process) {
#ifdef ORVANE_FILE_MARKS
    process = 0;
    return Marked_Here(path, what) || Marked_By_Another(path, what, process);
#else
    (void)path;
    (void)what;
    (void)process;
    return false;
#endif
}

} // namespace orvane
