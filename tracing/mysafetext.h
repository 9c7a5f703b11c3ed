#pragma once

#include <cstddef>
#include <cstdint>

// Text for a crash handler, which may neither allocate nor take a lock: built
// in a buffer the caller owns (text past its end is dropped) and written with
// write(2).
class TSafeText {
 public:
  TSafeText(char* buffer, size_t capacity) : FData(buffer), FCapacity(capacity) {}
  void Add(const char* s, size_t n);
  void Add(const char* s);
  void AddDec(uint64_t v);
  void AddSignedDec(int64_t v);
  // 16 upper-case digits.
  void AddHex(uint64_t v);
  const char* Data() const { return FData; }
  size_t Size() const { return FSize; }
  bool Full() const { return FSize == FCapacity; }

 private:
  char* FData;
  size_t FCapacity;
  size_t FSize = 0;
};

void SafeWrite(int fd, const char* s, size_t n);
void SafeWrite(int fd, const char* s);
// A block of a crash record: "key=<length>\n", the bytes, "\n".
void SafeWriteBlock(int fd, const char* key, const char* data, size_t n);
// The whole content of a file (of /proc too) into the text; false when it
// cannot be opened.
bool SafeReadFile(const char* path, TSafeText& into);
