// The code buffer window's opening time: from Open() until the grid has been
// filled and painted once, for a full 12 KB chip (the largest in the chip
// list) and for the whole 64 KB buffer.
#include "base/hex_text.h"
#include "support/quiet_app.h"
#include "ui/code_window.h"
#include "ui/modal_asker.h"

#include <QApplication>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <cstdlib>

using namespace orvane;

namespace {

void Open_Code_Window(benchmark::State& state) {
    orvane::testing::Quiet_Presenter presenter;
    orvane::testing::Canned_Port port;
    App app(presenter, port);
    app.State.Device_Top = static_cast<int>(state.range(0)) - 1;
    for (int a = 0; a <= app.State.Device_Top; ++a)
        app.State.Code_Buffer[a].Set(Byte_To_Hex(a & 0xFF));
    QWidget main_window;
    main_window.resize(600, 400);
    ui::Qt_Modal_Asker asker; // opening the window asks nothing
    for (auto _ : state) {
        ui::Code_Window window(app, asker, &main_window);
        window.Open();
        window.repaint(); // the first screenful drawn
        QApplication::processEvents();
        window.close();
    }
    state.counters["bytes"] = static_cast<double>(state.range(0));
}
BENCHMARK(Open_Code_Window)->Arg(12 * 1024)->Arg(64 * 1024)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication qt(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
