#include "web/mywininet.h"

#include <QCoreApplication>
#include <algorithm>
#include <exception>

#include "foundation/mycase.h"
#include "foundation/mystrings.h"
#include "foundation/myuihooks.h"
#include "platform/myascii.h"
#include "platform/myclock.h"
#include "tracing/mytrace.h"
#include "web/mybrotli.h"
#include "web/mygzipdecode.h"
#include "web/myurltools.h"
#include "web/mywebhelpers.h"

namespace {

constexpr size_t kReadChunk = 1024;
constexpr int kMaxRedirects = 20;

// Header values from addresses and pages must not smuggle in lines of their own.
std::string OneLine(std::string text) {
  for (char& c : text)
    if (c == '\r' || c == '\n' || c == '\0') c = ' ';
  return text;
}

// What goes on the request line: the fragment cut, blanks, control bytes and
// bytes >= 0x80 percent-encoded, everything else as written.
std::string RequestTarget(const std::string& path) {
  static const char* hex = "0123456789ABCDEF";
  std::string target = "/";
  for (char ch : path.substr(0, path.find('#'))) {
    auto c = static_cast<unsigned char>(ch);
    if (c <= 0x20 || c >= 0x7F) {
      target += '%';
      target += hex[c >> 4];
      target += hex[c & 15];
    } else {
      target += ch;
    }
  }
  return target;
}

// A Referer names the page, never the login it was fetched with.
std::string WithoutUserInfo(const std::string& url) {
  size_t scheme = url.find("://");
  if (scheme == std::string::npos) return url;
  size_t start = scheme + 3;
  size_t end = url.find_first_of("/?#", start);
  size_t at = url.rfind('@', end == std::string::npos ? std::string::npos : end);
  if (at == std::string::npos || at < start) return url;
  return url.substr(0, start) + url.substr(at + 1);
}

int64_t Digits64(std::string_view text) {
  int64_t n = 0;
  for (char c : text)
    if (c >= '0' && c <= '9' && n < (INT64_MAX - 9) / 10) n = n * 10 + (c - '0');
  return n;
}

// Calls f for every non-empty line; lines end at CR LF, LF or CR. Walks the text
// in place: cutting lines off the front of a copy costs quadratic time per answer.
template <typename F>
void ForEachLine(std::string_view text, F f) {
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    // find_first_of would search the two breaks once per byte.
    if (i < text.size() && text[i] != '\r' && text[i] != '\n') continue;
    if (i > start) f(text.substr(start, i - start));
    start = i + 1;
  }
}

// The request header block as kept and logged: credentials and cookies keep their
// header name and scheme, their value is masked. The wire keeps the real one.
std::string MaskCredentials(const std::string& block) {
  std::string out;
  out.reserve(block.size());
  size_t start = 0;
  while (start < block.size()) {
    size_t end = block.find('\n', start);
    end = end == std::string::npos ? block.size() : end + 1;
    std::string_view line(block.data() + start, end - start);
    start = end;
    const size_t colon = line.find(':');
    const std::string_view name = line.substr(0, colon == std::string_view::npos ? 0 : colon + 1);
    const bool auth =
        MyAscii_SameText(name, "authorization:") || MyAscii_SameText(name, "proxy-authorization:");
    if (!auth && !MyAscii_SameText(name, "cookie:")) {
      out += line;
      continue;
    }
    std::string_view rest = line.substr(colon + 1);
    size_t kept = rest.size();
    while (kept > 0 && (rest[kept - 1] == '\r' || rest[kept - 1] == '\n')) --kept;
    const std::string_view breaks = rest.substr(kept);
    rest = rest.substr(0, kept);
    out += name;
    out += ' ';
    if (auth) {
      // "Basic abc=": the scheme stays; a value of one word is all secret.
      const size_t first = rest.find_first_not_of(" \t");
      const size_t blank = rest.find_first_of(" \t", first == std::string_view::npos ? 0 : first);
      if (first != std::string_view::npos && blank != std::string_view::npos &&
          rest.find_first_not_of(" \t", blank) != std::string_view::npos) {
        out += rest.substr(first, blank - first);
        out += ' ';
      }
    }
    out += "***";
    out += breaks;
  }
  return out;
}

bool IsCertificateRetry(const TMyInetResult& r) {
  return r.outcome == TMyInetOutcome::CertificateFailed;
}

}  // namespace

