#pragma once
// A clock the test moves: a wait for the board that nothing ends jumps to its
// deadline, a sleep to its end.

#include "engine/clock.h"

#include <cstdint>

namespace orvane::testing {

class Fake_Clock : public Clock {
  public:
    std::int64_t Now_Ms() override { return Ms; }
    void Sleep_Until(std::int64_t ms) override {
        if (ms > Ms) Ms = ms;
    }
    std::int64_t Ms = 0;
};

} // namespace orvane::testing
