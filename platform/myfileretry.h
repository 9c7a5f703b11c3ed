#pragma once

// Whole-file loads and saves that try again after short waits (another
// program may hold the file for a moment). Shared by the tracer and the
// foundation's file routines, so both retry the same way.

#include <cstdint>
#include <string>

#include "platform/myfileio.h"

struct TMyFileRetryHooks {
  void (*Wait)(int32_t ms) = nullptr;  // nullptr: the calling thread sleeps
  void (*Enter)() = nullptr;           // taken around each attempt (not the waits)
  void (*Leave)() = nullptr;
};

// Three attempts, waits of 250 and 500 ms. False when every attempt failed;
// data is then empty and error (when given) says why the last one failed.
// With a limit (>= 0) a file that holds more when opened is not read, and not
// tried again: false with tooLarge (when given) set.
bool MyPlatform_LoadFileRetrying(const std::string& path, std::string& data,
                                 const TMyFileRetryHooks& hooks = {}, std::string* error = nullptr,
                                 int64_t limit = -1, bool* tooLarge = nullptr);
// The same for the whole file, into memory not cleared before the read, or
// split after its first bytes.
bool MyPlatform_LoadFileRetrying(const std::string& path, TMyFileBytes& data,
                                 const TMyFileRetryHooks& hooks = {}, std::string* error = nullptr);
bool MyPlatform_LoadFileRetrying(const std::string& path, TMyFileSplit& data,
                                 const TMyFileRetryHooks& hooks = {}, std::string* error = nullptr);
// The same, the bytes handed on as they are read; a retry starts the sink again.
bool MyPlatform_LoadFileRetrying(const std::string& path, TMyFileChunks& data,
                                 const TMyFileRetryHooks& hooks = {}, std::string* error = nullptr);

// MyPlatform_WriteFileAtomic with four attempts, waits of 250, 500 and 250
// ms, the file's write permission restored after the first failure. A name no
// wait can cure (empty, or too long for the file system) fails at once; it is
// never shortened.
[[nodiscard]] bool MyPlatform_SaveFileRetrying(const std::string& path, const std::string& data,
                                               const TMyFileRetryHooks& hooks = {},
                                               std::string* error = nullptr);
