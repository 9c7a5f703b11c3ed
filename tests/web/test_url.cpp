#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "foundation/mycase.h"
#include "foundation/myfiles.h"
#include "foundation/mypaths.h"
#include "platform/myascii.h"
#include "regex/myregextools.h"
#include "tests/support/testsupport.h"
#include "web/myurltools.h"

namespace {

struct CrackCase {
  std::string url;
  bool ok;
  std::string scheme, authority, path, host, port, user, password;
};

TEST(UrlCrack, Fields) {
  const std::vector<CrackCase> cases = {
      {"http://user:pw@h:8080/a/b?x=1#f", true, "http", "h:8080", "a/b?x=1#f", "h", "8080", "user",
       "pw"},
      {"http://h?x=1", true, "http", "h", "?x=1", "h", "", "", ""},
      {"mailto:someone", false, "", "mailto:someone", "", "mailto", "", "", ""},
      {"file:///C:/dir/page.html", true, "file", "C:", "dir/page.html", "C", "", "", ""},
      {"file:///home/u/bm.html", true, "file", "home", "u/bm.html", "home", "", "", ""},
      {"file://", true, "file", "", "", "", "", "", ""},
      {"HTTPS://Example.COM//a//b", true, "HTTPS", "Example.COM", "a//b", "Example.COM", "", "",
       ""},
      // The authority ends at "#" too: a hash-bang page keeps its real host.
      {"https://example.com#!/page", true, "https", "example.com", "#!/page", "example.com", "", "",
       ""},
      {"http://h#top/x?y", true, "http", "h", "#top/x?y", "h", "", "", ""},
      // IPv6 literals: only a ":" after "]" starts the port.
      {"http://[2001:db8::1]/", true, "http", "[2001:db8::1]", "", "[2001:db8::1]", "", "", ""},
      {"http://[2001:db8::1]:8080/x", true, "http", "[2001:db8::1]:8080", "x", "[2001:db8::1]",
       "8080", "", ""},
      {"http://u@[::1]?q", true, "http", "[::1]", "?q", "[::1]", "", "u", ""},
      // Port keeps its digits only; the password takes everything after the first ":".
      {"ftp://a:b:c@h:21x/", true, "ftp", "h:21x", "", "h", "21", "a", "b:c"},
      {"http://h:/", true, "http", "h:", "", "h", "", "", ""},
      {"http://h/a@b", true, "http", "h", "a@b", "h", "", "", ""},
      {"http://", false, "http", "", "", "", "", "", ""},
      {"news://h/x", false, "news", "h", "x", "h", "", "", ""},
      {"", false, "", "", "", "", "", "", ""},
  };
  for (const CrackCase& c : cases) {
    const RCrackUrl r = MyUrl_Crack(c.url);
    EXPECT_EQ(r.bOk, c.ok) << c.url;
    EXPECT_EQ(r.Scheme, c.scheme) << c.url;
    EXPECT_EQ(r.Authority, c.authority) << c.url;
    EXPECT_EQ(r.Path, c.path) << c.url;
    EXPECT_EQ(r.Host, c.host) << c.url;
    EXPECT_EQ(r.Port, c.port) << c.url;
    EXPECT_EQ(r.User, c.user) << c.url;
    EXPECT_EQ(r.Password, c.password) << c.url;
  }
}

TEST(UrlCrack, SoundAuthority) {
  struct Case {
    std::string url;
    bool sound;
  } cases[] = {
      {"http://127.0.0.1:18555/a", true},
      {"http://h/", true},
      {"http://h:/", true},  // an empty port text is the default port
      {"http://h:65535/", true},
      {"http://user:pw@h:8080/", true},
      {"http://[::1]:8080/", true},
      {"http://example.com./", true},
      {"http://xn--bcher-kva.example/", true},
      {"http://XN--BCHER-KVA.example/", true},
      {"http://b\u00fccher.example/", true},
      {"http://" + std::string(63, 'a') + ".example/", true},
      {"http://127.0.0.1:+18555/a", false},
      {"http://127.0.0.1:18555abc/a", false},
      {"http://127.0.0.1:84091/", false},
      {"http://127.0.0.1:000008080/", true},  // a port is its value
      {"http://127.0.0.1:028555/ok", true},
      {"http://127.0.0.1:00028555/ok", true},
      // Port 0 names no service; an empty port text is the default port.
      {"http://127.0.0.1:0/", false},
      {"http://127.0.0.1:000/", false},
      {"https://127.0.0.1:0/", false},
      {"http://127.0.0.1:0065536/", false},
      {"http://127.0.0.1:99999999999999999999999/", false},
      // The user part ends at the first "@": the rest of such a password is left in the host.
      {"http://alice:p@ss@127.0.0.1:8080/authat", false},
      {"http://a@b@h/", false},
      {"http://127.0.0.1:-1/", false},
      {"http://h:abc/", false},
      {"http://xn--/", false},
      // "xn--" labels that decode, but to no name: U+0080, plain ASCII, a capital
      // that a browser writes small, a letter left decomposed, a combining mark
      // with nothing before it, a joiner.
      {"http://xn--a/", false},
      {"http://xn--a.example/", false},
      {"http://xn--abc-/", false},
      {"http://xn--bcher-2pa.example/", false},
      {"http://xn--bucher-xyd.example/", false},
      {"http://xn--cher-uwc.example/", false},
      {"http://xn--ab-m1t.example/", false},
      {"http://xn--Bcher-kva.example/", true},
      {"http://xn--e28h.example/", true},
      // A login as it will be sent: escapes decoded, and nothing a login cannot carry.
      {"http://al%69ce:p%40ss@127.0.0.1:8080/", true},
      {"http://alice:p%00ss@127.0.0.1:8080/", false},
      {"http://alice%0d%0aX:pw@127.0.0.1:8080/", false},
      {"http://alice:pw%0A@127.0.0.1:8080/", false},
      {"http://xn--%ff.example/", false},
      {"http://xn--99999999999a.example/", false},  // beyond the code-point range
      {"http://" + std::string(300, 'a') + "/", false},
      {"http://" + std::string(64, 'a') + ".example/", false},
      {"http://" + std::string(50, 'b') + "." + std::string(50, 'b') + "." + std::string(50, 'b') +
           "." + std::string(50, 'b') + "." + std::string(50, 'b') + "/",
       false},  // 254 bytes
      {"http://a..example/", false},
      {"http://[::1/", false},
      {"http://:80/", false},
      // A host's characters as a browser reads them, its escapes decoded once.
      {"http://a b.localhost:8080/ok", false},
      {"http://a%20b.localhost:8080/ok", false},
      {"http://a<b.localhost:8080/ok", false},
      {"http://a>b/", false},
      {"http://a^b/", false},
      {"http://a|b/", false},
      {"http://a\\b/", false},
      {"http://a]b/", false},
      {"http://a%00b/", false},
      {"http://a\x7F/", false},
      {"http://a\tb/", false},
      {"http://a%zzb/", false},
      {"http://a%2541b/", false},  // "a%41b" after one decoding
      {"http://a%41b.localhost/", true},
      {"http://a_b!$&'()*+,;=~.example/", true},
      // The host as a browser maps it: fullwidth forms as ASCII, the ideographic
      // space as a blank, the ideographic full stops as dots; a decoded "xn--"
      // label by the same rule.
      {"http://\uFF41\uFF1C\uFF42.localhost:8080/ok", false},  // "a<b"
      {"http://a\uFF0Fb.localhost:8080/ok", false},            // "a/b"
      {"http://a%EF%BC%8Fb.localhost:8080/ok", false},         // "a/b", escaped
      {"http://a\u3000b.localhost/", false},
      {"http://h\uFF1A80/", false},
      {"http://a\uFF05\uFF14\uFF11b/", false},  // "a%41b": a "%" of its own
      {"http://a\uFF3Eb/", false},
      {"http://\u2100.example/", false},              // "a/c"
      {"http://xn--ab-5v3n.localhost:8080/", false},  // "a\uFF1Cb"
      {"http://xn--ab-1u3n.localhost/", false},       // "a\uFF0Fb"
      {"http://xn--ni7ccgl5co.example/", false},      // fullwidth "bucher"
      {"http://a\u3002\u3002b/", false},
      // No other character that holds a dot is read as one.
      {"http://a\u2024b.localhost/", false},
      {"http://\u2488example/", false},
      {"http://a\uFE52b.localhost/", false},
      {"http://b\u00fccher\u3002localhost:8080/ok", true},
      {"http://b\u00fccher\uFF0Elocalhost/", true},
      {"http://b\u00fccher\uFF61localhost/", true},
      {"http://\uFF45\uFF58\uFF41\uFF4D\uFF50\uFF4C\uFF45.com\u3002/", true},
      {"http://\uFF11\uFF12\uFF17.0.0.1:8080/", true},
      // A second ":" leaves the first port in the host, whatever follows it.
      {"http://127.0.0.1:8080:80/ok", false},
      {"http://127.0.0.1:8080:/ok", false},
      {"http://[::1]:8080:80/", false},
      {"http://[::ffff:127.0.0.1]/", true},
      {"http://[::g]/", false},
      {"http://[]/", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MyUrl_IsSoundAuthority(MyUrl_Crack(c.url)), c.sound) << c.url;
  }
}

TEST(UrlCrack, HidePassword) {
  struct Case {
    const char* url;
    const char* shown;
  } cases[] = {
      {"http://alice:S3cret@h:8080/a", "http://alice:***@h:8080/a"},
      {"https:///u:p:q@h/", "https:///u:***@h/"},
      {"http://alice@h/a:b@c", "http://alice@h/a:b@c"},
      {"http://alice:@h/", "http://alice:@h/"},
      {"http://h/a?u=x:y@z", "http://h/a?u=x:y@z"},
      {"ftp://u:p@h", "ftp://u:***@h"},
      {"u:p@h/x", "u:***@h/x"},
      // A password holding "@" is hidden up to the last "@" of the address: no
      // earlier one is sure to end it, so an "@" in a path or query hides the host too.
      {"http://alice:p@ss@127.0.0.1:8080/authat", "http://alice:***@127.0.0.1:8080/authat"},
      {"http://alice:p@ss/w0rd9@127.0.0.1:8080/auth", "http://alice:***@127.0.0.1:8080/auth"},
      {"http://alice:p@ss#w0rd9@h/auth", "http://alice:***@h/auth"},
      {"http://alice:p@ss?w0rd9@h/auth", "http://alice:***@h/auth"},
      {"http://alice:p@s@s@h?q=a@b", "http://alice:***@b"},
      {"http://alice:S3cret@h:8080/a?b=c:d@e", "http://alice:***@e"},
      {"http://u:p@host/mail/a@b.c", "http://u:***@b.c"},
      {"http://bob:it's9Pw@h/ok", "http://bob:***@h/ok"},
      // Browsers read a backslash as "/".
      {"http:\\\\bob:pw@h\\ok", "http:\\\\bob:***@h\\ok"},
      {"http:\\/bob:pw@h/ok", "http:\\/bob:***@h/ok"},
      {"http:/\\bob:p@ss\\w0rd9@h\\ok", "http:/\\bob:***@h\\ok"},
      {"http://alice:@x@h/", "http://alice:***@h/"},
      {"http://alice@x:p@h/", "http://alice@x:***@h/"},
      {"?x:y@z", "?x:y@z"},
      {"", ""},
      // A password holding "/", "?" or "#": the split finds the host "alice" and
      // no login, but all from the ":" to the last "@" may be the password.
      {"http://alice:pa/ss9Slash@127.0.0.1:8080/auth", "http://alice:***@127.0.0.1:8080/auth"},
      {"http://alice:pa?ss9Query@h/auth", "http://alice:***@h/auth"},
      {"http://alice:pa#ss9Hash@h/auth", "http://alice:***@h/auth"},
      {"http://alice:p/a@ss/x@h/auth?q", "http://alice:***@h/auth?q"},
      {"http://h:8080/users/@me", "http://h:***@me"},
      {"http://[::1]:8080/@me", "http://[::1]:8080/@me"},
      {"http://h/a:b@c", "http://h/a:b@c"},
      // Browsers read a web scheme's authority after one slash or none too.
      {"http:/bob:pw@h/ok", "http:/bob:***@h/ok"},
      {"HTTPS:bob:pw@h/ok", "HTTPS:bob:***@h/ok"},
      {"ftp:\\bob:p/w@h/ok", "ftp:\\bob:***@h/ok"},
  };
  for (const Case& c : cases) EXPECT_EQ(MyUrl_HidePassword(c.url), c.shown) << c.url;
}

// Log lines quote addresses among other words: each one's password is hidden.
TEST(UrlCrack, HidePasswordsInText) {
  struct Case {
    const char* text;
    const char* shown;
  } cases[] = {
      {"hdr> Location: http://bob:ServerPw1@127.0.0.1:8080/next",
       "hdr> Location: http://bob:***@127.0.0.1:8080/next"},
      {"Relocation: http://bob:ServerPw1@127.0.0.1:8080/next",
       "Relocation: http://bob:***@127.0.0.1:8080/next"},
      {"hdr> Location: //bob:pw@h/x", "hdr> Location: //bob:***@h/x"},
      {"hdr> Refresh: 0; url=https://bob:pw@h/x", "hdr> Refresh: 0; url=https://bob:***@h/x"},
      // Any later "@" of the line may end a password: the last is sure to.
      {"hdr> Link: <http://bob:pw@h/a>; rel=next, <http://carol:pw2@h/b>",
       "hdr> Link: <http://bob:***@h/b>"},
      {"hdr> Link: <http://bob:pw@h/a>; rel=next\r\nhdr> Link: <http://carol:pw2@h/b>",
       "hdr> Link: <http://bob:***@h/a>; rel=next\r\nhdr> Link: <http://carol:***@h/b>"},
      {"cmd> Connect (InternetConnect) - http://alice:pa/ss9Slash@h/auth",
       "cmd> Connect (InternetConnect) - http://alice:***@h/auth"},
      {"cmd> Connect (InternetConnect) - http://alice:***@h/auth",
       "cmd> Connect (InternetConnect) - http://alice:***@h/auth"},
      {"x http://h/r?to=http://bob:pw@h2/ y", "x http://h/r?to=http://bob:***@h2/ y"},
      {"cmd> Connect (InternetConnect) - http://alice:p@ss/w0rd9@h/auth",
       "cmd> Connect (InternetConnect) - http://alice:***@h/auth"},
      // A quote, a blank or "<" in a login does not end the address before its "@".
      {"hdr> Location: http://bob:it's9Pw@h/ok", "hdr> Location: http://bob:***@h/ok"},
      {"Relocation: http://bob:it\"s 9<Pw@h/ok", "Relocation: http://bob:***@h/ok"},
      {"hdr> Location: http://bob:p@ss'w0rd9@h/ok", "hdr> Location: http://bob:***@h/ok"},
      {"hdr> Refresh: 0; url='http://bob:it's9Pw@h/ok'",
       "hdr> Refresh: 0; url='http://bob:***@h/ok'"},
      {"hdr> Location: http:\\\\bob:pw@h\\ok", "hdr> Location: http:\\\\bob:***@h\\ok"},
      {"hdr> Location: http:\\/bob:pw@h/ok", "hdr> Location: http:\\/bob:***@h/ok"},
      {"hdr> Location: \\\\bob:pw@h\\ok", "hdr> Location: \\\\bob:***@h\\ok"},
      {"hdr> X-Style: background: url(//bob:pw@h/x)",
       "hdr> X-Style: background: url(//bob:***@h/x)"},
      // A password holding "/", "?", "#" or "\" and then a quote or a blank.
      {"hdr> Location: http://bob:Zq/Jx'Vk@h/ok", "hdr> Location: http://bob:***@h/ok"},
      {"Relocation: http://bob:Zq/Jx'Vk@h/ok", "Relocation: http://bob:***@h/ok"},
      {"hdr> Location: http://bob:Zq#Jx\"Vk@h/ok", "hdr> Location: http://bob:***@h/ok"},
      {"hdr> Location: http://bob:Zq?Jx Vk@h/ok", "hdr> Location: http://bob:***@h/ok"},
      {"hdr> Location: http://bob:Zq\\Jx<Vk@h/ok", "hdr> Location: http://bob:***@h/ok"},
      {"hdr> X-Json: {\"u\":\"http://bob:Zq\\\"Jx@h/ok\"}",
       "hdr> X-Json: {\"u\":\"http://bob:***@h/ok\"}"},
      {"hdr> Content-Location: 'http://bob:Zq\\'Jx@h/x'",
       "hdr> Content-Location: 'http://bob:***@h/x'"},
      {"hdr> X: a,//bob:Zq/Jx Vk@h/x", "hdr> X: a,//bob:***@h/x"},
      // A web scheme's authority starts after one slash or none as well.
      {"hdr> Location: http:/bob:Zq/Jx'Vk@h/ok", "hdr> Location: http:/bob:***@h/ok"},
      {"hdr> Location: HTTPS:bob:Zq#Jx Vk@h/ok", "hdr> Location: HTTPS:bob:***@h/ok"},
      {"hdr> Refresh: 0; url=ftp:\\bob:pw@h/x", "hdr> Refresh: 0; url=ftp:\\bob:***@h/x"},
      {"hdr> X: mailto:bob@h, x-http:a:b@c", "hdr> X: mailto:bob@h, x-http:a:b@c"},
      // A user holding a quote ("'" is allowed in a login).
      {"hdr> Location: http://b'ob:Zq/Jx@h/ok", "hdr> Location: http://b'ob:***@h/ok"},
      // A line that leaves open which "@" ends the login hides the more.
      {"x http://bob:pw@h/x 'mail a@b'", "x http://bob:***@b'"},
      {"hdr> Link: <http://h:8080/a>; rel=\"x@y\"", "hdr> Link: <http://h:***@y\""},
      // Other text of the line stays as it is.
      {"x 'mail a@b' http://bob:pw@h/x", "x 'mail a@b' http://bob:***@h/x"},
      {"hdr> Link: <http://h:8080/a>; rel=\"xy\"", "hdr> Link: <http://h:8080/a>; rel=\"xy\""},
      {"hdr> Location: http://bob:it's\r\nhdr> X: a@b",
       "hdr> Location: http://bob:it's\r\nhdr> X: a@b"},
      {"C:\\dir\\file a@b", "C:\\dir\\file a@b"},
      {"hdr> GET /a//b:c@d HTTP/1.1", "hdr> GET /a//b:c@d HTTP/1.1"},
      {"hdr> Host: 127.0.0.1:8080", "hdr> Host: 127.0.0.1:8080"},
      {"Statuscode: 200", "Statuscode: 200"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(MyUrl_HidePasswords(c.text), c.shown) << c.text;
}

// Passwords built of every character that ends an authority or a quoted value,
// in every way a line may quote an address: none shows a piece of itself.
TEST(UrlCrack, HidePasswordsOfEveryPasswordShapeInEveryQuoting) {
  const std::vector<std::string> marks = {"/", "?", "#", "\\",   "'",   "\"", " ", "\t", "<", ">",
                                          "@", ",", ";", "\\\"", "\\'", ")",  "}", "//", "%", ":"};
  // A line around the address; "@" is where the address goes.
  const std::vector<std::string> lines = {"hdr> Location: @",
                                          "Relocation: @",
                                          "hdr> Location: '@'",
                                          "hdr> Location: \"@\"",
                                          "hdr> Link: <@>; rel=x",
                                          "hdr> Refresh: 0; url=@",
                                          "hdr> Refresh: 0; url='@'",
                                          "hdr> X-Json: {\"u\":\"@\"}",
                                          "x url(@) y",
                                          "cmd> Connect (InternetConnect) - @",
                                          "a,@,b",
                                          "x=@&y"};
  const std::vector<std::string> schemes = {"http://",  "HTTPS://", "//",     "http:\\\\",
                                            "http:\\/", "ftp:///",  "http:/", "Wss:"};
  for (const std::string& first : marks)
    for (const std::string& second : marks) {
      const std::string password = "Zq" + first + "Jx" + second + "Vk";
      for (const std::string& scheme : schemes)
        for (const std::string& line : lines) {
          const std::string address = scheme + "bob:" + password + "@h:8080/ok";
          std::string text = line;
          text.replace(text.find('@'), 1, address);
          const std::string shown = MyUrl_HidePasswords(text);
          EXPECT_EQ(shown.find("Jx"), std::string::npos) << text << "\n" << shown;
          EXPECT_EQ(shown.find("Vk"), std::string::npos) << text << "\n" << shown;
          EXPECT_NE(shown.find(scheme + "bob:***@"), std::string::npos) << text << "\n" << shown;
          EXPECT_EQ(MyUrl_HidePassword(address), scheme + "bob:***@h:8080/ok") << address;
        }
    }
}

// The address search finds what the pattern finds through the regex
// engine, on texts of pieces that meet each of its parts: schemes in any case,
// hosts with and without dots, every path character, letters beyond ASCII
// (some of which lower-case to ASCII elsewhere), broken bytes.
TEST(UrlFind, AddressesAreThePatternsMatches) {
  const std::string pattern =
      R"((http|ftp|ftps|https)://([\w_-]+(?:(?:\.[\w_-]+)+))([\w.,@?^=%&:/~+#-]*[\w@?^=%&/~+#-])?)";
  const std::vector<std::string> pieces = {"http://",  "HTTPS://",
                                           "ftp://",   "fTpS://",
                                           "https:/",  "htt",
                                           "h",        "f",
                                           "://",      "a",
                                           "Bc",       "x_1",
                                           "-",        ".",
                                           "..",       ",",
                                           ":",        ";",
                                           "/",        "?q=1&r",
                                           "#",        "~",
                                           "+",        "^",
                                           "@",        "%2F",
                                           " ",        "\r\n",
                                           "\t",       std::string("\0", 1),
                                           "\xC3\xBC", "\xFF",
                                           "\xC3",     "\xE2\x84\xAA",
                                           "\xC4\xB0", "(",
                                           ")",        "\"",
                                           "'",        "<a href=\"",
                                           "www.x.org"};
  std::mt19937 rng(5);
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    for (int k = static_cast<int>(rng() % 24); k > 0; --k) text += pieces[rng() % pieces.size()];
    ASSERT_EQ(MyUrl_AllUrls(text), MyRegex_AllMatches(text, pattern, false))
        << testing::PrintToString(text);
    ASSERT_EQ(MyUrl_FirstUrl(text), MyRegex_FirstMatch(text, pattern, false))
        << testing::PrintToString(text);
  }
}

TEST(UrlFind, FirstAndAllAddressesInText) {
  const std::string text =
      "See HTTPS://Example.com/a?b=1, then ftp://files.example.org/x.zip. "
      "Not http://localhost/x nor mailto:a@b.c; (http://a.b/c#d) and www.x.org.";
  EXPECT_EQ(MyUrl_FirstUrl(text), "HTTPS://Example.com/a?b=1");
  EXPECT_EQ(MyUrl_AllUrls(text),
            "HTTPS://Example.com/a?b=1\r\nftp://files.example.org/x.zip\r\nhttp://a.b/c#d\r\n");
  EXPECT_EQ(MyUrl_FirstUrl("no address here, http://nodot/"), "");
  EXPECT_EQ(MyUrl_AllUrls("no address here"), "");
  EXPECT_EQ(MyUrl_FirstUrl(""), "");
}

TEST(UrlCoding, EncodeAndDecode) {
  EXPECT_EQ(MyUrl_Encode("aZ09 -_./?\xC3\xBC"), "aZ09%20%2D%5F%2E%2F%3F%C3%BC");
  EXPECT_EQ(MyUrl_Encode(std::string("\0\xFF", 2)), "%00%FF");
  struct Case {
    std::string in, out;
  };
  const std::vector<Case> decode = {
      {"%4g%41", "%4gA"},
      {"%c3%BC", "\xC3\xBC"},
      {"100%", "100%"},
      {"%2", "%2"},
      {"%%41", "%A"},
      {"a+b", "a+b"},
      {"%00x", std::string("\0x", 2)},
      {"", ""},
  };
  for (const Case& c : decode) EXPECT_EQ(MyUrl_Decode(c.in), c.out) << c.in;
  const std::string all = [] {
    std::string s;
    for (int i = 0; i < 256; ++i) s.push_back(static_cast<char>(i));
    return s;
  }();
  EXPECT_EQ(MyUrl_Decode(MyUrl_Encode(all)), all);
}

TEST(UrlTests, SchemesAndLocalPaths) {
  EXPECT_TRUE(MyUrl_HasScheme("HTTPS://x/", "https"));
  EXPECT_FALSE(MyUrl_HasScheme("https://x/", "http"));
  EXPECT_TRUE(MyUrl_IsHttp("Http://x"));
  EXPECT_TRUE(MyUrl_IsHttp("https://x"));
  EXPECT_FALSE(MyUrl_IsHttp("ftp://x"));
  EXPECT_FALSE(MyUrl_IsHttp("www.example.com/http://x"));
  EXPECT_FALSE(MyUrl_IsHttp("javascript:go('http://x')"));
  EXPECT_TRUE(MyUrl_IsFtp("FTPS://x"));
  EXPECT_FALSE(MyUrl_IsFtp("sftp://x"));
  // The scheme is what the split of the address finds: all before the first "://".
  for (const std::string url : {"http://a://b", "HTTP://", "http:/x", "", "://x", " http://x",
                                "ftp://x/http://y", "h\xC3\xA9ttp://x"}) {
    const std::string scheme = MyUrl_Crack(url).Scheme;
    EXPECT_EQ(MyUrl_IsHttp(url),
              MyAscii_SameText(scheme, "http") || MyAscii_SameText(scheme, "https"))
        << url;
    EXPECT_EQ(MyUrl_IsFtp(url), MyAscii_SameText(scheme, "ftp")) << url;
    EXPECT_EQ(MyUrl_HasScheme(url, "HtTp"), MyAscii_SameText(scheme, "http")) << url;
  }

  EXPECT_TRUE(MyUrl_IsFileUrl("FILE:///home/u/x.htm"));
  EXPECT_FALSE(MyUrl_IsFileUrl("file:/x"));
  EXPECT_TRUE(MyUrl_IsDrivePath("C:\\dir\\x.htm"));
  EXPECT_FALSE(MyUrl_IsDrivePath("C:/dir/x.htm"));
  EXPECT_FALSE(MyUrl_IsDrivePath("C:"));
  EXPECT_TRUE(MyUrl_IsUncPath("\\\\server\\share"));
  EXPECT_FALSE(MyUrl_IsUncPath("\\server"));
  EXPECT_FALSE(MyUrl_IsUncPath("/home/u"));
  EXPECT_TRUE(MyUrl_IsLocalFile("file:///home/u/x.htm"));
  EXPECT_TRUE(MyUrl_IsLocalFile("C:\\x.htm"));
  EXPECT_TRUE(MyUrl_IsLocalFile("\\\\server\\x.htm"));
  EXPECT_FALSE(MyUrl_IsLocalFile("http://h/x.htm"));
}

TEST(UrlFragments, FragmentRuleQueryAndDir) {
  struct Case {
    std::string url, fragment, stripped;
  };
  const std::vector<Case> cases = {
      {"http://h/page.html#top", "#top", "http://h/page.html"},
      {"http://h/#!/route", "", "http://h/#!/route"},
      {"https://example.com#!/page", "", "https://example.com#!/page"},
      {"http://h/page?id=1#top", "", "http://h/page?id=1#top"},
      {"http://h/a;b#top", "", "http://h/a;b#top"},
      {"http://h/a#b\\c", "", "http://h/a#b\\c"},
      {"http://h/a#x#y", "#y", "http://h/a#x"},
      {"http://h/a#", "#", "http://h/a"},
      {"http://h/a", "", "http://h/a"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MyUrl_GetFragment(c.url), c.fragment) << c.url;
    EXPECT_EQ(MyUrl_StripFragment(c.url), c.stripped) << c.url;
  }
  EXPECT_EQ(MyUrl_StripQuery("http://h/a?b?c#d"), "http://h/a");
  EXPECT_EQ(MyUrl_StripQuery("http://h/a"), "http://h/a");
  EXPECT_EQ(MyUrl_ExtractDir("http://h/a/b.html?x=1"), "http://h/a/");
  EXPECT_EQ(MyUrl_ExtractDir("http://h/a/"), "http://h/a/");
  EXPECT_EQ(MyUrl_ExtractDir("page.html"), "");
}

TEST(UrlCombine, PrefixesFoldersAndFileScheme) {
  struct Case {
    std::string link, scheme, authority, folder, expected;
  };
  const std::vector<Case> cases = {
      {"x.html", "http", "h", "dir/", "http://h/dir/x.html"},
      {"x.html", "http", "h", "/dir", "http://h/dir/x.html"},
      {"x.html", "http", "h/", "", "http://h/x.html"},
      {"/x.html", "http", "h", "dir/", "http://h/x.html"},
      {"./x.html", "http", "h", "dir/", "http://h/dir/x.html"},
      {"", "http", "h", "dir/", "http://h/"},
      {"sub\\x.html", "http", "h", "dir\\", "http://h/dir/sub/x.html"},
      {"?p=2", "http", "h", "list.php", "http://h/list.php?p=2"},
      {"#x", "http", "h", "a.html", "http://h/a.html#x"},
      {"//cdn.h/x.js", "https", "h", "dir/", "https://cdn.h/x.js"},
      {"MailTo:a@b", "http", "h", "", "MailTo:a@b"},
      {"tel:123", "http", "h", "", "tel:123"},
      {"Magnet:?xt=1", "http", "h", "", "Magnet:?xt=1"},
      {"steam:run/1", "http", "h", "", "steam:run/1"},
      {"gopher://g/", "http", "h", "", "gopher://g/"},
      // No authority: the link as prepared.
      {"x.html", "http", "", "dir/", "x.html"},
      {"./x.html", "", "", "", "x.html"},
      // File scheme: a drive stays a host, a Linux top folder gets its third slash back.
      {"x.html", "file", "C:", "dir/", "file://C:/dir/x.html"},
      {"x.html", "file", "C:", "/", "file://C:/x.html"},
      {"x.html", "file", "home", "u/", "file:///home/u/x.html"},
      {"x.html", "file", "localhost", "u/", "file://localhost/u/x.html"},
      {"#top", "file", "home", "u/bm.html", "file:///home/u/bm.html#top"},
      {"?q=1", "FILE", "home", "u/bm.html", "FILE:///home/u/bm.html?q=1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MyUrl_Combine(c.link, c.scheme, c.authority, c.folder), c.expected)
        << c.link << " | " << c.scheme << " | " << c.authority << " | " << c.folder;
  }
}

TEST(UrlWebFile, ExtensionsAndLastSegment) {
  struct Case {
    std::string url;
    bool file;
  };
  const std::vector<Case> cases = {
      {"http://h/docs/report.pdf", true},
      {"http://h/index.php?a=1/2", true},
      {"http://h/img.old/photo.raw", true},
      {"HTTP://H/DOCS/REPORT.PDF", true},
      {"http://h/download?f=a.zip", true},
      {"http://h/a.pdf#page=2", true},
      {"http://h/a.b", true},
      {"http://h/folder/", false},
      {"http://h/.htaccess", false},
      {"http://h/x/.config", false},
      {"http://h/v1.2/dir", false},
      {"http://h/dir", false},
      {"http://h", false},
      {"http://h?", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(MyUrl_HasWebFileExtension(c.url), c.file) << c.url;
}

TEST(UrlWebFile, LocalAddressIsAFileUnlessAnExistingFolder) {
  testsupport::TempDir tmp;
  const std::string folder = tmp.File("my dir");
  ASSERT_TRUE(MyDir_Force(folder));
  const std::string folderUrl = "file://" + MyPath_ExcludeSlash(folder);
  EXPECT_FALSE(MyUrl_HasWebFileExtension(folderUrl));
  EXPECT_FALSE(MyUrl_HasWebFileExtension(MyStringReplace(folderUrl, " ", "%20", false)));
  EXPECT_FALSE(MyUrl_HasWebFileExtension(folderUrl + "#top"));
  EXPECT_FALSE(MyUrl_HasWebFileExtension(folderUrl + "/"));
  // A missing name counts as a file, with or without an extension.
  EXPECT_TRUE(MyUrl_HasWebFileExtension(folderUrl + "/missing"));
  EXPECT_TRUE(MyUrl_HasWebFileExtension(folderUrl + "/page.htm"));
  // Windows forms name nothing here.
  EXPECT_TRUE(MyUrl_HasWebFileExtension("C:\\Windows"));
  EXPECT_TRUE(MyUrl_HasWebFileExtension("file:///C:/Windows"));
}

struct ResolveCase {
  std::string base, page, link, expected;
};

TEST(UrlResolve, LinksAgainstPageAndBase) {
  const std::string page = "http://h/dir/sub/page.html";
  const std::vector<ResolveCase> cases = {
      {"", page, "../img/a.png", "http://h/dir/img/a.png"},
      {"", page, "..\\img\\a.png", "http://h/dir/img/a.png"},
      {"", page, "../../../../x.html", "http://h/x.html"},
      {"", page, "//cdn.h/x.js", "http://cdn.h/x.js"},
      {"", page, "/root.html", "http://h/root.html"},
      {"", page, "./x y.html", "http://h/dir/sub/x%20y.html"},
      {"", page, "a.php?x=1&amp;y=2", "http://h/dir/sub/a.php?x=1&y=2"},
      {"", "http://h/list.php?p=1", "?p=2", "http://h/list.php?p=2"},
      {"", "http://h/a.html", "#x", "#x"},
      {"", "http://h/a.html?q=1#old", "#x", "#x"},
      {"", "http://h/", "#x", "#x"},
      {"", "http://h/dir/", "x.html", "http://h/dir/x.html"},
      {"", "http://h", "x.html", "http://h/x.html"},
      {"", "HTTP://H/a.html", "b.html", "http://H/b.html"},
      {"", "https://example.com#!/page", "a.html", "https://example.com/a.html"},
      {"", "http://[2001:db8::1]:8080/d/p.html", "x.html", "http://[2001:db8::1]:8080/d/x.html"},
      // Absolute links and data images come back untouched.
      {"", page, "HTTPS://Other/./x", "HTTPS://Other/./x"},
      {"", page, "ftp://f/x", "ftp://f/x"},
      {"", page, "file:///home/u/x.htm", "file:///home/u/x.htm"},
      {"", page, "C:\\x.htm", "C:\\x.htm"},
      {"", page, "DATA:image/png;base64,AAAA", "DATA:image/png;base64,AAAA"},
      {"", page, "mailto:a@b", "mailto:a@b"},
      {"", page, "magnet:?xt=urn:x&amp;dn=a", "magnet:?xt=urn:x&dn=a"},
      // With a BASE HREF.
      {"http://b/base/", "file:///C:/x/bm.html", "page.html#part", "http://b/base/page.html#part"},
      {"http://b/base/index.html?x=1#y", page, "a.png", "http://b/base/a.png"},
      {"http://b/base/index.html", page, "?q", "http://b/base/index.html?q"},
      {"/", page, "x.html", "http://h/x.html"},
      // Local bookmark files on Linux keep naming local paths.
      {"", "file:///home/u/bm.html", "img/a.png", "file:///home/u/img/a.png"},
      {"", "file:///home/u/bm.html", "../x%20y.htm", "file:///home/x y.htm"},
      // A jump inside a local page names the page, whose link is checked.
      {"", "file:///home/u/bm.html", "#top", "file:///home/u/bm.html#top"},
      {"", "file:///home/u/bm.html?x=1", "#top", "file:///home/u/bm.html#top"},
      {"", "file:///C:/x/bm.html", "img/a.png", "file://C:/x/img/a.png"},
  };
  for (const ResolveCase& c : cases) {
    EXPECT_EQ(MyUrl_Resolve(c.base, c.page, c.link), c.expected)
        << c.base << " | " << c.page << " | " << c.link;
  }
}

TEST(UrlResolve, ResolveLinkMakesARelativeBaseAbsoluteFirst) {
  const std::vector<ResolveCase> cases = {
      {"sub/", "http://h/dir/p.html", "x.html", "http://h/dir/sub/x.html"},
      {"/other/", "http://h/dir/p.html", "x.html", "http://h/other/x.html"},
      {"", "http://h/dir/p.html", "x.html", "http://h/dir/x.html"},
      {"https://b/d/", "http://h/dir/p.html", "x.html", "https://b/d/x.html"},
      {"file:///home/u/site/", "file:///home/u/bm.html", "a.htm", "file:///home/u/site/a.htm"},
  };
  for (const ResolveCase& c : cases) {
    EXPECT_EQ(MyUrl_ResolveLink(c.base, c.page, c.link), c.expected)
        << c.base << " | " << c.page << " | " << c.link;
  }
}

TEST(UrlResolve, LocalLinksRoundTripToPaths) {
  const std::string page = "file://" + std::string("/home/u/bookmarks.html");
  EXPECT_EQ(MyPath_FromFileUrl(MyUrl_Resolve("", page, "pics/a%20b.png")), "/home/u/pics/a b.png");
  EXPECT_EQ(MyPath_FromFileUrl(MyUrl_Resolve("", page, "../x.htm#sec")), "/home/x.htm");
  EXPECT_EQ(MyPath_FromFileUrl(MyUrl_Normalize("file:///home/u/a/./b/../c.htm")),
            "/home/u/a/c.htm");
}

TEST(UrlNormalize, Rules) {
  struct Case {
    std::string in, out;
  };
  const std::vector<Case> cases = {
      {"HTTP://h/a/./b/../c d", "http://h/a/c%20d"},
      {"mailto:x@y", "mailto:x@y"},
      {"TEL:+1 2", "TEL:+1 2"},
      {"", ""},
      {"/", "/"},
      {"/a/../b c", "/a/../b c"},
      {"http://h", "http://h/"},
      {"http://h?x=1", "http://h/?x=1"},
      {"http://user:pw@h/x", "http://user:pw@h/x"},
      {"http://user@h/x", "http://h/x"},
      {"http://h/a/b/../../../x", "http://h/x"},
      {"http://h/a/../../x", "http://h/x"},
      {"http://h/a//../b", "http://h/a/b"},
      {"http://h/./a", "http://h/a"},
      {"http://h/../../y", "http://h/y"},
      {"http://h/./../x", "http://h/x"},
      {"http://h/a/./../b", "http://h/a/b"},
      {"http://h/a/..", "http://h/a/.."},
      {"http://h/a/././b/.", "http://h/a/b/."},
      {"http://h/x?y=../z/./w", "http://h/x?y=../z/./w"},
      {"http://h/p?a=1&amp;b=2&AMP;c=3", "http://h/p?a=1&b=2&c=3"},
      {"https://example.com#!/a/../b", "https://example.com/#!/a/../b"},
      {"http://[2001:db8::1]:8080/a/../b", "http://[2001:db8::1]:8080/b"},
      {"file:///C:/dir/a%20b.htm", "file://C:/dir/a b.htm"},
      {"FILE:///home/u/a%20b/../c d.htm", "file:///home/u/c d.htm"},
      {"file://localhost/etc/x", "file://localhost/etc/x"},
      // Without a scheme nothing is rebuilt; "&amp;" and blanks still change.
      {"dir/sub page.html", "dir/sub%20page.html"},
      {"magnet:?xt=urn:x&amp;dn=a b", "magnet:?xt=urn:x&dn=a%20b"},
      {"C:/dir/a%20b.htm", "C:/dir/a b.htm"},
      {"://x", "://x"},
  };
  for (const Case& c : cases) EXPECT_EQ(MyUrl_Normalize(c.in), c.out) << c.in;
}

TEST(UrlNormalize, LongHostileAddresses) {
  std::string ups, blanks, escaped;
  for (int i = 0; i < 100000; ++i) {
    ups += "a/b/../../";
    blanks += " ";
    escaped += "%20";
  }
  EXPECT_EQ(MyUrl_Normalize("http://h/" + ups + "x"), "http://h/x");
  EXPECT_EQ(MyUrl_Normalize("http://h/" + blanks), "http://h/" + escaped);
  EXPECT_EQ(MyUrl_Normalize("file:///C:/" + escaped), "file://C:/" + blanks);
}

TEST(UrlNormalize, IsIdempotent) {
  const std::vector<std::string> urls = {
      "HTTP://h/a/./b/../c d",       "http://h/a/././b",      "http://u:p@h:81/x/../y?q=a b#f",
      "file:///home/u/x/../y z.htm", "file:///C:/a/../b.htm", "https://example.com#!/r/../s",
  };
  for (const std::string& u : urls) {
    const std::string once = MyUrl_Normalize(u);
    EXPECT_EQ(MyUrl_Normalize(once), once) << u;
  }
}

}  // namespace
