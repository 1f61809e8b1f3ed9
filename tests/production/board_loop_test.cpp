// One board of a station, unit after unit, on a scripted board whose socket
// chips go into and come out of: the wait for the chip, the steps with the
// unit's serial number, what is logged and said, and how the loop ends.

#include "board_rig.h"

#include "base/image_sums.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace orvane::production::testing {
namespace {

using Lines = std::vector<std::string>;

// The writes of a program step up to the serial number's last byte, 0x1FF3.
constexpr long Writes_To_Serial = 0x1FF3 / 8 + 1;

// The log's CRC-32 of a chip: of its bytes 0000 to the image's last data
// address (000F), with that range.
std::string Crc_Of(const std::vector<std::uint8_t>& flash) {
    return Hex32(Crc32(std::string(flash.begin(), flash.begin() + 16))) + " over 0000-000F";
}

TEST(Board_Loop, Polls_An_Empty_Socket_Until_The_Chip_Is_In) {
    Board_Rig rig;
    rig.Board.Coming = {Test_Chip{.Empty_Checks = 3}};
    std::vector<std::int64_t> checked_at;
    rig.Board.On_Check = [&](int) { checked_at.push_back(rig.Clock.Ms); };
    rig.Run();

    // Said once, not at every poll.
    EXPECT_EQ(rig.Listener.Said,
              (Lines{"ready COM-1", "waiting COM-1 AT89S52 nothing", "unit 1 PASS"}));
    // Four checks, each half a second after the one before.
    ASSERT_EQ(checked_at.size(), 4u);
    for (std::size_t i = 1; i < checked_at.size(); ++i)
        EXPECT_EQ(checked_at[i] - checked_at[i - 1], Board_Loop::Poll_Ms) << i;
    // The empty socket got nothing but signature checks: one erase in all.
    EXPECT_EQ(rig.Count_Of("10"), 1);
    // The checks say nothing; the unit's steps say their status texts.
    EXPECT_EQ(std::count(rig.Listener.Texts.begin(), rig.Listener.Texts.end(),
                         "[COM-1] Device ID = Not Correct Device. [FFFFFF]"),
              0);
    EXPECT_NE(
        std::find(rig.Listener.Texts.begin(), rig.Listener.Texts.end(), "[COM-1] Verify Complete."),
        rig.Listener.Texts.end());
}

TEST(Board_Loop, A_Unit_That_Passes_Holds_Its_Serial_Number_And_Is_Logged) {
    Board_Rig rig(1, "request", 7);
    rig.Use_Serials("0x1FF0:4:1000");
    rig.Board.Coming = {Test_Chip{}};
    rig.Run();

    const auto expected = rig.Expected_Flash(1000);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), rig.Board.Flash.begin()));
    EXPECT_EQ((std::vector<std::uint8_t>(rig.Board.Flash.begin() + 0x1FF0,
                                         rig.Board.Flash.begin() + 0x1FF4)),
              (std::vector<std::uint8_t>{0x00, 0x00, 0x03, 0xE8}));
    EXPECT_EQ(rig.Count_Of("11"), Writes_To_Serial);

    ASSERT_EQ(rig.Sink.Kept.size(), 1u);
    const Unit_Record& r = rig.Sink.Kept[0];
    EXPECT_EQ(r.Unit, 8); // numbered on from the log
    EXPECT_EQ(r.Result, Unit_Result::Pass);
    EXPECT_EQ(r.Port, "COM-1");
    EXPECT_EQ(r.Serial, "1000");
    EXPECT_EQ(r.Signature, "1E5206");
    EXPECT_EQ(r.Crc32, Crc_Of(expected));
    EXPECT_EQ(r.Steps, "erase,blank,program,verify");
    EXPECT_EQ(r.Status, "Verify Complete.");
    EXPECT_EQ(r.Fail_Address, "");
    EXPECT_EQ(r.Time, "2026-05-04T09:15:02+02:00");
    EXPECT_GT(r.Seconds, 0.0);
    EXPECT_EQ(rig.Serials->Calls, (Lines{"take COM-1 1000", "passed 1000"}));
    EXPECT_TRUE(rig.Serials->Stored.Pending.empty());
}

