// The code image's hot paths: reading and writing a full 64 KB HEX file, and
// assembling replies in the receive handler.
#include "base/hex_text.h"
#include "base/intel_hex.h"
#include "operations/channel.h"
#include "operations/image_file.h"
#include "support/quiet_app.h"

#include <benchmark/benchmark.h>

using namespace orvane;

namespace {

// Every cell gets the low byte of seven times its address, so neighbouring bytes differ: address
// 36 holds FC (252) and address 37 holds 03 (259 & 0xFF). All 65536 cells are set, so the text
// carries data up to the top address.
std::string Full_Image_Text() {
    Cell_Buffer cells;
    for (int a = 0; a < Cell_Buffer::Size; ++a)
        cells[a].Set(Byte_To_Hex(a * 7 & 0xFF));
    return Format_Intel_Hex(cells, 65535);
}

void Parse_64K(benchmark::State& state) {
    // Made once, outside the timed loop, so the cost of formatting stays out of the parsing
    // figure.
    const std::string text = Full_Image_Text();
    Cell_Buffer cells;
    for (auto _ : state) {
        auto result = Parse_Intel_Hex(text, cells);
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(Parse_64K);

void Format_64K(benchmark::State& state) {
    Cell_Buffer cells;
    cells.Fill("A5");
    // An untimed run gives the text's length, so the throughput counts HEX characters, as in
    // Parse_64K, not the bytes they encode.
    const std::size_t size = Format_Intel_Hex(cells, 65535).size();
    for (auto _ : state)
        benchmark::DoNotOptimize(Format_Intel_Hex(cells, 65535));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(Format_64K);

void Receive_Reply(benchmark::State& state) {
    orvane::testing::Quiet_Presenter ui;
    orvane::testing::Canned_Port port;
    port.Next = "0123456789ABCDEF\r";
    App app(ui, port);
    for (auto _ : state) {
        On_Serial_Event(app, Serial_Event::Receive);
        benchmark::DoNotOptimize(app.State.Reply);
    }
}
BENCHMARK(Receive_Reply);

} // namespace
