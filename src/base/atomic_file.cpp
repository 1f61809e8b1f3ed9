#include "base/atomic_file.h"

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <system_error>

#if defined(__unix__) || defined(__APPLE__)
#define ORVANE_POSIX_FILES 1
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#else
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#endif

namespace orvane {

namespace fs = std::filesystem;

namespace {

// Larger units are used just for exact multiples: 2048 gives "2 KB", while 1536 stays "1536
// bytes".
std::string Size_Text(std::uintmax_t bytes) {
    if (bytes >= 1024 * 1024 && bytes % (1024 * 1024) == 0)
        return std::to_string(bytes / (1024 * 1024)) + " MB";
    if (bytes >= 1024 && bytes % 1024 == 0) return std::to_string(bytes / 1024) + " KB";
    return std::to_string(bytes) + " bytes";
}

std::string Too_Large(std::uintmax_t size, std::uintmax_t limit) {
    return "File too large: " + std::to_string(size) + " bytes, more than " + Size_Text(limit);
}

const char* Kind_Text(fs::file_type type) {
    switch (type) {
    case fs::file_type::directory:
        return "Is a directory";
    case fs::file_type::fifo:
        return "Not a regular file (a FIFO)";
    case fs::file_type::character:
        return "Not a regular file (a character device)";
    case fs::file_type::block:
        return "Not a regular file (a block device)";
    case fs::file_type::socket:
        return "Not a regular file (a socket)";
    default:
        return "Not a regular file";
    }
}

// Temporaries are named "<target>.tmp-<process>-<random>", so a later save
// knows which are its own and whether their writer is still running.
std::string Temporary_Prefix(const std::string& target) {
    // Just the file name without its folder, since it is compared with the names found while
    // listing that folder.
    return fs::path(target).filename().string() + ".tmp-";
}

// Where there is no process number to ask for, 0 fills its place in the name and Is_Stale() goes
// by age instead.
long This_Process() {
#ifdef ORVANE_POSIX_FILES
    return static_cast<long>(::getpid());
#else
    return 0;
#endif
}

std::string Temporary_Name(const std::string& target) {
    // One engine a thread: boards saving on threads of their own never share it.
    thread_local std::mt19937_64 generator{std::random_device{}()};
    static constexpr char Digits[] = "0123456789abcdef";
    std::string name = target + ".tmp-" + std::to_string(This_Process()) + "-";
    auto bits = generator();
    // Takes the low 48 bits, four at a time, for 12 hex digits, as in
    // "a.bin.tmp-1234-0123456789ab".
    for (int i = 0; i < 12; ++i, bits >>= 4)
        name += Digits[bits & 0xF];
    return name;
}

// A temporary left by a save that never finished: its process is gone (or,
// where that can't be asked, it is older than any save takes).
bool Is_Stale(const fs::directory_entry& entry, std::string_view after_prefix) {
    const auto dash = after_prefix.find('-');
    // A name without a process number before the dash is not in our pattern, so the file is left
    // alone.
    if (dash == std::string_view::npos || dash == 0) return false;
    long process = 0;
    for (char c : after_prefix.substr(0, dash)) {
        // The bound is tested before the next digit is added, so the largest possible value is
        // 1,000,000,009, which fits a 32-bit long.
        if (c < '0' || c > '9' || process > 100000000) return false;
        process = process * 10 + (c - '0');
    }
#ifdef ORVANE_POSIX_FILES
    (void)entry;
    // Our own number may belong to a save running on another thread, so such a file is not stale.
    if (process <= 0 || process == This_Process()) return false;
    // Signal 0 sends nothing and just asks whether the process exists. Only ESRCH means it is
    // gone; a process of another user fails with EPERM and is still running.
    return ::kill(static_cast<pid_t>(process), 0) != 0 && errno == ESRCH;
#else
    std::error_code error;
    const auto written = entry.last_write_time(error);
    return !error && fs::file_time_type::clock::now() - written > std::chrono::minutes(10);
#endif
}

void Remove_Stale_Temporaries(const std::string& folder, const std::string& target) {
    const std::string prefix = Temporary_Prefix(target);
    std::error_code error;
    for (fs::directory_iterator it(folder.empty() ? "." : folder, error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
        std::error_code ignored;
        if (it->is_regular_file(ignored) &&
            Is_Stale(*it, std::string_view(name).substr(prefix.size())))
            fs::remove(it->path(), ignored);
    }
}

// Closes a file the save gives up on; what it says no longer matters.
void Close_Quietly(int fd) {
#ifdef ORVANE_POSIX_FILES
    ::close(fd);
#else
    ::_close(fd);
#endif
}

#ifdef ORVANE_POSIX_FILES

// The replaced file's permissions (and owner, where the system lets us give
// files away) for its successor; nothing for a new file (mode < 0).
void Keep_Permissions(int fd, int mode, long owner, long group) {
    if (mode < 0) return;
    if (::fchown(fd, static_cast<uid_t>(owner), static_cast<gid_t>(group)) != 0) {
        // Not ours to give away: the new file is ours, with the old mode.
    }
    ::fchmod(fd, static_cast<mode_t>(mode));
}

#endif

// The new name of a file on the disk too (where a folder is a file to sync).
void Sync_Folder(const std::string& folder) {
#ifdef ORVANE_POSIX_FILES
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    // Some file systems can't sync a folder; the file itself is on disk.
    ::fsync(fd);
    ::close(fd);
#else
    (void)folder;
#endif
}

#ifdef ORVANE_POSIX_FILES
// Opens without waiting (a FIFO swapped in after the check never blocks) and
// holds the file to the limit while it is read, also when it grows.
bool Read_Regular_File(const std::string& path, std::string& text, std::string& reason,
                       std::uintmax_t limit) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        reason = Errno_Text(errno, "The file could not be opened");
        return false;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        reason = "Not a regular file";
        return false;
    }
    if (static_cast<std::uintmax_t>(info.st_size) > limit) {
        ::close(fd);
        reason = Too_Large(static_cast<std::uintmax_t>(info.st_size), limit);
        return false;
    }
    text.reserve(static_cast<std::size_t>(info.st_size));
    char block[65536];
    for (;;) {
        const ssize_t n = ::read(fd, block, sizeof block);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            reason = Errno_Text(errno, "The file could not be read");
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        if (text.size() + static_cast<std::size_t>(n) > limit) {
            reason = Too_Large(text.size() + static_cast<std::size_t>(n), limit);
            ::close(fd);
            return false;
        }
        text.append(block, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return true;
}
#else
bool Read_Regular_File(const std::string& path, std::string& text, std::string& reason,
                       std::uintmax_t limit) {
    std::error_code error;
    const auto size = fs::file_size(path, error);
    if (!error && size > limit) {
        reason = Too_Large(size, limit);
        return false;
    }
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        reason = Errno_Text(errno, "The file could not be opened");
        return false;
    }
    char block[65536];
    while (in.read(block, sizeof block) || in.gcount() > 0) {
        const auto n = static_cast<std::size_t>(in.gcount());
        if (text.size() + n > limit) {
            reason = Too_Large(text.size() + n, limit);
            return false;
        }
        text.append(block, n);
    }
    if (in.bad()) {
        reason = Errno_Text(errno, "The file could not be read");
        return false;
    }
    return true;
}
#endif

} // namespace

// Zero means that no cause was recorded, so the caller's own wording is used.
std::string Errno_Text(int error, const char* fallback) {
    if (error == 0) return fallback;
    return std::generic_category().message(error);
}

bool Read_Whole_File(const std::string& path, std::string& content, std::string& reason,
                     std::uintmax_t limit) {
    // What the path names is checked before it is opened: opening a FIFO waits
    // for a writer, and opening a device may do something.
    std::error_code error;
    const auto status = fs::status(path, error);
    if (error) {
        reason = error.message();
        return false;
    }
    if (status.type() != fs::file_type::regular) {
        reason = Kind_Text(status.type());
        return false;
    }
    // Read into a local string and swapped in at the end, so a failed read leaves the caller's
    // content as it was.
    std::string text;
    if (!Read_Regular_File(path, text, reason, limit)) return false;
    content.swap(text);
    return true;
}

// For callers that need no reason; the limit is the default one.
bool Read_Whole_File(const std::string& path, std::string& content) {
    std::string reason;
    return Read_Whole_File(path, content, reason);
}

bool Follow_Links(const std::string& path, std::string& target, std::string& reason) {
    fs::path at(path);
    // The bound ends circular links such as a to b to a, which are reported as ELOOP.
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code error;
        const auto status = fs::symlink_status(at, error);
        // A name that can't be examined or doesn't exist ends the walk too, so a link to a missing
        // file gives that file's path and the save creates it there.
        if (error || status.type() != fs::file_type::symlink) {
            target = at.string();
            return true;
        }
        const fs::path link = fs::read_symlink(at, error);
        if (error) {
            reason = error.message();
            return false;
        }
        // A relative link counts from the folder that holds it: /data/current pointing to v2/x
        // leads to /data/v2/x.
        at = link.is_absolute() ? link : at.parent_path() / link;
    }
    reason = std::generic_category().message(ELOOP);
    return false;
}

