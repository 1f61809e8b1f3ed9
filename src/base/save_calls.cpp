/*
 * Carries out the steps of a save with the system's own file calls, POSIX or Windows, and turns
 * each failure into an error_code. The object behind System_Save_Calls holds no state; callers
 * pass in the handles and names.
 */
#include "base/save_calls.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>

#if defined(__unix__) || defined(__APPLE__)
#define ORVANE_POSIX_FILES 1
#include <fcntl.h>
#include <unistd.h>
#else
#include <io.h>
#endif

namespace orvane {

namespace {

// What errno says of a call that failed (a failure always says something).
std::error_code Last_Error() {
    // Reads errno, so it has to run right after the failed call. A zero errno becomes EIO, since
    // an error_code of 0 would read as success.
    return {errno != 0 ? errno : EIO, std::generic_category()};
}

class System_Calls final : public Save_Calls {
  public:
    std::error_code Write(int handle, std::string_view content) override {
        // A write may take only part of the content, so the loop goes on with what is left; empty
        // content succeeds without a call.
        while (!content.empty()) {
#ifdef ORVANE_POSIX_FILES
            const auto n = ::write(handle, content.data(), content.size());
#else
            // Windows writes at most an unsigned int at once.
            const auto n =
                ::_write(handle, content.data(),
                         static_cast<unsigned>(std::min<std::size_t>(content.size(), 1u << 30)));
#endif
            if (n < 0) {
                // A signal came before anything was written; the same bytes are tried again.
                if (errno == EINTR) continue;
                return Last_Error();
            }
            content.remove_prefix(static_cast<std::size_t>(n));
        }
        return {};
    }

    std::error_code Flush(int handle) override {
#ifdef ORVANE_POSIX_FILES
        if (::fsync(handle) != 0) return Last_Error();
#else
        if (::_commit(handle) != 0) return Last_Error();
#endif
        return {};
    }

    std::error_code Name(int handle, const std::string& name) override {
#ifdef ORVANE_POSIX_FILES
        // Linux names an open file through /proc.
        const std::string self = "/proc/self/fd/" + std::to_string(handle);
        // The /proc entry is a symbolic link, and AT_SYMLINK_FOLLOW links the open file behind it
        // rather than that entry. linkat doesn't replace an existing `name`; it fails with EEXIST.
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) != 0)
            return Last_Error();
        return {};
#else
        (void)handle;
        (void)name;
        return std::make_error_code(std::errc::function_not_supported);
#endif
    }

    std::error_code Rename(const std::string& from, const std::string& to) override {
#ifdef ORVANE_POSIX_FILES
        if (::rename(from.c_str(), to.c_str()) != 0) return Last_Error();
        return {};
#else
        // Windows' own rename refuses to replace a file; this one replaces it.
        std::error_code error;
        std::filesystem::rename(from, to, error);
        return error;
#endif
    }

    std::error_code Close(int handle) override {
#ifdef ORVANE_POSIX_FILES
        // Not repeated on EINTR, unlike a write: Linux has released the descriptor by then, and
        // its number may already belong to another file.
        if (::close(handle) != 0) return Last_Error();
#else
        if (::_close(handle) != 0) return Last_Error();
#endif
        return {};
    }
};

} // namespace

Save_Calls& System_Save_Calls() {
    static System_Calls calls;
    return calls;
}

} // namespace orvane
