/*
 * Runs a loopback HTTP/1.1 server for tests, over plain TCP or TLS, whose handlers can script
 * slow, partial or broken answers, and provides gzip, zlib, raw deflate and Brotli encoders for
 * test bodies. Start binds an ephemeral port and starts an accept thread; each accepted socket
 * becomes a Conn served by its own worker thread. Serve parses each request (head, Content-Length
 * or chunked body, Expect: 100-continue) and records it; Answer then runs the route for the exact
 * path, or the fallback, and writes the response. mutex_ guards routes, fallback, recorded
 * requests and the worker list; stopping_ and the wake pipe tell every thread to finish, and Stop
 * joins them all.
 */
#include "tests/support/httpserver.h"

#include <arpa/inet.h>
#include <brotli/encode.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace testsupport {

namespace {

// The cast to unsigned char keeps std::tolower defined for bytes above 0x7F.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Strips only spaces and tabs; an all-blank value yields an empty string.
std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

// Any status missing from this table gets the generic phrase "Status"; Answer uses it only when
// the handler set no reason.
const char* Reason(int status) {
  switch (status) {
    case 100:
      return "Continue";
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 204:
      return "No Content";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 500:
      return "Internal Server Error";
    case 503:
      return "Service Unavailable";
    default:
      return "Status";
  }
}

// windowBits picks the framing, as the encoders below pass it: 31 (15+16) wraps in gzip, 15 in
// zlib and -15 is raw deflate. The output is sized from deflateBound plus slack so that one
// Z_FINISH call can finish, and the stream is ended before rc is checked so it is released on
// failure too.
std::string Deflate(const std::string& data, int windowBits) {
  z_stream zs{};
  if (deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflateInit2 failed");
  std::string out(deflateBound(&zs, data.size()) + 64, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  int rc = deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  if (rc != Z_STREAM_END) throw std::runtime_error("deflate failed");
  return out;
}

// Without copies: the benchmark's server looks up several names in every request.
bool SameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

// Returns the first header whose name matches case-insensitively, or an empty string; an absent
// header and an empty one look alike here, which is why HasHeader exists.
std::string HttpRequest::Header(const std::string& name) const {
  for (const auto& [k, v] : headers)
    if (SameName(k, name)) return v;
  return {};
}

bool HttpRequest::HasHeader(const std::string& name) const {
  return std::any_of(headers.begin(), headers.end(),
                     [&](const auto& h) { return SameName(h.first, name); });
}

HttpHandler EchoRequest() {
  // The head already ends with the blank line, so the echo is the request exactly as it was
  // framed, minus chunk framing.
  return [](const HttpRequest& q, HttpResponse& r) { r.body = q.head + q.body; };
}

HttpHandler EchoCookie() {
  return [](const HttpRequest& q, HttpResponse& r) { r.body = q.Header("Cookie"); };
}

HttpHandler Redirect(int status, const std::string& location) {
  return [status, location](const HttpRequest&, HttpResponse& r) {
    r.status = status;
    r.AddHeader("Location", location);
  };
}

// Adds one Set-Cookie header per value, in the given order; Location is added only when it is
// non-empty.
HttpHandler SetCookies(std::vector<std::string> values, int status, const std::string& location) {
  return [values, status, location](const HttpRequest&, HttpResponse& r) {
    r.status = status;
    for (const std::string& v : values) r.AddHeader("Set-Cookie", v);
    if (!location.empty()) r.AddHeader("Location", location);
  };
}

std::string GzipEncode(const std::string& data) { return Deflate(data, 15 + 16); }
std::string ZlibEncode(const std::string& data) { return Deflate(data, 15); }
std::string RawDeflateEncode(const std::string& data) { return Deflate(data, -15); }

std::string BrotliEncode(const std::string& data) {
  // size is in/out for BrotliEncoderCompress: buffer capacity going in, encoded length coming out.
  // If the bound comes back 0, data.size() + 1024 is used instead.
  size_t size = BrotliEncoderMaxCompressedSize(data.size());
  if (size == 0) size = data.size() + 1024;
  std::string out(size, '\0');
  if (!BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                             data.size(), reinterpret_cast<const uint8_t*>(data.data()), &size,
                             reinterpret_cast<uint8_t*>(out.data())))
    throw std::runtime_error("brotli encode failed");
  out.resize(size);
  return out;
}

// One accepted connection, plain or TLS. Only its own thread reads and writes;
// Shutdown may come from the stopping thread to unblock it.
class HttpServer::Conn {
 public:
  // With a context the SSL object is bound to the socket here, but the handshake waits for
  // Handshake on the worker thread.
  Conn(int fd, SSL_CTX* ctx) : fd_(fd) {
    if (ctx) {
      ssl_ = SSL_new(ctx);
      SSL_set_fd(ssl_, fd_);
    }
  }
  ~Conn() {
    if (ssl_) SSL_free(ssl_);
    ::close(fd_);
  }
  // A plain connection has no handshake and always succeeds.
  bool Handshake() { return !ssl_ || SSL_accept(ssl_) == 1; }
  ssize_t Read(char* buf, size_t n) {
    if (ssl_) {
      int r = SSL_read(ssl_, buf, static_cast<int>(n));
      // Maps SSL results onto the recv convention Serve relies on: a positive count, 0 for a clean
      // TLS close, -1 for anything else.
      return r > 0 ? r : (SSL_get_error(ssl_, r) == SSL_ERROR_ZERO_RETURN ? 0 : -1);
    }
    return ::recv(fd_, buf, n, 0);
  }
  bool Write(const char* p, size_t n) {
    while (n > 0) {
      // Loops over partial writes; a zero or negative result ends the attempt with false.
      // MSG_NOSIGNAL keeps a plain send to a closed peer from raising SIGPIPE.
      ssize_t w = ssl_ ? SSL_write(ssl_, p, static_cast<int>(n)) : ::send(fd_, p, n, MSG_NOSIGNAL);
      if (w <= 0) return false;
      p += w;
      n -= static_cast<size_t>(w);
    }
    return true;
  }
  bool Write(const std::string& s) { return Write(s.data(), s.size()); }
  // Called by Stop from another thread, so a worker blocked in Read returns.
  void Shutdown() { ::shutdown(fd_, SHUT_RDWR); }
  int Fd() const { return fd_; }
  // Drops the connection with a reset, so the client sees no clean end.
  void Abort() {
    // Zero linger makes the close in ~Conn drop unsent data and reset rather than close
    // gracefully.
    linger l{1, 0};
    setsockopt(fd_, SOL_SOCKET, SO_LINGER, &l, sizeof(l));
    ::shutdown(fd_, SHUT_RDWR);
  }

  // Shared by Serve, Fill and ReadLine; bytes past the current request, such as a pipelined next
  // request, stay here for the next round.
  std::string buffer;  // bytes read but not yet parsed

 private:
  int fd_;
  SSL* ssl_ = nullptr;
};

HttpServer::HttpServer() { Start(); }

HttpServer::HttpServer(const std::string& loopbackAddress) : address_(loopbackAddress) {
  // Only addresses starting with "127." are accepted, so every test listens on loopback.
  if (!address_.starts_with("127.")) throw std::runtime_error("tests stay on 127.0.0.0/8");
  Start();
}

// Certificate and key are parsed from in-memory PEM. The local references are freed after loading
// because the context keeps its own. On failure the context is freed here, since the destructor
// does not run after a throwing constructor.
HttpServer::HttpServer(const TlsIdentity& tls) {
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  if (!ctx) throw std::runtime_error("SSL_CTX_new failed");
  ctx_ = ctx;
  BIO* cb = BIO_new_mem_buf(tls.certPem.data(), static_cast<int>(tls.certPem.size()));
  X509* cert = PEM_read_bio_X509(cb, nullptr, nullptr, nullptr);
  BIO_free(cb);
  BIO* kb = BIO_new_mem_buf(tls.keyPem.data(), static_cast<int>(tls.keyPem.size()));
  EVP_PKEY* key = PEM_read_bio_PrivateKey(kb, nullptr, nullptr, nullptr);
  BIO_free(kb);
  bool ok = cert && key && SSL_CTX_use_certificate(ctx, cert) == 1 &&
            SSL_CTX_use_PrivateKey(ctx, key) == 1;
  X509_free(cert);
  EVP_PKEY_free(key);
  if (!ok) {
    SSL_CTX_free(ctx);
    ctx_ = nullptr;
    throw std::runtime_error("cannot load the TLS identity");
  }
  Start();
}

HttpServer::~HttpServer() {
  // Stop comes first so no worker still uses an SSL object built from the context being freed.
  Stop();
  if (ctx_) SSL_CTX_free(static_cast<SSL_CTX*>(ctx_));
}

void HttpServer::Start() {
  // Ignoring SIGPIPE process-wide matters because SSL_write has no MSG_NOSIGNAL.
  signal(SIGPIPE, SIG_IGN);  // a TLS write to a closed peer must not end the test run
  fallback_ = [](const HttpRequest&, HttpResponse& r) {
    r.status = 404;
    r.body = "not found";
  };
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0) throw std::runtime_error("socket failed");
  int one = 1;
  setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  if (::inet_pton(AF_INET, address_.c_str(), &addr.sin_addr) != 1)
    throw std::runtime_error("not an IPv4 address: " + address_);
  // Port 0 lets the kernel choose a free port; getsockname reads the chosen one back into port_.
  addr.sin_port = 0;
  if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
      ::listen(listenFd_, 256) != 0)
    throw std::runtime_error("bind/listen on " + address_ + " failed");
  socklen_t len = sizeof(addr);
  getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  // The pipe must exist before the accept thread starts, because AcceptLoop polls its read end.
  if (pipe2(wakePipe_, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  acceptThread_ = std::thread([this] { AcceptLoop(); });
}

void HttpServer::Stop() {
  // exchange makes Stop idempotent, so an explicit Stop followed by the destructor runs the
  // teardown once.
  if (stopping_.exchange(true)) return;
  // The byte leaves the wake pipe readable for good, waking AcceptLoop's poll and every Stall.
  char c = 1;
  if (::write(wakePipe_[1], &c, 1) < 0) {
  }
  // The accept thread is joined before workers_ is taken, so no new worker can be added after the
  // swap.
  if (acceptThread_.joinable()) acceptThread_.join();
  std::vector<Worker> workers;
  {
    std::lock_guard lock(mutex_);
    workers.swap(workers_);
  }
  // Every connection is shut down before any join, so blocked workers unblock together rather than
  // one after another.
  for (auto& w : workers) w.conn->Shutdown();
  for (auto& w : workers) w.thread.join();
  ::close(listenFd_);
  ::close(wakePipe_[0]);
  ::close(wakePipe_[1]);
}

std::string HttpServer::Url(const std::string& path) const {
  return std::string(Secure() ? "https" : "http") + "://" + address_ + ":" + std::to_string(port_) +
         path;
}

// Routes match the path exactly, with no prefix matching and the query already removed; a second
// Route for the same path replaces the first.
void HttpServer::Route(const std::string& path, HttpHandler handler) {
  std::lock_guard lock(mutex_);
  routes_[path] = std::move(handler);
}

void HttpServer::Fallback(HttpHandler handler) {
  std::lock_guard lock(mutex_);
  fallback_ = std::move(handler);
}

// Returns a copy, so the caller can inspect it while workers keep appending.
std::vector<HttpRequest> HttpServer::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

size_t HttpServer::RequestCount() const {
  std::lock_guard lock(mutex_);
  return requests_.size();
}

void HttpServer::ClearRequests() {
  std::lock_guard lock(mutex_);
  requests_.clear();
}

// Returns true once ms has fully passed and false if the server is stopping or the client hung up,
// counting only hang-ups in stallsCutShort_. Each poll is capped at 1000 ms, so ms = 2500 waits
// about 1000, 1000 and then 500 unless woken earlier.
bool HttpServer::Stall(Conn& conn, int ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    if (stopping_) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          until - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) return true;
    // The wake pipe stays readable once Stop wrote to it; a request the client
    // pipelines meanwhile is no close, so only hang-ups count.
    pollfd fds[2] = {{conn.Fd(), POLLRDHUP, 0}, {wakePipe_[0], POLLIN, 0}};
    if (::poll(fds, 2, static_cast<int>(std::min<int64_t>(left, 1000))) < 0) continue;
    if (fds[0].revents & (POLLRDHUP | POLLHUP | POLLERR)) {
      ++stallsCutShort_;
      return false;
    }
  }
}

