#pragma once

// Decoding of HTTP bodies sent with the content encoding "br".

#include <string>
#include <string_view>

// Same as MyBrotli_Decompress: the entry the HTTP client calls.
std::string MyBrotli_DecodeText(std::string_view body);

// The decoded body; the body itself when it is plain HTML (some servers label
// uncompressed pages "br"); "" when it cannot be decoded or would decode to
// more than kMyMaxDecodedBodySize bytes.
std::string MyBrotli_Decompress(std::string_view body);
