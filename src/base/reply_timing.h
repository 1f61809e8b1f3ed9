#pragma once
// How late the board's replies come, against the time the wire needs for them.
//
// A USB serial adapter keeps short input in its buffer until its latency
// timer runs out: 16 ms as FTDI adapters come, on Windows as well, where the
// program can't change it. Every exchange then waits that long on top of the
// wire's few milliseconds, and a run takes three or four times as long as it
// needs. The first quick exchanges on a port (those where the board has its
// answer at once) are timed; when most of them came that much late, the port
// is judged slow, once.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace orvane {

// One character's time on a line given as "38400,N,8,1" (start bit, data
// bits, parity, stop bits), in microseconds; 0 for a text that is no such
// line.
std::int64_t Character_Micros(std::string_view settings);

struct Late_Replies {
    std::int64_t Extra_Ms;    // how much later than the wire a reply typically comes
    std::int64_t Exchange_Ms; // a typical exchange, as it takes
    std::int64_t Wire_Ms;     // ... and as the wire alone would take it
};

class Reply_Timing {
  public:
    // Exchanges timed before the port is judged.
    static constexpr std::size_t Samples = 16;
    // Replies this much later than the wire (as the median of the samples)
    // are a latency timer's; a loaded processor delays a few, not most.
    static constexpr std::int64_t Late_Ms = 6;
    // A reply later than this is a slow or silent board, not a timer (an
    // adapter's timer goes up to 255 ms).
    static constexpr std::int64_t Longest_Ms = 300;

    // A port opened on a line of `settings`: timing starts again.
    void Start(std::string_view settings);
    // An exchange of `command` (with its carriage return) answered with
    // `reply_chars` characters (with the reply's) in `elapsed_ms`. Answers the
    // finding once, at the exchange that completes the samples, when the
    // replies came late.
    std::optional<Late_Replies> Exchanged(std::string_view command, std::size_t reply_chars,
                                          std::int64_t elapsed_ms);

  private:
    std::int64_t Char_Us_ = 0;
    bool Judged_ = true; // nothing is timed before a port opens
    std::size_t Count_ = 0;
    std::array<std::int64_t, Samples> Elapsed_Us_{};
    std::array<std::int64_t, Samples> Wire_Us_{};
};

// Whether the board answers `command` at once: the identity, the firmware,
// the signature and the lock byte, setting the address, reading and blank-
// checking a group. Starting, erasing, writing and locking take the chip's own
// time.
bool Answered_At_Once(std::string_view command);

} // namespace orvane
