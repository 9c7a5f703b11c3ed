#pragma once

// Host names with non-ASCII labels in their Punycode form ("xn--"), as they
// go to the HTTP client and to DNS. No state; safe on any thread.

#include <string>
#include <string_view>

// Plain Punycode of a sequence of code points (base 36, tmin 1, tmax 26,
// skew 38, damp 700, bias 72, n 128), without the "xn--" prefix. Basic code
// points keep their case. False (and `out` empty) when a value is not a code
// point or the deltas would overflow.
bool MyPunycode_Encode(const std::u32string& codePoints, std::string& out);

// The code points of a Punycode text (without "xn--"); false (and `out` empty)
// when it is not one: a byte outside the basic set, a digit missing or a
// value beyond the code-point range.
bool MyPunycode_Decode(const std::string& text, std::u32string& out);

// Whether an "xn--" label (any case) is the Punycode form of a name: it decodes,
// holds a character above 127, no control, format, private-use, unassigned or
// blank character and no ASCII but letters, digits and "-", starts with no
// combining mark, and is the label `MyPunycode_EncodeLabel` gives for its
// characters (so no capitals and no decomposed letters). "xn--a" (U+0080) is none.
bool MyPunycode_IsNameLabel(std::string_view label);

// One label as UTF-16 text: unchanged when empty, already "xn--", holding an
// ASCII character that is not a letter, digit or "-", or holding nothing above
// 127. Otherwise mapped as browsers map it first: compatibility forms as their
// plain forms (NFKC: a fullwidth "\uFF42" is "b"), lower case, NFC (so
// "BÜCHER", a decomposed "bücher" and a fullwidth one give the same name);
// then unchanged when the mapped label holds an ASCII character that is not a
// letter, digit or "-", plain when it holds nothing above 127, else encoded.
std::u16string MyPunycode_EncodeLabel(const std::u16string& label);

// A UTF-8 host as browsers read it before they split it into labels: the
// ideographic full stops U+3002, U+FF0E and U+FF61 as ".", then compatibility
// forms as their plain forms (NFKC: fullwidth "\uFF1C" is "<", the ideographic
// space a blank). Case is kept. ASCII and invalid UTF-8 stay as they are.
// This is the host that is judged, asked for and compared. False when any
// other character maps to a text holding "." ("\u2024", "\u2488" is "1."),
// which browsers refuse; `mapped` is filled all the same.
bool MyPunycode_MapHost(const std::string& host, std::string& mapped);

// The host mapped (`MyPunycode_MapHost`), then every "."-separated label
// through `MyPunycode_EncodeLabel`; a label that is not valid UTF-8 stays as
// it is. A host that browsers refuse once mapped (`MyPunycode_MapHost` false,
// or a character no host may hold, `MyUrl_HasSoundHostCharacters`) comes back
// as written.
std::string MyPunycode_EncodeHost(const std::string& host);

// The address with its host in Punycode: scheme "://" [login "@"] host
// [":" port] "/" path, the login as written. Unchanged when the host needs no
// conversion or the address has no scheme.
std::string MyPunycode_EncodeUrl(const std::string& url);
