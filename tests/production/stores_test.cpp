// The stores behind the station, on real files: the unit log appends each
// unit's line after whatever the log held, and the serial numbers are on the
// disk before the station goes on.

#include "production/plan.h"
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

} // namespace
} // namespace orvane::production
