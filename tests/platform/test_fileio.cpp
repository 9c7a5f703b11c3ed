#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/myfileio.h"
#include "platform/myfolders.h"
#include "platform/mylockfile.h"
#include "tests/support/testsupport.h"

namespace fs = std::filesystem;

namespace {
std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
}  // namespace

TEST(PlatformFileIo, AtomicWriteKeepsBitsAndFollowsLinks) {
  testsupport::TempDir dir;
  const std::string file = dir.File("f");
  std::ofstream(file) << "old";
  ASSERT_EQ(chmod(file.c_str(), 0640), 0);
  std::string error;
  ASSERT_TRUE(MyPlatform_WriteFileAtomic(file, "new", &error)) << error;
  EXPECT_EQ(Read(file), "new");
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);

  // Saving through a link replaces the file it names and keeps the link.
  fs::create_symlink(file, dir.File("link"));
  ASSERT_TRUE(MyPlatform_WriteFileAtomic(dir.File("link"), "via link", &error)) << error;
  EXPECT_TRUE(fs::is_symlink(dir.File("link")));
  EXPECT_EQ(Read(file), "via link");

  EXPECT_FALSE(MyPlatform_WriteFileAtomic(dir.Path(), "x", &error));
  EXPECT_NE(error.find("Is a directory"), std::string::npos) << error;
  EXPECT_FALSE(MyPlatform_WriteFileAtomic("", "x", &error));
  // Nothing temporary is left behind.
  int count = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.Path())) ++count;
  EXPECT_EQ(count, 2);
}

TEST(PlatformFileIo, AtomicWriteAndCopyNeverReplaceAPipe) {
  testsupport::TempDir dir;
  const std::string pipe = dir.File("pipe");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  fs::create_symlink(pipe, dir.File("link"));
  std::ofstream(dir.File("source")) << "data";
  for (const std::string& target : {pipe, dir.File("link")}) {
    std::string error;
    EXPECT_FALSE(MyPlatform_WriteFileAtomic(target, "x", &error)) << target;
    EXPECT_NE(error.find(pipe), std::string::npos) << error;
    EXPECT_FALSE(MyPlatform_CopyFileAtomic(dir.File("source"), target, &error)) << target;
  }
  EXPECT_TRUE(fs::is_fifo(pipe));
  EXPECT_TRUE(fs::is_symlink(dir.File("link")));
  int count = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.Path())) ++count;
  EXPECT_EQ(count, 3) << "nothing temporary left";
}

TEST(PlatformFileIo, ListingSeesLinksAsLinks) {
  testsupport::TempDir dir;
  fs::create_directory(dir.File("sub"));
  std::ofstream(dir.File("file")) << "12345";
  fs::create_directory_symlink(dir.File("sub"), dir.File("dirlink"));
  std::vector<TMyPlatformDirEntry> entries;
  ASSERT_TRUE(MyPlatform_ListDir(dir.Path(), entries));
  ASSERT_EQ(entries.size(), 3u);
  for (const auto& e : entries) {
    if (e.name == "sub") {
      EXPECT_TRUE(e.isDir && !e.isLink);
    } else if (e.name == "dirlink") {
      EXPECT_TRUE(!e.isDir && e.isLink);
    } else {
      EXPECT_TRUE(e.name == "file" && !e.isDir && !e.isLink && e.size == 5) << e.name;
    }
  }
  EXPECT_FALSE(MyPlatform_ListDir(dir.File("missing"), entries));
  EXPECT_TRUE(entries.empty());
}

TEST(PlatformLockFile, SecondTakerIsRefusedUntilRelease) {
  testsupport::TempDir dir;
  const std::string path = dir.File("x.lock");
  int a = -1;
  int b = -1;
  EXPECT_EQ(MyPlatform_TakeLockFile(path, a), TMyLockFileResult::Acquired);
  // flock conflicts between two opens even inside one process.
  EXPECT_EQ(MyPlatform_TakeLockFile(path, b), TMyLockFileResult::HeldElsewhere);
  EXPECT_EQ(b, -1);
  MyPlatform_ReleaseLockFile(a);
  EXPECT_EQ(a, -1);
  EXPECT_EQ(MyPlatform_TakeLockFile(path, b), TMyLockFileResult::Acquired);
  MyPlatform_ReleaseLockFile(b);
  EXPECT_EQ(MyPlatform_TakeLockFile(dir.File("no/such/x.lock"), a), TMyLockFileResult::Failed);
  // A link planted in place of the lock file is not followed.
  fs::create_symlink(dir.File("target"), dir.File("planted.lock"));
  EXPECT_EQ(MyPlatform_TakeLockFile(dir.File("planted.lock"), a), TMyLockFileResult::Failed);
  EXPECT_FALSE(fs::exists(dir.File("target")));
}

TEST(PlatformFolders, XdgFallbacks) {
  const char* oldHome = getenv("HOME");
  const std::string savedHome = oldHome ? oldHome : "";
  const char* oldConfig = getenv("XDG_CONFIG_HOME");
  const std::string savedConfig = oldConfig ? oldConfig : "";
  setenv("HOME", "/home/someone/", 1);
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(MyPlatform_HomeFolder(), "/home/someone");
  EXPECT_EQ(MyPlatform_ConfigFolder(), "/home/someone/.config");
  setenv("XDG_CONFIG_HOME", "/x/cfg", 1);
  EXPECT_EQ(MyPlatform_ConfigFolder(), "/x/cfg");
  if (oldHome) {
    setenv("HOME", savedHome.c_str(), 1);
  } else {
    unsetenv("HOME");
  }
  if (oldConfig) {
    setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
  } else {
    unsetenv("XDG_CONFIG_HOME");
  }
  const std::string exe = MyPlatform_ExePath();
  EXPECT_EQ(exe.substr(exe.rfind('/') + 1), "platform_tests");
  EXPECT_EQ(MyPlatform_ExeFolder() + "/platform_tests", exe);
}

TEST(PlatformFileIo, RootFolderIsKnownUnderEverySpelling) {
  testsupport::TempDir dir;
  fs::create_directory(dir.File("sub"));
  fs::create_directory_symlink("/", dir.File("rootlink"));
  std::string up = dir.Path();
  for (const char c : dir.Path())
    if (c == '/') up += "/..";
  for (const std::string& root : {std::string("/"), std::string("//"), std::string("/."),
                                  std::string("/tmp/.."), up, dir.File("rootlink")})
    EXPECT_TRUE(MyPlatform_IsRootFolder(root)) << root;
  for (const std::string& other :
       {std::string(), dir.Path(), dir.File("sub"), dir.File("sub/.."), dir.File("missing")})
    EXPECT_FALSE(MyPlatform_IsRootFolder(other)) << other;
}
