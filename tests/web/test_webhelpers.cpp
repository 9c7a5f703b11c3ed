// Cookie jar, redirect targets and meta refresh as plain functions.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "web/mywebhelpers.h"

TEST(WebHelpers, SetCookieKeepsOneLinePerName) {
  struct Case {
    std::string jar;
    std::string value;
    std::string after;
  } cases[] = {
      {"", "a=1", "a=1"},
      {"a=1; path=/", "a=2", "a=2"},
      {"a=1\r\nb=2", "a=3; Secure", "b=2\r\na=3; Secure"},
      {"a=1\r\nb=2", "b=2", "a=1\r\nb=2"},             // already there: unchanged, order kept
      {"xb=1", "b=1", "xb=1\r\nb=1"},                  // inside another line, still its own cookie
      {"ab=1=2", "ab=1", "ab=1"},                      // same name, different value
      {"A=1", "a=2", "A=1\r\na=2"},                    // names are case-sensitive
      {"a=1\r\n\r\nb=2", "c=3", "a=1\r\nb=2\r\nc=3"},  // an empty line loses nothing
  };
  for (const Case& c : cases) {
    std::string jar = c.jar;
    MyWeb_SetCookie(jar, c.value);
    EXPECT_EQ(jar, c.after) << "[" << c.jar << "] + " << c.value;
  }
}

TEST(WebHelpers, SetCookiesOfOneAnswerGiveTheJarOfSettingThemOneByOne) {
  struct Case {
    std::string jar;
    std::vector<std::string> values;
    std::string after;
  } cases[] = {
      {"", {"a=1", "b=2", "a=3"}, "b=2\r\na=3"},
      {"a=1\n\nb=2", {"b=2", "a=1"}, "a=1\n\nb=2"},  // nothing new: the text stays as it was
      {"a=1\n\nb=2", {"b=2", "c=3"}, "a=1\r\nb=2\r\nc=3"},
      {"a=1\r\na=2\r\nb=1", {"a=3"}, "b=1\r\na=3"},  // every line of the name goes
      {"a=1", {"a=2", "a=1"}, "a=1"},                // a value set back again
      {"a=1", {"b=1", "b=1", "b=1"}, "a=1\r\nb=1"},
      {"a=1", {"", "b=2"}, "a=1\r\nb=2"},  // an empty value is a blank line, dropped later
      {"a=1", {"b=1\nc=1", "c=2"}, "a=1\r\nb=1\r\nc=2"},  // a value that breaks lines
      {"a=1", {}, "a=1"},
  };
  for (const Case& c : cases) {
    std::string jar = c.jar;
    MyWeb_SetCookies(jar, c.values);
    EXPECT_EQ(jar, c.after) << "[" << c.jar << "] + " << c.values.size() << " values";
  }

  // Many cookies with names that come back: each name once, with its last value,
  // in the order of the names' last settings.
  std::vector<std::string> values;
  std::map<size_t, std::string> lastByStep;
  std::map<std::string, size_t> stepOfName;
  for (int i = 0; i < 10000; ++i) {
    const std::string name = "n" + std::to_string(i * 7 % 3001);
    values.push_back(name + "=" + std::to_string(i) + "; Path=/");
    if (auto it = stepOfName.find(name); it != stepOfName.end()) lastByStep.erase(it->second);
    stepOfName[name] = values.size() - 1;
    lastByStep[values.size() - 1] = values.back();
  }
  std::string expected = "pre=1";
  for (const auto& [step, value] : lastByStep) expected += "\r\n" + value;
  std::string jar = "pre=1";
  MyWeb_SetCookies(jar, values);
  EXPECT_EQ(jar, expected);
}

