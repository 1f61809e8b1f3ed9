#include "qtport/qt_events.h"

#include "qtport/qt_serial_port.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace orvane {

Qt_Event_Platform::Qt_Event_Platform(QObject* parent) : QObject(parent) {
    Tick_.setInterval(Default_Tick_Ms);
    Tick_.setTimerType(Qt::PreciseTimer);
    connect(&Tick_, &QTimer::timeout, this, [this] {
        Next_Tick_Ms_ = Now_Ms() + Tick_.interval();
        if (Tick_Handler_) Tick_Handler_();
    });
    Wake_.setSingleShot(true);
    Wake_.setTimerType(Qt::PreciseTimer);
    // The timer's only job is to end a Pump_Events wait.
    connect(&Wake_, &QTimer::timeout, this, [this] { Wake_Due_Ms_ = -1; });
}

void Qt_Event_Platform::Start_Tick() {
    if (Tick_.isActive()) return;
    Tick_.start();
    Next_Tick_Ms_ = Now_Ms() + Tick_.interval();
}

void Qt_Event_Platform::Set_Tick_Ms(int ms) {
    Tick_.setInterval(std::max(1, ms));
    if (Tick_.isActive()) Next_Tick_Ms_ = Now_Ms() + Tick_.interval();
}

bool Qt_Event_Platform::Wait_On_Port() {
    // Until the first timer that is due; none running: Qt's loop waits.
    std::int64_t due = -1;
    for (const std::int64_t at : {Next_Tick_Ms_, Wake_Due_Ms_})
        if (at >= 0) due = due < 0 ? at : std::min(due, at);
    const std::int64_t wait = due - Now_Ms();
#ifdef Q_OS_WIN
    void* const ready = Watched_ ? Watched_->Ready_Event() : nullptr;
    if (ready == nullptr || due < 0 || wait <= 0) return false;
    // The line's worker sets the event when a reply comes; any message for
    // the thread (a click, a repaint Qt has posted, a close request), new or
    // already waiting, ends the wait too and Qt's loop takes it, so the window
    // waits here as well.
    HANDLE handles[] = {static_cast<HANDLE>(ready)};
    const DWORD woke = MsgWaitForMultipleObjectsEx(1, handles, static_cast<DWORD>(wait),
                                                   QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    if (woke == WAIT_OBJECT_0) {
        Watched_->Take_Input();
        return true;
    }
    return false;
#else
    (void)wait;
    return false;
#endif
}

void Qt_Event_Platform::Pump_Events() {
    // A watched port's reply needs nothing of Qt's; whatever was posted
    // meanwhile is sent when the loop runs next, at the latest with the tick.
    if (Wait_On_Port()) return;
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

std::int64_t Qt_Event_Platform::Now_Ms() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 Clock_)
        .count();
}

void Qt_Event_Platform::Wake_At(std::int64_t ms) {
    const std::int64_t delay = std::max<std::int64_t>(0, ms - Now_Ms());
    Wake_.start(static_cast<int>(std::min<std::int64_t>(delay, 24LL * 3600 * 1000)));
    Wake_Due_Ms_ = Now_Ms() + delay;
}

} // namespace orvane
