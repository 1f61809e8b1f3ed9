/*
 * Collects bytes from a FIFO into lines and carries out each line as one command. Read gathers the
 * bytes and hands each finished line to Run, which tries it as text for the wire, then as a link
 * command, and leaves the rest to Run_Socket_Command to do on the board model. An unfinished line
 * is kept between reads. Open comes before Read, and the two callbacks must be set before the
 * commands that need them arrive.
 */
#include "socket_control.h"

#include "base/atomic_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace orvane::sim {

namespace {

// Longer command lines are cut.
constexpr std::size_t Longest_Line = 4096;

bool Dump_Flash(const Board_Model& model, const std::string& path) {
    const std::vector<std::uint8_t>& flash = model.Flash();
    const std::string_view bytes(reinterpret_cast<const char*>(flash.data()), flash.size());
    std::string reason;
    return Write_File_Atomically(path, bytes, reason);
}

// The words may come in either order: "insert fail-verify-at 1F AT89S52" gives bad = 31 and the
// name AT89S52. The name is looked up before the model is touched, so an unknown one leaves the
// socket as it was.
bool Insert(const std::vector<std::string>& words, Board_Model& model,
            const std::string& default_chip) {
    std::string name = default_chip;
    long bad = -1;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (words[i] == "fail-verify-at" && i + 1 < words.size())
            bad = std::strtol(words[++i].c_str(), nullptr, 16);
        else
            name = words[i];
    }
    Chip_Model chip;
    if (!Chip_By_Name(name, chip)) return false;
    model.Insert(chip);
    model.Set_Bad_Byte(static_cast<int>(bad));
    return true;
}

// "set ADDR BYTES": hex digits, two a byte, straight into the flash from hex
// address ADDR, as a chip programmed before or one whose cells have gone bad.
bool Set_Bytes(const std::vector<std::string>& words, Board_Model& model) {
    if (words.size() != 2 || words[1].empty() || words[1].size() % 2 != 0) return false;
    char* end = nullptr;
    const long address = std::strtol(words[0].c_str(), &end, 16);
    if (words[0].empty() || *end != '\0' || address < 0) return false;
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < words[1].size(); i += 2) {
        const std::string pair = words[1].substr(i, 2);
        const long value = std::strtol(pair.c_str(), &end, 16);
        // strtol takes a sign or leading blank, so "+5" would pass as 5; such pairs are refused
        // here. "0x" stops at the x and fails the end check.
        if (*end != '\0' || pair.find_first_of("+- ") != std::string::npos) return false;
        bytes.push_back(static_cast<std::uint8_t>(value));
    }
    const auto size = static_cast<long>(model.Flash().size());
    // Checked before anything is written, so a refused command changes nothing. With 8192 bytes of
    // flash, two bytes at 1FFE just fit (8190 + 2); at 1FFF they don't.
    if (address + static_cast<long>(bytes.size()) > size) return false;
    model.Preload(static_cast<int>(address), bytes);
    return true;
}

bool Remove(const std::vector<std::string>& words, Board_Model& model) {
    if (!words.empty() && !Dump_Flash(model, words[0])) return false;
    // The empty socket is looked up by name like a chip, so removing is inserting that entry.
    Chip_Model none;
    Chip_By_Name(Empty_Socket, none);
    model.Insert(none);
    return true;
}

} // namespace

bool Run_Socket_Command(std::string_view line, Board_Model& model,
                        const std::string& default_chip) {
    // Words split at white space, so a FILE can't contain a blank: "dump my flash.bin" has two
    // words after the verb and is refused.
    std::istringstream words{std::string(line)};
    std::string verb, word;
    words >> verb;
    std::vector<std::string> rest;
    while (words >> word)
        rest.push_back(word);
    if (verb == "insert") return Insert(rest, model, default_chip);
    if (verb == "remove" && rest.size() <= 1) return Remove(rest, model);
    if (verb == "dump" && rest.size() == 1) return Dump_Flash(model, rest[0]);
    if (verb == "set") return Set_Bytes(rest, model);
    return false;
}

// Keeps all after the first blank as it stands, further blanks included. "send Ok\r" gives three
// characters; a backslash without an r after it is copied unchanged.
std::optional<std::string> Send_Text(std::string_view line) {
    constexpr std::string_view verb = "send ";
    if (line.substr(0, verb.size()) != verb) return std::nullopt;
    std::string text;
    for (std::size_t i = verb.size(); i < line.size(); ++i) {
        if (line.substr(i, 2) == "\\r") {
            text += '\r';
            ++i;
        } else {
            text += line[i];
        }
    }
    return text;
}

bool Socket_Control::Open(const std::string& fifo, std::string& error) {
    if (fifo.empty()) return true;
    const char* path = fifo.c_str();
    struct stat st {};
    if (::stat(path, &st) != 0 && ::mkfifo(path, 0600) != 0) {
        error = "can't make " + fifo + ": " + std::strerror(errno);
        return false;
    }
    // The reader is opened first: a non-blocking open for writing fails on a FIFO nobody reads.
    Reader_ = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (Reader_ >= 0) Writer_ = ::open(path, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (Reader_ < 0 || Writer_ < 0 || ::fstat(Reader_, &st) != 0 || !S_ISFIFO(st.st_mode)) {
        error = "can't read " + fifo + " as a FIFO: " + std::strerror(errno);
        return false;
    }
    return true;
}

// Goes on until the non-blocking read has nothing more to give. Blank lines are skipped, carriage
// returns dropped, and what exceeds Longest_Line is thrown away up to the next newline.
void Socket_Control::Read() {
    char buffer[512];
    ssize_t n;
    while ((n = ::read(Reader_, buffer, sizeof buffer)) > 0) {
        for (ssize_t i = 0; i < n; ++i) {
            if (buffer[i] == '\n') {
                if (!Line_.empty()) Run(Line_);
                Line_.clear();
            } else if (buffer[i] != '\r' && Line_.size() < Longest_Line) {
                Line_ += buffer[i];
            }
        }
    }
}

void Socket_Control::Run(const std::string& line) {
    const std::optional<std::string> send = Send_Text(line);
    if (send && Wire_) Wire_(*send);
    const bool link = line == "unplug" || line == "silent";
    bool done = false;
    if (send)
        done = Wire_ != nullptr;
    else if (link && Link_)
        Link_(line), done = true;
    else
        done = Run_Socket_Command(line, Model_, Default_Chip_);
    if (!done) std::fprintf(stderr, "orvane-board-sim: control: can't do \"%s\"\n", line.c_str());
    Trace_.Socket(line, done);
}

// The descriptors go back to -1, so the destructor can call this again after an explicit Close.
void Socket_Control::Close() {
    if (Reader_ >= 0) ::close(Reader_);
    if (Writer_ >= 0) ::close(Writer_);
    Reader_ = Writer_ = -1;
}

} // namespace orvane::sim
