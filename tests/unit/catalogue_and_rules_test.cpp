// Lock-bit rules, the catalogue and applying a chip.
#include "base/catalogue.h"
#include "operations/chip_select.h"
#include "session/session.h"
#include "state/lock_rules.h"
#include "support/test_rig.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace orvane;
using orvane::testing::Test_Rig;

namespace {

struct Lock_Step {
    Box box;
    int value;
};
// One row: boxes set in the given order on a fresh rig, then the three lock bits expected at the
// end. The name becomes part of the test's name, so it must be unique and made of letters, digits
// or underscores.
struct Lock_Case {
    const char* name;
    std::vector<Lock_Step> steps;
    int bit1, bit2, bit3;
};

class Lock_Rules : public ::testing::TestWithParam<Lock_Case> {};

// Set_Box is called through the application, so the rules run after each step and not just once at
// the end. The end states in the table are 000, 100, 110 and 111, written Bit1 to Bit3: a higher
// bit is not set without the lower ones.
TEST_P(Lock_Rules, EndInOneOfTheFourStates) {
    Test_Rig rig;
    for (const auto& step : GetParam().steps)
        Set_Box(rig.Application, step.box, step.value);
    EXPECT_EQ(rig.Ui.Get_Box(Box::Lock_Bit1), GetParam().bit1);
    EXPECT_EQ(rig.Ui.Get_Box(Box::Lock_Bit2), GetParam().bit2);
    EXPECT_EQ(rig.Ui.Get_Box(Box::Lock_Bit3), GetParam().bit3);
}

// The order of steps matters. In ReadBackOrder, setting Bit2 gives 110 for a moment, and clearing
// Bit1 last then takes both away; with Bit1 cleared first the end would be 110.
INSTANTIATE_TEST_SUITE_P(
    Table, Lock_Rules,
    ::testing::Values(
        Lock_Case{"Bit3SetsAll", {{Box::Lock_Bit3, 1}}, 1, 1, 1},
        Lock_Case{"Bit1ClearClearsAll", {{Box::Lock_Bit3, 1}, {Box::Lock_Bit1, 0}}, 0, 0, 0},
        Lock_Case{"Bit2SetsBit1", {{Box::Lock_Bit2, 1}}, 1, 1, 0},
        Lock_Case{"Bit2ClearClearsBit3", {{Box::Lock_Bit3, 1}, {Box::Lock_Bit2, 0}}, 1, 0, 0},
        // A read-back applied as 3 = 0, 2 = 1, 1 = 0 from all clear ends all clear.
        Lock_Case{"ReadBackOrder",
                  {{Box::Lock_Bit3, 0}, {Box::Lock_Bit2, 1}, {Box::Lock_Bit1, 0}},
                  0,
                  0,
                  0},
        // The settings file sets lines 12-14 as 0, 1, 1: the rule for Bit2 sets Bit1.
        Lock_Case{"SettingsOrder",
                  {{Box::Lock_Bit1, 0}, {Box::Lock_Bit2, 1}, {Box::Lock_Bit3, 1}},
                  1,
                  1,
                  1},
        Lock_Case{"OtherBoxesRunNoRules", {{Box::Lock_Bit, 1}, {Box::Erase_Chip, 1}}, 0, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Lock_Box_Clicked gets no value, so the box must already hold the new one when it is called. The
// second click starts from 111, the state the first one left.
TEST(Lock_Rules_Click, AClickRunsTheRulesForTheNewValue) {
    Test_Rig rig;
    rig.Ui.Set_Box(Box::Lock_Bit3, 1); // the widget changed by the user
    Lock_Box_Clicked(rig.Application, Box::Lock_Bit3);
    EXPECT_EQ(rig.Ui.Get_Box(Box::Lock_Bit1), 1);
    EXPECT_EQ(rig.Ui.Get_Box(Box::Lock_Bit2), 1);
    rig.Ui.Set_Box(Box::Lock_Bit1, 0);
    Lock_Box_Clicked(rig.Application, Box::Lock_Bit1);
    EXPECT_EQ(rig.Ui.Get_Box(Box::Lock_Bit2), 0);
    EXPECT_EQ(rig.Ui.Get_Box(Box::Lock_Bit3), 0);
}

TEST(Catalogue, SeventeenUniqueRecordsWithWellFormedCodes) {
    auto all = Catalogue();
    ASSERT_EQ(all.size(), 17u);
    std::set<std::string_view> names;
    int offered = 0;
    for (const auto& d : all) {
        // insert reports false in second for a name already in the set, which catches duplicates.
        // The set holds views, not copies of the names.
        EXPECT_TRUE(names.insert(d.Name).second) << d.Name;
        EXPECT_EQ(d.Select.size(), 12u) << d.Name;
        // With four fixed characters in front and six behind, only characters 4 and 5 of the
        // twelve can differ from chip to chip.
        EXPECT_EQ(d.Select.substr(0, 4), "0101") << d.Name;
        EXPECT_EQ(d.Select.substr(6), "000000") << d.Name;
        EXPECT_EQ(static_cast<std::size_t>(d.Id_Length), d.Signature.size()) << d.Name;
        // Top is the last address, so Top + 1 is the size: 07FF gives 2048, a multiple of 8.
        EXPECT_EQ((d.Top + 1) % 8, 0) << d.Name;
        offered += d.Offered;
    }
    EXPECT_EQ(offered, 9);
    // The list of offered names and the Offered flag are kept apart, so a chip added to the list
    // needs a record with the flag set as well.
    for (auto name : Offered_Chips) {
        ASSERT_NE(Find_Device(name), nullptr) << name;
        EXPECT_TRUE(Find_Device(name)->Offered) << name;
    }
    EXPECT_EQ(Find_Device("at89s52"), nullptr); // exact, case-sensitive
}

// The two chips share size and top address, so a record copied from one to the other would look
// right by size alone. These checks keep the fields that tell them apart.
TEST(Catalogue, SistersDifferWhereTheyShould) {
    const auto* c55 = Find_Device("AT89C55");
    const auto* wd = Find_Device("AT89C55WD");
    ASSERT_TRUE(c55 && wd);
    EXPECT_EQ(c55->Top, wd->Top);
    EXPECT_EQ(c55->Flash, wd->Flash);
    EXPECT_NE(c55->Signature, wd->Signature);
    EXPECT_NE(c55->Select, wd->Select);
    EXPECT_NE(Io_Text(c55->Io, c55->Timers), Io_Text(wd->Io, wd->Timers));
    EXPECT_NE(c55->Rule, wd->Rule);
}

struct Decode_Case {
    Lock_Rule rule;
    int byte;
    Lock_Values expected;
};
class Lock_Decode : public ::testing::TestWithParam<Decode_Case> {};
TEST_P(Lock_Decode, Table) {
    const auto& c = GetParam();
    // The values 1, 0, 1 stand for the current boxes. No decoding row expects them, so a rule that
    // handed them back unchanged would fail; only Lock_Rule::Boxes returns them, whatever the
    // byte.
    EXPECT_EQ(Decode_Lock_Byte(c.rule, c.byte, {1, 0, 1}), c.expected);
}
// In the rows for A, C and D a cleared bit means locked; in those for B a set bit does. D reads FE
// (bit 0 clear) as 100, while C reads FB (bit 2 clear) as 100. B reads 1C, bits 2 to 4 set, as
// 111, and -1 gives the same because all its bits are set.
INSTANTIATE_TEST_SUITE_P(
    Rules, Lock_Decode,
    ::testing::Values(
        Decode_Case{Lock_Rule::Boxes, 0x00, {1, 0, 1}}, Decode_Case{Lock_Rule::A, 0xFF, {0, 0, 0}},
        Decode_Case{Lock_Rule::A, 0xFE, {1, 0, 0}}, Decode_Case{Lock_Rule::A, 0xFC, {1, 1, 0}},
        Decode_Case{Lock_Rule::B, 0x04, {1, 0, 0}}, Decode_Case{Lock_Rule::B, 0x1C, {1, 1, 1}},
        Decode_Case{Lock_Rule::B, -1, {1, 1, 1}}, Decode_Case{Lock_Rule::C, 0xFB, {1, 0, 0}},
        Decode_Case{Lock_Rule::C, 0xF8, {1, 1, 1}}, Decode_Case{Lock_Rule::D, 0xFE, {1, 0, 0}},
        Decode_Case{Lock_Rule::D, 0xFC, {1, 1, 0}}, Decode_Case{Lock_Rule::D, 0xF8, {1, 1, 1}}));

TEST(Apply_Chip, AT89S2051ThenAT89S52) {
    Test_Rig rig;
    rig.Ready("AT89S2051", 0);
    // A reference, so the checks after the second chip is chosen see the new values.
    auto& s = rig.State();
    EXPECT_EQ(s.Device_Top, 0x7FF);
    EXPECT_EQ(s.Page_Size, 32);
    EXPECT_EQ(s.Device_ID, "1E23FF");
    EXPECT_EQ(rig.Ui.Device_Info.Buffer_Range, "0000H-07FFH");
    EXPECT_EQ(rig.Ui.Device_Info.Flash, "2 KB");
    EXPECT_EQ(rig.Ui.Device_Info.Type, "MCS-51");
    EXPECT_EQ(rig.Ui.Device_Info.Adapter, "Non");
    // The two literals join without a space and the comparison is exact, so the note reads
    // "Microcontroller.There are".
    EXPECT_EQ(rig.Ui.Device_Info.Note, "Atmel Manufacture , 20 Pin MCS-51 Microcontroller."
                                       "There are 15 I/O pin and 2 timer.");
    EXPECT_FALSE(rig.Ui.Lock_Bit3_Enabled);

    Set_Device_Index(rig.Application, 5); // AT89S52
    EXPECT_EQ(s.Device_Top, 0x1FFF);
    // The page size must go back to 0 here; a 32 left from the first chip would show.
    EXPECT_EQ(s.Page_Size, 0);
    EXPECT_EQ(rig.Ui.Device_Info.Buffer_Range, "0000H-1FFFH");
    EXPECT_EQ(rig.Ui.Device_Info.Note, "Atmel Manufacture , 40 Pin MCS-51 Microcontroller."
                                       "There are 32 I/O pin and 3 timer.");
    EXPECT_TRUE(rig.Ui.Lock_Bit3_Enabled);
}

TEST(Apply_Chip, AnUnknownNameChangesNothingButEnablesLockBit3) {
    Test_Rig rig;
    rig.Ready("AT89S2051", 0);
    rig.State().Code_End = 0x123;
    // With no list entry selected, the name comes from the text.
    rig.Ui.Device_Index = -1;
    rig.Ui.Device_Text = "AT89X999";
    Apply_Selected_Chip(rig.Application);
    EXPECT_EQ(rig.State().Device_Top, 0x7FF);
    EXPECT_EQ(rig.State().Device_ID, "1E23FF");
    EXPECT_EQ(rig.State().Code_End, 0x123); // a chip change never touches Code_End
    EXPECT_EQ(rig.Ui.Device_Info.Buffer_Range, "0000H-07FFH");
    // This chip starts with the box disabled, as the test above shows, so the call itself must
    // have enabled it.
    EXPECT_TRUE(rig.Ui.Lock_Bit3_Enabled);
}

TEST(Apply_Chip, SettingTheSameIndexAgainAppliesNothing) {
    Test_Rig rig;
    rig.Ready("AT89S52", 0);
    // The panel is wiped after the chip is applied; a second apply would fill it again.
    rig.Ui.Device_Info = {};
    Set_Device_Index(rig.Application, 5);
    EXPECT_EQ(rig.Ui.Device_Info.Flash, "");
}

TEST(Code_Buffer, EveryCellIsEmptyBeforeAnyFileIsRead) {
    Test_Rig rig;
    // The odd step varies the low address bits and samples 17 cells, from 0 to 65488. It misses
    // the last cell, which is why that one is checked on its own.
    for (int a = 0; a < Cell_Buffer::Size; a += 4093)
        EXPECT_TRUE(rig.State().Code_Buffer[a].Empty());
    EXPECT_TRUE(rig.State().Code_Buffer[65535].Empty());
}

} // namespace
