// What is checked before any port opens: the unit log a run continues, the
// serial-number state it goes on from, the serial field against the chip, the
// steps and the image file; and the time each unit is logged with.

#include "base/local_time.h"
#include "production/plan.h"
#include "support/temp_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orvane::production {
namespace {

using orvane::testing::Temp_Folder;
using orvane::testing::Write_Text;

// Taken from the function that supplies the header, so these cases follow it if a column is added.
const std::string Header = Unit_Log_Header();

TEST(Plan, A_Log_Is_Continued_Only_When_It_Is_A_Unit_Log) {
    Temp_Folder folder;
    struct Case {
        const char* Name;
        // No value and an empty string are different cases: the first leaves the file out, the
        // second creates one of no length. Both need a header.
        std::optional<std::string> Content; // none: no such file
        bool Ok;
        long Units;
        bool Needs_Header, Needs_Newline;
        std::string Error; // a part of it
    };
    // The serial column is empty, as in a run without serial numbers.
    const std::string line = "t,COM-1,1,,1E5206,00000000,erase,PASS,1.00,,Verify Complete.";
    const std::string two = Header + "\r\n" + line + "\r\n" + line + "\r\n";
    // A last line without its line break still counts as a unit, so "t,COM-1,3" makes three, and
    // the break has to be added before the next line is written. Blank lines are not units, and
    // lines may end in LF alone.
    const Case cases[] = {
        {"new.csv", {}, true, 0, true, false, ""},
        {"empty.csv", "", true, 0, true, false, ""},
        {"header.csv", Header + "\r\n", true, 0, false, false, ""},
        {"two.csv", two, true, 2, false, false, ""},
        {"blank_lines.csv", two + "\r\n\n", true, 2, false, false, ""},
        {"cut_short.csv", two + "t,COM-1,3", true, 3, false, true, ""},
        {"lf_only.csv", Header + "\n" + line + "\n", true, 1, false, false, ""},
        {"notes.csv", "what,ever\n", false, 0, true, false, "is not a unit log of orvane-cli"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string path = folder.File(c.Name);
        if (c.Content) Write_Text(path, *c.Content);
        Log_Check check;
        std::string error;
        EXPECT_EQ(Check_Log(path, check, error), c.Ok) << error;
        // A refused log is judged by its message only, so the unit count and the two flags in its
        // row are not compared.
        if (!c.Ok) {
            EXPECT_NE(error.find(c.Error), std::string::npos) << error;
            continue;
        }
        EXPECT_EQ(check.Units, c.Units);
        EXPECT_EQ(check.Needs_Header, c.Needs_Header);
        EXPECT_EQ(check.Needs_Newline, c.Needs_Newline);
    }

    // The serial numbers of the units that passed, whatever the quoting.
    const std::string units =
        Header + "\r\n" +
        "t,COM-1,1,1000,1E5206,0,\"erase,program\",PASS,1.00,,Verify Complete.\r\n"
        "t,COM-1,2,1001,1E5206,0,\"erase,program\",FAIL,1.00,0x0010,Verify Fail!!!.\r\n"
        "t,COM-2,3,1002,,,,ABORTED,0.00,,the last run ended\r\n"
        "t,COM-1,4,1001,1E5206,0,\"erase,\"\"x\"\"\",PASS,1.00,,\"a, b\"\r\n"
        "t,COM-1,5,,1E5206,0,erase,PASS,1.00,,Verify Complete.\r\n";
    // All five lines count as units, but only passed ones give a serial number. 1001 failed as
    // unit 2 and passed as unit 4, so it is listed once, for unit 4. Unit 5 passed without a
    // number and adds none. The quoted steps hold a comma and doubled quotes, which must not shift
    // the result column.
    Write_Text(folder.File("serials.csv"), units);
    Log_Check check;
    std::string error;
    ASSERT_TRUE(Check_Log(folder.File("serials.csv"), check, error)) << error;
    EXPECT_EQ(check.Units, 5);
    EXPECT_EQ(check.Passed_Serials, (std::vector<std::uint64_t>{1000, 1001}));

    EXPECT_FALSE(Check_Log(folder.Path.string(), check, error));
    EXPECT_EQ(error, folder.Path.string() + ": is a folder");
    // A folder that is not there is named whole, however the log was given.
    const std::string missing = folder.File("no") + "/../no/units.csv";
    EXPECT_FALSE(Check_Log(missing, check, error));
    // The log is named as it was given, with its "..", while the folder is named in its tidied
    // form.
    EXPECT_EQ(error, missing + ": the folder " + folder.File("no") + " does not exist");
}

TEST(Plan, The_Serial_State_Goes_On_For_The_Same_Field_Only) {
    Temp_Folder folder;
    const std::string path = folder.File("units.csv.serial");
    const Serial_Field field{0x1FF0, 4, 1000, 1, Serial_Format::Big_Endian};
    std::optional<Serial_State> state;
    // Success is an empty message. No file exists yet, so the state starts at the field's START,
    // 1000, with nothing free or pending. ASSERT stops the test before an optional without a value
    // could be read.
    ASSERT_EQ(Load_State(path, field, state), "");
    EXPECT_EQ(*state, (Serial_State{"0x1FF0:4:1000:1:be", 1000, {}, {}}));

    Write_Text(path, "orvane-cli serial numbers\nfield 0x1FF0:4:1000:1:be\nnext 1004\nfree 1001\n");
    ASSERT_EQ(Load_State(path, field, state), "");
    // The stored next number, 1004, takes the place of START, and 1001 is free to be handed out
    // again.
    EXPECT_EQ(*state, (Serial_State{"0x1FF0:4:1000:1:be", 1004, {1001}, {}}));

    // Differs from the stored field in START alone, which is enough to make it another series.
    const Serial_Field other{0x1FF0, 4, 1, 1, Serial_Format::Big_Endian};
    EXPECT_EQ(Load_State(path, other, state),
              path + " keeps the numbers of --serial 0x1FF0:4:1000:1:be, not 0x1FF0:4:1:1:be; "
                     "give the same --serial, or another --log for a new series");
    Write_Text(path, "what,ever\n");
    EXPECT_NE(Load_State(path, field, state).find("not a serial-number state file"),
              std::string::npos);
}

TEST(Plan, The_Serial_Field_Fits_The_Chip_The_Steps_And_The_Image) {
    Temp_Folder folder;
    // Data at 0000-0003 and at 0100.
    const std::string hex = folder.File("image.hex");
    Write_Text(hex, ":04000000020008757D\n:01010000AA54\n:00000001FF\n");
    Plan plan;
    plan.Chip = "AT89S51"; // 0000-0FFF
    plan.Steps = {Step::Erase, Step::Program, Step::Verify};
    plan.Image_File = hex;
    // Set by hand, because no image is loaded into this plan: the last address with data, matching
    // the second record.
    plan.Image_End = 0x100;

    struct Case {
        const char* Field;
        Image_Format Format;
        bool Overwrite;
        std::string Error; // empty: the field is taken
    };
    // A field may end on the chip's last byte but not beyond it: 4 bytes at 0x0FFE reach 0x1001. 2
    // bytes at 0x00FF touch the data only with their second byte, at 0100. The same field at
    // 0x0004 is taken for HEX, where it falls into a gap, and refused for binary; there 0x0101 is
    // the first free address.
    const Case cases[] = {
        {"0x0FF0:4:1", Image_Format::Hex, false, ""},
        {"0x0FFE:4:1", Image_Format::Hex, false,
         "--serial: the bytes 0x0FFE-0x1001 lie outside the AT89S51 (0x0000-0FFF)"},
        {"0x0002:4:1", Image_Format::Hex, false,
         hex + " has data at 0x0002-0x0003, where the serial number would go; choose another "
               "ADDR, or give --serial-overwrite to replace it"},
        {"0x0002:4:1", Image_Format::Hex, true, ""},
        {"0x00FF:2:1", Image_Format::Hex, false, hex + " has data at 0x0100, where"},
        {"0x0004:4:1", Image_Format::Hex, false, ""}, // between the records
        // A binary image fills every byte up to its end.
        {"0x0004:4:1", Image_Format::Binary, false, hex + " has data at 0x0004-0x0007"},
        {"0x0101:4:1", Image_Format::Binary, false, ""},
        {"0x0100:4", Image_Format::Hex, false, "ADDR:LEN:START"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Field);
        plan.Format = c.Format;
        Serial_Field field;
        const std::string error = Check_Serial_Field(plan, c.Field, c.Overwrite, field);
        if (c.Error.empty()) {
            EXPECT_EQ(error, "");
        } else {
            EXPECT_NE(error.find(c.Error), std::string::npos) << error;
        }
    }
    // The address is one accepted in the first case above, so the missing program step is the only
    // thing left to refuse.
    plan.Format = Image_Format::Hex;
    plan.Steps = {Step::Erase, Step::Verify};
    Serial_Field field;
    EXPECT_EQ(Check_Serial_Field(plan, "0x0FF0:4:1", false, field),
              "--serial needs the program step");
}

TEST(Local_Time, Writes_Iso_8601_With_The_Offset_From_Utc) {
    using namespace std::chrono;
    // 2026-05-04 07:15:02 UTC.
    const sys_seconds utc = sys_days(year(2026) / 5 / 4) + hours(7) + minutes(15) + seconds(2);
    // Offsets are seconds east of UTC. For 5 h 45 min, 07:15:02 becomes 13:00:02; for the negative
    // half-hour zone the minutes go the same way as the hours, 07:15:02 less 3:30 being 03:45:02.
    const struct {
        long Offset;
        const char* Text;
    } cases[] = {
        {0, "2026-05-04T07:15:02+00:00"},
        {2 * 3600, "2026-05-04T09:15:02+02:00"},
        {-(3 * 3600 + 1800), "2026-05-04T03:45:02-03:30"},
        {5 * 3600 + 2700, "2026-05-04T13:00:02+05:45"},
        {-8 * 3600, "2026-05-03T23:15:02-08:00"}, // the day before
        {17 * 3600, "2026-05-05T00:15:02+17:00"}, // the day after
    };
    for (const auto& c : cases)
        EXPECT_EQ(Format_Iso_Time(utc, c.Offset), c.Text) << c.Offset;
    // One minute of offset carries 23:59:59 on a leap day through minute, hour, day and month at
    // once.
    EXPECT_EQ(
        Format_Iso_Time(sys_days(year(2028) / 2 / 29) + hours(23) + minutes(59) + seconds(59), 60),
        "2028-03-01T00:00:59+00:01");
}

#ifndef _WIN32
TEST(Local_Time, Takes_The_Offset_Of_The_Time_Zone) {
    using namespace std::chrono;
    const char* before = std::getenv("TZ");
    // Copied before TZ is changed, since the pointer from getenv may not outlive that. Whether it
    // was null is kept apart in `before`, so an unset TZ is not restored as an empty one.
    const std::string saved = before ? before : "";
    // POSIX zone strings count the other way round: "EST5" lies five hours west of UTC and gives a
    // negative offset, "IST-5:30" lies east and gives a positive one.
    const struct {
        const char* Zone;
        long Offset;
    } cases[] = {{"UTC0", 0}, {"EST5", -5 * 3600}, {"IST-5:30", 5 * 3600 + 1800}};
    for (const auto& c : cases) {
        orvane::testing::Set_Env("TZ", c.Zone);
        // The C library takes up a changed TZ here.
        tzset();
        EXPECT_EQ(Local_Offset(sys_days(year(2026) / 1 / 15) + hours(12)), c.Offset) << c.Zone;
    }
    // The environment belongs to the whole process, so later tests would otherwise run in the last
    // zone of the loop.
    if (before)
        orvane::testing::Set_Env("TZ", saved.c_str());
    else
        orvane::testing::Unset_Env("TZ");
    tzset();
}
#endif

} // namespace
} // namespace orvane::production
