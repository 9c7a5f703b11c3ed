#include "bookmarks/filereaders.h"

#include <algorithm>
#include <string_view>
#include <unordered_set>

#include "bookmarks/appstate.h"
#include "bookmarks/bookmarkfile.h"
#include "bookmarks/bookmarklist.h"
#include "bookmarks/bookmarkview.h"
#include "foundation/mycase.h"
#include "foundation/mypaths.h"
#include "foundation/mystrings.h"
#include "foundation/myuihooks.h"
#include "tracing/mytrace.h"
#include "web/myhtmltools.h"
#include "web/myurltools.h"
#include "web/uhtmlparscore.h"

namespace {

// Hourglass for the length of one reader.
struct BusyCursor {
  BusyCursor() {
    if (BookmarkUi().busyCursor) BookmarkUi().busyCursor(true);
  }
  ~BusyCursor() {
    if (BookmarkUi().busyCursor) BookmarkUi().busyCursor(false);
  }
};

// The common start of the file readers: the file name, then its text.
bool OpenBookmarkFile(std::string name, const std::string& sourceName) {
  CheckFile->FileName = name;
  if (name.empty() || !BookmarkFile_Exists(name)) {
    MyUi_Info(Translate("Error open file"));
    return false;
  }
  if (!CheckFile->LoadFromFile(sourceName)) {
    TellLoadFailure();
    return false;
  }
  if (BookmarkUi().fileChanged) BookmarkUi().fileChanged();
  return true;
}

std::string AskFile(const std::string& filter) {
  return BookmarkUi().openFile ? BookmarkUi().openFile("", filter) : std::string();
}

// Calls `each` for every line; a line ends at CR LF, LF or CR, and an empty
// line inside the text still counts.
template <typename F>
void ForEachLine(std::string_view text, F each) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = text.size();
    each(text.substr(pos, end - pos));
    pos = end;
    if (pos < text.size())
      pos += (text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') ? 2 : 1;
  }
}

// The 0-based field of a line whose fields end at TAB, CR or LF.
std::string Field(std::string_view line, int32_t index) {
  size_t pos = 0;
  for (int32_t i = 0; i < index; ++i) {
    const size_t end = line.find_first_of("\t\r\n", pos);
    if (end == std::string_view::npos) return {};
    pos = end + 1;
  }
  const size_t end = line.find_first_of("\t\r\n", pos);
  return std::string(
      line.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos));
}

int32_t ChosenField(int32_t index) { return index < 0 || index > kMaxUrlField ? 0 : index; }

void ReadDelimited(bool csv) {
  const std::string& text = CheckFile->Text;
  int32_t index = 0;
  const auto& ask = csv ? BookmarkUi().csvFieldIndex : BookmarkUi().tabFieldIndex;
  if (ask) index = ChosenField(ask(text));
  ForEachLine(text, [&](std::string_view line) {
    // A blank line is no bookmark: a file of blank lines made millions of empty ones.
    if (std::all_of(line.begin(), line.end(),
                    [](char c) { return static_cast<unsigned char>(c) <= ' '; })) {
      return;
    }
    const std::string fields = csv ? CsvLineToFields(line) : std::string();
    AddBookmark("", Field(csv ? std::string_view(fields) : line, index), std::string(line));
  });
}

std::string WithoutQueryAndFragment(const std::string& url) {
  return MyUrl_StripQuery(MyUrl_StripFragment(url));
}

bool IsLinkTag(const std::string& tagText) {
  if (tagText.size() < 5 || !MyLowerCase(tagText.substr(0, 5)).starts_with("<link")) return false;
  return tagText.size() == 5 ||
         std::string_view(" \t\r\n/>").find(tagText[5]) != std::string_view::npos;
}

// The addresses of the bookmark list as IsUrlListed compares them (same byte
// length, equal in lower case), looked up without walking the list for every
// link: a page of 100 000 links took minutes.
class TListedUrls {
 public:
  TListedUrls() {
    if (Bookmarks)
      for (const auto& b : *Bookmarks) Add(b->Url);
  }
  bool Has(const std::string& url) const { return keys_.count(Key(url)) > 0; }
  void Add(const std::string& url) { keys_.insert(Key(url)); }

 private:
  static std::string Key(const std::string& url) {
    return std::to_string(url.size()) + ':' + MyLowerCase(url);
  }
  std::unordered_set<std::string> keys_;
};

