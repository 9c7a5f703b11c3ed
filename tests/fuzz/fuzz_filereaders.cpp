// fuzz-deps: bookmarks
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "bookmarks/bookmarkfile.h"
#include "bookmarks/bookmarklist.h"
#include "bookmarks/bookmarkview.h"
#include "foundation/myuihooks.h"

namespace {

std::string FuzzFile() {
  static const std::string path = [] {
    char dir[] = "/tmp/morvane-fuzz-XXXXXX";
    if (!mkdtemp(dir)) std::abort();
    return std::string(dir) + "/input.html";
  }();
  return path;
}

}  // namespace

// The HTML, CSV, tab-delimited and text readers take any file without a crash
// or a hang; every bookmark gets its row. The first byte picks the reader and
// the address field.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const char* kSources[] = {kSourceHtml, kSourceCsv, kSourceTab, kSourceText};
  const uint8_t pick = data[0];
  const std::string path = FuzzFile();
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));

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
