#include "production/listener_queue.h"

namespace orvane::production {

namespace {

// The queues whose calls this thread is making, innermost first (a listener
// of one station may tell another station something).
struct Turn {
    const Listener_Queue* Queue;
    const Turn* Outer;
};
thread_local const Turn* Innermost = nullptr;

bool Making_Calls_Of(const Listener_Queue* queue) {
    for (const Turn* turn = Innermost; turn; turn = turn->Outer)
        if (turn->Queue == queue) return true;
    return false;
}

} // namespace

void Listener_Queue::Queue(Call call) {
    std::lock_guard lock(Queue_Mutex_);
    Calls_.push_back(std::move(call));
}

void Listener_Queue::Deliver() {
    if (Making_Calls_Of(this)) return;
    std::lock_guard turn_lock(Turn_Mutex_);
    const Turn turn{this, Innermost};
    Innermost = &turn;
    struct Restore {
        const Turn* Outer;
        ~Restore() { Innermost = Outer; }
    } restore{turn.Outer};
    while (true) {
        Call call;
        {
            std::lock_guard lock(Queue_Mutex_);
            if (Calls_.empty()) return;
            call = std::move(Calls_.front());
            Calls_.pop_front();
        }
        call(Listener_);
    }
}

} // namespace orvane::production
