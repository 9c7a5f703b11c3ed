#pragma once

// In-process HTTP/1.1 server on 127.0.0.1 for tests: scripted answers per path,
// a log of every request as received, and an optional TLS listener.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace testsupport {

struct HttpRequest {
  std::string method;
  std::string target;   // as sent on the request line
  std::string path;     // target without query, absolute-form scheme and authority removed
  std::string version;  // "HTTP/1.1"
  std::vector<std::pair<std::string, std::string>> headers;  // in order, names as sent
  std::string head;    // raw bytes of the request line and header block, final CR LF CR LF included
  std::string body;    // de-chunked when sent chunked
  int connection = 0;  // 1-based number of the connection it came on
  bool sawExpectContinue = false;

  // First header of that name (case-insensitive); empty when absent.
  std::string Header(const std::string& name) const;
  bool HasHeader(const std::string& name) const;
};

// What the server does for one request. Stalls wait until the time has passed, the
// server stops or the client closes the connection, so a test never hangs on its
// server; a stall the client ended is counted (HttpServer::StallsCutShort).
struct HttpResponse {
  int status = 200;
  std::string reason;  // empty: a standard phrase
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  int64_t repeat = 1;                // the body is sent this many times over, as one long body
  std::vector<std::string> interim;  // raw 1xx blocks written before the answer
  bool chunked = false;              // Transfer-Encoding: chunked, pieces of `piece` bytes
  bool noContentLength = false;      // neither length nor chunking: the body ends at close
  size_t piece = 16384;              // bytes written at a time
  int stallBeforeHeadersMs = 0;      // wait before the first byte of the answer
  int64_t stallAfterBytes = -1;      // >= 0: wait `stallMidBodyMs` after that many body bytes
  int stallMidBodyMs = 0;
  int pieceDelayMs = 0;             // slow body: wait between pieces
  bool closeWithoutAnswer = false;  // accept the request, then close
  int64_t closeAfterBytes = -1;     // >= 0: close after that many body bytes
  bool closeConnection = false;     // answer, then close instead of keeping alive

  void AddHeader(const std::string& name, const std::string& value) {
    headers.emplace_back(name, value);
  }
};

using HttpHandler = std::function<void(const HttpRequest&, HttpResponse&)>;

// PEM texts of a certificate and its private key.
struct TlsIdentity {
  std::string certPem;
  std::string keyPem;
};

struct CertOptions {
  std::string commonName = "127.0.0.1";
  std::vector<std::string> dnsNames = {"localhost"};
  std::vector<std::string> ipAddresses = {"127.0.0.1"};
  int notBeforeDays = -1;  // relative to now
  int notAfterDays = 30;
  bool isCa = false;
  const TlsIdentity* issuer = nullptr;  // null: self-signed
};

// Makes a fresh RSA key and certificate; throws std::runtime_error on failure.
TlsIdentity MakeCertificate(const CertOptions& options);
TlsIdentity MakeCaCertificate();
TlsIdentity MakeServerCertificate(const TlsIdentity& ca);  // valid for 127.0.0.1 and localhost
// The broken kinds; with a CA the only fault is the date or the name.
TlsIdentity MakeSelfSignedCertificate();
TlsIdentity MakeExpiredCertificate(const TlsIdentity* ca = nullptr);
TlsIdentity MakeWrongNameCertificate(const TlsIdentity* ca = nullptr);

class HttpServer {
 public:
  HttpServer();                                 // plain HTTP
  explicit HttpServer(const TlsIdentity& tls);  // HTTPS with that identity
  // Plain HTTP on another loopback address ("127.1.0.1"): a second host for the client.
  explicit HttpServer(const std::string& loopbackAddress);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Exact path match (without query); later calls replace earlier ones.
  void Route(const std::string& path, HttpHandler handler);
  // Answers paths without a route (default: 404).
  void Fallback(HttpHandler handler);

  int Port() const { return port_; }
  bool Secure() const { return ctx_ != nullptr; }
  // "http://ADDRESS:PORT" + path (https for a TLS server).
  std::string Url(const std::string& path = "/") const;

  std::vector<HttpRequest> Requests() const;
  size_t RequestCount() const;
  int ConnectionCount() const { return connections_.load(); }
  // Body bytes written to clients, over all answers.
  int64_t BodyBytesSent() const { return bodyBytesSent_.load(); }
  // Stalls that ended because the client closed the connection before their time
  // was up: the client's own evidence of having given up, with no clock involved.
  int StallsCutShort() const { return stallsCutShort_.load(); }
  // Waits until at least `count` stalls were cut short (the server notices a close
  // a moment after the client returns); false when that does not happen within the wait.
  bool WaitForStallsCutShort(int count, int maxWaitMs = 20000) const;
  void ClearRequests();

  // Stops accepting and ends every connection; also run by the destructor.
  void Stop();

 private:
  class Conn;
  void Start();
  void AcceptLoop();
  void Serve(std::shared_ptr<Conn> conn, int number);
  bool Answer(Conn& conn, const HttpRequest& request);
  // Waits up to ms; false when the server stops or the client closes meanwhile.
  bool Stall(Conn& conn, int ms);
  void ReapFinished();

  void* ctx_ = nullptr;  // SSL_CTX*
  std::string address_ = "127.0.0.1";
  int listenFd_ = -1;
  int wakePipe_[2] = {-1, -1};
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  std::atomic<int64_t> bodyBytesSent_{0};
  std::atomic<int> stallsCutShort_{0};
  std::thread acceptThread_;

  mutable std::mutex mutex_;
  std::map<std::string, HttpHandler> routes_;
  HttpHandler fallback_;
  std::vector<HttpRequest> requests_;
  struct Worker {
    std::thread thread;
    std::shared_ptr<Conn> conn;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::vector<Worker> workers_;
};

// Ready-made answers.
HttpHandler EchoRequest();  // 200 with the raw request bytes (head and body) as body
HttpHandler EchoCookie();   // 200 with the request's Cookie header value as body
HttpHandler Redirect(int status, const std::string& location);
HttpHandler SetCookies(std::vector<std::string> values, int status = 200,
                       const std::string& location = "");

// Body encoders for compressed answers.
std::string GzipEncode(const std::string& data);
std::string ZlibEncode(const std::string& data);        // "deflate" with the zlib wrapper
std::string RawDeflateEncode(const std::string& data);  // "deflate" without a wrapper
std::string BrotliEncode(const std::string& data);

}  // namespace testsupport
