#pragma once
// What the files a program keeps locked (its lock files, the marks on the
// files of a run, a station's byte lock) share on a POSIX system: the
// system's words for an error, which errors mean "another holds it", and
// opening a file that must be a regular one.

#if defined(__unix__) || defined(__APPLE__)

#include <cerrno>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane::posix_file {

// "No such file or directory", as the system says it.
inline std::string System_Text(int error) {
    return std::generic_category().message(error);
}

// A lock another holds.
inline bool Is_Conflict(int error) {
    return error == EAGAIN || error == EWOULDBLOCK || error == EACCES;
}

// Opens `path` (with `flags`, and `mode` when it is made) and checks that it
// is a regular file, whose device and inode go to `info`; -1 with why in
// `reason` when it can't be opened or is something else.
inline int Open_Regular(const std::string& path, int flags, struct stat& info, std::string& reason,
                        mode_t mode = 0) {
    const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
    if (fd < 0) {
        reason = System_Text(errno);
        return -1;
    }
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        reason = "Not a regular file";
        return -1;
    }
    return fd;
}

} // namespace orvane::posix_file

#endif
