#pragma once

// Vector steps of the text conversions, 32 bytes at a time where the processor
// has AVX2. Each step does only the plain part of a text and hands the rest
// back: the scalar code in mytextencoding.cpp keeps every rule, and these
// only ever give the same bytes faster.

#include <cstddef>
#include <cstdint>

// Whether the steps below may be called: AVX2 is there and tests have not
// turned them off. They run AVX2 instructions whatever this says.
bool MyTextSimd_Enabled();
// Tests compare the results with and without the vector steps.
void MyTextSimd_SetEnabled(bool on);
// Where the processor has AVX-512 (with VBMI2), the conversions take it;
// tests turn it off to check the AVX2 steps there as well.
void MyTextSimd_SetWideEnabled(bool on);

// What one pass over bytes that may be UTF-8 found.
struct MyUtf8Tally {
  bool Valid = false;    // strict UTF-8 (encoded surrogates pass)
  bool Nul = false;      // holds a NUL byte
  size_t HighBytes = 0;  // bytes above 127
  size_t Marks = 0;      // EF BB BF sequences
  size_t FaultEnd = 0;   // not valid: the first fault shows in the bytes before this
};
MyUtf8Tally MyTextSimd_ScanUtf8(const unsigned char* p, size_t n);

// The conversions below write UTF-8 at `o` and move it on; they may write up
// to 32 bytes past what they move it by, and never more than three bytes for
// each unit or byte taken. They stop before the first step (16 units or
// characters, 32 bytes of Windows-1252) holding anything but plain characters
// (NUL, U+FEFF, surrogates, characters beyond U+FFFF, Windows-1252's 80-9F)
// and answer how many units or bytes they took.
size_t MyTextSimd_Utf16ToUtf8(const unsigned char* p, size_t units, bool bigEndian,
                              unsigned char*& o);
size_t MyTextSimd_Utf32ToUtf8(const unsigned char* p, size_t chars, bool bigEndian,
                              unsigned char*& o);
size_t MyTextSimd_Cp1252ToUtf8(const unsigned char* p, size_t n, unsigned char*& o);
