#pragma once
// The event loop of both front ends: the free-running one-second tick,
// Pump_Events and the clock.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <cstdint>
#include <functional>

namespace orvane {

// The tick, Pump_Events and the clock.
class Qt_Event_Platform : public QObject {
    Q_OBJECT
  public:
    explicit Qt_Event_Platform(QObject* parent = nullptr);
    // The tick calls the handler (the logic's tick handler) once a second.
    void Attach(std::function<void()> tick_handler) { Tick_Handler_ = std::move(tick_handler); }
    // Starts the free-running one-second tick.
    void Start_Tick();
    // Runs pending events once; when none is pending, sleeps until one comes.
    void Pump_Events();
    std::int64_t Now_Ms() const;
    void Wake_At(std::int64_t ms);
    QTimer* Tick_Timer() { return &Tick_; }

  private:
    std::function<void()> Tick_Handler_;
    QTimer Tick_;
    QTimer Wake_;
    QElapsedTimer Clock_;
};

} // namespace orvane
