// A person's edit of one code buffer cell: the cell, the end of the code, and
// addresses outside the buffer.
#include "operations/code_edit.h"
#include "support/test_rig.h"

#include <gtest/gtest.h>

using namespace orvane;
using orvane::testing::Test_Rig;

namespace {

// The end of the code starts at 0x0123, different from the chip's top, so that a test can see
// whether an edit moved it.
struct Edit_Rig : Test_Rig {
    Edit_Rig() {
        State().Device_Top = 0x1FFF;
        State().Code_End = 0x0123;
        State().Code_Buffer.Fill("FF");
    }
};

TEST(Code_Edit, AnEditSetsTheCellAndMakesTheWholeChipTheCode) {
    struct Case {
        int Address;
        const char* Text;
        const char* Stored;
    };
    // The addresses include both ends of the buffer and the chip's top. Text longer than a byte is
    // cut to its first two characters, so "12345" is stored as "12", and lower case is kept.
    for (const Case& c : {Case{0, "A5", "A5"}, Case{0x10, "3c", "3c"}, Case{0x1FFF, "00", "00"},
                          Case{Cell_Buffer::Size - 1, "7E", "7E"}, Case{5, "12345", "12"}}) {
        Edit_Rig rig;
        EXPECT_TRUE(Edit_Code_Cell(rig.Application, c.Address, c.Text)) << c.Address;
        EXPECT_EQ(rig.State().Code_Buffer[c.Address].Text(), c.Stored) << c.Address;
        EXPECT_EQ(rig.State().Code_End, 0x1FFF) << c.Address;
        // Its neighbours keep what they had.
        if (c.Address > 0) {
            EXPECT_EQ(rig.State().Code_Buffer[c.Address - 1].Text(), "FF") << c.Address;
        }
    }
}

TEST(Code_Edit, AnAddressOutsideTheBufferChangesNothing) {
    // One step and many steps beyond either end. A refused edit has to leave Code_End at 0x0123
    // too, and the first and last cells are checked because a clamped address would land there.
    for (int address : {-1, -0x10000, Cell_Buffer::Size, Cell_Buffer::Size + 16}) {
        Edit_Rig rig;
        EXPECT_FALSE(Edit_Code_Cell(rig.Application, address, "00")) << address;
        EXPECT_EQ(rig.State().Code_End, 0x0123) << address;
        EXPECT_EQ(rig.State().Code_Buffer[0].Text(), "FF") << address;
        EXPECT_EQ(rig.State().Code_Buffer[Cell_Buffer::Size - 1].Text(), "FF") << address;
    }
}

} // namespace
