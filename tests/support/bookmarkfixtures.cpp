#include "bookmarkfixtures.h"

#include <sqlite3.h>

#include <cstdio>
#include <stdexcept>

namespace testsupport {

FixtureNode FixtureNode::Folder(std::string title, std::vector<FixtureNode> children) {
  FixtureNode n;
  n.title = std::move(title);
  n.children = std::move(children);
  n.folder = true;
  return n;
}

FixtureNode FixtureNode::Link(std::string title, std::string url) {
  FixtureNode n;
  n.title = std::move(title);
  n.url = std::move(url);
  return n;
}

std::string ChromiumQuote(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '<':
        out += "\\u003C";
        break;
      case '>':
        out += "\\u003E";
        break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04X", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

namespace {

void ChromiumNode(const FixtureNode& n, int& id, const std::string& indent, std::string& out) {
  const std::string in = indent + "   ";
  const std::string guid = "\"00000000-0000-4000-8000-" + std::to_string(100000000000 + id) + "\"";
  out += indent + "{\n";
  if (n.folder) {
    out += in + "\"children\": [ ";
    for (size_t i = 0; i < n.children.size(); ++i) {
      if (i) out += ", ";
      ChromiumNode(n.children[i], id, in, out);
    }
    out += " ],\n";
    out += in + "\"date_added\": \"13300000000000000\",\n";
    out += in + "\"date_last_used\": \"0\",\n";
    out += in + "\"date_modified\": \"13300000000000001\",\n";
    out += in + "\"guid\": " + guid + ",\n";
    out += in + "\"id\": \"" + std::to_string(id++) + "\",\n";
    out += in + "\"name\": " + ChromiumQuote(n.title) + ",\n";
    out += in + "\"type\": \"folder\"\n";
  } else {
    out += in + "\"date_added\": \"13300000000000000\",\n";
    out += in + "\"date_last_used\": \"0\",\n";
    out += in + "\"guid\": " + guid + ",\n";
    out += in + "\"id\": \"" + std::to_string(id++) + "\",\n";
    out += in + "\"meta_info\": {\n" + in + "   \"last_visited_desktop\": \"13300000000000000\"\n" +
           in + "},\n";
    out += in + "\"name\": " + ChromiumQuote(n.title) + ",\n";
    out += in + "\"type\": \"url\",\n";
    out += in + "\"url\": " + ChromiumQuote(n.url) + "\n";
  }
  out += indent + "}";
}

void NetscapeNodes(const std::vector<FixtureNode>& nodes, const std::string& indent,
                   std::string& out) {
  for (const FixtureNode& n : nodes) {
    if (n.folder) {
      out += indent + "<DT><H3 ADD_DATE=\"1700000000\" LAST_MODIFIED=\"1700000001\">" + n.title +
             "</H3>\n";
      out += indent + "<DL><p>\n";
      NetscapeNodes(n.children, indent + "    ", out);
      out += indent + "</DL><p>\n";
    } else {
      out += indent + "<DT><A HREF=\"" + n.url + "\" ADD_DATE=\"1700000000\">" + n.title + "</A>\n";
    }
  }
}

std::string SqlText(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

}  // namespace

std::string ChromiumStoreText(const FixtureNode& bar, const FixtureNode& other,
                              const FixtureNode& synced) {
  int id = 1;
  std::string out = "{\n   \"checksum\": \"00000000000000000000000000000000\",\n   \"roots\": {\n";
  out += "      \"bookmark_bar\": ";
  ChromiumNode(bar, id, "      ", out);
  out += ",\n      \"other\": ";
  ChromiumNode(other, id, "      ", out);
  out += ",\n      \"synced\": ";
  ChromiumNode(synced, id, "      ", out);
  out += "\n   },\n   \"version\": 1\n}\n";
  return out;
}

std::string NetscapeHtmlText(const std::vector<FixtureNode>& top) {
  std::string out =
      "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n"
      "<!-- This is an automatically generated file.\n"
      "     It will be read and overwritten.\n"
      "     DO NOT EDIT! -->\n"
      "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\n"
      "<TITLE>Bookmarks</TITLE>\n"
      "<H1>Bookmarks</H1>\n"
      "<DL><p>\n";
  NetscapeNodes(top, "    ", out);
  out += "</DL><p>\n";
  return out;
}

PlacesDb::PlacesDb(const std::string& path) {
  std::remove(path.c_str());
  if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK)
    throw std::runtime_error("cannot create " + path);
  Exec(
      "CREATE TABLE moz_places (id INTEGER PRIMARY KEY, url LONGVARCHAR, title LONGVARCHAR, "
      "rev_host LONGVARCHAR, visit_count INTEGER DEFAULT 0, hidden INTEGER DEFAULT 0 NOT NULL, "
      "typed INTEGER DEFAULT 0 NOT NULL, frecency INTEGER DEFAULT -1 NOT NULL, "
      "last_visit_date INTEGER, guid TEXT, foreign_count INTEGER DEFAULT 0 NOT NULL, "
      "url_hash INTEGER DEFAULT 0 NOT NULL, description TEXT, preview_image_url TEXT, "
      "site_name TEXT, origin_id INTEGER, recalc_frecency INTEGER NOT NULL DEFAULT 0, "
      "alt_frecency INTEGER, recalc_alt_frecency INTEGER NOT NULL DEFAULT 0);");
  Exec(
      "CREATE TABLE moz_bookmarks (id INTEGER PRIMARY KEY, type INTEGER, fk INTEGER DEFAULT "
      "NULL, parent INTEGER, position INTEGER, title LONGVARCHAR, keyword_id INTEGER, "
      "folder_type TEXT, dateAdded INTEGER, lastModified INTEGER, guid TEXT, syncStatus INTEGER "
      "NOT NULL DEFAULT 0, syncChangeCounter INTEGER NOT NULL DEFAULT 1);");
  Exec(
      "INSERT INTO moz_bookmarks (id, type, parent, position, title, guid) VALUES "
      "(1, 2, 0, 0, '', 'root________'), (2, 2, 1, 0, 'menu', 'menu________'), "
      "(3, 2, 1, 1, 'toolbar', 'toolbar_____'), (4, 2, 1, 2, 'tags', 'tags________'), "
      "(5, 2, 1, 3, 'unfiled', 'unfiled_____'), (6, 2, 1, 4, 'mobile', 'mobile______');");
}

PlacesDb::~PlacesDb() { Close(); }

void PlacesDb::Exec(const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    const std::string message = error ? error : "unknown error";
    sqlite3_free(error);
    throw std::runtime_error(message + " in " + sql);
  }
}

int64_t PlacesDb::Place(const std::string& url, const std::string& title) {
  Exec("INSERT INTO moz_places (url, title, foreign_count) VALUES (" + SqlText(url) + ", " +
       SqlText(title) + ", 1);");
  return sqlite3_last_insert_rowid(db_);
}

int64_t PlacesDb::Row(int32_t type, const std::string& fk, const std::string& parent,
                      const std::string& title) {
  Exec("INSERT INTO moz_bookmarks (type, fk, parent, position, title) VALUES (" +
       std::to_string(type) + ", " + fk + ", " + parent + ", " + std::to_string(position_++) +
       ", " + SqlText(title) + ");");
  return sqlite3_last_insert_rowid(db_);
}

int64_t PlacesDb::Folder(int64_t parent, const std::string& title) {
  return Row(2, "NULL", std::to_string(parent), title);
}

int64_t PlacesDb::Bookmark(int64_t parent, const std::string& title, const std::string& url) {
  return Row(1, std::to_string(Place(url, title)), std::to_string(parent), title);
}

void PlacesDb::Separator(int64_t parent) { Row(3, "NULL", std::to_string(parent), ""); }

int64_t PlacesDb::BookmarkWithParentText(const std::string& parent, const std::string& title,
                                         const std::string& url) {
  return Row(1, std::to_string(Place(url, title)), SqlText(parent), title);
}

void PlacesDb::UseWal() {
  Exec("PRAGMA journal_mode=WAL;");
  Exec("PRAGMA wal_autocheckpoint=0;");
  sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
}

void PlacesDb::Close() {
  if (db_) sqlite3_close(db_);
  db_ = nullptr;
}

}  // namespace testsupport
