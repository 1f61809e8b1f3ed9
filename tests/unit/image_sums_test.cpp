// The checksums of an image: the CRC-32 and byte sum the command line reports
// and the unit log keeps, and their hex texts.

#include "base/image_sums.h"

#include <gtest/gtest.h>

#include <string>

namespace orvane {
namespace {

TEST(Image_Sums, Crc32_And_Byte_Sum_Of_The_Image) {
    EXPECT_EQ(Crc32("123456789"), 0xCBF43926u); // the CRC-32 check value
    EXPECT_EQ(Crc32(""), 0u);

    Cell_Buffer cells;
    cells.Fill("FF");
    auto erased = Compute_Sums(cells, 0x7FF);
    EXPECT_EQ(erased.Sum, (0x800 * 0xFF) & 0xFFFF);
    EXPECT_EQ(erased.Crc32, Crc32(std::string(0x800, '\xFF')));

    // Empty, one-character and non-hex cells count as FF; letter case is no data.
    cells[0].Set("");
    cells[1].Set("A");
    cells[2].Set("G1");
    EXPECT_EQ(Compute_Sums(cells, 0x7FF).Crc32, erased.Crc32);
    cells[3].Set("3a");
    Cell_Buffer upper = cells;
    upper[3].Set("3A");
    const auto lower_sums = Compute_Sums(cells, 0x7FF);
    EXPECT_EQ(lower_sums.Crc32, Compute_Sums(upper, 0x7FF).Crc32);
    EXPECT_EQ(lower_sums.Sum, (erased.Sum - 0xFF + 0x3A) & 0xFFFF);
    // Only 0..top counts.
    cells[0x800].Set("00");
    EXPECT_EQ(Compute_Sums(cells, 0x7FF).Crc32, lower_sums.Crc32);
    EXPECT_EQ(Hex32(0x0E8CDB96u), "0E8CDB96");
    EXPECT_EQ(Hex16(0xE715u), "E715");
}

} // namespace
} // namespace orvane
