#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "web/mypunycode.h"

namespace {

struct RawCase {
  const char* name;
  std::u32string input;
  const char* expected;
};

// The sample strings of RFC 3492 section 7.1, encoded without the "xn--" prefix.
// Expected values are the RFC's, with its mixed-case annotation of (I) in lower case.
TEST(Punycode, EncodesTheRfcSampleStrings) {
  const std::vector<RawCase> cases = {
      {"A Arabic",
       U"\u0644\u064A\u0647\u0645\u0627\u0628\u062A\u0643\u0644\u0645\u0648\u0634\u0639\u0631"
       U"\u0628\u064A\u061F",
       "egbpdaj6bu4bxfgehfvwxn"},
      {"B Chinese simplified", U"\u4ED6\u4EEC\u4E3A\u4EC0\u4E48\u4E0D\u8BF4\u4E2D\u6587",
       "ihqwcrb4cv8a8dqg056pqjye"},
      {"C Chinese traditional", U"\u4ED6\u5011\u7232\u4EC0\u9EBD\u4E0D\u8AAA\u4E2D\u6587",
       "ihqwctvzc91f659drss3x8bo0yb"},
      {"D Czech", U"Pro\u010Dprost\u011Bnemluv\u00ED\u010Desky", "Proprostnemluvesky-uyb24dma41a"},
      {"E Hebrew",
       U"\u05DC\u05DE\u05D4\u05D4\u05DD\u05E4\u05E9\u05D5\u05D8\u05DC\u05D0\u05DE\u05D3\u05D1"
       U"\u05E8\u05D9\u05DD\u05E2\u05D1\u05E8\u05D9\u05EA",
       "4dbcagdahymbxekheh6e0a7fei0b"},
      {"F Hindi",
       U"\u092F\u0939\u0932\u094B\u0917\u0939\u093F\u0928\u094D\u0926\u0940\u0915\u094D\u092F"
       U"\u094B\u0902\u0928\u0939\u0940\u0902\u092C\u094B\u0932\u0938\u0915\u0924\u0947\u0939"
       U"\u0948\u0902",
       "i1baa7eci9glrd9b2ae1bj0hfcgg6iyaf8o0a1dig0cd"},
      {"G Japanese",
       U"\u306A\u305C\u307F\u3093\u306A\u65E5\u672C\u8A9E\u3092\u8A71\u3057\u3066\u304F\u308C"
       U"\u306A\u3044\u306E\u304B",
       "n8jok5ay5dzabd5bym9f0cm5685rrjetr6pdxa"},
      {"H Korean",
       U"\uC138\uACC4\uC758\uBAA8\uB4E0\uC0AC\uB78C\uB4E4\uC774\uD55C\uAD6D\uC5B4\uB97C\uC774"
       U"\uD574\uD55C\uB2E4\uBA74\uC5BC\uB9C8\uB098\uC88B\uC744\uAE4C",
       "989aomsvi5e83db1d2a355cv1e0vak1dwrv93d5xbh15a0dt30a5jpsd879ccm6fea98c"},
      {"I Russian",
       U"\u043F\u043E\u0447\u0435\u043C\u0443\u0436\u0435\u043E\u043D\u0438\u043D\u0435\u0433"
       U"\u043E\u0432\u043E\u0440\u044F\u0442\u043F\u043E\u0440\u0443\u0441\u0441\u043A\u0438",
       "b1abfaaepdrnnbgefbadotcwatmq2g4l"},
      {"J Spanish", U"Porqu\u00E9nopuedensimplementehablarenEspa\u00F1ol",
       "PorqunopuedensimplementehablarenEspaol-fmd56a"},
      {"K Vietnamese", U"T\u1EA1isaoh\u1ECDkh\u00F4ngth\u1EC3ch\u1EC9n\u00F3iti\u1EBFngVi\u1EC7t",
       "TisaohkhngthchnitingVit-kjcr8268qyxafd2f1b9g"},
      {"L", U"3\u5E74B\u7D44\u91D1\u516B\u5148\u751F", "3B-ww4c5e180e575a65lsy2b"},
      {"M", U"\u5B89\u5BA4\u5948\u7F8E\u6075-with-SUPER-MONKEYS",
       "-with-SUPER-MONKEYS-pc58ag80a8qai00g7n9n"},
      {"N", U"Hello-Another-Way-\u305D\u308C\u305E\u308C\u306E\u5834\u6240",
       "Hello-Another-Way--fc4qua05auwb3674vfr0b"},
      {"O", U"\u3072\u3068\u3064\u5C4B\u6839\u306E\u4E0B2", "2-u9tlzr9756bt3uc0v"},
      {"P", U"Maji\u3067Koi\u3059\u308B5\u79D2\u524D", "MajiKoi5-783gue6qz075azm5e"},
      {"Q", U"\u30D1\u30D5\u30A3\u30FCde\u30EB\u30F3\u30D0", "de-jg4avhby1noc0d"},
      {"R", U"\u305D\u306E\u30B9\u30D4\u30FC\u30C9\u3067", "d9juau41awczczp"},
      {"S", U"-> $1.00 <-", "-> $1.00 <--"},
      {"non-BMP alone", U"\U0001F600", "e28h"},
      {"non-BMP between basics", U"a\U0001F600b", "ab-no82a"},
  };
  for (const RawCase& c : cases) {
    std::string out;
    EXPECT_TRUE(MyPunycode_Encode(c.input, out)) << c.name;
    EXPECT_EQ(out, c.expected) << c.name;
  }
}

TEST(Punycode, RefusesValuesAboveUnicodeAndDeltaOverflow) {
  std::string out = "stale";
  EXPECT_FALSE(MyPunycode_Encode(U"a\x110000", out));
  EXPECT_EQ(out, "");
  // After 5000 handled code points, the jump to U+10FFFF times 5001 passes 32 bits.
  EXPECT_FALSE(MyPunycode_Encode(std::u32string(5000, U'\u0080') + U"\U0010FFFF", out));
  EXPECT_EQ(out, "");
  EXPECT_TRUE(MyPunycode_Encode(std::u32string(5000, U'\u0080'), out));
}

TEST(Punycode, EncodeLabelRules) {
  struct Case {
    std::u16string label;
    std::u16string expected;
  };
  const std::vector<Case> cases = {
      {u"", u""},
      {u"b\u00FCcher", u"xn--bcher-kva"},
      {u"m\u00FCnchen", u"xn--mnchen-3ya"},
      // Case and canonical form are mapped first, as a browser does.
      {u"B\u00DCCHER", u"xn--bcher-kva"},
      {u"B\u00FCcher", u"xn--bcher-kva"},
      {u"bu\u0308cher", u"xn--bcher-kva"},
      {u"Porqu\u00E9nopuedensimplementehablarenEspa\u00F1ol",
       u"xn--porqunopuedensimplementehablarenespaol-fmd56a"},
      // Already encoded, in any case.
      {u"xn--bcher-kva", u"xn--bcher-kva"},
      {u"XN--b\u00FCcher", u"XN--b\u00FCcher"},
      // A non-basic ASCII character keeps the label as it is.
      {u"my_sh\u00F6p", u"my_sh\u00F6p"},
      {u"b\u00FCcher!", u"b\u00FCcher!"},
      // Nothing above 127: unchanged, ASCII case kept.
      {u"EXAMPLE", u"EXAMPLE"},
      {u"a-b-1", u"a-b-1"},
      // A character outside the BMP (a surrogate pair) is one code point.
      {u"a\U0001F600b", u"xn--ab-no82a"},
      // The Kelvin sign is canonically "K": the mapped label is plain ASCII.
      {u"\u212Aelvin", u"kelvin"},
      // The Greek question mark is canonically ";": not a host label, left alone.
      {u"ab\u037E", u"ab\u037E"},
      // Compatibility forms as their plain forms, as a browser maps them; then case.
      {u"\uFF42\u00FC\uFF43\uFF48\uFF45\uFF52", u"xn--bcher-kva"},
      {u"\uFF22\u00DC\uFF23\uFF28\uFF25\uFF32", u"xn--bcher-kva"},
      {u"\uFF45\uFF58\uFF41\uFF4D\uFF50\uFF4C\uFF45", u"example"},
      {u"\u210C\u00FC", u"xn--h-eha"},  // "\u210C" is "H", then small
      {u"\uFB01x\u00FC", u"xn--fix-joa"},
      // A fullwidth "<" is "<": not a host label.
      {u"\uFF41\uFF1C\uFF42", u"\uFF41\uFF1C\uFF42"},
      {u"a\uFF1Cb", u"a\uFF1Cb"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MyPunycode_EncodeLabel(c.label), c.expected)
        << std::string(c.label.begin(), c.label.end());
  }
}

TEST(Punycode, OverlongLabelIsLeftAlone) {
  // No DNS label is this long; the encoder's time would grow with its square.
  const std::u16string overlong(256, u'\u00FC');
  EXPECT_EQ(MyPunycode_EncodeLabel(overlong), overlong);
  EXPECT_EQ(MyPunycode_EncodeLabel(std::u16string(255, u'\u00FC')).substr(0, 4), u"xn--");
}

TEST(Punycode, EncodeHostLabelByLabel) {
  struct Case {
    std::string host;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"b\xC3\xBC"
       "cher.example",
       "xn--bcher-kva.example"},
      {"B\xC3\x9C"
       "CHER.example",
       "xn--bcher-kva.example"},
      {"www.m\xC3\xBC"
       "nchen.de.",
       "www.xn--mnchen-3ya.de."},
      {"..", ".."},
      {"", ""},
      {"Example.COM", "Example.COM"},
      // Invalid UTF-8 stays as it was instead of turning into U+FFFD.
      {"b\xFC"
       "cher.de",
       "b\xFC"
       "cher.de"},
      {"\xF0\x9F\x98\x80.de", "xn--e28h.de"},
      // The ideographic full stops are dots, fullwidth forms their ASCII.
      {"b\u00fccher\u3002localhost", "xn--bcher-kva.localhost"},
      {"b\u00fccher\uFF0Elocalhost", "xn--bcher-kva.localhost"},
      {"b\u00fccher\uFF61localhost\u3002", "xn--bcher-kva.localhost."},
      {"\uFF45\uFF58\uFF41\uFF4D\uFF50\uFF4C\uFF45.COM", "example.COM"},
      {"\uFF11\uFF12\uFF17.0.0.1", "127.0.0.1"},
      // Mapped to what no host holds: as written, never a split of its own.
      {"a\uFF0Fb.localhost", "a\uFF0Fb.localhost"},
      {"\uFF41\uFF1C\uFF42.localhost", "\uFF41\uFF1C\uFF42.localhost"},
      {"b\u00fccher\uFF20evil.example", "b\u00fccher\uFF20evil.example"},
      {"b\u00fccher\u2024example", "b\u00fccher\u2024example"},
  };
  for (const Case& c : cases) EXPECT_EQ(MyPunycode_EncodeHost(c.host), c.expected) << c.host;
}

