#pragma once
// The small serial interface the logic speaks through. COM slots are numbered
// 1..8; what a slot means (a Windows COM port, a Linux tty path) is the
// platform's business.

#include <string>

namespace orvane {

enum class Serial_Event { Receive, Error, Other };

class Serial_Port {
  public:
    virtual ~Serial_Port() = default;

    // Opens slot n with a settings text such as "38400,N,8,1". On failure
    // answers false and puts the system's reason (and a hint, when there is
    // one) in `reason`.
    virtual bool Open(int slot, const std::string& settings, std::string& reason) = 0;
    virtual void Close() = 0;
    virtual bool Is_Open() const = 0;
    // Queues the text for sending; false when the port is gone.
    virtual bool Write(const std::string& text) = 0;
    // Every character that has arrived and not been read yet.
    virtual std::string Read_All() = 0;
    // Whether slot n names a serial device that is there now.
    virtual bool Exists(int slot) = 0;
    // The device behind slot n, for people ("/dev/ttyUSB0"); empty if none.
    virtual std::string Describe(int slot) {
        (void)slot;
        return {};
    }
};

} // namespace orvane
