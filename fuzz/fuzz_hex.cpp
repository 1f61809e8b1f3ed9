// Any text fed to the HEX reader: no crash, no cell longer than a byte, no data
// past the top of the address space, and a file that loads writes back and
// loads again into the same cells.
#include "image/intel_hex.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    orvane::Cell_Buffer cells;
    const auto result = orvane::Parse_Intel_Hex(text, cells);
    if (!result.Ok) return 0;
    if (result.Code_End < -1 || result.Code_End > 65535) std::abort();
    // The writer works in whole 16-byte records, as a chip's top ends one.
    const int top = (result.Code_End < 0 ? 0 : result.Code_End) | 15;
    const std::string written = orvane::Format_Intel_Hex(cells, top);
    orvane::Cell_Buffer again;
    if (!orvane::Parse_Intel_Hex(written, again).Ok) std::abort();
    for (int a = 0; a <= top; ++a)
        if (cells[a].Wire_Text() != again[a].Wire_Text()) std::abort();
    return 0;
}
