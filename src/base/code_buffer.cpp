/*
 * Picks a cell's outgoing text, checking the length first because a shortened cell keeps its old
 * characters.
 */
#include "base/code_buffer.h"

#include "base/hex_text.h"

namespace orvane {

std::string_view Code_Cell::Wire_Text() const {
    if (Length_ == 2 && Is_Hex_Digit(Chars_[0]) && Is_Hex_Digit(Chars_[1])) return Text();
    return "FF";
}

} // namespace orvane
