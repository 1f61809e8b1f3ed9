// Timing the board's replies against the wire, and the notice of a USB
// adapter's latency timer that holds them.
#include "base/reply_timing.h"
#include "operations/channel.h"
#include "operations/late_replies.h"
#include "operations/port_select.h"
#include "support/test_rig.h"

#include <gtest/gtest.h>

using namespace orvane;
using orvane::testing::Test_Rig;

namespace {

// "22\r" out and 16 hex digits and "\r" back: 20 characters, 5.2 ms at 38400.
constexpr std::int64_t Read_Wire_Ms = 5;

TEST(Reply_Timing, ACharacterTakesItsBitsTime) {
    EXPECT_EQ(Character_Micros("38400,N,8,1"), 261); // 10 bits, rounded up
    EXPECT_EQ(Character_Micros("9600,E,8,2"), 1250); // 12 bits
    for (const char* bad : {"", "38400", "38400,N,8", "fast,N,8,1", "38400,NO,8,1", "0,N,8,1"})
        EXPECT_EQ(Character_Micros(bad), 0) << bad;
}

struct Timing_Case {
    const char* Name;
    std::vector<std::int64_t> Elapsed_Ms; // one per read, repeated to 16
    bool Late;
};

class Reply_Timing_Cases : public ::testing::TestWithParam<Timing_Case> {};

TEST_P(Reply_Timing_Cases, MostRepliesMuchLaterThanTheWireAreALatencyTimer) {
    const Timing_Case& c = GetParam();
    Reply_Timing timing;
    timing.Start("38400,N,8,1");
    std::optional<Late_Replies> found;
    for (std::size_t i = 0; i < Reply_Timing::Samples; ++i) {
        const auto late = timing.Exchanged("22\r", 17, c.Elapsed_Ms[i % c.Elapsed_Ms.size()]);
        if (i + 1 < Reply_Timing::Samples) {
            EXPECT_FALSE(late) << "judged before all samples";
        }
        found = late;
    }
    EXPECT_EQ(found.has_value(), c.Late);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Reply_Timing_Cases,
    ::testing::Values(Timing_Case{"AtWireSpeed", {5, 6, 5}, false},
                      Timing_Case{"LowLatencyAdapter", {6, 7}, false}, // 1 ms timer
                      Timing_Case{"DefaultTimer", {21}, true},
                      Timing_Case{"TimerOfEightMs", {13, 12, 14}, true},
                      // A loaded processor delays some replies, not most of them.
                      Timing_Case{"SevenOfSixteenDelayed",
                                  {5, 90, 5, 5, 60, 5, 5, 40, 5, 5, 70, 5, 5, 30, 5, 80},
                                  false},
                      // The clock of a test, or a reply that waited for a tick.
                      Timing_Case{"NoTimeAtAll", {0}, false}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(Reply_Timing, TheFindingSaysHowLateAndWhatAnExchangeCosts) {
    Reply_Timing timing;
    timing.Start("38400,N,8,1");
    std::optional<Late_Replies> late;
    for (std::size_t i = 0; i < Reply_Timing::Samples; ++i)
        late = timing.Exchanged("22\r", 17, 21);
    ASSERT_TRUE(late);
    EXPECT_EQ(late->Wire_Ms, Read_Wire_Ms);
    EXPECT_EQ(late->Exchange_Ms, 21);
    EXPECT_EQ(late->Extra_Ms, 16);
    EXPECT_EQ(Late_Replies_Text("COM-5 (COM5)", *late, "Set it to 1 ms."),
              "COM-5 (COM5): the board's replies come 16 ms later than the wire needs; a USB "
              "serial adapter's latency timer holds them (16 ms as FTDI adapters come). An "
              "exchange takes 21 ms where 5 ms would do, so a run takes about 4 times as long as "
              "it needs. Set it to 1 ms.");
}

TEST(Reply_Timing, OnlyExchangesTheBoardAnswersAtOnceAreTimed) {
    Reply_Timing timing;
    timing.Start("38400,N,8,1");
    // Starting, erasing, writing and locking take the chip's own time; a
    // silent or slow board is no timer.
    for (int i = 0; i < 40; ++i) {
        EXPECT_FALSE(timing.Exchanged("10\r", 3, 200));
        EXPECT_FALSE(timing.Exchanged("110102030405060708\r", 3, 25));
        EXPECT_FALSE(timing.Exchanged("03\r", 3, 30));
        EXPECT_FALSE(timing.Exchanged("22\r", 17, 1500));
    }
    for (std::size_t i = 0; i + 1 < Reply_Timing::Samples; ++i)
        EXPECT_FALSE(timing.Exchanged(i % 2 ? "90\r" : "160000\r", 11, 20));
    EXPECT_TRUE(timing.Exchanged("23\r", 7, 20));
}

TEST(Reply_Timing, APortIsJudgedOnceAndAgainWhenAPortOpens) {
    Reply_Timing timing;
    EXPECT_FALSE(timing.Exchanged("22\r", 17, 21)) << "no port open";
    timing.Start("38400,N,8,1");
    int findings = 0;
    for (int i = 0; i < 64; ++i)
        findings += timing.Exchanged("22\r", 17, 21).has_value();
    EXPECT_EQ(findings, 1);
    timing.Start("38400,N,8,1");
    for (int i = 0; i < 64; ++i)
        findings += timing.Exchanged("22\r", 17, 21).has_value();
    EXPECT_EQ(findings, 2);
}

// The channel times its exchanges on the presenter's clock: each pump of the
// scripted loop lets `ms_per_reply` pass before the reply arrives.
struct Said {
    std::vector<std::string> Texts, Briefs;
};

Said Notices_Said(int ms_per_reply, int reads, int reopen_after = -1) {
    Test_Rig rig;
    rig.Ready("AT89S52", 0);
    rig.Port.Responder = [](const std::string&) -> std::vector<std::string> {
        return {"0011223344556677\r"};
    };
    EXPECT_TRUE(Open_Port(rig.Application, Port_Settings, 1));
    rig.Ui.On_Pump = [&] { rig.Ui.Clock_Ms += ms_per_reply; };
    for (int i = 0; i < reads; ++i) {
        if (i == reopen_after) {
            EXPECT_TRUE(Open_Port(rig.Application, Port_Settings, 1));
        }
        EXPECT_EQ(Send_Command(rig.Application, "22\r"), "0011223344556677");
    }
    return {rig.Ui.Notices, rig.Ui.Notice_Briefs};
}

std::vector<std::string> Notices_After_Reads(int ms_per_reply, int reads, int reopen_after = -1) {
    return Notices_Said(ms_per_reply, reads, reopen_after).Texts;
}

std::vector<std::string> Notices_After_Reads_Briefs(int ms_per_reply, int reads) {
    return Notices_Said(ms_per_reply, reads).Briefs;
}

TEST(Late_Replies, APortWhoseRepliesComeLateIsSaidOnceWithWhatToDo) {
    const auto notices = Notices_After_Reads(21, 100);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].rfind("COM-1: the board's replies come 16 ms later", 0), 0u) << notices[0];
    EXPECT_NE(notices[0].find("latency timer to 1 ms"), std::string::npos) << notices[0];
    EXPECT_EQ(Notices_After_Reads_Briefs(21, 100), std::vector<std::string>{"Replies 16 ms late"});
    // The same slot opened again is not said again in the same run.
    EXPECT_EQ(Notices_After_Reads(21, 100, 50).size(), 1u);
    EXPECT_TRUE(Notices_After_Reads(6, 100).empty());
    EXPECT_TRUE(Notices_After_Reads(0, 100).empty());
}

} // namespace
