#include "qtport/qt_events.h"

#include <QCoreApplication>

#include <algorithm>

namespace orvane {

Qt_Event_Platform::Qt_Event_Platform(QObject* parent) : QObject(parent) {
    Clock_.start();
    Tick_.setInterval(Default_Tick_Ms);
    Tick_.setTimerType(Qt::PreciseTimer);
    connect(&Tick_, &QTimer::timeout, this, [this] {
        if (Tick_Handler_) Tick_Handler_();
    });
    Wake_.setSingleShot(true);
    Wake_.setTimerType(Qt::PreciseTimer);
    // The timer's only job is to end a Pump_Events wait.
    connect(&Wake_, &QTimer::timeout, this, [] {});
}

void Qt_Event_Platform::Start_Tick() {
    if (!Tick_.isActive()) Tick_.start();
}

void Qt_Event_Platform::Set_Tick_Ms(int ms) {
    Tick_.setInterval(std::max(1, ms));
}

void Qt_Event_Platform::Pump_Events() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

std::int64_t Qt_Event_Platform::Now_Ms() const {
    return Clock_.elapsed();
}

void Qt_Event_Platform::Wake_At(std::int64_t ms) {
    const std::int64_t delay = std::max<std::int64_t>(0, ms - Now_Ms());
    Wake_.start(static_cast<int>(std::min<std::int64_t>(delay, 24LL * 3600 * 1000)));
}

} // namespace orvane
