// The faults the simulator puts on the wire: which commands go unanswered,
// which reply is garbled, how a split reply is cut, when the cable is pulled.

#include "wire_faults.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvane::sim {
namespace {

using Pieces = std::vector<std::string>;

// The carriage return leaves as a piece of its own after the cut. A reply of four characters or
// fewer gives no empty second piece: "1E52" becomes "1E52" and "\r", and an empty reply is just
// "\r". Without Split the reply and its "\r" stay in one piece.
TEST(Wire_Faults, ASplitReplyIsCutAfterItsFourthCharacter) {
    Options split;
    split.Split = true;
    const struct {
        std::string Reply;
        Pieces Split, Whole;
    } cases[] = {
        {"KOV-ISP V2", {"KOV-", "ISP V2", "\r"}, {"KOV-ISP V2\r"}},
        {"12345", {"1234", "5", "\r"}, {"12345\r"}},
        {"1E52", {"1E52", "\r"}, {"1E52\r"}},
        {"Ok", {"Ok", "\r"}, {"Ok\r"}},
        {"", {"\r"}, {"\r"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Wire_Faults(split).Pieces(c.Reply), c.Split) << c.Reply;
        EXPECT_EQ(Wire_Faults(Options{}).Pieces(c.Reply), c.Whole) << c.Reply;
    }
}

// Drop and Garble each hit a single command, here the second and the third, while Hangup_After is
// a threshold: it holds for command 4 and still for 5.
TEST(Wire_Faults, CommandsAreCountedFromOne) {
    Options options;
    options.Drop = 2;
    options.Garble = 3;
    options.Hangup_After = 4;
    const Wire_Faults faults(options);
    const struct {
        long Count;
        bool Answered, Hangs_Up;
        std::string Ok, Hash, Empty; // "Ok", "#1" and "" as they go out
    } cases[] = {
        {1, true, false, "Ok", "#1", ""}, {2, false, false, "Ok", "#1", ""},
        {3, true, false, "#k", "*1", ""}, {4, true, true, "Ok", "#1", ""},
        {5, true, true, "Ok", "#1", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(faults.Answers(c.Count), c.Answered) << c.Count;
        EXPECT_EQ(faults.Hangs_Up_After(c.Count), c.Hangs_Up) << c.Count;
        // The pairs are copied by value because Garble changes the reply in place. On command 3
        // the first character becomes "#", or "*" where it already is "#", so the garbled reply
        // differs from the real one: "Ok" gives "#k" and "#1" gives "*1". An empty reply has no
        // character to change and stays empty.
        for (auto [reply, garbled] :
             {std::pair<std::string, std::string>{"Ok", c.Ok}, {"#1", c.Hash}, {"", c.Empty}}) {
            faults.Garble(c.Count, reply);
            EXPECT_EQ(reply, garbled) << c.Count;
        }
    }

    // With default options no fault comes at any of these counts, while Silent leaves every one of
    // them unanswered.
    Options silent;
    silent.Silent = true;
    const Wire_Faults none(Options{}), quiet(silent);
    for (long count : {1L, 2L, 1000L}) {
        EXPECT_TRUE(none.Answers(count));
        EXPECT_FALSE(none.Hangs_Up_After(count));
        EXPECT_FALSE(quiet.Answers(count));
    }
}

} // namespace
} // namespace orvane::sim
