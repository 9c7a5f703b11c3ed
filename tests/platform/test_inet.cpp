// The libcurl transport against the loopback server: what goes on the wire,
// what comes back raw, and how a transfer ends.

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "platform/myclock.h"
#include "platform/myinet.h"
#include "slowlookup.h"
#include "tests/support/httpserver.h"
#include "tests/support/testsupport.h"

using namespace testsupport;

namespace {

// Keeps the last header block and the whole body a transfer delivers, so the tests can compare
// them byte for byte.
struct Recorder : TMyInetEvents {
  std::string headers;
  std::string body;
  int headerCalls = 0;
  bool stopAtHeaders = false;
  int64_t stopAfterBytes = -1;
  // Returning false here stops the transfer before any body is read, and the outcome is then
  // StoppedByCaller.
  bool OnHeaders(const std::string& raw, const std::string&) override {
    headers = raw;
    ++headerCalls;
    return !stopAtHeaders;
  }
  bool OnBody(const char* data, size_t size) override {
    body.append(data, size);
    return stopAfterBytes < 0 || static_cast<int64_t>(body.size()) < stopAfterBytes;
  }
};

// Builds a direct request to the loopback server with a 10 s connect timeout and a 20 s idle
// timeout. Each test overrides only the fields it needs.
TMyInetRequest Get(const HttpServer& s, const std::string& target) {
  TMyInetRequest r;
  r.origin = s.Url("");
  r.target = target;
  r.proxyMode = TMyInetProxy::Direct;
  r.connectTimeoutMs = 10000;
  r.idleTimeoutMs = 20000;
  return r;
}

}  // namespace

TEST(Inet, SendsOwnTargetAndHeaderLinesOnlyOverHttp11) {
  HttpServer s;
  s.Route("/a%20b", [](const HttpRequest&, HttpResponse& r) { r.body = "ok"; });
  TMyInetRequest rq = Get(s, "/a%20b?x=1&y=%C3%A9");
  rq.headers = {"upgrade-insecure-requests: 1", "user-agent: Agent/1.0", "accept: text/html",
                "accept-encoding: gzip, deflate, br"};
  Recorder rec;
  TMyInetResult res = MyInet_Perform(rq, rec, nullptr);
  ASSERT_EQ(res.outcome, TMyInetOutcome::Done) << res.errorText;
  ASSERT_EQ(s.RequestCount(), 1u);
  const HttpRequest req = s.Requests()[0];
  // The target goes out byte for byte with its percent escapes kept. Host is added with the
  // server's port, and the caller's header lines follow in their given order with nothing else
  // added.
  EXPECT_EQ(req.head,
            "GET /a%20b?x=1&y=%C3%A9 HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(s.Port()) +
                "\r\nupgrade-insecure-requests: 1\r\nuser-agent: Agent/1.0\r\n"
                "accept: text/html\r\naccept-encoding: gzip, deflate, br\r\n\r\n");
  // requestHeaders reports exactly the head the server received.
  EXPECT_EQ(res.requestHeaders, req.head);
  EXPECT_EQ(res.statusCode, 200);
  EXPECT_EQ(rec.body, "ok");
  EXPECT_TRUE(rec.headers.starts_with("HTTP/1.1 200 OK\r\n"));
  EXPECT_TRUE(rec.headers.ends_with("\r\n\r\n"));
}

