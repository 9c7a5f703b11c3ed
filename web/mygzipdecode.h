#pragma once

// Decoding of HTTP bodies sent with the content encoding "gzip" or "deflate".
// The gzip and zlib framing is read here; zlib only inflates the raw data.

#include <cstddef>
#include <string>
#include <string_view>

#include "web/mybrotlientry.h"

// The decoded body, or "" when it could not be decoded (damaged, failed check,
// or larger than kMyMaxDecodedBodySize).
std::string MyGzip_DecodeText(std::string_view body);

// Inflates source (gzip, zlib or raw deflate, told apart by its first bytes)
// into target. True when the data was inflated, its checks passed and it stayed
// within maxOutput bytes. A raw deflate stream that breaks off gives what was
// inflated up to the break.
bool MyGzip_Inflate(std::string_view source, std::string& target,
                    size_t maxOutput = kMyMaxDecodedBodySize);
