#pragma once
// A Windows COM port on plain Win32 calls: CreateFile, SetCommState,
// SetCommTimeouts and synchronous ReadFile and WriteFile, all made by a worker
// thread of its own, so that no wait on the line blocks the thread that owns
// the port (the window's). The worker does both reads and writes: a handle
// opened for synchronous I/O serves one call at a time, so a write made while
// another thread waits in ReadFile would wait for that read.
//
// The worker writes what Write queued as soon as it is queued, then waits for
// the reply, which the board ends with a carriage return, and hands it over
// whole (a line not ended when the board falls silent, as it is); with nothing
// to send and nothing awaited it looks at the line every few milliseconds.

#ifdef _WIN32

#include "qtport/line_settings.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace orvane {

class Com_Line {
  public:
    // Called on the worker thread: input has come that Take has not taken
    // (once until Take is called), or the line failed (once; the worker has
    // stopped).
    using Notice = std::function<void()>;

    // Opens the device ("\\.\COM7") and sets the line up. Null on failure,
    // with the Win32 error code and the reason to show.
    static std::unique_ptr<Com_Line> Open(const std::string& device, const Line_Settings& settings,
                                          unsigned long& error, std::string& reason);
    ~Com_Line();
    Com_Line(const Com_Line&) = delete;
    Com_Line& operator=(const Com_Line&) = delete;

    // Starts the worker.
    void Start(Notice input, Notice failure);
    // Queues the text for the worker to write; false once the line failed.
    bool Write(const std::string& text);
    // Appends every character that came and was not taken yet.
    void Take(std::string& text);
    // Throws away what came and what the driver holds.
    void Discard();
    bool Failed() const { return Failed_.load(); }
    // Whether input waits to be taken.
    bool Has_Input();
    // A Win32 event (a HANDLE) set whenever input comes or the line fails, for
    // a wait of its own on the line; Take resets it.
    void* Ready_Event() const { return Ready_; }

  private:
    explicit Com_Line(void* handle);
    void Run();
    // Sets the read time-outs: a read waits up to `wait_ms` for what it asks.
    bool Read_Wait(unsigned long wait_ms);
    void Fail();
    // Tells of the input that waits, once until it is taken.
    void Hand_Over();

    void* Handle_;
    void* Ready_;
    std::thread Worker_;
    std::mutex Mutex_;
    std::condition_variable Wake_;
    std::string Out_;
    std::string In_;
    bool Told_ = false; // input notice sent, not yet taken
    bool Stop_ = false;
    bool Purge_ = false;
    std::atomic<bool> Failed_{false};
    unsigned long Read_Wait_Ms_ = ~0UL;
    Notice Input_, Failure_;
};

} // namespace orvane

#endif
