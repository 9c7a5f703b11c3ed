#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Lower-case UTF-16 code unit of every code unit. An entry differs from its
// index only when both encode to the same number of UTF-8 bytes, so
// lower-casing never changes a UTF-8 text's byte length and positions found in
// a lower-cased copy hold in the original. Filled by MyCaseTable_Build (the
// routines below also build it on first use); read-only afterwards.
extern uint16_t MyCaseTable[65536];

// Idempotent and thread-safe; MyTool_Start calls it before anything else runs.
void MyCaseTable_Build();

// No byte above 127.
bool MyIsAscii(std::string_view text);

// Same byte length as the input for every input: bytes that are not valid
// UTF-8 are copied unchanged, code points above U+FFFF stay as they are.
std::string MyLowerCase(std::string_view text);
std::string MyUpperCase(std::string_view text);

char16_t MyWideLowerCaseChar(char16_t c);
std::u16string MyWideLowerCase(std::u16string_view text);

// 1-based byte position of `sub` in `text`, folding ASCII letters only; 0 when
// absent or when `sub` is empty.
int32_t MyPosText(std::string_view sub, std::string_view text);
bool MyContainsText(std::string_view text, std::string_view sub);

// Every non-overlapping occurrence of `search`, from the left, replaced. With
// `ignoreCase` and a search text that has letters, both sides are compared in
// lower case; unmatched parts keep their own case.
std::string MyStringReplaceFast(std::string_view text, std::string_view search,
                                std::string_view replacement, bool ignoreCase);
std::string MyStringReplace(std::string_view text, std::string_view search,
                            std::string_view replacement, bool ignoreCase);
