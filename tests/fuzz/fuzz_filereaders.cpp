// fuzz-deps: bookmarks
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "bookmarks/bookmarkfile.h"
#include "bookmarks/bookmarklist.h"
#include "bookmarks/bookmarkview.h"
#include "foundation/myuihooks.h"

namespace {

// The input lives in an anonymous memory file, reached by its /proc path, so
// the run leaves nothing on disk.
int InputFd() {
  static const int fd = memfd_create("fuzz-input", 0);
  if (fd < 0) std::abort();
  return fd;
}

}  // namespace

// The HTML, CSV, tab-delimited and text readers take any file without a crash
// or a hang; every bookmark gets its row. The first byte picks the reader and
// the address field.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const char* kSources[] = {kSourceHtml, kSourceCsv, kSourceTab, kSourceText};
  const uint8_t pick = data[0];
  const std::string path = "/proc/self/fd/" + std::to_string(InputFd());
  if (ftruncate(InputFd(), 0) != 0 ||
      pwrite(InputFd(), data + 1, size - 1, 0) != static_cast<ssize_t>(size - 1)) {
    std::abort();
  }

  TMyUiHooks quiet;
  quiet.info = [](const std::string&, bool) {};
  MyUiHooks_Install(quiet);
  TBookmarkUiHooks ui;
  ui.openFile = [path](const std::string&, const std::string&) { return path; };
  ui.csvFieldIndex = ui.tabFieldIndex = [pick](const std::string&) { return (pick >> 2) % 4; };
  BookmarkUi_Install(ui);

  CheckFile->Source = kSources[pick % 4];
  LoadBookmarks(true);
  if (DefaultBookmarkRows().Rows.size() != Bookmarks->size()) std::abort();
  FreeBookmarks();
  DefaultBookmarkRows().Rows.clear();
  CheckFile->Clear();
  return 0;
}
