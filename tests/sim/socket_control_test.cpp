// Chips put into and taken out of the simulated socket, and their flash written
// to files, as the control FIFO's commands do it.

#include "socket_control.h"

#include "sim_process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace orvane::sim {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::Temp_Dir;

Chip_Model Chip(const std::string& name) {
    Chip_Model chip;
    EXPECT_TRUE(Chip_By_Name(name, chip)) << name;
    return chip;
}

// An AT89S52 that was programmed and locked.
Board_Model Used_Board() {
    Board_Model board(Chip("AT89S52"));
    board.Preload(0, {0x02, 0x00, 0x30, 0x12});
    board.Handle("1403");
    return board;
}

Bytes Read_File(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::set<std::string> Files_In(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

TEST(Socket_Control, InsertPutsAFreshChipIn) {
    const struct {
        std::string Line, Chip;
        int Bad_Byte; // -1: none
    } cases[] = {
        {"insert", "AT89S2051", -1}, // the --chip chip
        {"insert AT89S8253", "AT89S8253", -1},
        {"insert AT89S52 fail-verify-at 1A", "AT89S52", 0x1A},
        {"insert fail-verify-at 1a AT89C2051", "AT89C2051", 0x1A},
        {"  insert   AT89S52\t", "AT89S52", -1},
        {"insert none", "none", -1},
    };
    for (const auto& c : cases) {
        Board_Model board = Used_Board();
        board.Set_Bad_Byte(0x05);
        ASSERT_TRUE(Run_Socket_Command(c.Line, board, "AT89S2051")) << c.Line;
        const Chip_Model expected = Chip(c.Chip);
        EXPECT_EQ(board.Chip().Name, expected.Name) << c.Line;
        EXPECT_EQ(board.Flash(), Bytes(static_cast<std::size_t>(expected.Top + 1), 0xFF)) << c.Line;
        EXPECT_EQ(board.Lock_Bits(), 0) << c.Line;
        if (expected.Empty) continue;
        // Four groups of zeros, a whole page for the page-written chips: only
        // the bad byte keeps its FF.
        board.Handle("160000");
        for (int group = 0; group < 4; ++group)
            EXPECT_EQ(board.Handle("110000000000000000"), "Ok") << c.Line;
        for (int at = 0; at < 32; ++at)
            EXPECT_EQ(board.Flash()[at], at == c.Bad_Byte ? 0xFF : 0x00) << c.Line << " " << at;
    }
}

TEST(Socket_Control, ACommandThatCantBeDoneLeavesTheSocketAsItWas) {
    Temp_Dir dir;
    const std::string missing = dir.File("no/such/folder.bin");
    for (const std::string& line : std::vector<std::string>{
             "insert AT89X99", "insert fail-verify-at", "INSERT AT89S52", "dump", "dump a b",
             "remove a b", "frobnicate", "", "dump " + missing, "remove " + missing, "set",
             "set 10", "set 10 ABC", "set 10 GG", "set x10 00", "set 1FFF 0000", "set -1 00",
             "set 10 +1", "set 10 00 11"}) {
        Board_Model board = Used_Board();
        const Bytes flash = board.Flash();
        EXPECT_FALSE(Run_Socket_Command(line, board, "AT89S52")) << line;
        EXPECT_EQ(board.Chip().Name, "AT89S52") << line;
        EXPECT_EQ(board.Flash(), flash) << line;
        EXPECT_EQ(board.Lock_Bits(), 3) << line;
    }
    EXPECT_EQ(Files_In(dir.Path()), std::set<std::string>{});
}

TEST(Socket_Control, DumpAndRemoveWriteTheWholeFlash) {
    Temp_Dir dir;
    Board_Model board = Used_Board();
    const Bytes flash = board.Flash();
    ASSERT_EQ(flash.size(), 0x2000u);

    // A longer file already there is replaced whole.
    std::ofstream(dir.File("a.bin"), std::ios::binary) << std::string(0x3000, 'x');
    ASSERT_TRUE(Run_Socket_Command("dump " + dir.File("a.bin"), board, "AT89S52"));
    EXPECT_EQ(Read_File(dir.File("a.bin")), flash);
    EXPECT_EQ(board.Chip().Name, "AT89S52") << "a dump leaves the chip in";

    ASSERT_TRUE(Run_Socket_Command("remove " + dir.File("b.bin"), board, "AT89S52"));
    EXPECT_EQ(Read_File(dir.File("b.bin")), flash);
    EXPECT_TRUE(board.Chip().Empty);

    // The empty socket has no flash.
    ASSERT_TRUE(Run_Socket_Command("dump " + dir.File("c.bin"), board, "AT89S52"));
    EXPECT_EQ(Read_File(dir.File("c.bin")), Bytes{});
    EXPECT_TRUE(Run_Socket_Command("remove", board, "AT89S52"));

    EXPECT_EQ(Files_In(dir.Path()), (std::set<std::string>{"a.bin", "b.bin", "c.bin"}));
}

TEST(Socket_Control, SetPutsBytesStraightIntoTheFlash) {
    Board_Model board = Used_Board();
    Bytes flash = board.Flash();
    // Bits can go either way, as in cells that have gone bad; the last byte
    // of the chip can be set, nothing past it.
    ASSERT_TRUE(Run_Socket_Command("set 1a 00fF3c", board, "AT89S52"));
    ASSERT_TRUE(Run_Socket_Command("set 1FFF 5A", board, "AT89S52"));
    flash[0x1A] = 0x00;
    flash[0x1B] = 0xFF;
    flash[0x1C] = 0x3C;
    flash[0x1FFF] = 0x5A;
    EXPECT_EQ(board.Flash(), flash);
    EXPECT_EQ(board.Lock_Bits(), 3) << "the lock bits are not touched";
}

TEST(Socket_Control, SendPutsItsTextOnTheWireWithItsCarriageReturns) {
    const struct {
        std::string Line;
        std::optional<std::string> Text; // none: no send command
    } cases[] = {
        {"send Ok\\r", "Ok\r"},
        {"send Ok", "Ok"}, // a line the board never ended
        {"send KOV-ISP V2\\r\\r", "KOV-ISP V2\r\r"},
        {"send \\", "\\"},
        {"send ", ""},
        {"sendOk", std::nullopt},
        {"insert", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Send_Text(c.Line), c.Text) << c.Line;
}

} // namespace
} // namespace orvane::sim
