/*
 * Runs the App on a real Qt event loop and serial port inside a test. The constructor hooks the
 * App's receive and tick handlers to the port and the platform before it starts the tick; from
 * then on events reach the App as they are pumped.
 */
#include "qt_test_app.h"

#include "base/catalogue.h"
#include "operations/channel.h"
#include "operations/chip_select.h"
#include "operations/port_select.h"
#include "session/session.h"
#include "state/lock_rules.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <sys/resource.h>

namespace orvane::testing {

void Ensure_Qt_App() {
    if (QCoreApplication::instance() != nullptr) return;
    // Static, because QCoreApplication keeps references to argc and argv for as long as it lives.
    static int argc = 1;
    static char name[] = "orvane-tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    (void)app;
}

Qt_Test_App::Qt_Test_App(int tick_ms) : Ui(Platform), Application(Ui, Port, {}, &Ui) {
    Port.Attach(Receive_Handler(Application));
    Platform.Attach(Tick_Handler(Application));
    Platform.Set_Tick_Ms(tick_ms);
    Platform.Start_Tick();
}

Qt_Test_App::~Qt_Test_App() {
    Port.Close();
    // Let Qt drop whatever the port left queued for this app.
    QCoreApplication::processEvents();
}

void Qt_Test_App::Select_Chip(const std::string& chip) {
    testing::Select_Chip(Application, Ui, chip);
}

bool Qt_Test_App::Connect(int slot, const std::string& path) {
    Port.Map_Slot(slot, path);
    Choose_Com_Item(Application, slot);
    return Ui.Activity_Status == "Connect Ready." && State().Com_Port == slot;
}

void Qt_Test_App::Run_Events_For(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        // Asks to be woken when the time left runs out: with ms at 200 and 150 elapsed, 50 ms from
        // now.
        Platform.Wake_At(Platform.Now_Ms() + (ms - timer.elapsed()));
        Platform.Pump_Events();
    }
}

double Process_Cpu_Seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& tv) {
        return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

} // namespace orvane::testing
