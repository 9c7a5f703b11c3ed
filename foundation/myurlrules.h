#pragma once

// Where an address's fragment and query start. Turning a file address into a
// path needs them as much as the web library does, so they live here, once.

#include <cstddef>
#include <string>
#include <string_view>

// The last "#", when the text after it holds no "/", "\" or "!" and the whole
// address holds no "?", "&", ";" or "="; else npos. So a hash-bang route, a "#"
// in a folder name ("/C#/notes.htm") and a "#" after a query stay in the address.
inline size_t MyUrl_FragmentStart(std::string_view url) {
  const size_t pos = url.rfind('#');
  if (pos == std::string_view::npos) return pos;
  if (url.find_first_of("/\\!", pos + 1) != std::string_view::npos) return std::string_view::npos;
  if (url.find_first_of("?&;=") != std::string_view::npos) return std::string_view::npos;
  return pos;
}

// The first "?", or npos.
inline size_t MyUrl_QueryStart(std::string_view url) { return url.find('?'); }

// An absolute path with its "." and ".." segments removed as RFC 3986 and
// browsers remove them: "/a/../404" is "/404", "/a/.." is "/", "" is "/".
std::string MyUrl_RemoveDotSegments(std::string_view path);
