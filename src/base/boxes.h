#pragma once
// The check boxes of the window's Auto Function and lock-bit groups.

namespace orvane {

// The check boxes of the window, in the order the settings file stores them.
enum class Box {
    Detect_ID,
    Erase_Chip,
    Blank_Check,
    Program_Code,
    Verify_Code,
    Write_Config,
    Lock_Bit,
    Lock_Bit1,
    Lock_Bit2,
    Lock_Bit3,
};
inline constexpr int Box_Count = 10;

} // namespace orvane
