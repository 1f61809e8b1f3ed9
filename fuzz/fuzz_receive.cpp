// Any bytes from the board, cut into pieces anywhere: the receive handler never
// crashes, and a completed line never stays in the accumulator.
#include "core/memory_presenter.h"
#include "link/channel.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

class Piece_Port : public orvane::Serial_Port {
  public:
    bool Open(int, const std::string&, std::string&) override { return true; }
    void Close() override {}
    bool Is_Open() const override { return true; }
    bool Write(const std::string&) override { return true; }
    std::string Read_All() override { return std::move(Next); }
    bool Exists(int) override { return true; }
    std::string Next;
};

class Quiet_Presenter : public orvane::Memory_Presenter {
  public:
    void Show_Message(const std::string&) override {}
    void Show_Alert(orvane::Alert_Kind) override {}
    void Pump_Events() override {}
    std::int64_t Now_Ms() override { return 0; }
    void Wake_At(std::int64_t) override {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Quiet_Presenter ui;
    Piece_Port port;
    orvane::App app(ui, port);
    std::size_t at = 0;
    while (at < size) {
        // The first byte of each piece gives its length.
        const std::size_t length = 1 + data[at] % 17;
        ++at;
        port.Next.assign(reinterpret_cast<const char*>(data + at), std::min(length, size - at));
        at += port.Next.size();
        orvane::On_Serial_Event(app, orvane::Serial_Event::Receive);
        if (!app.State.Rx_Text.empty() && app.State.Rx_Text.back() == '\r') std::abort();
    }
    return 0;
}
