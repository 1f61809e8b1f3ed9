#pragma once
// The board's end of the wire: a pseudo-terminal in raw mode. Its slave side is
// the device a client opens; the simulator keeps a descriptor of that side open
// itself, so the client may close and reopen the device as often as it likes
// and the master never sees a hang-up until the simulator closes it.

#include <cstddef>
#include <string>
#include <sys/types.h>

namespace orvane::sim {

class Pseudo_Terminal {
  public:
    Pseudo_Terminal() = default;
    ~Pseudo_Terminal() { Close(); }
    Pseudo_Terminal(const Pseudo_Terminal&) = delete;
    Pseudo_Terminal& operator=(const Pseudo_Terminal&) = delete;

    // Makes the terminal; false with `error` saying why.
    bool Open(std::string& error);
    // The device a client opens ("/dev/pts/7").
    const std::string& Path() const { return Path_; }
    // The master side, non-blocking, for poll().
    int Descriptor() const { return Master_; }

    // What the client wrote, as read(2) answers it.
    ssize_t Read(char* buffer, std::size_t size);
    // Writes all of `data` unless a stop is asked for or the terminal fails.
    // When the client reads nothing for a while, the replies it left in the
    // terminal's queue are thrown away rather than the board hanging.
    void Write_All(const char* data, std::size_t size);
    // Closes both sides: the client sees a hang-up, as with a pulled cable.
    void Close();

  private:
    int Master_ = -1;
    int Slave_ = -1;
    std::string Path_;
};

} // namespace orvane::sim