TEST(Inet, NoAcceptOrExpectOfItsOwnAndBodiesAsGiven) {
  HttpServer s;
  s.Fallback([](const HttpRequest& q, HttpResponse& r) { r.body = q.method + ":" + q.body; });
  struct Case {
    std::string method;
    bool sendBody;
    std::string body;
    std::string answer;
  } cases[] = {{"POST", true, std::string(5000, 'p'), "POST:" + std::string(5000, 'p')},
               {"PUT", true, "put-data", "PUT:put-data"},
               {"PROPFIND", true, "<x/>", "PROPFIND:<x/>"},
               {"DELETE", false, "", "DELETE:"},
               {"POST", false, "", "POST:"}};
  // For every method, with or without a body (the largest being 5000 bytes), no Accept or Expect
  // header is added, and the caller's Content-Type passes through.
  for (const Case& c : cases) {
    s.ClearRequests();
    TMyInetRequest rq = Get(s, "/x");
    rq.method = c.method;
    rq.sendBody = c.sendBody;
    rq.body = c.body;
    rq.headers = {"user-agent: A", "Content-Type: application/binary"};
    Recorder rec;
    TMyInetResult res = MyInet_Perform(rq, rec, nullptr);
    ASSERT_EQ(res.outcome, TMyInetOutcome::Done) << c.method;
    EXPECT_EQ(rec.body, c.answer);
    HttpRequest req = s.Requests().at(0);
    EXPECT_FALSE(req.HasHeader("Accept")) << c.method;
    EXPECT_FALSE(req.HasHeader("Expect")) << c.method;
    EXPECT_FALSE(req.sawExpectContinue);
    EXPECT_EQ(req.Header("Content-Type"), "application/binary");
  }
}

TEST(Inet, BodiesArriveRawWithChunkingRemoved) {
  HttpServer s;
  std::string text(100000, 'x');
  // Every seventh byte is set to a varied letter so the text is not one repeated byte.
  for (size_t i = 0; i < text.size(); i += 7) text[i] = static_cast<char>('a' + i % 26);
  const std::string gz = GzipEncode(text);
  // Sent gzip-encoded and chunked in 777-byte pieces. The expected body is the compressed bytes,
  // so the chunking is removed but the encoding is not.
  s.Route("/gz", [&](const HttpRequest&, HttpResponse& r) {
    r.AddHeader("Content-Encoding", "gzip");
    r.body = gz;
    r.chunked = true;
    r.piece = 777;
  });
  s.Route("/plain", [&](const HttpRequest&, HttpResponse& r) {
    r.body = text;
    r.noContentLength = true;
  });
  for (const char* path : {"/gz", "/plain"}) {
    Recorder rec;
    TMyInetRequest rq = Get(s, path);
    rq.headers = {"accept-encoding: gzip"};
    TMyInetResult res = MyInet_Perform(rq, rec, nullptr);
    ASSERT_EQ(res.outcome, TMyInetOutcome::Done) << path;
    // The gz route must deliver the compressed bytes unchanged, and the plain route, sent with no
    // Content-Length, must deliver the full text.
    EXPECT_EQ(rec.body, std::string(path) == "/gz" ? gz : text) << path;
    EXPECT_EQ(res.bodyBytes, static_cast<int64_t>(rec.body.size()));
  }
}

TEST(Inet, KeepsTheLastHeaderBlockAfterInterimAnswers) {
  HttpServer s;
  s.Route("/c", [](const HttpRequest&, HttpResponse& r) {
    // Two interim blocks precede the final 201. OnHeaders is called only once, with the 201 block.
    r.interim = {"HTTP/1.1 100 Continue\r\n\r\n",
                 "HTTP/1.1 103 Early Hints\r\nLink: </s.css>\r\n\r\n"};
    r.status = 201;
    r.AddHeader("X-Final", "yes");
    r.body = "made";
  });
  Recorder rec;
  TMyInetResult res = MyInet_Perform(Get(s, "/c"), rec, nullptr);
  ASSERT_EQ(res.outcome, TMyInetOutcome::Done);
  EXPECT_EQ(rec.headerCalls, 1);
  EXPECT_TRUE(rec.headers.starts_with("HTTP/1.1 201 Created\r\nX-Final: yes\r\n")) << rec.headers;
  EXPECT_EQ(res.statusCode, 201);
  EXPECT_EQ(rec.body, "made");
}

