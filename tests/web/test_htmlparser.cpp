#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "web/uhtmlparscore.h"

namespace {

using TElemList = std::vector<std::pair<int32_t, std::string>>;

TElemList ParseToList(const std::string& html) {
  TMyHtmlParserCore parser;
  parser.Html = html;
  parser.Parse();
  TElemList list;
  for (const auto& e : parser.Elements) list.emplace_back(e->TagId, e->TagText);
  return list;
}

// Concatenated element texts give back the page: nothing is lost or doubled.
void ExpectCoversPage(const TMyHtmlParserCore& parser) {
  std::string joined;
  for (const auto& e : parser.Elements) joined += e->TagText;
  EXPECT_EQ(joined, parser.Html);
}

// Index of the first element with this id, or -1.
int FirstWithId(const TMyHtmlParserCore& parser, int32_t id) {
  for (size_t k = 0; k < parser.Elements.size(); ++k)
    if (parser.Elements[k]->TagId == id) return static_cast<int>(k);
  return -1;
}

const TMyHtmlElem* ElemWithId(const TMyHtmlParserCore& parser, int32_t id) {
  const int k = FirstWithId(parser, id);
  return k < 0 ? nullptr : parser.Elements[k].get();
}

}  // namespace

TEST(HtmlParser, ElementListsOfSmallPages) {
  struct Case {
    const char* what;
    std::string html;
    TElemList elements;
  };
  const Case cases[] = {
      {"title text, then ordinary text",
       "<html><head><TITLE>My page</title></head><body>Hi</body></html>",
       {{56, "<html>"},
        {60, "<head>"},
        {62, "<TITLE>"},
        {64, "My page"},
        {63, "</title>"},
        {61, "</head>"},
        {58, "<body>"},
        {1, "Hi"},
        {59, "</body>"},
        {57, "</html>"}}},
      {"unpaired tags keep their id when closed; unknown names are 0",
       "<br></br><dt><x-y z><a=b>",
       {{2, "<br>"}, {2, "</br>"}, {0, "<dt>"}, {0, "<x-y z>"}, {0, "<a=b>"}}},
      {"two comments in a row and a conditional comment",
       "<!-- a --><!-- b --><!--[if IE]><p>x</p><![endif]-->",
       {{135, "<!-- a -->"},
        {135, "<!-- b -->"},
        {135, "<!--[if IE]>"},
        {3, "<p>"},
        {1, "x"},
        {4, "</p>"},
        {0, "<![endif]-->"}}},
      {"script content is not skipped: a less-than sign before a letter is a tag",
       "<script>if (a<b) go();</script>",
       {{128, "<script>"}, {1, "if (a"}, {48, "<b) go();</script>"}}},
      {"processing instructions",
       "<?xml version=\"1.0\"?><p>a<?php x <b>",
       {{0, "<?xml version=\"1.0\"?>"}, {3, "<p>"}, {1, "a"}, {0, "<?php x "}, {48, "<b>"}}},
      {"white space after the slash and quoted >",
       "</\tP ><a title='1>2' href=\"x\">t</a>",
       {{4, "</\tP >"}, {103, "<a title='1>2' href=\"x\">"}, {1, "t"}, {104, "</a>"}}},
      {"a less-than sign before anything but a letter, / ! or ? is text",
       "<p>1 < 2, a <= b, <3 <\t< p><",
       {{3, "<p>"}, {1, "1 < 2, a <= b, <3 <\t< p><"}}},
      {"pre splits text into lines",
       "<pre>a\r\nb\nc\rd</pre>",
       {{95, "<pre>"}, {1, "a\r\n"}, {1, "b\n"}, {1, "c\r"}, {1, "d"}, {96, "</pre>"}}},
      {"style chunks end at each reference",
       "<style>@import url(a.css); body{background:url('b.png')} p{}</style>x",
       {{132, "<style>"},
        {134, "@import url(a.css)"},
        {134, "; body{background:url('b.png')"},
        {134, "} p{}"},
        {133, "</style>"},
        {1, "x"}}},
      {"style with @import in quotes and a line break",
       "<style>@import \"c.css\";\np{}\n@import d.css\n</style>",
       {{132, "<style>"},
        {134, "@import \"c.css\""},
        {134, ";\np{}\n@import d.css\n"},
        {133, "</style>"}}},
      {"comments are not taken inside style",
       "<style><!-- a{} --></style>",
       {{132, "<style>"}, {135, "<!-- a{} -->"}, {133, "</style>"}}},
      {"a style text run full of markup ends before its next tag",
       "<style>x<a><b><c><d>y</style>",
       {{132, "<style>"},
        {134, "x"},
        {103, "<a>"},
        {48, "<b>"},
        {0, "<c>"},
        {0, "<d>"},
        {134, "y"},
        {133, "</style>"}}},
      {"a few angle brackets stay inside one style chunk",
       "<style>x<a><b></style>",
       {{132, "<style>"}, {134, "x<a><b>"}, {133, "</style>"}}},
      {"style without an end", "<style>p{}", {{132, "<style>"}, {1, "p{}"}}},
      {"closing style and svg tags in any case",
       "<STYLE>p{}</Style><svg><TEXT>t</TEXT>d</SVG>x",
       {{132, "<STYLE>"},
        {134, "p{}"},
        {133, "</Style>"},
        {123, "<svg>"},
        {126, "<TEXT>"},
        {1, "t "},
        {127, "</TEXT>"},
        {125, "d"},
        {124, "</SVG>"},
        {1, "x"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ParseToList(c.html), c.elements);
  }
}

TEST(HtmlParser, SvgFlagsAndTextInsideSvg) {
  TMyHtmlParserCore parser;
  parser.Html = "<p><svg width=\"2\"><text>Hi</text>dots<path d='x'/></svg><text>t</text>";
  parser.Parse();
  const std::vector<std::tuple<int32_t, std::string, bool>> expected = {
      {3, "<p>", false},
      {123, "<svg width=\"2\">", true},
      {126, "<text>", true},
      {1, "Hi ", false},
      {127, "</text>", true},
      {125, "dots", true},
      {0, "<path d='x'/>", true},
      {124, "</svg>", true},
      {0, "<text>", false},  // "text" is a tag name only inside svg
      {1, "t", false},
      {0, "</text>", false},
  };
  ASSERT_EQ(parser.Elements.size(), expected.size());
  for (size_t k = 0; k < expected.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(parser.Elements[k]->TagId, std::get<0>(expected[k]));
    EXPECT_EQ(parser.Elements[k]->TagText, std::get<1>(expected[k]));
    EXPECT_EQ(parser.Elements[k]->InSvg, std::get<2>(expected[k]));
  }
}

TEST(HtmlParser, FlagsClassAndId) {
  TMyHtmlParserCore parser;
  parser.Html =
      "<DIV class=\" nav\n  main  bar \" id='top  x'></div><input class=c id=i>"
      "<td width=5 hidden>";
  parser.Parse();
  ASSERT_EQ(parser.Elements.size(), 4u);
  const TMyHtmlElem& div = *parser.Elements[0];
  EXPECT_EQ(div.TagId, 99);
  EXPECT_EQ(div.BaseTagId, 99);
  EXPECT_TRUE(div.Paired);
  EXPECT_FALSE(div.Closing);
  EXPECT_EQ(div.Class(), "nav main bar");
  EXPECT_EQ(div.Id(), "top x");
  const TMyHtmlElem& closeDiv = *parser.Elements[1];
  EXPECT_EQ(closeDiv.TagId, 100);
  EXPECT_EQ(closeDiv.BaseTagId, 99);
  EXPECT_TRUE(closeDiv.Closing);
  // Unpaired tags do not carry class and id.
  EXPECT_EQ(parser.Elements[2]->Class(), "");
  EXPECT_EQ(parser.Elements[2]->Id(), "");
  EXPECT_FALSE(parser.Elements[2]->Paired);
  EXPECT_EQ(parser.Elements[3]->Id(), "");
}

TEST(HtmlParser, PagesThatEndInsideATag) {
  const std::string pages[] = {
      "<p>x<a href=\"/y",
      "<p>x<a href='/y>z",
      "<p>x<",
      "text <",
      "<!--",
      "<!-- open",
      "<?php",
      "<a href=\"x\" title='",
      "<style>a{}<",
      "<svg><text>",
      "< /",
      "</",
  };
  for (const std::string& page : pages) {
    SCOPED_TRACE(page);
    TMyHtmlParserCore parser;
    parser.Html = page;
    parser.Parse();
    if (page != "<?php") ExpectCoversPage(parser);
    parser.ExtractLinks("file:///home/u/p.html");
  }
  TMyHtmlParserCore parser;
  parser.Html = "<p>x<a href=\"/y";
  parser.Parse();
  ASSERT_EQ(parser.Elements.size(), 3u);
  EXPECT_EQ(parser.Elements[2]->TagId, 103);
  EXPECT_EQ(parser.Elements[2]->TagText, "<a href=\"/y");
}

TEST(HtmlParser, LinksResolveAgainstTheBaseHref) {
  TMyHtmlParserCore parser;
  parser.Html =
      "<base href=\"http://h/dir/\"><a href=\"page.html#part\">P</a>"
      "<area href=\"/map\"><frame src=\"f.html\"><iframe src='//cdn.h/i.html'></iframe>"
      "<form action=\"send.php\"></form><img src=\"x.png\">";
  parser.Parse();
  EXPECT_EQ(parser.BaseUrl, "http://h/dir/");
  parser.ExtractLinks("file://C:/x/bm.html");
  EXPECT_TRUE(parser.LinksExtracted);

  const TMyHtmlElem* a = ElemWithId(parser, 103);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->LinkValue(), "page.html#part");
  EXPECT_EQ(a->LinkUrl(), "http://h/dir/page.html");
  EXPECT_EQ(a->LinkFragment(), "#part");
  EXPECT_EQ(a->TagText, "<a href=\"http://h/dir/page.html#part\">");
  EXPECT_TRUE(a->IsLink);

  const TMyHtmlElem* area = ElemWithId(parser, 105);
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(area->LinkUrl(), "http://h/map");
  EXPECT_TRUE(area->IsLink);
  const TMyHtmlElem* frame = ElemWithId(parser, 27);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->LinkUrl(), "http://h/dir/f.html");
  const TMyHtmlElem* iframe = ElemWithId(parser, 107);
  ASSERT_NE(iframe, nullptr);
  EXPECT_EQ(iframe->LinkUrl(), "http://cdn.h/i.html");
  EXPECT_EQ(iframe->TagText, "<iframe src='http://cdn.h/i.html'>");

  const TMyHtmlElem* form = ElemWithId(parser, 39);
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->LinkUrl(), "http://h/dir/send.php");
  EXPECT_FALSE(form->IsLink);
  const TMyHtmlElem* img = ElemWithId(parser, 30);
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(img->LinkUrl(), "");
  EXPECT_FALSE(img->IsLink);
}

