#pragma once
// The simulated board of --simulate, as a child process.

#include <string>
#include <vector>

class QProcess;

namespace orvane {

// Runs orvane-board-sim as a child process for --simulate: starts it with the
// chip given, reads the device path it prints, and ends it when destroyed.
class Simulated_Board {
  public:
    Simulated_Board() = default;
    ~Simulated_Board();
    Simulated_Board(const Simulated_Board&) = delete;
    Simulated_Board& operator=(const Simulated_Board&) = delete;
    // Looks for orvane-board-sim beside the running program, then on PATH.
    // False with a reason when it can't be started.
    bool Start(const std::string& chip, std::string& reason,
               const std::vector<std::string>& extra_args = {});
    const std::string& Device_Path() const { return Path_; }
    bool Running() const;
    // Ends the simulator (SIGTERM, then SIGKILL) and waits for it.
    void Stop();
    // The simulator's program file, or empty when there is none.
    static std::string Find_Program();

  private:
    QProcess* Process_ = nullptr;
    std::string Path_;
};

} // namespace orvane
