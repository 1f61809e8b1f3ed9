// What the boards of a run share: the count they work towards, the summary,
// the serial numbers settled as units end, the log, and a stop from any
// thread. Against fakes of the store and the listener.

#include "production/station.h"
#include "station_fakes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace orvane::production::testing {
namespace {

using Lines = std::vector<std::string>;
using Claim = Station::Claim;

Unit_Record Unit_Of(Unit_Result result, double seconds = 1.0) {
    Unit_Record record;
    record.Port = "COM-1";
    record.Result = result;
    record.Seconds = seconds;
    return record;
}

Serial_Field Field_At_1000() {
    return {0x1FF0, 4, 1000, 1, Serial_Format::Big_Endian};
}

struct Station_Rig {
    explicit Station_Rig(long count = 0, long logged = 0)
        : Station_(Listener, Sink,
                   {count, logged, "request", [] { return std::string("T"); }, {}}) {}
    Fake_Listener Listener;
    Memory_Sink Sink;
    Station Station_;
};

TEST(Station, No_Board_Starts_A_Unit_That_Could_Pass_The_Count) {
    // Two units wanted. Each row does one thing and says what a board that
    // asks next is told.
    enum class Act { Claim_It, Pass, Fail, Stop_It, Release };
    struct Row {
        Act Do;
        Claim Then;
    };
    const Row rows[] = {
        {Act::Claim_It, Claim::Go},
        {Act::Claim_It, Claim::Wait}, // two under way could make the count
        {Act::Fail, Claim::Go},       // a failed unit makes room
        {Act::Claim_It, Claim::Wait},
        {Act::Pass, Claim::Wait},  // one passed, one under way
        {Act::Release, Claim::Go}, // a unit that did nothing makes room
        {Act::Claim_It, Claim::Wait},
        {Act::Stop_It, Claim::Go}, // so does a stopped one
        {Act::Claim_It, Claim::Wait},
        {Act::Pass, Claim::Done},
    };
    Station_Rig rig(2);
    int i = 0;
    for (const Row& row : rows) {
        ++i;
        switch (row.Do) {
        case Act::Claim_It:
            ASSERT_NE(rig.Station_.Claim_Unit(), Claim::Done) << "row " << i;
            break;
        case Act::Pass:
            rig.Station_.Finish_Unit(Unit_Of(Unit_Result::Pass), {});
            break;
        case Act::Fail:
            rig.Station_.Finish_Unit(Unit_Of(Unit_Result::Fail), {});
            break;
        case Act::Stop_It:
            rig.Station_.Finish_Unit(Unit_Of(Unit_Result::Stopped), {});
            break;
        case Act::Release:
            rig.Station_.Release_Unit();
            break;
        }
        const Claim next = rig.Station_.Claim_Unit();
        EXPECT_EQ(next, row.Then) << "row " << i;
        if (next == Claim::Go) rig.Station_.Release_Unit(); // only asked
    }
    EXPECT_TRUE(rig.Station_.Finished());
    EXPECT_TRUE(rig.Station_.Summary().Count_Reached);
}

TEST(Station, Sums_Up_Passed_Failed_Stopped_And_Lost_Units) {
    Station_Rig rig(0, 4);
    Memory_Serials serials(Field_At_1000(),
                           {"0x1FF0:4:1000:1:be", 1003, {}, {{1002, "/dev/ttyUSB1"}}});
    rig.Station_.Use_Serials(serials, Field_At_1000());
    std::string error;
    ASSERT_TRUE(rig.Station_.Retire_Aborted(error)) << error;
    // The failed unit's verify found its chip differing (the number is known
    // not to be in it); the stopped one ended after its program step.
    const std::tuple<Unit_Result, double, bool> units[] = {
        {Unit_Result::Pass, 1.5, false}, {Unit_Result::Fail, 0.5, true},
        {Unit_Result::Pass, 2.5, false}, {Unit_Result::Stopped, 9.5, false},
        {Unit_Result::Lost, 7.5, false},
    };
    for (const auto& [result, seconds, not_in_chip] : units) {
        ASSERT_EQ(rig.Station_.Claim_Unit(), Claim::Go);
        std::uint64_t number = 0;
        ASSERT_TRUE(rig.Station_.Take_Serial("COM-1", number));
        rig.Station_.Finish_Unit(Unit_Of(result, seconds), number, not_in_chip);
    }
    const Station_Summary s = rig.Station_.Summary();
    // The aborted unit of the last run is logged, not counted.
    EXPECT_EQ((std::vector<long>{s.Units, s.Passed, s.Failed, s.Stopped, s.Lost}),
              (std::vector<long>{5, 2, 1, 1, 1}));
    EXPECT_DOUBLE_EQ(s.Yield, 200.0 / 3);  // of the units that passed or failed
    EXPECT_DOUBLE_EQ(s.Mean_Seconds, 1.5); // of those too: not a stopped or a lost one
    EXPECT_FALSE(s.Count_Reached || s.Stop_Requested || s.Fault || s.Board_Lost);
    // The numbers: used up, handed back (the failed unit's, taken again),
    // spent for the stopped and the lost one, neither free nor passed.
    EXPECT_EQ(
        serials.Calls,
        (Lines{"take COM-1 1003", "passed 1003", "take COM-1 1004", "back 1004", "take COM-1 1004",
               "passed 1004", "take COM-1 1005", "spent 1005", "take COM-1 1006", "spent 1006"}));
    EXPECT_TRUE(serials.Stored.Free.empty());
    EXPECT_TRUE(serials.Stored.Pending.empty());
    EXPECT_EQ(serials.Stored.Next, 1007u);
    EXPECT_FALSE(rig.Station_.Serial_Passed(1006));
    EXPECT_FALSE(rig.Station_.Serial_Passed(1005));
    EXPECT_TRUE(rig.Station_.Serial_Passed(1004));
    // Numbered on from the four units the log held, the aborted one first.
    std::vector<long> numbers;
    for (const Unit_Record& r : rig.Sink.Kept)
        numbers.push_back(r.Unit);
    EXPECT_EQ(numbers, (std::vector<long>{5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(rig.Sink.Kept[0].Result, Unit_Result::Aborted);
    EXPECT_EQ(rig.Sink.Kept[0].Serial, "1002");
    EXPECT_EQ(rig.Sink.Kept[0].Port, "/dev/ttyUSB1");
    EXPECT_EQ(rig.Sink.Kept[0].Time, "T");
    EXPECT_EQ(rig.Listener.Said.front(), "notice serial 1002 was in a unit on /dev/ttyUSB1 when "
                                         "the last run ended: it is not handed out again");
    // The listener hears of every unit, in the order they were logged.
    EXPECT_EQ(rig.Listener.Units.size(), rig.Sink.Kept.size());

    Station_Rig empty;
    const Station_Summary none = empty.Station_.Summary();
    EXPECT_EQ(none.Yield, 0.0);
    EXPECT_EQ(none.Mean_Seconds, 0.0);
}

// Only a unit that passes uses up its number; any other hands it back only
// when its chip is known not to hold it, else the number is spent: the chip
// may hold it. A lost unit spends it whatever it was told.
TEST(Station, A_Number_Is_Handed_Back_Only_When_The_Chip_Is_Known_Not_To_Hold_It) {
    struct Case {
        Unit_Result Result;
        bool Not_In_Chip;
        const char* Call;
        Serial_Fate Fate;
    };
    const Case cases[] = {
        {Unit_Result::Fail, true, "back", Serial_Fate::Handed_Back},
        {Unit_Result::Stopped, true, "back", Serial_Fate::Handed_Back},
        {Unit_Result::Fail, false, "spent", Serial_Fate::Spent},
        {Unit_Result::Stopped, false, "spent", Serial_Fate::Spent},
        {Unit_Result::Lost, true, "spent", Serial_Fate::Spent},
        {Unit_Result::Pass, false, "passed", Serial_Fate::Used},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(Result_Text(c.Result)) + (c.Not_In_Chip ? " not in chip" : ""));
        Station_Rig rig;
        Memory_Serials serials(Field_At_1000());
        rig.Station_.Use_Serials(serials, Field_At_1000());
        ASSERT_EQ(rig.Station_.Claim_Unit(), Claim::Go);
        std::uint64_t number = 0;
        ASSERT_TRUE(rig.Station_.Take_Serial("COM-2", number));
        const Unit_Record kept = rig.Station_.Finish_Unit(Unit_Of(c.Result), number, c.Not_In_Chip);
        EXPECT_EQ(serials.Calls, (Lines{"take COM-2 1000", std::string(c.Call) + " 1000"}));
        EXPECT_EQ(kept.Fate, c.Fate);
        EXPECT_EQ(kept.Serial, "1000"); // logged with the number whatever became of it
        ASSERT_EQ(rig.Listener.Units.size(), 1u);
        EXPECT_EQ(rig.Listener.Units[0].Fate, c.Fate);
        // The next unit gets it again only when it was handed back.
        ASSERT_EQ(rig.Station_.Claim_Unit(), Claim::Go);
        ASSERT_TRUE(rig.Station_.Take_Serial("COM-2", number));
        EXPECT_EQ(number, c.Fate == Serial_Fate::Handed_Back ? 1000u : 1001u);
    }
}

TEST(Station, Stops_When_The_Serial_Numbers_Or_The_Log_Fail) {
    struct Case {
        const char* What;
        Serial_Field Field;
        bool Store_Fails_After_Take;
        bool Log_Fails;
        const char* Notice;
    };
    const Case cases[] = {
        {"numbers used up",
         {0x100, 1, 255, 1, Serial_Format::Big_Endian},
         false,
         false,
         "notice the serial numbers are used up: 256 does not fit in 1 bytes"},
        {"state not stored", Field_At_1000(), true, false, "notice serial number state: disk full"},
        {"log not written", Field_At_1000(), false, true,
         "notice units.csv: the unit could not be logged; stopping"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        Station_Rig rig;
        Memory_Serials serials(c.Field);
        rig.Station_.Use_Serials(serials, c.Field);
        rig.Sink.Fails = c.Log_Fails;
        // The first unit takes 255 (or 1000) and passes; the next may not start.
        for (int unit = 0; unit < 2 && !rig.Station_.Finished(); ++unit) {
            ASSERT_EQ(rig.Station_.Claim_Unit(), Claim::Go);
            std::uint64_t number = 0;
            if (!rig.Station_.Take_Serial("COM-1", number)) {
                rig.Station_.Release_Unit();
                break;
            }
            serials.Store_Fails = c.Store_Fails_After_Take;
            rig.Station_.Finish_Unit(Unit_Of(Unit_Result::Pass), number);
        }
        const Lines& said = rig.Listener.Said;
        EXPECT_NE(std::find(said.begin(), said.end(), c.Notice), said.end());
        EXPECT_TRUE(rig.Station_.Finished());
        EXPECT_EQ(rig.Station_.Claim_Unit(), Claim::Done);
        EXPECT_TRUE(rig.Station_.Summary().Fault);
        // The unit that ended is reported even when its line could not be
        // kept: as not recorded, in none of the counts, its number never
        // handed back.
        ASSERT_EQ(rig.Listener.Units.size(), 1u);
        const Unit_Record& said_unit = rig.Listener.Units[0];
        const Station_Summary summary = rig.Station_.Summary();
        if (c.Log_Fails) {
            EXPECT_EQ(said_unit.Not_Recorded, "units.csv: the unit could not be logged");
            EXPECT_EQ((std::vector<long>{summary.Units, summary.Passed, summary.Not_Recorded}),
                      (std::vector<long>{0, 0, 1}));
            EXPECT_EQ(serials.Calls, (Lines{"take COM-1 1000", "passed 1000"}));
            EXPECT_TRUE(rig.Station_.Serial_Passed(1000));
        } else {
            EXPECT_EQ(said_unit.Not_Recorded, "");
            EXPECT_EQ(summary.Not_Recorded, 0);
        }
    }
}

// Boards on threads of their own, as a gang runs them: however their units
// interleave, exactly the count passes and no number is in two chips.
TEST(Station, Boards_On_Threads_Pass_Exactly_The_Count_With_Numbers_Used_Once) {
    constexpr long Count = 60;
    Station_Rig rig(Count);
    Memory_Serials serials(Field_At_1000());
    rig.Station_.Use_Serials(serials, Field_At_1000());
    std::vector<std::thread> boards;
    for (int b = 0; b < 4; ++b)
        boards.emplace_back([&rig, b] {
            const std::string port = "COM-" + std::to_string(b + 1);
            for (int unit = 0;; ++unit) {
                const Claim claim = rig.Station_.Claim_Unit();
                if (claim == Claim::Done) return;
                if (claim == Claim::Wait) {
                    std::this_thread::yield();
                    continue;
                }
                std::uint64_t number = 0;
                ASSERT_TRUE(rig.Station_.Take_Serial(port, number));
                // Every third unit of a board fails at its verify.
                rig.Station_.Finish_Unit(
                    Unit_Of(unit % 3 == 2 ? Unit_Result::Fail : Unit_Result::Pass), number, true);
            }
        });
    for (auto& board : boards)
        board.join();

    EXPECT_EQ(rig.Station_.Summary().Passed, Count);
    std::set<std::string> passed;
    std::set<long> units;
    for (const Unit_Record& r : rig.Sink.Kept) {
        units.insert(r.Unit);
        if (r.Result == Unit_Result::Pass) {
            EXPECT_TRUE(passed.insert(r.Serial).second) << r.Serial;
        }
    }
    EXPECT_EQ(units.size(), rig.Sink.Kept.size()); // each unit its own number
    // The numbers failed units handed back went to later units: no gaps.
    EXPECT_EQ(serials.Stored.Next, 1000u + Count);
    EXPECT_TRUE(serials.Stored.Free.empty());
    EXPECT_TRUE(serials.Stored.Pending.empty());
}

TEST(Station, A_Stop_Request_From_Another_Thread_Ends_The_Claims) {
    Station_Rig rig;
    ASSERT_EQ(rig.Station_.Claim_Unit(), Claim::Go);
    std::thread([&rig] { rig.Station_.Request_Stop(); }).join();
    EXPECT_TRUE(rig.Station_.Finished());
    EXPECT_EQ(rig.Station_.Claim_Unit(), Claim::Done);
    rig.Station_.Finish_Unit(Unit_Of(Unit_Result::Stopped), {});
    const Station_Summary s = rig.Station_.Summary();
    EXPECT_TRUE(s.Stop_Requested);
    EXPECT_FALSE(s.Count_Reached);
    EXPECT_EQ(s.Stopped, 1);
}

} // namespace
} // namespace orvane::production::testing
