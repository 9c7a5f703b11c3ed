// fuzz-deps: bookmarks
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "bookmarks/bookmarkfile.h"
#include "bookmarks/bookmarklist.h"
#include "bookmarks/bookmarkview.h"

// Any text scans without a crash or a hang; every bookmark found gets a row,
// and its texts are pieces of the decoded store.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string raw(reinterpret_cast<const char*>(data), size);
  const std::string decoded = DecodeChromiumEscapes(raw);
  if (DecodeChromiumEscapes(decoded).size() > decoded.size() + 1) std::abort();

  CheckFile->Source = kSourceChrome;
  CheckFile->Text = decoded;
  CreateBookmarkList();
  DefaultBookmarkRows().Rows.clear();
  ReadChromiumBookmarks();
  if (DefaultBookmarkRows().Rows.size() != Bookmarks->size()) std::abort();
  for (const auto& b : *Bookmarks) {
    if (b->Url.size() > decoded.size() || b->Name.size() > decoded.size()) std::abort();
    if (!b->Url.empty() && decoded.find(b->Url) == std::string::npos) std::abort();
  }
  FreeBookmarks();
  DefaultBookmarkRows().Rows.clear();

  if (!raw.empty() && raw[0] == '[') GetFolderName(raw);
  GetJsonText(raw, "name");
  return 0;
}
