// Any bytes from the board, cut into pieces anywhere: the receive handler never
// crashes, and a completed line never stays in the accumulator.
#include "operations/channel.h"
#include "support/quiet_app.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // One app for every run (a fresh one, with its 64 KB code buffer, would
    // cost more than the run); the handler only works on the reply state.
    static orvane::testing::Quiet_Presenter ui;
    static orvane::testing::Canned_Port port;
    static orvane::App app(ui, port);
    app.State.Rx_Text.clear();
    app.State.Reply.clear();
    app.State.Com_Port = 0;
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
