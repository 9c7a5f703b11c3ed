#pragma once

#include <cstdint>

// Where a crash and a close by signal meet, in every thread of the process:
// the first to take the gate decides how the process ends. Once a crash has
// taken it, its record is written and no close signal does anything; once a
// close signal ends the process, a crash after it writes no record. Every
// call is async-signal-safe.

// Taken by a crashing thread, named by any value unique among the live
// threads (its pthread_self()): 0 when it took the gate, else who holds it
// (that thread itself when it crashed again, kMyGateClose after a close).
uintptr_t MyGate_TakeForCrash(uintptr_t thread);
inline constexpr uintptr_t kMyGateClose = ~uintptr_t{0};
// Taken by a close signal that ends the process: false while a crash holds it.
bool MyGate_TakeForClose();
// Whether a crash holds the gate.
bool MyGate_Crashing();
