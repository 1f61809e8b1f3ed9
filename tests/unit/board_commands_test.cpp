// The replies the board gives to each of its commands: what the command
// channel holds every reply to.
#include "base/board_commands.h"

#include <gtest/gtest.h>

namespace {

using orvane::board::Allowed_Reply;

TEST(Board_Replies, EachCommandTakesOnlyItsOwnReplies) {
    struct Case {
        const char* Command;
        const char* Reply;
        bool Allowed;
    };
    const Case cases[] = {
        {"010121000000", "Ok", true},
        {"010121000000", "?", false},
        {"03", "Ok", true},
        {"04", "ok", false},
        {"07", "Ok ", false},
        {"10", "Ok", true},
        {"10", "?", false},
        {"10", "", false},
        {"110001020304050607", "Ok", true},
        {"110001020304050607", "Locked", true},
        {"110001020304050607", "Not blank", false},
        {"1403", "Ok", true},
        {"1403", "Locked", false},
        {"160000", "Ok", true},
        {"160000", "#k", false},
        {"22", "0123456789ABCDEF", true},
        {"22", "0123456789abcdef", true}, // letter case is not data
        {"22", "0123456789ABCDE", false},
        {"22", "0123456789ABCDEF0", false},
        {"22", "0123456789ABCDEG", false},
        {"22", "Ok", false},
        {"23", "1E5206", true},
        {"23", "FFFFFF", true}, // an empty socket
        {"23", "1E52", false},
        {"23", "?", false},
        {"24", "E3", true},
        {"24", "E", false},
        {"24", "?", false},
        {"28", "Ok", true},
        {"28", "Not blank", true},
        // Only "Ok" is known to mean blank: any other answer is not blank,
        // but "?" (the board did not take it) and an empty line.
        {"28", "Not Blank", true},
        {"28", "NG", true},
        {"28", "?", false},
        {"28", "", false},
        // The identity is compared by whoever asks for it; the firmware is
        // free text.
        {"90", "KOV-ISP V1", true},
        {"91", "V2.1.0 (simulated)", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Allowed_Reply(c.Command, c.Reply), c.Allowed)
            << c.Command << " -> \"" << c.Reply << "\"";
}

} // namespace
