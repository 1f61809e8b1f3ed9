#pragma once
// A monotonic clock in milliseconds: the deadlines of the board's exchanges and
// the pauses of a run are on it. Tests give one they move themselves.

#include <chrono>
#include <cstdint>

namespace orvane {

class Clock {
  public:
    virtual ~Clock() = default;
    virtual std::int64_t Now_Ms() = 0;
    // Sleeps until `ms` on this clock has passed.
    virtual void Sleep_Until(std::int64_t ms) = 0;
};

class Steady_Clock final : public Clock {
  public:
    std::int64_t Now_Ms() override;
    void Sleep_Until(std::int64_t ms) override;
};

} // namespace orvane
