// Real stores and exports published by other projects, read where they lie
// beside the source tree and compared with the lists their reference reader
// made (<name>.expected.tsv: folder path joined by " / ", title, address).
// The reference reader decodes what this system's readers keep as written,
// and its rules of what counts as a bookmark are not this system's; each
// difference that follows from those rules is counted per file below.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bookmarks/bookmarkfile.h"
#include "bookmarktest.h"
#include "web/myhtmltools.h"

namespace {

// Full compares folder path, title and address; TitleUrl leaves out the folder; Url compares the
// address alone.
enum class Compare { Full, TitleUrl, Url };

struct RealStore {
  const char* file;
  const char* source;
  int32_t field;  // URL field of CSV and tab-delimited files
  Compare compare;
  size_t missing;  // expected rows this system does not list
  size_t extra;    // rows this system lists that the reference does not
  const char* why;
};

// Decodes one cell of the .expected.tsv file: \t, \n and \r become control characters, and any
// other escaped character stands for itself, so "a\\b" gives "a\b". A backslash at the very end of
// the cell is kept as it is.
std::string Unescape(const std::string& cell) {
  std::string out;
  for (size_t i = 0; i < cell.size(); ++i) {
    if (cell[i] == '\\' && i + 1 < cell.size()) {
      const char n = cell[++i];
      out += n == 't' ? '\t' : n == 'n' ? '\n' : n == 'r' ? '\r' : n;
    } else {
      out += cell[i];
    }
  }
  return out;
}

// What the Chromium reader keeps of a JSON string: its escapes.
std::string JsonUnescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      const char n = s[++i];
      out += n == 't'   ? '\t'
             : n == 'n' ? '\n'
             : n == 'r' ? '\r'
             : n == 'b' ? '\b'
             : n == 'f' ? '\f'
                        : n;
    } else {
      out += s[i];
    }
  }
  return out;
}

std::string Key(Compare how, const std::string& folder, const std::string& title,
                const std::string& url) {
  switch (how) {
    case Compare::Full:
      return folder + "\t" + title + "\t" + url;
    case Compare::TitleUrl:
      return title + "\t" + url;
    case Compare::Url:
      return url;
  }
  return {};
}

std::vector<std::string> Expected(const std::string& path, Compare how) {
  std::ifstream in(path, std::ios::binary);
  // This is EXPECT and not ASSERT, so a missing list gives no rows and the counts below then fail
  // as well.
  EXPECT_TRUE(in.good()) << "missing " << path;
  std::vector<std::string> out;
  std::string line;
  while (std::getline(in, line)) {
    const size_t a = line.find('\t');
    const size_t b = line.find('\t', a + 1);
    // Lines with fewer than two tabs are skipped. The address cell takes the rest of the line,
    // including any further tabs.
    if (a == std::string::npos || b == std::string::npos) continue;
    out.push_back(Key(how, Unescape(line.substr(0, a)), Unescape(line.substr(a + 1, b - a - 1)),
                      Unescape(line.substr(b + 1))));
  }
  return out;
}