Atomic_File::~Atomic_File() {
    Discard();
}

void Atomic_File::Discard() {
    if (Handle_ >= 0) Close_Quietly(Handle_);
    Handle_ = -1;
    if (!Temporary_.empty()) {
        std::error_code ignored;
        fs::remove(Temporary_, ignored);
        Temporary_.clear();
    }
    Opened_ = false;
}

bool Atomic_File::Open(const std::string& path, std::string& reason) {
    Discard();
    if (path.empty()) {
        reason = "No file name";
        return false;
    }
    if (!Follow_Links(path, Target_, reason)) return false;
    Folder_ = fs::path(Target_).parent_path().string();

    std::error_code error;
    const auto status = fs::status(Target_, error);
    const bool exists = !error && status.type() != fs::file_type::not_found;
    if (exists && status.type() != fs::file_type::regular) {
        reason = Kind_Text(status.type());
        return false;
    }
    Mode_ = -1;
    Owner_ = Group_ = -1;
#ifdef ORVANE_POSIX_FILES
    if (exists) {
        struct stat info {};
        if (::stat(Target_.c_str(), &info) == 0) {
            Mode_ = static_cast<int>(info.st_mode & 07777);
            Owner_ = static_cast<long>(info.st_uid);
            Group_ = static_cast<long>(info.st_gid);
        }
        // A file its owner made read-only is not replaced behind their back.
        if (::access(Target_.c_str(), W_OK) != 0) {
            reason = Errno_Text(errno, "The file is not writable");
            return false;
        }
    }
#endif
    Remove_Stale_Temporaries(Folder_, Target_);

#ifdef ORVANE_POSIX_FILES
    const std::string folder = Folder_.empty() ? "." : Folder_;
#ifdef O_TMPFILE
    Handle_ = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (Handle_ >= 0) Keep_Permissions(Handle_, Mode_, Owner_, Group_);
#endif
#endif
    // No unnamed files here (an older kernel, a file system without them, or
    // a system that has none): a named temporary.
    if (Handle_ < 0 && !Open_Named(reason)) return false;
    Opened_ = true;
    return true;
}

