#pragma once

// The bookmarks of the readers' benchmarks: 50 sites of 20 sections of 100
// links, 100 000 in all, each with an address and a title of common length.

#include <string>
#include <vector>

#include "bookmarkfixtures.h"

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

// Those bookmarks as folders "Site a" of folders "Section b".
inline std::vector<testsupport::FixtureNode> Tree() {
  using testsupport::FixtureNode;
  std::vector<FixtureNode> top;
  for (int a = 0; a < kTop; ++a) {
    std::vector<FixtureNode> subs;
    for (int b = 0; b < kSub; ++b) {
      std::vector<FixtureNode> links;
      for (int c = 0; c < kPerFolder; ++c)
        links.push_back(FixtureNode::Link(Title(a, b, c), Url(a, b, c)));
      subs.push_back(FixtureNode::Folder("Section " + std::to_string(b), std::move(links)));
    }
    top.push_back(FixtureNode::Folder("Site " + std::to_string(a), std::move(subs)));
  }
  return top;
}

// The same folders and bookmarks in a places.sqlite, under the bookmarks menu.
inline void WritePlaces(const std::string& path) {
  testsupport::PlacesDb db(path);
  db.Begin();
  for (int a = 0; a < kTop; ++a) {
    const int64_t site = db.Folder(testsupport::PlacesDb::kMenu, "Site " + std::to_string(a));
    for (int b = 0; b < kSub; ++b) {
      const int64_t section = db.Folder(site, "Section " + std::to_string(b));
      for (int c = 0; c < kPerFolder; ++c) db.Bookmark(section, Title(a, b, c), Url(a, b, c));
    }
  }
  db.Commit();
}

}  // namespace benchstores