TEST(HtmlParser, InPageAnchorsAndScriptLinks) {
  TMyHtmlParserCore parser;
  parser.Html =
      "<a name=\"TOP\"></a><a id=\"sec\"></a>"
      "<a href=\"#top\">1</a><a href=\"#missing\">2</a><a href=\"#\">3</a><a href=\"#SEC\">4</a>"
      "<a href=\"javascript:window.open('http://x.org/a?b=1','w')\">5</a>"
      "<a href=\"javascript:void(0)\">6</a>"
      "<a href=\"http://h/a&#46;html\">7</a>"
      "<a href=\"  \">8</a>";
  parser.Parse();
  parser.ExtractLinks("http://h/index.html");
  EXPECT_TRUE(parser.HasAnchor("#top"));
  EXPECT_TRUE(parser.HasAnchor("Sec"));
  EXPECT_FALSE(parser.HasAnchor("#missing"));

  std::vector<std::string> links;
  for (const auto& e : parser.Elements)
    if (e->IsLink) links.push_back(e->LinkUrl());
  const std::vector<std::string> expected = {
      "",  // no anchor of that name: taken; the bare fragment is all there is
      "http://x.org/a?b=1",
      "javascript:void(0)",
      "http://h/a.html",
  };
  EXPECT_EQ(links, expected);
}

