#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bookmarkfixtures.h"
#include "bookmarks/bookmarkfile.h"
#include "bookmarks/filereaders.h"
#include "bookmarktest.h"

namespace {

using testsupport::FixtureNode;

std::vector<std::string> FolderNameUrl() {
  std::vector<std::string> out;
  for (const auto& b : *Bookmarks)
    out.push_back(std::string(b->Folder) + "|" + b->Name + "|" + b->Url);
  return out;
}

TEST_F(ReaderTest, NetscapeFileByFolders) {
  const std::string html = testsupport::NetscapeHtmlText({
      FixtureNode::Link("Top &amp; first", "http://top/?a=1&amp;b=2"),
      FixtureNode::Folder("Outer",
                          {FixtureNode::Folder("Inner", {FixtureNode::Link("In", "http://in/")}),
                           FixtureNode::Link("After inner", "http://after/")}),
      FixtureNode::Link("Last", "http://last/"),
  });
  const std::string file = WriteFile("export.html", html);
  Load(kSourceHtml, file);
  const std::vector<std::string> expected = {
      "|Top &amp; first|http://top/?a=1&amp;b=2", "Outer\tInner|In|http://in/",
      "Outer|After inner|http://after/", "|Last|http://last/"};
  EXPECT_EQ(FolderNameUrl(), expected);
  EXPECT_FALSE(DefaultBookmarkRows().FolderColumnVisible);
  EXPECT_EQ(Rows()[1].Cells.colAbsolutePath, "Outer\\Inner");
  EXPECT_EQ(CheckFile->FileName, file);
  EXPECT_EQ(dialogFilters, std::vector<std::string>{"HTML (*.htm,*.html)|*.htm;*.html"});
  EXPECT_TRUE(messages.empty());
}

// A store's text and the list's rows are never held together, and the
// bookmarks of a folder hold its path once, also when the folder comes back
// after another.
TEST_F(ReaderTest, RowsAreMadeOnceTheStoresTextIsGoneAndAFolderIsKeptOnce) {
  struct Watch : TBookmarkRowList {
    int32_t AddRow(TBookmark* bookmark, TBookmarkRowCells cells) override {
      textLeft = std::max(textLeft, CheckFile->Text.size());
      return TBookmarkRowList::AddRow(bookmark, std::move(cells));
    }
    size_t textLeft = 0;
  } watch;
  SetBookmarkView(&watch);
  const std::string html = testsupport::NetscapeHtmlText({
      FixtureNode::Folder("Outer",
                          {FixtureNode::Link("a", "http://a/"),
                           FixtureNode::Folder("Inner", {FixtureNode::Link("b", "http://b/")}),
                           FixtureNode::Link("c", "http://c/")}),
      FixtureNode::Folder("Outer", {FixtureNode::Link("d", "http://d/")}),
  });
  Load(kSourceHtml, WriteFile("export.html", html));
  SetBookmarkView(nullptr);
  ASSERT_EQ(watch.Rows.size(), 4u);
  EXPECT_EQ(watch.textLeft, 0u);
  for (size_t i = 0; i < watch.Rows.size(); ++i)
    EXPECT_EQ(watch.Rows[i].Bookmark, (*Bookmarks)[i].get());
  const auto folder = [](size_t i) { return (*Bookmarks)[i]->Folder; };
  EXPECT_EQ(folder(1), "Outer\tInner");
  EXPECT_EQ(folder(0), "Outer");
  EXPECT_EQ(folder(2).data(), folder(0).data());
  EXPECT_EQ(folder(3).data(), folder(0).data());
}

TEST_F(ReaderTest, NetscapeDetection) {
  const std::string head =
      "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<!-- DO NOT EDIT! -->\n<TITLE>Bookmarks</TITLE>\n";
  EXPECT_TRUE(IsNetscapeBookmarkFile(head + "<DL><p><DT><A HREF=\"x\">x</A></DL>"));
  EXPECT_TRUE(IsNetscapeBookmarkFile(
      std::string("<!doctype netscape-bookmark-file-1> do not edit! <title>bookmarks</title>") +
      "<dl><dt>"));
  EXPECT_FALSE(IsNetscapeBookmarkFile(head + "<DT>no list"));
  EXPECT_FALSE(IsNetscapeBookmarkFile("<TITLE>Bookmarks</TITLE><DL><DT> DO NOT EDIT!"));
}

TEST_F(ReaderTest, NetscapeLineRules) {
  const std::string html =
      "<!DOCTYPE NETSCAPE-Bookmark-file-1>\r\n<!-- DO NOT EDIT! -->\r\n<TITLE>Bookmarks</TITLE>\r\n"
      "<DL><p>\r\n"
      "\t<DT><H3 ADD_DATE=\"1\">Folder <b>x</b></H3>\r\n"
      "\t<DL><p>\r\n"
      "\t\t<dt><a href=\"http://lower/\" add_date=\"1\">lower case</a>\r\n"
      "\t\t<DT><A>no address</A>\r\n"
      "\t\t<DD>a description with <A HREF=\"http://not-a-bookmark/\">a link</A>\r\n"
      "\t</DL><p>\r\n"
      "<HR>    <DT><H3>Hidden by the rule on line starts</H3>\r\n"
      "<DT><A HREF=\"http://top/\">top</A>\r\n"
      "</DL>\r\n";
  Load(kSourceHtml, WriteFile("e.htm", html));
  const std::vector<std::string> expected = {"Folder |lower case|http://lower/", "Folder ||",
                                             "|top|http://top/"};
  EXPECT_EQ(FolderNameUrl(), expected);
}

TEST_F(ReaderTest, PageLinksOncePerAddress) {
  const std::string page =
      "<html><head><link rel=\"stylesheet\" href=\"style.css?v=2#x\">"
      "<script src=\"https://cdn.example/app.js\"></script></head><body>"
      "<a href=\"http://one.example/\">One</a> <A HREF=\"HTTP://ONE.example/\">again</A>"
      "<a href=\"sub/page.htm#part\">relative</a>"
      "<img src=\"pic.png\"><img alt=\"no source\"><script>var a;</script>"
      "<a name=\"anchor\">no link</a><iframe src=\"http://frame.example/\"></iframe>"
      "</body></html>";
  const std::string file = WriteFile("page.html", page);
  Load(kSourceHtml, file);
  const std::string base = "file://" + dir.Path() + "/";
  std::vector<std::string> urls, names;
  for (const auto& b : *Bookmarks) {
    urls.push_back(b->Url);
    names.push_back(b->Name);
  }
  const std::vector<std::string> expectedUrls = {
      base + "style.css",    "https://cdn.example/app.js",
      "http://one.example/", base + "sub/page.htm",
      base + "pic.png",      "http://frame.example/"};
  EXPECT_EQ(urls, expectedUrls);
  const std::vector<std::string> expectedNames = {
      "style.css?v=2#x", "https://cdn.example/app.js", "http://one.example/", "sub/page.htm#part",
      "pic.png",         "http://frame.example/"};
  EXPECT_EQ(names, expectedNames);
  // The folder is the raw tag, showing the address as the page wrote it.
  EXPECT_EQ((*Bookmarks)[2]->Folder, "<a href=\"http://one.example/\">");
  EXPECT_EQ((*Bookmarks)[4]->Folder, "<img src=\"pic.png\">");
}

// Links with a fragment: one to no anchor of the page names the page itself,
// a jump to an anchor it has is none, and the tag shows each value once.
TEST_F(ReaderTest, PageLinksWithFragments) {
  const std::string page =
      "<a name=\"here\"></a><a href=\"#here\">jump</a>"
      "<a href=\"#missing\">no anchor</a>"
      "<a href=\"page.htm#top\">other page</a>"
      "<a href=\"#gone\">the same page again</a>"
      "<a href=\"javascript:open('http://x.example/a#f')\">script</a>";
  const std::string file = WriteFile("links.html", page);
  Load(kSourceHtml, file);
  const std::string base = "file://" + dir.Path() + "/";
  EXPECT_EQ(FolderNameUrl(), (std::vector<std::string>{
                                 "<a href=\"#missing\">|#missing|" + base + "links.html",
                                 "<a href=\"page.htm#top\">|page.htm#top|" + base + "page.htm",
                                 "<a href=\"javascript:open('http://x.example/a#f')\">|"
                                 "javascript:open('http://x.example/a#f')|http://x.example/a"}));
  ASSERT_EQ(Rows().size(), 3u);
  EXPECT_EQ(Rows()[1].Cells.colAbsolutePath, "<a href=\"page.htm#top\">");
}

// Blank lines make no bookmark; a line of empty fields still does.
TEST_F(ReaderTest, CsvFields) {
  // Lines in quotes from end to end are this program's own export: a quote inside a
  // value stands as it is. Other lines come from other programs, which quote a field
  // with a comma in it and double a quote inside one.
  const std::string text =
      "\"Title, with comma\",\"http://a/\",\"x\"\r\n"
      "plain,http://b/,y\n"
      "\n"
      " \t \r\n"
      ",\n"
      "two,fields\r"
      "\"only quoted\"\r\n"
      "\"Say \"hi\"\",\"http://x/\",\"404\"\r\n"
      "\"Tools, program\",https://x/,1600000000\r\n"
      "\"A \"\"big\"\" one\",http://e/,\"1,5\" kg\r\n"
      // A quote that never closes is text, and the commas after it break as in a
      // line without quotes; a TAB inside quotes is a blank, not a break.
      "\"unbalanced,http://u/,1\r\n"
      "\"q, r\",http://v/,\"open, end\r\n"
      "\"a\ttab\",http://t/,1\r\n"
      "\"own\ttab\",\"http://o/\",\"2\"\r\n"
      // Quotes at both ends, but not around every field: another program's line.
      "\"Title, with comma\",http://f/,\"folder, x\"\r\n"
      "\"x\",http://g/,\"\"\r\n"
      // A quote that reads as the opening of a later field closes no value.
      "\"unbal mid,http://m/,\"x\"\r\n"
      // A quote beside a comma inside a value of the own export, which no other reading
      // takes cleanly field by field.
      "\"Say \"yes\", or not now\",\"http://n/\",\"3\"\r\n"
      // Read field by field, a doubled quote in a quoted value is one quote; a bad
      // field costs only itself, read as the own export writes a value.
      "\"a\",\"http://q/?q=\"\"v\"\"\",\"b\"\r\n"
      "\"x\",http://w/,\"a\"b\"\r\n"
      "\"x\",\"http://y/\",\"a\"b\",\"4\"\r\n"
      "\"say \"hi\" \"\"there\"\"\",\"http://z/\"\r\n"
      // A stray quote in a first value: part of the value, and every later field stands.
      "\"Tom\"s page\",http://h/1,\"f\"\r\n"
      "\"My \"best\" site\",http://h/2,\"folder\"\r\n"
      "\"bad\"x,\"http://h/3\",\"c\"\r\n"
      "\"Tom\"s, page\",http://h/4,\"f\"\r\n"
      "\"bad\"x,http://h/5,c\r\n"
      "\"Tom\"s page\",http://h/6\r\n"
      "\"bad\"x, y,\"http://h/7\"\r\n"
      "last,http://c/,z";
  const std::vector<std::string> first = {"Title, with comma",
                                          "plain",
                                          "",
                                          "two",
                                          "only quoted",
                                          "Say \"hi\"",
                                          "Tools, program",
                                          "A \"big\" one",
                                          "\"unbalanced",
                                          "q, r",
                                          "a tab",
                                          "own tab",
                                          "Title, with comma",
                                          "x",
                                          "\"unbal mid",
                                          "Say \"yes\", or not now",
                                          "a",
                                          "x",
                                          "x",
                                          "say \"hi\" \"\"there\"\"",
                                          "Tom\"s page",
                                          "My \"best\" site",
                                          "bad\"x",
                                          "Tom\"s, page",
                                          "bad\"x",
                                          "Tom\"s page",
                                          "bad\"x",
                                          "last"};
  const struct {
    int32_t field;
    std::vector<std::string> urls;
  } cases[] = {
      {1,
       {"http://a/", "http://b/", "", "fields", "", "http://x/", "https://x/", "http://e/",
        "http://u/", "http://v/", "http://t/", "http://o/", "http://f/", "http://g/", "http://m/",
        "http://n/", "http://q/?q=\"v\"", "http://w/", "http://y/", "http://z/", "http://h/1",
        "http://h/2", "http://h/3", "http://h/4", "http://h/5", "http://h/6", " y", "http://c/"}},
      {2,
       {"x", "y", "", "", "", "404", "1600000000", "1,5\" kg", "1", "\"open", "1", "2", "folder, x",
        "", "x", "3", "b", "a\"b", "a\"b", "", "f", "folder", "c", "f", "c", "", "http://h/7",
        "z"}},
      {3, {"", "", "", "", "", "", "", "", "", " end", "", "", "", "", "", "", "", "", "4", "", "",
           "", "", "", "", "", "", ""}},
      {0, first},
      {1001, first},
  };
  const std::string file = WriteFile("list.csv", text);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    csvField = c.field;
    Load(kSourceCsv, file);
    std::vector<std::string> urls;
    for (const auto& b : *Bookmarks) urls.push_back(b->Url);
    EXPECT_EQ(urls, c.urls);
    ASSERT_EQ(Bookmarks->size(), 28u);
    EXPECT_EQ((*Bookmarks)[0]->Name, "\"Title, with comma\",\"http://a/\",\"x\"");
    EXPECT_EQ((*Bookmarks)[10]->Name, "\"a\ttab\",http://t/,1");
    EXPECT_EQ((*Bookmarks)[2]->Name, ",");
    EXPECT_EQ((*Bookmarks)[0]->Folder, "");
    EXPECT_EQ(csvDialogTexts.back(), text);
  }
  EXPECT_EQ(dialogFilters.back(), "CSV (*.csv,*.txt)|*.csv;*.txt");
}

