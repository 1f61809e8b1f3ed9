#pragma once
// Carries what a station tells its listener: one call at a time, in the order
// the calls were queued, and never under a lock of the station, so a listener
// may ask the station (its counts, whether it is finished) from inside a call.
// A thread that tells something while another thread's calls are being made
// waits for them; its own call is made before it goes on.

#include "production/interfaces.h"

#include <deque>
#include <functional>
#include <mutex>

namespace orvane::production {

class Listener_Queue {
  public:
    using Call = std::function<void(Station_Listener&)>;

    explicit Listener_Queue(Station_Listener& listener) : Listener_(listener) {}
    Listener_Queue(const Listener_Queue&) = delete;
    Listener_Queue& operator=(const Listener_Queue&) = delete;

    // Queues a call, to be made in its turn. Cheap and from any thread, also
    // under a lock of the station: the order of the queue is the order things
    // happened in.
    void Queue(Call call);
    // Makes the calls queued so far, one at a time, from whichever thread
    // gets the turn; never call it under a lock the listener may need. On the
    // thread that is making them (the listener told the station something
    // from inside a call) it returns at once: that call is made next, once
    // the running one has returned.
    void Deliver();
    void Tell(Call call) {
        Queue(std::move(call));
        Deliver();
    }

  private:
    Station_Listener& Listener_;
    std::mutex Queue_Mutex_; // the queue only; held for no call
    std::deque<Call> Calls_;
    std::mutex Turn_Mutex_; // held by the thread making the calls
};

} // namespace orvane::production
