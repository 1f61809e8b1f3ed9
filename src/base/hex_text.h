#pragma once
// Hex text conversions. The code image and the board protocol both work in hex
// text; these small procedures turn cells into numbers and back.

#include <string>
#include <string_view>

namespace orvane {

// "0".."9" give 0..9, "A".."F" (either case) give 10..15; anything else,
// including an empty text or a text of more than one character, gives 0.
int Hex_Digit_Value(std::string_view text);
inline int Hex_Digit_Value(char c) {
    return Hex_Digit_Value(std::string_view(&c, 1));
}

// -1 when the text is shorter than 2 characters; otherwise the value of the
// first two characters (a non-hex character counts as 0, so "G1" gives 1).
int Hex_To_Byte(std::string_view text);

// -1 when the text is shorter than 4 characters; otherwise the first four.
int Hex_To_Word(std::string_view text);

std::string Byte_To_Hex(int value); // two upper-case characters
std::string Word_To_Hex(int value); // four upper-case characters

bool Is_Hex_Digit(char c);

// True when the first and second characters are both hex digits.
bool Is_Hex_Value(std::string_view text);

// True when the two hex texts name the same digits, letter case aside.
bool Same_Hex(std::string_view a, std::string_view b);

} // namespace orvane
