#pragma once

// Where the browsers keep their default profile and bookmark store on Linux:
// the Chromium family under the configuration folder ($XDG_CONFIG_HOME or
// ~/.config), Firefox under ~/.mozilla. Each answers a path, or "" when
// nothing is there; folders are searched in name order, links not entered.

#include <string>

std::string ChromeProfileFolder();
std::string EdgeProfileFolder();
std::string BraveProfileFolder();
std::string VivaldiProfileFolder();
// ~/.mozilla/firefox (profiles sit directly inside), else ~/.mozilla.
std::string FirefoxProfilesFolder();

// The first file named "Bookmarks" (case ignored, no extension) below the profile.
std::string ChromeBookmarksFile();
std::string EdgeBookmarksFile();
std::string BraveBookmarksFile();
std::string VivaldiBookmarksFile();
std::string FirefoxPlacesFile();
