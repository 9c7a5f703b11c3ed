#pragma once

#include <cstdint>
#include <string>

// The routine table generated at build time from the trace lines of the
// sources (target `routinetable`). main() registers it with the tracer last.
void MyRoutineTable_Register();
int32_t MyRoutineTable_Count();
// Dense index 0..n-1 (n for -1, negative when unknown) and enciphered name.
int32_t MyRoutineTable_Index(int64_t id);
std::string MyRoutineTable_Name(int64_t id);
