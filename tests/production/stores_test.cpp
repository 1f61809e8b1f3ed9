// The stores behind the station, on real files: the unit log appends each
// unit's line after whatever the log held, and the serial numbers are on the
// disk before the station goes on.

#include "production/plan.h"
#include "production/serial_check.h"
#include "production/serial_store.h"
#include "production/unit_log.h"
#include "support/temp_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

namespace orvane::production {
namespace {

using orvane::testing::Read_Text;
using orvane::testing::Temp_Folder;
using orvane::testing::Write_Text;

Unit_Record Passed_Unit() {
    Unit_Record r;
    r.Time = "T";
    r.Port = "COM-1";
    r.Unit = 3;
    r.Result = Unit_Result::Pass;
    r.Seconds = 1.25;
    return r;
}

TEST(Unit_Log_File, Appends_Each_Unit_After_What_The_Log_Held) {
    const std::string header = Unit_Log_Header() + "\r\n";
    const std::string line = "T,COM-1,3,,,,,PASS,1.25,,\r\n";
    const std::string old = "T,COM-2,1,,,,,FAIL,2.00,,";
    struct Case {
        const char* Name;
        std::optional<std::string> Before; // none: no log yet
        std::string After;
    };
    const Case cases[] = {
        {"new", {}, header + line},
        {"empty", "", header + line},
        {"header only", header, header + line},
        {"one unit", header + old + "\r\n", header + old + "\r\n" + line},
        {"cut short", header + old, header + old + "\r\n" + line}, // its line ended first
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Temp_Folder folder;
        const std::string path = folder.File("units.csv");
        if (c.Before) Write_Text(path, *c.Before);
        Log_Check check;
        std::string error;
        ASSERT_TRUE(Check_Log(path, check, error)) << error;
        {
            Unit_Log_File log;
            ASSERT_TRUE(log.Open(path, check, error)) << error;
            Unit_Record unit = Passed_Unit();
            ASSERT_TRUE(log.Keep(unit, error)) << error;
            // On the disk as soon as it is kept, not when the log closes.
            EXPECT_EQ(Read_Text(path), c.After);
        }
        EXPECT_EQ(Read_Text(path), c.After);
    }

    Temp_Folder folder;
    Unit_Log_File log;
    std::string error;
    const std::string nowhere = folder.File("no/units.csv");
    EXPECT_FALSE(log.Open(nowhere, {}, error));
    EXPECT_EQ(error, nowhere + ": can't be written: No such file or directory");
    Unit_Record unit = Passed_Unit();
    EXPECT_FALSE(log.Keep(unit, error)); // never opened: nothing is kept
}

TEST(Serial_File, Every_Change_Is_On_The_Disk_Before_It_Counts) {
    Temp_Folder folder;
    const std::string path = folder.File("units.csv.serial");
    const Serial_Field field{0x1FF0, 4, 1000, 1, Serial_Format::Big_Endian};
    const std::string heading = "orvane-cli serial numbers\nfield 0x1FF0:4:1000:1:be\n";
    std::optional<Serial_State> state;
    ASSERT_EQ(Load_State(path, field, state), "");
    state->Pending = {{998, "COM-4"}}; // as a killed run left it
    Serial_File serials(path, field, *state);
    std::string error;

    std::vector<Aborted_Unit> aborted;
    ASSERT_TRUE(serials.Aborted_On_Start(aborted, error)) << error;
    EXPECT_EQ(aborted, (std::vector<Aborted_Unit>{{998, "COM-4"}}));
    EXPECT_EQ(Read_Text(path), heading + "next 1000\n");

    std::uint64_t a = 0, b = 0;
    ASSERT_TRUE(serials.Take("COM-1", a, error)) << error;
    ASSERT_TRUE(serials.Take("/dev/ttyUSB1", b, error)) << error;
    // Marked as in a unit before any chip is programmed with them.
    EXPECT_EQ(Read_Text(path),
              heading + "next 1002\npending 1000 COM-1\npending 1001 /dev/ttyUSB1\n");
    ASSERT_TRUE(serials.Hand_Back(a, error)) << error;
    ASSERT_TRUE(serials.Passed(b, error)) << error;
    EXPECT_EQ(Read_Text(path), heading + "next 1002\nfree 1000\n");
    EXPECT_EQ(serials.Next_Number(), 1000u);

    // A state that can't be written changes nothing, and says where.
    std::filesystem::remove_all(folder.Path);
    const Serial_State before = serials.State();
    EXPECT_FALSE(serials.Take("COM-1", a, error));
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_EQ(serials.State(), before);
}

// The state beside a log, edited, lost or damaged, against the log it goes on
// from: refused with both facts and how to have it rebuilt, and rebuilt so
// that the run goes on with a number no unit holds.
TEST(Serial_State_File, One_At_Odds_With_Its_Log_Is_Refused_Or_Rebuilt_From_It) {
    const Serial_Field field{0x1FF0, 2, 1000, 1, Serial_Format::Big_Endian};
    const std::string heading = "orvane-cli serial numbers\nfield 0x1FF0:2:1000:1:be\n";
    std::string units = Unit_Log_Header() + "\r\n";
    long unit = 0;
    for (const auto& [number, result] : {std::pair{1000, Unit_Result::Pass},
                                         {1001, Unit_Result::Fail},
                                         {1002, Unit_Result::Pass},
                                         {1001, Unit_Result::Pass}}) {
        Unit_Record record = Passed_Unit();
        record.Unit = ++unit;
        record.Serial = std::to_string(number);
        record.Result = result;
        units += Format_Unit_Line(record) + "\r\n";
    }
    const std::string advice = "give --repair-serial-state to rebuild it from the log";
    struct Case {
        const char* Name;
        std::optional<std::string> State; // none: no state file
        std::string Refused;              // after the state's name
        std::string Rebuilt;              // the state's lines after its heading
    };
    const Case cases[] = {
        {"a passed number free", heading + "next 1003\nfree 1002\n",
         " says serial 1002 is free, but $LOG lists 1002 as PASS (unit 3)", "next 1003\n"},
        {"free twice", heading + "next 1005\nfree 1004\nfree 1004\n",
         " lists serial 1004 as free twice", "next 1005\nfree 1004\n"},
        {"next set back", heading + "next 1001\n",
         " says the next new serial number is 1001, but $LOG lists 1002 as PASS (unit 3)",
         "next 1003\n"},
        {"lost", {}, "", "next 1003\n"},
        {"a free number too large", heading + "next 1003\nfree 70000\npending 1003 COM-1\n",
         ": line 4: free 70000 does not fit the field 0x1FF0:2:1000:1:be (its largest number "
         "is 65535)",
         "next 1004\npending 1003 COM-1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Temp_Folder folder;
        const std::string log_path = folder.File("units.csv"), state_path = log_path + ".serial";
        Write_Text(log_path, units);
        if (c.State) Write_Text(state_path, *c.State);
        Log_Check log;
        std::string error;
        ASSERT_TRUE(Check_Log(log_path, log, error)) << error;
        std::string refused = c.State ? state_path + c.Refused
                                      : log_path +
                                            " lists units with serial numbers (the "
                                            "highest 1002, unit 3), but their state " +
                                            state_path + " is missing";
        if (const auto at = refused.find("$LOG"); at != std::string::npos)
            refused.replace(at, 4, log_path);

        const Serial_Opening opening =
            Open_Serial_State(state_path, log_path, field, log, false, advice);
        EXPECT_FALSE(opening.State);
        EXPECT_TRUE(opening.Repairable);
        EXPECT_EQ(opening.Error, refused + "; " + advice);
        EXPECT_EQ(std::filesystem::exists(state_path), c.State.has_value()) << "left as it was";

        const Serial_Opening mended =
            Open_Serial_State(state_path, log_path, field, log, true, advice);
        ASSERT_TRUE(mended.State) << mended.Error;
        EXPECT_EQ(Read_Text(state_path), heading + c.Rebuilt);
        EXPECT_EQ(mended.Repaired,
                  state_path + " is rebuilt from " + log_path + " as asked (" + refused + ")");
        // Rebuilt, it agrees with the log: the next run takes it as it is.
        const Serial_Opening again =
            Open_Serial_State(state_path, log_path, field, log, false, advice);
        EXPECT_EQ(again.State, mended.State) << again.Error;
        EXPECT_EQ(again.Repaired, "");
    }

    // The state of another field is another series: never rebuilt over.
    Temp_Folder folder;
    const std::string log_path = folder.File("units.csv"), state_path = log_path + ".serial";
    Write_Text(log_path, units);
    const std::string other = "orvane-cli serial numbers\nfield 0x1FF0:4:1:1:be\nnext 9\n";
    Write_Text(state_path, other);
    Log_Check log;
    std::string error;
    ASSERT_TRUE(Check_Log(log_path, log, error)) << error;
    const Serial_Opening opening =
        Open_Serial_State(state_path, log_path, field, log, true, advice);
    EXPECT_FALSE(opening.State);
    EXPECT_FALSE(opening.Repairable);
    EXPECT_NE(opening.Error.find("keeps the numbers of --serial 0x1FF0:4:1:1:be"),
              std::string::npos)
        << opening.Error;
    EXPECT_EQ(Read_Text(state_path), other);
}

} // namespace
} // namespace orvane::production
