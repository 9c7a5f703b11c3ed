#pragma once

// The results of the last check of a browser's bookmarks, kept between
// sessions in one file per browser ("data/Chrome.dat" and so on in the data
// folder): one line per bookmark, url TAB error TAB status, CR LF, UTF-8.
// Main thread only.

#include <string>

#include "foundation/mystringlist.h"

// The lines of the current browser source's file; TakeLastStatus empties each
// line it uses up.
extern TStringList LastStatusLines;

// Empty for a source without a result file (the file sources).
std::string StatusFileName(const std::string& source);
// For a browser source on show: the lines of the source's file (none when missing).
void LoadLastStatus(const std::string& source);
// Writes the file of the source from the bookmark list, replacing the old one.
void SaveLastStatus(const std::string& source);
// The same, but never with an empty list: a source that could not be read
// keeps its stored results.
void SaveLastStatusIfListed(const std::string& source);
// The first stored line of exactly this address gives its error code and
// status and is used up (emptied); false (both empty) without one.
bool TakeLastStatus(const std::string& url, std::string& error, std::string& status);