TEST(Inet, StopAtHeadersReadsNoBody) {
  HttpServer s;
  s.Route("/big", [](const HttpRequest&, HttpResponse& r) {
    r.status = 301;
    r.AddHeader("Location", "/elsewhere");
    // The 50 MB body makes the check at the end meaningful: fewer bytes sent proves the transfer
    // stopped at the headers.
    r.body = std::string(50 * 1000 * 1000, 'b');
  });
  Recorder rec;
  rec.stopAtHeaders = true;
  TMyInetResult res = MyInet_Perform(Get(s, "/big"), rec, nullptr);
  EXPECT_EQ(res.outcome, TMyInetOutcome::StoppedByCaller);
  EXPECT_EQ(res.statusCode, 301);
  EXPECT_TRUE(rec.body.empty());
  EXPECT_LT(s.BodyBytesSent(), 50 * 1000 * 1000);
}

TEST(Inet, FailuresMapToOutcomes) {
  HttpServer s;
  // A connection closed with no answer fails with no headers seen and status 0.
  s.Route("/close", [](const HttpRequest&, HttpResponse& r) { r.closeWithoutAnswer = true; });
  s.Route("/cut", [](const HttpRequest&, HttpResponse& r) {
    r.body = std::string(100000, 'c');
    // Cut after 30000 of 100000 bytes: the outcome is Failed, yet headers were seen and the 30000
    // bytes already received were delivered.
    r.closeAfterBytes = 30000;
  });
  {
    Recorder rec;
    TMyInetResult res = MyInet_Perform(Get(s, "/close"), rec, nullptr);
    EXPECT_EQ(res.outcome, TMyInetOutcome::Failed);
    EXPECT_FALSE(res.headersSeen);
    EXPECT_EQ(res.statusCode, 0);
  }
  {
    Recorder rec;
    TMyInetResult res = MyInet_Perform(Get(s, "/cut"), rec, nullptr);
    EXPECT_EQ(res.outcome, TMyInetOutcome::Failed);
    EXPECT_TRUE(res.headersSeen);
    EXPECT_EQ(rec.body.size(), 30000u);
  }
  {
    // A port nobody listens on: take one from a server that is gone.
    int port;
    {
      // Once this server is destroyed, its port has no listener, so the connection is refused.
      // That maps to Failed with curl code 7.
      HttpServer gone;
      port = gone.Port();
    }
    TMyInetRequest rq = Get(s, "/");
    rq.origin = "http://127.0.0.1:" + std::to_string(port);
    Recorder rec;
    TMyInetResult res = MyInet_Perform(rq, rec, nullptr);
    EXPECT_EQ(res.outcome, TMyInetOutcome::Failed);
    EXPECT_EQ(res.curlCode, 7);
  }
}

TEST(Inet, IdleTimeoutAndDeadlineEndAStalledTransfer) {
  HttpServer s;
  s.Route("/stall", [](const HttpRequest&, HttpResponse& r) { r.stallBeforeHeadersMs = 60000; });
  s.Route("/midstall", [](const HttpRequest&, HttpResponse& r) {
    r.body = std::string(10000, 'm');
    r.stallAfterBytes = 4000;
    r.stallMidBodyMs = 60000;
  });
  {
    TMyInetRequest rq = Get(s, "/stall");
    // A 300 ms idle limit against a 60 s stall before the headers ends the transfer as TimedOut.
    // The server's stall count then reaches 1.
    rq.idleTimeoutMs = 300;
    Recorder rec;
    TMyInetResult res = MyInet_Perform(rq, rec, nullptr);
    EXPECT_EQ(res.outcome, TMyInetOutcome::TimedOut);
    EXPECT_TRUE(s.WaitForStallsCutShort(1));
  }
  {
    TMyInetRequest rq = Get(s, "/midstall");
    // Long enough for the bytes before the stall to arrive on a loaded machine.
    rq.deadlineTick = MyPlatform_TickCount64() + 1500;
    Recorder rec;
    TMyInetResult res = MyInet_Perform(rq, rec, nullptr);
    EXPECT_EQ(res.outcome, TMyInetOutcome::DeadlineExpired);
    EXPECT_EQ(rec.body.size(), 4000u);
    EXPECT_TRUE(s.WaitForStallsCutShort(2));
  }
}

