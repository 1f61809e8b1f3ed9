/*
 * Takes and frees an exclusive lock on one byte of a file, never waiting when another holder has
 * it. Take first lets go of what the object held, then finds or opens the file, locks the byte and
 * records handle and offset only on success; Release unlocks from those two. On Windows the handle
 * is closed along with the lock, while elsewhere descriptors stay in one mutex-guarded table for
 * the whole process and the object remembers its slot.
 */
#include "store/byte_lock.h"

#include "base/posix_file.h"

#include <cerrno>
#include <mutex>
#include <system_error>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace orvane::store {

std::uint64_t Name_Key(const std::string& name) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    // Read as unsigned, a byte such as 0xC3 enters as 195 even where char is signed; sign-extended
    // it would flip the upper bits and change the key.
    for (unsigned char c : name) {
        hash ^= c;
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

#if defined(_WIN32)

// A Windows lock belongs to its handle alone: closing one handle of the file
// leaves SQLite's locks on its own handles as they are.

Byte_Lock::Taken Byte_Lock::Take(const std::string& path, std::uint64_t offset,
                                 std::string& reason) {
    Release();
    std::wstring wide(static_cast<std::size_t>(MultiByteToWideChar(
                          CP_UTF8, 0, path.c_str(), static_cast<int>(path.size()), nullptr, 0)),
                      L'\0');
    MultiByteToWideChar(CP_UTF8, 0, path.c_str(), static_cast<int>(path.size()), wide.data(),
                        static_cast<int>(wide.size()));
    HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        reason = std::system_category().message(static_cast<int>(GetLastError()));
        return Taken::Failed;
    }
    OVERLAPPED at{};
    // The offset travels in two halves: 2^61 + 5 gives Offset 5 and OffsetHigh 0x20000000.
    at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
        // Read before CloseHandle, which may set an error of its own.
        const DWORD error = GetLastError();
        CloseHandle(file);
        if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) return Taken::Held;
        reason = std::system_category().message(static_cast<int>(error));
        return Taken::Failed;
    }
    Handle_ = reinterpret_cast<std::intptr_t>(file);
    Offset_ = offset;
    return Taken::Yes;
}

void Byte_Lock::Release() {
    if (Handle_ == -1) return;
    HANDLE file = reinterpret_cast<HANDLE>(Handle_);
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(Offset_ & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(Offset_ >> 32);
    UnlockFileEx(file, 0, 1, 0, &at);
    CloseHandle(file);
    Handle_ = -1;
}

#else

namespace {

// Every descriptor this process opened for a lock, by the file it is on;
// never closed (see the header), each lent to one lock at a time.
struct Kept_Descriptor {
    dev_t Device;
    ino_t Inode;
    int Fd;
    bool Lent;
};

std::mutex& Kept_Mutex() {
    static std::mutex mutex;
    return mutex;
}

// Locks remember their entry by index, so entries are only ever appended: removing or reordering
// them would make a held lock release another's descriptor.
std::vector<Kept_Descriptor>& Kept() {
    static std::vector<Kept_Descriptor> kept;
    return kept;
}

using posix_file::System_Text;

// An open file description lock where the system has them: two of this
// process's own descriptors then hold each other off as two processes do.
bool Set_Lock(int fd, std::uint64_t offset, short type) {
    // Zeroed because an open file description lock is refused unless l_pid is 0.
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = static_cast<off_t>(offset);
    lock.l_len = 1;
#ifdef F_OFD_SETLK
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
#else
    return ::fcntl(fd, F_SETLK, &lock) == 0;
#endif
}

} // namespace

Byte_Lock::Taken Byte_Lock::Take(const std::string& path, std::uint64_t offset,
                                 std::string& reason) {
    // Must come before the guard: Release locks the same non-recursive mutex, and calling it under
    // the guard would deadlock.
    Release();
    std::lock_guard guard(Kept_Mutex());
    std::vector<Kept_Descriptor>& kept = Kept();
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        reason = System_Text(errno);
        return Taken::Failed;
    }
    // The table's size stands for "no free descriptor found", and is also the index the new entry
    // gets below.
    std::size_t slot = kept.size();
    for (std::size_t i = 0; i < kept.size(); ++i)
        if (!kept[i].Lent && kept[i].Device == info.st_dev && kept[i].Inode == info.st_ino) {
            slot = i;
            break;
        }
    if (slot == kept.size()) {
        // A write lock needs a descriptor open for writing. Close-on-exec keeps a program started
        // from here from inheriting the descriptor and holding the lock on.
        const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            reason = System_Text(errno);
            return Taken::Failed;
        }
        // The path may have come to name another file since the stat, so the entry is filed under
        // what was really opened.
        struct stat opened {};
        if (::fstat(fd, &opened) != 0) opened = info;
        kept.push_back({opened.st_dev, opened.st_ino, fd, false});
    }
    if (!Set_Lock(kept[slot].Fd, offset, F_WRLCK)) {
        const int error = errno;
        if (posix_file::Is_Conflict(error)) return Taken::Held;
        reason = System_Text(error);
        return Taken::Failed;
    }
    // Set only once the lock is held; after Held or Failed the descriptor stays free for the next
    // attempt.
    kept[slot].Lent = true;
    Handle_ = static_cast<std::intptr_t>(slot);
    Offset_ = offset;
    return Taken::Yes;
}

void Byte_Lock::Release() {
    if (Handle_ == -1) return;
    std::lock_guard guard(Kept_Mutex());
    Kept_Descriptor& kept = Kept()[static_cast<std::size_t>(Handle_)];
    Set_Lock(kept.Fd, Offset_, F_UNLCK);
    kept.Lent = false;
    Handle_ = -1;
}

#endif

} // namespace orvane::store
