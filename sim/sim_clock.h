#pragma once
// The simulator's clock and its stop request. Every wait of the simulator is a
// sleep until a moment of the monotonic clock that ends early once a stop has
// been asked for (SIGTERM or SIGINT), so the program goes at once.

namespace orvane::sim {

// Nanoseconds on the monotonic clock.
using Nanos = long long;

inline constexpr Nanos Nanos_Per_Us = 1000LL;
inline constexpr Nanos Nanos_Per_Ms = 1000000LL;
inline constexpr Nanos Nanos_Per_Second = 1000000000LL;

Nanos Now();

// Sleeps until `when`; returns early once a stop is asked for.
void Sleep_Until(Nanos when);

// Safe to call from a signal handler.
void Request_Stop();
bool Stop_Requested();

} // namespace orvane::sim