TEST(Inet, CancelFromAnotherThreadEndsTheWait) {
  HttpServer s;
  s.Route("/stall", [](const HttpRequest&, HttpResponse& r) { r.stallBeforeHeadersMs = 60000; });
  // Three rounds show that each new cancel object works. Cancel is sent only once the server has
  // counted the request, so it lands while the transfer waits.
  for (int round = 1; round <= 3; ++round) {
    TMyInetCancel cancel;
    TMyInetRequest rq = Get(s, "/stall");
    rq.pollIntervalMs = 60000;  // only the wake-up can end the wait early
    Recorder rec;
    const size_t before = s.RequestCount();
    std::thread canceller([&] {
      while (s.RequestCount() == before) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      cancel.Cancel();
    });
    TMyInetResult res = MyInet_Perform(rq, rec, &cancel);
    canceller.join();
    EXPECT_EQ(res.outcome, TMyInetOutcome::Cancelled);
    EXPECT_TRUE(s.WaitForStallsCutShort(round)) << round;
  }
}

TEST(Inet, CancelStaysPendingUntilReset) {
  HttpServer s;
  s.Route("/ok", [](const HttpRequest&, HttpResponse& r) { r.body = "fine"; });
  TMyInetCancel cancel;
  cancel.Cancel();  // before any transfer: the next one ends at once, unsent
  for (int i = 0; i < 2; ++i) {
    Recorder rec;
    EXPECT_EQ(MyInet_Perform(Get(s, "/ok"), rec, &cancel).outcome, TMyInetOutcome::Cancelled);
  }
  // A pending cancel made both transfers end before anything reached the server.
  EXPECT_EQ(s.RequestCount(), 0u);
  // Reset clears the pending cancel, so the next transfer completes.
  cancel.Reset();
  EXPECT_FALSE(cancel.IsCancelled());
  Recorder rec;
  EXPECT_EQ(MyInet_Perform(Get(s, "/ok"), rec, &cancel).outcome, TMyInetOutcome::Done);
  EXPECT_EQ(rec.body, "fine");
}

// The lookup of the host hangs (see slowlookup.h); the deadline and a cancel still
// end the transfer while the lookup is held, rather than once it gives up.
TEST(Inet, HangingNameLookupDoesNotHoldTheTransfer) {
  struct Case {
    const char* name;
    bool cancel;
  } cases[] = {{"deadline", false}, {"cancel", true}};
  for (const Case& c : cases) {
    // Arm makes the next lookup of kSlowHost hang until Release.
    slowlookup::Arm();
    TMyInetRequest rq;
    rq.origin = std::string("http://") + slowlookup::kSlowHost + ":8080";
    rq.target = "/";
    rq.proxyMode = TMyInetProxy::Direct;
    rq.connectTimeoutMs = 60000;
    // Only the deadline case sets a deadline, 300 ms ahead. The cancel case relies on the other
    // thread.
    if (!c.cancel) rq.deadlineTick = MyPlatform_TickCount64() + 300;
    TMyInetCancel cancel;
    std::thread canceller([&] {
      // The cancel waits until the lookup has been entered, so it arrives while the lookup is
      // held.
      if (c.cancel && slowlookup::WaitEntered(1)) cancel.Cancel();
    });
    Recorder rec;
    TMyInetResult res = MyInet_Perform(rq, rec, &cancel);
    // Read before join and Release: zero completed lookups means the transfer returned while the
    // lookup still hung.
    const int completedAtReturn = slowlookup::Completed();
    canceller.join();
    EXPECT_EQ(res.outcome, c.cancel ? TMyInetOutcome::Cancelled : TMyInetOutcome::DeadlineExpired)
        << c.name << ": " << res.errorText;
    EXPECT_TRUE(slowlookup::WaitEntered(1)) << c.name;
    EXPECT_EQ(completedAtReturn, 0) << c.name << ": the transfer waited for the lookup";
    // Release lets the held lookup finish so the next case starts with a fresh count of one.
    slowlookup::Release();
    EXPECT_EQ(slowlookup::Completed(), 1) << c.name;
  }
}

