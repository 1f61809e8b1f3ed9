#pragma once
// The traffic log (--trace FILE): one line per event, in order, flushed per
// line so a test can read it while the board runs. Characters outside printable
// ASCII are written as \xHH.
//
//   > CMD        a command as received, without its carriage return
//   < REPLY      the reply as sent (a garbled one garbled)
//   ! no reply   a command left unanswered
//   # COMMAND    a socket command done ("# COMMAND (failed)" when it could not be)

#include <cstdio>
#include <string>
#include <string_view>

namespace orvane::sim {

class Trace_Log {
  public:
    Trace_Log() = default;
    ~Trace_Log() { Close(); }
    Trace_Log(const Trace_Log&) = delete;
    Trace_Log& operator=(const Trace_Log&) = delete;

    // Starts the log in `path` (an empty path: no log); false with `error`
    // saying why.
    bool Open(const std::string& path, std::string& error);
    void Close();

    void Command(std::string_view line) { Write('>', line); }
    void Reply(std::string_view reply) { Write('<', reply); }
    void No_Reply() { Write('!', "no reply"); }
    void Socket(std::string_view command, bool done);

  private:
    void Write(char mark, std::string_view text);

    std::FILE* File_ = nullptr;
};

} // namespace orvane::sim
