// The HTTP client against the loopback servers: request bytes per header
// profile, bodies, redirects, cookies, credentials, certificates, deadlines
// and cancelling.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <thread>

#include "foundation/myuihooks.h"
#include "tests/support/httpserver.h"
#include "tests/support/testsupport.h"
#include "web/mybrotlientry.h"
#include "web/mywininet.h"

using namespace testsupport;

namespace {

struct LogLines {
  std::vector<std::pair<int32_t, std::string>> lines;
  void Attach(TMyWinInet& w) {
    w.OnLog = [this](TMyWinInet*, int32_t level, const std::string& text) {
      lines.emplace_back(level, text);
    };
  }
  int Count(const std::string& text) const {
    return static_cast<int>(
        std::count_if(lines.begin(), lines.end(), [&](const auto& l) { return l.second == text; }));
  }
  bool Has(const std::string& text, int32_t level) const {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const auto& l) { return l.second == text && l.first == level; });
  }
  std::string All() const {
    std::string s;
    for (const auto& [level, text] : lines) s += std::to_string(level) + " " + text + "\n";
    return s;
  }
};

// The log of a request answered by a move whose one header is given; the
// request is stopped once the move is read, so nothing is asked twice.
LogLines LogOfAMove(HttpServer& s, const std::string& header, const std::string& value) {
  s.Route("/move", [&](const HttpRequest&, HttpResponse& r) {
    r.status = 302;
    r.AddHeader(header, value);
  });
  TMyWinInet w;
  LogLines log;
  bool moved = false;
  w.OnAbortQuery = [&](TMyWinInet*, bool& abort) { abort = moved; };
  w.OnLog = [&](TMyWinInet*, int32_t level, const std::string& text) {
    log.lines.emplace_back(level, text);
    moved = moved || text.rfind("Relocation: ", 0) == 0;
  };
  w.Url = s.Url("/move");
  w.Get();
  return log;
}

std::string HostLine(const HttpServer& s) {
  return "Host: 127.0.0.1:" + std::to_string(s.Port()) + "\r\n";
}

// A page behind a login: 401 without one, else the credentials it was sent.
void AskForALogin(HttpServer& s, const std::string& path) {
  s.Route(path, [](const HttpRequest& q, HttpResponse& r) {
    if (q.Header("Authorization").empty()) {
      r.status = 401;
      r.AddHeader("WWW-Authenticate", "Basic realm=\"s\"");
      return;
    }
    r.body = q.Header("Authorization");
  });
}

}  // namespace

TEST(WinInet, EachHeaderProfileSendsExactlyItsLines) {
  HttpServer s;
  s.Fallback([](const HttpRequest&, HttpResponse& r) { r.body = "ok"; });
  const std::string browser =
      "upgrade-insecure-requests: 1\r\ndnt: 1\r\nuser-agent: " + std::string(kMyDefaultUserAgent) +
      "\r\ncache-control: max-age=0\r\naccept: "
      "text/html,application/xhtml+xml,application/xml;q=0.9,image/webp,image/apng,*/"
      "*;q=0.8,application/signed-exchange;v=b3;q=0.9\r\nsec-fetch-site: none\r\n"
      "sec-fetch-mode: navigate\r\nsec-fetch-user: ?1\r\nsec-fetch-dest: document\r\n"
      "accept-encoding: gzip, deflate, br\r\n";
  const std::string legacyAccept =
      "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*\r\nPragma: no-cache\r\n";
  struct Case {
    const char* name;
    std::string agent;
    bool minimal;
    std::string language;
    std::string lines;
  } cases[] = {
      {"browser", kMyDefaultUserAgent, false, "", browser + "accept-language: en-US,en;q=0.9\r\n"},
      {"browser en", kMyDefaultUserAgent, false, "en", browser + "accept-language: en\r\n"},
      {"legacy", kMyLegacyUserAgent, false, "en",
       legacyAccept + "User-Agent: " + kMyLegacyUserAgent + "\r\nAccept-Language: en\r\n"},
      {"legacy no language", kMyLegacyUserAgent, false, "",
       legacyAccept + "User-Agent: " + kMyLegacyUserAgent + "\r\n"},
      {"VADIDOV", "VADIDOV", false, "en",
       legacyAccept + "User-Agent: " + kMyDefaultUserAgent + "\r\nAccept-Language: en\r\n"},
      {"minimal empty agent", "", true, "en",
       std::string("user-agent: ") + kMyLegacyUserAgent + "\r\n"},
      {"minimal", "Bot/2", true, "", "user-agent: Bot/2\r\n"},
  };
  for (const Case& c : cases) {
    s.ClearRequests();
    TMyWinInet w;
    w.Url = s.Url("/dir/a b/caf\xC3\xA9.html?q=1 2#frag");
    w.UserAgent = c.agent;
    w.MinimalHeaders = c.minimal;
    w.AcceptLanguage = c.language;
    w.PostData = "ignored by GET";
    ASSERT_TRUE(w.Get()) << c.name;
    ASSERT_EQ(s.RequestCount(), 1u) << c.name;
    const HttpRequest req = s.Requests()[0];
    EXPECT_EQ(req.head,
              "GET /dir/a%20b/caf%C3%A9.html?q=1%202 HTTP/1.1\r\n" + HostLine(s) + c.lines + "\r\n")
        << c.name;
    EXPECT_TRUE(req.body.empty());
    EXPECT_EQ(w.Body, "ok");
    EXPECT_EQ(w.StatusCode, 200);
    EXPECT_EQ(w.ResultState, 0);
  }
}

TEST(WinInet, RefererExtraHeadersCookiesAndBodiesInOrder) {
  HttpServer s;
  s.Fallback([](const HttpRequest& q, HttpResponse& r) { r.body = q.method + ":" + q.body; });
  struct Case {
    int32_t kind;
    std::string verb;
    std::string data;
    std::string type;
    std::string wantType;  // empty: no Content-Type at all
  } cases[] = {{1, "POST", "a=1&b=2", "", "application/x-www-form-urlencoded"},
               {2, "PUT", "put", "text/plain", "text/plain"},
               {4, "PATCH", "bin", "", "application/binary"},
               {1, "POST", "", "", ""}};
  for (const Case& c : cases) {
    s.ClearRequests();
    TMyWinInet w;
    w.Url = s.Url("/form");
    w.Referer = "http://127.0.0.1/from\r\nX-Injected: 1";
    w.ExtraHeaders.Add("X-One: 1");
    w.ExtraHeaders.Add("X-Two: 2");
    w.MinimalHeaders = true;
    w.UserAgent = "T";
    w.Cookies = "sid=42; Path=/";
    w.CustomVerb = c.verb;
    w.PostData = c.data;
    w.ContentType = c.type;
    EXPECT_TRUE(w.Request(c.kind)) << c.verb;
    EXPECT_EQ(w.Body, c.verb + ":" + c.data);
    const HttpRequest req = s.Requests().at(0);
    std::string expect = c.verb + " /form HTTP/1.1\r\n" + HostLine(s) +
                         "Referer: http://127.0.0.1/from  X-Injected: 1\r\nX-One: 1\r\n"
                         "X-Two: 2\r\nuser-agent: T\r\nCookie: sid=42\r\n";
    if (!c.wantType.empty()) {
      EXPECT_EQ(req.Header("Content-Type"), c.wantType) << c.verb;
      EXPECT_EQ(req.Header("Content-Length"), std::to_string(c.data.size()));
    }
    EXPECT_TRUE(req.head.starts_with(expect)) << req.head;
    EXPECT_FALSE(req.HasHeader("X-Injected"));
    EXPECT_FALSE(req.HasHeader("Expect"));
  }
}

TEST(WinInet, CustomVerbHeadWaitsForNoBody) {
  HttpServer s;
  s.Route("/h", [](const HttpRequest&, HttpResponse& r) { r.body = std::string(5000, 'h'); });
  TMyWinInet w;
  w.TimeoutSec = 10;  // a client waiting for the announced body would end here, in state 6
  w.CustomVerb = "HEAD";
  w.Url = s.Url("/h");
  EXPECT_TRUE(w.Request(4));
  EXPECT_EQ(w.ResultState, 0);
  EXPECT_EQ(w.StatusCode, 200);
  EXPECT_EQ(w.ContentLength, 5000);
  EXPECT_TRUE(w.Body.empty());
  ASSERT_EQ(s.RequestCount(), 1u);
  EXPECT_EQ(s.Requests()[0].method, "HEAD");
}