// The folder of a bookmark holds its levels separated by tabs. They are joined with " / " to match
// the expected lists, and each level is decoded the same way as the titles. For example,
// "Bar\tSub" becomes "Bar / Sub".
std::string OurFolder(std::string_view folder, bool json, bool html) {
  std::string out;
  size_t start = 0;
  for (;;) {
    const size_t tab = folder.find('\t', start);
    const std::string level(folder.substr(start, tab == std::string::npos ? tab : tab - start));
    if (start) out += " / ";
    out += json   ? JsonUnescape(level)
           : html ? MyHtml_DecodeSpecialChars(MyHtml_DecodeEntities(level, false, true))
                  : level;
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  return out;
}

std::vector<std::string> Ours(const std::string& source, Compare how) {
  std::vector<std::string> out;
  // JSON decoding applies to the browser sources other than Firefox, and HTML decoding only to
  // HTML files. Any other source is compared as read.
  const bool json = source != kSourceFirefox && IsBrowserSource(source);
  const bool html = source == std::string(kSourceHtml);
  for (const auto& b : *Bookmarks) {
    std::string title = json ? JsonUnescape(b->Name) : b->Name;
    std::string url = json ? JsonUnescape(b->Url) : b->Url;
    if (html) {
      title = MyHtml_DecodeSpecialChars(MyHtml_DecodeEntities(title, false, true));
      // The address gets only its special characters decoded, while the title also gets its
      // entities decoded.
      url = MyHtml_DecodeSpecialChars(url);
    }
    out.push_back(Key(how, OurFolder(b->Folder, json, html), title, url));
  }
  return out;
}

// a less b, as multisets.
std::vector<std::string> Minus(std::vector<std::string> a, std::vector<std::string> b) {
  // Sorting both lists lets set_difference count duplicates. For example, "x" twice in a and once
  // in b leaves one "x".
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  std::vector<std::string> out;
  std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
  return out;
}

// Each case of this fixture receives one row of kStores as its parameter.
class RealStoreTest : public ReaderTest, public ::testing::WithParamInterface<RealStore> {
 protected:
  // Without the shared folder there is nothing to compare with; every case
  // says so in one line instead of failing on a missing file.
  void SetUp() override {
    ReaderTest::SetUp();
    const std::string folder = SharedFixturesFolder();
    if (!std::filesystem::is_directory(folder)) {
      GTEST_SKIP() << "no shared fixtures folder " << folder
                   << " (set MORVANE_SHARED_DIR to the folder holding fixtures/bookmarks)";
    }
  }
};

TEST_P(RealStoreTest, MatchesTheReferenceListBut) {
  const RealStore& s = GetParam();
  const std::string path = SharedFixture(s.file);
  const std::string source = s.source;
  if (source == kSourceFirefox) {
    // All four Chromium-family paths point at the file, so whichever of those sources the row
    // names reads it.
    AppState.BookmarkFileFirefox = path;
  } else if (IsBrowserSource(source)) {
    AppState.BookmarkFileChrome = AppState.BookmarkFileEdge = AppState.BookmarkFileBrave =
        AppState.BookmarkFileVivaldi = path;
  }
  // Only the CSV and tab-delimited readers use this field; the other rows give 0.
  csvField = tabField = s.field;
  Load(source, path);
  EXPECT_TRUE(messages.empty()) << (messages.empty() ? "" : messages[0]);

  const std::vector<std::string> expected = Expected(path + ".expected.tsv", s.compare);
  const std::vector<std::string> ours = Ours(source, s.compare);
  const std::vector<std::string> missing = Minus(expected, ours);
  const std::vector<std::string> extra = Minus(ours, expected);
  std::ostringstream diff;
  // At most eight rows of each difference are printed, so a large mismatch stays readable.
  for (size_t i = 0; i < missing.size() && i < 8; ++i) diff << "- " << missing[i] << "\n";
  for (size_t i = 0; i < extra.size() && i < 8; ++i) diff << "+ " << extra[i] << "\n";
  EXPECT_EQ(missing.size(), s.missing) << s.why << "\n" << diff.str();
  EXPECT_EQ(extra.size(), s.extra) << s.why << "\n" << diff.str();
  // The counts missing from expected and extra in ours both leave the rows the two lists share, so
  // this sum must hold whenever both counts above match.
  EXPECT_EQ(ours.size(), expected.size() - s.missing + s.extra);
}

// Each row gives the file under the shared fixtures folder, the reader's source, the address
// field, how rows are matched, the counts of missing and extra rows, and the reason for those
// counts.
const RealStore kStores[] = {
    {"chromium/chromium-test_model_nested_user_folders.json", kSourceChrome, 0, Compare::Full, 0, 0,
     ""},
    {"chromium/chromium-test_meta_info_as_string.json", kSourceChrome, 0, Compare::Full, 0, 0, ""},
    {"chromium/chromium-test_model_with_sync_metadata_1.json", kSourceChrome, 0, Compare::Full, 0,
     0, ""},
    {"chromium/buku_Bookmarks.json", kSourceChrome, 0, Compare::Full, 0, 0, ""},
    {"chromium/frostmark_sample_opera.json", kSourceChrome, 0, Compare::Full, 0, 16,
     "the Speed Dial links under Opera's custom_root are objects of type url like any other; the "
     "reference skips that root"},
    {"chromium/vivaldi-speeddial_Bookmarks.json", kSourceVivaldi, 0, Compare::Full, 10, 10,
     "the Speed Dial folder's meta_info object ends before its name, so the name looked up after "
     "the children list is empty"},
    {"chromium/edge_Bookmarks.json", kSourceEdge, 0, Compare::Full, 0, 0, ""},
    {"chromium/binhoul_Bookmarks.json", kSourceChrome, 0, Compare::Full, 0, 0, ""},
    {"chromium/evgeney64_Bookmarks.json", kSourceBrave, 0, Compare::Full, 0, 0, ""},
    {"firefox/zeke_places.sqlite", kSourceFirefox, 0, Compare::TitleUrl, 6, 0,
     "place: queries are not listed (only http, https and local files)"},
    {"firefox/grr_places.sqlite", kSourceFirefox, 0, Compare::TitleUrl, 3, 0,
     "place: queries are not listed"},
    {"firefox/frostmark_sample_firefox.sqlite", kSourceFirefox, 0, Compare::TitleUrl, 3, 0,
     "place: queries are not listed"},
    {"firefox/kali-setup_places.sqlite", kSourceFirefox, 0, Compare::TitleUrl, 1, 0,
     "a place: query is not listed"},
    {"firefox/exegol_places.sqlite", kSourceFirefox, 0, Compare::TitleUrl, 0, 0, ""},
    {"firefox/buku-dump_places.sqlite", kSourceFirefox, 0, Compare::TitleUrl, 4, 28,
     "place: and apt: addresses are not listed; orphans with local file addresses are (local files "
     "count in any folder)"},
    {"netscape/firefox-test_bookmarks.exported.html", kSourceHtml, 0, Compare::Full, 1, 1,
     "a folder heading on a line that starts with <HR> is not seen"},
    {"netscape/firefox-test_bookmarks.preplaces.html", kSourceHtml, 0, Compare::Full, 3, 3,
     "a closing </DL> without <p> does not end its folder"},
    {"netscape/kafene_chromium_nested.htm", kSourceHtml, 0, Compare::Full, 0, 0, ""},
    {"netscape/kafene_internet_explorer_11_nested.htm", kSourceHtml, 0, Compare::Full, 0, 0, ""},
    {"netscape/kafene_shaarli.htm", kSourceHtml, 0, Compare::Full, 6, 6,
     "no <DL> mark of a Netscape file: read as a page, the folder is the raw tag and the name the "
     "address"},
    {"netscape/netscape-go_netscape_extended.htm", kSourceHtml, 0, Compare::Full, 1, 3,
     "not a Netscape file by its marks: read as a page, the link and image inside the description "
     "count too"},
    {"netscape/netscape-go_safari_folded.htm", kSourceHtml, 0, Compare::Full, 3, 3,
     "no outer <DL>: read as a page"},
    {"netscape/crazy54_Bookmarks.html", kSourceHtml, 0, Compare::Full, 0, 0, ""},
    {"netscape/binhoul_bookmarks_2_12_14.html", kSourceHtml, 0, Compare::Full, 1, 1,
     "a numeric character reference in a title stays as written"},
    {"netscape/pocket_ril_export.html", kSourceHtml, 0, Compare::Url, 45, 44,
     "links of a page are taken without their fragment, and so two of them become one"},
    {"csv/pocket_part_000000.csv", kSourceCsv, 1, Compare::Url, 3, 10,
     "quoted fields with line breaks make lines of their own: three records lose their address "
     "and their other lines become bookmarks"},
    {"csv/instapaper-export.csv", kSourceCsv, 0, Compare::Url, 0, 501,
     "the header and the non-blank lines of multi-line selections add bookmarks without an "
     "address"},
    {"csv/solandra_bookmarks.tsv", kSourceTab, 0, Compare::Url, 0, 0, ""},
    {"text/random-links_links.txt", kSourceText, 0, Compare::Url, 1, 1,
     "the address search stops at an exclamation mark"},
    {"text/onetab.txt", kSourceText, 0, Compare::Url, 4, 5,
     "the address search stops at a hash-bang and finds addresses inside titles"},
};

std::string StoreName(const ::testing::TestParamInfo<RealStore>& info) {
  std::string name = info.param.file;
  for (char& c : name) {
    // Test names may hold only letters, digits and underscores, so every other character becomes
    // '_'. For example, "csv/instapaper-export.csv" becomes "csv_instapaper_export_csv". The cast
    // to unsigned char keeps isalnum defined for bytes above 127.
    if (!isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, RealStoreTest, ::testing::ValuesIn(kStores), StoreName);

}  // namespace
