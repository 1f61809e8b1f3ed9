// What the station's listener hears when the station is busy: a listener that
// asks the station from inside its calls, a record that takes long to write,
// and boards on threads of their own whose records and calls must not mix.
// Each run that could hang is made on a thread of its own and waited for with
// a deadline: a deadlock fails the test instead of stopping the suite.

#include "production/station.h"
#include "station_fakes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace orvane::production::testing {
namespace {

using Lines = std::vector<std::string>;
using Claim = Station::Claim;

// Far beyond what any of these runs takes: only a deadlock gets there.
constexpr auto Deadline = std::chrono::seconds(60);

// Runs `work` on a thread of its own and answers whether it ended before the
// deadline. One that did not is left to itself, with what it holds: `work`
// keeps alive what it uses.
template <class Work> bool Ends(Work work) {
    auto task = std::make_shared<std::packaged_task<void()>>(std::move(work));
    std::future<void> done = task->get_future();
    std::thread thread([task] { (*task)(); });
    if (done.wait_for(Deadline) != std::future_status::ready) {
        thread.detach();
        return false;
    }
    thread.join();
    done.get();
    return true;
}

Serial_Field Field_At_1000() {
    return {0x1FF0, 4, 1000, 1, Serial_Format::Big_Endian};
}

Unit_Record Unit_On(const std::string& port, Unit_Result result) {
    Unit_Record record;
    record.Port = port;
    record.Result = result;
    record.Seconds = 1.0;
    return record;
}

// As a front end that shows the counts beside each line: from inside every
// call it asks the station for its summary, whether it is finished, who
// stops it and whether a number passed, and, but for the wire traffic, tells
// it a line of traffic back. Each call is written down with the units the
// station counted then ("unit 2 PASS (1 units)"), and ", finished" once it
// was.
struct Asking_Listener : Station_Listener {
    void Board_Ready(const std::string& port) override { Ask("ready " + port); }
    void Waiting_For_Chip(const std::string& port, const std::string& chip, Socket_Holds,
                          const std::string&) override {
        Ask("waiting " + port + " " + chip);
    }
    void Waiting_For_Count(const std::string& port) override { Ask("count " + port); }
    void Unit_Started(const std::string& port, const std::string& signature) override {
        Ask("started " + port + " " + signature);
    }
    void Step_Started(const std::string& port, const std::string& step) override {
        Ask("step " + port + " " + step);
    }
    void Step_Progress(const std::string& port, int percent) override {
        Ask("progress " + port + " " + std::to_string(percent));
    }
    void Unit_Finished(const Unit_Record& record) override {
        Ask("unit " + std::to_string(record.Unit) + " " + Result_Text(record.Result));
    }
    void Board_Lost(const std::string&, const std::string& text) override { Ask("lost " + text); }
    void Board_Text(const std::string& port, const std::string& text) override {
        Ask("[" + port + "] " + text);
    }
    void Trace(const std::string& port, const std::string& line) override {
        Ask("trace " + port + " " + line, false);
    }
    void Notice(const std::string& text) override { Ask("notice " + text); }

    void Ask(const std::string& call, bool tell_back = true) {
        const Station_Summary s = The_Station->Summary();
        const bool finished = The_Station->Finished();
        (void)The_Station->Stop_Name();
        (void)The_Station->Serial_Passed(1000);
        Heard.push_back(call + " (" + std::to_string(s.Units + s.Not_Recorded) + " units" +
                        (finished ? ", finished)" : ")"));
        if (tell_back) The_Station->Trace("COM-9", "after " + call);
    }