TEST_F(ReaderTest, TabAndTextFiles) {
  tabField = 1;
  Load(kSourceTab,
       WriteFile("list.dat", "Name\thttp://a/\tx\r\n\r\n \t\n\"q,q\"\thttp://b/\nnothing"));
  std::vector<std::string> rows = FolderNameUrl();
  EXPECT_EQ(rows, (std::vector<std::string>{"|Name\thttp://a/\tx|http://a/",
                                            "|\"q,q\"\thttp://b/|http://b/", "|nothing|"}));
  EXPECT_EQ(dialogFilters.back(), "tab-delimited file (*.dat,*.txt)|*.dat;*.txt");

  Load(kSourceText, WriteFile("notes.txt",
                              "See http://in.example/page for more, or ftp://files.example/x.\r\n"
                              "mailto:someone@example.com is no address to check.\r\n"));
  rows = FolderNameUrl();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], "||http://in.example/page");
  EXPECT_EQ(rows[1].substr(0, 24), "||ftp://files.example/x");
  EXPECT_EQ(dialogFilters.back(), "Text (*.txt)|*.txt");
}

// Lists joined one after the other, each with its mark: every address reads
// as written, not the second one behind three letters of a code page.
TEST_F(ReaderTest, JoinedMarkedListsKeepTheirAddresses) {
  const std::string mark = "\xEF\xBB\xBF";
  Load(kSourceTab, WriteFile("joined.dat", mark + "http://a/\tA\r\n" + mark + "http://b/\tB\r\n"));
  EXPECT_EQ(FolderNameUrl(),
            (std::vector<std::string>{"|http://a/\tA|http://a/", "|http://b/\tB|http://b/"}));
}

