#pragma once
// The simulated board's socket driven through its control pipe (--control
// FIFO): what the chip holds now, and bytes put straight into its flash. Each
// waits for the simulator's trace to say the command was done.

#include "sim_process.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace orvane::testing {

// Sends `command` through the FIFO and waits until the trace has "# command".
inline bool Sim_Control(const Sim_Process& sim, const std::string& fifo,
                        const std::string& command) {
    const std::string line = command + "\n";
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd < 0) return false;
    const bool written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    ::close(fd);
    if (!written) return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        const auto trace = sim.Trace();
        if (std::find(trace.begin(), trace.end(), "# " + command) != trace.end()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// The chip's flash from 0 to its top, dumped into `path`.
inline std::string Sim_Flash(const Sim_Process& sim, const std::string& fifo,
                             const std::string& path) {
    EXPECT_TRUE(Sim_Control(sim, fifo, "dump " + path)) << "dump " << path;
    QFile file(QString::fromStdString(path));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path;
    return file.readAll().toStdString();
}

} // namespace orvane::testing
