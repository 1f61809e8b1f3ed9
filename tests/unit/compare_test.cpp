// COMPARE against a scripted board: every difference over the image's range,
// grouped into ranges with their bits counted each way, and the traffic of a
// read that goes on to the end of the range.
#include "base/image_compare.h"
#include "operations/chip.h"
#include "operations/outcome_words.h"
#include "support/test_rig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>

using namespace orvane;
using orvane::testing::Run_Mode;
using orvane::testing::Test_Rig;

namespace {

using Lines = std::vector<std::string>;

std::string Hex_Bytes(const std::vector<int>& bytes) {
    std::string text;
    for (int b : bytes) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02X", b);
        text += pair;
    }
    return text;
}

TEST(Difference_Ranges, CloseDifferencesShareARangeAndBitsAreCountedEachWay) {
    const struct {
        const char* Name;
        std::vector<Byte_Difference> Bytes;
        std::vector<Difference_Range> Expected;
    } cases[] = {
        {"none", {}, {}},
        // Image 0F, chip 0E: one bit the chip holds at 0 where the image has 1.
        {"one byte", {{0x40, 0x0F, 0x0E}}, {{0x40, 0x40, 1, 0, 1}}},
        // Image 00, chip FF: a blank chip, eight bits at 1 where the image has 0.
        {"blank byte", {{0x10, 0x00, 0xFF}}, {{0x10, 0x10, 1, 8, 0}}},
        // Seven equal bytes between two differences: one range; eight: two.
        {"gap of seven", {{0x00, 0xFF, 0xFE}, {0x08, 0xFF, 0x7F}}, {{0x00, 0x08, 2, 0, 2}}},
        {"gap of eight",
         {{0x00, 0xFF, 0xFE}, {0x09, 0x00, 0x01}},
         {{0x00, 0x00, 1, 0, 1}, {0x09, 0x09, 1, 1, 0}}},
        // Both ways in one byte: image A5, chip 5A.
        {"both ways", {{0x1234, 0xA5, 0x5A}}, {{0x1234, 0x1234, 1, 4, 4}}},
    };
    for (const auto& c : cases) {
        const auto ranges = Difference_Ranges(c.Bytes);
        ASSERT_EQ(ranges.size(), c.Expected.size()) << c.Name;
        for (std::size_t i = 0; i < ranges.size(); ++i) {
            EXPECT_EQ(ranges[i].First, c.Expected[i].First) << c.Name;
            EXPECT_EQ(ranges[i].Last, c.Expected[i].Last) << c.Name;
            EXPECT_EQ(ranges[i].Bytes, c.Expected[i].Bytes) << c.Name;
            EXPECT_EQ(ranges[i].Bits_1_To_0, c.Expected[i].Bits_1_To_0) << c.Name;
            EXPECT_EQ(ranges[i].Bits_0_To_1, c.Expected[i].Bits_0_To_1) << c.Name;
        }
    }
}

TEST(Difference_Ranges, TheSummaryCountsBytesRangesAndBits) {
    Image_Comparison c;
    c.Last = 0x1A7;
    EXPECT_EQ(Comparison_Summary(c), "the chip matches the image over 0000-01A7");
    c.Bytes = {{0x40, 0x0F, 0x0E}};
    c.Ranges = Difference_Ranges(c.Bytes);
    EXPECT_EQ(Comparison_Summary(c), "1 byte differs in 1 range (1 bit 0->1, 0 bits 1->0)");
    EXPECT_EQ(Range_Line(c.Ranges[0]), "0040-0040  1 byte  1 bit 0->1  0 bits 1->0");
    c.Bytes.push_back({0x100, 0x00, 0x03});
    c.Ranges = Difference_Ranges(c.Bytes);
    EXPECT_EQ(Comparison_Summary(c), "2 bytes differ in 2 ranges (1 bit 0->1, 2 bits 1->0)");
}

// A board whose chip holds `Chip` (hex text, two characters a byte; FF past
// its end).
struct Compare_Rig : Test_Rig {
    explicit Compare_Rig(int image_end) {
        Ready("AT89S52");
        Ui.Auto_Reload = false; // the buffer as made here
        Ui.File_Name = "f.hex";
        State().Code_End = image_end;
        Answer_Like_A_Board(&Chip);
    }
    Lines Reads() const {
        Lines reads;
        std::copy_if(Port.Written.begin(), Port.Written.end(), std::back_inserter(reads),
                     [](const std::string& c) { return c == "22"; });
        return reads;
    }
    std::string Chip;
};