// waited counts 5 ms sleeps rather than measuring real time: with maxWaitMs = 20 it sleeps at most
// four times. It returns true at once if the count is already reached.
bool HttpServer::WaitForStallsCutShort(int count, int maxWaitMs) const {
  for (int waited = 0; stallsCutShort_.load() < count; waited += 5) {
    if (waited >= maxWaitMs) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// A worker sets done only after Serve returns, so joining a worker with done set does not block on
// a running handler.
void HttpServer::ReapFinished() {
  std::lock_guard lock(mutex_);
  for (auto it = workers_.begin(); it != workers_.end();) {
    if (it->done->load()) {
      it->thread.join();
      it = workers_.erase(it);
    } else {
      ++it;
    }
  }
}

// number starts at 1 for the first connection and tags every request read on it as
// HttpRequest::connection.
void HttpServer::AcceptLoop() {
  int number = 0;
  while (!stopping_) {
    pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents || stopping_) break;
    int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    ReapFinished();
    auto conn = std::make_shared<Conn>(fd, static_cast<SSL_CTX*>(ctx_));
    auto done = std::make_shared<std::atomic<bool>>(false);
    ++connections_;
    ++number;
    std::lock_guard lock(mutex_);
    // Rechecked under the lock because Stop may have begun after the poll; the socket is then shut
    // down and the Conn is destroyed when conn goes out of scope.
    if (stopping_) {
      conn->Shutdown();
      break;
    }
    // The lambda holds a shared_ptr to the Conn, so it lives while Serve runs even though workers_
    // holds a copy too.
    workers_.push_back({std::thread([this, conn, done, number] {
                          Serve(conn, number);
                          done->store(true);
                        }),
                        conn, done});
  }
}

namespace {

// Reads until `buffer` holds at least `need` bytes; false at end of stream.
bool Fill(auto& conn, size_t need) {
  char tmp[16384];
  while (conn.buffer.size() < need) {
    ssize_t n = conn.Read(tmp, sizeof(tmp));
    if (n <= 0) return false;
    conn.buffer.append(tmp, static_cast<size_t>(n));
  }
  return true;
}

// The line is returned without its CRLF; false if the stream ends before one arrives.
bool ReadLine(auto& conn, std::string& line) {
  char tmp[4096];
  for (;;) {
    size_t p = conn.buffer.find("\r\n");
    if (p != std::string::npos) {
      line = conn.buffer.substr(0, p);
      conn.buffer.erase(0, p + 2);
      return true;
    }
    ssize_t n = conn.Read(tmp, sizeof(tmp));
    if (n <= 0) return false;
    conn.buffer.append(tmp, static_cast<size_t>(n));
  }
}

}  // namespace

// Each loop iteration handles one request, for keep-alive and pipelining. Returning ends the
// worker on a failed handshake, end of stream, a bad request line or when Answer reports the
// connection is finished.
void HttpServer::Serve(std::shared_ptr<Conn> connPtr, int number) {
  Conn& conn = *connPtr;
  if (!conn.Handshake()) return;
  char tmp[16384];
  while (!stopping_) {
    size_t end;
    while ((end = conn.buffer.find("\r\n\r\n")) == std::string::npos) {
      ssize_t n = conn.Read(tmp, sizeof(tmp));
      if (n <= 0) return;
      conn.buffer.append(tmp, static_cast<size_t>(n));
    }
    HttpRequest req;
    req.connection = number;
    req.head = conn.buffer.substr(0, end + 4);
    conn.buffer.erase(0, end + 4);
    size_t lineEnd = req.head.find("\r\n");
    std::string requestLine = req.head.substr(0, lineEnd);
    // The request line splits at its first and last spaces, so "GET /a b HTTP/1.1" gives the
    // target "/a b"; a line with only one space is rejected.
    size_t s1 = requestLine.find(' ');
    size_t s2 = requestLine.rfind(' ');
    if (s1 == std::string::npos || s2 == s1) return;
    req.method = requestLine.substr(0, s1);
    req.target = requestLine.substr(s1 + 1, s2 - s1 - 1);
    req.version = requestLine.substr(s2 + 1);
    size_t pos = lineEnd + 2;
    // Lines without a colon are skipped; names keep their case and repeated headers keep their
    // order.
    while (pos < end) {
      size_t e = req.head.find("\r\n", pos);
      std::string line = req.head.substr(pos, e - pos);
      pos = e + 2;
      size_t colon = line.find(':');
      if (colon == std::string::npos) continue;
      req.headers.emplace_back(line.substr(0, colon), Trim(line.substr(colon + 1)));
    }
    req.path = req.target;
    if (size_t scheme = req.path.find("://"); scheme != std::string::npos && req.path[0] != '/') {
      size_t slash = req.path.find('/', scheme + 3);
      req.path = slash == std::string::npos ? "/" : req.path.substr(slash);
    }
    req.path = req.path.substr(0, req.path.find('?'));

    // The interim 100 response is sent before the body is read, as the client waits for it before
    // sending.
    if (Lower(req.Header("Expect")) == "100-continue") {
      req.sawExpectContinue = true;
      if (!conn.Write("HTTP/1.1 100 Continue\r\n\r\n")) return;
    }
    // Chunked framing wins over Content-Length. For "5\r\nhello\r\n0\r\n\r\n" the body is "hello";
    // Fill asks for size + 2 to take the chunk's trailing CRLF, and trailer lines up to the blank
    // line are read and dropped.
    if (Lower(req.Header("Transfer-Encoding")).find("chunked") != std::string::npos) {
      for (;;) {
        std::string sizeLine;
        if (!ReadLine(conn, sizeLine)) return;
        size_t size = std::stoul(sizeLine, nullptr, 16);
        if (size == 0) {
          std::string trailer;
          do {
            if (!ReadLine(conn, trailer)) return;
          } while (!trailer.empty());
          break;
        }
        if (!Fill(conn, size + 2)) return;
        req.body.append(conn.buffer, 0, size);
        conn.buffer.erase(0, size + 2);
      }
    } else if (std::string cl = req.Header("Content-Length"); !cl.empty()) {
      size_t size = std::stoul(cl);
      if (!Fill(conn, size)) return;
      req.body = conn.buffer.substr(0, size);
      conn.buffer.erase(0, size);
    }
    {
      // The request is recorded before the handler runs, so it shows up even when the response
      // stalls or is aborted.
      std::lock_guard lock(mutex_);
      requests_.push_back(req);
    }
    if (!Answer(conn, req)) return;
  }
}

// Returns false whenever the connection must not carry another request.
bool HttpServer::Answer(Conn& conn, const HttpRequest& req) {
  HttpResponse resp;
  HttpHandler handler;
  {
    std::lock_guard lock(mutex_);
    auto it = routes_.find(req.path);
    // The handler is copied under the lock and called outside it, so a slow handler never blocks
    // routing or recording.
    handler = it != routes_.end() ? it->second : fallback_;
  }
  handler(req, resp);

  if (resp.closeWithoutAnswer) {
    conn.Abort();
    return false;
  }
  if (resp.stallBeforeHeadersMs > 0 && !Stall(conn, resp.stallBeforeHeadersMs)) return false;
  for (const std::string& block : resp.interim)
    if (!conn.Write(block)) return false;

  // A negative repeat counts as zero. Body "ab" with repeat 3 gives total = 6.
  const size_t total = resp.body.size() * static_cast<size_t>(std::max<int64_t>(resp.repeat, 0));
  std::string head = "HTTP/1.1 " + std::to_string(resp.status) + " " +
                     (resp.reason.empty() ? Reason(resp.status) : resp.reason) + "\r\n";
  bool hasLength = false;
  for (const auto& [k, v] : resp.headers) {
    head.append(k).append(": ").append(v).append("\r\n");
    if (SameName(k, "content-length")) hasLength = true;
  }
  bool headOnly = req.method == "HEAD";
  // HEAD, 1xx, 204 and 304 send no body, yet HEAD still gets a Content-Length for the full total.
  bool noBody = headOnly || resp.status == 204 || resp.status == 304 || resp.status < 200;
  // A response without Content-Length can only end by closing, so noContentLength also forces
  // Connection: close.
  bool close =
      resp.closeConnection || resp.noContentLength || Lower(req.Header("Connection")) == "close";
  if (resp.chunked && !noBody) {
    head += "Transfer-Encoding: chunked\r\n";
  } else if (!hasLength && !resp.noContentLength && resp.status != 204 && resp.status != 304) {
    head += "Content-Length: " + std::to_string(total) + "\r\n";
  }
  if (close) head += "Connection: close\r\n";
  head += "\r\n";
  if (!conn.Write(head)) return false;

  if (!noBody) {
    size_t sent = 0;
    bool stalled = false;
    // A piece below 1 is treated as 1, and a write never crosses the end of one body copy: body
    // "abc", repeat 2, piece 5 writes 3 bytes and then 3 more.
    const size_t piece = std::max<size_t>(1, resp.piece);
    while (sent < total) {
      const size_t offset = sent % resp.body.size();
      size_t n = std::min(piece, resp.body.size() - offset);
      // The write is trimmed to end exactly at the limit, then the stall happens once. With
      // stallAfterBytes 4 and a 10-byte body: 4 bytes, the stall, then 6.
      if (resp.stallAfterBytes >= 0 && !stalled) {
        size_t limit = static_cast<size_t>(resp.stallAfterBytes);
        if (sent >= limit) {
          stalled = true;
          if (!Stall(conn, resp.stallMidBodyMs)) return false;
        } else {
          n = std::min(n, limit - sent);
        }
      }
      // Same trimming, but reaching the limit resets the connection instead.
      if (resp.closeAfterBytes >= 0) {
        size_t limit = static_cast<size_t>(resp.closeAfterBytes);
        if (sent >= limit) {
          conn.Abort();
          return false;
        }
        n = std::min(n, limit - sent);
      }
      // In chunked mode every write is sent as its own chunk with a hex size line.
      bool ok = resp.chunked ? conn.Write([&] {
        char size[32];
        snprintf(size, sizeof(size), "%zx\r\n", n);
        return std::string(size) + resp.body.substr(offset, n) + "\r\n";
      }())
                             : conn.Write(resp.body.data() + offset, n);
      if (!ok) return false;
      sent += n;
      bodyBytesSent_ += static_cast<int64_t>(n);
      // The delay falls only between pieces, never after the last one.
      if (resp.pieceDelayMs > 0 && sent < total && !Stall(conn, resp.pieceDelayMs)) return false;
    }
    // A limit equal to the total still aborts, before the terminating chunk or a clean end.
    if (resp.closeAfterBytes >= 0 && sent >= static_cast<size_t>(resp.closeAfterBytes)) {
      conn.Abort();
      return false;
    }
    // A stall limit at or beyond the total stalls once after the full body, before the terminating
    // chunk.
    if (resp.stallAfterBytes >= 0 && !stalled && !Stall(conn, resp.stallMidBodyMs)) return false;
    if (resp.chunked && !conn.Write("0\r\n\r\n")) return false;
  }
  if (close) {
    // The shutdown sends the client an orderly end, and false stops Serve from reading again.
    conn.Shutdown();
    return false;
  }
  return true;
}

}  // namespace testsupport
