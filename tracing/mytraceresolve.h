#pragma once

#include <string>

// Turns the enciphered name tokens of a trace or error log back into names:
// "[$1:...]" routine and unit names with the developer key, "[$2:...]" thread
// names with the thread-name key. Without the developer key the text comes
// back unchanged; a token whose body does not check becomes "[UNKNOWN]"; a
// "[$" that opens no complete token is left as it is.
std::string ResolveTraceTokens(const std::string& text);
// The same with a given key (empty: unchanged).
std::string ResolveTraceTokensWithKey(const std::string& text, const std::string& key);