TEST(Compare, ATableOfChipsAgainstTheirImages) {
    struct Byte_At {
        int Address, Value;
    };
    const struct {
        const char* Name;
        std::vector<int> Image;       // from 0
        std::vector<Byte_At> On_Chip; // where the chip holds other bytes than the image
        std::vector<Difference_Range> Expected;
    } cases[] = {
        {"the same", {0x02, 0x00, 0x30, 0x12, 0x34}, {}, {}},
        // Programmed without an erase over an older program: the chip holds
        // old AND new, so only bits the chip has at 0 where the image has 1.
        {"not erased",
         {0xFF, 0xF0, 0x3C, 0x81, 0xFF, 0xFF, 0xFF, 0xFF, 0x55},
         {{0, 0xFF & 0x12}, {1, 0xF0 & 0x34}, {2, 0x3C & 0xC3}, {8, 0x55 & 0x50}},
         {{0, 8, 4, 0, 6 + 2 + 4 + 2}}},
        // Scattered bit errors, both ways, far apart: a range each.
        {"scattered bits",
         std::vector<int>(0x40, 0xA5),
         {{0x03, 0xA5 ^ 0x01}, {0x20, 0xA5 ^ 0x80}, {0x3F, 0xA5 ^ 0x41}},
         {{0x03, 0x03, 1, 0, 1}, {0x20, 0x20, 1, 0, 1}, {0x3F, 0x3F, 1, 1, 1}}},
        // A blank chip against an image: every bit the image has at 0.
        {"blank chip", {0x00, 0x0F}, {{0, 0xFF}, {1, 0xFF}}, {{0, 1, 2, 8 + 4, 0}}},
    };
    for (const auto& c : cases) {
        const int end = static_cast<int>(c.Image.size()) - 1;
        Compare_Rig rig(end);
        std::vector<int> chip = c.Image;
        chip.resize(static_cast<std::size_t>((end / 8 + 1) * 8), 0xFF);
        for (const Byte_At& b : c.On_Chip)
            chip[static_cast<std::size_t>(b.Address)] = b.Value;
        rig.Chip = Hex_Bytes(chip);
        for (int a = 0; a <= end; ++a)
            rig.State().Code_Buffer[a].Set(Hex_Bytes({c.Image[static_cast<std::size_t>(a)]}));

        const bool equal = c.Expected.empty();
        EXPECT_EQ(Run_Mode(rig.Application, Mode::Compare),
                  equal ? Op_Result::Ok : Op_Result::Failed)
            << c.Name;
        const Image_Comparison& found = rig.State().Compared;
        EXPECT_EQ(found.Last, end | 7) << c.Name;
        ASSERT_EQ(found.Ranges.size(), c.Expected.size()) << c.Name;
        for (std::size_t i = 0; i < found.Ranges.size(); ++i) {
            const Difference_Range& r = found.Ranges[i];
            const Difference_Range& e = c.Expected[i];
            EXPECT_EQ(std::vector<int>({r.First, r.Last, r.Bytes, r.Bits_1_To_0, r.Bits_0_To_1}),
                      std::vector<int>({e.First, e.Last, e.Bytes, e.Bits_1_To_0, e.Bits_0_To_1}))
                << c.Name << " range " << i;
        }
        // The whole range is read, however early the first difference: one
        // "22" a group, and "07" only for a chip that matches.
        EXPECT_EQ(rig.Reads().size(), static_cast<std::size_t>(end / 8 + 1)) << c.Name;
        EXPECT_EQ(std::count(rig.Port.Written.begin(), rig.Port.Written.end(), "07"), equal ? 1 : 0)
            << c.Name;
        EXPECT_EQ(rig.Port.Written.back(), "04") << c.Name;
        EXPECT_EQ(rig.Ui.Activity_Status, "Compare: " + Comparison_Summary(found) + ".") << c.Name;
    }
}

TEST(Compare, VerifyStillStopsAtTheFirstDifference) {
    Compare_Rig rig(0x3F);
    rig.Chip = Hex_Bytes(std::vector<int>(0x40, 0x00));
    rig.State().Code_Buffer.Fill("00");
    rig.State().Code_Buffer[0x09].Set("01");
    rig.State().Code_Buffer[0x30].Set("01");
    EXPECT_EQ(Run_Mode(rig.Application, Mode::Verify), Op_Result::Failed);
    EXPECT_EQ(rig.Reads().size(), 2u);

    rig.Port.Written.clear();
    EXPECT_EQ(Run_Mode(rig.Application, Mode::Compare), Op_Result::Failed);
    EXPECT_EQ(rig.Reads().size(), 8u);
    ASSERT_EQ(rig.State().Compared.Bytes.size(), 2u);
    EXPECT_EQ(rig.State().Compared.Bytes[1].Address, 0x30);
}

TEST(Compare, AReadThatBreaksOffComparesNothing) {
    Compare_Rig rig(0x3F);
    rig.State().Code_Buffer.Fill("00");
    int reads = 0;
    rig.Port.Responder = [&](const std::string& cmd) -> Lines {
        if (cmd == "90") return {"KOV-ISP V2\r"};
        if (cmd == "22") return {(++reads == 3 ? "01234" : "0000000000000000") + std::string("\r")};
        return {"Ok\r"};
    };
    EXPECT_EQ(Run_Mode(rig.Application, Mode::Compare), Op_Result::Failed);
    EXPECT_EQ(rig.State().Compared.Last, -1);
    EXPECT_TRUE(rig.State().Compared.Equal());
    EXPECT_EQ(rig.Ui.Activity_Status, "The board answered \"01234\" to 22 at 0x0010.");
}

} // namespace
