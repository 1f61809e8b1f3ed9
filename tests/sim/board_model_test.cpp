// The simulated board's own behaviour: the flash model, page writes, the lock
// byte in each chip's encoding, and the replies to odd commands.

#include "board_model.h"

#include "base/catalogue.h"
#include "operations/chip_select.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvane::sim {
namespace {

// A name without a model only records a failure, and the board is still built from a default
// Chip_Model. ASSERT_TRUE can't be used here: it leaves the function with a plain return, and this
// one must return a board.
Board_Model Board(const std::string& chip) {
    Chip_Model model;
    EXPECT_TRUE(Chip_By_Name(chip, model)) << chip;
    return Board_Model(model);
}

// Programming flash can only turn ones into zeros, so a second write combines with the first: F0
// AND 0F gives 00. Each command that reads or writes a group moves the address counter on, which
// is why "160000" comes before every access to the same group.
TEST(Board_Model, WritesCanOnlyClearBits) {
    Board_Model board = Board("AT89S52");
    EXPECT_EQ(board.Handle("160000"), "Ok");
    EXPECT_EQ(board.Handle("11F0F0F0F0F0F0F0F0"), "Ok");
    EXPECT_EQ(board.Handle("160000"), "Ok");
    EXPECT_EQ(board.Handle("110F0F0F0F0F0F0F0F"), "Ok"); // no erase in between
    EXPECT_EQ(board.Handle("160000"), "Ok");
    EXPECT_EQ(board.Handle("22"), "0000000000000000");
    // Only the erase brings ones back: the group reads FF again, neither of the two written
    // patterns.
    EXPECT_EQ(board.Handle("10"), "Ok");
    EXPECT_EQ(board.Handle("160000"), "Ok");
    EXPECT_EQ(board.Handle("22"), "FFFFFFFFFFFFFFFF");
}

// Runs the same steps on a chip that stores each group at once and on one that stores a whole
// page, as the bad byte and the fresh state after an insert must hold for both ways of writing.
TEST(Board_Model, SocketIsFilledAndEmptiedAndABadByteKeepsItsErasedValue) {
    for (const char* name : {"AT89S52", "AT89S2051"}) { // byte-written and page-written
        Board_Model board = Board("none");
        EXPECT_EQ(board.Handle("23"), "FFFFFF");
        Chip_Model chip;
        ASSERT_TRUE(Chip_By_Name(name, chip));
        board.Insert(chip);
        // The bad byte is set after the insert, because putting a chip in clears it.
        board.Set_Bad_Byte(0x1A);
        EXPECT_EQ(board.Handle("23"), chip.Signature) << name;
        board.Handle("160000");
        // Four groups of eight bytes fill addresses 00 to 1F. That reaches past the bad byte at 1A
        // and also completes one 32-byte page, without which the page-written chip would store
        // nothing.
        for (int group = 0; group < 4; ++group)
            board.Handle("110000000000000000");
        EXPECT_EQ(board.Flash()[0x19], 0x00) << name;
        EXPECT_EQ(board.Flash()[0x1A], 0xFF) << name;
        // Locks the chip, so that the writes after the next insert can only land if the insert
        // took the lock bits away.
        board.Handle("1401");
        // A chip put in is fresh: all FF, no lock bits, no bad byte.
        board.Insert(chip);
        EXPECT_EQ(board.Lock_Bits(), 0);
        board.Handle("160000");
        for (int group = 0; group < 4; ++group)
            board.Handle("110000000000000000");
        EXPECT_EQ(board.Flash()[0x1A], 0x00) << name;
        // Address 100 lies outside the 32 bytes written since the insert, so it shows the erased
        // value of the fresh chip.
        EXPECT_EQ(board.Flash()[0x100], 0xFF) << name;
    }
}

// Reads, writes and blank checks share one address counter, and each moves it by eight. Hex digits
// are accepted in either case but sent back in upper case.
TEST(Board_Model, AddressCounterMovesEightBytesPerCommandAndReadsUpperCase) {
    Board_Model board = Board("AT89S52");
    board.Handle("160000");
    EXPECT_EQ(board.Handle("11abcdef0123456789"), "Ok"); // lower case accepted
    EXPECT_EQ(board.Handle("1100112233445566FF"), "Ok");
    EXPECT_EQ(board.Address(), 16);
    board.Handle("160000");
    EXPECT_EQ(board.Handle("22"), "ABCDEF0123456789");
    // The read before this left the counter at 8, so this checks bytes 8 to 15, which hold the
    // second group. The counter moves on even when the answer is "Not blank"; otherwise the next
    // check would see the same group and fail too.
    EXPECT_EQ(board.Handle("28"), "Not blank");
    EXPECT_EQ(board.Handle("28"), "Ok"); // address 16..23 still blank
    board.Handle("160000");
    board.Handle("22");
    EXPECT_EQ(board.Handle("22"), "00112233445566FF");
}

// The counter may run past the last flash address. Commands there still get their normal replies,
// but nothing is stored and the flash doesn't grow.
TEST(Board_Model, PastTheTopReadsFFAndDropsWrites) {
    Board_Model board = Board("AT89S2051"); // top 7FF, page 32
    // 7F8 is 800 less 8, the last whole group of this chip. One write takes the counter to 800,
    // just past the top.
    board.Handle("1607F8");
    // 7F8 is the last group of the page at 7E0: the page is written at once.
    EXPECT_EQ(board.Handle("110000000000000000"), "Ok");
    EXPECT_EQ(board.Handle("110000000000000000"), "Ok"); // 800: past the top
    board.Handle("1607F8");
    EXPECT_EQ(board.Handle("22"), "0000000000000000");
    EXPECT_EQ(board.Handle("22"), "FFFFFFFFFFFFFFFF");
    // The two reads moved the counter to 808. Bytes past the top count as FF, so the check finds
    // them blank.
    EXPECT_EQ(board.Handle("28"), "Ok");
    EXPECT_EQ(board.Flash().size(), 0x800u);
}

// A page-written chip gathers the groups of a page and stores them when the page's last byte comes
// in. An image that ends inside a page therefore loses its tail unless it is filled up to the
// page's end, although every group was answered "Ok".
TEST(Board_Model, PageIsWrittenOnlyWhenItsLastByteArrives) {
    Board_Model board = Board("AT89LP2052"); // page 32
    board.Handle("10");
    board.Handle("160000");
    for (int group = 0; group < 4; ++group)
        EXPECT_EQ(board.Handle("110101010101010101"), "Ok");
    // A second page left after three of its four groups.
    for (int group = 0; group < 3; ++group)
        EXPECT_EQ(board.Handle("110202020202020202"), "Ok");
    board.Handle("160000"); // ends the transfer: the latched page is lost
    for (int group = 0; group < 4; ++group)
        EXPECT_EQ(board.Handle("22"), "0101010101010101");
    for (int group = 0; group < 4; ++group)
        EXPECT_EQ(board.Handle("22"), "FFFFFFFFFFFFFFFF");

    // Carried one page further, the same image lands whole.
    board.Handle("160020");
    // Address 20 hex is 32, the start of the second page, and four groups of eight bytes reach its
    // last byte at 3F.
    for (int group = 0; group < 4; ++group)
        board.Handle("110202020202020202");
    board.Handle("160020");
    for (int group = 0; group < 4; ++group)
        EXPECT_EQ(board.Handle("22"), "0202020202020202");
}

// The counterpart of the page test: a single group is enough here, and setting the address
// afterwards loses nothing.
TEST(Board_Model, ByteWrittenChipStoresEachGroupAtOnce) {
    Board_Model board = Board("AT89S51"); // page 0
    board.Handle("160000");
    board.Handle("113333333333333333");
    board.Handle("160000");
    EXPECT_EQ(board.Handle("22"), "3333333333333333");
}

// One lock command and the lock bits that must be read back after it. Expected is what the chip
// can hold, not what was asked for: under rule A, "1407" asks for three bits and gives {1, 1, 0}.
struct Lock_Case {
    const char* Chip;
    const char* Command;
    Lock_Values Expected;
};

class Lock_Byte : public ::testing::TestWithParam<Lock_Case> {};

// Writes lock bits through the simulator and decodes the reply with the rule from the catalogue,
// so it fails if the two disagree about a chip's encoding.
TEST_P(Lock_Byte, ReadBackDecodesToWhatWasWritten) {
    const Lock_Case& c = GetParam();
    Board_Model board = Board(c.Chip);
    const Device_Record* record = Find_Device(c.Chip);
    ASSERT_NE(record, nullptr);
    // The erased reply differs between encodings, so it is kept as read and compared again after
    // the erase. The length is asserted before std::stoi, which throws on an empty string.
    const std::string blank = board.Handle("24");
    ASSERT_EQ(blank.size(), 2u);
    EXPECT_EQ(Decode_Lock_Byte(record->Rule, std::stoi(blank, nullptr, 16), {}), Lock_Values{})
        << "erased chip, reply " << blank;
    EXPECT_EQ(board.Handle(c.Command), "Ok");
    const std::string locked = board.Handle("24");
    ASSERT_EQ(locked.size(), 2u);
    EXPECT_EQ(Decode_Lock_Byte(record->Rule, std::stoi(locked, nullptr, 16), {}), c.Expected)
        << "reply " << locked;
    EXPECT_EQ(board.Handle("10"), "Ok");
    EXPECT_EQ(board.Handle("24"), blank);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, Lock_Byte,
    ::testing::Values(
        // rule A: no Lock Bit3
        Lock_Case{"AT89S2051", "1401", {1, 0, 0}}, Lock_Case{"AT89S2051", "1403", {1, 1, 0}},
        Lock_Case{"AT89LP4052", "1407", {1, 1, 0}},
        // rule B
        Lock_Case{"AT89S51", "1401", {1, 0, 0}}, Lock_Case{"AT89S52", "1403", {1, 1, 0}},
        Lock_Case{"AT89C55WD", "1407", {1, 1, 1}},
        // rule C
        Lock_Case{"AT89S53", "1401", {1, 0, 0}}, Lock_Case{"AT89S8252", "1403", {1, 1, 0}},
        Lock_Case{"AT89S8252", "1407", {1, 1, 1}},
        // rule D
        Lock_Case{"AT89S8253", "1401", {1, 0, 0}}, Lock_Case{"AT89S8253", "1403", {1, 1, 0}},
        Lock_Case{"AT89S8253", "1407", {1, 1, 1}}),
    [](const ::testing::TestParamInfo<Lock_Case>& info) {
        // Gives names such as AT89S52_1403. Googletest needs each name to be unique within the
        // suite and made of letters, digits and underscores, so a chip and command pair can be
        // listed only once.
        return std::string(info.param.Chip) + "_" + info.param.Command;
    });

// A single lock bit is enough to block writing. Only the erase lifts it, and it clears the flash
// and the lock bits together.
TEST(Board_Model, LockRefusesWritesUntilErase) {
    Board_Model board = Board("AT89S52");
    board.Handle("1401");
    board.Handle("160000");
    const std::string reply = board.Handle("110000000000000000");
    // The text of the refusal is left open; what counts is that it isn't "Ok" and that the flash
    // still reads FF below.
    EXPECT_NE(reply, "Ok");
    board.Handle("160000");
    EXPECT_EQ(board.Handle("22"), "FFFFFFFFFFFFFFFF");
    board.Handle("1403"); // more lock bits: still "Ok"
    EXPECT_EQ(board.Handle("10"), "Ok");
    board.Handle("160000");
    EXPECT_EQ(board.Handle("110000000000000000"), "Ok");
}

TEST(Board_Model, SignatureHasSixCharacters) {
    EXPECT_EQ(Board("AT89S8252").Handle("23"), "1E72FF");
    EXPECT_EQ(Board("AT89S53").Handle("23"), "1E53FF");
    EXPECT_EQ(Board("AT89S52").Handle("23"), "1E5206");
    EXPECT_EQ(Board("none").Handle("23"), "FFFFFF");
}

// An empty socket answers a write with "Ok" just as a chip does, so that reply alone doesn't show
// that anything was stored. Only the read back tells.
TEST(Board_Model, EmptySocketReadsFFAndKeepsNothing) {
    Board_Model board = Board("none");
    board.Handle("160000");
    EXPECT_EQ(board.Handle("110000000000000000"), "Ok");
    board.Handle("160000");
    EXPECT_EQ(board.Handle("22"), "FFFFFFFFFFFFFFFF");
    EXPECT_EQ(board.Handle("28"), "Ok");
    EXPECT_EQ(board.Handle("24"), "FF");
}

TEST(Board_Model, EveryCommandGetsAReply) {
    Board_Model board = Board("AT89S52");
    // Commands are matched whole: a trailing space, a missing digit or extra digits after a
    // command that takes none all give "?". One board serves all the cases in turn.
    struct Case {
        const char* Command;
        const char* Reply;
    } cases[] = {
        {"90", "KOV-ISP V2"},
        {"91", "V2.1.0 (simulated)"},
        {"03", "Ok"},
        {"04", "Ok"},
        {"07", "Ok"},
        {"010121000000", "Ok"},
        {"010104000000", "Ok"},
        {"", "?"},
        {"99", "?"},
        {"9", "?"},
        {"90 ", "?"},
        {"1402", "?"},
        {"11001122", "?"}, // short write
        {"2200", "?"},
        {"hello", "?"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(board.Handle(c.Command), c.Reply) << '"' << c.Command << '"';
}

// The simulator answers every command of the board with a reply the command
// set allows for it (board::Allowed_Reply), on every chip and the empty socket:
// the table the program holds replies to and the simulated board agree.
TEST(Board_Model, EveryReplyIsOneTheCommandSetAllows) {
    std::vector<std::string> chips = {"none"};
    for (const Device_Record& record : Device_Table)
        chips.emplace_back(record.Name);
    // The order matters: after "1401" the same write as before is sent to a locked chip, so its
    // refusal is held to the table as well. The erase near the end comes before the last blank
    // check.
    const std::vector<std::string> session = {"90",
                                              "91",
                                              "010121000000",
                                              "03",
                                              "23",
                                              "24",
                                              "160000",
                                              "28",
                                              "160000",
                                              "110000000000000000",
                                              "110123456789ABCDEF",
                                              "160000",
                                              "22",
                                              "22",
                                              "28",
                                              "28",
                                              "1401",
                                              "24",
                                              "160000",
                                              "110000000000000000",
                                              "1407",
                                              "24",
                                              "10",
                                              "160000",
                                              "28",
                                              "07",
                                              "04"};
    for (const std::string& name : chips) {
        Chip_Model chip;
        if (!Chip_By_Name(name, chip)) continue; // a catalogue entry without a model
        // Each chip gets a new board, so that no flash content, lock bits or address carries over
        // from the chip before.
        Board_Model board(chip);
        for (const std::string& command : session) {
            const std::string reply = board.Handle(command);
            EXPECT_TRUE(board::Allowed_Reply(command, reply))
                << name << ": " << command << " -> \"" << reply << '"';
        }
    }
}

TEST(Board_Model, ARefusedCommandIsAnsweredQuestionMarkAndNotDone) {
    Board_Model board = Board("AT89S52");
    board.Handle("160000");
    board.Handle("110000000000000000");
    Refusal erase;
    // Without a count, every "10" is refused, as the two tries below show.
    ASSERT_TRUE(Parse_Refusal("10", erase));
    board.Refuse(erase);
    EXPECT_EQ(board.Handle("10"), "?");
    EXPECT_EQ(board.Handle("10"), "?");
    EXPECT_EQ(board.Flash()[0], 0x00); // not erased

    // Only the 2nd "22": it is not done, so the counter stays on its group.
    Refusal second;
    ASSERT_TRUE(Parse_Refusal("22:2", second));
    // This takes the place of the refusal set before, which is why the last "10" in this block is
    // answered "Ok" again.
    board.Refuse(second);
    board.Handle("160000");
    EXPECT_EQ(board.Handle("22"), "0000000000000000");
    EXPECT_EQ(board.Handle("22"), "?");
    // The first read moved the counter from 0 to 8 and the refused one left it there. The third
    // read then returns bytes 8 to 15, which were never written.
    EXPECT_EQ(board.Address(), 8);
    EXPECT_EQ(board.Handle("22"), "FFFFFFFFFFFFFFFF");
    EXPECT_EQ(board.Handle("10"), "Ok");

    // The 2nd select code and every one after, in either letter case.
    Refusal select;
    // The code is only the command's first two digits, so "01" matches the whole select command
    // whatever follows it.
    ASSERT_TRUE(Parse_Refusal("01:2+", select));
    board.Refuse(select);
    EXPECT_EQ(board.Handle("010121000000"), "Ok");
    EXPECT_EQ(board.Handle("010121000000"), "?");
    EXPECT_EQ(board.Handle("010121000000"), "?");
    EXPECT_EQ(board.Handle("03"), "Ok");

    Refusal lower;
    ASSERT_TRUE(Parse_Refusal("1a", lower));
    EXPECT_EQ(lower.Code, "1A");
    // A code is exactly two hex digits. A colon must be followed by a count of at least 1, and at
    // most one plus sign may end the text.
    for (const char* bad : {"", "1", "101", "1G", "10:", "10:x", "10:0", "10:+", "10:2++"})
        EXPECT_FALSE(Parse_Refusal(bad, lower)) << bad;
}

// Names are matched exactly, letter case included, and there is no nearest match.
TEST(Board_Model, UnknownChipIsRefused) {
    Chip_Model chip;
    EXPECT_FALSE(Chip_By_Name("AT89X99", chip));
    EXPECT_FALSE(Chip_By_Name("at89s52", chip));
}

} // namespace
} // namespace orvane::sim
