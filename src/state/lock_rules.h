#pragma once
// The lock-bit boxes depend on each other: Lock Bit2 needs Lock Bit1, Lock
// Bit3 needs both, and clearing one clears those above it.

#include "state/app_state.h"
#include "state/form.h"
#include "state/presenter.h"

namespace orvane {

// Sets a box; when it is a lock-bit box and its value changes, runs the
// lock-bit rules (each change made by a rule runs the rules of its box).
void Set_Box(App& app, Box box, int value);
// The user changed a lock-bit box by a click: run the rules for its new value.
void Lock_Box_Clicked(App& app, Box box);

} // namespace orvane
