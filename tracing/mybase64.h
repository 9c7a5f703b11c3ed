#pragma once

#include <string>
#include <string_view>

// Base64 with the standard alphabet and "=" padding, no line breaks. The trace
// units carry their own copy because they start before the foundation library.
std::string TraceBase64Encode(std::string_view s);
// Undecodable input (a character outside the alphabet, padding in the middle,
// a lone trailing character) gives an empty result; missing padding is accepted.
std::string TraceBase64Decode(std::string_view b);
