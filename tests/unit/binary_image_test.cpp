/*
 * Checks how raw binary images move between bytes and the cells of the code buffer. The first
 * tests take the conversion alone: choosing a format from a path, parsing bytes into two-digit hex
 * cells and formatting cells back into bytes. The last one loads and saves files through the
 * application state of a test rig, where a good load also sets Code_End and the file name shown.
 * Its steps share one rig, so each refused load is measured against the state left by the one good
 * load before it.
 */
#include "base/binary_image.h"
#include "base/hex_text.h"
#include "operations/image_file.h"
#include "support/temp_files.h"
#include "support/test_rig.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace orvane {
namespace {

using orvane::testing::Temp_Folder;
const auto Write = orvane::testing::Write_Text;
const auto Read = orvane::testing::Read_Text;

// Byte i is first + 7 * i, cut to eight bits: Bytes(3) gives 00 07 0E. As 7 is odd, 256 bytes in a
// row hold every value once, so a longer run includes zero bytes and values above 7F.
std::string Bytes(int count, int first = 0) {
    std::string out;
    for (int i = 0; i < count; ++i)
        out.push_back(static_cast<char>((first + i * 7) & 0xFF));
    return out;
}

TEST(Binary_Image, Format_By_Name) {
    for (const char* name : {"a.bin", "DUMP.BIN", "x/y.Bin", ".bin"})
        EXPECT_EQ(Format_Of_Path(name), Image_Format::Binary) << name;
    // The last suffix decides, so a.bin.hex is hex, and a name without the dot does not count as
    // binary.
    for (const char* name : {"a.hex", "a.bin.hex", "bin", "a.binx", "", "a.ihx"})
        EXPECT_EQ(Format_Of_Path(name), Image_Format::Hex) << name;
}

TEST(Binary_Image, Parse_And_Format_Round_Trip) {
    // The explicit length is needed because the literal starts with a NUL, which would otherwise
    // end the string at once. The total is 303 bytes, so the last address is 302.
    const std::string bytes = Bytes(300) + std::string("\0\xFF\x80", 3);
    Cell_Buffer cells;
    // Cells start as 00, so an FF found past the end of the data must come from the parse.
    cells.Fill("00");
    const auto parsed = Parse_Binary_Image(bytes, cells);
    ASSERT_TRUE(parsed.Ok) << parsed.Error;
    EXPECT_EQ(parsed.Code_End, 302);
    EXPECT_EQ(cells[0].Text(), "00");
    EXPECT_EQ(cells[1].Text(), "07");
    EXPECT_EQ(cells[300].Text(), "00");
    EXPECT_EQ(cells[301].Text(), "FF");
    EXPECT_EQ(cells[302].Text(), "80");
    EXPECT_EQ(cells[303].Text(), "FF"); // past the file: erased
    EXPECT_EQ(cells[65535].Text(), "FF");

    // Written back: the same bytes, then FF up to the top; a cell that is not
    // two hex digits goes out as FF.
    cells[303].Set("4");
    // The top is the last address written, not a count: 07FF gives 2048 bytes, 303 from the data
    // and 1745 of FF.
    const std::string out = Format_Binary_Image(cells, 0x07FF);
    ASSERT_EQ(out.size(), 0x0800u);
    EXPECT_EQ(out.substr(0, bytes.size()), bytes);
    EXPECT_EQ(out.substr(bytes.size()), std::string(0x0800 - bytes.size(), '\xFF'));
    EXPECT_EQ(Format_Binary_Image(cells, 0xFFFF).size(), 0x10000u);
}

TEST(Binary_Image, Empty_And_Oversized_Are_Refused) {
    Cell_Buffer cells;
    EXPECT_FALSE(Parse_Binary_Image("", cells).Ok);
    EXPECT_NE(Parse_Binary_Image("", cells).Error.find("no data"), std::string::npos);
    // 65536 bytes fill addresses 0000 to FFFF exactly; one byte more has no cell to go to.
    EXPECT_TRUE(Parse_Binary_Image(std::string(65536, '\x12'), cells).Ok);
    const auto big = Parse_Binary_Image(std::string(65537, '\x12'), cells);
    EXPECT_FALSE(big.Ok);
    EXPECT_NE(big.Error.find("too large"), std::string::npos);
}

TEST(Binary_Image, Load_And_Save_Through_The_State) {
    Temp_Folder dir;
    testing::Test_Rig rig;
    App& app = rig.Application;
    // The chip holds 4 KB and the file 2 KB, so the save up to 0FFF has to pad the upper half.
    app.State.Device_Top = 0x0FFF;
    const std::string bytes = Bytes(0x0800, 3);
    Write(dir.File("code.BIN"), bytes);

    // By name, as start-up and the automatic run reload a file.
    ASSERT_TRUE(Load_Image_File(app, dir.File("code.BIN")));
    EXPECT_EQ(app.State.Code_End, 0x07FF);
    EXPECT_EQ(rig.Ui.Get_File_Name(), dir.File("code.BIN"));
    // The last byte is 3 + 7 * 2047 = 14332, which is FC after the cut. The cast keeps it from
    // going negative where char is signed.
    EXPECT_EQ(app.State.Code_Buffer[0x07FF].Text(),
              Byte_To_Hex(static_cast<unsigned char>(bytes.back())));
    EXPECT_TRUE(rig.Ui.Messages.empty());

    ASSERT_TRUE(Save_Image_File(app, dir.File("out.bin"), 0x0FFF, Image_Format::Binary));
    EXPECT_EQ(Read(dir.File("out.bin")), bytes + std::string(0x0800, '\xFF'));

    // A file that can't be read leaves the state as it was.
    struct Case {
        const char* What;
        std::string Path;
        const char* Reason;
    };
    Write(dir.File("empty.bin"), "");
    Write(dir.File("big.bin"), std::string(70000, '\x01'));
    std::filesystem::create_directory(dir.File("folder.bin"));
    for (const Case& c : {Case{"empty", dir.File("empty.bin"), "no data"},
                          Case{"larger than 64 KB", dir.File("big.bin"), "too large"},
                          Case{"missing", dir.File("none.bin"), ""},
                          Case{"a folder", dir.File("folder.bin"), ""}}) {
        SCOPED_TRACE(c.What);
        // Cleared each round, so the single message expected below belongs to this load.
        rig.Ui.Messages.clear();
        EXPECT_FALSE(Load_Binary_File(app, c.Path));
        ASSERT_EQ(rig.Ui.Messages.size(), 1u);
        EXPECT_EQ(rig.Ui.Messages[0].rfind("Error to open file.\n", 0), 0u);
        EXPECT_NE(rig.Ui.Messages[0].find(c.Reason), std::string::npos) << rig.Ui.Messages[0];
        EXPECT_EQ(app.State.Code_End, 0x07FF);
        EXPECT_EQ(rig.Ui.Get_File_Name(), dir.File("code.BIN"));
    }

    // Bigger than the chip but within 64 KB: refused, naming both ranges.
    Write(dir.File("wide.bin"), Bytes(0x1000 + 1));
    // 0x1001 bytes end at address 1000, one past the chip's top, so this is the smallest file that
    // does not fit.
    rig.Ui.Messages.clear();
    EXPECT_FALSE(Load_Binary_File(app, dir.File("wide.bin")));
    ASSERT_EQ(rig.Ui.Messages.size(), 1u);
    EXPECT_NE(rig.Ui.Messages[0].find("covers 0000-1000 (4097 bytes)"), std::string::npos);
    EXPECT_EQ(rig.Ui.Get_File_Name(), dir.File("code.BIN"));

    // A save that fails says so and leaves the old file.
    rig.Ui.Messages.clear();
    EXPECT_FALSE(Save_Binary_File(app, dir.File("no/such/folder/x.bin"), 0x0FFF));
    ASSERT_EQ(rig.Ui.Messages.size(), 1u);
    EXPECT_EQ(rig.Ui.Messages[0].rfind("Error to save file.", 0), 0u);
}

} // namespace
} // namespace orvane
