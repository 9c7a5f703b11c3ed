#pragma once

#include <string>
#include <string_view>

// The checksum text and the packed form in which the helper program hands a
// page to the main program ("Mem" of the exchange file).

// CRC-32 of the bytes (zlib's) as unsigned decimal; empty for an empty text.
std::string MyCheckSumText(std::string_view text);
// Standard alphabet with "=" padding, no line breaks.
std::string Base64EncodeText(std::string_view text);
// Base64 of the checksum text, ":" and the text; "Og==" for an empty text.
std::string MyEncodeWithCheckSum(std::string_view text);
