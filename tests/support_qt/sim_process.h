#pragma once
// Running orvane-board-sim from a test: a temporary folder, the simulator as a
// child process with a trace file in that folder, and a plain terminal client.
// No Qt here: the simulator's own tests use it too.
//
//   orvane::testing::Sim_Process sim({"--chip", "AT89S52"});
//   ASSERT_TRUE(sim.Ok()) << sim.Error();
//   sim.Path();        // "/dev/pts/7": map a COM slot to it
//   sim.Commands();    // {"90", "91"}: every command the board received so far

#include <string>
#include <sys/types.h>
#include <vector>

namespace orvane::testing {

// The simulator's program: $ORVANE_BOARD_SIM, else the build's bin folder.
std::string Sim_Program();

// A fresh folder under $TMPDIR (or /tmp), removed with everything in it.
class Temp_Dir {
  public:
    Temp_Dir();
    ~Temp_Dir();
    Temp_Dir(const Temp_Dir&) = delete;
    Temp_Dir& operator=(const Temp_Dir&) = delete;
    const std::string& Path() const { return Path_; }
    std::string File(const std::string& name) const { return Path_ + "/" + name; }

  private:
    std::string Path_;
};

class Sim_Process {
  public:
    // Starts the simulator with these arguments. Unless they name a --trace
    // file, one is added in a temporary folder of its own.
    explicit Sim_Process(std::vector<std::string> args = {});
    ~Sim_Process(); // SIGTERM, waits; SIGKILL when it won't go
    Sim_Process(const Sim_Process&) = delete;
    Sim_Process& operator=(const Sim_Process&) = delete;

    bool Ok() const { return !Path_.empty(); }
    const std::string& Error() const { return Error_; }
    const std::string& Path() const { return Path_; } // the pty device
    pid_t Pid() const { return Pid_; }
    const std::string& Trace_Path() const { return Trace_Path_; }

    // Every line of the trace so far: "> CMD", "< REPLY", "! no reply".
    std::vector<std::string> Trace() const;
    // The commands received so far, without the "> ".
    std::vector<std::string> Commands() const;
    // The replies sent so far, without the "< ".
    std::vector<std::string> Replies() const;

    // Whether the last command received so far is `command`, waiting up to
    // timeout_ms for it (a command written without waiting for its answer).
    bool Wait_For_Command(const std::string& command, int timeout_ms) const;
    // Whether the process has ended, waiting up to timeout_ms for it.
    bool Wait_Exit(int timeout_ms);
    void Stop();

  private:
    Temp_Dir Dir_;
    pid_t Pid_ = -1;
    std::string Path_;
    std::string Error_;
    std::string Trace_Path_;
};

// A raw terminal client over a path (no Qt), for testing the simulator itself.
class Tty_Client {
  public:
    explicit Tty_Client(const std::string& path);
    ~Tty_Client();
    Tty_Client(const Tty_Client&) = delete;
    Tty_Client& operator=(const Tty_Client&) = delete;
    bool Ok() const { return Fd_ >= 0; }
    bool Send(const std::string& text);
    // Reads until a carriage return or the time limit; the text read including
    // the carriage return when one came. Reads that return are counted in Pieces.
    std::string Read_Line(int timeout_ms);
    // One exchange: sends text + CR, answers the reply without its CR, or the
    // partial text (empty when nothing) when no CR came in time.
    std::string Exchange(const std::string& command, int timeout_ms = 2000);
    // Whether the other end has gone (a read fails or sees a hang-up) within the limit.
    bool Wait_Hang_Up(int timeout_ms);
    int Pieces = 0;

  private:
    int Fd_ = -1;
};

} // namespace orvane::testing