// Feeds the transport's callbacks into the request's steps.
class TMyWinInet::Transfer : public TMyInetEvents {
 public:
  Transfer(TMyWinInet* owner, int32_t kind, bool resend)
      : owner_(owner), kind_(kind), resend_(resend) {}
  // Nothing may throw through libcurl's C frames: an event's exception stops the
  // transfer and is thrown again once the transfer is over.
  bool OnHeaders(const std::string& raw, const std::string& request) override {
    headersSeen = true;
    try {
      owner_->Log(resend_ ? "cmd> Send request" : "cmd> Send request done");
      if (!owner_->AfterSend(resend_)) {
        owner_->FEnded = true;
        owner_->FEndResult = false;
        return false;
      }
      return owner_->HeadersIn(raw, request, kind_);
    } catch (...) {
      error = std::current_exception();
      return false;
    }
  }
  bool OnBody(const char* data, size_t size) override {
    try {
      return owner_->BodyPiece(data, size);
    } catch (...) {
      error = std::current_exception();
      return false;
    }
  }
  bool OnPoll() override {
    try {
      if (owner_->IsAborted()) {
        owner_->FPollAbort = true;
        return true;
      }
    } catch (...) {
      error = std::current_exception();
      return true;
    }
    return false;
  }
  void Rethrow() {
    if (error) std::rethrow_exception(error);
  }
  bool headersSeen = false;
  std::exception_ptr error;

 private:
  TMyWinInet* owner_;
  int32_t kind_;
  bool resend_;
};

TMyWinInet::TMyWinInet() { MyInet_GlobalInit(); }

TMyWinInet::~TMyWinInet() = default;

// Every line, whatever it quotes (the address, a Location, a Refresh), shows
// no password.
void TMyWinInet::Log(const std::string& text, int32_t level) {
  if (OnLog) OnLog(this, level, MyUrl_HidePasswords(text));
}

void TMyWinInet::Pump() {
  if (ProcessMessages && MyIsMainThread() && QCoreApplication::instance())
    QCoreApplication::processEvents();
}

bool TMyWinInet::IsAborted() {
  MY_TRACE("TMyWinInet::IsAborted");
  if (!OnAbortQuery) return false;
  bool abort = false;
  OnAbortQuery(this, abort);
  if (abort) ResultState = kStateAbortQuery;
  return abort;
}

// True when the request may go on; else state 6 and the check's line.
bool TMyWinInet::StepCheck(const char* line) {
  bool aborted = IsAborted();
  if (!aborted && !FPollAbort && !Timeout.IsExpired()) return true;
  ResultState = kStateStepCheck;
  Log(line, 3);
  return false;
}

void TMyWinInet::CloseHandles() {
  MY_TRACE("TMyWinInet::CloseHandles");
  FCancel.Cancel();
}

bool MyWinInet_IsOffline() {
  MY_TRACE("MyWinInet_IsOffline");
  return false;
}

// ---- cookies and credentials ----------------------------------------------------

void TMyWinInet::NoteCookieOrigin(const std::string& value) {
  CookieOrigin origin;
  origin.host = FHost;
  bool present = false;
  // A Domain attribute widens the cookie to that domain only when the setting host lies in it.
  const std::string domain =
      MyWeb_CookieDomain(FHost, MyWeb_CookieAttribute(value, "Domain", present));
  if (!domain.empty()) {
    origin.host = domain;
    origin.domain = true;
  }
  MyWeb_CookieAttribute(value, "Secure", present);
  origin.secure = present;
  FCookieOrigins[MyWeb_CookieName(value)] = origin;
}

// The jar lines this host may see; a cookie whose origin is unknown (set by the
// caller before the chain started) belongs to the chain's first host.
std::string TMyWinInet::CookiesFor(const std::string& host, bool secure) const {
  std::string jar;
  ForEachLine(Cookies, [&](std::string_view view) {
    if (MyIsBlank(view)) return;
    const std::string line(view);
    auto it = FCookieOrigins.find(MyWeb_CookieName(line));
    bool allowed;
    if (it == FCookieOrigins.end()) {
      allowed = FOrigin == FChainOrigin;
    } else {
      const CookieOrigin& o = it->second;
      allowed =
          (host == o.host || (o.domain && host.ends_with("." + o.host))) && (!o.secure || secure);
    }
    if (!allowed) return;
    if (!jar.empty()) jar += "\r\n";
    jar += line;
  });
  return jar;
}

// ---- one request ----------------------------------------------------------------

bool TMyWinInet::AfterSend(bool resend) {
  if (!StepCheck(resend ? "error> timeout #7" : "error> timeout #6")) return false;
  Pump();
  return true;
}

