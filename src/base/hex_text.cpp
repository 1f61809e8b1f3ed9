#include "base/hex_text.h"

namespace orvane {

namespace {

constexpr char Upper_Digits[] = "0123456789ABCDEF";

} // namespace

int Hex_Digit_Value(std::string_view text) {
    if (text.size() != 1) return 0;
    return Hex_Digit_Or_Zero(text[0]);
}

int Hex_To_Word(std::string_view text) {
    if (text.size() < 4) return -1;
    return 4096 * Hex_Digit_Or_Zero(text[0]) + 256 * Hex_Digit_Or_Zero(text[1]) +
           16 * Hex_Digit_Or_Zero(text[2]) + Hex_Digit_Or_Zero(text[3]);
}

std::string Byte_To_Hex(int value) {
    // The mask keeps the table index within 0 to 15: 0x1234 gives "34", -1 gives "FF".
    value &= 0xFF;
    return {Upper_Digits[value >> 4], Upper_Digits[value & 0xF]};
}

std::string Word_To_Hex(int value) {
    value &= 0xFFFF;
    return {Upper_Digits[(value >> 12) & 0xF], Upper_Digits[(value >> 8) & 0xF],
            Upper_Digits[(value >> 4) & 0xF], Upper_Digits[value & 0xF]};
}

bool Same_Hex(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const int da = Hex_Digit_Or_None(a[i]), db = Hex_Digit_Or_None(b[i]);
        if (da < 0 || db < 0) {
            if (a[i] != b[i]) return false;
        } else if (da != db) {
            return false;
        }
    }
    return true;
}

} // namespace orvane
