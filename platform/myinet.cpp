/*
 * Runs one HTTP/1.1 transfer on the calling thread. MyInet_Perform builds the header list and
 * options, points the header, write and debug callbacks at one Transfer record, then alternates
 * curl_multi_perform and curl_multi_poll, checking cancel, deadline, idle time and OnPoll between
 * rounds. The callbacks hand the final header block to OnHeaders before any body reaches OnBody;
 * TMyInetCancel lets another thread set a flag and wake the poll.
 */
#include "platform/myinet.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/myascii.h"
#include "platform/myclock.h"

void MyInet_GlobalInit() {
  static std::once_flag once;
  // call_once runs it a single time even when several threads arrive together; later calls never
  // reach libcurl.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

void TMyInetCancel::Reset() {
  std::lock_guard lock(mutex_);
  cancelled_.store(false, std::memory_order_release);
}

void TMyInetCancel::Cancel() {
  std::lock_guard lock(mutex_);
  cancelled_.store(true, std::memory_order_release);
  // curl_multi_wakeup may be called from any thread; the lock keeps the handle alive.
  if (multi_) curl_multi_wakeup(static_cast<CURLM*>(multi_));
}

// Reading the flag under the lock Cancel takes means a cancel lands either before, so Attach
// returns false and the transfer never starts, or after, when it finds multi_ set and wakes it.
bool TMyInetCancel::Attach(void* multi) {
  std::lock_guard lock(mutex_);
  multi_ = multi;
  return !cancelled_.load(std::memory_order_acquire);
}

void TMyInetCancel::Detach() {
  std::lock_guard lock(mutex_);
  multi_ = nullptr;
}

const char* MyInet_OutcomeName(TMyInetOutcome outcome) {
  switch (outcome) {
    case TMyInetOutcome::Done:
      return "done";
    case TMyInetOutcome::StoppedByCaller:
      return "stopped by caller";
    case TMyInetOutcome::Cancelled:
      return "cancelled";
    case TMyInetOutcome::DeadlineExpired:
      return "deadline expired";
    case TMyInetOutcome::TimedOut:
      return "timed out";
    case TMyInetOutcome::CertificateFailed:
      return "certificate failed";
    case TMyInetOutcome::Failed:
      return "failed";
  }
  return "?";
}

namespace {

// State shared by the three callbacks through their user pointer and read back by MyInet_Perform
// after the loop.
struct Transfer {
  TMyInetEvents* events = nullptr;
  bool haveCredentials = false;
  std::string block;       // header block being received
  std::string finalBlock;  // last complete non-1xx block
  long finalStatus = 0;
  bool pending = false;  // finalBlock not yet handed over
  bool delivered = false;
  bool stopped = false;  // an event asked to stop
  bool lastWasHeaderOut = false;
  std::string requestHeaders;
  uint64_t lastActivity = 0;
  int64_t bodyBytes = 0;

  // Hands the final header block over once; false when the caller stops there.
  bool Deliver() {
    // With nothing pending the answer reflects an earlier stop, so WriteCallback keeps refusing
    // bytes once an event said stop.
    if (!pending) return !stopped;
    pending = false;
    delivered = true;
    if (!events->OnHeaders(finalBlock, requestHeaders)) stopped = true;
    return !stopped;
  }
};

// Digits after the first blank: for "HTTP/1.1 401 Unauthorized" the blank is at 8 and the result
// 401; no blank gives 0.
long StatusOf(const std::string& statusLine) {
  size_t sp = statusLine.find(' ');
  if (sp == std::string::npos) return 0;
  long code = 0;
  for (size_t i = sp + 1;
       i < statusLine.size() && std::isdigit(static_cast<unsigned char>(statusLine[i])); ++i)
    code = code * 10 + (statusLine[i] - '0');
  return code;
}

bool HasChallenge(const std::string& block) {
  // The leading newline matches only a name that starts a line after the status line.
  return MyAscii_ContainsText(block, "\nwww-authenticate:") ||
         MyAscii_ContainsText(block, "\nproxy-authenticate:");
}

// libcurl calls this once per header line. A status line starts a new block, lines are appended up
// to the empty line, 1xx blocks such as 100 Continue are dropped, and a finished block becomes
// finalBlock with pending set. Returning 0 instead of n makes libcurl abort the transfer.
size_t HeaderCallback(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t n = size * count;
  t->lastActivity = MyPlatform_TickCount64();
  std::string_view line(data, n);
  if (line.starts_with("HTTP/")) {
    t->block.assign(line);
    return n;
  }
  if (t->block.empty()) return n;  // trailers after the body, or nothing to add to
  t->block.append(line);
  if (line != "\r\n" && line != "\n") return n;
  long status = StatusOf(t->block.substr(0, t->block.find('\n')));
  if (status >= 100 && status < 200) {
    t->block.clear();
    return n;
  }
  t->finalBlock = std::move(t->block);
  t->block.clear();
  t->finalStatus = status;
  t->pending = true;
  // libcurl answers an authentication challenge itself and sends the request
  // again; that answer is not the final one, so wait for its body or the end.
  if ((status == 401 || status == 407) && t->haveCredentials && HasChallenge(t->finalBlock))
    return n;
  return t->Deliver() ? n : 0;
}

size_t WriteCallback(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t n = size * count;
  t->lastActivity = MyPlatform_TickCount64();
  // Deliver runs first so OnHeaders always precedes the first OnBody.
  if (!t->Deliver()) return 0;
  t->bodyBytes += static_cast<int64_t>(n);
  if (!t->events->OnBody(data, n)) {
    t->stopped = true;
    return 0;
  }
  return n;
}

// Consecutive CURLINFO_HEADER_OUT pieces form one request block; a new run after any other kind
// except CURLINFO_TEXT replaces it, so after a resend for authentication only the last request's
// headers remain.
int DebugCallback(CURL*, curl_infotype type, char* data, size_t size, void* user) {
  auto* t = static_cast<Transfer*>(user);
  if (type == CURLINFO_HEADER_OUT) {
    if (!t->lastWasHeaderOut) t->requestHeaders.clear();
    t->requestHeaders.append(data, size);
    t->lastWasHeaderOut = true;
  } else if (type != CURLINFO_TEXT) {
    t->lastWasHeaderOut = false;
  }
  return 0;
}

// Case-insensitive name followed by ':' or ';': "accept: x" matches "Accept", while "Acceptable:
// x" does not, since byte 6 is 'a'.
bool HasHeader(const std::vector<std::string>& lines, const char* name) {
  size_t len = std::strlen(name);
  for (const std::string& l : lines)
    if (l.size() > len && (l[len] == ':' || l[len] == ';') &&
        strncasecmp(l.c_str(), name, len) == 0)
      return true;
  return false;
}

struct EasyDeleter {
  void operator()(CURL* e) const { curl_easy_cleanup(e); }
};
struct MultiDeleter {
  void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

}  // namespace

TMyInetResult MyInet_Perform(const TMyInetRequest& rq, TMyInetEvents& events,
                             TMyInetCancel* cancel) {
  MyInet_GlobalInit();
  TMyInetResult result;
  Transfer t;
  t.events = &events;
  t.haveCredentials = !rq.user.empty() || !rq.password.empty() || !rq.proxyUser.empty();

  // Our own lines only: empty values remove what libcurl would add by itself.
  std::vector<std::string> lines = rq.headers;
  // A name with nothing after the colon makes libcurl drop the header it would add itself: its
  // default Accept, the Expect: 100-continue before a body, and a POST's form Content-Type.
  if (!HasHeader(lines, "Accept")) lines.push_back("Accept:");
  if (rq.sendBody && !HasHeader(lines, "Expect")) lines.push_back("Expect:");
  if ((rq.sendBody || rq.method == "POST") && !HasHeader(lines, "Content-Type"))
    lines.push_back("Content-Type:");
  std::unique_ptr<curl_slist, ListDeleter> list;
  for (const std::string& l : lines) {
    // curl_slist_append returns the head, or null leaving the old list intact; releasing before
    // reset keeps the unique_ptr from freeing the list it still heads, and on failure the old list
    // is freed on return.
    curl_slist* next = curl_slist_append(list.get(), l.c_str());
    if (!next) {
      result.errorText = "out of memory";
      return result;
    }
    list.release();
    list.reset(next);
  }

  // Declared after the header list: a handle must not outlive the list it points at.
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
  if (!easy || !multi) {
    result.errorText = "cannot create a transfer handle";
    return result;
  }
  CURL* e = easy.get();

  // Zeroed so the result can tell whether libcurl wrote a message; libcurl writes into it during
  // the transfer.
  char errorBuffer[CURL_ERROR_SIZE] = {0};
  // The target rides in the URL rather than CURLOPT_REQUEST_TARGET, which would also
  // replace the absolute form a proxy needs; PATH_AS_IS keeps it byte for byte.
  std::string url = rq.origin + (rq.target.empty() ? "/" : rq.target);
  curl_easy_setopt(e, CURLOPT_URL, url.c_str());
  curl_easy_setopt(e, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(e, CURLOPT_HTTP_CONTENT_DECODING, 0L);
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  // Ending a transfer must not wait for a name lookup that hangs: the resolver
  // thread is left to finish on its own instead of being joined.
  curl_easy_setopt(e, CURLOPT_QUICK_EXIT, 1L);
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, list.get());
  curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errorBuffer);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, HeaderCallback);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, WriteCallback);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(e, CURLOPT_DEBUGFUNCTION, DebugCallback);
  curl_easy_setopt(e, CURLOPT_DEBUGDATA, &t);
  curl_easy_setopt(e, CURLOPT_VERBOSE, 1L);  // the only way to see the request headers as sent

  if (rq.method == "GET") {
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
  } else if (rq.method == "HEAD" && !rq.sendBody) {
    // An answer to HEAD announces a body it never sends: waiting for it would stall.
    curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
  } else if (rq.method == "POST") {
    curl_easy_setopt(e, CURLOPT_POST, 1L);
  } else {
    // Every other verb, and HEAD with a body: POST mode enables the body and CUSTOMREQUEST
    // replaces the verb on the request line.
    if (rq.sendBody) curl_easy_setopt(e, CURLOPT_POST, 1L);
    curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, rq.method.c_str());
  }
  if (rq.sendBody || rq.method == "POST") {
    // A POST without sendBody sends an empty body. The size is set before COPYPOSTFIELDS, which
    // copies that many bytes, so a body holding zero bytes goes whole.
    const std::string& body = rq.sendBody ? rq.body : std::string();
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(e, CURLOPT_COPYPOSTFIELDS, body.c_str());
  }

  if (rq.connectTimeoutMs > 0)
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(rq.connectTimeoutMs));
  if (!rq.user.empty() || !rq.password.empty()) {
    curl_easy_setopt(e, CURLOPT_USERNAME, rq.user.c_str());
    curl_easy_setopt(e, CURLOPT_PASSWORD, rq.password.c_str());
    // CURLAUTH_ANY lets libcurl pick the scheme from the challenge and resend, which is why
    // HeaderCallback holds back a challenge when credentials are set.
    curl_easy_setopt(e, CURLOPT_HTTPAUTH, CURLAUTH_ANY);
  }
  switch (rq.proxyMode) {
    case TMyInetProxy::Preconfigured:
      break;  // libcurl reads http_proxy, https_proxy, all_proxy and no_proxy
    case TMyInetProxy::Direct:
      // An empty proxy name turns off any proxy, including one from the environment.
      curl_easy_setopt(e, CURLOPT_PROXY, "");
      break;
    case TMyInetProxy::Named:
      curl_easy_setopt(e, CURLOPT_PROXY, rq.proxy.c_str());
      curl_easy_setopt(e, CURLOPT_NOPROXY, "");  // a named proxy has no bypass list
      if (!rq.proxyUser.empty() || !rq.proxyPassword.empty()) {
        curl_easy_setopt(e, CURLOPT_PROXYUSERNAME, rq.proxyUser.c_str());
        curl_easy_setopt(e, CURLOPT_PROXYPASSWORD, rq.proxyPassword.c_str());
        curl_easy_setopt(e, CURLOPT_PROXYAUTH, CURLAUTH_ANY);
      }
      break;
  }
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, rq.verifyPeer ? 1L : 0L);
  // 2 checks the certificate's name against the host; 0 skips both checks.
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, rq.verifyPeer ? 2L : 0L);
  if (!rq.caFile.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, rq.caFile.c_str());

  if (curl_multi_add_handle(multi.get(), e) != CURLM_OK) {
    result.errorText = "cannot start the transfer";
    return result;
  }
  // Without a cancel object the transfer runs; with one already cancelled the loop is skipped and
  // the outcome is Cancelled.
  bool attached = cancel == nullptr || cancel->Attach(multi.get());
  const uint64_t start = MyPlatform_TickCount64();
  t.lastActivity = start;
  uint64_t lastPoll = start;
  TMyInetOutcome interrupted = TMyInetOutcome::Done;
  bool finished = false;
  CURLcode code = CURLE_OK;

  if (!attached) interrupted = TMyInetOutcome::Cancelled;
  while (attached) {
    int running = 0;
    // A multi-level error ends the loop as a finished transfer with CURLE_FAILED_INIT, reported as
    // Failed.
    if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
      code = CURLE_FAILED_INIT;
      finished = true;
      break;
    }
    if (running == 0) {
      int left = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi.get(), &left))
        if (msg->msg == CURLMSG_DONE) code = msg->data.result;
      finished = true;
      break;
    }
    if (cancel && cancel->IsCancelled()) {
      interrupted = TMyInetOutcome::Cancelled;
      break;
    }
    uint64_t now = MyPlatform_TickCount64();
    if (rq.deadlineTick != 0 && now >= rq.deadlineTick) {
      interrupted = TMyInetOutcome::DeadlineExpired;
      break;
    }
    if (rq.idleTimeoutMs > 0 && now - t.lastActivity >= static_cast<uint64_t>(rq.idleTimeoutMs)) {
      interrupted = TMyInetOutcome::TimedOut;
      break;
    }
    const uint64_t interval = static_cast<uint64_t>(std::max(1, rq.pollIntervalMs));
    if (now - lastPoll >= interval) {
      lastPoll = now;
      if (events.OnPoll()) {
        interrupted = TMyInetOutcome::StoppedByCaller;
        break;
      }
    }
    // Sleep until the next OnPoll, cut to the deadline or the idle limit, both still ahead after
    // the checks above. Example: interval 100, last poll 30 ms ago, deadline 20 ms away: wait 20.
    // At least 1 ms is passed; Cancel wakes the poll early.
    uint64_t wait = interval - std::min(interval, now - lastPoll);
    if (rq.deadlineTick != 0) wait = std::min(wait, rq.deadlineTick - now);
    if (rq.idleTimeoutMs > 0)
      wait = std::min(wait, t.lastActivity + static_cast<uint64_t>(rq.idleTimeoutMs) - now);
    curl_multi_poll(multi.get(), nullptr, 0, static_cast<int>(std::max<uint64_t>(wait, 1)),
                    nullptr);
  }
  // Detached before the handles are destroyed on return, so a late Cancel finds multi_ null
  // instead of waking a freed handle.
  if (cancel) cancel->Detach();

  // A challenge answer that libcurl did not follow up is the final answer after all.
  if (finished && code == CURLE_OK) t.Deliver();

  // A stop by an event outranks libcurl's code, since a callback returning 0 makes libcurl report
  // a write error.
  if (!finished) {
    result.outcome = interrupted;
  } else if (code == CURLE_OK) {
    result.outcome = t.stopped ? TMyInetOutcome::StoppedByCaller : TMyInetOutcome::Done;
  } else if (t.stopped) {
    result.outcome = TMyInetOutcome::StoppedByCaller;
  } else if (code == CURLE_PEER_FAILED_VERIFICATION) {
    result.outcome = TMyInetOutcome::CertificateFailed;
  } else if (code == CURLE_OPERATION_TIMEDOUT) {
    result.outcome = TMyInetOutcome::TimedOut;
  } else {
    result.outcome = TMyInetOutcome::Failed;
  }
  result.curlCode = static_cast<int>(code);
  // libcurl's detailed message is preferred, else the generic text for a failing code, else empty.
  result.errorText =
      errorBuffer[0] ? errorBuffer : (code != CURLE_OK ? curl_easy_strerror(code) : "");
  result.headersSeen = t.delivered;
  // Filled only when OnHeaders saw the block, so one still pending when the transfer broke off is
  // not reported.
  result.statusCode = t.delivered ? t.finalStatus : 0;
  result.responseHeaders = t.delivered ? t.finalBlock : std::string();
  result.requestHeaders = std::move(t.requestHeaders);
  result.bodyBytes = t.bodyBytes;
  if (result.outcome == TMyInetOutcome::CertificateFailed) {
    long verify = 0;
    curl_easy_getinfo(e, CURLINFO_SSL_VERIFYRESULT, &verify);
    result.verifyResult = verify;
  }
  curl_multi_remove_handle(multi.get(), e);
  return result;
}