bool TMyWinInet::HeadersIn(const std::string& raw, const std::string& rawRequest, int32_t kind) {
  FEnded = true;  // every way out below ends the request unless the body is wanted
  FEndResult = false;
  if (!StepCheck("error> timeout #8")) return false;
  std::string headerLog;
  ReadResponseHeaders(raw, rawRequest, headerLog);
  if (OnLog) ForEachLine(headerLog, [this](std::string_view line) { Log(std::string(line)); });
  if (!StepCheck("error> timeout #9")) return false;
  if (!Relocation.empty()) {
    Log("QRT> done (relocation available)");
    return false;
  }
  if (kind == kRequestHeadersOnly) {
    FEndResult = true;
    return false;
  }
  if (OnBeforeDocDownload) {
    bool cancel = false;
    OnBeforeDocDownload(this, headerLog, StatusCode, MaxSizeKB, cancel);
    if (cancel) {
      Log("QRT> done (OnBeforeDocDownload -> bCancel)");
      FEndResult = StatusCode >= 200 && StatusCode <= 299;
      return false;
    }
  }
  FEnded = false;
  return true;
}

// Reads go in units of at most 1024 bytes, each a full unit unless the body ends.
bool TMyWinInet::BodyPiece(const char* data, size_t size) {
  FPiece.append(data, size);
  size_t used = 0;
  bool goOn = true;
  while (goOn && FPiece.size() - used >= kReadChunk) {
    goOn = ReadPiece(FPiece.substr(used, kReadChunk));
    used += kReadChunk;
  }
  FPiece.erase(0, used);
  return goOn;
}

bool TMyWinInet::FlushPiece() {
  if (FPiece.empty()) return true;
  std::string rest = std::move(FPiece);
  FPiece.clear();
  return ReadPiece(std::move(rest));
}

bool TMyWinInet::ReadPiece(std::string chunk) {
  if (!StepCheck("error> timeout #10")) {
    FEnded = true;
    return false;
  }
  Pump();
  if (!StepCheck("error> timeout #13")) {
    FEnded = true;
    return false;
  }
  if (OnData) OnData(this, chunk);
  GrowBody(chunk.size());
  Body += chunk;
  FRequestBytes += static_cast<int64_t>(chunk.size());
  BytesRead += static_cast<int64_t>(chunk.size());
  if (OnProgress) {
    if (ContentLength == 0) ContentLength = BytesRead;
    if (ContentLength == 0) ContentLength = 1;
    OnProgress(this, static_cast<int32_t>(BytesRead * 100 / ContentLength), BytesRead);
  }
  // Without a limit of the caller's, the decoder's cap bounds the raw body too: an
  // endless answer would otherwise grow it until memory runs out.
  if ((MaxSizeKB > 0 && static_cast<int64_t>(MaxSizeKB) * 1000 < BytesRead) ||
      (MaxSizeKB <= 0 && FRequestBytes > static_cast<int64_t>(kMyMaxDecodedBodySize))) {
    if (OnSizeExceeded) OnSizeExceeded(this, BytesRead);
    Log("QRT> done (max download size exceeded");
    FLeftLoop = true;
    return false;
  }
  if (static_cast<int64_t>(WarnSizeKB) * 1000 < BytesRead && OnSizeWarning)
    OnSizeWarning(this, BytesRead);
  return true;
}

// Room for `more` bytes. Doubling would end at twice the cap and, while it
// copies, hold the old buffer beside the new one; so a step that would leave
// the next copy larger than half the cap goes to the cap plus one read at once.
void TMyWinInet::GrowBody(size_t more) {
  const size_t needed = Body.size() + more;
  if (needed <= Body.capacity()) return;
  const size_t cap =
      (MaxSizeKB > 0 ? static_cast<size_t>(MaxSizeKB) * 1000 : kMyMaxDecodedBodySize) + kReadChunk;
  const size_t doubled = std::max(Body.capacity() * 2, needed);
  Body.reserve(doubled * 2 > cap ? std::max(cap, needed) : doubled);
}

// The answer broke off or never came: the read loop's failure, as a failed
// data-available query (no answer) or a failed read.
bool TMyWinInet::ReadFailure(bool noAnswer) {
  if (!StepCheck("error> timeout #10")) return false;
  if (noAnswer) {
    // The transfer has waited for the answer once, up to its time-outs, and is over:
    // no later try could bring data, so the one try is logged and no wait follows.
    Log("QRT> InternetQueryDataAvailable/Sleep #11", 3);
    Log("error> InternetQueryDataAvailable", 1);
    Log("QRT> done (InternetQueryDataAvailable)", 1);
  } else {
    Log("error> InternetReadFile", 1);
    Log("QRT> done (InternetReadFile)", 1);
  }
  ResultState = kStateReadFailed;
  return false;
}

