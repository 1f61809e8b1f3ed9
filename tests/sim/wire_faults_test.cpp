// The faults the simulator puts on the wire: which commands go unanswered,
// which reply is garbled, how a split reply is cut, when the cable is pulled.

#include "wire_faults.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace orvane::sim {
namespace {

using Pieces = std::vector<std::string>;

// When split, the carriage return is a piece of its own; otherwise it stays on the reply. A reply
// of four characters or fewer has no second part and yields no empty piece, and an empty reply
// still sends its carriage return.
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

TEST(Wire_Faults, CommandsAreCountedFromOne) {
    Options options;
    options.Drop = 2;
    options.Garble = 3;
    options.Hangup_After = 4;
    const Wire_Faults faults(options);
    const struct {
        // Drop and Garble hit exactly one count, 2 and 3 here, while the hang-up holds from its
        // count onwards, so 5 hangs up as 4 does.
        long Count;
        bool Answered, Hangs_Up;
        // Garbling puts # in place of the first character, or * where that is a # already, so the
        // text always changes. An empty reply has nothing to change.
        std::string Ok, Hash, Empty; // "Ok", "#1" and "" as they go out
    } cases[] = {
        {1, true, false, "Ok", "#1", ""}, {2, false, false, "Ok", "#1", ""},
        {3, true, false, "#k", "*1", ""}, {4, true, true, "Ok", "#1", ""},
        {5, true, true, "Ok", "#1", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(faults.Answers(c.Count), c.Answered) << c.Count;
        EXPECT_EQ(faults.Hangs_Up_After(c.Count), c.Hangs_Up) << c.Count;
        // The pair is copied, not bound by reference, because Garble changes the reply in place.
        for (auto [reply, garbled] :
             {std::pair<std::string, std::string>{"Ok", c.Ok}, {"#1", c.Hash}, {"", c.Empty}}) {
            faults.Garble(c.Count, reply);
            EXPECT_EQ(reply, garbled) << c.Count;
        }
    }

    Options silent;
    silent.Silent = true;
    const Wire_Faults none(Options{}), quiet(silent);
    for (long count : {1L, 2L, 1000L}) {
        EXPECT_TRUE(none.Answers(count));
        EXPECT_FALSE(none.Hangs_Up_After(count));
        EXPECT_FALSE(quiet.Answers(count));
    }
}

// A bounce: of the signature reads, about P in a hundred read FFFFFF, go
// unanswered or come back with one hex digit changed, as the kinds ask; the
// same seed gives the same bounces, and 0 per cent none.
TEST(Wire_Faults, SignatureReadsBounceAsTheSeedDraws) {
    // A rule is the percentage, a colon and the seed. With no kinds given, a bounce can only read
    // as empty.
    const struct {
        std::string Rule, Kinds;
        std::vector<Bounce> Seen; // the kinds that may come
    } cases[] = {
        {"20:7", "", {Bounce::Reads_Empty}},
        {"20:7", "n", {Bounce::No_Reply}},
        {"30:3", "fng", {Bounce::Reads_Empty, Bounce::No_Reply, Bounce::Garbled}},
        {"0:7", "fng", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Rule + " " + c.Kinds);
        Options options;
        options.Bounce = c.Rule;
        options.Bounce_Kinds = c.Kinds;
        // The draws go on from read to read inside each object, so both must be asked equally
        // often to stay in step.
        Wire_Faults faults(options), again(options);
        std::vector<int> count(4, 0);
        for (int read = 0; read < 2000; ++read) {
            std::string reply = "1E5206", same = reply;
            const Bounce got = faults.Bounce_Signature(reply);
            ASSERT_EQ(again.Bounce_Signature(same), got);
            EXPECT_EQ(same, reply);
            // The enum's value is the index: None has to be 0 and the three kinds 1 to 3, which
            // the checks after the loop rely on too.
            ++count[static_cast<int>(got)];
            switch (got) {
            case Bounce::None:
            case Bounce::No_Reply:
                // For No_Reply the text is left as it was, so only the returned value tells the
                // caller to send nothing.
                EXPECT_EQ(reply, "1E5206");
                break;
            case Bounce::Reads_Empty:
                EXPECT_EQ(reply, "FFFFFF");
                break;
            case Bounce::Garbled: {
                ASSERT_EQ(reply.size(), 6u);
                int changed = 0;
                for (std::size_t i = 0; i < 6; ++i)
                    changed += reply[i] != "1E5206"[i];
                // Exactly one difference also means that the digit drawn is never the one it
                // replaces.
                EXPECT_EQ(changed, 1) << reply;
                EXPECT_EQ(reply.find_first_not_of("0123456789ABCDEF"), std::string::npos);
                break;
            }
            }
        }
        const int bounced = 2000 - count[0];
        // stol stops at the colon, so "20:7" gives 20.
        const long percent = std::stol(c.Rule);
        // Of 2000 reads, P per cent is 20 * P: 400 for 20 and 600 for 30, give or take 100.
        EXPECT_NEAR(bounced, 20 * percent, 100);
        for (int kind = 1; kind < 4; ++kind) {
            const bool may =
                std::find(c.Seen.begin(), c.Seen.end(), static_cast<Bounce>(kind)) != c.Seen.end();
            // This works both ways: a kind asked for must turn up, and any other must not. For 0
            // per cent it demands no bounce at all, where the tolerance above would let some
            // through.
            EXPECT_EQ(count[kind] > 0, may) << kind;
        }
    }
}

} // namespace
} // namespace orvane::sim
