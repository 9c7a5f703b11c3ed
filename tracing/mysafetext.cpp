#include "tracing/mysafetext.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

void TSafeText::Add(const char* s, size_t n) {
  if (n > FCapacity - FSize) n = FCapacity - FSize;
  std::memcpy(FData + FSize, s, n);
  FSize += n;
}

void TSafeText::Add(const char* s) { Add(s, std::strlen(s)); }

void TSafeText::AddDec(uint64_t v) {
  char b[24];
  int i = 24;
  do {
    b[--i] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v > 0);
  Add(b + i, static_cast<size_t>(24 - i));
}

void TSafeText::AddSignedDec(int64_t v) {
  if (v < 0) {
    Add("-", 1);
    AddDec(uint64_t{0} - static_cast<uint64_t>(v));
  } else {
    AddDec(static_cast<uint64_t>(v));
  }
}

void TSafeText::AddHex(uint64_t v) {
  char b[16];
  for (int i = 15; i >= 0; --i, v >>= 4) b[i] = "0123456789ABCDEF"[v & 15];
  Add(b, 16);
}

void SafeWrite(int fd, const char* s, size_t n) {
  while (n > 0) {
    const ssize_t w = write(fd, s, n);
    if (w <= 0) return;
    s += w;
    n -= static_cast<size_t>(w);
  }
}

void SafeWrite(int fd, const char* s) { SafeWrite(fd, s, std::strlen(s)); }

void SafeWriteBlock(int fd, const char* key, const char* data, size_t n) {
  char head[96];
  TSafeText t(head, sizeof head);
  t.Add(key);
  t.Add("=");
  t.AddDec(n);
  t.Add("\n");
  SafeWrite(fd, t.Data(), t.Size());
  SafeWrite(fd, data, n);
  SafeWrite(fd, "\n", 1);
}

bool SafeReadFile(const char* path, TSafeText& into) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char chunk[4096];
  for (;;) {
    const ssize_t r = read(fd, chunk, sizeof chunk);
    if (r <= 0) break;
    into.Add(chunk, static_cast<size_t>(r));
    if (into.Full()) break;
  }
  close(fd);
  return true;
}