void TMyWinInet::FinishBody() {
  const std::string encoding = MyLowerCase(MyTrimControls(ContentEncoding));
  struct Decoder {
    const char* name;
    const char* ok;
    const char* empty;
    const char* error;
    int32_t errorLevel;
    bool brotli;
  };
  static const Decoder decoders[] = {
      {"gzip", "QRT> Decode page from GZIP format", "QRT> Could not decode GZIP: ",
       "QRT> Error: Could not decode page from GZIP format", 6, false},
      {"br", "QRT> Decode page from Brotli format", "QRT> Could not decode BROTLI: ",
       "QRT> Error: Could not decode page from Brotli format", 6, true},
      {"deflate", "QRT> Decode page (DEFLATE format)", "QRT> Could not decode DEFLATE: ",
       "QRT> Error: Could not decode page from DEFLATE format", 7, false},
  };
  for (const Decoder& d : decoders) {
    if (encoding != d.name) continue;
    try {
      std::string decoded = d.brotli ? MyBrotli_DecodeText(Body) : MyGzip_DecodeText(Body);
      if (!decoded.empty()) {
        Body = std::move(decoded);
        Log(d.ok);
      } else {
        Log(d.empty + MyUrl_HidePassword(Url));
      }
    } catch (...) {
      Log(d.error, d.errorLevel);
    }
    break;
  }
  const size_t limit =
      MaxSizeKB > 0 ? static_cast<size_t>(MaxSizeKB) * 1000 : kMyMaxDecodedBodySize;
  if (Body.size() > limit) Body.resize(limit);
}

// The connect and idle time-outs of the transfer, from TimeoutSec.
void TMyWinInet::SetTimeouts(TMyInetRequest& rq) const {
  MY_TRACE("TMyWinInet::SetTimeouts");
  const int64_t timeoutMs = static_cast<int64_t>(TimeoutSec < 1 ? 120 : TimeoutSec) * 1000;
  // Both start after the deadline was armed, so with the same length they could only
  // race it; the margin lets the deadline's step check speak first.
  rq.connectTimeoutMs = timeoutMs + 1000;
  rq.idleTimeoutMs = timeoutMs + 1000;
}

// What one request sends, built step by step before the transfer.
struct TMyWinInet::Prepared {
  TMyInetRequest rq;
  RCrackUrl url;
  bool secure = false;
  bool explicitProxy = false;
  size_t cookieLine = std::string::npos;  // index of the Cookie line in rq.headers
};

bool TMyWinInet::Request(int32_t pRequestType) {
  MY_TRACE("TMyWinInet::Request");
  FRequestBytes = 0;
  // Runs on every way out, exceptions included.
  struct Leave {
    TMyWinInet* self;
    ~Leave() {
      try {
        if (self->OnProgress) self->OnProgress(self, 100, self->FRequestBytes);
      } catch (...) {
      }
      try {
        self->Log("cmd> Close");
      } catch (...) {
      }
    }
  } leave{this};

  Prepared p;
  StartRequest(p);
  if (!OpenConnection(p)) return false;
  if (!OpenRequestHandle(pRequestType, p)) return false;
  if (!AddRequestHeaders(p)) return false;
  TMyInetResult sent;
  bool answered = false;
  if (!Send(pRequestType, p, sent, answered)) return false;
  return ReadAndFinish(answered, sent);
}

// Step 1: the fields one request starts from.
void TMyWinInet::StartRequest(Prepared& p) {
  Body.clear();
  if (OnProgress) OnProgress(this, 0, 0);
  p.url = MyUrl_Crack(Url);
  p.secure = MyLowerCase(p.url.Scheme) == "https";
  ContentEncoding.clear();
  Timeout.SetSeconds(TimeoutSec);
  Relocation.clear();
  FPollAbort = false;
  FEnded = false;
  FEndResult = false;
  FLeftLoop = false;
  FPiece.clear();
  // A request of its own is a run of its own; within a chain a cancel stays pending.
  if (!FInChain) FCancel.Reset();
}

