// How long the window's event loop goes without running while a paced PROG
// runs: the real main window over QSerialPort, COM-1 mapped to the simulated
// board (an AT89S52 at 38400 baud, offscreen), the whole 8 KB loaded from a
// HEX file, the program key triggered from the event loop as a click is.
//
// A 1 ms precise timer on the window's thread notes the time of each of its
// timeouts; it starts just before the click and stops when the operation ends
// (when the click handler returns). A gap is the time between two timeouts,
// the first counted from the start and the last up to the end: how long the
// window could not repaint or take a click. A loop that runs freely shows gaps
// of about 1 ms, the timer's own interval.
//
// The Option menu's signature check and verify after program are off: PROG is
// the write alone, the PROGRAM row of the operations table. The chip is erased
// before each run (not timed).
//
// One tab-separated line a run on standard output (bench/report.py):
//
//   gap RUN WALL_SECONDS LONGEST_MS P99_MS GAPS_OVER_50_MS GAPS LONGEST_ENDS_AT_S
//
// (the last: when the longest gap ended, in seconds from the click)
//
// Usage: orvane_bench_event_loop [RUNS]   (default 3)
#include "base/hex_text.h"
#include "base/intel_hex.h"
#include "qtport/qt_serial_port.h"
#include "sim_process.h"
#include "ui/main_window.h"
#include "ui/modal_asker.h"
#include "ui/recent_files.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QEventLoop>
#include <QLabel>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace orvane;
using namespace orvane::testing;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int Baud = 38400;
constexpr const char* Chip = "AT89S52";
constexpr int Chip_Top = 0x1FFF; // 8 KB
constexpr double Long_Gap_Ms = 50;

