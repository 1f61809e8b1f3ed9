/*
 * Appends records to a file and takes back one that fails part-way, through a descriptor on POSIX
 * systems and a C stream elsewhere. Open has to succeed before Append can write. Append notes the
 * file's size first, and after a failed write passes that size to Cut_Back.
 */
#include "base/record_file.h"

#include "base/atomic_file.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#if defined(__unix__) || defined(__APPLE__)
#define ORVANE_POSIX_FILES 1
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace orvane {

namespace fs = std::filesystem;

Record_File::~Record_File() {
#ifdef ORVANE_POSIX_FILES
    if (Handle_ >= 0) ::close(Handle_);
#endif
    if (Stream_ != nullptr) std::fclose(Stream_);
}

bool Record_File::Is_Open() const {
    return Handle_ >= 0 || Stream_ != nullptr;
}

bool Record_File::Open(const std::string& path, std::string& reason) {
    Path_ = path;
#ifdef ORVANE_POSIX_FILES
    // O_APPEND puts each write at the current end, so after a cut the next record starts where the
    // failed one did.
    Handle_ = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
    if (Handle_ < 0) {
        reason = Errno_Text(errno, "The file could not be opened");
        return false;
    }
#else
    // The C standard does not require fopen to set errno, so an old value is cleared first.
    errno = 0;
    Stream_ = std::fopen(path.c_str(), "ab");
    if (Stream_ == nullptr) {
        reason = Errno_Text(errno, "The file could not be opened");
        return false;
    }
#endif
    return true;
}

#ifdef ORVANE_POSIX_FILES
bool Record_File::Cut_Back(std::uintmax_t size) {
    // The fsync puts the shortened length on the disk too.
    return ::ftruncate(Handle_, static_cast<off_t>(size)) == 0 && ::fsync(Handle_) == 0;
}

bool Record_File::Append(std::string_view record, std::string& reason) {
    struct stat info {};
    if (Handle_ < 0 || ::fstat(Handle_, &info) != 0) {
        reason = Errno_Text(errno, "The file is not open");
        return false;
    }
    const auto before = static_cast<std::uintmax_t>(info.st_size);
    // The error comes in as a value and goes into `reason` first, because the calls in Cut_Back
    // can change errno.
    auto fail = [&](int error, const char* fallback) {
        reason = Errno_Text(error, fallback);
        if (!Cut_Back(before))
            reason += "; the last record could not be cut off again (" +
                      Errno_Text(errno, "the file could not be cut") + ")";
        return false;
    };
    // One write for the whole record. One that wrote a part (the disk filled
    // under it) is followed by one for the rest, whose failure says why.
    while (!record.empty()) {
        const ssize_t n = ::write(Handle_, record.data(), record.size());
        // A signal came before any byte was written, so the same bytes are tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return fail(n < 0 ? errno : 0, "The file could not be written");
        // If 60 bytes of a 100-byte record went in, the next turn writes the other 40.
        record.remove_prefix(static_cast<std::size_t>(n));
    }
    if (::fsync(Handle_) != 0) return fail(errno, "The file could not be flushed");
    return true;
}
#else
bool Record_File::Cut_Back(std::uintmax_t size) {
    std::error_code error;
    fs::resize_file(Path_, size, error);
    return !error;
}

bool Record_File::Append(std::string_view record, std::string& reason) {
    if (Stream_ == nullptr) {
        reason = "The file is not open";
        return false;
    }
    std::error_code error;
    const std::uintmax_t before = fs::file_size(Path_, error);
    errno = 0;
    if (std::fwrite(record.data(), 1, record.size(), Stream_) == record.size() &&
        std::fflush(Stream_) == 0)
        return true;
    reason = Errno_Text(errno, "The file could not be written");
    // The stream's error flag stays set until cleared.
    std::clearerr(Stream_);
    if (!error && !Cut_Back(before)) reason += "; the last record could not be cut off again";
    return false;
}
#endif

} // namespace orvane