// Steps 3 to 5: session (proxy, time-outs), connection (host, port, login) and the
// explicit proxy's login. False when the request ends here.
bool TMyWinInet::OpenConnection(Prepared& p) {
  TMyInetRequest& rq = p.rq;
  Log("cmd> Open (InternetOpen)");
  if (UsePreconfigProxy) {
    rq.proxyMode = TMyInetProxy::Preconfigured;
  } else if (!ProxyHost.empty()) {
    rq.proxyMode = TMyInetProxy::Named;
    rq.proxy = ProxyPort.empty() ? ProxyHost : ProxyHost + ":" + ProxyPort;
  } else {
    rq.proxyMode = TMyInetProxy::Direct;
  }
  Log("cmd> Open done");
  Pump();
  SetTimeouts(rq);
  if (!StepCheck("error> timeout #1")) return false;

  Log("cmd> Connect (InternetConnect) - " + MyUrl_HidePassword(Url));
  Pump();
  const int32_t defaultPort = p.secure ? 443 : 0;
  const int64_t port = p.url.Port.empty() ? defaultPort : Digits64(p.url.Port);
  // A port text without digits leaves the default port; but one that is no
  // number, with an "@" after the authority, is a password holding "/", "?" or
  // "#" ("alice:pa/ss@h"), and the host "alice" would get its rest as the path.
  const std::string_view portText =
      std::string_view(p.url.Authority)
          .substr(std::min(p.url.Host.size() + 1, p.url.Authority.size()));
  const bool loginCut = p.url.User.empty() && p.url.Password.empty() &&
                        MyDigitsOnly(portText).size() != portText.size() &&
                        p.url.Path.find('@') != std::string::npos;
  // A host holding "@" is the rest of a password with an "@" in it: the transport
  // would take the text before that "@" for a login of its own; one holding a
  // blank, "<" or a second ":", as written or as browsers map it ("\uFF1C" is
  // "<"), names no place, though a transport may still find one for it. Port 0
  // names no service. A login that cannot go out as it is meant goes out in no
  // other form.
  std::string addressUser, addressPassword;
  const bool loginSound = MyUrl_DecodeLogin(p.url.User, addressUser) &&
                          MyUrl_DecodeLogin(p.url.Password, addressPassword);
  if (!MyUrl_IsSoundHost(p.url.Host) || port > 65535 || (!p.url.Port.empty() && port == 0) ||
      loginCut || !loginSound) {
    HandleFailed = true;
    Log("QRT> exit (hConnect=nil)");
    return false;
  }
  FSecure = p.secure;
  FHost = MyLowerCase(p.url.Host);
  FOrigin = std::string(p.secure ? "https" : "http") + "://" + FHost +
            (port != 0 ? ":" + std::to_string(port) : std::string());
  if (FChainOrigin.empty()) FChainOrigin = FOrigin;
  rq.origin = FOrigin;
  // Credentials go only to the host they belong to: the address's own, or for
  // the caller's User and Password the origin the chain started at.
  if (User.empty() && Password.empty()) {
    // Sent decoded, as browsers do: "p%40ss" is the password "p@ss".
    rq.user = addressUser;
    rq.password = addressPassword;
  } else if (FOrigin == FChainOrigin) {
    rq.user = User;
    rq.password = Password;
  }
  if (IsAborted() || Timeout.IsExpired()) {
    ResultState = kStateStepCheck;
    Log("QRT> abort/timeout (InternetConnect)");
    return false;
  }
  Log("cmd> Connect done");
  Pump();

  p.explicitProxy = !UsePreconfigProxy && !ProxyHost.empty();
  if (p.explicitProxy) {
    Log("cmd> SetProxy (InternetSetOption)");
    rq.proxyUser = ProxyUser;
    rq.proxyPassword = ProxyPassword;
    if (!StepCheck("error> timeout #2")) return false;
    Log("cmd> Connect ProxyAuth");
    Pump();
  }
  return true;
}

// Step 6: the verb and the request target.
bool TMyWinInet::OpenRequestHandle(int32_t kind, Prepared& p) {
  Log("cmd> Open request (HttpOpenRequest)");
  switch (kind) {
    case kRequestGet:
    case kRequestHeadersOnly:
      p.rq.method = "GET";
      break;
    case kRequestPost:
      p.rq.method = "POST";
      break;
    case kRequestPut:
      p.rq.method = "PUT";
      break;
    case kRequestCustomVerb:
      p.rq.method = CustomVerb;
      break;
    default:
      MyUi_InfoTop("Error: Wrong parameter in pRequestType");
      HandleFailed = true;
      Log("QRT> exit (hRequest=nil)");
      return false;
  }
  if (p.rq.method.empty() || p.rq.method.find_first_of(" \t\r\n") != std::string::npos) {
    HandleFailed = true;
    Log("QRT> exit (hRequest=nil)");
    return false;
  }
  p.rq.target = RequestTarget(p.url.Path);
  if (!StepCheck("error> timeout #3")) return false;
  Log("cmd> Open request done");
  Pump();
  return true;
}

