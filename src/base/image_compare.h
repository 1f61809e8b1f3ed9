#pragma once
// The chip against its image, byte by byte: every byte that differs, and the
// ranges they fall in with the bits that differ each way.

#include <cstdint>
#include <string>
#include <vector>

namespace orvane {

// A byte the chip holds otherwise than the image.
struct Byte_Difference {
    std::int32_t Address = 0;
    std::uint8_t Image = 0xFF; // the image's byte (FF where the image leaves the byte out)
    std::uint8_t Chip = 0xFF;  // the chip's
};

// Differing bytes close together, as one range. The bits are counted from the
// chip to the image: 0->1 is a bit the chip holds at 0 where the image has 1
// (only an erase raises a bit, so a chip programmed without an erase shows
// them); 1->0 a bit the chip holds at 1 where the image has 0 (a write that
// did not take, a blank chip).
struct Difference_Range {
    std::int32_t First = 0, Last = 0; // the first and last differing byte
    int Bytes = 0;                    // the bytes that differ in it
    int Bits_1_To_0 = 0;
    int Bits_0_To_1 = 0;
};

// Two differing bytes with fewer equal bytes than this between them share a
// range: an 8-byte group with a few good bytes in it is one range, scattered
// errors are ranges of their own.
inline constexpr int Range_Gap = 8;

struct Image_Comparison {
    std::int32_t Last = -1;             // compared from 0 to here; -1: nothing compared
    std::vector<Byte_Difference> Bytes; // in address order
    std::vector<Difference_Range> Ranges;
    bool Equal() const { return Bytes.empty(); }
    int Bits_1_To_0() const;
    int Bits_0_To_1() const;
};

// Groups differing bytes (in address order) into ranges.
std::vector<Difference_Range> Difference_Ranges(const std::vector<Byte_Difference>& bytes);

// "12 bytes differ in 3 ranges (9 bits 0->1, 4 bits 1->0)", or "the chip
// matches the image over 0000-01A7".
std::string Comparison_Summary(const Image_Comparison& comparison);
// "0040-0047  5 bytes  3 bits 1->0  2 bits 0->1": one range as a line of text.
std::string Range_Line(const Difference_Range& range);

} // namespace orvane