    Station* The_Station = nullptr;
    Lines Heard;
};

struct Asking_Rig {
    Asking_Rig() : Serials(Field_At_1000(), {"0x1FF0:4:1000:1:be", 1003, {}, {{1002, "COM-1"}}}) {
        Listener.The_Station = &Station_;
        Station_.Use_Serials(Serials, Field_At_1000());
    }
    Asking_Listener Listener;
    Memory_Sink Sink;
    Station Station_{Listener, Sink, {0, 0, "request", [] { return std::string("T"); }, {}}};
    Memory_Serials Serials;
};

// Every call of the listener asks the station and tells it something back;
// none waits for a lock the station holds. What the listener tells from
// inside a call is heard after it, in turn; a unit is in the counts by the
// time the listener hears of it.
TEST(Station_Listener, A_Listener_That_Calls_Back_From_Every_Call_Does_Not_Deadlock) {
    struct Row {
        const char* What;
        std::function<void(Station&, Asking_Rig&)> Do;
        Lines Heard;
    };
    const std::vector<Row> rows = {
        {"a number a crashed run left is retired",
         [](Station& s, Asking_Rig&) {
             std::string error;
             ASSERT_TRUE(s.Retire_Aborted(error)) << error;
         },
         {"notice serial 1002 was in a unit on COM-1 when the last run ended: it is not handed "
          "out again (0 units)",
          "unit 1 ABORTED (0 units)",
          "trace COM-9 after notice serial 1002 was in a unit on COM-1 when the last run ended: "
          "it is not handed out again (0 units)",
          "trace COM-9 after unit 1 ABORTED (0 units)"}},
        {"the board answers",
         [](Station& s, Asking_Rig&) { s.Board_Ready("COM-1"); },
         {"ready COM-1 (0 units)", "trace COM-9 after ready COM-1 (0 units)"}},
        {"the board waits for its chip",
         [](Station& s, Asking_Rig&) {
             s.Waiting_For_Chip("COM-1", "AT89S52", Socket_Holds::Nothing, {});
         },
         {"waiting COM-1 AT89S52 (0 units)", "trace COM-9 after waiting COM-1 AT89S52 (0 units)"}},
        {"the board waits for the count",
         [](Station& s, Asking_Rig&) { s.Waiting_For_Count("COM-1"); },
         {"count COM-1 (0 units)", "trace COM-9 after count COM-1 (0 units)"}},
        {"a unit runs",
         [](Station& s, Asking_Rig&) {
             ASSERT_EQ(s.Claim_Unit(), Claim::Go);
             s.Unit_Started("COM-1", "1E5206");
             s.Step_Started("COM-1", "program");
             s.Step_Progress("COM-1", 50);
             s.Board_Text("COM-1", "Program OK.");
             s.Trace("COM-1", "<- Ok");
         },
         {"started COM-1 1E5206 (0 units)", "trace COM-9 after started COM-1 1E5206 (0 units)",
          "step COM-1 program (0 units)", "trace COM-9 after step COM-1 program (0 units)",
          "progress COM-1 50 (0 units)", "trace COM-9 after progress COM-1 50 (0 units)",
          "[COM-1] Program OK. (0 units)", "trace COM-9 after [COM-1] Program OK. (0 units)",
          "trace COM-1 <- Ok (0 units)"}},
        {"the unit passes",
         [](Station& s, Asking_Rig&) {
             std::uint64_t number = 0;
             ASSERT_TRUE(s.Take_Serial("COM-1", number));
             s.Finish_Unit(Unit_On("COM-1", Unit_Result::Pass), number);
         },
         {"unit 2 PASS (1 units)", "trace COM-9 after unit 2 PASS (1 units)"}},
        {"the next unit's record can't be kept",
         [](Station& s, Asking_Rig& rig) {
             ASSERT_EQ(s.Claim_Unit(), Claim::Go);
             rig.Sink.Fails = true;
             s.Finish_Unit(Unit_On("COM-1", Unit_Result::Fail), {});
         },
         {"unit 3 FAIL (2 units, finished)",
          "notice units.csv: the unit could not be logged; stopping (2 units, finished)",
          "trace COM-9 after unit 3 FAIL (2 units, finished)",
          "trace COM-9 after notice units.csv: the unit could not be logged; stopping (2 units, "
          "finished)"}},
        {"no number is left",
         [](Station& s, Asking_Rig& rig) {
             rig.Serials.Store_Fails = true;
             std::uint64_t number = 0;
             ASSERT_FALSE(s.Take_Serial("COM-1", number));
         },
         {"notice disk full (2 units, finished)",
          "trace COM-9 after notice disk full (2 units, finished)"}},
        {"the board goes",
         [](Station& s, Asking_Rig&) { s.Board_Lost("COM-1", "COM-1: gone"); },
         {"lost COM-1: gone (2 units, finished)",
          "trace COM-9 after lost COM-1: gone (2 units, finished)"}},
    };
    auto rig = std::make_shared<Asking_Rig>();
    Lines expected;
    for (const Row& row : rows)
        expected.insert(expected.end(), row.Heard.begin(), row.Heard.end());
    const bool ended = Ends([rig, rows] {
        for (const Row& row : rows) {
            SCOPED_TRACE(row.What);
            row.Do(rig->Station_, *rig);
        }
    });
    ASSERT_TRUE(ended) << "the station deadlocked with a listener that calls back";
    EXPECT_EQ(rig->Listener.Heard, expected);
}

// A unit log that takes its time: Keep waits until the test lets it go.
struct Latched_Sink : Unit_Sink {
    bool Keep(Unit_Record& record, std::string&) override {
        std::unique_lock lock(Mutex);
        Writing = true;
        Changed.notify_all();
        Changed.wait(lock, [this] { return Open; });
        Kept.push_back(record);
        return true;
    }
    bool Wait_Until_Writing() {
        std::unique_lock lock(Mutex);
        return Changed.wait_for(lock, Deadline, [this] { return Writing; });
    }
    void Let_Go() {
        std::lock_guard lock(Mutex);
        Open = true;
        Changed.notify_all();
    }
    std::mutex Mutex;
    std::condition_variable Changed;
    bool Writing = false, Open = false;
    std::vector<Unit_Record> Kept;
};

// A listener the boards' threads share, safe as the station calls it: one
// call at a time.
struct Board_Listener : Fake_Listener {
    void Step_Progress(const std::string& port, int percent) override {
        Progress.push_back(port + " " + std::to_string(percent));
    }
    Lines Progress;
};

// While one board's record is being written, the others go on: what they
// say reaches the listener, the station answers whether it is finished and
// its counts, and a unit can be claimed.
TEST(Station_Listener, A_Record_Being_Written_Holds_Up_No_Other_Board) {
    struct Rig {
        Board_Listener Listener;
        Latched_Sink Sink;
        Station Station_{Listener, Sink, {0, 0, "request", [] { return std::string("T"); }, {}}};
        Station_Summary During; // asked while the record was being written
    };
    auto rig = std::make_shared<Rig>();
    std::thread writing([rig] {
        rig->Station_.Claim_Unit();
        rig->Station_.Finish_Unit(Unit_On("COM-1", Unit_Result::Pass), {});
    });
    ASSERT_TRUE(rig->Sink.Wait_Until_Writing());
    const bool ended = Ends([rig] {
        Station& s = rig->Station_;
        s.Board_Text("COM-2", "Erase OK.");
        s.Step_Started("COM-2", "program");
        s.Step_Progress("COM-2", 40);
        s.Waiting_For_Chip("COM-3", "AT89S52", Socket_Holds::Nothing, {});
        (void)s.Finished();
        ASSERT_EQ(s.Claim_Unit(), Claim::Go);
        s.Release_Unit();
        rig->During = s.Summary();
    });
    // Whatever happened, the write ends, so the board that wrote can end too.
    rig->Sink.Let_Go();
    if (!ended) {
        writing.detach();
        FAIL() << "another board waited for a record being written";
    }
    writing.join();
    EXPECT_EQ(rig->During.Units, 0); // the unit being written was not counted yet
    const Board_Listener& heard = rig->Listener;
    EXPECT_EQ(heard.Texts, (Lines{"[COM-2] Erase OK."}));
    EXPECT_EQ(heard.Progress, (Lines{"COM-2 40"}));
    EXPECT_EQ(heard.Said, (Lines{"waiting COM-3 AT89S52 nothing", "unit 1 PASS"}));
    EXPECT_EQ(rig->Station_.Summary().Passed, 1);
}

// A log whose write takes a while and that notes a write begun while
// another is under way: lines of two units would mix there.
struct Checking_Sink : Unit_Sink {
    bool Keep(Unit_Record& record, std::string&) override {
        if (Writing.fetch_add(1) != 0) Overlapped = true;
        for (int i = 0; i < 20; ++i)
            std::this_thread::yield();
        Kept.push_back(record);
        Writing.fetch_sub(1);
        return true;
    }
    std::atomic<int> Writing{0};
    std::atomic<bool> Overlapped{false};
    std::vector<Unit_Record> Kept;
};

// Hears the boards' threads and asks the station from inside each unit's
// call; notes a call begun while another is under way.
struct Counting_Listener : Station_Listener {
    void Board_Ready(const std::string&) override {}
    void Waiting_For_Chip(const std::string&, const std::string&, Socket_Holds,
                          const std::string&) override {}
    void Unit_Finished(const Unit_Record& record) override {
        const Enter enter(*this);
        Units.push_back(record);
        // Every unit the listener has heard of is in the counts.
        const Station_Summary s = The_Station->Summary();
        if (s.Units < static_cast<long>(Units.size())) Behind_Counts = true;
        Said.push_back(record.Port + " unit");
    }
    void Board_Lost(const std::string&, const std::string&) override {}
    void Board_Text(const std::string& port, const std::string& text) override {
        const Enter enter(*this);
        (void)The_Station->Finished();
        Said.push_back(port + " " + text);
    }
    void Trace(const std::string&, const std::string&) override {}
    void Notice(const std::string& text) override { Said.push_back("notice " + text); }

