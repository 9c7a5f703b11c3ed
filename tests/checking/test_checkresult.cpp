/*
 * Table-driven tests of the pure result functions a check run relies on. ClassifyCheck turns a
 * finished check (abort flag, page body, scheme, HTTP code, result code, asked and final address)
 * into an error text, a status text and a retry flag. RedirectedStatus decides whether a final
 * address is a real move and, if so, prefixes the status it is given. CheckProgressText and
 * CheckSummaryText build the status-bar and end-of-run texts. No state is shared between the
 * tests: each case calls one function directly and compares what it returns.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "checking/checkresult.h"

namespace {

// One row of the ClassifyCheck table. The fields are listed in a different order from the call's
// arguments (aborted, body, scheme, http, code, checkUrl, finalUrl), so a new field must be placed
// by name in both. The last three fields are the expected Error, Status and Retry of the verdict.
struct VerdictCase {
  const char* name;
  bool aborted;
  // In the table, code 1 carries the HTTP status in http; every other code is paired with http 0
  // and is judged by its code alone.
  int32_t code;
  int32_t http;
  const char* scheme;
  std::string body;
  const char* checkUrl;
  const char* finalUrl;
  const char* error;
  std::string status;
  bool retry;
};

// Well over ten characters and with a harmless title, so with code 0 and scheme https it yields
// plain "OK" and no retry.
const std::string kPage = "<html><head><title>Welcome</title></head><body>hello</body></html>";
// Wraps a title in a body long enough to pass the short-body test, so only the title decides the
// verdict.
std::string Titled(const std::string& title) {
  return "<html><head><title>" + title + "</title></head><body>some page text</body></html>";
}

TEST(ClassifyCheck, TableOfOutcomes) {
  // The refresh pages are judged against u's folder /dir/. A meta refresh to another host or
  // folder is "HTML-Redirection". One inside NOFRAMES is ignored. A target inside /dir/, whether
  // relative like next.html or quoted like '/dir/b.html', is still "OK".
  const std::string refreshOther =
      "<html><head><meta http-equiv=\"refresh\" content=\"0; url=http://other.example/x\">"
      "</head><body>moved away</body></html>";
  const std::string refreshInNoframes =
      "<html><noframes><meta http-equiv=\"refresh\" content=\"0; url=http://other.example/\">"
      "</noframes><body>framed page body</body></html>";
  const std::string refreshSameFolder =
      "<html><meta http-equiv=\"refresh\" content=\"0; url=next.html\"><body>same folder</body>";
  const std::string refreshOtherFolder =
      "<html><meta http-equiv=\"refresh\" content=\"0; url=/other/next.html\"><body>x</body>";
  const std::string refreshQuotedSameFolder =
      "<html><meta http-equiv=\"refresh\" content=\"0; url='/dir/b.html'\"><body>x</body>";
  // The asked address; its folder /dir/ is what the refresh cases are measured against.
  const char* u = "http://site.example/dir/page.html";
  // Body length counts characters, not bytes: nine two-byte characters (18 bytes) fail as "error
  // open URL" with a retry, just as "123456789" does. Ten characters pass. An abort beats every
  // other outcome and is never retried.
  const std::vector<VerdictCase> cases = {
      {"plain 200", false, 0, 0, "https", kPage, u, "", "", "OK", false},
      {"title 404 Not Found", false, 0, 0, "https", Titled("404 Not Found"), u, "", "",
       "file not found (document title)", false},
      {"title Error: 404", false, 0, 0, "https", Titled("Error: 404"), u, "", "",
       "file not found (document title)", false},
      {"title matches 403 and 404", false, 0, 0, "https", Titled("403 Forbidden - 404"), u, "",
       "", "access forbidden (document title), file not found (document title)", false},
      // A code counts only where no digit of the title stands right before it.
      {"title ends in 01404", false, 0, 0, "https", Titled("Page 01404"), u, "", "", "OK", false},
      {"title ends in 00404", false, 0, 0, "https", Titled("Page 00404"), u, "", "", "OK", false},
      {"title 1403 Forbidden", false, 0, 0, "https", Titled("Room 1403 Forbidden"), u, "", "",
       "OK", false},
      {"title HTTP/1.1 404", false, 0, 0, "https", Titled("HTTP/1.1 404"), u, "", "",
       "file not found (document title)", false},
      {"title 2 403 Forbidden", false, 0, 0, "https", Titled("Stage 2 403 Forbidden"), u, "", "",
       "access forbidden (document title)", false},
      {"a later title without the digit", false, 0, 0, "https",
       Titled("Page 01404") + Titled("Error 404"), u, "", "", "file not found (document title)",
       false},
      {"title 400", false, 0, 0, "https", Titled("Bad Request"), u, "", "",
       "bad request (document title)", false},
      {"title 401", false, 0, 0, "https", Titled("HTTP 401"), u, "", "",
       "authentication failure (document title)", false},
      {"final page named 404.html", false, 0, 0, "https", kPage, u,
       "http://site.example/x/404.html", "", "file not found (file name / 404.html)", false},
      {"final folder is no segment", false, 0, 0, "https", kPage, u,
       "http://site.example/404.x/", "", "OK", false},
      {"refresh to another host", false, 0, 0, "https", refreshOther, u, "", "",
       "HTML-Redirection", false},
      {"refresh inside NOFRAMES", false, 0, 0, "https", refreshInNoframes, u, "", "", "OK",
       false},
      {"refresh within the folder", false, 0, 0, "https", refreshSameFolder, u, "", "", "OK",
       false},
      {"refresh into another folder", false, 0, 0, "https", refreshOtherFolder, u, "", "",
       "HTML-Redirection", false},
      {"quoted refresh within the folder", false, 0, 0, "https", refreshQuotedSameFolder, u, "",
       "", "OK", false},
      {"9-character body", false, 0, 0, "https", "123456789", u, "", "", "error open URL", true},
      {"10-character body", false, 0, 0, "https", "1234567890", u, "", "", "OK", false},
      {"9 characters in 18 bytes", false, 0, 0, "https", "\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4"
       "\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4", u, "", "", "error open URL", true},
      {"success of another scheme", false, 0, 0, "ftp", kPage, u, "", "", "error", false},
      {"bad address", false, 100, 0, "", "", u, "", "", "error in URL", false},
      {"excluded", false, 112, 0, "", "", u, "", "", "excluded", false},
      {"not checked", false, 109, 0, "", "", u, "", "", "not checked", false},
      {"file missing", false, 110, 0, "", "", u, "", "404", "file not found", true},
      {"file found", false, 111, 0, "", "", u, "", "", "OK", true},
      {"given up", false, 107, 0, "", "", u, "", "", "error", true},
      {"302 not followed", false, 1, 302, "https", kPage, u, "", "", "timeout", true},
      {"400", false, 1, 400, "https", "", u, "", "400", "bad request", true},
      {"401", false, 1, 401, "https", "", u, "", "401", "authentication failure", true},
      {"403", false, 1, 403, "https", "", u, "", "403", "access forbidden", true},
      {"404", false, 1, 404, "https", kPage, u, "", "404", "file not found", true},
      {"500", false, 1, 500, "https", kPage, u, "", "500", "error", true},
      {"no answer at all", false, 1, 0, "https", "", u, "", "0", "error", true},
      {"abort beats a good page", true, 0, 0, "https", kPage, u, "", "", "abort", false},
      {"abort beats a 404", true, 1, 404, "https", "", u, "", "", "abort", false},
      {"abort beats a local file", true, 111, 0, "", "", u, "", "", "abort", false},
  };
  // SCOPED_TRACE prints the case name with any failed expectation, so one table can hold every
  // outcome.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TCheckVerdict v =
        ClassifyCheck(c.aborted, c.body, c.scheme, c.http, c.code, c.checkUrl, c.finalUrl);
    EXPECT_EQ(v.Error, c.error);
    EXPECT_EQ(v.Status, c.status);
    EXPECT_EQ(v.Retry, c.retry);
  }
}

TEST(RedirectedStatus, PrefixOnlyForARealMove) {
  struct Case {
    const char* url;
    const char* finalUrl;
    const char* want;
  } cases[] = {
      {"http://a.example/x", "", "OK"},
      {"http://a.example/x", "http://www.A.example/X/", "OK"},
      {"https://www.a.example/", "https://a.example", "OK"},
      {"http://a.example/x", "http://a.example/y", "redirected, OK"},
      {"http://a.example/x", "https://a.example/x", "redirected, OK"},
      // The browser engine's own form of the address asked for is no move.
      {"http://a.example/bot/plain#x", "http://a.example/bot/plain", "OK"},
      {"http://a.example/bot/\xC3\xB6", "http://a.example/bot/%C3%B6", "OK"},
      {"http://a.example/p?q=%c3%b6&r=%7E", "http://a.example/p?q=%C3%B6&r=~", "OK"},
      {"http://a.example/a b", "http://a.example/a%20b", "OK"},
      {"http://b\xC3\xBC""cher.example/x", "http://xn--bcher-kva.example/x", "OK"},
      // An escaped delimiter is another address, and so is another page with the fragment.
      {"http://a.example/a%2Fb", "http://a.example/a/b", "redirected, OK"},
      {"http://a.example/x#y", "http://a.example/y", "redirected, OK"},
      {"http://a.example/%C3%B6", "http://a.example/%C3%B7", "redirected, OK"},
      // An empty or default port, or leading zeros, write the same address otherwise.
      {"http://127.0.0.1:/ok", "http://127.0.0.1/ok", "OK"},
      {"HTTP://A.Example:80/x", "http://a.example/x", "OK"},
      {"https://a.example:0443/x", "https://a.example/x", "OK"},
      {"http://alice:pw@a.example:/x", "http://alice:pw@a.example/x", "OK"},
      {"http://a.example:028555/x", "http://a.example:28555/x", "OK"},
      {"http://[::1]:80/x", "http://[::1]/x", "OK"},
      {"http://a.example:8080/x", "http://a.example/x", "redirected, OK"},
      {"http://a.example:443/x", "http://a.example/x", "redirected, OK"},
      {"http://[::1]/x", "http://[::1]:8080/x", "redirected, OK"},
      // Hosts and paths as a browser writes them are the same address.
      {"http://[0:0:0:0:0:0:0:1]:8080/404", "http://[::1]:8080/404", "OK"},
      {"http://[2001:DB8:0:0:1:0:0:1]/x", "http://[2001:db8::1:0:0:1]/x", "OK"},
      {"http://[::ffff:127.0.0.1]/x", "http://[::ffff:7f00:1]/x", "OK"},
      {"http://127.000.000.001:8080/404", "http://127.0.0.1:8080/404", "OK"},
      {"http://2130706433:8080/404", "http://127.0.0.1:8080/404", "OK"},
      {"http://0x7F.1/x", "http://127.0.0.1/x", "OK"},
      {"http://017700000001/x", "http://127.0.0.1/x", "OK"},
      {"http://127.0.0.1.:8080/ok", "http://127.0.0.1:8080/ok", "OK"},
      {"http://a.example./x", "http://a.example/x", "OK"},
      {"http://a.example/a/../404", "http://a.example/404", "OK"},
      {"http://a.example/a/./b/%2E%2E/c", "http://a.example/a/c", "OK"},
      {"http://a.example/a/..?q=1", "http://a.example/?q=1", "OK"},
      {"http://a.example?q=1", "http://a.example/?q=1", "OK"},
      // Other hosts and paths stay other addresses.
      {"http://127.0.0.2/x", "http://127.0.0.1/x", "redirected, OK"},
      {"http://[::2]/x", "http://[::1]/x", "redirected, OK"},
      {"http://1.256.0.0.0/x", "http://1.0.0.0/x", "redirected, OK"},
      {"http://a.example/a/b", "http://a.example/b", "redirected, OK"},
      {"http://a.example/x?p=/a/../b", "http://a.example/x?p=/b", "redirected, OK"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.url) + " -> " + c.finalUrl);
    // "OK" is the status handed in, so each expectation is either that text unchanged or that text
    // with the prefix added.
    EXPECT_EQ(RedirectedStatus(c.url, c.finalUrl, "OK"), c.want);
  }
}

// The shown count never exceeds the total. With 8 done and 2 running out of 10, or 9 done and 5
// running, it reads 10/10. With 10 done of 11 and none running it stays at 10/11. A total of zero
// still prints "0/0".
TEST(CheckProgressText, ShownCountIsCapped) {
  struct Case {
    int32_t done, running, total;
    const char* want;
  } cases[] = {
      {0, 3, 3, "Check: 3/3"},     {0, 4, 10, "Check: 4/10"}, {0, 5, 10, "Check: 6/10"},
      {2, 6, 10, "Check: 8/10"},   {8, 2, 10, "Check: 10/10"}, {9, 5, 10, "Check: 10/10"},
      {10, 0, 11, "Check: 10/11"}, {0, 0, 0, "Check: 0/0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CheckProgressText(c.done, c.running, c.total), c.want)
        << c.done << " " << c.running << " " << c.total;
  }
}

// The two lines are joined by CRLF, and the error line is wrapped in <b> only when the error count
// is above zero.
TEST(CheckSummaryText, BoldOnlyWithErrors) {
  EXPECT_EQ(CheckSummaryText(0, 0), "0 warnings found\r\n0 errors found");
  EXPECT_EQ(CheckSummaryText(2, 3), "2 warnings found\r\n<b>3 errors found</b>");
}

}  // namespace
