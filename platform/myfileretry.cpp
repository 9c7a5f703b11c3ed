/*
 * Loads and saves whole files through the platform file routines, repeating a failed attempt after
 * fixed waits. All load overloads go through the LoadRetrying template, which picks the read
 * routine by buffer type; saving has its own loop. Each attempt runs inside a TAttempt, so the
 * caller's Enter and Leave hooks surround the file call but not the wait before it. Each failed
 * attempt overwrites the error text, so the last reason remains.
 */
#include "platform/myfileretry.h"

#include <errno.h>

#include <chrono>
#include <iterator>
#include <thread>
#include <type_traits>

#include "platform/myfileio.h"

namespace {

void Wait(const TMyFileRetryHooks& hooks, int32_t ms) {
  if (hooks.Wait != nullptr)
    hooks.Wait(ms);
  else
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

class TAttempt {
 public:
  // Leave is copied here, so the hook that runs on destruction is the one given at construction;
  // copying is deleted so it runs once per attempt.
  explicit TAttempt(const TMyFileRetryHooks& hooks) : leave_(hooks.Leave) {
    if (hooks.Enter != nullptr) hooks.Enter();
  }
  ~TAttempt() {
    if (leave_ != nullptr) leave_();
  }
  TAttempt(const TAttempt&) = delete;
  TAttempt& operator=(const TAttempt&) = delete;

 private:
  void (*leave_)();
};

void Tell(std::string* error, const std::string& text) {
  if (error != nullptr) *error = text;
}

// A failure that no wait can cure.
bool NameTooLong(const std::string& path) {
  // Length of the last component: for "/a/bc" the slash is at 2 and len is 5 - 2 - 1 = 2; without
  // a slash the whole path counts. A component over 255 bytes or a path of 4096 bytes or more
  // fails.
  const size_t slash = path.rfind('/');
  const size_t len = slash == std::string::npos ? path.size() : path.size() - slash - 1;
  return len > 255 || path.size() >= 4096;
}

template <typename Buffer>
bool LoadRetrying(const std::string& path, Buffer& data, const TMyFileRetryHooks& hooks,
                  std::string* error, int64_t limit, bool* tooLarge) {
  // First attempt at once, then after 250 and 500 ms: three attempts, at most 750 ms of waiting.
  static constexpr int32_t kWaitsMs[] = {0, 250, 500};
  data.clear();
  if (tooLarge != nullptr) *tooLarge = false;
  try {
    for (const int32_t wait : kWaitsMs) {
      if (wait > 0) Wait(hooks, wait);
      std::string why;
      bool ok = false;
      int failure = 0;
      {
        TAttempt attempt(hooks);
        if constexpr (std::is_same_v<Buffer, std::string>)
          ok = limit < 0 ? MyPlatform_ReadFile(path, data, -1, &why)
                         : MyPlatform_ReadFileUpTo(path, data, limit, &why);
        else
          ok = MyPlatform_ReadFile(path, data, -1, &why);
        // errno is taken before the attempt's Leave hook runs at the end of the block, so the hook
        // cannot change it.
        failure = errno;
      }
      if (ok) return true;
      data.clear();
      Tell(error, why);
      // Only with a limit does EFBIG end the loop: a file over the limit stays over it, so it is
      // not tried again.
      if (limit >= 0 && failure == EFBIG) {
        if (tooLarge != nullptr) *tooLarge = true;
        return false;
      }
    }
  } catch (...) {
    // Out of memory for a huge file: answered as a failed read.
    data.clear();
  }
  return false;
}

}  // namespace

bool MyPlatform_LoadFileRetrying(const std::string& path, std::string& data,
                                 const TMyFileRetryHooks& hooks, std::string* error, int64_t limit,
                                 bool* tooLarge) {
  return LoadRetrying(path, data, hooks, error, limit, tooLarge);
}

bool MyPlatform_LoadFileRetrying(const std::string& path, TMyFileBytes& data,
                                 const TMyFileRetryHooks& hooks, std::string* error) {
  return LoadRetrying(path, data, hooks, error, -1, nullptr);
}

bool MyPlatform_LoadFileRetrying(const std::string& path, TMyFileSplit& data,
                                 const TMyFileRetryHooks& hooks, std::string* error) {
  return LoadRetrying(path, data, hooks, error, -1, nullptr);
}

bool MyPlatform_LoadFileRetrying(const std::string& path, TMyFileChunks& data,
                                 const TMyFileRetryHooks& hooks, std::string* error) {
  return LoadRetrying(path, data, hooks, error, -1, nullptr);
}

bool MyPlatform_SaveFileRetrying(const std::string& path, const std::string& data,
                                 const TMyFileRetryHooks& hooks, std::string* error) {
  if (path.empty()) {
    Tell(error, "empty file name");
    return false;
  }
  if (NameTooLong(path)) {
    Tell(error, path + ": file name too long");
    return false;
  }
  static constexpr int32_t kWaitsMs[] = {0, 250, 500, 250};
  try {
    for (size_t k = 0; k < std::size(kWaitsMs); ++k) {
      if (kWaitsMs[k] > 0) Wait(hooks, kWaitsMs[k]);
      // Only before the second attempt, after the first failed, and only for an existing read-only
      // file.
      if (k == 1 && MyPlatform_FileExists(path) && MyPlatform_IsReadOnly(path))
        MyPlatform_SetReadOnly(path, false);
      TAttempt attempt(hooks);
      std::string why;
      if (MyPlatform_WriteFileAtomic(path, data, &why)) return true;
      Tell(error, why);
    }
  } catch (...) {
  }
  return false;
}