// Adds the bookmark an element of the page stands for, if any.
void AddPageLink(const TMyHtmlElem& e, const std::string& baseUrl, const std::string& pageUrl,
                 TListedUrls& listed) {
  if (e.Closing) return;
  if (e.IsLink) {
    if (listed.Has(e.LinkUrl())) return;
    const std::string url =
        IsLocalAddress(e.LinkUrl()) ? WithoutQueryAndFragment(e.LinkUrl()) : e.LinkUrl();
    // The tag holds the address with its fragment, which the value as written has too.
    AddBookmark(MyStringReplace(e.TagText, e.LinkUrl() + e.LinkFragment(), e.LinkValue(), true),
                url, e.LinkValue());
    listed.Add(url);
    return;
  }
  std::string value;
  if (e.BaseTagId == kHtmlIdImg || e.BaseTagId == kHtmlIdImage) {
    value = MyHtml_GetTagAttribute("<", "src", e.TagText);
  } else if (e.BaseTagId == kHtmlIdScript) {
    value = MyHtml_GetTagAttribute("<", "src", e.TagText);
  } else if (IsLinkTag(e.TagText)) {
    value = MyHtml_GetTagAttribute("<", "href", e.TagText);
  }
  if (value.empty()) return;
  std::string url = MyUrl_ResolveLink(baseUrl, pageUrl, value);
  if (IsLocalAddress(url)) url = WithoutQueryAndFragment(url);
  if (listed.Has(url)) return;
  AddBookmark(e.TagText, url, value);
  listed.Add(url);
}

void ReadPageLinks() {
  TListedUrls listed;
  TMyHtmlParserCore parser;
  // The load drops the text at its end anyway; the parser takes it instead of a copy.
  parser.Html = std::move(CheckFile->Text);
  parser.Parse();
  // As a browser showing the page has it, so that its links name the files beside it.
  const std::string pageUrl = MyPath_ToFileUrl(CheckFile->FileName);
  parser.ExtractLinks(pageUrl);
  // The elements hold all the page needs from here on. Each is freed once read,
  // so the bookmarks made next take its memory: the page is not held beside them.
  std::string().swap(parser.Html);
  for (const auto& e : parser.Elements) {
    AddPageLink(*e, parser.BaseUrl, pageUrl, listed);
    e->FreeTexts();
  }
}

}  // namespace

namespace {

// A CSV line read field by field: a comma inside quotes is no break, and a doubled
// quote there is one quote, as other programs write them. `clean` tells whether every
// value in quotes closed right before a comma or the end. A bad value costs only
// itself: a quote inside a value that does not stand right before a comma or the end
// is part of it, and from there a comma ends the value unless the next quote after
// it does close it. On a line in quotes from end to end (`ownForm`, this program's
// export, which writes a quote inside a value as it is) such a value runs as written
// to the next quote-comma-quote, when no comma before that opens a later quoted field.
std::string CsvQuotedFields(std::string_view line, bool ownForm, bool& clean) {
  constexpr size_t npos = std::string_view::npos;
  clean = true;
  std::string out;
  out.reserve(line.size());
  // Places looked up ahead, each kept until the reading passes it: one pass over the
  // line however many bad values it holds.
  size_t nextBreak = 0, nextOpen = 0, nextQuote = 0;
  const auto ahead = [line](size_t& kept, std::string_view what, size_t from) {
    if (kept < from) kept = line.find(what, from);
    return kept;
  };
  bool fieldStart = true;
  bool quoted = false;
  bool loose = false;   // a quote inside this value was text
  size_t openedAt = 0;  // the open quote's place in the line
  size_t fieldAt = 0;   // where its value starts in out
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      const bool last = i + 1 == line.size();
      if (c == '"' && (last || line[i + 1] == ',')) {
        quoted = false;
      } else if (c == '"' && !loose && line[i + 1] == '"') {
        out += '"';
        ++i;
      } else if (c == '"' && !loose && ownForm && ahead(nextBreak, "\",\"", i + 1) != npos &&
                 ahead(nextOpen, ",\"", i + 1) == nextBreak + 1) {
        out.resize(fieldAt);
        for (size_t k = openedAt + 1; k < nextBreak; ++k) out += line[k] == '\t' ? ' ' : line[k];
        quoted = false;
        clean = false;
        i = nextBreak;  // the comma comes next
      } else if (c == '"' && !loose && line[i - 1] == ',') {
        // Not the close of a value but the opening of a later field: the first
        // quote opened nothing, and is read again as text.
        out.resize(fieldAt);
        out += '"';
        i = openedAt;
        quoted = false;
      } else if (c == '"') {
        out += '"';
        loose = true;
        clean = false;
      } else if (c == ',' && loose) {
        const size_t q = ahead(nextQuote, "\"", i + 1);
        const bool closesLater =
            q != npos && q > i + 1 && (q + 1 == line.size() || line[q + 1] == ',');
        if (closesLater) {
          out += ',';
        } else {
          quoted = false;
          out += '\t';
          fieldStart = true;
          continue;
        }
      } else {
        out += c == '\t' ? ' ' : c;
      }
    } else if (c == ',') {
      out += '\t';
      fieldStart = true;
      continue;
    } else if (c == '"' && fieldStart) {
      quoted = true;
      loose = false;
      openedAt = i;
      fieldAt = out.size();
    } else {
      out += c;
    }
    fieldStart = false;
  }
  if (quoted && !loose) {
    // A quote that never closes opened no value: it stays, and from it on every comma
    // is a break again, or the rest of the line would be one field.
    clean = false;
    out.resize(fieldAt);
    out += MyReplaceChar(line.substr(openedAt), ',', '\t');
  }
  return out;
}

}  // namespace

