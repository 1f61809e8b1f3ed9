/*
 * Reads and replaces files as a whole. Stream failures are explained through errno and filesystem
 * failures through an error_code; both end up as text in `reason`.
 */
#include "core/atomic_file.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <random>
#include <system_error>

namespace orvane {

namespace fs = std::filesystem;

namespace {

// Streams need not set errno when they fail, so 0 selects the fallback text.
std::string Errno_Text(int error, const char* fallback) {
    if (error == 0) return fallback;
    return std::generic_category().message(error);
}

// The name extends the target's own path, which keeps both in one directory as the rename needs.
// Twelve hex digits use 48 of the 64 random bits.
std::string Temporary_Name(const std::string& path) {
    static std::mt19937_64 generator{std::random_device{}()};
    static constexpr char Digits[] = "0123456789abcdef";
    std::string name = path + ".tmp-";
    auto bits = generator();
    for (int i = 0; i < 12; ++i, bits >>= 4)
        name += Digits[bits & 0xF];
    return name;
}

} // namespace

bool Write_File_Atomically(const std::string& path, std::string_view content, std::string& reason) {
    if (path.empty()) {
        reason = "No file name";
        return false;
    }
    const std::string temporary = Temporary_Name(path);
    // A failed removal is ignored so that the caller gets the original reason.
    auto give_up = [&](std::string why) {
        reason = std::move(why);
        std::error_code ignored;
        fs::remove(temporary, ignored);
        return false;
    };

    // Successful calls don't clear errno, so an older error could otherwise be reported here.
    errno = 0;
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return give_up(Errno_Text(errno, "The file could not be created"));
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    out.flush();
    if (!out) return give_up(Errno_Text(errno, "The file could not be written"));
    // Closed before the rename, because Windows refuses to move a file held open like this.
    out.close();
    if (out.fail()) return give_up(Errno_Text(errno, "The file could not be closed"));

    std::error_code error;
    fs::rename(temporary, path, error);
    if (error) return give_up(error.message());
    return true;
}

bool Read_Whole_File(const std::string& path, std::string& content, std::string& reason) {
    std::error_code error;
    // On POSIX systems a directory can be opened for reading and fails only later; this gives the
    // proper message. A missing path passes on to the open below.
    if (fs::is_directory(path, error)) {
        reason = std::generic_category().message(EISDIR);
        return false;
    }
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        reason = Errno_Text(errno, "The file could not be opened");
        return false;
    }
    std::string text;
    char block[65536];
    // A short last block fails the read but still has a count: 70000 bytes arrive as 65536 and
    // then 4464.
    while (in.read(block, sizeof block) || in.gcount() > 0)
        text.append(block, static_cast<std::size_t>(in.gcount()));
    if (in.bad()) {
        reason = Errno_Text(errno, "The file could not be read");
        return false;
    }
    // The caller's content changes only after a complete read.
    content.swap(text);
    return true;
}

bool Read_Whole_File(const std::string& path, std::string& content) {
    std::string reason;
    return Read_Whole_File(path, content, reason);
}

} // namespace orvane
