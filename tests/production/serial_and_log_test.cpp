// The plain parts of production runs: serial-number fields and their bytes, the
// check against the HEX file's data, the state file and the pool that never
// hands a number out twice, the state checked against the log it goes on from
// and rebuilt from it, and the CSV lines of the unit log.

#include "production/serial_check.h"
#include "production/serial_numbers.h"
#include "production/unit_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvane::production {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Parse_Serial_Field reads ADDR:LEN:START with an optional STEP and FORMAT. Each refusal has to
// show that form and also name the part that is wrong.
TEST(Serial_Field, Parses_Every_Form_And_Refuses_Bad_Ones) {
    struct Case {
        const char* Text;
        bool Ok;
        Serial_Field Want;
        const char* Blames = ""; // what the message names as wrong
    };
    // ADDR is hex with or without 0x, while START is decimal unless it has 0x: "100:3:0x10" means
    // address 0x100 and number 16. STEP defaults to 1 and FORMAT to big endian. A fourth part
    // standing alone can be either one, so "bcd" is taken as a format, "-1" and "1.5" are blamed
    // on STEP, and "hex" on FORMAT. The limits follow from LEN: one byte ends at 255, two ASCII
    // digits at 99.
    const Case cases[] = {
        {"0x1FF0:4:1000", true, {0x1FF0, 4, 1000, 1, Serial_Format::Big_Endian}},
        {"1ff0:2:7:5", true, {0x1FF0, 2, 7, 5, Serial_Format::Big_Endian}},
        {"100:3:0x10:2:le", true, {0x100, 3, 16, 2, Serial_Format::Little_Endian}},
        {"100:3:12:bcd", true, {0x100, 3, 12, 1, Serial_Format::Bcd}},
        {"7F0:6:123456:1:ascii", true, {0x7F0, 6, 123456, 1, Serial_Format::Ascii}},
        {"100:4", false, {}, "wrong number of fields"},
        {"100:4:1:1:be:x", false, {}, "wrong number of fields"},
        {"G00:4:1", false, {}, "ADDR must"},
        {"10000:1:1", false, {}, "ADDR must"},
        {"FFFF:2:1", false, {}, "runs past address FFFF"},
        {"100:0:1", false, {}, "LEN must"},
        {"100:9:1", false, {}, "LEN must be 1 to 8"},
        {"100:1:256", false, {}, "START does not fit"},
        {"100:2:100:1:ascii", false, {}, "START does not fit"},
        {"100:2:1:0", false, {}, "STEP must"},
        {"100:2:1:-1", false, {}, "STEP must"}, // a negative step is no format
        {"100:2:1:1.5", false, {}, "STEP must"},
        {"100:2:1:-1:be", false, {}, "STEP must"},
        {"100:2:1:1:hex", false, {}, "FORMAT must"},
        {"100:2:1:hex", false, {}, "FORMAT must"},
        {"100:2:-1", false, {}, "START must"},
    };
    for (const auto& c : cases) {
        Serial_Field field;
        std::string error;
        // The parser's own message is added to the failure text, so a good row that is refused
        // shows why.
        EXPECT_EQ(Parse_Serial_Field(c.Text, field, error), c.Ok) << c.Text << ": " << error;
        if (c.Ok) {
            EXPECT_EQ(field, c.Want) << c.Text;
        } else {
            EXPECT_NE(error.find("ADDR:LEN:START"), std::string::npos) << error;
            EXPECT_NE(error.find(c.Blames), std::string::npos) << c.Text << ": " << error;
        }
    }
    Serial_Field field;
    std::string error;
    ASSERT_TRUE(Parse_Serial_Field("1ff0:4:1000", field, error));
    // The written form is complete whatever was typed: 0x, capital digits, and the default step
    // and format filled in. State files hold the field in this form.
    EXPECT_EQ(Format_Serial_Field(field), "0x1FF0:4:1000:1:be");
}