// Step 7: the request header lines, in their order.
bool TMyWinInet::AddRequestHeaders(Prepared& p) {
  std::vector<std::string>& h = p.rq.headers;
  if (!Referer.empty()) {
    h.push_back("Referer: " + OneLine(WithoutUserInfo(Referer)));
    Pump();
  }
  if (p.explicitProxy) {
    Log("cmd> Set proxy user/pass");
    if (!StepCheck("error> timeout #4")) return false;
    Log("cmd> Open request ProxyAuth");
    Pump();
  }
  Log("cmd> Set additional headers");
  for (const std::string& line : ExtraHeaders) h.push_back(OneLine(line));
  AddProfileHeaders(h);
  Pump();
  if (!UseWinInetCookies) {
    const std::string jar = CookiesFor(FHost, p.secure);
    if (!jar.empty()) {
      Log("cmd> set cookies");
      p.cookieLine = h.size();
      h.push_back("Cookie: " + OneLine(MyWeb_CookieHeader(jar)));
      Pump();
    }
  }
  return StepCheck("error> timeout #5");
}

// The header profile chosen by the agent.
void TMyWinInet::AddProfileHeaders(std::vector<std::string>& h) const {
  const std::string agent = OneLine(UserAgent);
  if (MinimalHeaders) {
    h.push_back("user-agent: " + (agent.empty() ? std::string(kMyLegacyUserAgent) : agent));
  } else if (UserAgent == kMyLegacyUserAgent || UserAgent == "VADIDOV") {
    h.push_back("Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*");
    h.push_back("Pragma: no-cache");
    h.push_back("User-Agent: " +
                (UserAgent == "VADIDOV" ? std::string(kMyDefaultUserAgent) : agent));
    if (!AcceptLanguage.empty()) h.push_back("Accept-Language: " + OneLine(AcceptLanguage));
  } else {
    h.push_back("upgrade-insecure-requests: 1");
    h.push_back("dnt: 1");
    h.push_back("user-agent: " + agent);
    h.push_back("cache-control: max-age=0");
    h.push_back(
        "accept: text/html,application/xhtml+xml,application/xml;q=0.9,image/webp,image/apng,*/"
        "*;q=0.8,application/signed-exchange;v=b3;q=0.9");
    h.push_back("sec-fetch-site: none");
    h.push_back("sec-fetch-mode: navigate");
    h.push_back("sec-fetch-user: ?1");
    h.push_back("sec-fetch-dest: document");
    h.push_back("accept-encoding: gzip, deflate, br");
    h.push_back("accept-language: " +
                (AcceptLanguage.empty() ? std::string("en-US,en;q=0.9") : OneLine(AcceptLanguage)));
  }
}

// Steps 8 and 9: the transfer (whose callbacks scan the headers and read the body)
// and, for a certificate the peer could not prove, the resends. `answered` tells
// whether any answer came. False when the request ends here.
bool TMyWinInet::Send(int32_t kind, Prepared& p, TMyInetResult& sent, bool& answered) {
  TMyInetRequest& rq = p.rq;
  const bool withBody =
      (kind == kRequestPost || kind == kRequestPut || kind == kRequestCustomVerb) &&
      !PostData.empty();
  if (withBody) {
    Log(kind == kRequestPost  ? "cmd> Send POST request (HttpSendRequest)"
        : kind == kRequestPut ? "cmd> Send PUT request (HttpSendRequest)"
                              : "cmd> Send \"SendCmd\" request (HttpSendRequest)");
    std::string type = ContentType;
    if (type.empty())
      type =
          kind == kRequestCustomVerb ? "application/binary" : "application/x-www-form-urlencoded";
    rq.headers.push_back("Content-Type: " + OneLine(type));
    rq.sendBody = true;
    rq.body = PostData;
  } else {
    Log("cmd> Send GET request (HttpSendRequest)");
  }
  rq.caFile = CaFile;
  rq.deadlineTick = static_cast<uint64_t>(Timeout.Deadline()) + 1;

  Transfer transfer(this, kind, false);
  sent = MyInet_Perform(rq, transfer, &FCancel);
  transfer.Rethrow();
  answered = transfer.headersSeen;
  if (answered) return true;
  Log("cmd> Send request done");
  if (!AfterSend(false)) return false;
  // Certificate problems: send once more without checks, and without the
  // login and cookies, which are not for a peer that could not prove its name.
  int counter = 1;
  while (p.secure && IsCertificateRetry(sent)) {
    ++counter;
    if (counter > 3) break;
    Log("cmd> Invalid certificate detected", 5);
    rq.verifyPeer = false;
    rq.user.clear();
    rq.password.clear();
    if (p.cookieLine != std::string::npos) {
      rq.headers.erase(rq.headers.begin() + static_cast<std::ptrdiff_t>(p.cookieLine));
      p.cookieLine = std::string::npos;
    }
    Transfer again(this, kind, true);
    sent = MyInet_Perform(rq, again, &FCancel);
    again.Rethrow();
    if (again.headersSeen) {
      answered = true;
      return true;
    }
    Log("cmd> Send request");
    if (!AfterSend(true)) return false;
  }
  return true;
}