// A page-written chip commits a page once its last byte arrives, so program
// writes one page past the image, and verify reads back all it wrote.
TEST(Board_Loop, On_A_Page_Chip_Verify_Reads_Back_The_Page_Program_Added) {
    Board_Rig rig;
    rig.The_Plan.Chip = "AT89LP4052"; // 0000-0FFF, 32-byte pages
    rig.Board.Coming = {Test_Chip{.Signature = "1E45FF"}};
    rig.Run();

    ASSERT_EQ(rig.Sink.Kept.size(), 1u);
    EXPECT_EQ(rig.Sink.Kept[0].Result, Unit_Result::Pass);
    const long groups = (0x0F + 32) / 8 + 1;
    EXPECT_EQ(rig.Count_Of("11"), groups);
    EXPECT_EQ(rig.Count_Of("22"), groups);
    EXPECT_EQ(rig.Count_Of("28"), 0x1000 / 8); // the blank check covers the chip
}

TEST(Board_Loop, A_Failed_Verify_Is_Logged_Where_It_Failed_And_Hands_The_Number_Back) {
    Board_Rig rig(1);
    rig.Use_Serials("0x1FF0:4:1000");
    // The failed chip is waited out too, until the socket is found empty.
    rig.Board.Coming = {Test_Chip{.Bad_Address = 0x0005},
                        Test_Chip{.Empty_Checks = Board_Loop::Removal_Polls}};
    rig.Run();

    ASSERT_EQ(rig.Sink.Kept.size(), 2u);
    const Unit_Record& failed = rig.Sink.Kept[0];
    EXPECT_EQ(failed.Result, Unit_Result::Fail);
    EXPECT_EQ(failed.Fail_Address, "0x0005");
    EXPECT_EQ(failed.Status, "Verify Fail!!!.");
    EXPECT_EQ(failed.Steps, "erase,blank,program,verify");
    EXPECT_EQ(failed.Serial, "1000");
    // No CRC-32: the chip was not read back whole.
    EXPECT_EQ(failed.Crc32, "");
    // The next chip gets the number back and passes; the run then ends.
    EXPECT_EQ(rig.Sink.Kept[1].Result, Unit_Result::Pass);
    EXPECT_EQ(rig.Sink.Kept[1].Serial, "1000");
    EXPECT_EQ(rig.Serials->Calls,
              (Lines{"take COM-1 1000", "back 1000", "take COM-1 1000", "passed 1000"}));
    const Station_Summary summary = rig.Station_.Summary();
    EXPECT_EQ((std::vector<long>{summary.Units, summary.Passed, summary.Failed}),
              (std::vector<long>{2, 1, 1}));
}

// A program step that fails has written part of the image, maybe the number
// too: it is spent, not handed back, and the next chip gets the next one.
TEST(Board_Loop, A_Failed_Program_Step_Keeps_Its_Number_Spent) {
    Board_Rig rig(1);
    rig.Use_Serials("0x1FF0:4:1000");
    rig.Board.Refuse_Write = Writes_To_Serial; // the write that puts the number in
    rig.Board.Coming = {Test_Chip{}, Test_Chip{.Empty_Checks = Board_Loop::Removal_Polls}};
    rig.Run();

    ASSERT_EQ(rig.Sink.Kept.size(), 2u);
    EXPECT_EQ(rig.Sink.Kept[0].Result, Unit_Result::Fail);
    EXPECT_EQ(rig.Sink.Kept[0].Steps, "erase,blank,program");
    EXPECT_EQ(rig.Sink.Kept[0].Serial, "1000");
    ASSERT_EQ(rig.Listener.Units.size(), 2u);
    EXPECT_EQ(rig.Listener.Units[0].Fate, Serial_Fate::Spent);
    EXPECT_EQ(rig.Sink.Kept[1].Serial, "1001");
    EXPECT_EQ(rig.Serials->Calls,
              (Lines{"take COM-1 1000", "spent 1000", "take COM-1 1001", "passed 1001"}));
}

TEST(Board_Loop, Waits_While_The_Socket_Holds_Another_Chip) {
    Board_Rig rig;
    rig.Board.Insert(Test_Chip{.Signature = "1E5106"}); // an AT89S51
    rig.Board.On_Check = [&](int check) {
        if (check == 3) rig.Board.Remove();
    };
    rig.Board.Coming = {Test_Chip{.Empty_Checks = 1}};
    rig.Run();

    EXPECT_EQ(rig.Listener.Said, (Lines{"ready COM-1", "waiting COM-1 AT89S52 other 1E5106",
                                        "waiting COM-1 AT89S52 nothing", "unit 1 PASS"}));
    EXPECT_EQ(rig.Board.Checks, 4);
    // The other chip was only asked for its signature.
    EXPECT_EQ(rig.Count_Of("10"), 1);
    EXPECT_EQ(rig.Sink.Kept.at(0).Signature, "1E5206");
}