TEST(Punycode, EncodeUrl) {
  struct Case {
    std::string url;
    std::string expected;
  };
  const std::vector<Case> cases = {
      // The login stays: without it the server would ask for one.
      {"http://user:pw@b\xC3\xBC"
       "cher.example:8080/a?b",
       "http://user:pw@xn--bcher-kva.example:8080/a?b"},
      {"http://alice:S3cretPass@b\xC3\xBC"
       "cher.localhost:8080/auth",
       "http://alice:S3cretPass@xn--bcher-kva.localhost:8080/auth"},
      {"https://al%69ce@B\xC3\xBC"
       "cher.example#!/x@y",
       "https://al%69ce@xn--bcher-kva.example/#!/x@y"},
      {"https://b\xC3\xBC"
       "cher.example",
       "https://xn--bcher-kva.example/"},
      {"HTTPS://B\xC3\xBC"
       "cher.example/x/y.html#top",
       "HTTPS://xn--bcher-kva.example/x/y.html#top"},
      // The hash-bang route is not part of the host.
      {"https://b\xC3\xBC"
       "cher.example#!/page",
       "https://xn--bcher-kva.example/#!/page"},
      // ASCII host: returned byte for byte whatever the path holds.
      {"http://user@example.com//pfad/b\xC3\xBC"
       "cher?q=\xC3\xBC#f",
       "http://user@example.com//pfad/b\xC3\xBC"
       "cher?q=\xC3\xBC#f"},
      {"http://[2001:db8::1]:81/\xC3\xBC", "http://[2001:db8::1]:81/\xC3\xBC"},
      {"http://b\u00fccher\u3002localhost:8080/ok", "http://xn--bcher-kva.localhost:8080/ok"},
      // A host that maps to "a/b" would make "a" the host and "b…" the path.
      {"http://a\uFF0Fb.localhost:8080/ok", "http://a\uFF0Fb.localhost:8080/ok"},
      {"http://u\uFF20h\uFF1A1/ok", "http://u\uFF20h\uFF1A1/ok"},
      // No scheme: no host to convert.
      {"mailto:x@b\xC3\xBC"
       "cher.de",
       "mailto:x@b\xC3\xBC"
       "cher.de"},
      {"b\xC3\xBC"
       "cher.de/x",
       "b\xC3\xBC"
       "cher.de/x"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(MyPunycode_EncodeUrl(c.url), c.expected) << c.url;
}

}  // namespace