TEST(WinInet, DecodesEachContentEncoding) {
  HttpServer s;
  std::string page = "<html><body>";
  for (int i = 0; i < 3000; ++i) page += "line " + std::to_string(i) + " caf\xC3\xA9<br>\n";
  page += "</body></html>";
  struct Case {
    const char* encoding;
    std::string wire;
    std::string body;
    const char* log;
  } cases[] = {
      {"gzip", GzipEncode(page), page, "QRT> Decode page from GZIP format"},
      {"GZIP", GzipEncode(page), page, "QRT> Decode page from GZIP format"},
      {" deflate ", ZlibEncode(page), page, "QRT> Decode page (DEFLATE format)"},
      {"deflate", RawDeflateEncode(page), page, "QRT> Decode page (DEFLATE format)"},
      {"br", BrotliEncode(page), page, "QRT> Decode page from Brotli format"},
      {"zstd", "\x28\xB5\x2F\xFD raw", "\x28\xB5\x2F\xFD raw", nullptr},
      {"gzip", "not gzip at all", "not gzip at all", "QRT> Could not decode GZIP: "},
  };
  for (const Case& c : cases) {
    s.Route("/e", [&](const HttpRequest&, HttpResponse& r) {
      r.AddHeader("Content-Encoding", c.encoding);
      r.body = c.wire;
      r.chunked = true;
      r.piece = 1500;
    });
    TMyWinInet w;
    LogLines log;
    log.Attach(w);
    w.Url = s.Url("/e");
    ASSERT_TRUE(w.Get()) << c.encoding;
    EXPECT_EQ(w.Body, c.body) << c.encoding;
    EXPECT_EQ(w.BytesRead, static_cast<int64_t>(c.wire.size()));
    EXPECT_EQ(log.Count("cmd> Read file, total len=" + std::to_string(c.wire.size())), 1);
    if (c.log) {
      std::string want = c.log;
      if (want.ends_with(": ")) want += w.Url;
      EXPECT_EQ(log.Count(want), 1) << c.encoding << "\n" << log.All();
    }
  }
}

TEST(WinInet, OneRequestLogsItsStepsInOrder) {
  HttpServer s;
  s.Route("/p", [](const HttpRequest&, HttpResponse& r) {
    r.AddHeader("Content-Type", "text/html");
    r.body = std::string(2500, 'x');
  });
  TMyWinInet w;
  LogLines log;
  log.Attach(w);
  std::vector<std::pair<int32_t, int64_t>> progress;
  std::vector<size_t> chunks;
  w.OnProgress = [&](TMyWinInet*, int32_t percent, int64_t bytes) {
    progress.emplace_back(percent, bytes);
  };
  w.OnData = [&](TMyWinInet*, std::string& chunk) { chunks.push_back(chunk.size()); };
  w.Url = s.Url("/p");
  ASSERT_TRUE(w.Get());
  std::vector<std::string> texts;
  for (const auto& l : log.lines) texts.push_back(l.second);
  const std::vector<std::string> head = {"cmd> Open (InternetOpen)",
                                         "cmd> Open done",
                                         "cmd> Connect (InternetConnect) - " + w.Url,
                                         "cmd> Connect done",
                                         "cmd> Open request (HttpOpenRequest)",
                                         "cmd> Open request done",
                                         "cmd> Set additional headers",
                                         "cmd> Send GET request (HttpSendRequest)",
                                         "cmd> Send request done",
                                         "hdr> HTTP/1.1 200 OK"};
  ASSERT_GE(texts.size(), head.size());
  EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.begin() + head.size()), head);
  const std::vector<std::string> tail = {"Statuscode: 200",
                                         "QRT> done (InternetQueryDataAvailable / BytesToRead = 0)",
                                         "cmd> Read file, total len=2500", "cmd> Close"};
  EXPECT_EQ(std::vector<std::string>(texts.end() - tail.size(), texts.end()), tail);
  EXPECT_EQ(log.Count("hdr> Content-Type: text/html"), 1);
  EXPECT_EQ(log.Count("hdr> GET /p HTTP/1.1"), 1);  // the request headers follow the answer's
  EXPECT_TRUE(w.Headers.starts_with("HTTP/1.1 200 OK\r\n"));
  EXPECT_NE(w.Headers.find("\r\nGET /p HTTP/1.1\r\n"), std::string::npos);
  EXPECT_EQ(w.ContentLength, 2500);
  EXPECT_EQ(chunks, (std::vector<size_t>{1024, 1024, 452}));
  ASSERT_EQ(progress.size(), 5u);
  EXPECT_EQ(progress.front(), std::make_pair(0, int64_t{0}));
  EXPECT_EQ(progress[1], std::make_pair(40, int64_t{1024}));
  EXPECT_EQ(progress.back(), std::make_pair(100, int64_t{2500}));
}

TEST(WinInet, HeaderScanFillsTheFieldsAndTheLogText) {
  TMyWinInet w;
  w.Url = "http://h/a/page";
  std::string log;
  // Names in any case, lines ending in CR LF, LF or CR, a line without a colon.
  w.ReadResponseHeaders(
      "HTTP/1.1 302 Found\r\nSET-COOKIE: a=1; Path=/\nlocation:  ../x \rContent-Length: 12\r\n"
      "CONTENT-ENCODING: GZip\r\nno colon\r\n\r\n",
      "GET /a/page HTTP/1.1\r\nHost: h\r\n\r\n", log);
  EXPECT_EQ(log,
            "hdr> HTTP/1.1 302 Found\r\nhdr> SET-COOKIE: a=1; Path=/\r\ncookie> a=1; Path=/\r\n"
            "hdr> location:  ../x \r\nhdr> Content-Length: 12\r\nhdr> CONTENT-ENCODING: GZip\r\n"
            "hdr> no colon\r\nhdr> GET /a/page HTTP/1.1\r\nhdr> Host: h\r\n"
            "Relocation: http://h/x\r\nStatuscode: 302");
  EXPECT_EQ(
      w.Headers,
      "HTTP/1.1 302 Found\r\nSET-COOKIE: a=1; Path=/\nlocation:  ../x \rContent-Length: 12\r\n"
      "CONTENT-ENCODING: GZip\r\nno colon\r\nGET /a/page HTTP/1.1\r\nHost: h");
  EXPECT_EQ(w.Cookies, "a=1; Path=/");
  EXPECT_EQ(w.ContentLength, 12);
  EXPECT_EQ(w.ContentEncoding, "GZip");
  EXPECT_EQ(w.Relocation, "http://h/x");
  EXPECT_TRUE(w.Redirected);
  EXPECT_EQ(w.StatusCode, 302);
  // No answer at all: no header lines, and the log text starts with an empty line.
  TMyWinInet none;
  none.ReadResponseHeaders("", "", log);
  EXPECT_EQ(log, "\r\nStatuscode: ");
  EXPECT_EQ(none.StatusCode, 0);
  EXPECT_TRUE(none.Relocation.empty());
}

// Logins and cookies in the request headers are kept and logged masked, each with its
// header name and scheme; the scan's table shows the forms, a request through a
// proxy that asks for both logins shows that the wire still carries the real values.
TEST(WinInet, RequestCredentialsAreMaskedInHeadersAndLog) {
  struct Case {
    std::string line;
    std::string kept;
  } cases[] = {
      {"Authorization: Basic YWxpY2U6czNjcmV0", "Authorization: Basic ***"},
      {"authorization:Bearer  tok.en", "authorization: Bearer ***"},
      {"Proxy-Authorization: Digest username=\"u\", response=\"x\"",
       "Proxy-Authorization: Digest ***"},
      {"Authorization: s3cret", "Authorization: ***"},
      {"Cookie: sid=s3cret; lang=en", "Cookie: ***"},
      {"X-Authorization: visible", "X-Authorization: visible"},
      {"Cookies-Wanted: yes", "Cookies-Wanted: yes"},
  };
  for (const Case& c : cases) {
    TMyWinInet w;
    std::string log;
    w.ReadResponseHeaders("HTTP/1.1 200 OK\r\n\r\n",
                          "GET / HTTP/1.1\r\n" + c.line + "\r\nHost: h\r\n\r\n", log);
    EXPECT_EQ(w.Headers, "HTTP/1.1 200 OK\r\nGET / HTTP/1.1\r\n" + c.kept + "\r\nHost: h")
        << c.line;
    EXPECT_NE(log.find("\r\nhdr> " + c.kept + "\r\n"), std::string::npos) << log;
  }

  HttpServer proxy;
  proxy.Fallback([](const HttpRequest& q, HttpResponse& r) {
    if (q.Header("Proxy-Authorization").empty()) {
      r.status = 407;
      r.AddHeader("Proxy-Authenticate", "Basic realm=\"p\"");
      return;
    }
    if (q.Header("Authorization").empty()) {
      r.status = 401;
      r.AddHeader("WWW-Authenticate", "Basic realm=\"s\"");
      return;
    }
    r.body = q.Header("Proxy-Authorization") + "|" + q.Header("Authorization") + "|" +
             q.Header("Cookie");
  });
  TMyWinInet w;
  std::string logged;
  w.OnLog = [&](TMyWinInet*, int32_t, const std::string& text) { logged += text + "\n"; };
  w.UsePreconfigProxy = false;
  w.ProxyHost = "127.0.0.1";
  w.ProxyPort = std::to_string(proxy.Port());
  w.ProxyUser = "pu";
  w.ProxyPassword = "pp";
  w.User = "alice";
  w.Password = "s3cret";
  w.Cookies = "sid=k3y";
  w.Url = "http://127.0.0.1:9/page";  // never contacted: the proxy answers
  ASSERT_TRUE(w.Get()) << logged;
  EXPECT_EQ(w.Body, "Basic cHU6cHA=|Basic YWxpY2U6czNjcmV0|sid=k3y");
  for (const std::string secret : {"cHU6cHA=", "YWxpY2U6czNjcmV0", "k3y"}) {
    EXPECT_EQ(w.Headers.find(secret), std::string::npos) << secret << "\n" << w.Headers;
    EXPECT_EQ(logged.find(secret), std::string::npos) << secret;
  }
  for (const std::string masked :
       {"Proxy-Authorization: Basic ***", "Authorization: Basic ***", "Cookie: ***"}) {
    EXPECT_NE(w.Headers.find("\r\n" + masked), std::string::npos) << masked;
    EXPECT_NE(logged.find("hdr> " + masked + "\n"), std::string::npos) << masked;
  }
}

