/*
 * Keeps monotonic time in nanoseconds and one stop flag that a signal handler may set and that
 * cuts sleeps short.
 */
#include "sim_clock.h"

#include <cerrno>
#include <csignal>
#include <ctime>

namespace orvane::sim {

namespace {
volatile std::sig_atomic_t Stop = 0;
}

Nanos Now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<Nanos>(ts.tv_sec) * Nanos_Per_Second + ts.tv_nsec;
}

void Sleep_Until(Nanos when) {
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(when / Nanos_Per_Second);
    ts.tv_nsec = static_cast<long>(when % Nanos_Per_Second);
    // The deadline is absolute, so resuming after a signal doesn't lengthen the wait.
    while (!Stop && clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

void Request_Stop() {
    Stop = 1;
}

bool Stop_Requested() {
    return Stop != 0;
}

} // namespace orvane::sim