std::string CsvLineToFields(std::string_view line) {
  // A TAB inside a quoted value becomes a blank: as it stands it would break the
  // value in two, and the chosen field would be another one.
  bool clean = true;
  if (line.size() >= 2 && line.front() == '"' && line.back() == '"') {
    // Another program's line that reads cleanly field by field, doubled quotes and all.
    std::string fields = CsvQuotedFields(line, true, clean);
    if (clean) return fields;
    // This program's own export: every value quoted, a quote inside one written as it is.
    std::string_view values = line.substr(1, line.size() - 2);
    std::string blanked;
    if (values.find('\t') != std::string_view::npos)
      values = blanked = MyReplaceChar(values, '\t', ' ');
    std::string own = MyStringReplace(values, "\",\"", "\t", false);
    if (own.find("\",") == std::string::npos && own.find(",\"") == std::string::npos) return own;
    // A quote beside a comma that is no "," may be a field without quotes between two
    // with them: the field-by-field reading, where a bad value costs only itself.
    return fields;
  }
  if (line.find('"') == std::string_view::npos) return MyReplaceChar(line, ',', '\t');
  return CsvQuotedFields(line, false, clean);
}

bool IsNetscapeBookmarkFile(const std::string& text) {
  // The marks are ASCII, and lower-casing never turns other bytes into ASCII, so
  // folding ASCII alone finds the same; no lower-cased copy of a large file.
  for (const char* mark : {"<!doctype netscape-bookmark-file-1>", "<title>bookmarks</title>",
                           "do not edit!", "<dl>", "<dt>"}) {
    if (!MyContainsText(text, mark)) return false;
  }
  return true;
}

void ReadNetscapeBookmarks() {
  MY_TRACE("ReadNetscapeBookmarks");
  std::string path;
  ForEachLine(CheckFile->Text, [&](std::string_view raw) {
    // Every line looked at starts with "<" once TABs and controls are gone.
    const auto first = std::find_if(raw.begin(), raw.end(),
                                    [](char c) { return static_cast<unsigned char>(c) > ' '; });
    if (first == raw.end() || *first != '<') return;
    const std::string line = raw.find('\t') == std::string_view::npos
                                 ? MyTrimControls(raw)
                                 : MyTrimControls(MyRemoveChar(raw, '\t'));
    const std::string head = MyUpperCase(line.substr(0, 6));
    if (head == "<DT><H") {
      const size_t gt = line.find('>', 6);
      std::string heading;
      if (gt != std::string::npos) {
        const size_t lt = line.find('<', gt + 1);
        heading = line.substr(gt + 1, lt == std::string::npos ? std::string::npos : lt - gt - 1);
      }
      if (!path.empty()) path += '\t';
      path += heading;
    } else if (head == "<DT><A") {
      TMyHtmlAttrPos pos;
      const std::string url = MyHtml_FindTagAttribute("<A", "href", line, pos);
      std::string title;
      const size_t quote = line.find('"', 6);
      const size_t gt = quote == std::string::npos ? quote : line.find('>', quote);
      const size_t lt = line.rfind('<');
      if (gt != std::string::npos && lt != std::string::npos && lt > gt) {
        title = line.substr(gt + 1, lt - gt - 1);
      }
      AddBookmark(path, url, title);
    } else if (head == "</DL><") {
      const size_t tab = path.rfind('\t');
      path.erase(tab == std::string::npos || tab == 0 ? 0 : tab);
    }
  });
}

void ReadHtmlBookmarks() {
  MY_TRACE("ReadHtmlBookmarks");
  std::string name;
  if (!AppState.CmdLineFile.empty()) {
    name = AppState.CmdLineFile;
    AppState.CmdLineFile.clear();
  } else {
    name = AskFile("HTML (*.htm,*.html)|*.htm;*.html");
  }
  if (!OpenBookmarkFile(name, kSourceHtml)) return;
  BusyCursor busy;
  // The text was just read from this file as this source: no second read.
  if (IsNetscapeBookmarkFile(CheckFile->Text)) {
    ReadNetscapeBookmarks();
    return;
  }
  ReadPageLinks();
}

void ReadCsvBookmarks() {
  MY_TRACE("ReadCsvBookmarks");
  if (!OpenBookmarkFile(AskFile("CSV (*.csv,*.txt)|*.csv;*.txt"), kSourceCsv)) return;
  BusyCursor busy;
  ReadDelimited(true);
}

void ReadTabBookmarks() {
  MY_TRACE("ReadTabBookmarks");
  if (!OpenBookmarkFile(AskFile("tab-delimited file (*.dat,*.txt)|*.dat;*.txt"), kSourceTab)) {
    return;
  }
  BusyCursor busy;
  ReadDelimited(false);
}

void ReadTextBookmarks() {
  MY_TRACE("ReadTextBookmarks");
  if (!OpenBookmarkFile(AskFile("Text (*.txt)|*.txt"), kSourceText)) return;
  BusyCursor busy;
  // Each address straight from the text, not through a list of them all:
  // that list held a second copy of every address while the text was still
  // there, and grew by doubling.
  MyUrl_ForEachUrl(CheckFile->Text,
                   [](std::string_view url) { AddBookmark("", std::string(url), ""); });
}
