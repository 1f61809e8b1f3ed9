#pragma once
// A failed verify in words, the same for every front end.

#include "state/job.h"

#include <string>

namespace orvane {

// "2 bytes differ", the first differing address and its group as four hex
// digits, the byte the buffer has there and the byte the chip answered.
struct Verify_Failure_Words {
    std::string Count;                    // "1 byte differs", "2 bytes differ"
    std::string First;                    // "0013"
    std::string Group;                    // "0010"
    std::string Expected_Byte, Read_Byte; // "3A"; "??" when the reply was short
    // "first mismatch at 0x0013: expected 3A, read FF; 2 bytes differ in the
    // group at 0x0010"
    std::string Sentence;
};
Verify_Failure_Words Describe(const Verify_Failure& failure);

} // namespace orvane