    struct Enter {
        explicit Enter(Counting_Listener& l) : L(l) {
            if (L.Calling.fetch_add(1) != 0) L.Overlapped = true;
        }
        ~Enter() { L.Calling.fetch_sub(1); }
        Counting_Listener& L;
    };
    Station* The_Station = nullptr;
    std::atomic<int> Calling{0};
    std::atomic<bool> Overlapped{false};
    bool Behind_Counts = false;
    std::vector<Unit_Record> Units;
    Lines Said;
};

// Boards on threads of their own, each saying a line before each unit: the
// log's records are written one at a time, numbered in the order they went
// in, and heard in that order; each board's calls are heard in the order it
// made them; no number is in two units.
TEST(Station_Listener, Records_Of_Boards_On_Threads_Stay_Whole_And_In_Order) {
    constexpr int Boards = 4, Units_Each = 25;
    struct Rig {
        Rig() : Serials(Field_At_1000()) {
            Listener.The_Station = &Station_;
            Station_.Use_Serials(Serials, Field_At_1000());
        }
        Counting_Listener Listener;
        Checking_Sink Sink;
        Station Station_{Listener, Sink, {0, 0, "request", [] { return std::string("T"); }, {}}};
        Memory_Serials Serials;
    };
    auto rig = std::make_shared<Rig>();
    const bool ended = Ends([rig] {
        std::vector<std::thread> boards;
        for (int b = 0; b < Boards; ++b)
            boards.emplace_back([rig, b] {
                Station& s = rig->Station_;
                const std::string port = "COM-" + std::to_string(b + 1);
                for (int unit = 0; unit < Units_Each; ++unit) {
                    ASSERT_EQ(s.Claim_Unit(), Claim::Go);
                    s.Board_Text(port, "unit " + std::to_string(unit));
                    std::uint64_t number = 0;
                    ASSERT_TRUE(s.Take_Serial(port, number));
                    // Every third unit fails at its verify: its number goes to
                    // a later unit.
                    s.Finish_Unit(
                        Unit_On(port, unit % 3 == 2 ? Unit_Result::Fail : Unit_Result::Pass),
                        number, true);
                }
            });
        for (auto& board : boards)
            board.join();
    });
    ASSERT_TRUE(ended) << "the boards deadlocked";

    const Checking_Sink& log = rig->Sink;
    const Counting_Listener& heard = rig->Listener;
    EXPECT_FALSE(log.Overlapped.load()) << "two records were written at once";
    EXPECT_FALSE(heard.Overlapped.load()) << "the listener was called by two boards at once";
    EXPECT_FALSE(heard.Behind_Counts) << "the listener heard of a unit the counts did not have";
    ASSERT_EQ(log.Kept.size(), std::size_t{Boards * Units_Each});
    ASSERT_EQ(heard.Units.size(), log.Kept.size());
    std::set<std::string> passed;
    for (std::size_t i = 0; i < log.Kept.size(); ++i) {
        EXPECT_EQ(log.Kept[i].Unit, static_cast<long>(i + 1)); // numbered as they went in
        EXPECT_EQ(heard.Units[i].Unit, log.Kept[i].Unit);      // heard in the log's order
        if (log.Kept[i].Result == Unit_Result::Pass) {
            EXPECT_TRUE(passed.insert(log.Kept[i].Serial).second) << log.Kept[i].Serial;
        }
    }
    // Each board's own calls, in the order it made them.
    std::map<std::string, Lines> of_board;
    for (const std::string& line : heard.Said)
        of_board[line.substr(0, line.find(' '))].push_back(line.substr(line.find(' ') + 1));
    ASSERT_EQ(of_board.size(), std::size_t{Boards});
    for (const auto& [port, lines] : of_board) {
        Lines expected;
        for (int unit = 0; unit < Units_Each; ++unit) {
            expected.push_back("unit " + std::to_string(unit));
            expected.push_back("unit");
        }
        EXPECT_EQ(lines, expected) << port;
    }
    const Station_Summary s = rig->Station_.Summary();
    EXPECT_EQ(s.Units, Boards * Units_Each);
    EXPECT_EQ(rig->Serials.Stored.Next, 1000u + static_cast<std::uint64_t>(s.Passed));
}

} // namespace
} // namespace orvane::production::testing
