/*
 * Groups the bytes where chip and image differ into ranges with bit counts each way. The text
 * functions then word those results. Comparison_Summary takes equality and the byte count from
 * Bytes but the bit totals from Ranges, so Ranges must be built from those same Bytes first.
 */
#include "base/image_compare.h"

#include "base/image_sums.h"

#include <bit>

namespace orvane {

namespace {

int Count_Bits(unsigned value) {
    return std::popcount(value & 0xFFu);
}

std::string Counted(int n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

} // namespace

std::vector<Difference_Range> Difference_Ranges(const std::vector<Byte_Difference>& bytes) {
    std::vector<Difference_Range> ranges;
    for (const Byte_Difference& b : bytes) {
        // Bytes must arrive in ascending address order, as only the newest range is looked at.
        // After 0010, a difference at 0018 joins its range (8 is not above 8), while one at 0019
        // opens a new range.
        if (ranges.empty() || b.Address - ranges.back().Last > Range_Gap)
            ranges.push_back({b.Address, b.Address, 0, 0, 0});
        Difference_Range& r = ranges.back();
        r.Last = b.Address;
        ++r.Bytes;
        // Chip F0 against image 0F adds 4 bits to each count; chip FF against image 0F adds 4 here
        // and none below.
        r.Bits_1_To_0 += Count_Bits(static_cast<unsigned>(b.Chip & ~b.Image));
        r.Bits_0_To_1 += Count_Bits(static_cast<unsigned>(b.Image & ~b.Chip));
    }
    return ranges;
}

int Image_Comparison::Bits_1_To_0() const {
    int n = 0;
    for (const Difference_Range& r : Ranges)
        n += r.Bits_1_To_0;
    return n;
}

int Image_Comparison::Bits_0_To_1() const {
    int n = 0;
    for (const Difference_Range& r : Ranges)
        n += r.Bits_0_To_1;
    return n;
}

std::string Comparison_Summary(const Image_Comparison& c) {
    if (c.Equal())
        return "the chip matches the image over 0000-" +
               Hex16(static_cast<std::uint32_t>(c.Last < 0 ? 0 : c.Last));
    return Counted(static_cast<int>(c.Bytes.size()), "byte differs", "bytes differ") + " in " +
           Counted(static_cast<int>(c.Ranges.size()), "range", "ranges") + " (" +
           Counted(c.Bits_0_To_1(), "bit", "bits") + " 0->1, " +
           Counted(c.Bits_1_To_0(), "bit", "bits") + " 1->0)";
}

std::string Range_Line(const Difference_Range& r) {
    return Hex16(static_cast<std::uint32_t>(r.First)) + "-" +
           Hex16(static_cast<std::uint32_t>(r.Last)) + "  " + Counted(r.Bytes, "byte", "bytes") +
           "  " + Counted(r.Bits_0_To_1, "bit", "bits") + " 0->1  " +
           Counted(r.Bits_1_To_0, "bit", "bits") + " 1->0";
}

} // namespace orvane