bool Atomic_File::Open_Named(std::string& reason) {
    Temporary_ = Temporary_Name(Target_);
#ifdef ORVANE_POSIX_FILES
    Handle_ = ::open(Temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
#else
    Handle_ = ::_open(Temporary_.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                      _S_IREAD | _S_IWRITE);
#endif
    if (Handle_ < 0) {
        reason = Errno_Text(errno, "The file could not be created");
        Temporary_.clear();
        return false;
    }
#ifdef ORVANE_POSIX_FILES
    Keep_Permissions(Handle_, Mode_, Owner_, Group_);
#endif
    return true;
}

bool Atomic_File::Give_Up(std::string why, std::string& reason) {
    reason = std::move(why);
    Discard();
    return false;
}

bool Atomic_File::Write_Flushed(std::string_view content, std::string& reason) {
    if (const std::error_code error = Calls_.Write(Handle_, content))
        return Give_Up(error.message(), reason);
    if (const std::error_code error = Calls_.Flush(Handle_))
        return Give_Up(error.message(), reason);
    return true;
}

bool Atomic_File::Name_Temporary(std::string_view content, std::string& reason, bool& placed) {
    // The unnamed file gets its name: the target's when there is none yet,
    // else a temporary one that the rename moves over the target.
    std::error_code error;
    if (!fs::exists(fs::symlink_status(Target_, error)) && !Calls_.Name(Handle_, Target_)) {
        Close_Quietly(Handle_);
        Handle_ = -1;
        Sync_Folder(Folder_);
        placed = true;
        return true;
    }
    const std::string name = Temporary_Name(Target_);
    if (!Calls_.Name(Handle_, name)) {
        Temporary_ = name;
        return true;
    }
    // /proc is not there to name it by: write a named temporary instead.
    Close_Quietly(Handle_);
    Handle_ = -1;
    if (!Open_Named(reason)) return Give_Up(reason, reason);
    return Write_Flushed(content, reason);
}

bool Atomic_File::Commit_Here(std::string_view content, std::string& reason) {
    if (!Write_Flushed(content, reason)) return false;
    if (Temporary_.empty()) {
        bool placed = false;
        if (!Name_Temporary(content, reason, placed)) return false;
        if (placed) return true;
    }
#ifndef ORVANE_POSIX_FILES
    // Windows moves a file only once it is closed.
    const std::error_code not_closed = Calls_.Close(Handle_);
    Handle_ = -1;
    if (not_closed) return Give_Up(not_closed.message(), reason);
#endif
    // The rename comes at once: the temporary name lives for one system call.
    if (const std::error_code error = Calls_.Rename(Temporary_, Target_))
        return Give_Up(error.message(), reason);
    Temporary_.clear();
#ifdef ORVANE_POSIX_FILES
    const std::error_code not_closed = Calls_.Close(Handle_);
    Handle_ = -1;
    if (not_closed) {
        reason = not_closed.message();
        return false;
    }
    Sync_Folder(Folder_);
#endif
    return true;
}

// One commit for each successful Open(): a second one is answered with "The file was not opened".
bool Atomic_File::Commit(std::string_view content, std::string& reason) {
    if (!Opened_) {
        reason = "The file was not opened";
        return false;
    }
    if (!Commit_Here(content, reason)) return false;
    Opened_ = false;
    return true;
}

bool Write_File_Atomically(const std::string& path, std::string_view content, std::string& reason,
                           Save_Calls& calls) {
    Atomic_File file(calls);
    return file.Open(path, reason) && file.Commit(content, reason);
}

} // namespace orvane