TEST(Serial_Field, Encodes_Numbers_In_Each_Form) {
    struct Case {
        Serial_Format Format;
        int Length;
        std::uint64_t Number;
        bool Ok;
        Bytes Want;
    };
    // BCD packs two digits into a byte, so 12345 in three bytes is 01 23 45 and one byte ends at
    // 99. ASCII has one digit per byte, padded with '0' in front. The last row fills all 64 bits;
    // a limit worked out as 1 shifted by 64 would be undefined in C++, so eight bytes need their
    // own case.
    const Case cases[] = {
        {Serial_Format::Big_Endian, 4, 0x12345678, true, {0x12, 0x34, 0x56, 0x78}},
        {Serial_Format::Little_Endian, 4, 0x12345678, true, {0x78, 0x56, 0x34, 0x12}},
        {Serial_Format::Big_Endian, 2, 65535, true, {0xFF, 0xFF}},
        {Serial_Format::Big_Endian, 2, 65536, false, {}},
        {Serial_Format::Bcd, 3, 12345, true, {0x01, 0x23, 0x45}},
        {Serial_Format::Bcd, 1, 100, false, {}},
        {Serial_Format::Ascii, 5, 42, true, {'0', '0', '0', '4', '2'}},
        {Serial_Format::Ascii, 2, 100, false, {}},
        {Serial_Format::Big_Endian, 8, ~std::uint64_t{0}, true, Bytes(8, 0xFF)},
    };
    for (const auto& c : cases) {
        Serial_Field field{0, c.Length, 0, 1, c.Format};
        Bytes bytes;
        EXPECT_EQ(Encode_Serial(field, c.Number, bytes), c.Ok) << c.Number;
        if (c.Ok) {
            EXPECT_EQ(bytes, c.Want) << c.Number;
            // and read back from a chip as the same number
            std::uint64_t read = 0;
            EXPECT_TRUE(Decode_Serial(field, bytes, read)) << c.Number;
            EXPECT_EQ(read, c.Number);
        }
    }
    // Bytes that are no number in the field's form.
    struct Unreadable {
        Serial_Format Format;
        Bytes In_Chip;
    };
    // Each byte is tested against its form: 0xFF and the low half of 0x1A are no decimal digits in
    // BCD, and 0xFF is no ASCII digit. Big endian accepts any byte values, so there the length has
    // to be what fails.
    const Unreadable unreadable[] = {
        {Serial_Format::Bcd, {0x01, 0xFF}},
        {Serial_Format::Bcd, {0x1A, 0x00}},
        {Serial_Format::Ascii, {'1', 0xFF}},
        {Serial_Format::Big_Endian, {0x01}}, // not the field's length
    };
    for (const auto& u : unreadable) {
        std::uint64_t read = 0;
        // The field is two bytes long in each row; only its form changes.
        EXPECT_FALSE(Decode_Serial({0, 2, 0, 1, u.Format}, u.In_Chip, read));
    }

    Cell_Buffer cells;
    cells.Fill("FF");
    // Big endian puts the high byte A1 at the lower address, 7FE. The cell before the field has to
    // keep its FF.
    ASSERT_TRUE(Patch_Serial(cells, {0x7FE, 2, 0, 1, Serial_Format::Big_Endian}, 0xA1B2));
    EXPECT_EQ(cells[0x7FD].Text(), "FF");
    EXPECT_EQ(cells[0x7FE].Text(), "A1");
    EXPECT_EQ(cells[0x7FF].Text(), "B2");
}

TEST(Serial_Field, Finds_File_Data_Under_The_Field) {
    // 4 bytes at 0010, 2 bytes at 0x10000 + 0x0100 under a linear base (above
    // 64 KB, so not under a field at 0100), then one at 001F; the records are
    // found whatever ends the lines, as the image reader finds them.
    const std::string records[] = {":0400100001020304E2", ":020000040001F9", ":020100000506F2",
                                   ":020000040000FA",     ":01001F0007D9",   ":00000001FF"};
    for (const std::string end : {"\r\n", "\n", "\r"}) {
        std::string text;
        for (const std::string& record : records)
            text += record + end;
        std::string error;
        EXPECT_EQ(Hex_Data_At(text, 0x0E, 4, error), (std::vector<int>{0x10, 0x11}));
        EXPECT_EQ(Hex_Data_At(text, 0x14, 11, error), (std::vector<int>{}));
        EXPECT_EQ(Hex_Data_At(text, 0x1E, 2, error), (std::vector<int>{0x1F}));
        EXPECT_EQ(Hex_Data_At(text, 0x100, 2, error), (std::vector<int>{}));
        EXPECT_EQ(error, "");
    }
    // A text the image reader refuses says so rather than finding nothing.
    std::string error;
    EXPECT_EQ(Hex_Data_At(":0100000012ED:0100010034CA\n:00000001FF\n", 0, 2, error),
              (std::vector<int>{}));
    EXPECT_EQ(error, "Line 1: a second record after the checksum (a line break is missing).");
}

