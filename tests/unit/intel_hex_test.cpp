/*
 * Checks the way of an Intel HEX image from text to cell buffer to file and back. The read tests
 * hand strings straight to Parse_Intel_Hex and compare cells, Code_End and the exact error text,
 * so the wording and the line numbers of the messages are fixed here too. The load and save tests
 * go through real files in a temporary folder and a Test_Rig, whose State and Ui show what a
 * command changed and what it told the user. Where a test loads a file, it sets Device_Top first,
 * because the loader measures the image against it. Expected records come from Record or are
 * written out as literals, and no test depends on another having run.
 */
#include "base/atomic_file.h"
#include "base/hex_text.h"
#include "base/intel_hex.h"
#include "operations/image_file.h"
#include "support/temp_files.h"
#include "support/test_rig.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>
#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace orvane {
namespace {

namespace fs = std::filesystem;

// A record line built independently of the writer: the byte count comes from
// the data, the checksum is the two's complement of the byte sum.
std::string Record(int address, int type, const std::string& data) {
    // `data` must be hex digits in pairs, at most 255 bytes of them, since the count field has two
    // digits. The head is nine characters (colon, count, address, type) and the terminating zero.
    char head[16];
    std::snprintf(head, sizeof head, ":%02X%04X%02X", static_cast<unsigned>(data.size() / 2),
                  static_cast<unsigned>(address), static_cast<unsigned>(type));
    // The sum takes the address as two separate bytes, as the record spells it: 0x0180 adds 0x01
    // and 0x80.
    unsigned sum = static_cast<unsigned>(data.size() / 2) + (address >> 8) + (address & 0xFF) +
                   static_cast<unsigned>(type);
    // Written as `i + 1 < size` because `size - 1` would wrap round for empty data, which the test
    // of empty data records passes in.
    for (std::size_t i = 0; i + 1 < data.size(); i += 2)
        sum += static_cast<unsigned>(std::stoul(data.substr(i, 2), nullptr, 16));
    // For one byte 12 at address 0 the sum is 01 + 12 = 13 hex, and 100 - 13 gives ED. The outer
    // remainder turns 256 into 0 when the sum is a multiple of 256, so the checksum stays at two
    // digits.
    char tail[4];
    std::snprintf(tail, sizeof tail, "%02X", (256 - sum % 256) % 256);
    return head + data + tail;
}

std::string Repeat(const std::string& byte, int count) {
    std::string out;
    for (int i = 0; i < count; ++i)
        out += byte;
    return out;
}

using orvane::testing::Temp_Folder;

const auto Write = orvane::testing::Write_Text;
const auto Read = orvane::testing::Read_Text;

// ---------------------------------------------------------------- reading

TEST(Intel_Hex_Read, Records_Of_Any_Size_In_Any_Order) {
    // The longest data a record can carry. Each byte equals its offset (00 to FE), so data that
    // lands one cell off shows at once, and FF in the cell behind it can't have come from the
    // record.
    std::string data255;
    for (int i = 0; i < 255; ++i)
        data255 += Byte_To_Hex(i);
    // The highest address comes first and the lowest last, so Code_End has to be the maximum over
    // the records and not the end of the last one read.
    const std::string text = Record(0x0400, 0, data255) + "\r\n" + Record(0x0010, 0, "0102") +
                             "\r\n" + Record(0x0000, 0, "02001132") + "\r\n" + ":00000001FF\r\n";
    Cell_Buffer cells;
    const auto result = Parse_Intel_Hex(text, cells);
    ASSERT_TRUE(result.Ok) << result.Error;
    EXPECT_EQ(result.Code_End, 0x0400 + 254);
    EXPECT_EQ(cells[0].Text(), "02");
    EXPECT_EQ(cells[3].Text(), "32");
    // Nothing here fills the buffer, yet addresses that no record covers must read FF after the
    // parse: the record at 0000 ends at cell 3.
    EXPECT_EQ(cells[4].Text(), "FF");
    EXPECT_EQ(cells[0x11].Text(), "02");
    for (int i = 0; i < 255; ++i)
        ASSERT_EQ(Hex_To_Byte(cells[0x400 + i].Text()), i);
    EXPECT_EQ(cells[0x400 + 255].Text(), "FF");
    EXPECT_EQ(cells[65535].Text(), "FF");
}

TEST(Intel_Hex_Read, Blank_Lines_Lower_Case_And_Start_Addresses_Read) {
    const std::string text = std::string("\r\n") + "   \t\r\n" + Record(0x0020, 0, "3a5b") +
                             "\r\n"                                             // lower case
                             + Record(0x0000, 3, "00000000") + "\r\n"           // start address
                             + Record(0x0000, 5, "00000000") + "\r\n" + "\r\n"; // no end record
    Cell_Buffer cells;
    const auto result = Parse_Intel_Hex(text, cells);
    ASSERT_TRUE(result.Ok) << result.Error;
    // The start address records carry address 0000 and four zero bytes. Taken for data they would
    // put 00 here.
    EXPECT_EQ(cells[0].Text(), "FF");
    // The cell keeps the letter case of the file; the writing tests rely on that for an unchanged
    // round trip.
    EXPECT_EQ(cells[0x20].Text(), "3a");
    EXPECT_EQ(cells[0x21].Text(), "5b");
    EXPECT_EQ(result.Code_End, 0x21);
}

// A line that is not a record is refused, not passed over: a data record that
// lost its colon would leave its bytes out of the chip.
TEST(Intel_Hex_Read, A_Line_That_Is_No_Record_Is_Refused) {
    const std::string first = Record(0x0000, 0, "AA") + "\r\n";
    const std::string data = Record(0x0010, 0, "0102030405060708");
    struct Case {
        std::string Line, Error;
    };
    // A space before the colon is refused, unlike spaces after a checksum. The zero character is
    // built with std::string(1, '\0') because a literal would end there. In ":00000006FA" the
    // checksum is right (100 - 06 = FA), so the unknown type is the one thing wrong with it.
    const Case cases[] = {
        {data.substr(1), "Line 2: not a record (it does not start with ':')."},
        {" " + data, "Line 2: not a record (it does not start with ':')."},
        {"x" + data, "Line 2: not a record (it does not start with ':')."},
        {std::string(1, '\0') + data, "Line 2: not a record (it does not start with ':')."},
        {"; a comment", "Line 2: not a record (it does not start with ':')."},
        {":0000", "Line 2: record too short."},
        {":00000006FA", "Line 2: unknown record type 06."},
    };
    for (const Case& c : cases) {
        Cell_Buffer cells;
        const auto result = Parse_Intel_Hex(first + c.Line + "\r\n:00000001FF\r\n", cells);
        EXPECT_FALSE(result.Ok) << c.Line;
        EXPECT_EQ(result.Error, c.Error) << c.Line;
    }
}

TEST(Intel_Hex_Read, Two_Records_For_One_Address_Must_Agree) {
    // Gives 01, 02, 03, 04 to addresses 0x10 to 0x13. The record at 0x12 in the next text overlaps
    // its second half, and the one at 0x10 its first half.
    const std::string a = Record(0x0010, 0, "01020304") + "\r\n";
    Cell_Buffer cells;
    // The same data twice (letter case aside) reads.
    const auto same = Parse_Intel_Hex(
        a + Record(0x0012, 0, "0304") + "\r\n" + Record(0x0010, 0, "0102") + "\r\n", cells);
    ASSERT_TRUE(same.Ok) << same.Error;
    EXPECT_EQ(cells[0x13].Text(), "04");
    // The buffer still holds 01 at 0x10 from the parse above. This text gives AB there and must
    // read, so a conflict is one between records of the same text, not with what the buffer held
    // before.
    const auto lower =
        Parse_Intel_Hex(Record(0x0010, 0, "aB") + "\n" + Record(0x0010, 0, "Ab"), cells);
    EXPECT_TRUE(lower.Ok) << lower.Error;
    // Other data for an address is refused, naming both lines.
    const auto other = Parse_Intel_Hex(a + "\r\n" + Record(0x0012, 0, "03FF") + "\r\n", cells);
    EXPECT_FALSE(other.Ok);
    EXPECT_EQ(other.Error, "Line 3: other data for 0x0013 than line 1 gives.");
}

TEST(Intel_Hex_Read, Line_Ends_And_Byte_Order_Mark_Read_The_Same) {
    const std::vector<std::string> lines = {Record(0x0000, 0, "020030"), Record(0x0030, 0, "C0E0"),
                                            ":00000001FF"};
    // Puts the line end after every line, the last one included; the final variant below cuts that
    // last one off again.
    auto join = [&](const std::string& end) {
        std::string out;
        for (auto& l : lines)
            out += l + end;
        return out;
    };
    // In order: DOS, Unix and bare CR line ends, a UTF-8 byte order mark before the first colon,
    // and a last line without a line end.
    const std::string variants[] = {join("\r\n"), join("\n"), join("\r"),
                                    "\xEF\xBB\xBF" + join("\r\n"),
                                    join("\n").substr(0, join("\n").size() - 1)};
    for (const auto& text : variants) {
        Cell_Buffer cells;
        const auto result = Parse_Intel_Hex(text, cells);
        ASSERT_TRUE(result.Ok) << result.Error;
        EXPECT_EQ(cells[0].Text(), "02");
        EXPECT_EQ(cells[2].Text(), "30");
        EXPECT_EQ(cells[0x31].Text(), "E0");
        EXPECT_EQ(result.Code_End, 0x31);
    }
}

TEST(Intel_Hex_Read, Corrupt_Records_Fail_And_Name_The_Line) {
    const std::string good = Record(0x0000, 0, "0102030405060708") + "\r\n";
    struct Case {
        std::string Text, Error;
    };
    const Case cases[] = {
        {good + ":0400100001020304D5\r\n", "Line 2: checksum mismatch."},
        {":10000000010203\r\n", "Line 1: data shorter than its byte count."},
        {good + good + ":0200000001G1FF\r\n", "Line 3: data is not hex digits."},
        {good + ":02000000 102FF\r\n", "Line 2: data is not hex digits."},
        {":020000000102\r\n", "Line 1: checksum missing."},
        {":0200000001020\r\n", "Line 1: checksum missing."},
        {":020000000102ZZ\r\n", "Line 1: checksum is not hex digits."},
        {":0Z0000000102FB\r\n", "Line 1: record header is not hex digits."},
        {Record(0xFFFE, 0, "01020304") + "\r\n", "Line 1: data beyond address FFFF."},
        {":020000040001F9\r\n" + Record(0x0000, 0, "01"), "Line 2: data beyond address FFFF."},
        {":020000021000EC\n" + Record(0x0000, 0, "01"), "Line 2: data beyond address FFFF."},
        {Record(0, 4, "000000") + "\r\n", "Line 1: extended address record is not 2 bytes long."},
        {":020000040000FB\r\n", "Line 1: checksum mismatch."}, // extended records are checked too
        // blank lines and bare CRs count as lines
        {"\r\n\n\r" + Record(0, 0, "01").substr(0, 11) + "FF", "Line 4: checksum mismatch."},
    };
    for (const auto& c : cases) {
        Cell_Buffer cells;
        const auto result = Parse_Intel_Hex(c.Text, cells);
        EXPECT_FALSE(result.Ok) << c.Text;
        EXPECT_EQ(result.Error, c.Error) << c.Text;
    }
}

// Nothing may hide in a line beside a record or after the end record: a byte
// the reader passed over would be missing from the chip while program and
// verify both succeed. Every record type is checked as data records are.
// python3-intelhex and srec_cat (see the oracle test) refuse most of these
// too, but both stop at the end record and ignore what follows it; this
// reader refuses data there on purpose. It keeps taking what does no harm:
// spaces and tabs after a checksum (both oracles refuse them), blank lines
// and the DOS end-of-file mark (Ctrl-Z) after the end record.
TEST(Intel_Hex_Read, Nothing_Hides_Beside_A_Record_Or_After_The_End) {
    const std::string data = Record(0x0000, 0, "12"); // ":0100000012ED"
    const std::string end = ":00000001FF";
    struct Case {
        std::string Text;
        std::string Error; // empty: reads as the one byte 12 at 0000
    };
    const Case cases[] = {
        // after a checksum
        {data + "00\r\n" + end + "\r\n", "Line 1: characters after the checksum."},
        {data + "XYZ\r\n" + end + "\r\n", "Line 1: characters after the checksum."},
        {data + "\x1A\r\n" + end + "\r\n", "Line 1: characters after the checksum."},
        {data + Record(0x0001, 0, "34") + "\r\n" + end + "\r\n",
         "Line 1: a second record after the checksum (a line break is missing)."},
        {data + Record(0x0001, 0, "34") + "\r" + end + "\r",
         "Line 1: a second record after the checksum (a line break is missing)."},
        {"\r" + data + "\r" + data + " :0100010034CA\r" + end + "\r",
         "Line 3: a second record after the checksum (a line break is missing)."},
        {data + " \t\r\n" + end + "\t\r\n", ""},
        // records other than data
        {data + "\r\n:00000001FE\r\n", "Line 2: checksum mismatch."},
        {data + "\r\n:00000001FFxx\r\n", "Line 2: characters after the checksum."},
        {data + "\r\n:00000001FF" + data + "\r\n",
         "Line 2: a second record after the checksum (a line break is missing)."},
        {data + "\r\n" + Record(0, 1, "AABB") + "\r\n",
         "Line 2: end-of-file record is not 0 bytes long."},
        {data + "\r\n:00000001\r\n", "Line 2: record too short."},
        {data + "\r\n:0400000300000000F8\r\n" + end, "Line 2: checksum mismatch."},
        {data + "\r\n:04000003000G0000F9\r\n" + end, "Line 2: data is not hex digits."},
        {data + "\r\n" + Record(0, 3, "0000") + "\r\n" + end,
         "Line 2: start address record is not 4 bytes long."},
        {data + "\r\n:0400000500000000F6\r\n" + end, "Line 2: checksum mismatch."},
        {data + "\r\n" + Record(0, 5, "000000") + "\r\n" + end,
         "Line 2: start address record is not 4 bytes long."},
        {data + "\r\n" + Record(0, 5, "0000000000") + "\r\n" + end,
         "Line 2: start address record is not 4 bytes long."},
        {data + "\r\n" + Record(0, 2, "000000") + "\r\n" + end,
         "Line 2: extended address record is not 2 bytes long."},
        {data + "\r\n" + Record(0, 3, "0000") + "00\r\n" + end,
         "Line 2: characters after the checksum."},
        {data + "\r\n" + Record(0, 4, "0000") + "00\r\n" + end,
         "Line 2: characters after the checksum."},
        {data + "\r\n" + Record(0, 5, "00000000") + "\r\n" + end + "\r\n", ""},
        // after the end record
        {data + "\r\n" + end + "\r\n" + Record(0x0010, 0, "34") + "\r\n",
         "Line 3: data after the end-of-file record of line 2."},
        {data + "\r" + end + "\r\r" + Record(0x0010, 0, "34") + "\r",
         "Line 4: data after the end-of-file record of line 2."},
        {end + "\n" + data + "\n", "Line 2: data after the end-of-file record of line 1."},
        {data + "\n" + end + "\n" + end + "\n",
         "Line 3: data after the end-of-file record of line 2."},
        {data + "\n" + end + "\n\x1A\n" + data + "\n",
         "Line 4: data after the end-of-file record of line 2."},
        {data + "\n" + end + "\nsigned off: A. Person\n",
         "Line 3: data after the end-of-file record of line 2."},
        {data + "\n" + end + "\n" + Record(0x0010, 0, "34").substr(1) + "\n",
         "Line 3: data after the end-of-file record of line 2."},
        {data + "\r\n" + end + "\r\n\r\n  \r\n\r\n", ""},
        {data + "\r\n" + end + "\r\n\x1A", ""},
        {data + "\r\n" + end + "\x1A", ""},
        {data + "\r\n" + end + "\r\n" + std::string(100, '\x1A'), ""},
        {data + "\r" + end + "\r\x1A\r", ""},
    };
    for (const Case& c : cases) {
        Cell_Buffer cells;
        const auto result = Parse_Intel_Hex(c.Text, cells);
        // An empty Error stands for a text that must read, so one table serves both outcomes; the
        // next check then also demands that a successful parse leaves no error text.
        EXPECT_EQ(result.Ok, c.Error.empty()) << c.Text;
        EXPECT_EQ(result.Error, c.Error) << c.Text;
        if (result.Ok) {
            EXPECT_EQ(cells[0].Text(), "12") << c.Text;
            // Several texts carry a second byte, 34, at 0001 or 0010. In the texts that read, the
            // one data byte must be all there is, which Code_End 0 confirms.
            EXPECT_EQ(cells[1].Text(), "FF") << c.Text;
            EXPECT_EQ(result.Code_End, 0) << c.Text;
        }
    }
}

TEST(Intel_Hex_Read, Extended_Address_Records) {
    struct Case {
        std::string Text;
        int Address; // where the byte 5A lands
        int Code_End;
    };
    // The base is added to the address of each record after it. Type 2 gives it in units of 16:
    // 0100 is 0x1000, plus 0x0010 makes 0x1010, and 0FFF is 0xFFF0, plus 5 makes 0xFFF5. In the
    // last text a type 4 base of 0 replaces the type 2 base instead of adding to it.
    const Case cases[] = {
        {":020000040000FA\r\n" + Record(0x0010, 0, "5A"), 0x0010, 0x0010},
        {":020000020000FC\r\n" + Record(0x0010, 0, "5A"), 0x0010, 0x0010},
        {Record(0, 2, "0100") + "\r\n" + Record(0x0010, 0, "5A"), 0x1010,
         0x1010}, // segment: base * 16
        {Record(0, 2, "0FFF") + "\r\n" + Record(0x0005, 0, "5A"), 0xFFF5, 0xFFF5},
        // a later base of 0 moves the records that follow back
        {Record(0, 2, "0100") + "\n" + Record(0, 4, "0000") + "\n" + Record(0x0010, 0, "5A"),
         0x0010, 0x0010},
    };
    for (const auto& c : cases) {
        Cell_Buffer cells;
        const auto result = Parse_Intel_Hex(c.Text, cells);
        ASSERT_TRUE(result.Ok) << c.Text << " " << result.Error;
        EXPECT_EQ(cells[c.Address].Text(), "5A") << c.Text;
        EXPECT_EQ(result.Code_End, c.Code_End) << c.Text;
        // Counts the cells that differ from FF over the whole buffer, so a byte stored twice, at
        // its own address and at the moved one, fails the test.
        int moved = 0;
        for (int a = 0; a < Cell_Buffer::Size; ++a)
            moved += cells[a].Text() != "FF";
        EXPECT_EQ(moved, 1) << c.Text;
    }
}

TEST(Intel_Hex_Read, Empty_Data_Record_May_Raise_Code_End) {
    Cell_Buffer cells;
    auto result =
        Parse_Intel_Hex(Record(0x0010, 0, "01") + "\n" + Record(0x0100, 0, "") + "\n", cells);
    ASSERT_TRUE(result.Ok);
    // A record without data counts as ending one before its address: 0x0100 + 0 - 1 = 0x00FF,
    // above the 0x0010 of the real byte. At 0x0005 the same sum gives 4, which is lower, and
    // Code_End stays at 0x0010.
    EXPECT_EQ(result.Code_End, 0x00FF);
    result = Parse_Intel_Hex(Record(0x0010, 0, "01") + "\n" + Record(0x0005, 0, "") + "\n", cells);
    ASSERT_TRUE(result.Ok);
    EXPECT_EQ(result.Code_End, 0x0010);
}

// ------------------------------------------------------------- load command

std::string Image_0000_To(int last) {
    // Each byte is the low half of its own address. A full record of 16 bytes takes 45 characters
    // (1 + 8 + 32 + 2, and CR LF), which the tests below use to cut the text at a line boundary;
    // the last record is shorter when `last` + 1 is no multiple of 16.
    std::string text;
    for (int a = 0; a <= last; a += 16) {
        std::string data;
        for (int i = 0; i < 16 && a + i <= last; ++i)
            data += Byte_To_Hex((a + i) & 0xFF);
        text += Record(a, 0, data) + "\r\n";
    }
    return text + ":00000001FF\r\n";
}

TEST(Intel_Hex_Load, A_File_Larger_Than_The_Chip_Is_Refused_And_Changes_Nothing) {
    Temp_Folder folder;
    const std::string fits = folder.File("fits.hex"), over = folder.File("over.hex");
    Write(fits, Image_0000_To(0x07FF));
    // The byte past the top comes first in the file and the image's last record ends at 07FF, so
    // the size check has to use the highest address of all records.
    Write(over, Record(0x0800, 0, "AB") + "\r\n" + Image_0000_To(0x07FF));

    testing::Test_Rig rig;
    rig.State().Device_Top = 0x07FF; // an AT89S2051
    ASSERT_TRUE(Load_Hex_File(rig.Application, fits));
    EXPECT_TRUE(rig.Ui.Messages.empty());
    EXPECT_EQ(rig.State().Code_End, 2047);
    EXPECT_EQ(rig.Ui.File_Name, fits);
    // Tests the shape alone; File_Date_Text further down checks the value against a known time.
    EXPECT_TRUE(std::regex_match(rig.Ui.File_Date, std::regex(R"(\d\d/\d\d/\d{4} \d\d:\d\d:\d\d)")))
        << rig.Ui.File_Date;

    EXPECT_FALSE(Load_Hex_File(rig.Application, over));
    // Compares the whole list, so a second message would fail as well. 0000-0800 is 2049 bytes
    // because both ends count.
    EXPECT_EQ(rig.Ui.Messages,
              std::vector<std::string>{"Error to open file.\n" + over +
                                       ": the image covers 0000-0800 (2049 bytes), more than "
                                       "the chosen chip holds: 0000-07FF (2 KB)."});
    // The buffer and the file name are the last file's.
    EXPECT_EQ(rig.State().Code_End, 2047);
    EXPECT_EQ(rig.State().Code_Buffer[0x0800].Text(), "FF");
    EXPECT_EQ(rig.Ui.File_Name, fits);
    // The path kept with the buffer must stay in step with the file name on screen, or the two
    // would name different images after a refused load.
    EXPECT_EQ(rig.State().Buffer.Path, fits);
}

TEST(Intel_Hex_Load, A_Second_Load_Starts_From_FF) {
    Temp_Folder folder;
    // Neither file has an end record. That brings a warning but the load still succeeds.
    Write(folder.File("a.hex"), Record(0x0100, 0, "1122") + "\n");
    Write(folder.File("b.hex"), Record(0x0000, 0, "33") + "\n");
    testing::Test_Rig rig;
    rig.State().Device_Top = 0xFFFF;
    ASSERT_TRUE(Load_Hex_File(rig.Application, folder.File("a.hex")));
    ASSERT_TRUE(Load_Hex_File(rig.Application, folder.File("b.hex")));
    EXPECT_EQ(rig.State().Code_Buffer[0x0100].Text(), "FF");
    EXPECT_EQ(rig.State().Code_Buffer[0x0000].Text(), "33");
    // Code_End falls from 0x0101 back to 0: it belongs to the file just loaded and isn't carried
    // over as a maximum.
    EXPECT_EQ(rig.State().Code_End, 0);
}

TEST(Intel_Hex_Load, A_Failed_Load_Leaves_Everything_As_It_Was) {
    Temp_Folder folder;
    const std::string good = folder.File("good.hex");
    // Leaves 01 to 05 in cells 0 to 4. The corrupt and joined files would put other bytes in cell
    // 0 (00 and AA), so a load that wrote cells before it had checked the whole file would be
    // seen.
    Write(good, Record(0x0000, 0, "0102030405") + "\r\n");
    struct Case {
        std::string Path, Message;
    };
    const std::string corrupt = folder.File("corrupt.hex");
    // the first records are sound; the bad one comes late
    Write(corrupt, Image_0000_To(0x3F).substr(0, 4 * 45) +
                       ":10004000FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF00\r\n");
    // Files without a single data byte are not programs: loading one would
    // program FF over the whole chip.
    const std::string empty = folder.File("empty.hex");
    Write(empty, "");
    const std::string text = folder.File("notes.txt");
    Write(text, "Remember to buy milk.\n\n  and eggs: 12\n");
    const std::string binary = folder.File("image.bin");
    // The length is given because the data holds zero bytes, which would otherwise end the string
    // after its first byte. It also has a colon in the middle, which must not make it look like a
    // HEX file.
    Write(binary, std::string("\x02\x00\x30\x75\x81\x07:\x00\xff", 9));
    const std::string end_only = folder.File("end.hex");
    Write(end_only, ":00000001FF\r\n");
    // a line break lost between two records, and a record after the end
    const std::string joined = folder.File("joined.hex");
    Write(joined, Record(0x0000, 0, "AA") + Record(0x0001, 0, "BB") + "\r\n:00000001FF\r\n");
    const std::string after_end = folder.File("after.hex");
    Write(after_end, Record(0x0000, 0, "AA") + "\r:00000001FF\r" + Record(0x0001, 0, "BB") + "\r");
#ifndef _WIN32 // FIFOs and devices are POSIX's
    const std::string fifo = folder.File("pipe.hex");
    // Nothing ever writes to this FIFO. A plain blocking open for reading would wait for a writer
    // forever, so the loader has to find out what kind of file it is first; /dev/zero in the table
    // is the matching case of a read that never ends.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
#endif
    const std::string huge = folder.File("huge.hex");
    Write(huge, "");
    // One byte over the limit: 16 * 1024 * 1024 + 1 = 16777217. Resizing gives the file its length
    // without the test writing 16 MB of text.
    fs::resize_file(huge, Largest_Hex_File + 1);
    // A file with no record at all gets the message about missing data records, not the "not a
    // record" error for its first line, since the useful news is that it's the wrong file. As soon
    // as one record is there, the line errors apply.
    const Case cases[] = {
        {corrupt, "Line 5: checksum mismatch."},
        {folder.File("missing.hex"), "No such file or directory"},
        {folder.Path.string(), "Is a directory"},
        {empty, "The file holds no data records."},
        {text, "The file holds no data records."},
        {binary, "The file holds no data records."},
        {end_only, "The file holds no data records."},
        {joined, "Line 1: a second record after the checksum (a line break is missing)."},
        {after_end, "Line 3: data after the end-of-file record of line 2."},
#ifndef _WIN32
        {fifo, "Not a regular file (a FIFO)"},
        {"/dev/zero", "Not a regular file (a character device)"},
#endif
        {huge, "File too large: 16777217 bytes, more than 16 MB"},
    };
    for (const auto& c : cases) {
        testing::Test_Rig rig;
        rig.State().Device_Top = 0x07FF;
        ASSERT_TRUE(Load_Hex_File(rig.Application, good));
        const std::string date = rig.Ui.File_Date;
        // good.hex has no end record, so loading it has left the warning about a file cut short.
        // Without this the exact comparison below would find two messages.
        rig.Ui.Messages.clear();

        EXPECT_FALSE(Load_Hex_File(rig.Application, c.Path));
        // The message names the file and what is wrong with it.
        EXPECT_EQ(rig.Ui.Messages,
                  std::vector<std::string>{"Error to open file.\n" + c.Path + ": " + c.Message});
        EXPECT_EQ(rig.State().Code_Buffer[0].Text(), "01");
        EXPECT_EQ(rig.State().Code_Buffer[4].Text(), "05");
        // The corrupt file's four sound records would put 10 here.
        EXPECT_EQ(rig.State().Code_Buffer[0x10].Text(), "FF");
        EXPECT_EQ(rig.State().Code_End, 4);
        EXPECT_EQ(rig.Ui.File_Name, good);
        EXPECT_EQ(rig.Ui.File_Date, date);
    }
}

TEST(Intel_Hex_Load, A_File_Cut_Short_Loads_With_A_Warning) {
    Temp_Folder folder;
    const std::string whole = folder.File("whole.hex");
    const std::string cut = folder.File("cut.hex");
    const std::string image = Image_0000_To(0x3F);
    Write(whole, image);
    // cut on a line boundary: every record is sound, the end record is gone
    Write(cut, image.substr(0, 2 * 45));

    testing::Test_Rig rig;
    rig.State().Device_Top = 0x07FF;
    ASSERT_TRUE(Load_Hex_File(rig.Application, whole));
    EXPECT_TRUE(rig.Ui.Messages.empty());
    ASSERT_TRUE(Load_Hex_File(rig.Application, cut));
    EXPECT_EQ(
        rig.Ui.Messages,
        std::vector<std::string>{"The end-of-file record is missing: the file may be cut short."});
    // Two records of 16 bytes were kept, so the image ends at 0x1F. The value 0x3F would be left
    // over from the file loaded before.
    EXPECT_EQ(rig.State().Code_End, 0x1F);
    EXPECT_EQ(rig.Ui.File_Name, cut);

    Cell_Buffer cells;
    EXPECT_TRUE(Parse_Intel_Hex(image, cells).Has_End);
    EXPECT_FALSE(Parse_Intel_Hex(image.substr(0, 2 * 45), cells).Has_End);
}

TEST(Intel_Hex_Load, Load_Command_Asks_For_A_File) {
    Temp_Folder folder;
    Write(folder.File("x.hex"), Record(0x0000, 0, "77") + "\n");
    testing::Test_Rig rig;
    rig.State().Device_Top = 0x07FF;
    // Open_Answer, the path the rig gives back for the file question, has not been set yet.
    EXPECT_FALSE(Load_Command(rig.Application)); // cancelled
    EXPECT_TRUE(rig.Ui.File_Name.empty());
    rig.Ui.Open_Answer = folder.File("x.hex");
    EXPECT_TRUE(Load_Command(rig.Application));
    EXPECT_EQ(rig.State().Code_Buffer[0].Text(), "77");
}

TEST(Intel_Hex_Load, File_Date_Text) {
    Temp_Folder folder;
    const std::string path = folder.File("dated.hex");
    Write(path, "");
    // A time 400 days back can't be mistaken for the current time, nor for the moment the file was
    // written.
    const auto when = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
    fs::last_write_time(path, when);
    // The file clock may count from another epoch than the system clock, so the time is converted
    // before it becomes a time_t. The expected text is in local time, day before month.
    const std::time_t seconds = std::chrono::system_clock::to_time_t(
        std::chrono::time_point_cast<std::chrono::system_clock::duration>(
            std::chrono::file_clock::to_sys(when)));
    char expected[32];
    std::strftime(expected, sizeof expected, "%d/%m/%Y %H:%M:%S", std::localtime(&seconds));
    EXPECT_EQ(File_Date_Text(path), expected);
    EXPECT_EQ(File_Date_Text(folder.File("none.hex")), "");
}

// ---------------------------------------------------------------- writing

TEST(Intel_Hex_Write, Record_Checksums) {
    Cell_Buffer cells;
    cells.Fill("FF");
    // The arguments are the byte count, the address and the record type. Here 10 + 01 + 80 + 16 *
    // FF = 1081 hex; the low byte 81 leaves 7F. These lines are literals, so they also hold if
    // Record and the writer were wrong in the same way.
    EXPECT_EQ(Make_Hex_Record(cells, 16, 0x0180, 0), ":10018000FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF7F");
    EXPECT_EQ(Make_Hex_Record(cells, 16, 0x01F0, 0), ":1001F000FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF0F");
    EXPECT_EQ(Make_Hex_Record(cells, 0, 0, 1), ":00000001FF");
    cells[0].Set("02");
    cells[1].Set("00");
    cells[2].Set("11");
    cells[3].Set("32");
    EXPECT_EQ(Make_Hex_Record(cells, 4, 0, 0), ":0400000002001132B7"); // as sdcc wrote it
}

TEST(Intel_Hex_Write, Lower_Case_Is_Kept_With_The_Same_Checksum) {
    Cell_Buffer lower, upper;
    lower.Fill("FF");
    upper.Fill("FF");
    lower[0x20].Set("3a");
    lower[0x21].Set("bc");
    upper[0x20].Set("3A");
    upper[0x21].Set("BC");
    const std::string l = Make_Hex_Record(lower, 16, 0x20, 0),
                      u = Make_Hex_Record(upper, 16, 0x20, 0);
    // The data starts at character 9, after the colon, count, address and type. The checksum comes
    // from the byte values, not from the letters.
    EXPECT_EQ(l.substr(9, 4), "3abc");
    EXPECT_EQ(u.substr(9, 4), "3ABC");
    EXPECT_EQ(l.substr(l.size() - 2), u.substr(u.size() - 2));
}

TEST(Intel_Hex_Write, Cells_That_Are_Not_Bytes_Are_Written_As_FF) {
    Cell_Buffer cells; // every cell empty, as before any load
    cells[1].Set("5");
    cells[2].Set("G1");
    cells[3].Set("a0");
    // The checksum has to cover the FF that is written in place of a bad cell, not what the cell
    // held: 04 + 3 * FF + A0 = 3A1 hex, so it is 5F.
    EXPECT_EQ(Make_Hex_Record(cells, 4, 0, 0), Record(0, 0, "FFFFFFa0"));
}

TEST(Intel_Hex_Write, Save_After_A_Small_Load_Covers_The_Whole_Chip) {
    Temp_Folder folder;
    const std::string in = folder.File("small.hex"), out = folder.File("saved.hex");
    Write(in, Image_0000_To(0x000F));
    testing::Test_Rig rig;
    rig.State().Device_Top = 0x07FF;
    ASSERT_TRUE(Load_Hex_File(rig.Application, in));
    // The last argument is the last address written, inclusive. The load left Code_End at 15, and
    // the save must still go on to 2047.
    ASSERT_TRUE(Save_Hex_File(rig.Application, out, 2047));

    const std::string text = Read(out);
    std::vector<std::string> lines;
    for (std::size_t pos = 0; pos < text.size();) {
        const auto end = text.find("\r\n", pos);
        // Has to be an ASSERT: with npos the next position would wrap round to 1 and the loop
        // would never end.
        ASSERT_NE(end, std::string::npos) << "every line ends in CR LF";
        lines.push_back(text.substr(pos, end - pos));
        pos = end + 2;
    }
    // 2048 bytes in records of 16 make 128, and the end record is one more. The last data record
    // starts at 127 * 16 = 07F0.
    ASSERT_EQ(lines.size(), 129u);
    EXPECT_EQ(lines[0], Record(0, 0, "000102030405060708090A0B0C0D0E0F"));
    for (int i = 1; i < 128; ++i)
        ASSERT_EQ(lines[i], Record(i * 16, 0, Repeat("FF", 16))) << i;
    EXPECT_EQ(lines[127].substr(3, 4), "07F0");
    EXPECT_EQ(lines[128], ":00000001FF");
    EXPECT_EQ(text, Format_Intel_Hex(rig.State().Code_Buffer, 2047));
}

TEST(Intel_Hex_Write, Round_Trip_Gives_The_Same_Cells) {
    Temp_Folder folder;
    testing::Test_Rig rig;
    rig.State().Device_Top = 0xFFFF;
    auto& cells = rig.State().Code_Buffer;
    // A fixed seed gives the same bytes on every run, so a failure can be repeated. The arithmetic
    // is unsigned, where overflow wraps by definition, and the upper bits are used because the low
    // ones of such a generator repeat quickly.
    unsigned seed = 12345;
    for (int a = 0; a < Cell_Buffer::Size; ++a) {
        seed = seed * 1103515245u + 12345u;
        std::string byte = Byte_To_Hex(static_cast<int>((seed >> 16) & 0xFF));
        // Every third cell is lower case, which mixes both cases within one record; the comparison
        // below is on text, so a change of case would fail it.
        if (a % 3 == 0)
            byte = std::string{static_cast<char>(std::tolower(byte[0])),
                               static_cast<char>(std::tolower(byte[1]))};
        cells[a].Set(byte);
    }
    const Cell_Buffer before = cells;
    const std::string path = folder.File("whole.hex");
    ASSERT_TRUE(Save_Hex_File(rig.Application, path, 65535));
    // `cells` refers to the rig's own buffer. Wiping it makes sure that what is compared
    // afterwards came from the file; `before` is a copy and keeps the original.
    cells.Fill("00");
    ASSERT_TRUE(Load_Hex_File(rig.Application, path)) << rig.Ui.Messages.back();
    for (int a = 0; a < Cell_Buffer::Size; ++a)
        ASSERT_EQ(cells[a].Text(), before[a].Text()) << a;
    EXPECT_EQ(rig.State().Code_End, 65535);
    EXPECT_TRUE(rig.Ui.Messages.empty());
}

TEST(Intel_Hex_Write, A_Failed_Save_Keeps_The_Old_File_And_Leaves_No_Temporary) {
    Temp_Folder folder;
    testing::Test_Rig rig;
    rig.State().Code_Buffer.Fill("00");
    // the target is a folder that holds a file: the rename over it fails
    const std::string target = folder.File("taken");
    fs::create_directory(target);
    Write(target + "/inside", "x");
    EXPECT_FALSE(Save_Hex_File(rig.Application, target, 15));
    ASSERT_EQ(rig.Ui.Messages.size(), 1u);
    // rfind with position 0 tests that the message starts with this text. The reason after it
    // comes from the system and may differ, so the next check asks merely that there is one.
    EXPECT_EQ(rig.Ui.Messages[0].rfind("Error to save file.\n", 0), 0u) << rig.Ui.Messages[0];
    EXPECT_GT(rig.Ui.Messages[0].size(), std::string("Error to save file.\n").size());
    EXPECT_EQ(Read(target + "/inside"), "x");

    const std::string missing_folder = folder.File("no/such/folder.hex");
    EXPECT_FALSE(Save_Hex_File(rig.Application, missing_folder, 15));
    EXPECT_EQ(rig.Ui.Messages.back(), "Error to save file.\nNo such file or directory");

    const std::string old = folder.File("old.hex");
    Write(old, "old");
    ASSERT_TRUE(Save_Hex_File(rig.Application, old, 15));
    EXPECT_EQ(Read(old), Format_Intel_Hex(rig.State().Code_Buffer, 15));
    int entries = 0;
    for ([[maybe_unused]] auto& e : fs::directory_iterator(folder.Path))
        ++entries;
    // The iterator doesn't go into subfolders, so "inside" isn't counted. A "no" folder made for
    // the failed save would be a third entry.
    EXPECT_EQ(entries, 2); // "taken" and "old.hex": no temporary left behind
}

TEST(Intel_Hex_Write, Never_Over_The_Settings_File) {
    Temp_Folder folder;
    testing::Test_Rig rig;
    rig.Application.Config_Path = folder.File("settings.kov");
    Write(rig.Application.Config_Path, "[Setting]\n");
    // Names the settings file by a different text than Config_Path, so comparing the two strings
    // would not protect it. The folder "sub" is made before the save because the path can't be
    // followed on POSIX systems without it.
    const std::string named = folder.File("sub/../settings.kov");
    fs::create_directory(folder.Path / "sub");
    EXPECT_FALSE(Save_Hex_File(rig.Application, named, 15));
    EXPECT_EQ(rig.Ui.Messages.back(),
              "Error to save file.\n" + named + " is this program's settings file; not replaced.");
    EXPECT_EQ(Read(rig.Application.Config_Path), "[Setting]\n");
}

} // namespace
} // namespace orvane