TEST(Inet, CertificateFailuresAreReportedAndCanBeWaived) {
  TempDir dir;
  TlsIdentity ca = MakeCaCertificate();
  std::ofstream(dir.File("ca.pem")) << ca.certPem;
  struct Case {
    const char* name;
    TlsIdentity id;
    long verifyResult;  // 0: verifies
  } cases[] = {{"valid", MakeServerCertificate(ca), 0},
               {"self-signed", MakeSelfSignedCertificate(), 18},
               {"expired", MakeExpiredCertificate(&ca), 10},
               {"wrong name", MakeWrongNameCertificate(&ca), 1}};
  for (const Case& c : cases) {
    HttpServer s(c.id);
    s.Fallback([](const HttpRequest&, HttpResponse& r) { r.body = "secret"; });
    TMyInetRequest rq = Get(s, "/");
    rq.caFile = dir.File("ca.pem");
    Recorder rec;
    TMyInetResult res = MyInet_Perform(rq, rec, nullptr);
    if (c.verifyResult == 0) {
      EXPECT_EQ(res.outcome, TMyInetOutcome::Done) << c.name << ": " << res.errorText;
      EXPECT_EQ(rec.body, "secret");
      continue;
    }
    EXPECT_EQ(res.outcome, TMyInetOutcome::CertificateFailed) << c.name << ": " << res.errorText;
    EXPECT_EQ(res.curlCode, 60) << c.name;
    // The wrong-name case is checked only by outcome and curl code, not by verifyResult.
    if (c.verifyResult != 1) {
      EXPECT_EQ(res.verifyResult, c.verifyResult) << c.name;
    }
    // Verification fails during the handshake, so no request reaches the server and no body
    // arrives.
    EXPECT_EQ(s.RequestCount(), 0u) << c.name;
    EXPECT_TRUE(rec.body.empty());
    // With peer verification off, the same certificate is accepted and the body arrives.
    rq.verifyPeer = false;
    Recorder again;
    res = MyInet_Perform(rq, again, nullptr);
    EXPECT_EQ(res.outcome, TMyInetOutcome::Done) << c.name;
    EXPECT_EQ(again.body, "secret");
    // TLS does not change the request line: still HTTP/1.1, no ALPN upgrade to h2.
    EXPECT_TRUE(res.requestHeaders.starts_with("GET / HTTP/1.1\r\n")) << res.requestHeaders;
  }
}

TEST(Inet, NamedProxyGetsAbsoluteFormAndItsCredentialsOnly) {
  HttpServer proxy;
  proxy.Fallback([](const HttpRequest& q, HttpResponse& r) {
    if (q.Header("Proxy-Authorization").empty()) {
      r.status = 407;
      r.AddHeader("Proxy-Authenticate", "Basic realm=\"p\"");
      return;
    }
    r.body = "via proxy";
  });
  TMyInetRequest rq;
  // Port 9 is never dialled: a named proxy receives the full URL as the request target.
  rq.origin = "http://127.0.0.1:9";  // never contacted: the proxy answers
  rq.target = "/page?q=1";
  rq.proxyMode = TMyInetProxy::Named;
  rq.proxy = "127.0.0.1:" + std::to_string(proxy.Port());
  rq.proxyUser = "pu";
  rq.proxyPassword = "pp";
  Recorder rec;
  TMyInetResult res = MyInet_Perform(rq, rec, nullptr);
  ASSERT_EQ(res.outcome, TMyInetOutcome::Done) << res.errorText;
  EXPECT_EQ(rec.body, "via proxy");
  // Any 407 challenge the proxy answers on the way is not passed to OnHeaders. Only the final 200
  // block is.
  EXPECT_EQ(rec.headerCalls, 1);
  EXPECT_EQ(res.statusCode, 200);
  std::vector<HttpRequest> seen = proxy.Requests();
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back().target, "http://127.0.0.1:9/page?q=1");
  // Proxy credentials go only in Proxy-Authorization, and no Authorization header reaches the
  // proxy.
  EXPECT_EQ(seen.back().Header("Proxy-Authorization"), "Basic cHU6cHA=");
  EXPECT_FALSE(seen.back().HasHeader("Authorization"));
}

