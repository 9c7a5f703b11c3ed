/*
 * Tests how Load reads a Chromium-style JSON bookmark store for the Chrome, Vivaldi, Edge and
 * Brave sources, and the scanner helpers GetJsonText, GetFolderName and DecodeChromiumEscapes.
 * Each object whose type is "url" in any case becomes a record whose Folder joins the folder names
 * with tabs. It also becomes a row whose absolute path joins those names with backslashes and
 * whose folder cell shows the innermost name. Records keep the store's escaped text, while Chrome
 * and Vivaldi rows drop the backslash before a quote. A missing store opens a dialog, and a picked
 * path is kept in AppState.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bookmarkfixtures.h"
#include "bookmarks/bookmarkfile.h"
#include "bookmarktest.h"
#include "foundation/myfiles.h"

namespace {

// Three roots, a nested folder, escaped quotes, "\u" and "\x" escapes, a type
// in capitals, a non-url object and a sub-object before the name.
const char* kStore = R"({
   "checksum": "0",
   "roots": {
      "bookmark_bar": {
         "children": [ {
            "date_added": "1",
            "meta_info": { "last_visited_desktop": "2" },
            "name": "Say \"hi\"",
            "type": "url",
            "url": "http://a.example/q=\"x\""
         }, {
            "children": [ {
               "name": "\u003Cb\u003E bold \u00e9",
               "type": "URL",
               "url": "http://b.example/"
            }, {
               "name": "odd \u00zz and \x41",
               "type": "url",
               "url": "http://c.example/"
            } ],
            "name": "Sub \"folder\"",
            "type": "folder"
         } ],
         "name": "Bookmarks bar",
         "type": "folder"
      },
      "other": {
         "children": [ {
            "name": "not a link",
            "type": "note",
            "url": "http://ignored.example/"
         }, {
            "name": "Other one",
            "type": "url",
            "url": "http://d.example/"
         } ],
         "name": "Other bookmarks",
         "type": "folder"
      },
      "synced": {
         "children": [ { "name": "Phone", "type": "url", "url": "http://e.example/" } ],
         "name": "Mobile bookmarks",
         "type": "folder"
      }
   },
   "version": 1
}
)";

// One row's expected name, address, absolute path and folder cells.
struct ExpectedRow {
  std::string name, url, absolutePath, folder;
};

TEST_F(ReaderTest, ChromiumStoreUnderEachSource) {
  const std::string file = WriteFile("Bookmarks", kStore);
  const struct {
    const char* source;
    // A member pointer picks the AppState path field that each source reads, so one loop writes
    // the same file under all four.
    std::string RAAA::*field;
    bool unescapeRows;
  } sources[] = {
      {kSourceChrome, &RAAA::BookmarkFileChrome, true},
      {kSourceVivaldi, &RAAA::BookmarkFileVivaldi, true},
      {kSourceEdge, &RAAA::BookmarkFileEdge, false},
      {kSourceBrave, &RAAA::BookmarkFileBrave, false},
  };
  for (const auto& s : sources) {
    SCOPED_TRACE(s.source);
    AppState.*(s.field) = file;
    Load(s.source);
    // Chrome and Vivaldi rows show a bare quote; Edge and Brave rows keep the store's backslash
    // before it.
    const std::string q = s.unescapeRows ? "\"" : "\\\"";
    const std::vector<ExpectedRow> expected = {
        {"Say " + q + "hi" + q, "http://a.example/q=" + q + "x" + q, "Bookmarks bar",
         "Bookmarks bar"},
        {"<b> bold \xC3\xA9", "http://b.example/", "Bookmarks bar\\Sub " + q + "folder" + q,
         "Sub " + q + "folder" + q},
        {"odd \\u00zz and A", "http://c.example/", "Bookmarks bar\\Sub " + q + "folder" + q,
         "Sub " + q + "folder" + q},
        {"Other one", "http://d.example/", "Other bookmarks", "Other bookmarks"},
        {"Phone", "http://e.example/", "Mobile bookmarks", "Mobile bookmarks"},
    };
    ASSERT_EQ(Rows().size(), expected.size());
    ASSERT_EQ(Bookmarks->size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
      SCOPED_TRACE(i);
      const auto& cells = Rows()[i].Cells;
      EXPECT_EQ(cells.colName, expected[i].name);
      EXPECT_EQ(cells.colUrl, expected[i].url);
      EXPECT_EQ(cells.colAbsolutePath, expected[i].absolutePath);
      EXPECT_EQ(cells.colFolder, expected[i].folder);
      EXPECT_EQ(cells.colStatus, "");
      EXPECT_EQ(cells.colStatusText, "");
      EXPECT_EQ(cells.colImage, 0);
      // Rows and records line up index for index.
      EXPECT_EQ(Rows()[i].Bookmark, (*Bookmarks)[i].get());
    }
    // The records keep the store's text; only the rows drop the backslash.
    EXPECT_EQ((*Bookmarks)[0]->Name, "Say \\\"hi\\\"");
    // The record joins folder levels with a tab, where the absolute path cell uses a backslash.
    EXPECT_EQ((*Bookmarks)[1]->Folder, "Bookmarks bar\tSub \\\"folder\\\"");
    EXPECT_TRUE(DefaultBookmarkRows().FolderColumnVisible);
    EXPECT_EQ(DefaultBookmarkRows().UpdateDepth, 0);
    // A readable store shows no message and opens no dialog.
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(dialogFolders.empty());
  }
}

TEST_F(ReaderTest, ChromiumNameEndingInABackslashDoesNotSwallowTheStore) {
  using testsupport::FixtureNode;
  // The names "C:\" and "D:\" are written escaped as "C:\\", so the closing quote follows an
  // escaped backslash; reading it as an escaped quote would run the string into the rest of the
  // store.
  const std::string store = testsupport::ChromiumStoreText(
      FixtureNode::Folder("Bar",
                          {FixtureNode::Link("C:\\", "file:///c/"),
                           FixtureNode::Folder("D:\\", {FixtureNode::Link("in", "http://in/")}),
                           FixtureNode::Link("after", "http://after/")}),
      FixtureNode::Folder("Other", {FixtureNode::Link("x", "http://x/")}),
      FixtureNode::Folder("Mobile", {}));
  AppState.BookmarkFileEdge = WriteFile("Bookmarks", store);
  Load(kSourceEdge);
  // Four links: "C:\", "in", "after" and "x"; the empty "Mobile" folder adds none.
  ASSERT_EQ(Bookmarks->size(), 4u);
  EXPECT_EQ((*Bookmarks)[0]->Name, "C:\\\\");
  EXPECT_EQ((*Bookmarks)[1]->Folder, "Bar\tD:\\\\");
  EXPECT_EQ((*Bookmarks)[1]->Url, "http://in/");
  // After the "D:\" folder closes, "after" is back in "Bar".
  EXPECT_EQ((*Bookmarks)[2]->Folder, "Bar");
  EXPECT_EQ((*Bookmarks)[2]->Name, "after");
  EXPECT_EQ((*Bookmarks)[3]->Folder, "Other");
}

TEST_F(ReaderTest, ChromiumDecodedQuotesAndBackslashesStayEscaped) {
  AppState.BookmarkFileChrome = WriteFile("Bookmarks", R"({"roots":{"bookmark_bar":{"children":[
      {"name":"a\u0022b\x22c\u005Cd","type":"url","url":"http://one/"},
      {"name":"emoji \uD83D\uDE00 lone \uD800","type":"url","url":"http://two/"}],
      "name":"Bar","type":"folder"}}})");
  Load(kSourceChrome);
  ASSERT_EQ(Bookmarks->size(), 2u);
  EXPECT_EQ((*Bookmarks)[0]->Name, "a\\\"b\\\"c\\\\d");
  EXPECT_EQ(Rows()[0].Cells.colName, "a\"b\"c\\\\d");
  // The surrogate pair becomes one four-byte UTF-8 character, and the lone high surrogate becomes
  // U+FFFD (EF BF BD).
  EXPECT_EQ((*Bookmarks)[1]->Name, "emoji \xF0\x9F\x98\x80 lone \xEF\xBF\xBD");
  EXPECT_EQ((*Bookmarks)[1]->Folder, "Bar");
}

TEST_F(ReaderTest, ChromiumEmptyOrObjectlessFilesGiveAnEmptyList) {
  // Empty text, plain text, an array, an object without roots and stray brackets: none of them
  // holds a link.
  for (const char* text : {"", "just text", "[]", "{\"roots\": {}}", "}}}]]][[{"}) {
    AppState.BookmarkFileChrome = WriteFile("Bookmarks", text);
    Load(kSourceChrome);
    EXPECT_TRUE(Bookmarks->empty()) << text;
    EXPECT_TRUE(Rows().empty());
  }
  // None of these counts as a failure, so no message is shown.
  EXPECT_TRUE(messages.empty());
}

TEST_F(ReaderTest, ChromiumHostileShapesAreReadInOnePass) {
  // Deep nesting, an object start followed by endless closing braces, keys
  // without values: each look-up would walk the rest of the text again.
  std::string text = std::string(200000, '[') + std::string(200000, ']');
  text += "{\"type\":\"url\"" + std::string(200000, '}');
  for (int i = 0; i < 50000; ++i) text += "\"name\"\"type\"\"url\"[]";
  text += "{\"name\":\"last\",\"type\":\"url\",\"url\":\"http://last/\"}";
  AppState.BookmarkFileBrave = WriteFile("Bookmarks", text);
  Load(kSourceBrave);
  ASSERT_FALSE(Bookmarks->empty());
  // The trailing link is still found after every malformed stretch.
  EXPECT_EQ(Bookmarks->back()->Url, "http://last/");
}

// Chromium writes "name" before "type" and "url": a title spelling a key must
// not take the next value as the address.
TEST_F(ReaderTest, ChromiumTitlesThatSpellAKeyKeepTheirAddresses) {
  // The titles "URL", "Type" and "name" and a folder named "url" each spell a key.
  AppState.BookmarkFileChrome = WriteFile("Bookmarks", R"({"roots":{"bookmark_bar":{"children":[
      {"date_added":"1","guid":"g","id":"2","name":"URL","type":"url","url":"http://one/"},
      {"id":"3","name":"Type","type":"url","url":"http://two/"},
      {"id":"4","name":"name","type":"url","url":"http://three/"}],
      "name":"url","type":"folder"}}})");
  Load(kSourceChrome);
  ASSERT_EQ(Rows().size(), 3u);
  EXPECT_EQ(Rows()[0].Cells.colName, "URL");
  EXPECT_EQ(Rows()[0].Cells.colUrl, "http://one/");
  EXPECT_EQ(Rows()[1].Cells.colUrl, "http://two/");
  EXPECT_EQ(Rows()[2].Cells.colName, "name");
  EXPECT_EQ(Rows()[2].Cells.colUrl, "http://three/");
  // The folder cell comes from the folder's own name, which is "url" here.
  EXPECT_EQ(Rows()[2].Cells.colFolder, "url");
}

TEST_F(ReaderTest, ChromiumMissingStoreAsksAndKeepsThePickedPath) {
  const std::string store = WriteFile("picked.json", kStore);
  AppState.BookmarkFileChrome = dir.File("gone/Bookmarks");
  // The second argument stands for the dialog's pick; it is empty, so the missing store is
  // reported and nothing is read.
  Load(kSourceChrome, "");
  EXPECT_EQ(messages, std::vector<std::string>{"Error open file"});
  ASSERT_EQ(dialogFolders.size(), 1u);
  EXPECT_EQ(dialogFolders[0], config) << "no profile folder: the configuration folder";
  EXPECT_EQ(dialogFilters[0], "Bookmarks (*.*)|*.*");
  EXPECT_TRUE(Bookmarks->empty());

  messages.clear();
  // Picking the written file loads it and stores its path in AppState and in CheckFile.
  Load(kSourceChrome, store);
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(AppState.BookmarkFileChrome, store);
  EXPECT_EQ(CheckFile->FileName, store);
  EXPECT_EQ(Bookmarks->size(), 5u);
}

TEST_F(ReaderTest, ChromiumDefaultStoreInTheProfileFolder) {
  // Load finds the store under config/google-chrome/Default without a dialog and keeps its path.
  ASSERT_TRUE(MyDir_Force(config + "/google-chrome/Default"));
  const std::string store = config + "/google-chrome/Default/Bookmarks";
  ASSERT_TRUE(MyFile_SaveString(store, kStore, false));
  Load(kSourceChrome);
  EXPECT_EQ(AppState.BookmarkFileChrome, store);
  EXPECT_EQ(Bookmarks->size(), 5u);
  EXPECT_TRUE(dialogFolders.empty());
}

TEST_F(ReaderTest, StoredResultsAreTakenInOrderForBrowserSourcesOnly) {
  std::vector<std::pair<std::string, std::string>> stored = {{"404", "not found"}, {"", "timeout"}};
  std::vector<std::string> asked;
  TBookmarkUiHooks ui = BookmarkUi();
  // The hook hands out the stored results front first and returns false once they run out.
  ui.takeLastStatus = [&](const std::string& url, std::string& error, std::string& status) {
    asked.push_back(url);
    if (stored.empty()) return false;
    error = stored.front().first;
    status = stored.front().second;
    stored.erase(stored.begin());
    return true;
  };
  BookmarkUi_Install(ui);
  AppState.BookmarkFileChrome = WriteFile("Bookmarks", R"({"roots":{"bookmark_bar":{"children":[
      {"name":"one","type":"url","url":"http://same/"},
      {"name":"two","type":"url","url":"http://same/"}],"name":"Bar","type":"folder"}}})");
  Load(kSourceChrome);
  ASSERT_EQ(Bookmarks->size(), 2u);
  // The same address is asked once per bookmark, not once per address.
  EXPECT_EQ(asked, (std::vector<std::string>{"http://same/", "http://same/"}));
  EXPECT_EQ((*Bookmarks)[0]->Error, "404");
  // The error goes to the status cell and the status goes to the status text cell.
  EXPECT_EQ(Rows()[0].Cells.colStatus, "404");
  EXPECT_EQ(Rows()[0].Cells.colStatusText, "not found");
  EXPECT_EQ((*Bookmarks)[1]->Status, "timeout");
  EXPECT_EQ(Rows()[1].Cells.colStatusText, "timeout");

  asked.clear();
  // Field 1 is the second comma field, where this CSV line has its address.
  csvField = 1;
  Load(kSourceCsv, WriteFile("list.csv", "a,http://same/\r\n"));
  // CSV is no browser source, so the hook is never asked.
  EXPECT_TRUE(asked.empty());
}

TEST(ChromiumScanner, LookUps) {
  const struct {
    const char* text;
    const char* key;
    const char* value;
  } cases[] = {
      {R"({"Name": "x", "name": "y"})", "name", "x"},
      {R"({"a": "1", "NAME" : "z"})", "name", "z"},
      {R"({"name": 5, "b": "next"})", "name", "b"},
      {R"({"name": "a\"b", "c": "d"})", "name", "a\\\"b"},
      {R"({"name": "C:\\", "c": "d"})", "name", "C:\\\\"},
      {R"({"url": "unterminated)", "url", "unterminated"},
      {R"({"other": "x"})", "name", ""},
      {R"({"name"})", "name", ""},
      // A key counts only in key position: a value that spells it is passed over.
      {R"({"name": "URL", "type": "url", "url": "http://real/"})", "url", "http://real/"},
      {R"({"name": "Type", "type"
            : "folder"})",
       "type", "folder"},
      {R"({"title": "a \"url\": b", "url": "http://c/"})", "url", "http://c/"},
      {R"(["url", "name", {"url"	:"tab"}])", "url", "tab"},
      {R"({"name": "url"})", "url", ""},
  };
  // Keys match without regard to case and the first match wins; a key counts only when a colon
  // follows it, so a value or a string spelling a key is passed over. A non-string value yields
  // the next quoted string ("b"). An escaped quote or backslash stays escaped, an unterminated
  // value runs to the end, and a missing key gives an empty result.
  for (const auto& c : cases) EXPECT_EQ(GetJsonText(c.text, c.key), c.value) << c.text;

  // GetFolderName starts inside a children array, skips nested arrays and objects and a "]" inside
  // a string, and returns the "name" that follows once the array closes.
  EXPECT_EQ(GetFolderName(R"([ {"name": "inner"}, ["x"] ], "name": "outer", "type": "folder"})"),
            "outer");
  EXPECT_EQ(GetFolderName(R"([ "]" ], "name": "q" })"), "q");
  // An array that never closes, or a closing brace before any name, gives an empty result.
  EXPECT_EQ(GetFolderName(R"([ [ ], "name": "never closed")"), "");
  EXPECT_EQ(GetFolderName(R"([], "id": "1" }, "name": "beyond the brace")"), "");
}

TEST(ChromiumScanner, EscapeDecoding) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {R"("\u0041\x42")", R"("AB")"},
      {R"(\u0041 "x")", R"(\u0041 "x")"},  // outside strings nothing is decoded
      {R"("\u12" "\x4")", R"("\u12" "\x4")"},
      {R"("\\u0041")", R"("\\u0041")"},
      {R"("a\"\u0041")", R"("a\"A")"},
      {R"("\u00e9")", "\"\xC3\xA9\""},
      {R"("C:\\" "\u0042")", R"("C:\\" "B")"},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeChromiumEscapes(c.in), c.out) << c.in;
}

}  // namespace

// The browser writes its store in UTF-8; a few bad bytes in it must not turn
// the whole store into a code page, or a live address with accents is asked
// for double-encoded. A store with no valid UTF-8 at all keeps the guess.
TEST_F(ReaderTest, ChromiumStoreWithAFewBadBytesIsReadAsUtf8) {
  // e, u and i are UTF-8 letters; bad is the UTF-8 bytes of U+FFFD.
  const std::string e = "\xC3\xA9", u = "\xC3\xBC", i = "\xC3\xAF", bad = "\xEF\xBF\xBD";
  const struct {
    std::string name, url;            // as written in the store
    std::string shownName, shownUrl;  // as read
  } cases[] = {
      // One stray byte among valid characters: only that byte changes.
      {"Caf" + e + " \xFF", "http://127.0.0.1/exact/" + u + "n" + i, "Caf" + e + " " + bad,
       "http://127.0.0.1/exact/" + u + "n" + i},
      // A cut sequence and a lone continuation byte: one U+FFFD each.
      {"a\xE2\x82z \x80" + e + e + e, "http://127.0.0.1/" + u, "a" + bad + "z " + bad + e + e + e,
       "http://127.0.0.1/" + u},
      // A character outside the basic plane stays; an overlong lead byte does not.
      {"\xF0\x9F\x98\x80 \xC0", "http://127.0.0.1/" + e + e, "\xF0\x9F\x98\x80 " + bad,
       "http://127.0.0.1/" + e + e},
      // No valid character above 127: the code page, as before.
      {"Caf\xE9 \xFF", "http://127.0.0.1/\xE9", "Caf" + e + " \xC3\xBF", "http://127.0.0.1/" + e},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shownName);
    // The raw bytes are spliced into a one-link store under the folder "Bar".
    AppState.BookmarkFileChrome =
        WriteFile("Bookmarks", R"({"roots":{"bookmark_bar":{"children":[{"name":")" + c.name +
                                   R"(","type":"url","url":")" + c.url +
                                   R"("}],"name":"Bar","type":"folder"}}})");
    Load(kSourceChrome);
    ASSERT_EQ(Rows().size(), 1u);
    EXPECT_EQ(Rows()[0].Cells.colName, c.shownName);
    EXPECT_EQ(Rows()[0].Cells.colUrl, c.shownUrl);
    // The record's address is converted as well, not only the row.
    EXPECT_EQ((*Bookmarks)[0]->Url, c.shownUrl);
    EXPECT_EQ(Rows()[0].Cells.colFolder, "Bar");
  }
}
