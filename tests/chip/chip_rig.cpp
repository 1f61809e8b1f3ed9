/*
 * Couples the simulator's child process with the program under test and turns the board's trace
 * into lists a test can compare. The constructor starts the simulator, selects the chip, connects
 * if asked and marks the buffer as loaded; it stops at the first step that fails and leaves the
 * reason in Problem_. From then on Seen_ records how much of the growing trace has been handed
 * out. The free functions share no state with the rig.
 */
#include "chip_rig.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace orvane::testing {

Traffic Fold(const Traffic& commands) {
    Traffic folded;
    std::string last;
    int count = 0;
    auto flush = [&] {
        if (count == 0) return;
        folded.push_back(count == 1 ? last : last + " x" + std::to_string(count));
    };
    for (const std::string& command : commands) {
        // The key drops the data digits, so neighbouring writes fold together even when their data
        // differ: two writes and then "07" give "11* x2", "07".
        const std::string key =
            command.size() == 18 && command.compare(0, 2, "11") == 0 ? "11*" : command;
        if (count > 0 && key == last) {
            ++count;
            continue;
        }
        flush();
        last = key;
        count = 1;
    }
    // The loop flushes a run only when a different command follows, so the last run is still
    // pending here.
    flush();
    return folded;
}

Traffic Opening(const std::string& select) {
    return {select, "03"};
}

Sim_Rig::Sim_Rig(const std::string& chip, std::vector<std::string> sim_args, bool connect,
                 int tick_ms)
    : Sim([&] {
          // Sim is constructed before the constructor's body runs, so its arguments have to be
          // completed inside the initializer.
          bool named = false;
          for (const std::string& arg : sim_args)
              named = named || arg == "--chip";
          if (!named) sim_args.insert(sim_args.begin(), {"--chip", chip});
          return sim_args;
      }()),
      T(tick_ms) {
    if (!Sim.Ok()) {
        Problem_ = "simulator: " + Sim.Error();
        return;
    }
    T.Select_Chip(chip);
    if (T.Ui.Get_Device_Text() != chip) {
        Problem_ = "the chip " + chip + " was not selected";
        return;
    }
    if (connect && !T.Connect(1, Sim.Path())) {
        Problem_ = "no board on " + Sim.Path() + ": " + T.Ui.Activity_Status;
        return;
    }
    // As if a file had been loaded: the traffic tests program and verify
    // whatever the buffer holds; a buffer nothing was put in is refused, and
    // tested as such where that is the point.
    T.State().Buffer.Kind = Buffer_Kind::File;
    Seen_ = Sim.Commands().size();
}

Traffic Sim_Rig::Take_Commands() {
    const Traffic all = Sim.Commands();
    // The clamp keeps the start inside the list if the trace is ever shorter than Seen_; the
    // answer is then empty.
    Traffic fresh(all.begin() + static_cast<std::ptrdiff_t>(std::min(Seen_, all.size())),
                  all.end());
    Seen_ = all.size();
    return fresh;
}

std::string Fixture_Hex() {
    return std::string(ORVANE_TEST_DATA) + "/fixture/blink.hex";
}

std::string Quoted(const std::string& path) {
    std::string out = "'";
    for (char c : path) {
        // Nothing can be escaped inside single quotes, so the quote closes the string, adds an
        // escaped quote and reopens it: a'b becomes 'a'\''b'.
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

bool Srec_Binary(const std::string& args, std::string& bytes, std::string& error) {
    bytes.clear();
    const std::string run = "srec_cat " + args;
    FILE* pipe = ::popen(run.c_str(), "r");
    if (pipe == nullptr) {
        error = "can't run srec_cat";
        return false;
    }
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        bytes.append(buffer, n);
    const int status = ::pclose(pipe);
    // This is the raw wait status, not the exit code: on Linux an exit code of 1 is reported as
    // 256.
    if (status != 0) {
        error = "srec_cat " + args + " failed with status " + std::to_string(status);
        return false;
    }
    return true;
}

std::string Read_File(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void Write_File(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

} // namespace orvane::testing