TEST(Serial_State, Reads_Back_What_It_Writes_And_Refuses_Other_Files) {
    // Each list holds something, so the round trip covers all parts of the file: the next number,
    // two free ones, and a pending one with the port of its unit.
    const Serial_State state{"0x1FF0:4:1000:1:be", 1007, {1003, 1005}, {{1006, "/dev/pts/4"}}};
    Serial_State read;
    std::string error;
    ASSERT_TRUE(Parse_Serial_State(Format_Serial_State(state), read, error)) << error;
    EXPECT_EQ(read, state);
    // The last two texts start with the right title line, so the title alone does not make a file
    // acceptable.
    for (const char* bad : {"", "time,port\n1,2\n", "orvane-cli serial numbers\nspec x\n",
                            "orvane-cli serial numbers\nnext 5\nfree x\n"})
        EXPECT_FALSE(Parse_Serial_State(bad, read, error)) << bad;
}

// A number the field can't hold would go into the chip as another (70000 in
// two bytes is FFFF there): refused with its line when the state is read for
// its field.
TEST(Serial_State, A_Number_Outside_Its_Field_Is_Refused_With_Its_Line) {
    const Serial_Field two_bytes{0x1FF0, 2, 1000, 1, Serial_Format::Big_Endian};
    const std::string head = "orvane-cli serial numbers\nfield 0x1FF0:2:1000:1:be\n";
    struct Case {
        const char* Lines;
        const char* Error; // empty: read
    };
    const Case cases[] = {
        {"next 1004\nfree 65535\n", ""},
        {"next 65536\n", ""}, // the whole series handed out
        {"next 1004\nfree 70000\n",
         "line 4: free 70000 does not fit the field 0x1FF0:2:1000:1:be (its largest number is "
         "65535)"},
        {"next 70000\n",
         "line 3: next 70000 does not fit the field 0x1FF0:2:1000:1:be (its largest number is "
         "65535)"},
        {"next 1004\npending 65536 COM-1\n",
         "line 4: pending 65536 COM-1 does not fit the field 0x1FF0:2:1000:1:be (its largest "
         "number is 65535)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Lines);
        Serial_State state;
        std::string error;
        EXPECT_EQ(Parse_Serial_State(head + c.Lines, state, error, &two_bytes), !*c.Error);
        EXPECT_EQ(error, c.Error);
        // Read without a field, as a rebuild salvages what it can.
        EXPECT_TRUE(Parse_Serial_State(head + c.Lines, state, error)) << error;
    }
}

// A pool whose state "file" is a variable, and which can be made to fail.
struct Pool_Rig {
    // One byte from 250 in steps of 2 gives just three numbers, 250, 252 and 254; the next, 256,
    // does not fit.
    Serial_Field Field{0x100, 1, 250, 2, Serial_Format::Big_Endian};
    // Field and Stored must stay declared before Pool: members are initialised in that order, and
    // Pool is built from both.
    Serial_State Stored{"field", 250, {}, {}};
    bool Store_Fails = false;
    // The callback holds this, so a rig must not be copied or moved; the new pool would still
    // write to the old rig. On failure it returns before Stored is touched.
    Serial_Pool Pool{Field, Stored, [this](const Serial_State& next, std::string& error) {
                         if (Store_Fails) {
                             error = "disk full";
                             return false;
                         }
                         Stored = next;
                         return true;
                     }};
};

TEST(Serial_Pool, Hands_Out_Each_Number_Once_And_Reuses_Failed_Ones) {
    Pool_Rig rig;
    std::uint64_t a = 0, b = 0, c = 0;
    std::string error;
    ASSERT_TRUE(rig.Pool.Take("A", a, error));
    ASSERT_TRUE(rig.Pool.Take("B", b, error));
    EXPECT_EQ(a, 250u);
    EXPECT_EQ(b, 252u);
    // Stored before the unit programs it: a crash now leaves both marked.
    EXPECT_EQ(rig.Stored.Pending.size(), 2u);
    EXPECT_EQ(rig.Stored.Next, 254u);

    // The two outcomes differ in what becomes of the number: Failed moves 250 from pending to
    // free, Passed removes 252 for good.
    ASSERT_TRUE(rig.Pool.Failed(a, error));
    ASSERT_TRUE(rig.Pool.Passed(b, error));
    EXPECT_EQ(rig.Stored.Free, std::vector<std::uint64_t>{250});
    EXPECT_TRUE(rig.Stored.Pending.empty());
    // Free numbers go out before new ones, so Next stays at 254 during this call.
    ASSERT_TRUE(rig.Pool.Take("A", c, error));
    EXPECT_EQ(c, 250u); // the failed unit's number goes to the next unit

    // The numbers run out at the top of the field: 254 is the last of one byte.
    ASSERT_TRUE(rig.Pool.Passed(c, error));
    ASSERT_TRUE(rig.Pool.Take("A", c, error));
    EXPECT_EQ(c, 254u);
    EXPECT_FALSE(rig.Pool.Take("A", c, error));
    EXPECT_NE(error.find("used up"), std::string::npos) << error;

    // A state that can't be stored changes nothing.
    rig.Store_Fails = true;
    const Serial_State before = rig.Pool.State();
    // 254 is still pending from the last successful Take. If the pool freed it in memory although
    // the store had failed, its state would no longer match the stored one.
    EXPECT_FALSE(rig.Pool.Failed(254, error));
    EXPECT_EQ(rig.Pool.State(), before);
}

TEST(Serial_Pool, Retires_Numbers_A_Crashed_Run_Left_In_Units) {
    Pool_Rig rig;
    // Two bytes wide, unlike the rig's field, so that 256, 258 and 260 are numbers the pool could
    // hand out.
    const Serial_Field two_bytes{0x100, 2, 250, 2, Serial_Format::Big_Endian};
    // The state of a run that ended with two units under way: 260 comes next, 254 is free, 256 and
    // 258 are pending. Only the rig's Stored variable is used, not its pool.
    Serial_Pool pool(two_bytes, {"field", 260, {254}, {{256, "A"}, {258, "B"}}},
                     [&](const Serial_State& next, std::string&) {
                         rig.Stored = next;
                         return true;
                     });
    std::string error;
    bool ok = false;
    // Success comes back in ok, not in the list, so ok is checked before the list is read. The
    // pending numbers are dropped without becoming free, since a chip may already hold them.
    const auto retired = pool.Retire_Pending(error, ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(retired.size(), 2u);
    EXPECT_EQ(retired[1], (Serial_State::Pending_Unit{258, "B"}));
    EXPECT_TRUE(rig.Stored.Pending.empty());
    std::uint64_t n = 0;
    ASSERT_TRUE(pool.Take("A", n, error));
    // The free 254 is used first, then the series goes on at Next, 260, past the retired numbers.
    EXPECT_EQ(n, 254u);
    ASSERT_TRUE(pool.Take("A", n, error));
    EXPECT_EQ(n, 260u); // never 256 or 258
}

// Belt and braces: whatever the state offers, the pool hands out no number
// the station knows to be in a chip, nor one its field can't hold; one that
// passed in this run joins those.
TEST(Serial_Pool, Never_Hands_Out_A_Number_In_A_Chip_Whatever_The_State_Says) {
    const Serial_Field two_bytes{0x100, 2, 1000, 1, Serial_Format::Big_Endian};
    struct Case {
        const char* Name;
        Serial_State State;
        std::vector<std::uint64_t> Used;
        const char* Error;
    };
    const Case cases[] = {
        {"a passed number offered as free", {"f", 1005, {1003}, {}}, {1001, 1003}, "serial 1003 "},
        {"next set back onto a passed number", {"f", 1001, {}, {}}, {1001}, "serial 1001 "},
        {"a free number too large", {"f", 1005, {70000}, {}}, {}, "does not fit in 2 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Serial_State stored = c.State;
        Serial_Pool pool(
            two_bytes, c.State,
            [&](const Serial_State& next, std::string&) {
                stored = next;
                return true;
            },
            c.Used);
        std::uint64_t number = 0;
        std::string error;
        EXPECT_FALSE(pool.Take("COM-1", number, error));
        EXPECT_NE(error.find(c.Error), std::string::npos) << error;
        EXPECT_EQ(stored, c.State) << "nothing changed";
    }

    // A number that passed here is known from then on, should the state
    // offer it again (edited under the run).
    Serial_State stored{"f", 1000, {}, {}};
    Serial_Pool pool(two_bytes, stored, [&](const Serial_State& next, std::string&) {
        stored = next;
        return true;
    });
    std::uint64_t number = 0;
    std::string error;
    ASSERT_TRUE(pool.Take("COM-1", number, error)) << error;
    ASSERT_TRUE(pool.Passed(number, error)) << error;
    ASSERT_TRUE(pool.Take("COM-1", number, error)) << error;
    ASSERT_TRUE(pool.Failed(number, error)) << error; // 1001 goes back
    EXPECT_EQ(stored.Free, std::vector<std::uint64_t>{1001});
}

// A log of five units with numbers: 1000 passed, 1001 failed (its number was
// handed back and passed later as unit 5), 1002 stopped after its program
// step, 1003 lost in its program step, 1004 aborted by a killed run.
Log_Check Five_Units() {
    Log_Check log;
    log.Units = 6;
    log.Serials = {{1000, 1, Unit_Result::Pass},    {1001, 2, Unit_Result::Fail},
                   {1002, 3, Unit_Result::Stopped}, {1003, 4, Unit_Result::Lost},
                   {1004, 5, Unit_Result::Aborted}, {1001, 6, Unit_Result::Pass}};
    log.Passed_Serials = {1000, 1001};
    return log;
}

TEST(Serial_Check, A_State_At_Odds_With_Its_Log_Is_Named_With_Both_Facts) {
    const Log_Check log = Five_Units();
    const Serial_Field Field{0x100, 2, 1000, 1, Serial_Format::Big_Endian};
    struct Case {
        const char* Name;
        Serial_State State;
        const char* Said; // empty: the state agrees with the log
    };
    const Case cases[] = {
        {"sound", {"f", 1005, {}, {}}, ""},
        {"sound, with a number a failed unit handed back", {"f", 1006, {1005}, {}}, ""},
        {"a passed number free",
         {"f", 1005, {1000}, {}},
         "u.csv.serial says serial 1000 is free, but u.csv lists 1000 as PASS (unit 1)"},
        {"a number failed and then passed, free",
         {"f", 1005, {1001}, {}},
         "u.csv.serial says serial 1001 is free, but u.csv lists 1001 as PASS (unit 6)"},
        {"a stopped unit's number free",
         {"f", 1005, {1002}, {}},
         "u.csv.serial says serial 1002 is free, but u.csv lists 1002 as STOPPED (unit 3)"},
        {"a lost unit's number free",
         {"f", 1005, {1003}, {}},
         "u.csv.serial says serial 1003 is free, but u.csv lists 1003 as LOST (unit 4)"},
        {"an aborted unit's number free",
         {"f", 1005, {1004}, {}},
         "u.csv.serial says serial 1004 is free, but u.csv lists 1004 as ABORTED (unit 5)"},
        {"free twice",
         {"f", 1008, {1006, 1005, 1006}, {}},
         "u.csv.serial lists serial 1006 as free twice"},
        {"next set back",
         {"f", 1002, {}, {}},
         "u.csv.serial says the next new serial number is 1002, but u.csv lists 1004 as ABORTED "
         "(unit 5)"},
        {"a free number at or above next",
         {"f", 1006, {1007}, {}},
         "u.csv.serial says serial 1007 is free, but also that the next new number is 1006: it "
         "would be handed out twice"},
        {"a number in a unit at or above next",
         {"f", 1006, {}, {{1006, "COM-2"}}},
         "u.csv.serial says serial 1006 is in a unit on COM-2, but also that the next new number "
         "is 1006: it would be handed out again"},
        {"free and in a unit",
         {"f", 1007, {1005}, {{1005, "COM-2"}}},
         "u.csv.serial lists serial 1005 both as free and as in a unit on COM-2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(State_Against_Log(c.State, Field, log, "u.csv.serial", "u.csv"), c.Said);
    }
}

TEST(Serial_Check, A_Rebuilt_State_Hands_Out_No_Number_A_Unit_Holds) {
    const Serial_Field step_two{0x100, 2, 1000, 2, Serial_Format::Big_Endian};
    Log_Check log;
    log.Serials = {{1000, 1, Unit_Result::Pass},
                   {1002, 2, Unit_Result::Fail},
                   {1004, 3, Unit_Result::Pass},
                   {70000, 4, Unit_Result::Pass}}; // never went in as itself
    struct Case {
        const char* Name;
        std::optional<Serial_State> Old;
        Serial_State Rebuilt;
    };
    const std::string field = "0x0100:2:1000:2:be";
    const Case cases[] = {
        {"lost", {}, {field, 1006, {}, {}}},
        {"next set back, passed numbers free",
         Serial_State{field, 1002, {1000, 1004, 1000}, {}},
         {field, 1006, {}, {}}},
        {"numbers no unit holds stay free, an old next above stays",
         Serial_State{field, 1014, {1006, 1010, 1010, 1002, 1020, 70002}, {}},
         {field, 1014, {1006, 1010}, {}}},
        {"numbers in units stay out, above the next",
         Serial_State{field, 1002, {1008}, {{1004, "COM-1"}, {1008, "COM-2"}, {1008, "COM-3"}}},
         {field, 1010, {}, {{1008, "COM-2"}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const Serial_State rebuilt = Rebuild_State(step_two, log, c.Old ? &*c.Old : nullptr);
        EXPECT_EQ(rebuilt, c.Rebuilt);
        EXPECT_EQ(State_Against_Log(rebuilt, step_two, log, "s", "l"), "");
    }
    Log_Check none;
    EXPECT_EQ(Rebuild_State(step_two, none, nullptr), (Serial_State{field, 1000, {}, {}}));
}

TEST(Unit_Log, Writes_One_Quoted_Csv_Line_Per_Unit) {
    // Spelled out here because existing logs start with this line; its columns are in the same
    // order as the values in a unit line.
    EXPECT_EQ(Unit_Log_Header(), "time,port,unit,serial,signature,crc32,steps,result,seconds,"
                                 "fail_address,status");
    Unit_Record r;
    r.Time = "2026-05-04T09:15:02+02:00";
    r.Port = "COM-2";
    r.Unit = 7;
    r.Serial = "1002";
    r.Signature = "1E5206";
    r.Crc32 = "0A1B2C3D";
    r.Steps = "erase,blank,program,verify";
    r.Result = Unit_Result::Fail;
    r.Seconds = 3.456;
    r.Fail_Address = "0x0010";
    r.Status = "Verify Fail!!!.";
    // Only the steps contain commas, so only they are quoted. The seconds are rounded to two
    // places, not cut off: 3.456 gives 3.46.
    EXPECT_EQ(Format_Unit_Line(r),
              "2026-05-04T09:15:02+02:00,COM-2,7,1002,1E5206,0A1B2C3D,"
              "\"erase,blank,program,verify\",FAIL,3.46,0x0010,Verify Fail!!!.");
    r.Seconds = 0.005;
    EXPECT_NE(Format_Unit_Line(r).find(",FAIL,0.01,"), std::string::npos);
    // Rounding has to carry into the whole seconds: 61.999 is written as 62.00.
    r.Seconds = 61.999;
    EXPECT_NE(Format_Unit_Line(r).find(",FAIL,62.00,"), std::string::npos);
    r.Port = "/dev/odd \"name\"";
    // A quote inside a value is doubled and the whole value is quoted. The commas in the searched
    // text make sure that the column holds nothing else.
    EXPECT_NE(Format_Unit_Line(r).find(",\"/dev/odd \"\"name\"\"\","), std::string::npos);
}

} // namespace
} // namespace orvane::production
