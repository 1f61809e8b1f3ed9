// The code image's hot paths: reading and writing a full 64 KB HEX file, and
// assembling replies in the receive handler.
#include "core/memory_presenter.h"
#include "image/hex_text.h"
#include "image/intel_hex.h"
#include "link/channel.h"

#include <benchmark/benchmark.h>

using namespace orvane;

namespace {

std::string Full_Image_Text() {
    Cell_Buffer cells;
    for (int a = 0; a < Cell_Buffer::Size; ++a) cells[a].Set(Byte_To_Hex(a * 7 & 0xFF));
    return Format_Intel_Hex(cells, 65535);
}

void Parse_64K(benchmark::State& state) {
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
    for (auto _ : state) benchmark::DoNotOptimize(Format_Intel_Hex(cells, 65535));
}
BENCHMARK(Format_64K);

class Null_Port : public Serial_Port {
  public:
    bool Open(int, const std::string&, std::string&) override { return true; }
    void Close() override {}
    bool Is_Open() const override { return true; }
    bool Write(const std::string&) override { return true; }
    std::string Read_All() override { return Next; }
    bool Exists(int) override { return true; }
    std::string Next = "0123456789ABCDEF\r";
};

class Null_Presenter : public Memory_Presenter {
  public:
    void Show_Message(const std::string&) override {}
    void Show_Alert(Alert_Kind) override {}
    void Pump_Events() override {}
    std::int64_t Now_Ms() override { return 0; }
    void Wake_At(std::int64_t) override {}
};

void Receive_Reply(benchmark::State& state) {
    Null_Presenter ui;
    Null_Port port;
    App app(ui, port);
    for (auto _ : state) {
        On_Serial_Event(app, Serial_Event::Receive);
        benchmark::DoNotOptimize(app.State.Reply);
    }
}
BENCHMARK(Receive_Reply);

} // namespace
