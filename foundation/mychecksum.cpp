#include "foundation/mychecksum.h"

#include "tracing/mybase64.h"
#include "tracing/mytrace.h"
#include "tracing/mytraceutils.h"

// The tracer carries the same routines because it starts before this library;
// one implementation serves both.

std::string MyCheckSumText(std::string_view text) {
  MY_TRACE("MyCheckSumText");
  return TraceCrc32Text(text);
}

std::string Base64EncodeText(std::string_view text) {
  MY_TRACE("Base64EncodeText");
  return TraceBase64Encode(text);
}

std::string MyEncodeWithCheckSum(std::string_view text) {
  MY_TRACE("MyEncodeWithCheckSum");
  return TraceEncodeWithCheckSum(text);
}
