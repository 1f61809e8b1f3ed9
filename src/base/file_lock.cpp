#include "base/file_lock.h"

#include "base/atomic_file.h"
#include "base/file_mark.h"
#include "base/posix_file.h"

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#if defined(__unix__) || defined(__APPLE__)
#define ORVANE_POSIX_LOCKS 1
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#elif defined(_WIN32)
// Windows has no advisory locks: the lock file is kept open with writes
// denied to everyone else, which ends with the process as well.
#define ORVANE_SHARE_LOCKS 1
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <share.h>
#include <sys/stat.h>
#endif

namespace orvane {

namespace fs = std::filesystem;

namespace {

const char* const Lock_Suffix = ".lock";

#ifdef ORVANE_POSIX_LOCKS

using posix_file::Is_Conflict;
using posix_file::System_Text;

// The lock file's text: the process, its name, then a line for each file it
// keeps: what the file is, a tab, its path.
std::string Holder_Text(const std::string& name,
                        const std::vector<std::pair<std::string, std::string>>& files) {
    std::string text = std::to_string(::getpid()) + "\n" + name + "\n";
    for (const auto& [what, path] : files) {
        std::error_code ignored;
        text += what + "\t" + fs::absolute(path, ignored).lexically_normal().string() + "\n";
    }
    return text;
}

Lock_Holder Parse_Holder(const std::string& text) {
    Lock_Holder holder;
    std::size_t at = 0;
    for (int line = 0; at < text.size(); ++line) {
        auto end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string part = text.substr(at, end - at);
        at = end + 1;
        if (line == 0) {
            long process = 0;
            for (char c : part) {
                if (c < '0' || c > '9' || process > 100000000) {
                    process = 0;
                    break;
                }
                process = process * 10 + (c - '0');
            }
            holder.Process = process;
        } else if (line == 1) {
            holder.Name = part;
        } else if (const auto tab = part.find('\t'); tab != std::string::npos) {
            holder.Files.emplace_back(part.substr(0, tab), part.substr(tab + 1));
        }
    }
    return holder;
}

// The lock is on the open lock file (not on the process, so closing another
// descriptor of the file never drops it): an open file description lock
// where the system has them, else flock.
bool Lock_Exclusive(int fd) {
#ifdef F_OFD_SETLK
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
#else
    return ::flock(fd, LOCK_EX | LOCK_NB) == 0;
#endif
}

// Whether someone holds the lock on `fd`, asked without taking it where the
// system can (a lock taken for the asking could turn away a run starting at
// that moment).
bool Lock_Is_Held(int fd) {
#ifdef F_OFD_GETLK
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
#else
    if (::flock(fd, LOCK_SH | LOCK_NB) == 0) {
        ::flock(fd, LOCK_UN);
        return false;
    }
    return Is_Conflict(errno);
#endif
}

std::string Read_All(int fd) {
    std::string text;
    char block[4096];
    ssize_t n;
    while ((n = ::pread(fd, block, sizeof block, static_cast<off_t>(text.size()))) > 0 &&
           text.size() < 65536)
        text.append(block, static_cast<std::size_t>(n));
    return text;
}

bool Write_All(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n =
            ::pwrite(fd, text.data() + done, text.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool Same_Inode(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The lock file `lock` when another process holds it, and who that is.
bool Held_By_Another(const std::string& lock, Lock_Holder& holder) {
    const int fd = ::open(lock.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    bool held = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && Lock_Is_Held(fd);
    if (held) holder = Parse_Holder(Read_All(fd));
    ::close(fd);
    return held && holder.Process != static_cast<long>(::getpid());
}

#endif

} // namespace

std::string Lock_Path_Of(const std::string& path) {
    std::string target, ignored;
    if (!Follow_Links(path, target, ignored)) target = path;
    return target + Lock_Suffix;
}

bool Same_File(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty()) return false;
    std::error_code error_a, error_b;
    const bool has_a = fs::exists(a, error_a), has_b = fs::exists(b, error_b);
    if (has_a && has_b) {
        std::error_code error;
        return fs::equivalent(a, b, error) && !error;
    }
    if (has_a || has_b) return false;
    const fs::path resolved_a = fs::weakly_canonical(a, error_a);
    const fs::path resolved_b = fs::weakly_canonical(b, error_b);
    return !error_a && !error_b && resolved_a == resolved_b;
}

Use_Lock::Taken Use_Lock::Take(const std::string& path, const std::string& name,
                               const std::vector<std::pair<std::string, std::string>>& files,
                               Lock_Holder& holder, std::string& reason) {
    Release();
    const std::string lock = Lock_Path_Of(path);
#ifdef ORVANE_POSIX_LOCKS
    for (int tries = 0; tries < 10; ++tries) {
        struct stat opened {};
        const int fd = posix_file::Open_Regular(lock, O_RDWR | O_CREAT, opened, reason, 0666);
        if (fd < 0) return Taken::Failed;
        if (!Lock_Exclusive(fd)) {
            const int error = errno;
            if (Is_Conflict(error)) holder = Parse_Holder(Read_All(fd));
            ::close(fd);
            if (Is_Conflict(error)) return Taken::Held;
            reason = System_Text(error);
            return Taken::Failed;
        }
        // The run that held it may have removed the file just before it was
        // locked here: only the file the name still names counts.
        struct stat named {};
        if (::stat(lock.c_str(), &named) != 0 || !Same_Inode(named, opened)) {
            ::close(fd);
            continue;
        }
        if (::ftruncate(fd, 0) != 0 || !Write_All(fd, Holder_Text(name, files))) {
            reason = System_Text(errno);
            ::unlink(lock.c_str());
            ::close(fd);
            return Taken::Failed;
        }
        Handle_ = fd;
        Lock_Path_ = lock;
        return Taken::Yes;
    }
    reason = "the lock file " + lock + " kept changing";
    return Taken::Failed;
#elif defined(ORVANE_SHARE_LOCKS)
    (void)holder; // another holder's file can't be read while it denies writes
    int fd = -1;
    const errno_t error =
        ::_sopen_s(&fd, lock.c_str(), _O_RDWR | _O_CREAT | _O_BINARY | _O_NOINHERIT, _SH_DENYWR,
                   _S_IREAD | _S_IWRITE);
    if (error == EACCES) return Taken::Held;
    if (error != 0 || fd < 0) {
        reason = std::generic_category().message(error);
        return Taken::Failed;
    }
    std::string text = std::to_string(::_getpid()) + "\n" + name + "\n";
    for (const auto& [what, file] : files)
        text += what + "\t" + file + "\n";
    if (::_chsize_s(fd, 0) != 0 || ::_write(fd, text.data(), static_cast<unsigned>(text.size())) !=
                                       static_cast<int>(text.size())) {
        reason = std::generic_category().message(errno);
        ::_close(fd);
        return Taken::Failed;
    }
    Handle_ = fd;
    Lock_Path_ = lock;
    return Taken::Yes;
#else
    (void)name;
    (void)files;
    (void)holder;
    (void)reason;
    Lock_Path_ = lock;
    return Taken::Yes;
#endif
}

void Use_Lock::Release() {
#ifdef ORVANE_POSIX_LOCKS
    if (Handle_ >= 0) {
        struct stat opened {
        }, named{};
        if (::fstat(Handle_, &opened) == 0 && ::stat(Lock_Path_.c_str(), &named) == 0 &&
            Same_Inode(opened, named))
            ::unlink(Lock_Path_.c_str());
        ::close(Handle_);
    }
#elif defined(ORVANE_SHARE_LOCKS)
    if (Handle_ >= 0) {
        ::_close(Handle_);
        ::_unlink(Lock_Path_.c_str());
    }
#endif
    Handle_ = -1;
    Lock_Path_.clear();
}

std::string Held_File_Text(const std::string& path, const std::string& settings) {
    std::string target, ignored;
    if (!Follow_Links(path, target, ignored)) return {};
    if (Same_File(target, settings)) return path + " is this program's settings file";
#ifdef ORVANE_POSIX_LOCKS
    // By name first, for who holds it: the locks that could keep it are its
    // own, the one of the file it is named after ("u.csv.serial":
    // "u.csv.lock"), and itself when it is a lock (under any name: the lock
    // is on the file).
    std::vector<std::string> locks = {target, target + Lock_Suffix};
    const fs::path as_path(target);
    if (as_path.has_extension()) {
        fs::path beside = as_path;
        beside.replace_extension(Lock_Suffix);
        if (beside.string() != target) locks.push_back(beside.string());
    }
    for (const std::string& lock : locks) {
        Lock_Holder holder;
        if (!Held_By_Another(lock, holder)) continue;
        std::string what;
        if (Same_File(lock, target)) {
            // Any file another program locks whole is no lock of a run: the
            // lock says who holds it.
            if (holder.Process > 0 && !holder.Name.empty()) what = "lock";
        } else {
            for (const auto& [role, kept] : holder.Files)
                if (Same_File(kept, target)) what = role;
        }
        if (what.empty()) continue;
        return path + " is the " + what + " of a running " +
               (holder.Name.empty() ? std::string("program") : holder.Name) +
               (holder.Process > 0 ? " (PID " + std::to_string(holder.Process) + ")" : "");
    }
#endif
    // Then by the file itself, whatever its name: this program's own runs
    // (the production window beside the main window) keep theirs as well.
    const auto by = [](long process) {
        return process == 0 ? std::string("this program's running production")
                            : "a running production (PID " + std::to_string(process) + ")";
    };
    Kept_As what{};
    long process = 0;
    if (Find_Mark(target, what, process))
        return path + " is the " + Kept_Words(what) + " of " + by(process);
    for (const std::string journal : {"-wal", "-shm", "-journal"}) {
        if (target.size() <= journal.size() ||
            target.compare(target.size() - journal.size(), journal.size(), journal) != 0)
            continue;
        const std::string database = target.substr(0, target.size() - journal.size());
        if (Find_Mark(database, what, process) && what == Kept_As::Station_Database)
            return path + " belongs to the station database of " + by(process);
    }
    return {};
}

} // namespace orvane
