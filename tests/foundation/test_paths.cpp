/*
 * Tests the path helpers: adding and removing separators, converting drive-letter paths to and
 * from a portable "$:" form keyed to the program's drive, turning file URLs into local or UNC
 * paths, finding special folders from XDG variables, creating a private temp folder, and finding
 * the program's own folder. Several tests change process environment variables and put them back
 * before returning.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>

#include "foundation/mypaths.h"
#include "tests/support/testsupport.h"

TEST(Paths, TrailingAndLeadingSeparators) {
  EXPECT_EQ(MyPath_IncludeBackslash(""), "/");
  EXPECT_EQ(MyPath_IncludeBackslash("/"), "/");
  EXPECT_EQ(MyPath_IncludeBackslash("/a/b"), "/a/b/");
  // Every trailing separator goes, not just the last one.
  EXPECT_EQ(MyPath_ExcludeBackslash("/a/dir//"), "/a/dir");
  EXPECT_EQ(MyPath_ExcludeBackslash("/a"), "/a");
  EXPECT_EQ(MyPath_IncludeSlash(""), "/");
  EXPECT_EQ(MyPath_IncludeSlash("http://x/a/"), "http://x/a/");
  EXPECT_EQ(MyPath_ExcludeSlash("a///"), "a");
  EXPECT_EQ(MyPath_RemoveLeadingSlashes("///a/b/"), "a/b/");
  EXPECT_EQ(MyPath_RemoveLeadingSlashes(""), "");
}

TEST(Paths, PortableFormAsTextRule) {
  // A path on the program's own drive, matched without regard to letter case, becomes "$:";
  // FromPortable puts the program's drive letter back in place of "$". A UNC path, another drive
  // or a program without a drive letter leaves the path as it is.
  struct Case {
    const char* path;
    const char* program;
    const char* to;
    const char* from;
  } cases[] = {
      {"c:\\x", "C:\\prog\\m.exe", "$:\\x", "c:\\x"},
      {"D:\\x", "C:\\prog\\m.exe", "D:\\x", "D:\\x"},
      {"$:\\x", "E:\\prog\\m.exe", "$:\\x", "E:\\x"},
      {":", "E:\\prog\\m.exe", ":", ":"},
      {"$:", "E:\\prog\\m.exe", "$:", "$:"},  // two characters alone stay
      {"\\\\srv\\x", "C:\\m.exe", "\\\\srv\\x", "\\\\srv\\x"},
      // A program without a drive letter changes nothing.
      {"$:\\x", "/usr/bin/morvane", "$:\\x", "$:\\x"},
      {"/home/u/x", "/usr/bin/morvane", "/home/u/x", "/home/u/x"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MyPath_ToPortable(c.path, c.program), c.to) << c.path;
    EXPECT_EQ(MyPath_FromPortable(c.path, c.program), c.from) << c.path;
  }
  // With the program argument left out, neither direction changes these paths.
  EXPECT_EQ(MyPath_ToPortable("/home/x"), "/home/x");
  EXPECT_EQ(MyPath_FromPortable("$:\\x"), "$:\\x");
}

// Double-encoded escapes such as "%2520" decode to a space, but an encoded slash and "%00" stay as
// text. Query and fragment are cut, doubled slashes collapse, a drive letter gives backslashes,
// and a host other than localhost gives a UNC path.
TEST(Paths, FromFileUrl) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"file:///home/u/a%20b.htm#top", "/home/u/a b.htm"},
      {"file://localhost/etc/x", "/etc/x"},
      {"FILE:///tmp//x?q=1", "/tmp/x"},
      {"file:///home/u/a%2520b.htm", "/home/u/a b.htm"},  // encoded twice
      {"file:///a/%2523%2526%252F.htm", "/a/#&%2F.htm"},
      {"file:///a/%23%26.htm", "/a/#&.htm"},
      {"file:///a/%C3%A4.htm", "/a/\xC3\xA4.htm"},
      {"file:///a/b%00c", "/a/b%00c"},
      {"FILE:///c:/dir/a.htm#top", "c:\\dir\\a.htm"},
      // Only a fragment as the web library reads one goes: not a "#" in a folder's name.
      {"file:///home/u/C#/notes.htm", "/home/u/C#/notes.htm"},
      {"file:///home/u/C#/notes.htm#top", "/home/u/C#/notes.htm"},
      {"file:///home/u/a.htm?x=1#top", "/home/u/a.htm"},
      {"file:///C:/a%20b.htm", "C:\\a b.htm"},
      {"c:/dir/a.htm", "c:\\dir\\a.htm"},
      {"file://server/share/a.htm", "\\\\server\\share\\a.htm"},
      {"https://example.org/a.htm", "https://example.org/a.htm"},
      {"/home/u/a.htm", "/home/u/a.htm"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(MyPath_FromFileUrl(c.in), c.out) << c.in;
}

TEST(Paths, SpecialFoldersFollowXdg) {
  testsupport::TempDir dir;
  const char* oldConfig = getenv("XDG_CONFIG_HOME");
  // The value is copied now because the later setenv may free the buffer getenv returned.
  const std::string saved = oldConfig ? oldConfig : "";
  setenv("XDG_CONFIG_HOME", (dir.Path() + "/cfg/").c_str(), 1);
  // The trailing slash in the variable is dropped from the result.
  EXPECT_EQ(MySpecialFolder(CSIDL_APPDATA), dir.Path() + "/cfg");
  EXPECT_EQ(MySpecialFolder(CSIDL_LOCAL_APPDATA), dir.Path() + "/cfg");
  EXPECT_EQ(MyAppDataFolder(), dir.Path() + "/cfg");
  setenv("XDG_CONFIG_HOME", "relative/cfg", 1);  // ignored: must be absolute
  // A relative value is ignored and the result falls back to a ".config" folder.
  EXPECT_EQ(MyAppDataFolder().substr(MyAppDataFolder().size() - 8), "/.config");
  if (oldConfig) {
    setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  } else {
    unsetenv("XDG_CONFIG_HOME");
  }
  EXPECT_EQ(MySpecialFolder(9999), "");
  EXPECT_EQ(MySpecialFolder(38), "");  // no Program Files here
}

TEST(Paths, PrivateTempFolderIsMadeOwnerOnly) {
  testsupport::TempDir dir;
  testsupport::ScopedEnv runtime("XDG_RUNTIME_DIR", nullptr);
  testsupport::ScopedEnv cache("XDG_CACHE_HOME", (dir.Path() + "/cache").c_str());
  // With no runtime folder set, the temp folder sits under XDG_CACHE_HOME and is created
  // owner-only.
  const std::string temp = MyPath_TempFolder();
  EXPECT_EQ(temp, dir.Path() + "/cache/korvel/tmp/");
  struct stat st {};
  ASSERT_EQ(stat(temp.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // A shared runtime folder is not trusted.
  setenv("XDG_RUNTIME_DIR", "/tmp", 1);
  // The shared "/tmp" is not used, so the cache-based folder is returned again.
  EXPECT_EQ(MyPath_TempFolder(), temp);
}

TEST(Paths, AppDirIsTheTestProgramsFolder) {
  const std::string dir = MyPath_AppDir();
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(dir.back(), '/');
  EXPECT_NE(dir.find("tests/foundation/"), std::string::npos);
}
