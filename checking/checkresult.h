#pragma once

// How one finished check turns into an error code and a status text, and
// whether its address earns the one retry through the helper program. Pure
// text work, no state: the scheduler feeds it and stores what it answers.

#include <cstdint>
#include <string>

struct RCrackUrl;

// Internal codes handed to TMyCheck::CheckDone beside the HTTP status.
inline constexpr int32_t kCheckCodeNone = 0;        // a 2xx answer, or a non-web thread result
inline constexpr int32_t kCheckCodeHttpError = 1;   // a web answer outside 200..299
inline constexpr int32_t kCheckCodeBadUrl = 100;    // a web address that cannot be split
inline constexpr int32_t kCheckCodeGivenUp = 107;   // the watchdog gave the thread up
inline constexpr int32_t kCheckCodeNotChecked = 109;
inline constexpr int32_t kCheckCodeFileMissing = 110;
inline constexpr int32_t kCheckCodeFileFound = 111;
inline constexpr int32_t kCheckCodeExcluded = 112;
// The retry through the helper program brought no answer: it tells nothing
// about the address, so the direct check's result stands.
inline constexpr int32_t kCheckCodeNoAnswer = 113;

struct TCheckVerdict {
  std::string Error;   // the error code as text, or empty
  std::string Status;  // before the redirection prefix
  bool Retry = false;  // ask for MarkForRetry
};

// The ordered tests of CheckDone. checkUrl and finalUrl are the bookmark's
// (finalUrl empty when the check ended where it started); `checked` is
// checkUrl as the check split it (null: split here when needed).
TCheckVerdict ClassifyCheck(bool aborted, const std::string& body, const std::string& scheme,
                            int32_t httpStatus, int32_t code, const std::string& checkUrl,
                            const std::string& finalUrl, const RCrackUrl* checked = nullptr);

// An address in the form in which it is compared with where a check ended:
// fragment removed, an empty or default port dropped and any other written
// without leading zeros, host in Punycode, percent-encoding normalised (escapes of
// unreserved characters decoded, other escapes and raw bytes a browser would
// escape as "%" and two hex digits), lower case, and host and path as a browser
// writes them (IPv4 numbers in dotted decimal, IPv6 short, no trailing dot after
// the host, dot segments folded, an empty path as "/"). So the browser engine's
// "/%C3%B6" and the bookmark's "/ö" are one address, and so are its
// "http://127.0.0.1/" and the bookmark's "http://2130706433./".
std::string ComparableUrl(const std::string& url);

// The status as SetResult stores it: "redirected, " in front when the final
// address differs from the address beyond case, "www.", trailing "/" and the
// forms ComparableUrl folds.
std::string RedirectedStatus(const std::string& url, const std::string& finalUrl,
                             const std::string& status);

// TAB, CR and LF as blanks: a status is one field of a result-file line, and
// parts of it (a file name) come from the server.
std::string CleanStatusText(std::string text);

// Appends the reasons why a page that answered with success is an error page.
void ClassifyPage(const std::string& body, const std::string& checkUrl,
                  const std::string& finalUrl, std::string& result,
                  const RCrackUrl* checked = nullptr);
// A meta refresh that leads to another host or another folder.
bool DetectHtmlRedirection(const std::string& body, const std::string& checkUrl,
                           const RCrackUrl* checked = nullptr);

// "Check: shown/total" of the status line.
std::string CheckProgressText(int32_t done, int32_t running, int32_t total);
// The mark-up of the command-line run's closing dialog.
std::string CheckSummaryText(int32_t warnings, int32_t errors);