TEST(Inet, ServerCredentialsAnswerTheChallenge) {
  HttpServer s;
  s.Fallback([](const HttpRequest& q, HttpResponse& r) {
    if (q.Header("Authorization") != "Basic dXNlcjpwYXNz") {
      r.status = 401;
      r.AddHeader("WWW-Authenticate", "Basic realm=\"r\"");
      r.body = "denied";
      return;
    }
    r.body = "welcome";
  });
  TMyInetRequest rq = Get(s, "/");
  rq.user = "user";
  rq.password = "pass";
  Recorder rec;
  TMyInetResult res = MyInet_Perform(rq, rec, nullptr);
  ASSERT_EQ(res.outcome, TMyInetOutcome::Done) << res.errorText;
  // The 401 challenge is answered with the credentials and never reported. OnHeaders sees only the
  // final 200.
  EXPECT_EQ(rec.headerCalls, 1);
  EXPECT_EQ(res.statusCode, 200);
  EXPECT_EQ(rec.body, "welcome");
  // Wrong credentials: the 401 is the final answer and its body is delivered.
  rq.password = "nope";
  Recorder denied;
  res = MyInet_Perform(rq, denied, nullptr);
  EXPECT_EQ(res.outcome, TMyInetOutcome::Done);
  EXPECT_EQ(res.statusCode, 401);
  EXPECT_EQ(denied.headerCalls, 1);
  EXPECT_EQ(denied.body, "denied");
}

TEST(Inet, ServerAnswersExpectContinueAndEchoesTheRequest) {
  HttpServer s;
  s.Route("/echo", EchoRequest());
  s.Route("/cookie", EchoCookie());
  s.Route("/go", Redirect(307, "/echo"));
  s.Route("/set", SetCookies({"a=1", "b=2; Path=/"}));
  TMyInetRequest rq = Get(s, "/echo");
  rq.method = "POST";
  rq.sendBody = true;
  rq.body = "payload";
  // A caller-supplied Expect header is sent as given, and the server answers it with 100 before
  // the body. The echo returns the request head followed by the payload.
  rq.headers = {"Expect: 100-continue", "Content-Type: text/plain"};
  Recorder rec;
  TMyInetResult res = MyInet_Perform(rq, rec, nullptr);
  ASSERT_EQ(res.outcome, TMyInetOutcome::Done) << res.errorText;
  EXPECT_TRUE(s.Requests().at(0).sawExpectContinue);
  EXPECT_EQ(rec.headerCalls, 1);
  EXPECT_TRUE(rec.headers.starts_with("HTTP/1.1 200 OK\r\n"));
  EXPECT_EQ(rec.body, s.Requests().at(0).head + "payload");

  TMyInetRequest c = Get(s, "/cookie");
  c.headers = {"Cookie: x=1; y=2"};
  Recorder cookie;
  MyInet_Perform(c, cookie, nullptr);
  // The caller's Cookie header reaches the server unchanged.
  EXPECT_EQ(cookie.body, "x=1; y=2");
  Recorder go;
  // The 307 is not followed. Its status and Location header are what the caller receives.
  EXPECT_EQ(MyInet_Perform(Get(s, "/go"), go, nullptr).statusCode, 307);
  EXPECT_NE(go.headers.find("\r\nLocation: /echo\r\n"), std::string::npos);
  Recorder set;
  MyInet_Perform(Get(s, "/set"), set, nullptr);
  // Both Set-Cookie lines are kept in the header block, in the order sent.
  EXPECT_NE(set.headers.find("Set-Cookie: a=1\r\nSet-Cookie: b=2; Path=/\r\n"), std::string::npos);
}