TEST(HtmlParser, ComparisonsInScriptsKeepTheLinksAfterThem) {
  // A "<" that opened a tag here would run past "</script>", and the page would
  // stay in script state, blind to quotes, up to the next "</script>".
  struct Case {
    const char* what;
    std::string html;
    std::vector<std::string> links;
  };
  const Case cases[] = {
      {"less-than with blanks",
       "<script>if (a < b) x = 1;</script><a title=\"1 > 0\" href=\"/x\">x</a>",
       {"http://h/x"}},
      {"less-than-or-equal and a digit",
       "<script>for (i=0;i<=n;i++) if (i <3) y();</script><a title='>' href='/y'>y</a>"
       "<script>if (b < c) z();</script><a href=\"/z\">z</a>",
       {"http://h/y", "http://h/z"}},
      {"a tag still opens on a letter, as the page's own markup does",
       "<script>document.write('<a href=\"/w\">');</script><a href=\"/v\">v</a>",
       {"http://h/w", "http://h/v"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TMyHtmlParserCore parser;
    parser.Html = c.html;
    parser.Parse();
    ExpectCoversPage(parser);
    parser.ExtractLinks("http://h/index.html");
    std::vector<std::string> links;
    for (const auto& e : parser.Elements)
      if (e->IsLink) links.push_back(e->LinkUrl());
    EXPECT_EQ(links, c.links);
  }
}

TEST(HtmlParser, NetscapeBookmarkFile) {
  const std::string file =
      "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n"
      "<!-- This is an automatically generated file.\n"
      "     It will be read and overwritten.\n"
      "     DO NOT EDIT! -->\n"
      "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\n"
      "<TITLE>Bookmarks</TITLE>\n"
      "<H1>Bookmarks</H1>\n"
      "<DL><p>\n"
      "    <DT><H3 ADD_DATE=\"1600000000\" LAST_MODIFIED=\"1600000001\">Reading &amp; news</H3>\n"
      "    <DL><p>\n"
      "        <DT><A HREF=\"https://example.org/a?x=1&amp;y=2\" ADD_DATE=\"1600000002\" "
      "ICON=\"data:image/png;base64,iVBORw0KGgo=\">Example &#233; A</A>\n"
      "        <DT><A HREF=\"http://b&#252;cher.example/\" ADD_DATE=\"1600000003\">Bücher</A>\n"
      "        <DD>A note with <b>markup</b>\n"
      "    </DL><p>\n"
      "    <DT><A HREF=\"ftp://files.example.net/pub/\">Files</A>\n"
      "    <DT><A HREF=\"place:sort=8&maxResults=10\">Recent</A>\n"
      "</DL><p>\n";
  TMyHtmlParserCore parser;
  parser.Html = file;
  parser.Parse();
  ExpectCoversPage(parser);
  parser.ExtractLinks("file:///home/u/bookmarks.html");

  std::vector<std::string> urls;
  std::vector<std::string> values;
  for (const auto& e : parser.Elements) {
    if (!e->IsLink) continue;
    urls.push_back(e->LinkUrl());
    values.push_back(e->LinkValue());
  }
  ASSERT_EQ(urls.size(), 4u);
  // An absolute http address is taken as written.
  EXPECT_EQ(urls[0], "https://example.org/a?x=1&amp;y=2");
  EXPECT_EQ(values[0], "https://example.org/a?x=1&amp;y=2");
  // References of 128 and above stay written as references.
  EXPECT_EQ(values[1], "http://b&#252;cher.example/");
  EXPECT_EQ(urls[2], "ftp://files.example.net/pub/");

  // The reader takes the names from the text elements after each A tag.
  const int firstA = FirstWithId(parser, 103);
  ASSERT_GE(firstA, 0);
  const TMyHtmlElem& name = *parser.Elements[firstA + 1];
  EXPECT_EQ(name.TagId, 1);
  EXPECT_EQ(name.TagText, "Example &#233; A");
  EXPECT_NE(parser.Elements[firstA]->TagText.find("ICON=\"data:image/png;base64,iVBORw0KGgo=\""),
            std::string::npos);

  const int h3 = FirstWithId(parser, 15);
  ASSERT_GE(h3, 0);
  EXPECT_EQ(parser.Elements[h3 + 1]->TagText, "Reading &amp; news");
  const TMyHtmlElem* title = ElemWithId(parser, 64);
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->TagText, "Bookmarks");
  EXPECT_GE(FirstWithId(parser, 135), 0);
  EXPECT_GE(FirstWithId(parser, 68), 0);  // META
}

TEST(HtmlParser, ParseTidiesThePageFirst) {
  TMyHtmlParserCore parser;
  parser.Html = "<p>x</ p><!--[if IE]>y<[endif]-->";
  parser.Parse();
  EXPECT_EQ(parser.Html, "<p>x</p><!--[if IE]>y<![endif]-->");
  ExpectCoversPage(parser);
  EXPECT_EQ(parser.Elements[2]->TagId, 4);
}

TEST(HtmlParser, LongHostileRunsKeepTheirShape) {
  // Blanks after "</", a pre block without line breaks, unclosed comments and
  // style references without ")" are each read in one pass.
  const std::string blanks(100000, ' ');
  TMyHtmlParserCore parser;
  parser.Html = "<p>x</" + blanks + "p>";
  parser.Parse();
  EXPECT_EQ(parser.Html, "<p>x</p>");

  std::string pre = "<pre>";
  for (int k = 0; k < 20000; ++k) pre += "a<b>";
  TElemList list = ParseToList(pre);
  ASSERT_EQ(list.size(), 1 + 2 * 20000u);
  EXPECT_EQ(list.back(), (std::pair<int32_t, std::string>{48, "<b>"}));

  std::string comments;
  for (int k = 0; k < 20000; ++k) comments += "<!--x>";
  list = ParseToList(comments);
  ASSERT_EQ(list.size(), 20000u);
  EXPECT_EQ(list[0], (std::pair<int32_t, std::string>{0, "<!--x>"}));

  std::string style = "<style>";
  for (int k = 0; k < 20000; ++k) style += "a{b:url(c;";
  style += "</style>";
  list = ParseToList(style);
  ASSERT_EQ(list.size(), 2 + 20000u);
  EXPECT_EQ(list[1], (std::pair<int32_t, std::string>{134, "a{b:url(c;"}));
}

TEST(HtmlParser, ManyAnchorsInFallingOrder) {
  // Names are collected once, each value once, compared without regard to case;
  // a page full of anchors in falling order is read in one sort, not one insert each.
  std::string page;
  for (int k = 100000; k > 0; --k) page += "<a name=\"n" + std::to_string(k) + "\"></a>";
  page += "<a id=\"N7\"></a><a href=\"#n5\">5</a><a href=\"#n0\">0</a>";
  TMyHtmlParserCore parser;
  parser.Html = page;
  parser.Parse();
  parser.ExtractLinks("http://h/p.html");
  EXPECT_EQ(parser.AnchorNames.Count(), 100000);
  EXPECT_TRUE(parser.HasAnchor("#N100000"));
  EXPECT_TRUE(parser.HasAnchor("n1"));
  EXPECT_FALSE(parser.HasAnchor("n100001"));
  std::vector<std::string> links;
  for (const auto& e : parser.Elements)
    if (e->IsLink) links.push_back(e->TagText);
  EXPECT_EQ(links, std::vector<std::string>{"<a href=\"#n0\">"});
}