TEST(WebHelpers, CookieDomainStaysHostOnlyForAddressesAndDotlessDomains) {
  struct Case {
    const char* host;
    const char* domain;
    const char* widened;  // "": host-only
  } cases[] = {
      {"www.example.com", ".Example.com", "example.com"},
      {"example.com", "example.com", "example.com"},
      {"a.b.example.com", "b.example.com", "b.example.com"},
      {"example.com", "other.com", ""},
      {"badexample.com", "example.com", ""},
      {"example.com", "com", ""},
      {"example.com", ".com", ""},
      {"localhost", "localhost", ""},
      {"127.0.0.1", "0.1", ""},
      {"127.0.0.1", "127.0.0.1", ""},
      {"10.1.2.3", "2.3", ""},
      {"127.1", "127.1", ""},
      {"0x7f.0.0.1", "0.0.1", ""},
      {"[::1]", "1", ""},
      {"example.com", "", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MyWeb_CookieDomain(c.host, c.domain), c.widened) << c.host << " / " << c.domain;
}

TEST(WebHelpers, CookieHeaderTakesEachNameValuePairOnce) {
  EXPECT_EQ(MyWeb_CookieHeader("a=1; path=/\r\nb=2"), "a=1; b=2");
  EXPECT_EQ(MyWeb_CookieHeader("  \r\nflag\r\nc=3 ; HttpOnly\r\nnoval; x=1"), "c=3; noval");
  EXPECT_EQ(MyWeb_CookieHeader(""), "");
  bool present = false;
  EXPECT_EQ(MyWeb_CookieAttribute("a=1; Domain=.Example.com; secure", "domain", present),
            ".Example.com");
  EXPECT_TRUE(present);
  MyWeb_CookieAttribute("a=1; Domain=x; Secure", "Secure", present);
  EXPECT_TRUE(present);
  MyWeb_CookieAttribute("secure=1; Path=/", "Secure", present);  // a name is no attribute
  EXPECT_FALSE(present);
}

TEST(WebHelpers, AbsoluteLocationResolvesPerRfc3986) {
  struct Case {
    std::string url;
    std::string location;
    std::string target;
  } cases[] = {
      {"http://h/old/page", "/new", "http://h/new"},
      {"http://h/a/b/page", "../up/x", "http://h/a/up/x"},
      {"http://h/a/b/page", "page2.html", "http://h/a/b/page2.html"},
      {"http://h/a/b/page?x=1/y", "page2.html", "http://h/a/b/page2.html"},
      {"http://h/a/b/page?x=1", "?lang=en", "http://h/a/b/page?lang=en"},
      {"http://h/a/b/", "../../../../x", "http://h/x"},
      {"http://h", "x", "http://h/x"},
      {"http://h:8080/a/b", "c?d=1#f", "http://h:8080/a/c?d=1#f"},
      {"https://h/a", "//other.example/p", "https://other.example/p"},
      {"http://h/a", "HTTPS://Other.example/p", "https://Other.example/p"},
      {"http://h/a", "//", "http:///"},  // no host left: the next request cannot open one
      {"http://h/a", "h", ""},           // names only the request's host
      {"http://h/a", "H", ""},
      {"http://h/a", "mailto:x@y", ""},
      {"http://h/a", "javascript:alert(1)", ""},
      {"http://b\xC3\xBC"
       "cher.example/a",
       "/x", "http://xn--bcher-kva.example/x"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MyWeb_AbsoluteLocation(c.url, c.location), c.target) << c.url << " + " << c.location;
}

TEST(WebHelpers, MetaRefreshFindsTheFirstRealRefreshAndAlwaysEnds) {
  struct Case {
    std::string page;
    std::string target;
    int32_t delay;
  } cases[] = {
      {"<meta http-equiv=\"refresh\" content=\"5; URL=next.html\">", "http://h/a/next.html", 5},
      {"<META HTTP-EQUIV=Refresh CONTENT=\"0;url=/b#frag\">", "http://h/b", 0},
      // One pair of quotes around the address is the attribute's own quoting, not a path.
      {"<meta http-equiv=\"refresh\" content=\"0; url='/a/b.html'\">", "http://h/a/b.html", 0},
      {"<meta http-equiv=\"refresh\" content='3;URL= \"http://o/x\" '>", "http://o/x", 3},
      {"<meta http-equiv=\"refresh\" content=\"0; url='next.html\">", "http://h/a/'next.html", 0},
      {"<!-- <meta http-equiv=\"refresh\" content=\"0; url=/c\"> -->", "", 0},
      {"<noscript><meta http-equiv=\"refresh\" content=\"0; url=/c\"></noscript>", "", 0},
      // A refresh without URL= is skipped; the next one still counts.
      {"<meta http-equiv=\"refresh\" content=\"30\"><meta http-equiv=\"content-type\" "
       "content=\"text/html\"><meta http-equiv=\"refresh\" content=\"1; url=/d?a=1&amp;b=2\">",
       "http://h/d?a=1&b=2", 1},
      {"<meta http-equiv=\"refresh\" content=\"30\">", "", 0},
      {"<meta http-equiv=\"refresh\" content=\"0; url=\">", "", 0},
      {"<meta http-equiv=\"refresh\"", "", 0},
      {"", "", 0},
      // Tags the search passes on its way: one without the attribute, other kinds, and an
      // unclosed one at the end, which runs to the end of the page.
      {"<meta name=x><meta http-equiv=\"expires\" content=\"0\"><p>"
       "<meta http-equiv=\"refresh\" content=\"2;url=/e\">",
       "http://h/e", 2},
      {"<meta http-equiv=\"expires\" content=\"0\"><meta http-equiv=\"refresh\" content=\"0;url=/f",
       "http://h/f", 0},
  };
  for (const Case& c : cases) {
    int32_t delay = -7;
    EXPECT_EQ(MyWeb_GetMetaRefresh(c.page, "http://h/a/page.html", delay), c.target) << c.page;
    EXPECT_EQ(delay, c.delay) << c.page;
  }
}
