#pragma once

// The HTTP client's cookie jar, redirect targets and meta refresh. No state;
// safe on any thread.

#include <cstdint>
#include <string>
#include <vector>

// The jar is one Set-Cookie value per line, lines joined by CR LF. A value
// replaces the line holding a cookie of the same name (the text before the
// first "="); a value already in the jar as a whole line changes nothing.
void MyWeb_SetCookie(std::string& jar, const std::string& value);
// The same for the Set-Cookie values of one answer, in order, in one pass over
// the jar: the jar text is the one that setting them one by one would give.
void MyWeb_SetCookies(std::string& jar, const std::vector<std::string>& values);

// The value of a Cookie request header: each line's name=value pair, without
// attributes, joined by "; ".
std::string MyWeb_CookieHeader(const std::string& jar);

// The cookie's name: the text before the first "=" of a Set-Cookie value, trimmed.
std::string MyWeb_CookieName(const std::string& value);

// Value of one attribute of a Set-Cookie value ("Domain", "Secure"; ASCII case
// folded); `present` tells whether the attribute is there at all.
std::string MyWeb_CookieAttribute(const std::string& value, const std::string& name, bool& present);

// The domain a cookie set by `host` with that Domain attribute goes to (subdomains
// included), lower-cased and without leading dots; empty when the cookie stays
// host-only: no attribute, a domain the host is not in, a domain without an inner
// dot, or a host that is an IP address.
std::string MyWeb_CookieDomain(const std::string& host, const std::string& domainAttribute);

// The host is an IP address: IPv6 (with a ":"), or a last label the resolver
// reads as a number (IPv4 in any of its spellings).
bool MyWeb_IsIpLiteral(const std::string& host);

// Absolute, normalised target of a Location value given on the request address,
// in Punycode form; empty when there is none (it names only the request's host, or
// has a scheme other than http and https). Relative references resolve as RFC 3986
// says: "?q" keeps the path, "x.html" and "../x" go from the path's folder.
std::string MyWeb_AbsoluteLocation(const std::string& requestUrl, const std::string& location);

// The target of the page's first refresh META that names one, or empty; delay
// is 0 unless a target is found.
std::string MyWeb_GetMetaRefresh(const std::string& page, const std::string& pageUrl,
                                 int32_t& delay);
