#pragma once

// The readers of bookmark files: HTML (a Netscape bookmark file by its
// folders, any other page by its links), CSV, tab-delimited and plain text.

#include <string>

void ReadHtmlBookmarks();
void ReadCsvBookmarks();
void ReadTabBookmarks();
void ReadTextBookmarks();

bool IsNetscapeBookmarkFile(const std::string& text);
// Reads CheckFile's file again and takes its folders and bookmarks line by line.
void ReadNetscapeBookmarks();
