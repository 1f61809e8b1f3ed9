#pragma once
// The checksums of an image as the chip holds it, and the hex texts the
// reports write them in.

#include "base/code_buffer.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace orvane {

struct Image_Sums {
    std::uint32_t Crc32 = 0; // IEEE 802.3 CRC-32, as zlib computes it
    std::uint16_t Sum = 0;   // the bytes added up, modulo 65536
};
// The sums of cells 0..top; a cell that is not two hex digits counts as FF.
Image_Sums Compute_Sums(const Cell_Buffer& cells, int top);
std::uint32_t Crc32(std::string_view bytes, std::uint32_t crc = 0);

std::string Hex32(std::uint32_t value); // eight upper-case hex digits
std::string Hex16(std::uint32_t value); // four
std::string Hex_Address(long value);    // "0x" and four

// The CRC-32 of cells 0..end with its range, as every report of an image
// writes it after "CRC-32 ": "B8A894EE over 0000-01A6"; and with its name:
// "CRC-32 B8A894EE over 0000-01A6".
std::string Crc_Over(std::uint32_t crc, int end);
std::string Crc_Over(const Cell_Buffer& cells, int end);
std::string Crc_Text(std::uint32_t crc, int end);
std::string Crc_Text(const Cell_Buffer& cells, int end);

} // namespace orvane
