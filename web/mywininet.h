#pragma once

// The HTTP client: one synchronous request chain per object, run on the
// caller's thread over the libcurl transport, with its own redirects, cookie
// jar, body decoding, deadline, abort query and log lines.
//
// Threads: everything runs on the thread that calls Get or GetHeaders, events
// included. The only member another thread may call is CloseHandles; a caller
// that shares the object with another thread keeps it in a std::shared_ptr and
// reaches it under a short lock, so closing never meets a freed object.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "foundation/mystringlist.h"
#include "foundation/mytool.h"
#include "platform/myinet.h"

class TMyWinInet;

using TMyAbortQueryEvent = std::function<void(TMyWinInet* sender, bool& abort)>;
using TMyProgressEvent = std::function<void(TMyWinInet* sender, int32_t percent, int64_t bytes)>;
using TMyDataEvent = std::function<void(TMyWinInet* sender, std::string& chunk)>;
using TMyLogEvent = std::function<void(TMyWinInet* sender, int32_t level, const std::string& text)>;
using TMyBeforeDocDownloadEvent =
    std::function<void(TMyWinInet* sender, const std::string& headerLog, int32_t statusCode,
                       int32_t& maxSizeKB, bool& bCancel)>;
using TMySizeEvent = std::function<void(TMyWinInet* sender, int64_t bytes)>;

inline constexpr const char* kMyDefaultUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/120.0.0.0 Safari/537.36";
inline constexpr const char* kMyLegacyUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; WOW64; Trident/7.0; rv:11.0) like Gecko";
// The most of a page a link check keeps, in KB of 1000 bytes: the direct
// check's body limit and the cap of the helper program's answer. The
// classification reads the head of a page; six checks must not each hold a
// large download.
inline constexpr int32_t kMyCheckMaxSizeKB = 10240;
// The helper program's exit code when it ended a load at its memory bounds:
// it writes no answer, since such a load tells nothing about the address.
inline constexpr int32_t kMyCheckHelperExitNoVerdict = 3;

class TMyWinInet {
 public:
  TMyWinInet();
  ~TMyWinInet();
  TMyWinInet(const TMyWinInet&) = delete;
  TMyWinInet& operator=(const TMyWinInet&) = delete;

  TMyAbortQueryEvent OnAbortQuery;
  TMyProgressEvent OnProgress;
  TMyDataEvent OnData;
  TMyLogEvent OnLog;
  TMyBeforeDocDownloadEvent OnBeforeDocDownload;
  TMySizeEvent OnSizeWarning;
  TMySizeEvent OnSizeExceeded;

  TMyTimeout Timeout;
  std::string Relocation;
  std::string ContentEncoding;
  int64_t BytesRead = 0;  // adds up over the requests of one chain
  int64_t ContentLength = 0;
  bool ProcessMessages = false;
  TStringList ExtraHeaders;
  std::string CustomVerb;
  bool HandleFailed = false;
  std::string Url;
  std::string PostData;
  std::string UserAgent = kMyDefaultUserAgent;
  std::string User;
  std::string Password;
  std::string ProxyHost;
  std::string ProxyPort;
  std::string ProxyUser;
  std::string ProxyPassword;
  std::string Referer;
  std::string Cookies;  // the jar: one Set-Cookie value per line
  int32_t TimeoutSec = 120;
  int32_t WarnSizeKB = 0;
  int32_t MaxSizeKB = 0;
  bool FollowMetaRefreshOn = false;
  std::string AcceptLanguage;
  std::string ContentType;
  bool MinimalHeaders = false;
  bool UsePreconfigProxy = true;
  bool UseWinInetCookies = false;
  std::string Headers;
  std::string Body;
  // Values of ResultState.
  static constexpr int32_t kStateOk = 0;
  static constexpr int32_t kStateNoHandle = 1;          // a handle could not be opened
  static constexpr int32_t kStateReadFailed = 3;        // no answer, or the read broke off
  static constexpr int32_t kStateAbortQuery = 5;        // the abort query answered True
  static constexpr int32_t kStateStepCheck = 6;         // a step check saw an abort or the deadline
  static constexpr int32_t kStateTooManyRedirects = 7;  // more than 20 redirects
  static constexpr int32_t kStateUnexpectedError = 8;   // an exception ended the chain
  int32_t ResultState = kStateOk;
  int32_t StatusCode = -1;
  bool Redirected = false;

  // Trust store for certificate checks; empty: the system's.
  std::string CaFile;

  // GET with redirects (and meta refresh when asked); True when the last request completed.
  bool Get();
  // The same with requests that stop after the headers.
  bool GetHeaders();
  // Kinds of Request.
  static constexpr int32_t kRequestGet = 0;
  static constexpr int32_t kRequestPost = 1;
  static constexpr int32_t kRequestPut = 2;
  static constexpr int32_t kRequestHeadersOnly = 3;  // GET up to the headers
  static constexpr int32_t kRequestCustomVerb = 4;   // CustomVerb
  // One request without redirects, of one of the kinds above.
  bool Request(int32_t pRequestType);
  // Any thread: breaks the running request, which then ends through its failure path.
  void CloseHandles();
  bool IsAborted();
  // Scans one answer's raw headers and the raw request headers that went out.
  void ReadResponseHeaders(const std::string& rawResponse, const std::string& rawRequest,
                           std::string& headerLog);
  void FollowMetaRefresh();

 private:
  class Transfer;
  struct Prepared;
  void StartRequest(Prepared& p);
  bool OpenConnection(Prepared& p);
  bool OpenRequestHandle(int32_t kind, Prepared& p);
  bool AddRequestHeaders(Prepared& p);
  void AddProfileHeaders(std::vector<std::string>& h) const;
  bool Send(int32_t kind, Prepared& p, TMyInetResult& sent, bool& answered);
  bool ReadAndFinish(bool answered, const TMyInetResult& sent);
  bool RequestChain(int32_t requestType, bool metaRefresh);
  bool Failed(const char* what);
  struct CookieOrigin {
    std::string host;
    bool domain = false;  // host is a Domain attribute: subdomains match too
    bool secure = false;
  };

  void SetTimeouts(TMyInetRequest& rq) const;
  void Log(const std::string& text, int32_t level = 0);
  void Pump();
  bool StepCheck(const char* line);
  std::string CookiesFor(const std::string& host, bool secure) const;
  void NoteCookieOrigin(const std::string& value);
  bool AfterSend(bool resend);
  bool HeadersIn(const std::string& raw, const std::string& rawRequest, int32_t kind);
  bool BodyPiece(const char* data, size_t size);
  bool ReadPiece(std::string chunk);
  bool FlushPiece();
  bool ReadFailure(bool noAnswer);
  void FinishBody();
  void GrowBody(size_t more);

  TMyInetCancel FCancel;
  bool FInChain = false;  // Request runs as a hop of Get or GetHeaders
  // Where the running request goes; the cookie and credential rules read them.
  std::string FHost;
  std::string FOrigin;
  bool FSecure = false;
  std::string FChainOrigin;  // origin of the first address of the chain
  std::map<std::string, CookieOrigin> FCookieOrigins;
  int64_t FRequestBytes = 0;
  std::string FPiece;  // body bytes short of a whole read unit
  bool FPollAbort = false;
  bool FEnded = false;  // a callback ended the request
  bool FEndResult = false;
  bool FLeftLoop = false;  // size limit reached: the read loop is over, not the request
};

// Linux has no user-chosen offline switch for its internet client: always False.
bool MyWinInet_IsOffline();