// A login in the address is as secret as the header it becomes.
TEST(WinInet, AddressPasswordIsMaskedInTheLog) {
  HttpServer s;
  const std::string login = "http://alice:S3cretPass@127.0.0.1:" + std::to_string(s.Port());
  AskForALogin(s, "/auth");
  TMyWinInet w;
  std::string logged;
  w.OnLog = [&](TMyWinInet*, int32_t, const std::string& text) { logged += text + "\n"; };
  w.Url = login + "/auth";
  ASSERT_TRUE(w.Get()) << logged;
  EXPECT_EQ(w.Body, "Basic YWxpY2U6UzNjcmV0UGFzcw==");  // the wire still carries it
  EXPECT_EQ(logged.find("S3cretPass"), std::string::npos) << logged;
  const std::string masked = "http://alice:***@127.0.0.1:" + std::to_string(s.Port());
  EXPECT_NE(logged.find("cmd> Connect (InternetConnect) - " + masked + "/auth\n"),
            std::string::npos)
      << logged;
  EXPECT_NE(logged.find("hdr> Authorization: Basic ***\n"), std::string::npos) << logged;

  // The split ends the user part at the first "@": the rest of such a password
  // lands in the host. It is hidden all the same, and nothing is asked for.
  s.ClearRequests();
  logged.clear();
  TMyWinInet at;
  at.OnLog = [&](TMyWinInet*, int32_t, const std::string& text) { logged += text + "\n"; };
  at.Url = "http://alice:p@ss@127.0.0.1:" + std::to_string(s.Port()) + "/auth";
  EXPECT_FALSE(at.Get());
  EXPECT_TRUE(at.HandleFailed);
  EXPECT_EQ(s.RequestCount(), 0u);
  EXPECT_EQ(logged.find("ss@"), std::string::npos) << logged;
  EXPECT_NE(logged.find("cmd> Connect (InternetConnect) - " + masked + "/auth\n"),
            std::string::npos)
      << logged;
}

// A server may name a login in its Location: no log line shows its password,
// while the next request still sends it.
TEST(WinInet, LoginOfALocationIsMaskedInEveryLine) {
  HttpServer s;
  const std::string next = "http://bob:ServerPw1@127.0.0.1:" + std::to_string(s.Port()) + "/next";
  s.Route("/move", [&](const HttpRequest&, HttpResponse& r) {
    r.status = 302;
    r.AddHeader("Location", next);
  });
  AskForALogin(s, "/next");
  TMyWinInet w;
  LogLines log;
  log.Attach(w);
  w.Url = s.Url("/move");
  ASSERT_TRUE(w.Get()) << log.All();
  EXPECT_EQ(w.Body, "Basic Ym9iOlNlcnZlclB3MQ==");
  EXPECT_EQ(log.All().find("ServerPw1"), std::string::npos) << log.All();
  const std::string masked = "http://bob:***@127.0.0.1:" + std::to_string(s.Port()) + "/next";
  for (const std::string& line : {"hdr> Location: " + masked, "Relocation: " + masked,
                                  "cmd> Connect (InternetConnect) - " + masked}) {
    EXPECT_EQ(log.Count(line), 1) << line << "\n" << log.All();
  }
}