// Steps 10 to 14 after the transfer: no answer fails as the read loop would; an
// answer ends as its callbacks decided, or with its last piece read, the body
// decoded and the result True.
bool TMyWinInet::ReadAndFinish(bool answered, const TMyInetResult& sent) {
  if (!answered) {
    // No answer at all: the scan finds nothing and the read loop fails.
    if (!StepCheck("error> timeout #8")) return false;
    std::string headerLog;
    ReadResponseHeaders("", sent.requestHeaders, headerLog);
    if (OnLog) ForEachLine(headerLog, [this](std::string_view line) { Log(std::string(line)); });
    if (!StepCheck("error> timeout #9")) return false;
    return ReadFailure(true);
  }
  if (FEnded) return FEndResult;
  // What arrived short of a whole unit is still body read, also before a failure.
  if (!FLeftLoop && !FlushPiece()) {
    if (FEnded) return FEndResult;
  }
  if (!FLeftLoop) {
    if (sent.outcome != TMyInetOutcome::Done) return ReadFailure(false);
    if (!StepCheck("error> timeout #10")) return false;
    Log("QRT> done (InternetQueryDataAvailable / BytesToRead = 0)");
  }
  if (!StepCheck("error> timeout #14")) return false;
  Log("cmd> Read file, total len=" + std::to_string(FRequestBytes));
  FinishBody();
  return true;
}

// ---- headers, redirects and meta refresh ------------------------------------------

void TMyWinInet::ReadResponseHeaders(const std::string& rawResponse, const std::string& rawRequest,
                                     std::string& headerLog) {
  MY_TRACE("TMyWinInet::ReadResponseHeaders");
  headerLog.clear();
  std::string location;
  std::string refreshTarget;
  std::string statusText;
  {
    const std::string statusLine = rawResponse.substr(0, rawResponse.find_first_of("\r\n"));
    size_t sp = statusLine.find(' ');
    if (sp != std::string::npos) {
      size_t end = statusLine.find(' ', sp + 1);
      statusText = MyDigitsOnly(
          statusLine.substr(sp + 1, end == std::string::npos ? std::string::npos : end - sp - 1));
    }
  }
  ContentLength = 0;  // an answer without the header has none, whatever the last one had
  Headers = MyTrimControls(MyTrimControls(rawResponse) + "\r\n" +
                           MyTrimControls(MaskCredentials(rawRequest)));
  headerLog.reserve(Headers.size() * 2);
  std::vector<std::string> cookies;  // set in one pass once the scan is over
  bool first = true;
  ForEachLine(Headers, [&](std::string_view line) {
    if (!first) headerLog += "\r\n";
    headerLog += "hdr> ";
    headerLog += line;
    first = false;
    const size_t colon = line.find(':');
    if (colon == std::string::npos) return;
    const std::string_view name = line.substr(0, colon + 1);
    const std::string_view rest = line.substr(colon + 1);
    if (MyAscii_SameText(name, "set-cookie:")) {
      const std::string value = MyTrimControls(rest);
      if (!UseWinInetCookies) {
        cookies.push_back(value);
        NoteCookieOrigin(value);
      }
      headerLog += "\r\ncookie> " + value;
    } else if (MyAscii_SameText(name, "location:")) {
      location = MyTrimControls(rest);
    } else if (MyAscii_SameText(name, "content-length:")) {
      ContentLength = Digits64(rest);
    } else if (MyAscii_SameText(name, "content-encoding:")) {
      ContentEncoding = MyTrimControls(rest);
    } else if (MyAscii_SameText(name, "refresh:")) {
      const std::string raw(rest);
      int32_t at = MyPosText("url=", raw);
      if (at == 0) return;
      // 64-bit, so that a delay too long for 32 bits is still a long delay, not 0.
      const std::string before = raw.substr(0, static_cast<size_t>(at) - 1);
      // The text starts right after the colon, so "Refresh: -5" is read as a delay of 5.
      const bool negative = before.starts_with("-");
      if (!negative && Digits64(before) > 1) return;
      std::string target = MyTrimControls(raw.substr(static_cast<size_t>(at) + 3));
      if (target.size() >= 2) target = MyRemoveQuotes(target);
      refreshTarget = target;
    }
  });
  MyWeb_SetCookies(Cookies, cookies);
  if (location.empty() && !refreshTarget.empty()) location = refreshTarget;
  if (!location.empty()) {
    std::string target = MyWeb_AbsoluteLocation(Url, location);
    if (!target.empty() && target != Url) {
      Relocation = target;
      Redirected = true;
      headerLog += "\r\nRelocation: " + target;
    }
  }
  headerLog += "\r\nStatuscode: " + statusText;
  StatusCode = statusText.empty()
                   ? 0
                   : static_cast<int32_t>(std::min<int64_t>(Digits64(statusText), INT32_MAX));
}

