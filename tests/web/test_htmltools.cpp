/*
 * Exercises the HTML text helpers one at a time: named and numeric entity decoding, the CP1252
 * mapping, attribute lookup with its six reported positions, base href extraction,
 * conditional-comment tidying, script stripping, tag-name reading and URL linkifying. Most tests
 * run a table of literal inputs through a single helper, compare exact outputs and attach the
 * input to each failure message. The entity tests also check that decoded output is well-formed
 * UTF-8, using the UTF-16 converter as the checker. The last test builds inputs from tens of
 * thousands of repeated pieces and expects them to come back in a known shape.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/mytextencoding.h"
#include "web/myhtmltools.h"

namespace {

// Conversion success is the validity test; the UTF-16 units produced are thrown away.
bool IsValidUtf8(const std::string& s) {
  std::u16string units;
  return MyUtf8_ToUtf16(s, units);
}

}  // namespace

TEST(HtmlEntities, EveryListedNameIsKnownAndOthersAreNot) {
  const char* names[] = {
      "apos",   "bull",   "euro",   "bdquo",  "ldquo",  "rdquo",  "ge",     "le",     "ndash",
      "mdash",  "OElig",  "oelig",  "Yuml",   "iexcl",  "cent",   "pound",  "curren", "yen",
      "brvbar", "trade",  "sect",   "uml",    "copy",   "ordf",   "laquo",  "not",    "shy",
      "reg",    "macr",   "deg",    "plusmn", "sup2",   "sup3",   "acute",  "micro",  "para",
      "middot", "cedil",  "sup1",   "ordm",   "raquo",  "frac14", "frac12", "frac34", "thinsp",
      "iquest", "Agrave", "Aacute", "Acirc",  "Atilde", "Auml",   "Aring",  "AElig",  "Ccedil",
      "Egrave", "Eacute", "Ecirc",  "Euml",   "Igrave", "Iacute", "Icirc",  "Iuml",   "ETH",
      "Ntilde", "Ograve", "Oacute", "Ocirc",  "Otilde", "Ouml",   "times",  "Oslash", "Ugrave",
      "Uacute", "Ucirc",  "Uuml",   "Yacute", "THORN",  "szlig",  "agrave", "aacute", "acirc",
      "atilde", "auml",   "aring",  "aelig",  "ccedil", "egrave", "eacute", "ecirc",  "euml",
      "igrave", "iacute", "icirc",  "iuml",   "eth",    "ntilde", "ograve", "oacute", "ocirc",
      "otilde", "ouml",   "divide", "oslash", "hellip", "ugrave", "uacute", "ucirc",  "uuml",
      "yacute", "lsaquo", "rsaquo", "thorn",  "yuml",   "rsquo",  "lsquo",  "sbquo"};
  // The count guard makes a dropped or added name fail here instead of quietly changing how many
  // names are covered.
  ASSERT_EQ(sizeof(names) / sizeof(names[0]), 116u);
  std::vector<std::string> seen;
  for (const char* name : names) {
    const std::string text = std::string("x&") + name + ";y";
    // pos is the index of the first name character, just after the "&"; in "x&apos;y" that is the
    // "a" at index 2.
    size_t pos = 2;
    std::string ch;
    ASSERT_TRUE(MyHtml_NamedEntityAt(text, pos, ch)) << name;
    EXPECT_EQ(pos, text.size()) << name;  // just past the ";"
    EXPECT_TRUE(IsValidUtf8(ch)) << name;
    seen.push_back(ch);
  }
  // After sorting, std::unique returns end() only when no two adjacent strings are equal, so this
  // proves every name decodes to a distinct character.
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end()) << "two names give one character";

  // These must all be rejected: nbsp, amp, lt, gt and quot are not in the table, lookup is
  // case-sensitive ("AUML"), the ";" must follow the name directly, and a listed name with extra
  // letters ("frac14x") does not match.
  for (const char* text : {"&nbsp;", "&amp;", "&lt;", "&gt;", "&quot;", "&AUML;", "&auml",
                           "&auml ;", "&;", "&", "&frac14x;", "&thinspx;"}) {
    size_t pos = 1;
    std::string ch = "unchanged";
    EXPECT_FALSE(MyHtml_NamedEntityAt(text, pos, ch)) << text;
    // A failed lookup leaves both pos and the output string as they were.
    EXPECT_EQ(pos, 1u);
    EXPECT_EQ(ch, "unchanged");
  }
  // Here pos 1 points at the "&" itself rather than at the name, so even a valid name is not
  // found.
  size_t notAmp = 1;
  std::string ch;
  EXPECT_FALSE(MyHtml_NamedEntityAt("x&auml;", notAmp, ch));
}

TEST(HtmlEntities, CharactersOfTheStandardTable) {
  struct Case {
    const char* entity;
    const char* utf8;
  };
  const Case cases[] = {
      {"&auml;", "ä"},     {"&Auml;", "Ä"},  {"&szlig;", "ß"},  {"&euro;", "€"},
      {"&OElig;", "Œ"},    {"&Yuml;", "Ÿ"},  {"&hellip;", "…"}, {"&sbquo;", "‚"},
      {"&lsaquo;", "‹"},   {"&trade;", "™"}, {"&apos;", "'"},   {"&thinsp;", " "},
      {"&shy;", "\u00AD"}, {"&ge;", "≥"},    {"&bull;", "•"},   {"&frac34;", "¾"},
      {"&ETH;", "Ð"},      {"&thorn;", "þ"}, {"&divide;", "÷"}, {"&iexcl;", "¡"},
  };
  // Both flags are off here, so named references decode while nbsp and numeric references are left
  // alone.
  for (const Case& c : cases) EXPECT_EQ(MyHtml_DecodeEntities(c.entity, false, false), c.utf8);
}

TEST(HtmlEntities, DecodeEntitiesRules) {
  struct Case {
    std::string in;
    bool nbsp;
    bool numeric;
    std::string out;
  };
  // The first two rows show what the flags do: with both set, "&nbsp;" and the numeric references
  // decode; with both clear, only "&auml;" does. "Caf&#233;" has seven characters after the "&"
  // and stays; "Caf&#233;1234" has eleven and decodes. "&#150;" is read as a CP1252 byte and gives
  // U+2013.
  const Case cases[] = {
      {"&auml;&nbsp;&#228;&#x41;12345678", true, true, "ä äA12345678"},
      {"&auml;&nbsp;&#228;&#x41;12345678", false, false, "ä&nbsp;&#228;&#x41;12345678"},
      // "<", ">", "&" and the double quote stay encoded: only the "&" is written.
      {"&#60;abcdefgh", true, true, "&#60;abcdefgh"},
      {"&#34;&#38;&#x3E;12345678", true, true, "&#34;&#38;&#x3E;12345678"},
      // Fewer than eight characters after the "&": left alone.
      {"Caf&#233;", true, true, "Caf&#233;"},
      {"Caf&#233;1234", true, true, "Café1234"},
      // Seven digits without ";": the ";" after them stays text.
      {"&#0000065;xyz", true, true, "A;xyz"},
      {"&#x000041;xyzw", true, true, "A;xyzw"},
      {"&#12a;12345678", true, true, "&#12a;12345678"},
      {"&#31;12345678", true, true, "&#31;12345678"},
      {"&#;123456789", true, true, "&#;123456789"},
      {"&#150;&#160;&#65279;12345678", true, true, "\u2013 12345678"},
      {"&#x2603;&#128512;12345678", true, true,
       "\u2603\U0001F600"
       "12345678"},
      {"&#X20AC;12345678", true, true, "€12345678"},
      {"a & b &amp; c", true, true, "a & b &amp; c"},
      {"no entity at all", true, true, "no entity at all"},
      {"äöü&auml;", false, false, "äöüä"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MyHtml_DecodeEntities(c.in, c.nbsp, c.numeric), c.out) << c.in;
}

// Values past U+10FFFF and the surrogates U+D800 to U+DFFF become U+FFFD, while U+10FFFF and
// U+FFFF are kept. For example, "&#1114112;" uses up all seven decimal digits, so its ";" remains,
// whereas "&#xD800;" has four hex digits and its ";" is consumed.
TEST(HtmlEntities, ReferencesToNoCharacterGiveReplacementCharacter) {
  // Seven decimal or six hex digits end the reference: the ";" after them stays.
  const std::pair<const char*, const char*> cases[] = {
      {"&#x110000;", "\uFFFD;"}, {"&#xD800;", "\uFFFD"},        {"&#xDFFF;", "\uFFFD"},
      {"&#55296;", "\uFFFD"},    {"&#1114112;", "\uFFFD;"},     {"&#9999999;", "\uFFFD;"},
      {"&#xFFFFFF;", "\uFFFD;"}, {"&#x10FFFF;", "\U0010FFFF;"}, {"&#xFFFF;", "\uFFFF"},
  };
  for (const auto& [ref, decoded] : cases) {
    // The appended "12345678" meets the minimum of eight characters after the "&", so every
    // reference actually gets decoded.
    const std::string out = MyHtml_DecodeEntities(std::string(ref) + "12345678", true, true);
    EXPECT_EQ(out, std::string(decoded) + "12345678") << ref;
    EXPECT_TRUE(IsValidUtf8(out)) << ref;
  }
  // Code point zero also becomes U+FFFD.
  EXPECT_EQ(MyHtml_DecodeNumericRefs("a&#0;b"), "a\uFFFDb");
}

TEST(HtmlEntities, Cp1252Mapping) {
  // Only 130 to 159 remap, and not all of them: 128, 142 and 158 pass through unchanged, as do
  // values below 128 and from 160 up.
  const std::pair<uint32_t, uint32_t> cases[] = {
      {65, 65},      {127, 127},    {128, 128},    {130, 0x201A},   {131, 0x0192}, {140, 0x0152},
      {142, 142},    {145, 0x2018}, {150, 0x2013}, {153, 0x2122},   {156, 0x0153}, {158, 158},
      {159, 0x0178}, {160, 160},    {233, 233},    {0x2013, 0x2013}};
  for (const auto& [in, out] : cases) EXPECT_EQ(MyHtml_Cp1252ToUnicode(in), out) << in;
}

TEST(HtmlEntities, SpecialCharsAndNumericRefs) {
  // Named lt, gt, quot and amp decode in any letter case. Numeric forms decode only for those
  // characters and only up to five digits: "&#00038;" gives "&" but "&#000060;" stays. A single
  // pass turns "&amp;amp;" into "&amp;" and no further.
  const std::pair<const char*, const char*> special[] = {
      {"&LT;b&GT;", "<b>"},      {"say &#34;hi&quot;", "say \"hi\""},
      {"&#65;", "&#65;"},        {"&amp;amp;", "&amp;"},
      {"&#0060;&#00038;", "<&"}, {"&#000060;", "&#000060;"},
      {"&#60", "&#60"},          {"a&b", "a&b"},
      {"&QuOt;&Amp;", "\"&"},    {"plain", "plain"},
  };
  for (const auto& [in, out] : special) EXPECT_EQ(MyHtml_DecodeSpecialChars(in), out) << in;

  // Only ASCII results decode; "&#xE9;" is rewritten as the decimal "&#233;". A reference with no
  // ";" is dropped, as in "x&#38y" giving "xy", while a bare "&#" with nothing after it is kept.
  const std::pair<const char*, const char*> numeric[] = {
      {"a&#38;b", "a&b"},
      {"&#233;", "&#233;"},
      {"x&#38y", "xy"},
      {"&#x41;bc", "Abc"},
      {"&#xE9;!", "&#233;!"},
      {"&#;xy", "xy"},
      {"p&#x;q", "pq"},
      {"ab", "ab"},
      {"&#", "&#"},
      {"no refs", "no refs"},
      {"/a&#47;b&#63;c=1", "/a/b?c=1"},
      {"&#65", ""},  // no ";": the reference is dropped
  };
  for (const auto& [in, out] : numeric) EXPECT_EQ(MyHtml_DecodeNumericRefs(in), out) << in;
}

TEST(HtmlTagAttribute, ValuesAndTheirSixPositions) {
  struct Case {
    const char* tag;
    const char* attr;
    std::string html;
    std::string value;
    TMyHtmlAttrPos pos;
  };
  // The positions are TagStart, TagEnd, NameStart, ValueEnd, ValueFirst, ValueLast. The first two
  // count from 1 in the whole text, and the rest count from 1 at the "<". In the first row, "<" is
  // 1 and ">" is 25; inside the tag, "h" is at 16, "/" at 22, "p" at 23 and the closing quote at
  // 24.
  const Case cases[] = {
      // A quoted ">" does not end the tag.
      {"<A", "HREF", "<a title='x>y' href=\"/p\">", "/p", {1, 25, 16, 24, 22, 23}},
      // Bytes of multi-byte text before the tag count.
      {"a", "href", "äö <a href=x>", "x", {6, 15, 4, 9, 9, 9}},
      {"<A", "HREF", "<a href=/x?y=1 id=2>", "/x?y=1", {1, 20, 4, 14, 9, 14}},
      {"<META",
       "HTTP-EQUIV",
       "<meta http-equiv=\"refresh\" content=\"0;url=/x\">",
       "refresh",
       {1, 46, 7, 26, 19, 25}},
      {"<META",
       "CONTENT",
       "<meta http-equiv=\"refresh\" content=\"0;url=/x\">",
       "0;url=/x",
       {1, 46, 28, 45, 37, 44}},
      {"<META",
       "CHARSET",
       "<meta content=\"text/html;charset=utf-8\">",
       "utf-8",
       {1, 40, 26, 38, 34, 38}},
      // An empty value sends the search on to the next tag.
      {"<A", "HREF", "<a href=\"\">x</a> <a href='/b'>", "/b", {18, 30, 4, 12, 10, 11}},
      // "<META" is not "<METADATA".
      {"<META", "NAME", "<metadata name=a><meta name=b>", "b", {18, 30, 7, 12, 12, 12}},
      // A tag that never closes runs to the end of the text.
      {"<A", "HREF", "<p>x <a href=\"/z", "/z", {6, 16, 4, 11, 10, 11}},
      {"<A", "HREF", "<a href=/z", "/z", {1, 10, 4, 10, 9, 10}},
      // TAB, CR and LF are taken out of the value; positions keep the raw span.
      {"<A", "HREF", "<a href=\"/a\n\t/b\">", "/a/b", {1, 17, 4, 16, 10, 15}},
      {"<", "class", "<div class=\"x  y\">", "x  y", {1, 18, 6, 17, 13, 16}},
      // A zero byte ends a quoted value.
      {"<A", "HREF", std::string("<a href=\"/q\0r\">", 15), "/q", {1, 15, 4, 11, 10, 11}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.html);
    TMyHtmlAttrPos pos;
    // The 99 is seeded so the test can see the call overwrite TagStart.
    pos.TagStart = 99;
    EXPECT_EQ(MyHtml_FindTagAttribute(c.tag, c.attr, c.html, pos), c.value);
    EXPECT_EQ(pos.TagStart, c.pos.TagStart);
    EXPECT_EQ(pos.TagEnd, c.pos.TagEnd);
    EXPECT_EQ(pos.NameStart, c.pos.NameStart);
    EXPECT_EQ(pos.ValueEnd, c.pos.ValueEnd);
    EXPECT_EQ(pos.ValueFirst, c.pos.ValueFirst);
    EXPECT_EQ(pos.ValueLast, c.pos.ValueLast);
    // The position-free form must agree on the value.
    EXPECT_EQ(MyHtml_GetTagAttribute(c.tag, c.attr, c.html), c.value);
  }
}

TEST(HtmlTagAttribute, NotFoundCases) {
  struct Case {
    const char* tag;
    const char* attr;
    const char* html;
  };
  const Case cases[] = {
      // ";charset" without "=" ends the search, even with a charset in a later tag.
      {"<META", "CHARSET", "<meta content=\"text/html;charset\"><meta charset=\"utf-8\">"},
      {"<A", "HREF", "<b href=x>"},
      {"<A", "HREF", "<a name=x>"},
      {"<A", "HREF", "<a>href=x</a>"},
      {"<A", "HREF", ""},
      {"<A", "", "<a href=x>"},
      {"<A", "HREF", "<a href=\"\">"},
      {"<A", "HREF", "<a href="},
      {"<A", "HREF", "<a"},
      {"<", "x", "<"},
  };
  for (const Case& c : cases) {
    // Every miss returns "" and resets all six positions to zero; seeding them with 7 shows that
    // they were written.
    size_t p[6] = {7, 7, 7, 7, 7, 7};
    EXPECT_EQ(MyHtml_FindTagAttribute(c.tag, c.attr, c.html, p[0], p[1], p[2], p[3], p[4], p[5]),
              "")
        << c.html;
    for (size_t v : p) EXPECT_EQ(v, 0u) << c.html;
  }
}

TEST(HtmlTagAttribute, WhiteSpaceAroundTheEqualsSign) {
  EXPECT_EQ(MyHtml_GetTagAttribute("<A", "HREF", "<a href = \"/spaced\">"), "/spaced");
  EXPECT_EQ(MyHtml_GetTagAttribute("<A", "HREF", "<a\nHREF\t=\n'/tabbed'>"), "/tabbed");
  TMyHtmlAttrPos pos;
  EXPECT_EQ(MyHtml_FindTagAttribute("<A", "HREF", "<A  HrEf  =  x>", pos), "x");
  // The name matches regardless of case. The "H" of "HrEf" is fifth counting from the "<", and "x"
  // is fourteenth.
  EXPECT_EQ(pos.NameStart, 5u);
  EXPECT_EQ(pos.ValueFirst, 14u);
}

TEST(HtmlTagAttribute, BaseHref) {
  // The href is cut back to its last "/", a backslash becomes "/", and a base tag without href
  // gives "".
  EXPECT_EQ(MyHtml_GetBaseHref("<head><base href=\"/docs/index.html\"></head>"), "/docs/");
  EXPECT_EQ(MyHtml_GetBaseHref("<BASE HREF='http://h/dir/'>"), "http://h/dir/");
  EXPECT_EQ(MyHtml_GetBaseHref("<base href=\"http://h/dir/page.html\">"), "http://h/dir/");
  EXPECT_EQ(MyHtml_GetBaseHref("<base href=\"\\\">"), "/");
  EXPECT_EQ(MyHtml_GetBaseHref("<base target=_top>"), "");
  EXPECT_EQ(MyHtml_GetBaseHref("<p>no base</p>"), "");
}

TEST(HtmlText, TidyConditionalComments) {
  // The missing "!" goes back into "<[endif]", and blanks are removed after "<!--[", before "-->"
  // and after "</".
  const std::pair<const char*, const char*> cases[] = {
      {"<!--[if IE]>x<[endif]-->", "<!--[if IE]>x<![endif]-->"},
      {"<[ENDIF] -->a<![endif] -->", "<![endif]-->a<![endif]-->"},
      {"<!--[ if lt IE 9]>", "<!--[if lt IE 9]>"},
      {"</  div></ p>", "</div></p>"},
      {"<p>clean</p>", "<p>clean</p>"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(MyHtml_TidyConditionalComments(in), out) << in;
}

TEST(HtmlText, StripScripts) {
  struct Case {
    std::string in;
    bool keepNoscript;
    std::string out;
  };
  // Script and noscript elements (noscript only when not kept) and plain comments are removed.
  // Conditional comments, comments inside style, an unclosed script and an unclosed comment all
  // stay. The \x08 byte is dropped, and "< script" with a blank is not a tag.
  const Case cases[] = {
      {"a<script>x()</script>b<!-- c -->d<SCRIPT src=1></SCRIPT>e", false, "abde"},
      {"<!-- one --><!-- two -->x", false, "x"},
      {"<!--[if IE]><p>old</p><![endif]-->x", false, "<!--[if IE]><p>old</p><![endif]-->x"},
      {"<![if !IE]>y<![endif]>", false, "<![if !IE]>y<![endif]>"},
      {"<style><!-- p{} --></style><!-- gone -->", false, "<style><!-- p{} --></style>"},
      {"x<script>var a = 1;", false, "x<script>var a = 1;"},
      {"a<noscript>n</noscript>b", false, "ab"},
      {"a<noscript>n</noscript>b", true, "a<noscript>n</noscript>b"},
      {"a<script src=x />b", false, "ab"},
      {"a<script>x</ script >b", false, "ab"},
      {"a<!-- never closed", false, "a<!-- never closed"},
      {std::string("a\x08z"), false, "az"},
      {"<sup>1</sup><span>s</span>", false, "<sup>1</sup><span>s</span>"},
      {"<script>if (a < script) f();</script>b", false, "b"},
      {"a< script>x</script>b", false, "a< script>x</script>b"},
      {"a<script1>x</script>b", false, "ab"},  // names run over letters only here
  };
  for (const Case& c : cases) EXPECT_EQ(MyHtml_StripScripts(c.in, c.keepNoscript), c.out) << c.in;
}

TEST(HtmlText, TagNamesAsThePageScannersReadThem) {
  struct Case {
    std::string html;
    bool withDigits;
    bool closing;
    std::string name;
  };
  // Start and End bracket the name after any "/" and blanks. Digits count only with withDigits,
  // and "-" and "!" count but "_" does not. A non-ASCII or "@" first byte gives an empty name.
  const Case cases[] = {
      {"<a href=x>", false, false, "a"},
      {"</ \t\r\nScript >", false, true, "Script"},
      {"<h1>", true, false, "h1"},
      {"<h1>", false, false, "h"},
      {"<script1>", false, false, "script"},
      {"<!--x-->", false, false, "!--x--"},
      {"<x-y!z9_w>", true, false, "x-y!z9"},
      {"</>", true, true, ""},
      {"</", true, true, ""},
      {"<\xC3\xA4>", true, false, ""},
      {"<@a>", true, false, ""},
      {"<", true, false, ""},
  };
  for (const Case& c : cases) {
    const TMyHtmlTagName name = MyHtml_ReadTagName(c.html, 0, c.withDigits);
    EXPECT_EQ(name.Closing, c.closing) << c.html;
    ASSERT_LE(name.Start, name.End) << c.html;
    ASSERT_LE(name.End, c.html.size()) << c.html;
    EXPECT_EQ(c.html.substr(name.Start, name.End - name.Start), c.name) << c.html;
  }
  // Read at a later "<" of a page, positions index the page.
  const std::string page = "text <b>bold</b>";
  // At the last "<" of "text <b>bold</b>", the "b" sits at size-2 and End is one past it.
  const TMyHtmlTagName closing = MyHtml_ReadTagName(page, page.rfind('<'), false);
  EXPECT_TRUE(closing.Closing);
  EXPECT_EQ(closing.Start, page.size() - 2);
  EXPECT_EQ(closing.End, page.size() - 1);
}

TEST(HtmlText, LinkifyUrls) {
  // http, https and www addresses are wrapped in links. A trailing "." and the "&gt;" reference
  // stay outside the link, and a www address gets no scheme added in its href.
  EXPECT_EQ(MyHtml_LinkifyUrls("see http://example.com/a?b=1 now"),
            "see <a href=\"http://example.com/a?b=1\">http://example.com/a?b=1</a> now");
  EXPECT_EQ(MyHtml_LinkifyUrls("&lt;https://x.org/p&gt;"),
            "&lt;<a href=\"https://x.org/p\">https://x.org/p</a>&gt;");
  EXPECT_EQ(MyHtml_LinkifyUrls("go to www.example.org."),
            "go to <a href=\"www.example.org\">www.example.org</a>.");
  EXPECT_EQ(MyHtml_LinkifyUrls("no address here"), "no address here");
}

TEST(HtmlText, LongHostileRunsKeepTheirShape) {
  std::string comments;
  for (int k = 0; k < 20000; ++k) comments += "<!--x";
  // Twenty thousand unclosed "<!--x" openers come back unchanged, and the hundred thousand blanks
  // after "</" are removed.
  EXPECT_EQ(MyHtml_StripScripts(comments, false), comments);
  EXPECT_EQ(MyHtml_TidyConditionalComments("a</" + std::string(100000, ' ') + "b>"), "a</b>");
}
