/*
 * Builds each browser's profile folder by joining a fixed relative path to a special folder, and
 * keeps it only if that folder exists; the bookmark store is then a recursive file search below
 * it. An empty string passes through every step: an unknown base, a missing folder or an empty
 * profile each answer "" without any search.
 */
#include "bookmarks/browserprofiles.h"

#include "foundation/myfiles.h"
#include "foundation/mypaths.h"
#include "tracing/mytrace.h"

namespace {

std::string ProfileUnder(const std::string& base, const std::string& sub) {
  // An unknown special folder answers "" before any folder test.
  if (base.empty()) return {};
  const std::string folder = MyPath_IncludeBackslash(base) + sub;
  return MyDir_Exists(folder) ? folder : std::string();
}

std::string ConfigProfile(const std::string& sub) {
  return ProfileUnder(MySpecialFolder(CSIDL_LOCAL_APPDATA), sub);
}

std::string MozillaFolder(const std::string& sub) {
  return ProfileUnder(MySpecialFolder(CSIDL_PROFILE), sub);
}

std::string StoreBelow(const std::string& profile) {
  // No search is started for a profile that was not found.
  return profile.empty() ? std::string() : MyFile_FindRecursive(profile, "bookmarks.");
}

}  // namespace

std::string ChromeProfileFolder() { return ConfigProfile("google-chrome/Default"); }
std::string EdgeProfileFolder() { return ConfigProfile("microsoft-edge/Default"); }
std::string BraveProfileFolder() { return ConfigProfile("BraveSoftware/Brave-Browser/Default"); }
std::string VivaldiProfileFolder() { return ConfigProfile("vivaldi/Default"); }

std::string FirefoxProfilesFolder() {
  MY_TRACE("FirefoxProfilesFolder");
  std::string folder = MozillaFolder(".mozilla/firefox");
  // The firefox subfolder is preferred; otherwise the whole .mozilla folder is answered.
  if (folder.empty()) folder = MozillaFolder(".mozilla");
  return folder;
}

std::string ChromeBookmarksFile() { return StoreBelow(ChromeProfileFolder()); }
std::string EdgeBookmarksFile() { return StoreBelow(EdgeProfileFolder()); }
std::string BraveBookmarksFile() { return StoreBelow(BraveProfileFolder()); }
std::string VivaldiBookmarksFile() { return StoreBelow(VivaldiProfileFolder()); }

std::string FirefoxPlacesFile() {
  MY_TRACE("FirefoxPlacesFile");
  std::string found;
  const std::string firefox = MozillaFolder(".mozilla/firefox");
  if (!firefox.empty()) found = MyFile_FindRecursive(firefox, "places.sqlite");
  // Only when the first search found nothing is the folder FirefoxProfilesFolder answers searched,
  // which is .mozilla itself when the firefox subfolder is missing.
  if (found.empty()) {
    const std::string profiles = FirefoxProfilesFolder();
    if (!profiles.empty()) found = MyFile_FindRecursive(profiles, "places.sqlite");
  }
  return found;
}
