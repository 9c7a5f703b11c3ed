#include "checking/laststatus.h"

#include <unordered_map>
#include <vector>

#include "bookmarks/appstate.h"
#include "bookmarks/bookmarkfile.h"
#include "bookmarks/bookmarklist.h"
#include "foundation/myfiles.h"
#include "foundation/mystrings.h"
#include "tracing/mytrace.h"

TStringList LastStatusLines;

namespace {

// Where each address's lines stand, so that a load of n bookmarks does not walk
// the n stored lines once per bookmark (100 000 took minutes). Lines used up
// are emptied, not removed, so the positions stay; the index is made again
// when the list is not the one it was made for.
struct TLineIndex {
  const std::string* data = nullptr;
  int32_t count = -1;
  std::unordered_map<std::string, std::vector<int32_t>> at;  // last entry: the first line
};
TLineIndex gIndex;

void IndexLines() {
  gIndex.at.clear();
  for (int32_t i = LastStatusLines.Count() - 1; i >= 0; --i) {
    const std::string& line = LastStatusLines[i];
    gIndex.at[line.substr(0, line.find_first_of("\t\r\n"))].push_back(i);
  }
  gIndex.data = LastStatusLines.Items().data();
  gIndex.count = LastStatusLines.Count();
}

}  // namespace

std::string StatusFileName(const std::string& source) {
  MY_TRACE("StatusFileName");
  for (const TStatusFile& f : kStatusFiles) {
    if (source == f.Source) return AppState.DataFolder + "/data/" + f.File;
  }
  return std::string();
}

void LoadLastStatus(const std::string& source) {
  MY_TRACE("LoadLastStatus");
  if (!IsBrowserSource(CurrentSourceName())) return;
  LastStatusLines.Clear();
  gIndex.count = -1;
  const std::string name = StatusFileName(source);
  if (!name.empty() && MyFile_Exists(name)) MyFile_LoadLines(name, LastStatusLines);
}

void SaveLastStatus(const std::string& source) {
  MY_TRACE("SaveLastStatus");
  const std::string name = StatusFileName(source);
  // The start said the results cannot be kept: no write, and no second word.
  if (name.empty() || AppState.ResultsUnsaved) return;
  const std::string folder = AppState.DataFolder + "/data";
  // A link or another user's folder there (one that could not be replaced)
  // is never written through.
  if (!MyDir_Force(folder) || !MyDir_IsOwn(folder)) {
    MyFile_ReportSave(
        false,
        Translate(
            "Last check status could not be saved, probably you don't have write permission."),
        folder);
    return;
  }
  LastStatusLines.Clear();
  gIndex.count = -1;
  if (Bookmarks) {
    for (const auto& b : *Bookmarks) {
      // An address holding a field or line break cannot be found again, and its
      // rest would read as the results of another address.
      if (b->Url.find_first_of("\t\r\n") != std::string::npos) continue;
      LastStatusLines.Add(b->Url + "\t" + b->Error.str() + "\t" + b->Status.str());
    }
  }
  MyFile_ReportSave(MyFile_SaveText(name, LastStatusLines.Text(), false),
                    Translate("Last check status could not be saved:"), name);
}

void SaveLastStatusIfListed(const std::string& source) {
  MY_TRACE("SaveLastStatusIfListed");
  if (Bookmarks && !Bookmarks->empty()) SaveLastStatus(source);
}

bool TakeLastStatus(const std::string& url, std::string& error, std::string& status) {
  MY_TRACE("TakeLastStatus");
  error.clear();
  status.clear();
  if (!IsBrowserSource(CurrentSourceName())) return false;
  if (gIndex.data != LastStatusLines.Items().data() || gIndex.count != LastStatusLines.Count())
    IndexLines();
  const auto found = gIndex.at.find(url);
  if (found == gIndex.at.end()) return false;
  std::vector<int32_t>& lines = found->second;
  while (!lines.empty()) {
    const int32_t i = lines.back();
    lines.pop_back();
    std::string rest = LastStatusLines[i];
    if (MyCutField(rest) != url) continue;
    error = MyCutField(rest);
    status = MyCutField(rest);
    LastStatusLines.Put(i, std::string());
    return true;
  }
  return false;
}
