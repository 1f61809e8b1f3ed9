#pragma once
// A port's settings text, "38400,N,8,1": baud, parity letter, data bits, stop
// bits, as the settings file and the logic give it.

#include <string>

namespace orvane {

struct Line_Settings {
    enum class Parity { None, Even, Odd, Mark, Space };
    enum class Stop_Bits { One, One_And_Half, Two };
    int Baud = 38400;
    Parity Parity_Bit = Parity::None;
    int Data_Bits = 8; // 5..8
    Stop_Bits Stop = Stop_Bits::One;
};

// False for anything that is not four fields of those.
bool Parse_Line_Settings(const std::string& text, Line_Settings& out);

} // namespace orvane
