#pragma once
// Saying once when the board's replies come much later than the wire needs.

#include "state/app_state.h"

#include <cstdint>
#include <string>

namespace orvane {

// The exchange of `command` that started at `started_ms` (the presenter's
// clock) got its reply: it is timed, and a port whose replies come late is
// said once, with what to do and what it costs, as the presenter's notice.
void Time_Reply(App& app, const std::string& command, std::int64_t started_ms);

// "COM-5 (COM5): the board's replies come 16 ms later than the wire needs ...",
// with `advice` at the end.
std::string Late_Replies_Text(const std::string& port, const Late_Replies& late,
                              const std::string& advice);

} // namespace orvane
