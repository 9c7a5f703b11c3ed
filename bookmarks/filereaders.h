#pragma once

// The readers of bookmark files: HTML (a Netscape bookmark file by its
// folders, any other page by its links), CSV, tab-delimited and plain text.

#include <string>
#include <string_view>

#include <cstdint>

// The highest field index the CSV and tab-delimited readers take; a higher
// choice reads field 0.
constexpr int32_t kMaxUrlField = 1000;

void ReadHtmlBookmarks();
void ReadCsvBookmarks();
void ReadTabBookmarks();
void ReadTextBookmarks();

bool IsNetscapeBookmarkFile(const std::string& text);
// A CSV line with TAB between its fields. A line in this program's export form
// (it starts and ends with a double quote) loses these two, and each "," is a
// field break; but where a quote beside a comma is no part of a "," and the
// line reads cleanly field by field (each quoted value closes before a comma or
// the end), it is another program's line with fields not in quotes. A line
// without quotes breaks at every comma; any other line breaks at each comma
// outside a field in quotes, whose quotes go ("" inside one is one quote), and
// from a quote that never closes (or whose close opens a later field) on at
// every comma. A quote inside a quoted value that stands before neither a comma
// nor the end is part of the value, which then ends at the next comma unless
// the next quote after that comma closes it: a bad value costs only itself,
// also as the first field. A TAB inside quotes is a blank.
std::string CsvLineToFields(std::string_view line);
// Takes the folders and bookmarks of a Netscape bookmark file line by line from
// CheckFile->Text, which the HTML reader has just read from that file.
void ReadNetscapeBookmarks();
