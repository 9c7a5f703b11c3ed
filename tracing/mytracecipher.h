#pragma once

#include <string>
#include <string_view>

// Encipherment of routine names in the build-time routine table, and its
// inverse for the resolver on the developer machine. A token body reads
//   <check>x<prefix><salt><payload>
// check   CRC-32 of everything after the "x", unsigned decimal
// prefix  "rt01" (the format's version), salt: 4 hex digits taken from the name
// payload Base64 of the name after four passes: XOR with the salt, additive
//         chaining on the previous output byte, XOR with the first 16 characters
//         of the lengthened key, then reversal and XOR with the rest of it.
// The key is lengthened by appending the decimal CRC-32 of itself until it is
// longer than 31 characters.
std::string TraceEncipherName(std::string_view name, std::string_view key);
// The plain name; a body whose check does not match, or that was enciphered
// with another key, comes back unchanged.
std::string DecipherName(std::string_view body, std::string_view key);
