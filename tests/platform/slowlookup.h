#pragma once

// A name lookup that hangs: this test program's own getaddrinfo holds every
// lookup of kSlowHost until Release (or a long safety wait) and hands every
// other name to the C library's.

namespace slowlookup {

inline constexpr const char* kSlowHost = "slow.invalid";

int Entered();    // lookups of kSlowHost that began
int Completed();  // of those, the ones that returned
// Waits (bounded) until `count` lookups began; false when they did not.
bool WaitEntered(int count);
// Lets the held lookups return (with "no such name"); waits until they did.
void Release();
// Holds the next lookups again and clears the counts.
void Arm();

}  // namespace slowlookup
