#include "production/serial_store.h"

#include "base/atomic_file.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace orvane::production {

bool Store_State(const std::string& path, const Serial_State& state, std::string& error) {
    std::string reason;
    if (!Write_File_Atomically(path, Format_Serial_State(state), reason)) {
        error = path + ": " + reason;
        return false;
    }
#ifndef _WIN32
    std::error_code ignored;
    // The path is made absolute first because a bare file name has an empty parent path, which
    // could not be opened.
    const std::string folder =
        std::filesystem::absolute(path, ignored).lexically_normal().parent_path().string();
    // Syncing the file does not by itself keep its directory entry, so the folder is synced too.
    for (const std::string& synced : {path, folder}) {
        const int fd = ::open(synced.c_str(), O_RDONLY | O_CLOEXEC);
        const bool ok = fd >= 0 && ::fsync(fd) == 0;
        // errno is saved here because close may overwrite it.
        const int why = errno;
        if (fd >= 0) ::close(fd);
        if (!ok) {
            error =
                synced + ": can't be synced to the disk: " + std::generic_category().message(why);
            return false;
        }
    }
#endif
    return true;
}

Serial_File::Serial_File(std::string path, const Serial_Field& field, Serial_State state,
                         std::vector<std::uint64_t> used)
    : Path_(std::move(path)), Pool_(
                                  field, std::move(state),
                                  [this](const Serial_State& next, std::string& error) {
                                      return Store_State(Path_, next, error);
                                  },
                                  std::move(used)) {}

bool Serial_File::Aborted_On_Start(std::vector<Aborted_Unit>& units, std::string& error) {
    bool ok = true;
    units = Pool_.Retire_Pending(error, ok);
    return ok;
}

bool Serial_File::Take(const std::string& port, std::uint64_t& number, std::string& error) {
    return Pool_.Take(port, number, error);
}

bool Serial_File::Passed(std::uint64_t number, std::string& error) {
    return Pool_.Passed(number, error);
}

bool Serial_File::Hand_Back(std::uint64_t number, std::string& error) {
    return Pool_.Failed(number, error);
}

bool Serial_File::Spent(std::uint64_t number, std::string& error) {
    return Pool_.Spent(number, error);
}

// Makes the same choice as Serial_Pool::Take but changes nothing, and does not test whether the
// number still fits the field.
std::uint64_t Serial_File::Next_Number() const {
    const Serial_State& state = Pool_.State();
    return state.Free.empty() ? state.Next
                              : *std::min_element(state.Free.begin(), state.Free.end());
}

} // namespace orvane::production
