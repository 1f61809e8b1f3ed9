#pragma once
// The small serial interface the logic speaks through. COM slots are numbered
// 1..8; what a slot means (a Windows COM port, a Linux tty path) is the
// platform's business.

#include <string>

namespace orvane {

enum class Serial_Event { Receive, Error, Other };

// Why a port did not open, where the reason alone would send a person the
// wrong way.
enum class Open_Failure {
    None,
    Other,      // the system's reason says it
    In_Use,     // another program holds the device
    Not_Serial, // the path names something that is no serial device (a file, /dev/null)
};

// How a wait for input ended.
enum class Input_Wait {
    Ready,     // input has come (Read_All hands it over), or the line failed
    Timed_Out, // nothing came in the time
};

class Serial_Port {
  public:
    virtual ~Serial_Port() = default;

    // Opens slot n with a settings text such as "38400,N,8,1". On failure
    // answers false and puts the system's reason (and a hint, when there is
    // one) in `reason`; for a device in use, who holds it ("PID 1234,
    // orvane-cli"), or nothing when that can't be found.
    virtual bool Open(int slot, const std::string& settings, std::string& reason) = 0;
    // Why the last Open failed.
    virtual Open_Failure Last_Open_Failure() const { return Open_Failure::Other; }
    virtual void Close() = 0;
    virtual bool Is_Open() const = 0;
    // Queues the text for sending; false when the port is gone.
    virtual bool Write(const std::string& text) = 0;
    // Every character that has arrived and not been read yet.
    virtual std::string Read_All() = 0;
    // The same, added to the end of `text`: a port that can hands it over
    // without a string of its own for each reply.
    virtual void Read_All_Into(std::string& text) { text += Read_All(); }
    // Waits, blocking, up to `timeout_ms` until input has come or the line
    // has failed (then Is_Open is false); answers Ready at once when input is
    // there already.
    virtual Input_Wait Wait_For_Input(int timeout_ms) = 0;
    // Throws away whatever the line holds that has not been read, a line not
    // yet ended included.
    virtual void Discard_Input() { Read_All(); }
    // Whether slot n names a serial device that is there now.
    virtual bool Exists(int slot) = 0;
    // What a person does so that the adapter behind slot n hands replies
    // over at once (its latency timer to 1 ms), as a sentence.
    virtual std::string Latency_Advice(int slot) {
        (void)slot;
        return "Set the USB adapter's latency timer to 1 ms in its driver's settings.";
    }
    // The device behind slot n, for people ("/dev/ttyUSB0"); empty if none.
    virtual std::string Describe(int slot) {
        (void)slot;
        return {};
    }
};

} // namespace orvane