TEST_F(ReaderTest, CommandLineFileIsReadOnceAndFileSourcesOnlyWhenAsked) {
  AppState.CmdLineFile = WriteFile("cmd.html", "<a href=\"http://cmd/\">x</a>");
  Load(kSourceHtml, "");
  EXPECT_EQ(FolderNameUrl(),
            std::vector<std::string>{"<a href=\"http://cmd/\">|http://cmd/|http://cmd/"});
  EXPECT_TRUE(dialogFilters.empty());
  EXPECT_TRUE(AppState.CmdLineFile.empty());

  Load(kSourceHtml, "");
  EXPECT_EQ(dialogFilters.size(), 1u);
  EXPECT_EQ(messages, std::vector<std::string>{"Error open file"});
  EXPECT_TRUE(Bookmarks->empty());

  // Without file sources (start-up), nothing is asked and nothing read.
  for (const char* source : {kSourceHtml, kSourceCsv, kSourceTab, kSourceText, kSourceExcel}) {
    Load(source, WriteFile("x.txt", "http://x/"), false);
    EXPECT_TRUE(Bookmarks->empty()) << source;
  }
  Load(kSourceExcel, WriteFile("x.txt", "http://x/"), true);
  EXPECT_TRUE(Bookmarks->empty());
  EXPECT_EQ(dialogFilters.size(), 1u);
  EXPECT_EQ(messages.size(), 1u);
}

}  // namespace