// A board that goes away under a unit says nothing of the chip: the unit is
// lost, not failed, and the board does no more. Its serial number is spent
// once the program step began (the chip may hold it), else there is none.
TEST(Board_Loop, A_Board_Lost_In_The_Middle_Of_A_Unit_Is_A_Lost_Unit_And_Ends_Its_Loop) {
    struct Case {
        const char* Name;
        std::string Command; // the command the board goes away on (the n-th of its kind)
        long Nth;
        bool Pulled; // the port closes (else the board answers no more)
        std::string Steps, Status, Lost;
        Lines Serials;
    };
    const std::string pulled = "the port closed during the unit (cable pulled or board gone)";
    const std::string silent =
        "the board stopped answering during the unit (cable pulled or board gone silent)";
    const Case cases[] = {
        {"pulled while programming", "11", 10, true, "erase,blank,program", pulled,
         "lost COM-1: the port closed during the unit", Lines{"take COM-1 1000", "spent 1000"}},
        {"silent while programming", "11", 10, false, "erase,blank,program", silent,
         "lost COM-1: the board stopped answering during the unit",
         Lines{"take COM-1 1000", "spent 1000"}},
        {"silent while verifying", "22", 3, false, "erase,blank,program,verify", silent,
         "lost COM-1: the board stopped answering during the unit",
         Lines{"take COM-1 1000", "spent 1000"}},
        {"pulled in the blank check", "28", 5, true, "erase,blank", pulled,
         "lost COM-1: the port closed during the unit", Lines{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Board_Rig rig(3);
        rig.Use_Serials("0x1FF0:4:1000");
        rig.Board.Coming = {Test_Chip{}, Test_Chip{}};
        long seen = 0;
        rig.Board.On_Command = [&](const std::string& command) {
            if (command.rfind(c.Command, 0) != 0 || ++seen != c.Nth) return;
            if (c.Pulled)
                rig.Port.Broken = true;
            else
                rig.Board.Silent = true;
        };
        rig.Run();

        ASSERT_EQ(rig.Sink.Kept.size(), 1u);
        const Unit_Record& r = rig.Sink.Kept[0];
        EXPECT_EQ(Result_Text(r.Result), std::string("LOST"));
        EXPECT_EQ(r.Status, c.Status);
        EXPECT_EQ(r.Steps, c.Steps);
        EXPECT_EQ(r.Crc32, "");
        EXPECT_EQ(r.Fail_Address, "");
        EXPECT_EQ(r.Serial, c.Serials.empty() ? "" : "1000");
        EXPECT_EQ(rig.Serials->Calls, c.Serials);
        // A spent number is neither free nor pending, nor taken as passed.
        EXPECT_TRUE(rig.Serials->Stored.Free.empty());
        EXPECT_TRUE(rig.Serials->Stored.Pending.empty());
        EXPECT_FALSE(rig.Station_.Serial_Passed(1000));
        EXPECT_EQ(rig.Listener.Said.back(), c.Lost);
        EXPECT_EQ(rig.Board.Coming.size(), 1u); // the next chip never went in
        const Station_Summary summary = rig.Station_.Summary();
        EXPECT_EQ((std::vector<long>{summary.Units, summary.Passed, summary.Failed, summary.Lost}),
                  (std::vector<long>{1, 0, 0, 1}));
        EXPECT_EQ(summary.Yield, 0.0);
        EXPECT_TRUE(summary.Board_Lost);
        EXPECT_FALSE(summary.Stop_Requested);
    }
}

// A unit is claimed only once the job's chip is in the socket: a board with a
// wrong chip holds none of the count, and a board with its chip waits (and
// says so) while the count is taken by units under way on other boards.
TEST(Board_Loop, Claims_A_Unit_Only_With_Its_Chip_In_And_Waits_While_The_Count_Is_Taken) {
    Board_Rig rig(1);
    rig.Board.Insert(Test_Chip{.Signature = "1E5106"}); // an AT89S51
    rig.Listener.On_Unit = [&](const Unit_Record& record) {
        if (record.Port == "COM-1") rig.Board.Remove();
    };
    std::optional<Station::Claim> beside_wrong_chip;
    bool other_running = false;
    rig.Board.On_Check = [&](int check) {
        if (check == 2) {
            // Another board claims the one unit while this socket holds the
            // wrong chip: it gets it.
            beside_wrong_chip = rig.Station_.Claim_Unit();
            other_running = true;
            rig.Board.Remove();
            rig.Board.Coming = {Test_Chip{.Empty_Checks = 1}};
        }
        // The other board's unit fails after a few more checks: its unit
        // comes free for this board.
        if (check == 8 && other_running) {
            Unit_Record failed;
            failed.Port = "COM-2";
            failed.Result = Unit_Result::Fail;
            rig.Station_.Finish_Unit(failed, {});
            other_running = false;
        }
    };
    rig.Run();

    EXPECT_EQ(beside_wrong_chip, Station::Claim::Go);
    // Each wait said once; then this board's unit passes and the run ends.
    EXPECT_EQ(rig.Listener.Said, (Lines{"ready COM-1", "waiting COM-1 AT89S52 other 1E5106",
                                        "waiting COM-1 AT89S52 nothing", "count COM-1",
                                        "unit 1 FAIL", "unit 2 PASS"}));
    EXPECT_EQ(rig.Count_Of("10"), 1); // only this board's good chip was erased
    EXPECT_TRUE(rig.Station_.Summary().Count_Reached);
}

TEST(Board_Loop, A_Stop_Ends_The_Unit_Once_Its_Running_Step_Is_Done) {
    Board_Rig rig(0, "Ctrl-C");
    rig.Use_Serials("0x1FF0:4:1000");
    rig.Board.Coming = {Test_Chip{}};
    rig.Board.On_Command = [&](const std::string& command) {
        if (command.rfind("11", 0) == 0) rig.Station_.Request_Stop();
    };
    rig.Run();

    // The program step ran to its end, with its "07" and "04"; no step after it.
    const Lines& sent = rig.Written();
    EXPECT_EQ(rig.Count_Of("11"), Writes_To_Serial);
    const auto last_write = std::find_if(
        sent.rbegin(), sent.rend(), [](const std::string& c) { return c.rfind("11", 0) == 0; });
    EXPECT_EQ(Lines(last_write.base(), sent.end()), (Lines{"07", "04"}));
    ASSERT_EQ(rig.Sink.Kept.size(), 1u);
    const Unit_Record& r = rig.Sink.Kept[0];
    EXPECT_EQ(r.Result, Unit_Result::Stopped);
    EXPECT_EQ(r.Steps, "erase,blank,program");
    EXPECT_EQ(r.Status, "stopped by Ctrl-C after the program step");
    // The chip holds the image with its number: the number is spent.
    EXPECT_EQ(r.Serial, "1000");
    EXPECT_EQ(rig.Serials->Calls, (Lines{"take COM-1 1000", "spent 1000"}));
    EXPECT_TRUE(rig.Serials->Stored.Free.empty());
    EXPECT_TRUE(rig.Serials->Stored.Pending.empty());
    EXPECT_EQ(rig.Station_.Summary().Stopped, 1);

    // A stop while the socket is empty ends the wait: no unit.
    Board_Rig waiting(0);
    waiting.Board.On_Check = [&](int check) {
        if (check == 2) waiting.Station_.Request_Stop();
    };
    waiting.Run();
    EXPECT_TRUE(waiting.Sink.Kept.empty());
    EXPECT_EQ(waiting.Board.Checks, 2);
    EXPECT_EQ(waiting.Written().back(), "04");
}

TEST(Board_Loop, Ends_Once_The_Count_Has_Passed) {
    Board_Rig rig(2);
    rig.Use_Serials("0x1FF0:4:1000");
    rig.Board.Coming = {Test_Chip{}, Test_Chip{.Empty_Checks = 1}, Test_Chip{.Empty_Checks = 1}};
    rig.Run();

    ASSERT_EQ(rig.Sink.Kept.size(), 2u);
    EXPECT_EQ(rig.Sink.Kept[0].Serial, "1000");
    EXPECT_EQ(rig.Sink.Kept[1].Serial, "1001");
    // Nothing after the last unit's verify: not even a look for the next chip.
    EXPECT_EQ(Lines(rig.Written().end() - 2, rig.Written().end()), (Lines{"07", "04"}));
    EXPECT_EQ(rig.Board.Coming.size(), 1u);
    EXPECT_TRUE(rig.Station_.Summary().Count_Reached);
}

// A chip put into the socket with this job's image on it (one left in when a
// run ended, or put back): only one whose serial number passed is done, and
// waits to be taken out untouched; any other is programmed.
TEST(Board_Loop, A_Chip_That_Holds_The_Image_Is_Done_Only_With_A_Number_That_Passed) {
    const std::string again = ": it is not known good and is programmed again with the next number";
    struct Case {
        const char* Name;
        std::optional<std::uint64_t> In_Chip; // the number it holds; none: the field is FF
        bool Image;                           // this job's image at 0 (else another program)
        bool Done;
        std::string Said; // what is said of it; empty: nothing
    };
    const Case cases[] = {
        {"passed", 1000, true, true,
         "[COM-1] the chip in the socket already passed as 1000; take it out"},
        {"a number that never passed", 1003, true, false,
         "[COM-1] the chip in the socket holds this image with serial 1003, which never passed" +
             again},
        {"ended before its number went in", std::nullopt, true, false,
         "[COM-1] the chip in the socket holds this image with no serial number that passed" +
             again},
        {"another program", 1000, false, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Board_Rig rig(1, "request", 0, {999, 1000}); // the log's passed units
        rig.Use_Serials("0x1FF0:4:1001");
        Test_Chip in_socket;
        in_socket.Flash = rig.Expected_Flash(c.In_Chip);
        if (!c.Image) in_socket.Flash[0] = 0x12;
        rig.Board.Insert(in_socket);
        // A chip that is done stays in for a few checks, then a fresh one comes.
        rig.Board.On_Check = [&](int check) {
            if (check == 4 && c.Done) rig.Board.Remove();
        };
        rig.Board.Coming = {Test_Chip{.Empty_Checks = 1}};
        rig.Run();

        ASSERT_EQ(rig.Sink.Kept.size(), 1u);
        EXPECT_EQ(rig.Sink.Kept[0].Result, Unit_Result::Pass);
        EXPECT_EQ(rig.Sink.Kept[0].Serial, "1001");
        // One chip erased and programmed: the fresh one when the first was
        // done, else the first.
        EXPECT_EQ(rig.Count_Of("10"), 1);
        EXPECT_EQ(rig.Count_Of("11"), Writes_To_Serial);
        EXPECT_EQ(rig.Board.Coming.empty(), c.Done);
        const auto said = std::count(rig.Listener.Texts.begin(), rig.Listener.Texts.end(), c.Said);
        EXPECT_EQ(said, c.Said.empty() ? 0 : 1); // once, not at every check
        const auto expected = rig.Expected_Flash(1001);
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), rig.Board.Flash.begin()));
    }
}

