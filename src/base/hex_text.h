#pragma once
// Hex text conversions. The code image and the board protocol both work in hex
// text; these small procedures turn cells into numbers and back.

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

namespace orvane {

// The value of a hex digit (either case); -1 for any other character. Inline
// with the tests below: every byte that goes to or comes from the board
// passes through them.
inline constexpr std::array<signed char, 256> Hex_Digit_Values = [] {
    std::array<signed char, 256> values{};
    for (int c = 0; c < 256; ++c) {
        if (c >= '0' && c <= '9')
            values[c] = static_cast<signed char>(c - '0');
        else if (c >= 'A' && c <= 'F')
            values[c] = static_cast<signed char>(c - 'A' + 10);
        else if (c >= 'a' && c <= 'f')
            values[c] = static_cast<signed char>(c - 'a' + 10);
        else
            values[c] = -1;
    }
    return values;
}();
constexpr int Hex_Digit_Or_None(char c) {
    return Hex_Digit_Values[static_cast<unsigned char>(c)];
}
// The same with 0 for any other character.
constexpr int Hex_Digit_Or_Zero(char c) {
    return std::max(0, Hex_Digit_Or_None(c));
}

// "0".."9" give 0..9, "A".."F" (either case) give 10..15; anything else,
// including an empty text or a text of more than one character, gives 0.
int Hex_Digit_Value(std::string_view text);
inline int Hex_Digit_Value(char c) {
    return Hex_Digit_Value(std::string_view(&c, 1));
}

// -1 when the text is shorter than 2 characters; otherwise the value of the
// first two characters (a non-hex character counts as 0, so "G1" gives 1).
inline int Hex_To_Byte(std::string_view text) {
    if (text.size() < 2) return -1;
    return 16 * Hex_Digit_Or_Zero(text[0]) + Hex_Digit_Or_Zero(text[1]);
}

// -1 when the text is shorter than 4 characters; otherwise the first four.
int Hex_To_Word(std::string_view text);

std::string Byte_To_Hex(int value); // two upper-case characters
std::string Word_To_Hex(int value); // four upper-case characters

constexpr bool Is_Hex_Digit(char c) {
    return Hex_Digit_Or_None(c) >= 0;
}

// True when the first and second characters are both hex digits.
inline bool Is_Hex_Value(std::string_view text) {
    return text.size() >= 2 && Is_Hex_Digit(text[0]) && Is_Hex_Digit(text[1]);
}

// True when the two hex texts name the same digits, letter case aside.
bool Same_Hex(std::string_view a, std::string_view b);

} // namespace orvane
