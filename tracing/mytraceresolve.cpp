#include "tracing/mytraceresolve.h"

#include "tracing/mydevtrace.h"
#include "tracing/mytrace.h"
#include "tracing/mytracecipher.h"
#include "tracing/mytraceutils.h"

std::string ResolveTraceTokens(const std::string& text) {
  return ResolveTraceTokensWithKey(text, TraceDevKey());
}

std::string ResolveTraceTokensWithKey(const std::string& input, const std::string& key) {
  if (key.empty()) return input;
  std::string text = input;
  // Tokens that a line break split from their neighbours are joined first.
  static const char* const kJoins[][2] = {
      {"\r\n[$", " [$"},  {"\r\n [$", " [$"}, {"] \r\n (", "] ("},
      {"] \r\n(", "] ("}, {"]\r\n (", "] ("}, {"]\r\n(", "] ("},
  };
  for (const auto& j : kJoins) text = TraceReplaceAll(text, j[0], j[1]);
  size_t pos = 0;
  while ((pos = text.find("[$", pos)) != std::string::npos) {
    const bool routine = text.compare(pos, 4, "[$1:") == 0;
    const bool thread = text.compare(pos, 4, "[$2:") == 0;
    const size_t close = text.find(']', pos);
    const size_t nextOpen = text.find("[$", pos + 2);
    if ((!routine && !thread) || close == std::string::npos ||
        (nextOpen != std::string::npos && nextOpen < close)) {
      pos += 2;  // no complete token here: leave it and go on
      continue;
    }
    const std::string token = text.substr(pos, close - pos + 1);
    std::string body = token.substr(4, token.size() - 5);
    for (char c : {'\n', '\r', ' '}) body = TraceRemoveChar(body, c);
    std::string name = routine ? DecipherName(body, key)
                               : TraceScramble(TraceDecodeWithCheckSum(body), ThreadNameKey);
    // A body that does not check comes back unchanged from the decipher.
    if (name.empty() || (routine && name == body)) name = "[UNKNOWN]";
    // Every occurrence of the token goes; none lies before pos any more.
    size_t at = pos;
    while ((at = text.find(token, at)) != std::string::npos) {
      text.replace(at, token.size(), name);
      at += name.size();
    }
    pos += name.size();
  }
  return text;
}
