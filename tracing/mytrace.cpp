#include "tracing/mytrace.h"

// Placeholder hooks until the tracer proper lands.
void MyTrace_EnterRoutine(int64_t, const void*) {}
void MyTrace_LeaveRoutine(int64_t) {}
