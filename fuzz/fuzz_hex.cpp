// Any text fed to the HEX reader: no crash, no cell longer than a byte, no data
// past the top of the address space, a text without data refused, and the
// records that hold data write back and read again into the same cells.
//
// The buffers live across runs and only the records around the data are
// written back, so a run costs what its input holds, not the whole 64 KB.
#include "base/intel_hex.h"
#include "operations/image_file.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static orvane::Cell_Buffer cells, again;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto result = orvane::Parse_Intel_Hex(text, cells);
    if (!result.Ok) {
        if (result.Error.empty()) std::abort();
        return 0;
    }
    if (result.Code_End < 0 || result.Code_End > 65535) std::abort();

    // The 16-byte records from the lowest data byte up to Code_End.
    const int first = result.Code_Start;
    if (first < 0 || first > result.Code_End) std::abort();
    std::string written;
    for (int a = first & ~15; a <= result.Code_End; a += 16) {
        written += orvane::Make_Hex_Record(cells, 16, a, 0);
        written += '\n';
    }
    written += ":00000001FF\n";
    const auto back = orvane::Parse_Intel_Hex(written, again);
    if (!back.Ok || !back.Has_End) std::abort();
    for (int a = first & ~15; a <= (result.Code_End | 15); ++a) {
        if (cells[a].Text().size() > 2) std::abort();
        if (cells[a].Wire_Text() != again[a].Wire_Text()) std::abort();
    }
    return 0;
}
