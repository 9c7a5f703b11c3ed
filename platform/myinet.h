#pragma once

// HTTP transport over libcurl, used as a raw pipe only: HTTP/1.1, no redirects,
// no cookie engine, no content decoding, the caller's request target and header
// lines sent as given, the response header block handed over as received.
// One transfer runs on the calling thread with its own easy and multi handle.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// libcurl's process-wide set-up; runs once, however often it is called.
// Call it on the main thread at start-up; transfers call it too as a fallback.
void MyInet_GlobalInit();

enum class TMyInetProxy { Preconfigured, Direct, Named };

struct TMyInetRequest {
  std::string origin;  // "http://host[:port]" or "https://host[:port]", no path
  // Request target exactly as it goes on the request line ("/a%20b?x=1"): starts with "/",
  // no blanks, control bytes or "#"; a target libcurl cannot take fails the transfer.
  std::string target;
  std::string method = "GET";
  bool sendBody = false;  // POST, PUT and custom verbs with a body
  std::string body;
  std::vector<std::string> headers;  // "Name: value" lines, sent in this order
  std::string user;                  // for the server's authentication challenge
  std::string password;
  TMyInetProxy proxyMode = TMyInetProxy::Preconfigured;  // preconfigured: http(s)_proxy, no_proxy
  std::string proxy;                                     // "host:port" for a named proxy
  std::string proxyUser;
  std::string proxyPassword;
  int64_t connectTimeoutMs = 0;  // 0: libcurl's default
  int64_t idleTimeoutMs = 0;     // no byte received for this long ends the transfer; 0: none
  uint64_t deadlineTick = 0;     // MyPlatform_TickCount64 value that ends the transfer; 0: none
  bool verifyPeer = true;        // certificate and host name checks
  std::string caFile;            // empty: the system's trust store
  int pollIntervalMs = 100;      // how often OnPoll is asked while the transfer waits
};

// Called on the transfer's thread.
class TMyInetEvents {
 public:
  virtual ~TMyInetEvents() = default;
  // The final (not 1xx) response header block, status line first, ending with an empty
  // line, and the request header block that drew it. False stops the transfer.
  virtual bool OnHeaders(const std::string& rawHeaders, const std::string& requestHeaders) = 0;
  // Body bytes with the chunked framing removed and any content coding kept.
  // False stops the transfer.
  virtual bool OnBody(const char* data, size_t size) = 0;
  // Asked while the transfer waits; true stops it.
  virtual bool OnPoll() { return false; }
};

enum class TMyInetOutcome {
  Done,               // the answer came in whole
  StoppedByCaller,    // an event answered stop
  Cancelled,          // TMyInetCancel::Cancel
  DeadlineExpired,    // deadlineTick reached
  TimedOut,           // connect or idle time-out
  CertificateFailed,  // the peer's certificate or name did not verify
  Failed              // any other failure (resolve, connect, send, receive, protocol)
};

struct TMyInetResult {
  TMyInetOutcome outcome = TMyInetOutcome::Failed;
  int curlCode = 0;
  std::string errorText;
  bool headersSeen = false;     // OnHeaders was called
  long statusCode = 0;          // of the final header block; 0 without one
  std::string requestHeaders;   // the request line and header block as sent
  std::string responseHeaders;  // the final response header block as received
  long verifyResult = 0;        // OpenSSL's verify result on a certificate failure
  int64_t bodyBytes = 0;
};

// Breaks a running transfer from another thread: sets a flag and wakes the
// transfer's wait; the handles themselves are only touched by their own thread.
// A cancel stays pending until the owner starts a new run with Reset, so one
// that lands between two transfers of a chain still ends the next one at once.
class TMyInetCancel {
 public:
  // The owner's thread, before a new run (a request chain) starts.
  void Reset();
  // Any thread, at any time.
  void Cancel();
  bool IsCancelled() const { return cancelled_.load(std::memory_order_acquire); }

 private:
  friend TMyInetResult MyInet_Perform(const TMyInetRequest&, TMyInetEvents&, TMyInetCancel*);
  bool Attach(void* multi);
  void Detach();

  std::mutex mutex_;
  void* multi_ = nullptr;  // CURLM* while a transfer waits on it
  std::atomic<bool> cancelled_{false};
};

// Runs one transfer to its end on the calling thread. `cancel` may be null.
TMyInetResult MyInet_Perform(const TMyInetRequest& request, TMyInetEvents& events,
                             TMyInetCancel* cancel);

// Readable name of an outcome, for logs and test messages.
const char* MyInet_OutcomeName(TMyInetOutcome outcome);
