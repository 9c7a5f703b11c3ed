#pragma once

// The bookmarks of the readers' benchmarks: 50 sites of 20 sections of 100
// links, 100 000 in all, each with an address and a title of common length.

#include <string>

namespace benchstores {

constexpr int kTop = 50, kSub = 20, kPerFolder = 100;

inline std::string Url(int a, int b, int c) {
  return "https://site" + std::to_string(a) + ".example.com/section/" + std::to_string(b) +
         "/article-" + std::to_string(c) + ".html?ref=bookmarks";
}

inline std::string Title(int a, int b, int c) {
  return "Article " + std::to_string(c) + " of section " + std::to_string(b) + " on site " +
         std::to_string(a) + " – Zürich café";
}

}  // namespace benchstores
