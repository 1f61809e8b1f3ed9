// The board driver: each exchange within its deadline, against a scripted port
// and a clock the test moves.
#include "engine/board.h"
#include "support/test_rig.h"

#include <gtest/gtest.h>

#include <functional>

using namespace orvane;
using orvane::testing::Fake_Clock;
using orvane::testing::Scripted_Port;

namespace {

// One driver wired to a scripted port and a hand-moved clock. Members are built in the order
// declared, so the port and clock exist before the driver that is given them. Each test makes its
// own rig, so no unread input or elapsed time carries over.
struct Board_Rig {
    Board_Rig() {
        Port.Open_Slot = 1;
        // The port points at this rig's own clock, so a copied rig would still move the first
        // one's time.
        Port.Clock = &Clock;
        // Waits are measured from this start: a time-out of 4000 ms leaves the clock at 5000.
        Clock.Ms = 1000;
    }
    Fake_Clock Clock;
    Scripted_Port Port;
    Board Driver{Port, Clock};
};

struct Exchange_Case {
    const char* Name;
    const char* Command;
    // Each string arrives as a separate piece, and an empty list is a silent board. A reply counts
    // only once a carriage return ends it.
    std::vector<std::string> Chunks; // what the board sends back
    Link_Fault_Kind Fault;
    // Without the carriage return. A refused reply keeps its text here, while a time-out gives an
    // empty string even if part of a line came.
    const char* Reply;
    std::int64_t Waited_Ms; // on the clock
};

class Board_Exchanges : public ::testing::TestWithParam<Exchange_Case> {};

TEST_P(Board_Exchanges, AnswerTheReplyOrWhyThereIsNone) {
    const Exchange_Case& c = GetParam();
    Board_Rig rig;
    rig.Port.Responder = [&](const std::string&) { return c.Chunks; };
    const Exchange_Result& result = rig.Driver.Exchange(c.Command);
    EXPECT_EQ(result.Fault, c.Fault);
    EXPECT_EQ(result.Reply, c.Reply);
    EXPECT_EQ(rig.Clock.Ms - 1000, c.Waited_Ms);
    // Exactly one write: a time-out or a bad reply must not make the driver send the command
    // again.
    EXPECT_EQ(rig.Port.Written, std::vector<std::string>{c.Command});
}

// The case names become part of the test names, so they must be unique and hold only letters and
// digits. In ShortData the line has 15 digits where a read needs 16, so it fails at once instead
// of waiting for the deadline.
INSTANTIATE_TEST_SUITE_P(
    Cases, Board_Exchanges,
    ::testing::Values(
        Exchange_Case{
            "InPieces", "90", {"KOV-", "ISP V2", "\r"}, Link_Fault_Kind::None, "KOV-ISP V2", 0},
        Exchange_Case{"DataOfARead",
                      "22",
                      {"0102030405060708\r"},
                      Link_Fault_Kind::None,
                      "0102030405060708",
                      0},
        // The deadline is 4 s after the command, not a count of ticks.
        Exchange_Case{"Silence", "23", {}, Link_Fault_Kind::No_Reply, "", 4000},
        Exchange_Case{"ALineEndAlone", "90", {"\r"}, Link_Fault_Kind::No_Reply, "", 4000},
        Exchange_Case{"ALineEndAloneThenTheReply",
                      "90",
                      {"\r", "KOV-ISP V2\r"},
                      Link_Fault_Kind::None,
                      "KOV-ISP V2",
                      0},
        Exchange_Case{"NeverEnded", "22", {"0102"}, Link_Fault_Kind::No_Reply, "", 4000},
        Exchange_Case{"Refused", "10", {"?\r"}, Link_Fault_Kind::Bad_Reply, "?", 0},
        Exchange_Case{"ShortData",
                      "22",
                      {"010203040506070\r"},
                      Link_Fault_Kind::Bad_Reply,
                      "010203040506070",
                      0},
        Exchange_Case{"OkToAReadIsNoData", "22", {"Ok\r"}, Link_Fault_Kind::Bad_Reply, "Ok", 0},
        // Two lines in one piece are one reply, which no command has.
        Exchange_Case{"TwoLinesAtOnce", "28", {"Ok\rOk\r"}, Link_Fault_Kind::None, "Ok\rOk", 0}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(Board, LateCharactersLeadTheNextReply) {
    Board_Rig rig;
    int reads = 0;
    rig.Port.Responder = [&](const std::string&) -> std::vector<std::string> {
        // No carriage return, so the first read times out with these four characters kept. The
        // next twelve complete them to the 16 digits of a group.
        if (reads++ == 0) return {"0102"};
        return {"030405060708\r"};
    };
    EXPECT_EQ(rig.Driver.Read_Group().Fault, Link_Fault_Kind::No_Reply);
    const Exchange_Result& next = rig.Driver.Read_Group();
    EXPECT_TRUE(next.Ok());
    EXPECT_EQ(next.Reply, "0102030405060708");
    // Unless the line is thrown away first.
    rig.Port.Responder = [](const std::string& command) -> std::vector<std::string> {
        if (command == "22") return {"0102"};
        return {"1E5206\r"};
    };
    rig.Driver.Read_Group();
    // Without this the kept "0102" would run into the signature as "01021E5206", ten digits where
    // six are due.
    rig.Driver.Discard_Input();
    EXPECT_EQ(rig.Driver.Signature().Reply, "1E5206");
}

TEST(Board, AnAnswerOwedToAnEarlierCommandIsNoAnswerToTheNext) {
    Board_Rig rig;
    int signatures = 0;
    rig.Port.Responder = [&](const std::string& command) -> std::vector<std::string> {
        // The first signature request gets nothing and the second gets its data, so the "Ok" to
        // the end command is what lies unread in between.
        if (command == "23")
            return ++signatures == 1 ? std::vector<std::string>{}
                                     : std::vector<std::string>{"1E5206\r"};
        return {"Ok\r"};
    };
    EXPECT_EQ(rig.Driver.Signature().Fault, Link_Fault_Kind::No_Reply);
    // The end command goes out without a wait; its "Ok" comes meanwhile.
    EXPECT_TRUE(rig.Driver.Send_Only(board::End));
    // The waiting "Ok" does not have the form of a signature, so the driver has to pass over it
    // and go on to "1E5206".
    const Exchange_Result& next = rig.Driver.Signature();
    EXPECT_TRUE(next.Ok()) << next.Reply;
    EXPECT_EQ(next.Reply, "1E5206");
    // And the replies stay in step after it.
    EXPECT_EQ(rig.Driver.Start().Reply, "Ok");
}

TEST(Board, APortThatFailsIsLostAtOnce) {
    Board_Rig rig;
    rig.Port.Broken = true; // the write is refused: the cable was pulled
    EXPECT_EQ(rig.Driver.Identify().Fault, Link_Fault_Kind::Port_Lost);
    EXPECT_EQ(rig.Clock.Ms, 1000) << "nobody waits for a reply that can't come";
    EXPECT_FALSE(rig.Driver.Send_Only(board::End));

    Board_Rig closing;
    closing.Port.Responder = [&](const std::string&) -> std::vector<std::string> {
        // Here the write succeeds and the port goes afterwards, so the loss has to be noticed
        // during the wait and told apart from a silent board.
        closing.Port.Open_Slot = 0; // the port closes under the wait
        return {};
    };
    EXPECT_EQ(closing.Driver.Identify().Fault, Link_Fault_Kind::Port_Lost);
}

TEST(Board, EachCommandGoesOutAsTheBoardTakesIt) {
    Board_Rig rig;
    rig.Port.Responder = [](const std::string&) -> std::vector<std::string> { return {"Ok\r"}; };
    rig.Driver.Select("010121000000");
    rig.Driver.Start();
    rig.Driver.Address_Zero();
    EXPECT_TRUE(rig.Driver.Write_Group("0102030405060708").Ok());
    rig.Driver.Lock(board::Lock_Level_2);
    rig.Driver.Erase();
    rig.Driver.Success();
    rig.Driver.End();
    EXPECT_TRUE(rig.Driver.Send_Only(board::End));
    // The whole list is compared, so an extra, missing or reordered write fails too. "04" stands
    // twice because End and Send_Only each send it.
    EXPECT_EQ(rig.Port.Written,
              (std::vector<std::string>{"010121000000", "03", "160000", "110102030405060708",
                                        "1403", "10", "07", "04", "04"}));
}

} // namespace
