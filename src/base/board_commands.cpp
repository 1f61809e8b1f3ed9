/*
 * Finds the form of a command's reply by looking up its first two characters in Command_Replies,
 * then tests the received line against that form by exact text, length or hex digits.
 */
#include "base/board_commands.h"

#include "base/hex_text.h"

#include <algorithm>

namespace orvane::board {

namespace {

bool All_Hex(std::string_view text, std::size_t digits) {
    if (text.size() != digits) return false;
    for (const char c : text)
        if (!Is_Hex_Digit(c)) return false;
    return true;
}

// Reply_Form_Of reads Code[0] and Code[1] without a length check, so a table entry of another
// length must stop the build.
static_assert(std::all_of(Command_Replies.begin(), Command_Replies.end(),
                          [](const Command_Reply& entry) { return entry.Code.size() == 2; }));

} // namespace

Reply_Form Reply_Form_Of(std::string_view command) {
    // Every code is two characters: compared as two characters, not as texts.
    if (command.size() < 2) return Reply_Form::Any_Text;
    // Data after the code plays no part: "1403" matches the entry "14" and gives Just_Ok.
    for (const Command_Reply& entry : Command_Replies)
        if (entry.Code[0] == command[0] && entry.Code[1] == command[1]) return entry.Form;
    return Reply_Form::Any_Text;
}

bool Allowed_Reply(std::string_view command, std::string_view reply) {
    switch (Reply_Form_Of(command)) {
    case Reply_Form::Just_Ok:
        return reply == Ok;
    case Reply_Form::Ok_Or_Locked:
        return reply == Ok || reply == Locked;
    case Reply_Form::Ok_Or_Not_Blank:
        return !reply.empty() && reply != Refused;
    case Reply_Form::Eight_Bytes:
        return All_Hex(reply, 16);
    case Reply_Form::Six_Characters:
        return reply.size() == 6;
    case Reply_Form::One_Byte:
        return All_Hex(reply, 2);
    case Reply_Form::Any_Text:
        return true;
    }
    // Reached only by a value outside the enumerators, since each case above returns.
    return true;
}

} // namespace orvane::board
