/*
 * Serves steady_clock time as milliseconds from an unspecified epoch, so only differences mean
 * anything.
 */
#include "engine/clock.h"

#include <thread>

namespace orvane {

std::int64_t Steady_Clock::Now_Ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void Steady_Clock::Sleep_Until(std::int64_t ms) {
    const std::int64_t now = Now_Ms();
    // With now at 500, 700 sleeps 200 ms; 400 returns at once.
    if (ms > now) std::this_thread::sleep_for(std::chrono::milliseconds(ms - now));
}

} // namespace orvane
