#pragma once
// The event loop of both front ends: the free-running one-second tick,
// Pump_Events and the clock.
//
// The logic's reply time-out is the fourth tick, so the tick's period sets it.
// The programs keep one second; tests that wait for a board that stays silent
// may shorten it (Set_Tick_Ms) so they need not wait the real time-out.

#include <QObject>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <utility>

namespace orvane {

class Qt_Serial_Port;

// The tick, Pump_Events and the clock.
class Qt_Event_Platform : public QObject {
    Q_OBJECT
  public:
    explicit Qt_Event_Platform(QObject* parent = nullptr);
    // The tick calls the handler (the logic's tick handler) once a second.
    void Attach(std::function<void()> tick_handler) { Tick_Handler_ = std::move(tick_handler); }
    // Starts the free-running one-second tick.
    void Start_Tick();
    // The tick's period in milliseconds (Default_Tick_Ms unless set); a
    // running tick takes a new period at once.
    void Set_Tick_Ms(int ms);
    int Tick_Ms() const { return Tick_.interval(); }
    static constexpr int Default_Tick_Ms = 1000;
    // Runs pending events once; when none is pending, sleeps until one comes.
    void Pump_Events();
    // On Windows the window's wait is on the line's event and the thread's
    // messages together: a reply the line's worker has read would otherwise
    // wait in Qt's loop for its next timer. Elsewhere Qt's loop alone.
    void Watch_Port(Qt_Serial_Port* port) { Watched_ = port; }
    std::int64_t Now_Ms() const;
    void Wake_At(std::int64_t ms);
    QTimer* Tick_Timer() { return &Tick_; }

  private:
    // Waits on the watched port until the next timer is due; false when Qt's
    // loop has to run now.
    bool Wait_On_Port();

    std::function<void()> Tick_Handler_;
    Qt_Serial_Port* Watched_ = nullptr;
    // When the tick and the wake-up are next due, by Clock_ (-1: not
    // running), kept here so that a wait on the port asks Qt nothing.
    std::int64_t Next_Tick_Ms_ = -1;
    std::int64_t Wake_Due_Ms_ = -1;
    QTimer Tick_;
    QTimer Wake_;
    std::chrono::steady_clock::time_point Clock_ = std::chrono::steady_clock::now();
};

// A presenter (Base) whose event pump, clock and wake-up are those of a
// Qt_Event_Platform; the other arguments go to Base.
template <class Base> class Qt_Event_Presenter : public Base {
  public:
    template <class... Args>
    explicit Qt_Event_Presenter(Qt_Event_Platform& platform, Args&&... args)
        : Base(std::forward<Args>(args)...), Platform_(platform) {}

    void Pump_Events() override { Platform_.Pump_Events(); }
    std::int64_t Now_Ms() override { return Platform_.Now_Ms(); }
    void Wake_At(std::int64_t ms) override { Platform_.Wake_At(ms); }

  protected:
    Qt_Event_Platform& Event_Platform() { return Platform_; }

  private:
    Qt_Event_Platform& Platform_;
};

} // namespace orvane