// However a server writes a login, no line shows its password: one holding "@"
// before a "/" or "#", a quote, a backslash form, a value in url(...). Each
// chain ends before its second request, whose address would leave this machine.
TEST(WinInet, LoginsOfEveryAnswerFormAreMaskedInEveryLine) {
  HttpServer s;
  const std::string port = std::to_string(s.Port());
  struct Case {
    const char* header;
    std::string value;
    const char* secret;  // a piece of the password
    std::string shown;   // the header's own line
  } cases[] = {
      {"Location", "http://bob:p@ss/w0rd9@127.0.0.1:" + port + "/next", "w0rd9",
       "hdr> Location: http://bob:***@127.0.0.1:" + port + "/next"},
      {"Location", "http://bob:p@ss#w0rd9@127.0.0.1:" + port + "/next", "w0rd9",
       "hdr> Location: http://bob:***@127.0.0.1:" + port + "/next"},
      {"Location", "http://bob:it's9Pw@127.0.0.1:" + port + "/next", "s9Pw",
       "hdr> Location: http://bob:***@127.0.0.1:" + port + "/next"},
      {"Location", "http://bob:it\"s 9<Pw@127.0.0.1:" + port + "/next", "9<Pw",
       "hdr> Location: http://bob:***@127.0.0.1:" + port + "/next"},
      {"Location", "http:\\\\bob:bs9Pw@127.0.0.1:" + port + "\\next", "bs9Pw",
       "hdr> Location: http:\\\\bob:***@127.0.0.1:" + port + "\\next"},
      {"Location", "http:\\/bob:bs9Pw@127.0.0.1:" + port + "/next", "bs9Pw",
       "hdr> Location: http:\\/bob:***@127.0.0.1:" + port + "/next"},
      {"Refresh", "0; url='http://bob:it's9Pw@127.0.0.1:" + port + "/next'", "s9Pw",
       "hdr> Refresh: 0; url='http://bob:***@127.0.0.1:" + port + "/next'"},
      {"X-Style", "background: url(//bob:css9Pw@127.0.0.1:" + port + "/x)", "css9Pw",
       "hdr> X-Style: background: url(//bob:***@127.0.0.1:" + port + "/x)"},
      // A "/", "?", "#" or "\" in the password, and then a quote or a blank.
      {"Location", "http://bob:Zq/Jx'Vk@127.0.0.1:" + port + "/ok", "Jx'Vk",
       "hdr> Location: http://bob:***@127.0.0.1:" + port + "/ok"},
      {"Location", "http://bob:Zq#Jx\"Vk@127.0.0.1:" + port + "/ok", "Jx\"Vk",
       "hdr> Location: http://bob:***@127.0.0.1:" + port + "/ok"},
      {"Location", "http://bob:Zq?Jx Vk@127.0.0.1:" + port + "/ok", "Jx Vk",
       "hdr> Location: http://bob:***@127.0.0.1:" + port + "/ok"},
      {"X-Json", "{\"u\":\"http://bob:Zq\\\"Jx@127.0.0.1:" + port + "/ok\"}", "Jx@",
       "hdr> X-Json: {\"u\":\"http://bob:***@127.0.0.1:" + port + "/ok\"}"},
      {"Content-Location", "'http://bob:Zq\\'Jx@127.0.0.1:" + port + "/x'", "Jx@",
       "hdr> Content-Location: 'http://bob:***@127.0.0.1:" + port + "/x'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    s.ClearRequests();
    const LogLines log = LogOfAMove(s, c.header, c.value);
    EXPECT_EQ(s.RequestCount(), 1u);
    EXPECT_EQ(log.All().find(c.secret), std::string::npos) << log.All();
    EXPECT_EQ(log.Count(c.shown), 1) << log.All();
  }
}

// Passwords made of the characters that end an authority, then a quote or a
// blank, in every kind of header that names an address: no line of the log
// shows a piece of them.
TEST(WinInet, PasswordsOfEveryShapeAreMaskedInEveryHeaderLine) {
  HttpServer s;
  const std::string port = std::to_string(s.Port());
  struct Shape {
    const char* header;
    const char* before;
    const char* after;
  } shapes[] = {
      {"Location", "", ""},           {"Location", "'", "'"},
      {"Content-Location", "'", "'"}, {"Content-Location", "\"", "\""},
      {"Refresh", "0; url=", ""},     {"Link", "<", ">; rel=next"},
      {"X-Json", "{\"u\":\"", "\"}"},
  };
  for (const Shape& shape : shapes)
    for (const char* scheme : {"http://", "//", "HTTP:/"})
      for (const char* split : {"/", "?", "#", "\\"})
        for (const char* quote : {"'", "\"", " ", "\\\"", "\\'", "<"}) {
          const std::string value = std::string(shape.before) + scheme + "bob:Zq7" + split + "Jx7" +
                                    quote + "Vk7@127.0.0.1:" + port + "/ok" + shape.after;
          SCOPED_TRACE(std::string(shape.header) + ": " + value);
          const std::string all = LogOfAMove(s, shape.header, value).All();
          EXPECT_NE(all.find("hdr> " + std::string(shape.header) + ": "), std::string::npos) << all;
          for (const char* piece : {"Zq7", "Jx7", "Vk7"})
            EXPECT_EQ(all.find(piece), std::string::npos) << all;
        }
}

// A login is sent as browsers send it: its percent-escapes decoded.
TEST(WinInet, AddressLoginIsSentDecoded) {
  HttpServer s;
  AskForALogin(s, "/auth");
  struct Case {
    const char* login;
    const char* sent;  // Basic credentials of the decoded login
  } cases[] = {
      {"alice:p%40ss", "YWxpY2U6cEBzcw=="},                // alice:p@ss
      {"al%69ce:S3cretPass", "YWxpY2U6UzNjcmV0UGFzcw=="},  // alice:S3cretPass
      {"alice:pw%", "YWxpY2U6cHcl"},                       // a lone "%" stays
      {"alice:p%2540ss", "YWxpY2U6cCU0MHNz"},              // decoded once: alice:p%40ss
  };
  for (const Case& c : cases) {
    TMyWinInet w;
    w.Url = "http://" + std::string(c.login) + "@127.0.0.1:" + std::to_string(s.Port()) + "/auth";
    ASSERT_TRUE(w.Get()) << c.login;
    EXPECT_EQ(w.Body, std::string("Basic ") + c.sent) << c.login;
  }
}

// Addresses that name no place, or would send a login where it does not belong,
// are never asked for: the connection is not opened.
TEST(WinInet, AddressesThatNameNoPlaceAreNeverAsked) {
  HttpServer s;
  s.Fallback([](const HttpRequest&, HttpResponse& r) { r.body = "asked"; });
  const std::string port = std::to_string(s.Port());
  const std::vector<std::string> urls = {
      "http://127.0.0.1:0/ok",
      "http://127.0.0.1:000/ok",
      "https://127.0.0.1:0/ok",
      // The split takes "alice" for the host and the rest of the password for the path.
      "http://alice:pa/ss9Slash@127.0.0.1:" + port + "/auth",
      "http://alice:pa?ss9Slash@127.0.0.1:" + port + "/auth",
      "http://alice:pa#ss9Slash@127.0.0.1:" + port + "/auth",
      // No login carries NUL, CR or LF.
      "http://alice:p%00ss9Slash@127.0.0.1:" + port + "/auth",
      "http://alice%0D%0AX:pw@127.0.0.1:" + port + "/auth",
      // Hosts no browser reads: a blank, "<", a second ":" after the port.
      "http://a b.localhost:" + port + "/ok",
      "http://a%20b.localhost:" + port + "/ok",
      "http://a<b.localhost:" + port + "/ok",
      "http://127.0.0.1:" + port + ":80/ok",
      "http://127.0.0.1:" + port + ":/ok",
      // The same as a browser maps them: fullwidth "<" and "/", the ideographic
      // space, and a Punycode label that decodes to a fullwidth "<".
      "http://\uFF41\uFF1C\uFF42.localhost:" + port + "/ok",
      "http://a\uFF0Fb.localhost:" + port + "/ok",
      "http://a\u3000b.localhost:" + port + "/ok",
      "http://xn--ab-5v3n.localhost:" + port + "/ok",
  };
  for (const std::string& url : urls) {
    // Through a named proxy: whatever host a request went to, the proxy would see it.
    TMyWinInet w;
    LogLines log;
    log.Attach(w);
    w.UsePreconfigProxy = false;
    w.ProxyHost = "127.0.0.1";
    w.ProxyPort = port;
    w.Url = url;
    EXPECT_FALSE(w.Get()) << url;
    EXPECT_TRUE(w.HandleFailed) << url;
    EXPECT_EQ(w.ResultState, 1) << url;
    EXPECT_EQ(log.Count("QRT> exit (hConnect=nil)"), 1) << url << "\n" << log.All();
    EXPECT_EQ(log.All().find("ss9Slash"), std::string::npos) << log.All();
  }
  EXPECT_EQ(s.RequestCount(), 0u);
}

// A Location is judged as the address it names would be: one to a host that
// a browser maps to what no host holds is not followed; one written with
// ideographic full stops is asked under the name a browser gives it.
TEST(WinInet, LocationsNameHostsAsBrowsersMapThem) {
  HttpServer s;
  std::string location;
  s.Route("/from", [&](const HttpRequest&, HttpResponse& r) {
    r.status = 302;
    r.AddHeader("Location", location);
  });
  s.Fallback([](const HttpRequest&, HttpResponse& r) { r.body = "asked"; });
  const std::string port = std::to_string(s.Port());
  for (const std::string& target : {
           "http://\uFF41\uFF1C\uFF42.localhost:" + port + "/to",
           "http://a\uFF0Fb.localhost:" + port + "/to",
           "http://xn--ab-5v3n.localhost:" + port + "/to",
           "http://xn--ab-1u3n.localhost:" + port + "/to",
       }) {
    location = target;
    // Through a named proxy: whatever host a request went to, the proxy would see it.
    TMyWinInet w;
    w.UsePreconfigProxy = false;
    w.ProxyHost = "127.0.0.1";
    w.ProxyPort = port;
    w.Url = s.Url("/from");
    EXPECT_FALSE(w.Get()) << target;
    EXPECT_TRUE(w.HandleFailed) << target;
  }
  for (const HttpRequest& q : s.Requests()) EXPECT_EQ(q.path, "/from") << q.target;
  EXPECT_EQ(s.RequestCount(), 4u);

  for (const char* dot : {"\u3002", "\uFF0E", "\uFF61"}) {
    location = "http://b\u00fccher" + std::string(dot) + "localhost:" + port + "/to";
    TMyWinInet w;
    w.UsePreconfigProxy = false;
    w.ProxyHost = "127.0.0.1";
    w.ProxyPort = port;
    w.Url = s.Url("/from");
    EXPECT_TRUE(w.Get()) << location;
    EXPECT_EQ(w.Body, "asked");
    EXPECT_EQ(w.Url, "http://xn--bcher-kva.localhost:" + port + "/to");
    EXPECT_EQ(s.Requests().back().Header("Host"), "xn--bcher-kva.localhost:" + port);
  }
}

// Fields that belong to one answer or one chain start afresh with the next.
TEST(WinInet, AnswerAndChainStateDoesNotCarryOver) {
  HttpServer s;
  HttpServer other("127.1.0.1");
  s.Route("/r", [](const HttpRequest&, HttpResponse& r) {
    r.status = 302;
    r.AddHeader("Location", "/chunked");
    r.body = "moved";  // announced with Content-Length: 5
  });
  s.Route("/chunked", [](const HttpRequest&, HttpResponse& r) {
    r.body = "no length";
    r.chunked = true;
  });
  for (bool headersOnly : {false, true}) {
    TMyWinInet w;
    w.Url = s.Url("/r");
    ASSERT_TRUE(headersOnly ? w.GetHeaders() : w.Get());
    EXPECT_EQ(w.Url, s.Url("/chunked"));
    EXPECT_EQ(w.ContentLength, 0) << headersOnly;
  }

  // A cookie the first chain learnt came from 127.0.0.1; the caller's own cookie of
  // that name for a second chain belongs to where that chain starts.
  s.Route("/set", SetCookies({"x=1"}));
  other.Route("/echo", EchoCookie());
  TMyWinInet w;
  w.Url = s.Url("/set");
  ASSERT_TRUE(w.Get());
  EXPECT_EQ(w.Cookies, "x=1");
  w.Cookies = "x=2";
  w.Url = other.Url("/echo");
  ASSERT_TRUE(w.Get());
  EXPECT_EQ(w.Body, "x=2");
}

TEST(WinInet, RedirectFormsResolveAgainstTheRequestAddress) {
  HttpServer s;
  std::string location;
  s.Route("/a/b/page", [&](const HttpRequest& q, HttpResponse& r) {
    if (q.target.find('?') != std::string::npos) {
      r.body = "at " + q.target;
      return;
    }
    r.status = 301;
    r.AddHeader("Location", location);
  });
  s.Fallback([](const HttpRequest& q, HttpResponse& r) { r.body = "at " + q.target; });
  const std::string base = s.Url("");
  struct Case {
    std::string location;
    std::string final;  // target the second request asked for
  } cases[] = {{"/new", "/new"},
               {"../up/x", "/a/up/x"},
               {"page2.html", "/a/b/page2.html"},
               {"?lang=en", "/a/b/page?lang=en"},
               {"./c/../d?x=1", "/a/b/d?x=1"},
               {base + "/abs", "/abs"},
               {"//127.0.0.1:" + std::to_string(s.Port()) + "/net", "/net"}};
  for (const Case& c : cases) {
    location = c.location;
    TMyWinInet w;
    w.Url = s.Url("/a/b/page");
    EXPECT_TRUE(w.Get()) << c.location;
    EXPECT_TRUE(w.Redirected);
    EXPECT_EQ(w.Body, "at " + c.final) << c.location;
    EXPECT_EQ(w.Url, base + c.final) << c.location;
    EXPECT_EQ(w.StatusCode, 200);
  }
  // A Location naming the request itself is not followed.
  location = s.Url("/a/b/page");
  TMyWinInet self;
  self.Url = location;
  EXPECT_TRUE(self.Get());
  EXPECT_FALSE(self.Redirected);
  EXPECT_EQ(self.StatusCode, 301);
}

TEST(WinInet, TwentyRedirectsAreFollowedAndTheTwentyFirstEndsInState7) {
  HttpServer s;
  int length = 0;
  s.Fallback([&](const HttpRequest& q, HttpResponse& r) {
    int n = std::stoi(q.path.substr(1));
    if (n < length) {
      r.status = 302;
      r.AddHeader("Location", "/" + std::to_string(n + 1));
      r.body = std::string(1 << 20, 'r');  // must never be read
    } else {
      r.body = "end";
    }
  });
  for (int chain : {20, 21}) {
    length = chain;
    s.ClearRequests();
    TMyWinInet w;
    LogLines log;
    log.Attach(w);
    w.Url = s.Url("/0");
    bool ok = w.Get();
    if (chain == 20) {
      EXPECT_TRUE(ok);
      EXPECT_EQ(w.ResultState, 0);
      EXPECT_EQ(w.Body, "end");
      EXPECT_EQ(s.RequestCount(), 21u);
    } else {
      EXPECT_FALSE(ok);
      EXPECT_EQ(w.ResultState, 7);
      EXPECT_EQ(s.RequestCount(), 21u);
      EXPECT_EQ(w.Url, s.Url("/20"));
      EXPECT_EQ(w.Relocation, s.Url("/21"));
    }
    EXPECT_EQ(log.Count("QRT> done (relocation available)"), 20 + (chain == 21));
    EXPECT_LT(w.BytesRead, 1 << 20);
    EXPECT_TRUE(w.Redirected);
  }
}

TEST(WinInet, RefreshHeaderZeroIsFollowedAndFiveIgnored) {
  HttpServer s;
  std::string refresh;
  s.Route("/start", [&](const HttpRequest&, HttpResponse& r) {
    r.AddHeader("Refresh", refresh);
    r.body = "start page";
  });
  s.Route("/next", [](const HttpRequest&, HttpResponse& r) { r.body = "next page"; });
  struct Case {
    std::string header;
    std::string body;
  } cases[] = {{"0; url=/next", "next page"},
               {"1;URL='/next'", "next page"},
               {"5; url=/next", "start page"},
               {"99999999999; url=/next", "start page"},  // too long for 32 bits: still long
               // The delay text starts with the blank after the colon: no minus sign first.
               {"-5; url=/next", "start page"},
               {"0", "start page"}};
  for (const Case& c : cases) {
    refresh = c.header;
    TMyWinInet w;
    w.Url = s.Url("/start");
    EXPECT_TRUE(w.Get()) << c.header;
    EXPECT_EQ(w.Body, c.body) << c.header;
  }
  // A minus sign right after the colon is a negative delay, which is followed.
  struct Line {
    std::string header;
    std::string relocation;
  } lines[] = {{"Refresh:-5;url=/next", "http://h/next"},
               {"Refresh: -5;url=/next", ""},
               {"Refresh: 0; url=\"/next\"", "http://h/next"}};
  for (const Line& l : lines) {
    TMyWinInet w;
    w.Url = "http://h/start";
    std::string log;
    w.ReadResponseHeaders("HTTP/1.1 200 OK\r\n" + l.header + "\r\n\r\n", "", log);
    EXPECT_EQ(w.Relocation, l.relocation) << l.header;
  }
}

TEST(WinInet, MetaRefreshFollowedOnlyWhenAskedAndNotToItself) {
  HttpServer s;
  s.Route("/m", [&](const HttpRequest&, HttpResponse& r) {
    r.body = "<html><head><meta http-equiv=\"refresh\" content=\"0; URL=/target\"></head></html>";
  });
  s.Route("/self", [&](const HttpRequest&, HttpResponse& r) {
    r.body = "<meta http-equiv=\"Refresh\" content=\"0; URL=http://www.127.0.0.1:" +
             std::to_string(s.Port()) + "/self/\">";
  });
  s.Route("/target", [](const HttpRequest& q, HttpResponse& r) {
    r.body = "target, referer " + q.Header("Referer");
  });
  TMyWinInet off;
  off.Url = s.Url("/m");
  ASSERT_TRUE(off.Get());
  EXPECT_FALSE(off.Redirected);
  TMyWinInet on;
  on.FollowMetaRefreshOn = true;
  on.Url = s.Url("/m");
  ASSERT_TRUE(on.Get());
  EXPECT_TRUE(on.Redirected);
  EXPECT_EQ(on.Body, "target, referer " + s.Url("/m"));
  TMyWinInet login;  // the Referer carries the page, not the login in its address
  login.FollowMetaRefreshOn = true;
  login.Url = "http://user:secret@127.0.0.1:" + std::to_string(s.Port()) + "/m";
  ASSERT_TRUE(login.Get());
  EXPECT_EQ(login.Body, "target, referer " + s.Url("/m"));
  TMyWinInet self;
  self.FollowMetaRefreshOn = true;
  self.Url = s.Url("/self");
  ASSERT_TRUE(self.Get());
  EXPECT_FALSE(self.Redirected);
}

TEST(WinInet, CookiesKeptByNameAndSentOnlyWhereTheyBelong) {
  HttpServer s;
  const std::string other = "http://localhost:" + std::to_string(s.Port());
  s.Route("/set", [&](const HttpRequest&, HttpResponse& r) {
    r.status = 302;
    r.AddHeader("Set-Cookie", "a=1; Path=/");
    r.AddHeader("Set-Cookie", "xb=1");
    r.AddHeader("Set-Cookie", "a=2; Path=/");
    r.AddHeader("Set-Cookie", "b=1");  // its text occurs in xb's line, yet it is its own cookie
    r.AddHeader("Set-Cookie", "wide=1; Domain=evil.invalid");
    r.AddHeader("Location", "/echo");
  });
  s.Route("/echo", [&](const HttpRequest& q, HttpResponse& r) {
    r.status = 302;
    r.AddHeader("Location", other + "/away");
    r.body = q.Header("Cookie");
  });
  s.Route("/away", [](const HttpRequest& q, HttpResponse& r) {
    r.body = "cookie=[" + q.Header("Cookie") + "]";
  });
  TMyWinInet w;
  w.Url = s.Url("/set");
  ASSERT_TRUE(w.Get());
  EXPECT_EQ(w.Cookies, "xb=1\r\na=2; Path=/\r\nb=1\r\nwide=1; Domain=evil.invalid");
  std::vector<HttpRequest> seen = s.Requests();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_FALSE(seen[0].HasHeader("Cookie"));
  // The Domain attribute names a domain the host is not in, so it stays host-only.
  EXPECT_EQ(seen[1].Header("Cookie"), "xb=1; a=2; b=1; wide=1");
  EXPECT_EQ(w.Url, other + "/away");
  EXPECT_EQ(w.Body, "cookie=[]");
}

// A Domain attribute never widens a cookie that an IP address set: 127.0.0.1's
// "Domain=0.1" would otherwise reach 127.1.0.1.
TEST(WinInet, CookieFromAnAddressStaysWithThatAddress) {
  HttpServer s;
  HttpServer other("127.1.0.1");
  s.Route("/set", SetCookies({"ipd=1; Domain=0.1", "own=1"}, 302, other.Url("/echo")));
  other.Route("/echo", [&](const HttpRequest& q, HttpResponse& r) {
    r.status = 302;
    r.AddHeader("Location", s.Url("/back"));
    r.body = q.Header("Cookie");
  });
  s.Route("/back", EchoCookie());
  TMyWinInet w;
  w.Url = s.Url("/set");
  ASSERT_TRUE(w.Get());
  ASSERT_EQ(other.RequestCount(), 1u);
  EXPECT_FALSE(other.Requests()[0].HasHeader("Cookie"));
  EXPECT_EQ(w.Body, "ipd=1; own=1");
}

TEST(WinInet, CredentialsAndSecureCookiesStayWithTheirOrigin) {
  TlsIdentity ca = MakeCaCertificate();
  TempDir dir;
  std::ofstream(dir.File("ca.pem")) << ca.certPem;
  HttpServer tls(MakeServerCertificate(ca));
  HttpServer plain;
  tls.Route("/login", [&](const HttpRequest& q, HttpResponse& r) {
    if (q.Header("Authorization").empty()) {
      r.status = 401;
      r.AddHeader("WWW-Authenticate", "Basic realm=\"x\"");
      return;
    }
    r.status = 302;
    r.AddHeader("Set-Cookie", "token=s3; Secure");
    r.AddHeader("Set-Cookie", "lang=en");
    r.AddHeader("Location", plain.Url("/down"));
  });
  plain.Route("/down", [&](const HttpRequest& q, HttpResponse& r) {
    r.status = 302;
    r.AddHeader("Location", tls.Url("/back"));
    r.body = q.Header("Cookie");
  });
  tls.Route("/back", [](const HttpRequest& q, HttpResponse& r) {
    r.body = "cookie=[" + q.Header("Cookie") + "] auth=[" + q.Header("Authorization") + "]";
  });
  TMyWinInet w;
  w.CaFile = dir.File("ca.pem");
  w.Url = "https://user:pw@127.0.0.1:" + std::to_string(tls.Port()) + "/login";
  ASSERT_TRUE(w.Get());
  std::vector<HttpRequest> down = plain.Requests();
  ASSERT_EQ(down.size(), 1u);
  EXPECT_FALSE(down[0].HasHeader("Authorization"));
  // Same host, other port, plain http: cookies ignore the port, but the Secure one stays.
  EXPECT_EQ(down[0].Header("Cookie"), "lang=en");
  EXPECT_EQ(w.Body, "cookie=[token=s3; lang=en] auth=[]");
  EXPECT_TRUE(w.User.empty());
}

TEST(WinInet, CallerCredentialsGoOnlyToTheOriginTheChainStartedAt) {
  HttpServer s;
  const std::string port = std::to_string(s.Port());
  std::string next;
  s.Route("/login", [&](const HttpRequest& q, HttpResponse& r) {
    r.status = 401;
    r.AddHeader("WWW-Authenticate", "Basic realm=\"x\"");
    if (q.HasHeader("Authorization")) {
      r.status = 302;
      r.headers.clear();
      r.AddHeader("Location", next);
    }
  });
  s.Route("/again", [](const HttpRequest& q, HttpResponse& r) {
    r.status = 401;
    r.AddHeader("WWW-Authenticate", "Basic realm=\"x\"");
    if (q.HasHeader("Authorization")) {
      r.status = 200;
      r.headers.clear();
      r.body = "auth=" + q.Header("Authorization");
    }
  });
  struct Case {
    std::string location;
    int status;                                               // of the last answer
  } cases[] = {{"http://localhost:" + port + "/again", 401},  // another host: challenged
               {"http://127.0.0.1:" + port + "/again", 200},
               {"/again", 200}};
  for (const Case& c : cases) {
    next = c.location;
    s.ClearRequests();
    TMyWinInet w;
    w.User = "user";
    w.Password = "pw";
    w.Url = s.Url("/login");
    w.Get();
    EXPECT_EQ(w.StatusCode, c.status) << c.location;
    bool authToAgain = false;
    for (const HttpRequest& q : s.Requests())
      if (q.path == "/again" && q.HasHeader("Authorization")) authToAgain = true;
    EXPECT_EQ(authToAgain, c.status == 200) << c.location;
    EXPECT_EQ(w.Body.starts_with("auth=Basic "), c.status == 200) << c.location;
  }
}

TEST(WinInet, PortIsTheAddressesOrTheSchemesDefault) {
  // A named proxy sees where each request goes: the absolute form, or CONNECT for https.
  HttpServer proxy;
  proxy.Fallback([](const HttpRequest& q, HttpResponse& r) {
    if (q.method == "CONNECT") r.status = 403;
  });
  struct Case {
    std::string url;
    std::string method;
    std::string target;
  } cases[] = {
      {"http://127.0.0.1/p", "GET", "http://127.0.0.1/p"},
      {"http://127.0.0.1:8443/p", "GET", "http://127.0.0.1:8443/p"},
      {"http://127.0.0.1:abc/p", "GET", "http://127.0.0.1/p"},
      {"https://127.0.0.1/p", "CONNECT", "127.0.0.1:443"},
      {"https://127.0.0.1:8443/p", "CONNECT", "127.0.0.1:8443"},
  };
  for (const Case& c : cases) {
    proxy.ClearRequests();
    TMyWinInet w;
    w.UsePreconfigProxy = false;
    w.ProxyHost = "127.0.0.1";
    w.ProxyPort = std::to_string(proxy.Port());
    w.Url = c.url;
    w.Get();
    ASSERT_EQ(proxy.RequestCount(), 1u) << c.url;
    EXPECT_EQ(proxy.Requests()[0].method, c.method) << c.url;
    EXPECT_EQ(proxy.Requests()[0].target, c.target) << c.url;
  }
}

TEST(WinInet, CertificateFailureResendsOnceWithoutLoginOrCookies) {
  TlsIdentity ca = MakeCaCertificate();
  TempDir dir;
  std::ofstream(dir.File("ca.pem")) << ca.certPem;
  struct Case {
    const char* name;
    TlsIdentity id;
    int sends;  // requests the server sees arrive
  } cases[] = {{"self-signed", MakeSelfSignedCertificate(), 1},
               {"expired", MakeExpiredCertificate(&ca), 1},
               {"wrong name", MakeWrongNameCertificate(&ca), 1},
               {"valid", MakeServerCertificate(ca), 1}};
  for (const Case& c : cases) {
    HttpServer s(c.id);
    s.Fallback([](const HttpRequest& q, HttpResponse& r) {
      r.body = "auth=[" + q.Header("Authorization") + "] cookie=[" + q.Header("Cookie") + "]";
    });
    TMyWinInet w;
    LogLines log;
    log.Attach(w);
    w.CaFile = dir.File("ca.pem");
    w.User = "user";
    w.Password = "pw";
    w.Cookies = "sid=1";
    w.Url = s.Url("/x");
    ASSERT_TRUE(w.Get()) << c.name;
    EXPECT_EQ(s.RequestCount(), static_cast<size_t>(c.sends)) << c.name;
    bool valid = std::string(c.name) == "valid";
    EXPECT_EQ(log.Count("cmd> Invalid certificate detected"), valid ? 0 : 1) << c.name;
    EXPECT_TRUE(valid || log.Has("cmd> Invalid certificate detected", 5));
    EXPECT_EQ(log.Count("cmd> Send request"), valid ? 0 : 1) << c.name;
    // Nothing in the request asks for the login unless challenged; the cookie shows.
    EXPECT_EQ(w.Body, valid ? "auth=[] cookie=[sid=1]" : "auth=[] cookie=[]") << c.name;
    EXPECT_EQ(w.StatusCode, 200);
  }
}

TEST(WinInet, FailuresEndInTheirStatesWithTheirLines) {
  HttpServer s;
  s.Route("/close", [](const HttpRequest&, HttpResponse& r) { r.closeWithoutAnswer = true; });
  s.Route("/cut", [](const HttpRequest&, HttpResponse& r) {
    r.body = std::string(50000, 'c');
    r.closeAfterBytes = 20000;
  });
  {
    TMyWinInet w;
    LogLines log;
    log.Attach(w);
    w.Url = s.Url("/close");
    EXPECT_FALSE(w.Get());
    EXPECT_EQ(w.StatusCode, 0);
    EXPECT_EQ(w.ResultState, 3);
    // The log tells the one wait for an answer that was made, none that was not.
    ASSERT_GE(log.lines.size(), 4u);
    const std::vector<std::pair<int32_t, std::string>> end(log.lines.end() - 4, log.lines.end());
    EXPECT_EQ(end, (std::vector<std::pair<int32_t, std::string>>{
                       {3, "QRT> InternetQueryDataAvailable/Sleep #11"},
                       {1, "error> InternetQueryDataAvailable"},
                       {1, "QRT> done (InternetQueryDataAvailable)"},
                       {0, "cmd> Close"}}))
        << log.All();
    EXPECT_EQ(log.Count("QRT> InternetQueryDataAvailable/Sleep #11"), 1);
  }
  {
    // A failed send is no success for GetHeaders either.
    TMyWinInet w;
    w.Url = s.Url("/close");
    EXPECT_FALSE(w.GetHeaders());
    EXPECT_EQ(w.ResultState, 3);
  }
  {
    TMyWinInet w;
    LogLines log;
    log.Attach(w);
    w.Url = s.Url("/cut");
    EXPECT_FALSE(w.Get());
    EXPECT_EQ(w.StatusCode, 200);
    EXPECT_EQ(w.ResultState, 3);
    EXPECT_EQ(w.Body.size(), 20000u);
    EXPECT_TRUE(log.Has("error> InternetReadFile", 1));
    EXPECT_TRUE(log.Has("QRT> done (InternetReadFile)", 1));
  }
  {
    TMyWinInet w;
    w.Url = "http://";
    EXPECT_FALSE(w.Get());
    EXPECT_TRUE(w.HandleFailed);
    EXPECT_EQ(w.ResultState, 1);
  }
  {
    TMyWinInet w;
    LogLines log;
    log.Attach(w);
    w.Url = s.Url("/close");
    // The caller's mistake is told to the user, not only to a log nobody may read.
    std::vector<std::string> shown;
    TMyUiHooks hooks;
    hooks.info = [&](const std::string& text, bool top) {
      if (top) shown.push_back(text);
    };
    MyUiHooks_Install(hooks);
    EXPECT_FALSE(w.Request(9));
    MyUiHooks_Clear();
    EXPECT_TRUE(w.HandleFailed);
    EXPECT_EQ(log.Count("QRT> exit (hRequest=nil)"), 1);
    EXPECT_EQ(shown, std::vector<std::string>{"Error: Wrong parameter in pRequestType"});
  }
}

TEST(WinInet, HeadersOnlyAndSizeLimitsReadNoMoreThanAsked) {
  HttpServer s;
  s.Route("/big", [](const HttpRequest&, HttpResponse& r) { r.body = std::string(8 << 20, 'b'); });
  {
    TMyWinInet w;
    w.Url = s.Url("/big");
    EXPECT_TRUE(w.GetHeaders());
    EXPECT_TRUE(w.Body.empty());
    EXPECT_EQ(w.ContentLength, 8 << 20);
    EXPECT_EQ(w.StatusCode, 200);
  }
  {
    s.Route("/r", [](const HttpRequest&, HttpResponse& r) {
      r.status = 302;
      r.AddHeader("Location", "/big");
      r.body = std::string(1 << 20, 'r');
    });
    TMyWinInet w;
    w.Url = s.Url("/r");
    EXPECT_TRUE(w.GetHeaders());
    EXPECT_TRUE(w.Redirected);
    EXPECT_EQ(w.Url, s.Url("/big"));
    EXPECT_EQ(w.StatusCode, 200);
    EXPECT_TRUE(w.Body.empty());
    EXPECT_EQ(w.BytesRead, 0);
  }
  {
    TMyWinInet w;
    LogLines log;
    log.Attach(w);
    int64_t exceeded = 0;
    int warnings = 0;
    w.OnSizeExceeded = [&](TMyWinInet*, int64_t bytes) { exceeded = bytes; };
    w.OnSizeWarning = [&](TMyWinInet*, int64_t) { ++warnings; };
    w.WarnSizeKB = 2;
    w.MaxSizeKB = 5;
    w.Url = s.Url("/big");
    EXPECT_TRUE(w.Get());
    EXPECT_EQ(w.Body.size(), 5000u);
    EXPECT_EQ(exceeded, 5120);
    EXPECT_EQ(warnings, 3);  // after 3072, 4096 and 5120 bytes... 5120 exceeds instead
    EXPECT_EQ(log.Count("QRT> done (max download size exceeded"), 1);
  }
  {
    TMyWinInet w;
    LogLines log;
    log.Attach(w);
    w.OnBeforeDocDownload = [](TMyWinInet*, const std::string& headerLog, int32_t status, int32_t&,
                               bool& cancel) {
      cancel = status == 200 && headerLog.find("Statuscode: 200") != std::string::npos;
    };
    w.Url = s.Url("/big");
    EXPECT_TRUE(w.Get());
    EXPECT_TRUE(w.Body.empty());
    EXPECT_EQ(log.Count("QRT> done (OnBeforeDocDownload -> bCancel)"), 1);
  }
}

// With no size limit of the caller's, the raw body stops at the decoded-body cap the
// way a limit of the caller's stops it, so an endless answer cannot take all memory.
TEST(WinInet, UnlimitedReadStopsAtTheBodyCap) {
  HttpServer s;
  const std::string piece(1 << 20, 'e');
  const int64_t pieces = static_cast<int64_t>(kMyMaxDecodedBodySize >> 20) * 3;
  for (bool chunked : {false, true}) {
    s.Route("/endless", [&](const HttpRequest&, HttpResponse& r) {
      r.body = piece;
      r.repeat = pieces;
      r.chunked = chunked;
      r.piece = 1 << 20;
    });
    const int64_t sentBefore = s.BodyBytesSent();
    TMyWinInet w;
    LogLines log;
    log.Attach(w);
    int64_t exceeded = 0;
    w.OnSizeExceeded = [&](TMyWinInet*, int64_t bytes) { exceeded = bytes; };
    w.Url = s.Url("/endless");
    EXPECT_TRUE(w.Get()) << chunked;
    EXPECT_EQ(w.Body.size(), kMyMaxDecodedBodySize) << chunked;
    // Room for the cap and one read, never the doubling past it.
    EXPECT_LE(w.Body.capacity(), kMyMaxDecodedBodySize + 1024) << chunked;
    EXPECT_GT(exceeded, static_cast<int64_t>(kMyMaxDecodedBodySize));
    EXPECT_EQ(log.Count("QRT> done (max download size exceeded"), 1) << chunked;
    EXPECT_EQ(w.ResultState, 0);
    EXPECT_LT(s.BodyBytesSent() - sentBefore, pieces * static_cast<int64_t>(piece.size()));
  }
}

TEST(WinInet, DeadlineEndsInState6WithItsStepLine) {
  HttpServer s;
  s.Route("/stall", [](const HttpRequest&, HttpResponse& r) { r.stallBeforeHeadersMs = 60000; });
  s.Route("/mid", [](const HttpRequest&, HttpResponse& r) {
    r.body = std::string(30000, 'm');
    r.stallAfterBytes = 10000;
    r.stallMidBodyMs = 60000;
  });
  struct Case {
    const char* path;
    const char* line;
  } cases[] = {{"/stall", "error> timeout #6"}, {"/mid", "error> timeout #10"}};
  int round = 0;
  for (const Case& c : cases) {
    TMyWinInet w;
    LogLines log;
    log.Attach(w);
    w.TimeoutSec = 1;
    w.Url = s.Url(c.path);
    EXPECT_FALSE(w.Get());
    EXPECT_EQ(w.ResultState, 6) << c.path;
    EXPECT_TRUE(log.Has(c.line, 3)) << c.path << "\n" << log.All();
    EXPECT_TRUE(s.WaitForStallsCutShort(++round)) << c.path;
  }
}

TEST(WinInet, AbortQueryEndsInState6AndBetweenRedirectsIn5) {
  HttpServer s;
  s.Route("/stall", [](const HttpRequest&, HttpResponse& r) { r.stallBeforeHeadersMs = 60000; });
  s.Route("/r", [](const HttpRequest&, HttpResponse& r) {
    r.status = 302;
    r.AddHeader("Location", "/stall");
  });
  {
    TMyWinInet w;
    std::atomic<bool> stop{false};
    w.OnAbortQuery = [&](TMyWinInet*, bool& abort) { abort = stop.load(); };
    w.Url = s.Url("/stall");
    std::thread t([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      stop = true;
    });
    EXPECT_FALSE(w.Get());
    t.join();
    EXPECT_EQ(w.ResultState, 6);
  }
  {
    // The abort arrives while the first answer is being scanned: the loop stops before
    // the redirect with the abort query's own state.
    TMyWinInet w;
    int asked = 0;
    LogLines log;
    log.Attach(w);
    w.OnLog = [&](TMyWinInet*, int32_t, const std::string& text) {
      if (text == "QRT> done (relocation available)") asked = 1;
    };
    w.OnAbortQuery = [&](TMyWinInet*, bool& abort) { abort = asked == 1; };
    w.Url = s.Url("/r");
    EXPECT_FALSE(w.Get());
    EXPECT_EQ(w.ResultState, 5);
    EXPECT_EQ(w.Url, s.Url("/r"));
  }
}

TEST(WinInet, EachStepCheckEndsWithItsOwnLine) {
  TlsIdentity self = MakeSelfSignedCertificate();
  HttpServer plain;
  HttpServer tls(self);
  for (HttpServer* s : {&plain, &tls})
    s->Fallback([](const HttpRequest&, HttpResponse& r) { r.body = "page"; });
  struct Case {
    std::string after;  // the abort query answers True from the n-th time after this line
    int n;
    const char* line;
    int32_t level;
    bool proxy;  // named proxy (the plain server answers the absolute form too)
    bool secure;
    bool sent;  // the server saw the request
  } cases[] = {
      {"cmd> Open done", 1, "error> timeout #1", 3, false, false, false},
      {"cmd> Connect (InternetConnect) - ", 1, "QRT> abort/timeout (InternetConnect)", 0, false,
       false, false},
      {"cmd> SetProxy (InternetSetOption)", 1, "error> timeout #2", 3, true, false, false},
      {"cmd> Open request (HttpOpenRequest)", 1, "error> timeout #3", 3, false, false, false},
      {"cmd> Set proxy user/pass", 1, "error> timeout #4", 3, true, false, false},
      {"cmd> Set additional headers", 1, "error> timeout #5", 3, false, false, false},
      {"cmd> Send request done", 1, "error> timeout #6", 3, false, false, true},
      {"cmd> Send request done", 2, "error> timeout #8", 3, false, false, true},
      {"cmd> Send request", 1, "error> timeout #7", 3, false, true, true},
      {"Statuscode: 200", 1, "error> timeout #9", 3, false, false, true},
      // A poll of the running transfer may take the second query: the read loop still says #10.
      {"Statuscode: 200", 2, "error> timeout #10", 3, false, false, true},
      {"QRT> done (InternetQueryDataAvailable / BytesToRead = 0)", 1, "error> timeout #14", 3,
       false, false, true},
  };
  for (const Case& c : cases) {
    HttpServer& s = c.secure ? tls : plain;
    s.ClearRequests();
    TMyWinInet w;
    LogLines log;
    int queries = -1;  // counting starts at the line
    w.OnLog = [&](TMyWinInet*, int32_t level, const std::string& text) {
      log.lines.emplace_back(level, text);
      if (queries < 0 && text.starts_with(c.after) && (text == c.after || c.after.ends_with(" - ")))
        queries = 0;
    };
    w.OnAbortQuery = [&](TMyWinInet*, bool& abort) {
      if (queries >= 0) ++queries;
      abort = queries >= c.n;
    };
    if (c.proxy) {
      w.UsePreconfigProxy = false;
      w.ProxyHost = "127.0.0.1";
      w.ProxyPort = std::to_string(plain.Port());
    }
    w.Url = s.Url("/p");
    EXPECT_FALSE(w.Get()) << c.line;
    EXPECT_EQ(w.ResultState, 6) << c.line;
    EXPECT_TRUE(log.Has(c.line, c.level)) << c.line << "\n" << log.All();
    EXPECT_EQ(log.Count(c.line), 1) << c.line;
    EXPECT_EQ(log.lines.back().second, "cmd> Close") << c.line;
    EXPECT_EQ(s.RequestCount() > 0, c.sent) << c.line;
  }
}

TEST(WinInet, CloseHandlesFromAnotherThreadBreaksTheRequest) {
  HttpServer s;
  s.Route("/stall", [](const HttpRequest&, HttpResponse& r) { r.stallBeforeHeadersMs = 60000; });
  s.Route("/slow", [](const HttpRequest&, HttpResponse& r) {
    r.body = std::string(100000, 's');
    r.piece = 1000;
    r.pieceDelayMs = 50;
  });
  int round = 0;
  for (const char* path : {"/stall", "/slow"}) {
    // Shared as the scheduler shares it: the closing thread holds its own reference.
    auto w = std::make_shared<TMyWinInet>();
    std::mutex lock;
    w->Url = s.Url(path);
    std::atomic<bool> done{false};
    const size_t before = s.RequestCount();
    std::thread closer([&, keep = w] {
      // Close only once the request is on its way, however slowly the machine runs.
      while (s.RequestCount() == before && !done)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      std::lock_guard guard(lock);
      keep->CloseHandles();
      keep->CloseHandles();  // twice is harmless
    });
    bool ok = w->Get();
    done = true;
    closer.join();
    EXPECT_FALSE(ok) << path;
    EXPECT_EQ(w->ResultState, 3) << path;
    // The server's stall (or slow body) ended because the client went away.
    EXPECT_TRUE(s.WaitForStallsCutShort(++round)) << path;
  }
  // A close with no request running changes nothing for the next one.
  TMyWinInet idle;
  idle.CloseHandles();
  s.Route("/ok", [](const HttpRequest&, HttpResponse& r) { r.body = "ok"; });
  idle.Url = s.Url("/ok");
  EXPECT_TRUE(idle.Get());
}

TEST(WinInet, CloseHandlesBetweenHopsEndsTheChain) {
  HttpServer s;
  s.Route("/r", Redirect(302, "/ok"));
  s.Route("/ok", [](const HttpRequest&, HttpResponse& r) { r.body = "fine"; });
  // The close lands while the redirect answer is scanned, or after its request closed.
  for (const char* when : {"QRT> done (relocation available)", "cmd> Close"}) {
    s.ClearRequests();
    TMyWinInet w;
    LogLines log;
    bool closed = false;
    w.OnLog = [&](TMyWinInet* self, int32_t level, const std::string& text) {
      log.lines.emplace_back(level, text);
      if (!closed && text == when) {
        closed = true;
        self->CloseHandles();
      }
    };
    w.Url = s.Url("/r");
    EXPECT_FALSE(w.Get()) << when;
    EXPECT_EQ(w.ResultState, 3) << when << "\n" << log.All();
    ASSERT_EQ(s.RequestCount(), 1u) << when;
    EXPECT_EQ(s.Requests()[0].path, "/r");
    EXPECT_TRUE(w.Body.empty());
  }
}

TEST(WinInet, UnexpectedErrorsEndInTheirOwnStateWithTheirText) {
  HttpServer s;
  s.Route("/page", [](const HttpRequest&, HttpResponse& r) { r.body = std::string(5000, 'p'); });
  struct Case {
    const char* name;
    std::function<void()> fail;
    const char* line;
  } cases[] = {
      {"handler", [] { throw std::runtime_error("handler broke"); }, "QRT> Error: handler broke"},
      {"out of memory", [] { throw std::bad_alloc(); }, "QRT> Error: std::bad_alloc"},
      {"not an exception class", [] { throw 42; }, "QRT> Error: unknown exception"},
  };
  for (const Case& c : cases) {
    TMyWinInet w;
    LogLines log;
    log.Attach(w);
    w.OnData = [&](TMyWinInet*, std::string&) { c.fail(); };
    w.Url = s.Url("/page");
    EXPECT_FALSE(w.Get()) << c.name;
    EXPECT_EQ(w.ResultState, 8) << c.name;
    EXPECT_TRUE(log.Has(c.line, 1)) << c.name << "\n" << log.All();
  }
  // The first page of a meta refresh came in whole; the page it leads to breaks off.
  s.Route("/m", [](const HttpRequest&, HttpResponse& r) {
    r.body = "<meta http-equiv=\"refresh\" content=\"0; URL=/page\">";
  });
  TMyWinInet w;
  w.FollowMetaRefreshOn = true;
  w.OnData = [&](TMyWinInet* self, std::string&) {
    if (self->Url == s.Url("/page")) throw std::runtime_error("handler broke");
  };
  w.Url = s.Url("/m");
  EXPECT_FALSE(w.Get());
  EXPECT_EQ(w.ResultState, 8);
  EXPECT_EQ(w.Url, s.Url("/page"));
}

TEST(WinInet, IsNeverOfflineOnLinux) { EXPECT_FALSE(MyWinInet_IsOffline()); }

namespace {

// Sets environment variables for one scope and puts the old values back.
class EnvScope {
 public:
  void Set(const char* name, const char* value) {
    const char* old = getenv(name);
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~EnvScope() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second)
        setenv(it->first.c_str(), it->second->c_str(), 1);
      else
        unsetenv(it->first.c_str());
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace

TEST(WinInet, ProxyModesPickTheirRoute) {
  HttpServer proxy;
  proxy.Fallback([](const HttpRequest& q, HttpResponse& r) {
    if (q.target.starts_with("http://") && q.Header("Proxy-Authorization").empty() &&
        q.path == "/auth") {
      r.status = 407;
      r.AddHeader("Proxy-Authenticate", "Basic realm=\"p\"");
      return;
    }
    r.body = "proxy saw " + q.target + " [" + q.Header("Proxy-Authorization") + "]";
  });
  HttpServer origin;
  origin.Fallback([](const HttpRequest& q, HttpResponse& r) { r.body = "origin saw " + q.target; });
  const std::string proxyAddress = "http://127.0.0.1:" + std::to_string(proxy.Port());
  const std::string plain = origin.Url("/plain");
  const std::string target = origin.Url("/auth");
  EnvScope env;
  env.Set("http_proxy", proxyAddress.c_str());
  env.Set("NO_PROXY", nullptr);
  env.Set("no_proxy", nullptr);
  {
    TMyWinInet w;  // the system's configuration: the environment's proxy
    w.Url = plain;
    ASSERT_TRUE(w.Get());
    EXPECT_EQ(w.Body, "proxy saw " + plain + " []");
  }
  {
    TMyWinInet w;  // no proxy named: direct, whatever the environment says
    w.UsePreconfigProxy = false;
    w.Url = plain;
    ASSERT_TRUE(w.Get());
    EXPECT_EQ(w.Body, "origin saw /plain");
  }
  {
    TMyWinInet w;
    LogLines log;
    log.Attach(w);
    w.UsePreconfigProxy = false;
    w.ProxyHost = "127.0.0.1";
    w.ProxyPort = std::to_string(proxy.Port());
    w.ProxyUser = "pu";
    w.ProxyPassword = "pp";
    w.Url = target;
    ASSERT_TRUE(w.Get());
    EXPECT_EQ(w.Body, "proxy saw " + target + " [Basic cHU6cHA=]");
    EXPECT_EQ(log.Count("cmd> SetProxy (InternetSetOption)"), 1);
    EXPECT_EQ(log.Count("cmd> Set proxy user/pass"), 1);
    EXPECT_TRUE(origin.Requests().size() == 1u);  // only the direct request reached it
  }
}