// After a unit passed, the wait for its chip to be taken out: a fresh chip
// put in between two checks (the socket never seen empty) is blank and ends
// the wait; the chip that passed, or another that passed before, keeps it.
TEST(Board_Loop, A_Chip_Swapped_In_Between_Two_Checks_Is_Told_From_The_One_That_Passed) {
    struct Case {
        const char* Name;
        bool Serials;
        std::optional<std::uint64_t> Swapped_In; // a chip that passed as this; none: fresh
    };
    const Case cases[] = {
        {"fresh, with serial numbers", true, std::nullopt},
        {"fresh, without", false, std::nullopt},
        {"one that passed before", true, 999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Board_Rig rig(2, "request", 0, {999});
        if (c.Serials) rig.Use_Serials("0x1FF0:4:1000");
        rig.Board.Coming = {Test_Chip{}};
        rig.Listener.On_Unit = [](const Unit_Record&) {}; // left in the socket
        int checks_after = 0;
        rig.Board.On_Check = [&](int) {
            if (rig.Sink.Kept.size() != 1) return;
            ++checks_after;
            if (checks_after == 3) {
                Test_Chip swapped;
                if (c.Swapped_In) swapped.Flash = rig.Expected_Flash(c.Swapped_In);
                rig.Board.Insert(swapped);
            }
            if (checks_after == 6 && c.Swapped_In) rig.Board.Remove();
            if (checks_after == 7 && c.Swapped_In) rig.Board.Insert(Test_Chip{});
        };
        rig.Run();

        ASSERT_EQ(rig.Sink.Kept.size(), 2u);
        EXPECT_EQ(rig.Sink.Kept[1].Result, Unit_Result::Pass);
        EXPECT_EQ(rig.Count_Of("10"), 2);
        if (c.Serials) {
            EXPECT_EQ(rig.Sink.Kept[1].Serial, "1001");
        }
        const std::string said =
            "[COM-1] the chip in the socket already passed as 999; take it out";
        EXPECT_EQ(std::count(rig.Listener.Texts.begin(), rig.Listener.Texts.end(), said),
                  c.Swapped_In ? 1 : 0);
        // The chip that passed was looked at, never mistaken for a new one.
        EXPECT_EQ(std::count_if(rig.Listener.Texts.begin(), rig.Listener.Texts.end(),
                                [](const std::string& t) {
                                    return t.find("passed as 1000") != std::string::npos;
                                }),
                  0);
    }
}

// While a chip that ended its unit waits to be taken out, a poll that finds
// no chip (FFFFFF through a bouncing contact, a lost reply, a garbled one)
// proves nothing: only polls in a row that find the socket empty take it as
// gone, and the chip answering again is the same chip, said once. Even polls
// enough in a row to pass for a removal leave the chip that passed
// untouched: read before it is programmed, it holds the image.
TEST(Board_Loop, A_Chip_That_Answers_Again_After_A_Glitch_Is_Never_Programmed_Again) {
    struct Case {
        const char* Name;
        std::vector<std::string> Glitches; // what the polls after the unit answer, in turn
        bool Fails = false;                // the unit fails (else it passes)
        bool Serials = false;
        std::string Said; // once; empty: nothing
    };
    const std::string still = "[COM-1] still the chip that passed as unit 1: take it out";
    const Case cases[] = {
        {"one FFFFFF poll", {"FFFFFF"}, false, false, still},
        {"one lost reply", {""}, false, false, still},
        {"a garbled reply", {"1E#206"}, false, false, still},
        {"another signature", {"1E5216"}, false, false, still},
        {"FFFFFF, then empty twice between lost replies",
         {"FFFFFF", "", "FFFFFF", "", "FFFFFF"},
         false,
         false,
         still},
        {"with serial numbers", {"FFFFFF", "1E#206"}, false, true, still},
        // As many FFFFFF polls as a removal takes: the chip is read before
        // anything is written, and it holds the image.
        {"a removal's worth of FFFFFF polls",
         std::vector<std::string>(Board_Loop::Removal_Polls, "FFFFFF"), false, false, still},
        {"after a failed unit",
         {"FFFFFF"},
         true,
         false,
         "[COM-1] still the chip that failed as unit 1: take it out"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Board_Rig rig(c.Fails ? 1 : 2);
        if (c.Serials) rig.Use_Serials("0x1FF0:4:1000");
        rig.Board.Coming = {Test_Chip{.Bad_Address = c.Fails ? 0x0005 : -1}};
        rig.Listener.On_Unit = [](const Unit_Record&) {}; // left in the socket
        int after = 0;
        rig.Board.On_Check = [&](int) {
            if (rig.Sink.Kept.size() != 1) return;
            ++after;
            // The glitches from the second poll on, the chip in the socket.
            const std::size_t at = static_cast<std::size_t>(after - 2);
            if (after >= 2 && at < c.Glitches.size()) rig.Board.Bounce = c.Glitches[at];
            // Well after them, the chip is taken out for good and a fresh
            // one goes in once the socket has been seen empty.
            if (after == 12) {
                rig.Board.Remove();
                rig.Board.Coming = {Test_Chip{.Empty_Checks = Board_Loop::Removal_Polls}};
            }
        };
        rig.Run();

        // Two chips erased and programmed: the first, and the fresh one.
        ASSERT_EQ(rig.Sink.Kept.size(), 2u);
        EXPECT_EQ(rig.Sink.Kept[0].Result, c.Fails ? Unit_Result::Fail : Unit_Result::Pass);
        EXPECT_EQ(rig.Sink.Kept[1].Result, Unit_Result::Pass);
        EXPECT_EQ(rig.Count_Of("10"), 2);
        EXPECT_EQ(rig.Count_Of("11"), 2 * (c.Serials ? Writes_To_Serial : 2));
        EXPECT_GE(after, 12 + Board_Loop::Removal_Polls);
        EXPECT_EQ(std::count(rig.Listener.Texts.begin(), rig.Listener.Texts.end(), c.Said), 1);
        if (c.Serials) {
            EXPECT_EQ(rig.Sink.Kept[1].Serial, "1001");
        }
    }
}

} // namespace
} // namespace orvane::production::testing