double Ms_Between(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Answers the window's modal windows at once: a file dialog with the image,
// any other window accepted and its title kept (no PROG that works shows one).
class Bench_Asker : public ui::Qt_Modal_Asker {
  public:
    int Run(QDialog& dialog) override {
        Shown.push_back(dialog.objectName().toStdString() + " \"" +
                        dialog.windowTitle().toStdString() + "\"");
        dialog.accept();
        return dialog.result();
    }
    void Open(std::unique_ptr<QDialog> dialog, std::function<void(int)> answered) override {
        answered(Run(*dialog));
    }
    QString Ask_File(QWidget&, bool save, const QString&, const QString&, const QString&) override {
        return save ? QString() : File;
    }
    std::optional<QString> Ask_Text(QWidget*, const QString&) override { return std::nullopt; }

    QString File;
    std::vector<std::string> Shown;
};

struct Run_Figures {
    double Wall_Seconds = 0;
    double Longest_Ms = 0;
    double P99_Ms = 0;
    long Over_50 = 0;
    std::size_t Gaps = 0;
    double Longest_Ends_At = 0; // seconds from the click
};

Run_Figures Figures_Of(std::vector<double> gaps, double wall_seconds) {
    Run_Figures f;
    f.Wall_Seconds = wall_seconds;
    f.Gaps = gaps.size();
    if (gaps.empty()) return f;
    double at = 0;
    for (const double gap : gaps) {
        at += gap;
        if (gap > f.Longest_Ms) f.Longest_Ends_At = at / 1000;
        f.Longest_Ms = std::max(f.Longest_Ms, gap);
    }
    std::sort(gaps.begin(), gaps.end());
    // The nearest-rank 99th percentile.
    const std::size_t rank = (gaps.size() * 99 + 99) / 100;
    f.P99_Ms = gaps[std::min(gaps.size(), std::max<std::size_t>(rank, 1)) - 1];
    f.Over_50 = std::count_if(gaps.begin(), gaps.end(), [](double g) { return g > Long_Gap_Ms; });
    return f;
}

class Bench_Window {
  public:
    bool Open() {
        if (!Sim.Ok()) return Fail("simulator: " + Sim.Error());
        Port.Map_Slot(1, Sim.Path());
        {
            Cell_Buffer cells;
            for (int a = 0; a <= Chip_Top; ++a)
                cells[a].Set(Byte_To_Hex((a * 13 + 7) & 0xFF));
            std::ofstream(Dir.File("image.hex"), std::ios::binary)
                << Format_Intel_Hex(cells, Chip_Top);
        }
        Asker.File = QString::fromStdString(Dir.File("image.hex"));
        ui::Program_Store().setValue("checks/signature", false);
        ui::Program_Store().setValue("checks/verify_after_program", false);
        Window = std::make_unique<ui::Main_Window>(Port, Dir.File("config_atmel_51.kov"), Asker);
        Window->show();
        Window->Load();
        auto* list = Window->findChild<QComboBox*>("cmbDevice_List");
        const int index = list ? list->findText(Chip) : -1;
        if (index < 0) return Fail(std::string("no ") + Chip + " in the chip list");
        list->setCurrentIndex(index);
        emit list->activated(index);
        Action("mnuCom_1")->trigger();
        if (Panel2() != "Connect Ready.") return Fail("COM-1: " + Panel2());
        Action("tbrLoad")->trigger();
        if (Window->Application().State.Code_End != Chip_Top)
            return Fail("the image did not load: " + Panel2());
        return Asker.Shown.empty() || Fail("a window was shown: " + Asker.Shown.front());
    }

    // One PROG, the chip erased first; false when it did not complete.
    bool Run(Run_Figures& figures) {
        Action("tbrErase")->trigger();
        if (Panel2() != "Erase Device Complete.") return Fail("ERASE: " + Panel2());

        std::vector<double> gaps;
        gaps.reserve(20000);
        Clock::time_point start, last, end;
        QTimer probe;
        probe.setTimerType(Qt::PreciseTimer);
        probe.setInterval(1);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            const auto now = Clock::now();
            gaps.push_back(Ms_Between(last, now));
            last = now;
        });
        QEventLoop loop;
        // The click comes from the event loop, as a person's does.
        QTimer::singleShot(0, Window.get(), [&] {
            start = last = Clock::now();
            probe.start();
            Action("tbrProgram")->trigger();
            end = Clock::now();
            probe.stop();
            gaps.push_back(Ms_Between(last, end));
            loop.quit();
        });
        loop.exec();
        figures = Figures_Of(std::move(gaps), Ms_Between(start, end) / 1000);
        if (Panel2() != "Program Chip Complete") return Fail("PROG: " + Panel2());
        return Asker.Shown.empty() || Fail("a window was shown: " + Asker.Shown.front());
    }

    void Close() {
        if (!Window) return;
        Window->close();
        Window.reset();
    }

  private:
    QAction* Action(const char* name) {
        auto* action = Window->findChild<QAction*>(name);
        if (action == nullptr) {
            std::fprintf(stderr, "no action %s\n", name);
            std::exit(1);
        }
        return action;
    }
    std::string Panel2() {
        auto* panel = Window->findChild<QLabel*>("StatusBar1_Panel2");
        return panel ? panel->text().toStdString() : std::string();
    }
    static bool Fail(const std::string& why) {
        std::fprintf(stderr, "orvane_bench_event_loop: %s\n", why.c_str());
        return false;
    }

    Temp_Dir Dir;
    Sim_Process Sim{{"--chip", Chip, "--baud", std::to_string(Baud)}};
    Qt_Serial_Port Port;
    Bench_Asker Asker;
    std::unique_ptr<ui::Main_Window> Window;
};

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // A home of its own: the program's settings store and the settings file
    // stay in a folder of the run, away from the person's.
    Temp_Dir home;
    setenv("HOME", home.Path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", home.Path().c_str(), 1);
    QApplication qt(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    Bench_Window bench;
    if (!bench.Open()) return 1;
    int status = 0;
    for (int run = 1; run <= runs; ++run) {
        Run_Figures f;
        if (!bench.Run(f)) {
            status = 1;
            continue;
        }
        std::printf("gap\t%d\t%.4f\t%.3f\t%.3f\t%ld\t%zu\t%.3f\n", run, f.Wall_Seconds,
                    f.Longest_Ms, f.P99_Ms, f.Over_50, f.Gaps, f.Longest_Ends_At);
        std::fflush(stdout);
    }
    bench.Close();
    return status;
}
