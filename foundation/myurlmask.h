#pragma once

// Hiding the password of every address a line shows. Message boxes, the lines
// a box leaves in the error log and the HTTP log all show addresses, so it
// lives below them all, once.

#include <string>
#include <string_view>

// The address with the password of its user part shown as "***", for every
// line that shows an address. The password runs from the authority's first ":"
// to the last "@" of the address: `MyUrl_Crack` ends the user part at the first
// "@" and the authority at the first "/", "?" or "#", but a password may hold
// any of them ("alice:p@ss/w0rd9@h", "alice:pa/ss@h"), and no "@" short of the
// last is sure to lie past it. So an "@" in a path hides the host with the
// password: "http://u:p@h/a@b.c" shows as "http://u:***@b.c". "\" stands for
// "/" as browsers read it ("http:\\u:p@h\x").
std::string MyUrl_HidePassword(const std::string& url);
// Every address in a text (after "://", or after "//" that is not inside a
// name, "\" read as "/") with its password hidden as `MyUrl_HidePassword` does.
// A password may hold a blank, a quote or anything else but a line break, so
// it is hidden up to the last "@" of its line: "x http://u:p@h/ 'a@b'" shows
// as "x http://u:***@b'".
std::string MyUrl_HidePasswords(std::string_view text);