bool TMyWinInet::Get() {
  MY_TRACE("TMyWinInet::Get");
  return RequestChain(kRequestGet, true);
}

bool TMyWinInet::GetHeaders() {
  MY_TRACE("TMyWinInet::GetHeaders");
  return RequestChain(kRequestHeadersOnly, false);
}

// Follows Location (and, for full GETs, meta refresh) up to the redirect limit.
bool TMyWinInet::RequestChain(int32_t requestType, bool metaRefresh) {
  bool result = false;
  FCancel.Reset();
  FInChain = true;
  struct Leave {
    bool& inChain;
    ~Leave() { inChain = false; }
  } leave{FInChain};
  try {
    HandleFailed = false;
    StatusCode = 0;
    FChainOrigin.clear();
    FCookieOrigins.clear();  // what an earlier chain learnt says nothing about this one
    result = Request(requestType);
    if (HandleFailed) {
      ResultState = kStateNoHandle;
      return false;
    }
    if (metaRefresh) FollowMetaRefresh();
    int counter = 0;
    while (!Relocation.empty()) {
      Redirected = true;
      if (++counter > kMaxRedirects) {
        ResultState = kStateTooManyRedirects;
        return false;
      }
      if (IsAborted()) return result;
      Url = Relocation;
      result = Request(requestType);
      if (HandleFailed) {
        ResultState = kStateNoHandle;
        return false;
      }
      if (metaRefresh) FollowMetaRefresh();
    }
  } catch (const std::exception& e) {
    return Failed(e.what());
  } catch (...) {
    return Failed("unknown exception");
  }
  return result;
}

// An error nobody expected (out of memory, an event handler's exception) ends the
// chain as a failure of its own, never with the result and state reached so far:
// after a followed meta refresh that is the first page's True with state 0, and the
// page that broke off would be reported as a success.
bool TMyWinInet::Failed(const char* what) {
  ResultState = kStateUnexpectedError;
  try {
    Log(std::string("QRT> Error: ") + what, 1);
  } catch (...) {
  }
  return false;
}

void TMyWinInet::FollowMetaRefresh() {
  MY_TRACE("TMyWinInet::FollowMetaRefresh");
  if (!Relocation.empty() || !FollowMetaRefreshOn) return;
  try {
    int32_t delay = 0;
    std::string target = MyWeb_GetMetaRefresh(Body, Url, delay);
    if (target.empty()) return;
    auto prepare = [](const std::string& s) {
      std::string p = MyLowerCase(MyStringReplace(s, "://www.", "://", true));
      if (!p.ends_with("/")) p += "/";
      return p;
    };
    const std::string t = prepare(target);
    const std::string a = prepare(Url);
    if (t == a || t == prepare(a + "?") || t == prepare(Url + "?") || t == prepare(a + "#") ||
        t == prepare(Url + "#"))
      return;
    Relocation = target;
    Referer = Url;
    Url = target;
    Redirected = true;
  } catch (...) {
  }
}
