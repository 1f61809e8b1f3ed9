// The plain parts of production runs: serial-number fields and their bytes, the
// check against the HEX file's data, the state file and the pool that never
// hands a number out twice, and the CSV lines of the unit log.

#include "production/serial_numbers.h"
#include "production/unit_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvane::production {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(Serial_Field, Parses_Every_Form_And_Refuses_Bad_Ones) {
    struct Case {
        const char* Text;
        bool Ok;
        Serial_Field Want;
        const char* Blames = ""; // what the message names as wrong
    };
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
    const Unreadable unreadable[] = {
        {Serial_Format::Bcd, {0x01, 0xFF}},
        {Serial_Format::Bcd, {0x1A, 0x00}},
        {Serial_Format::Ascii, {'1', 0xFF}},
        {Serial_Format::Big_Endian, {0x01}}, // not the field's length
    };
    for (const auto& u : unreadable) {
        std::uint64_t read = 0;
        EXPECT_FALSE(Decode_Serial({0, 2, 0, 1, u.Format}, u.In_Chip, read));
    }

    Cell_Buffer cells;
    cells.Fill("FF");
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
    const Serial_State state{"0x1FF0:4:1000:1:be", 1007, {1003, 1005}, {{1006, "/dev/pts/4"}}};
    Serial_State read;
    std::string error;
    ASSERT_TRUE(Parse_Serial_State(Format_Serial_State(state), read, error)) << error;
    EXPECT_EQ(read, state);
    for (const char* bad : {"", "time,port\n1,2\n", "orvane-cli serial numbers\nspec x\n",
                            "orvane-cli serial numbers\nnext 5\nfree x\n"})
        EXPECT_FALSE(Parse_Serial_State(bad, read, error)) << bad;
}

// A pool whose state "file" is a variable, and which can be made to fail.
struct Pool_Rig {
    Serial_Field Field{0x100, 1, 250, 2, Serial_Format::Big_Endian};
    Serial_State Stored{"field", 250, {}, {}};
    bool Store_Fails = false;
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

    ASSERT_TRUE(rig.Pool.Failed(a, error));
    ASSERT_TRUE(rig.Pool.Passed(b, error));
    EXPECT_EQ(rig.Stored.Free, std::vector<std::uint64_t>{250});
    EXPECT_TRUE(rig.Stored.Pending.empty());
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
    EXPECT_FALSE(rig.Pool.Failed(254, error));
    EXPECT_EQ(rig.Pool.State(), before);
}

TEST(Serial_Pool, Retires_Numbers_A_Crashed_Run_Left_In_Units) {
    Pool_Rig rig;
    const Serial_Field two_bytes{0x100, 2, 250, 2, Serial_Format::Big_Endian};
    Serial_Pool pool(two_bytes, {"field", 260, {254}, {{256, "A"}, {258, "B"}}},
                     [&](const Serial_State& next, std::string&) {
                         rig.Stored = next;
                         return true;
                     });
    std::string error;
    bool ok = false;
    const auto retired = pool.Retire_Pending(error, ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(retired.size(), 2u);
    EXPECT_EQ(retired[1], (Serial_State::Pending_Unit{258, "B"}));
    EXPECT_TRUE(rig.Stored.Pending.empty());
    std::uint64_t n = 0;
    ASSERT_TRUE(pool.Take("A", n, error));
    EXPECT_EQ(n, 254u);
    ASSERT_TRUE(pool.Take("A", n, error));
    EXPECT_EQ(n, 260u); // never 256 or 258
}

TEST(Unit_Log, Writes_One_Quoted_Csv_Line_Per_Unit) {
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
    EXPECT_EQ(Format_Unit_Line(r),
              "2026-05-04T09:15:02+02:00,COM-2,7,1002,1E5206,0A1B2C3D,"
              "\"erase,blank,program,verify\",FAIL,3.46,0x0010,Verify Fail!!!.");
    r.Seconds = 0.005;
    EXPECT_NE(Format_Unit_Line(r).find(",FAIL,0.01,"), std::string::npos);
    r.Seconds = 61.999;
    EXPECT_NE(Format_Unit_Line(r).find(",FAIL,62.00,"), std::string::npos);
    r.Port = "/dev/odd \"name\"";
    EXPECT_NE(Format_Unit_Line(r).find(",\"/dev/odd \"\"name\"\"\","), std::string::npos);
}

} // namespace
} // namespace orvane::production
