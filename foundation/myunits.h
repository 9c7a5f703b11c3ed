#pragma once

// The start of the library units that both programs carry, in their fixed
// order: the trace utilities, the debug log and the system information first,
// then the tracer and the exception handler, the utility unit last. Each
// program registers its generated routine table right after.
void MyUnits_Start(int argc, char* argv[]);
