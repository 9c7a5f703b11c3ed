#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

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

unsigned ModeOf(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 01000000;
}

std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}
}  // namespace

// A save is a new file of its user's alone, whatever was in its place: the
// bits of a replaced file are not kept, and a link is replaced, never followed
// (another user's link would lead the save into a file of theirs).
TEST(PlatformFileIo, AtomicWriteMakesANewPrivateFileAndNeverFollowsALink) {
  testsupport::TempDir dir;
  std::string error;
  for (const unsigned before : {0640u, 0666u, 0400u, 0755u}) {
    const std::string file = dir.File("f");
    std::ofstream(file) << "old";
    ASSERT_EQ(chmod(file.c_str(), before), 0);
    ASSERT_TRUE(MyPlatform_WriteFileAtomic(file, "new", &error)) << error;
    EXPECT_EQ(Read(file), "new");
    EXPECT_EQ(ModeOf(file), 0600u) << std::oct << before;
  }

  // The planted link goes; the file it named keeps its content and its bits.
  ASSERT_TRUE(fs::create_directory(dir.File("theirs")));
  const std::string theirs = dir.File("theirs/Chrome.dat");
  std::ofstream(theirs) << "their file";
  ASSERT_EQ(chmod(theirs.c_str(), 0666), 0);
  fs::create_symlink(theirs, dir.File("link"));
  ASSERT_TRUE(MyPlatform_WriteFileAtomic(dir.File("link"), "results", &error)) << error;
  EXPECT_FALSE(fs::is_symlink(dir.File("link")));
  EXPECT_EQ(Read(dir.File("link")), "results");
  EXPECT_EQ(ModeOf(dir.File("link")), 0600u);
  EXPECT_EQ(Read(theirs), "their file");
  EXPECT_EQ(ModeOf(theirs), 0666u);
  // A copy as well.
  fs::create_symlink(theirs, dir.File("copylink"));
  ASSERT_TRUE(MyPlatform_CopyFileAtomic(dir.File("f"), dir.File("copylink"), &error)) << error;
  EXPECT_FALSE(fs::is_symlink(dir.File("copylink")));
  EXPECT_EQ(Read(theirs), "their file");
  fs::remove(dir.File("copylink"));
  fs::remove_all(dir.File("theirs"));
  fs::remove(dir.File("link"));

  EXPECT_FALSE(MyPlatform_WriteFileAtomic(dir.Path(), "x", &error));
  EXPECT_NE(error.find("Is a directory"), std::string::npos) << error;
  EXPECT_FALSE(MyPlatform_WriteFileAtomic("", "x", &error));
  // Nothing temporary is left behind.
  EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"f"});
}

TEST(PlatformFileIo, AtomicWriteAndCopyNeverReplaceAPipe) {
  testsupport::TempDir dir;
  const std::string pipe = dir.File("pipe");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  fs::create_symlink(pipe, dir.File("link"));
  std::ofstream(dir.File("source")) << "data";
  std::string error;
  EXPECT_FALSE(MyPlatform_WriteFileAtomic(pipe, "x", &error));
  EXPECT_NE(error.find(pipe), std::string::npos) << error;
  EXPECT_FALSE(MyPlatform_CopyFileAtomic(dir.File("source"), pipe, &error));
  // A link to the pipe is replaced like any link; the pipe stays.
  EXPECT_TRUE(MyPlatform_WriteFileAtomic(dir.File("link"), "x", &error)) << error;
  EXPECT_TRUE(fs::is_fifo(pipe));
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir.File("link"))));
  EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"link", "pipe", "source"}))
      << "nothing temporary left";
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
  // Another user's lock file, open to all and held, is no lock of this user's
  // program: it is never taken for one held elsewhere.
  if (geteuid() == 0) {
    const std::string theirs = dir.File("theirs.lock");
    EXPECT_EQ(MyPlatform_TakeLockFile(theirs, b), TMyLockFileResult::Acquired);
    ASSERT_EQ(fchmod(b, 0666), 0);
    ASSERT_EQ(fchown(b, 65534, 65534), 0);
    EXPECT_EQ(MyPlatform_TakeLockFile(theirs, a), TMyLockFileResult::Failed);
    EXPECT_EQ(a, -1);
    MyPlatform_ReleaseLockFile(b);
  }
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

// The XDG layout holds a relative folder name invalid; left in the
// environment, Qt would make that folder below the working folder.
TEST(PlatformFolders, RelativeXdgFoldersLeaveTheEnvironment) {
  const struct {
    const char* name;
    const char* value;  // null: not set
    const char* after;  // null: not set
  } cases[] = {
      {"XDG_CONFIG_HOME", "cfg", nullptr},
      {"XDG_CONFIG_HOME", "./cfg", nullptr},
      {"XDG_CONFIG_HOME", "/abs/cfg", "/abs/cfg"},
      {"XDG_CONFIG_HOME", "", ""},
      {"XDG_CONFIG_HOME", nullptr, nullptr},
      {"XDG_CACHE_HOME", "cache", nullptr},
      {"XDG_DATA_HOME", "~/data", nullptr},
      {"XDG_STATE_HOME", "state", nullptr},
      {"XDG_RUNTIME_DIR", "run", nullptr},
      {"XDG_RUNTIME_DIR", "/run/user/1", "/run/user/1"},
      {"XDG_CONFIG_DIRS", "/etc/xdg:rel:/opt/xdg", "/etc/xdg:/opt/xdg"},
      {"XDG_CONFIG_DIRS", "/etc/xdg::/opt/xdg", "/etc/xdg::/opt/xdg"},
      {"XDG_DATA_DIRS", "rel:also/rel", nullptr},
      {"XDG_DATA_DIRS", "/usr/share:", "/usr/share:"},
      {"XDG_DATA_DIRS", ":x:", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "=" + (c.value ? c.value : "(not set)"));
    testsupport::ScopedEnv set(c.name, c.value);
    MyPlatform_DropRelativeXdgFolders();
    const char* now = getenv(c.name);
    ASSERT_EQ(now == nullptr, c.after == nullptr) << (now ? now : "");
    if (now != nullptr) {
      EXPECT_STREQ(now, c.after);
    }
  }
  // What follows reads no relative folder either.
  testsupport::ScopedEnv home("HOME", "/home/someone");
  testsupport::ScopedEnv config("XDG_CONFIG_HOME", "cfg");
  testsupport::ScopedEnv cache("XDG_CACHE_HOME", "cache");
  MyPlatform_DropRelativeXdgFolders();
  EXPECT_EQ(MyPlatform_ConfigFolder(), "/home/someone/.config");
  EXPECT_EQ(MyPlatform_CacheFolder(), "/home/someone/.cache");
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

TEST(PlatformFileIo, WhatIsMadeIsPrivateWhateverTheUmask) {
  const mode_t oldMask = umask(0);  // the loosest: nothing is taken off by the system
  testsupport::TempDir dir;
  std::string error;
  ASSERT_TRUE(MyPlatform_ForceDirs(dir.File("a/b/c"), &error)) << error;
  for (const char* folder : {"a", "a/b", "a/b/c"})
    EXPECT_EQ(ModeOf(dir.File(folder)), 0700u) << folder;
  ASSERT_TRUE(MyPlatform_WriteFileAtomic(dir.File("a/new"), "x", &error)) << error;
  EXPECT_EQ(ModeOf(dir.File("a/new")), 0600u);

  // A copy is never more open than its source, and open to its owner only.
  const struct {
    unsigned source;
    unsigned copy;
  } copies[] = {{0644, 0600}, {0666, 0600}, {0604, 0600}, {0400, 0600}, {0755, 0600}};
  for (const auto& c : copies) {
    const std::string source = dir.File("store");
    std::ofstream(source) << "history";
    ASSERT_EQ(chmod(source.c_str(), c.source), 0);
    ASSERT_TRUE(MyPlatform_CopyFileAtomic(source, dir.File("a/copy"), &error)) << error;
    EXPECT_EQ(ModeOf(dir.File("a/copy")), c.copy) << std::oct << c.source;
  }
  umask(oldMask);
}

TEST(PlatformFileIo, MakePrivateTightensOwnFilesAndFoldersOnly) {
  testsupport::TempDir dir;
  fs::create_directory(dir.File("folder"));
  std::ofstream(dir.File("file")) << "x";
  std::ofstream(dir.File("program")) << "x";
  std::ofstream(dir.File("target")) << "x";
  fs::create_symlink(dir.File("target"), dir.File("link"));
  const struct {
    const char* name;
    unsigned before;
    unsigned after;
  } cases[] = {{"folder", 0755, 0700},
               {"file", 0666, 0600},
               {"program", 0755, 0700},
               // The owner's own bits are the owner's: a folder or file made
               // read-only stays so.
               {"readonly-folder", 0555, 0500},
               {"readonly-file", 0444, 0400},
               {"target", 0644, 0644}};
  fs::create_directory(dir.File("readonly-folder"));
  std::ofstream(dir.File("readonly-file")) << "x";
  for (const auto& c : cases) ASSERT_EQ(chmod(dir.File(c.name).c_str(), c.before), 0);
  for (const char* name : {"folder", "file", "program", "readonly-folder", "readonly-file"})
    EXPECT_TRUE(MyPlatform_MakePrivate(dir.File(name))) << name;
  EXPECT_FALSE(MyPlatform_MakePrivate(dir.File("link"))) << "a link is not followed";
  EXPECT_FALSE(MyPlatform_MakePrivate(dir.File("missing")));
  for (const auto& c : cases) EXPECT_EQ(ModeOf(dir.File(c.name)), c.after) << c.name;
  // Another user's file is not this program's to change.
  if (geteuid() == 0) {
    ASSERT_EQ(chown(dir.File("target").c_str(), 65534, 65534), 0);
    EXPECT_FALSE(MyPlatform_MakePrivate(dir.File("target")));
    EXPECT_EQ(ModeOf(dir.File("target")), 0644u);
  }
}

TEST(PlatformFileIo, OnlyTheSavesOwnLeftoversAreRemoved) {
  testsupport::TempDir dir;
  const std::vector<std::string> stray = {".~0123abcd.tmp", ".~ffffffff.tmp"};
  const std::vector<std::string> kept = {".~0123ABCD.tmp",   ".~0123abc.tmp",
                                         ".~0123abcd.tmp.x", "x.~0123abcd.tmp",
                                         "Chrome.dat",       "folder.~00000000.tmp"};
  for (const std::string& name : stray) std::ofstream(dir.File(name)) << "results";
  for (const std::string& name : kept) std::ofstream(dir.File(name)) << "x";
  fs::create_directory(dir.File(".~00000000.tmp"));
  fs::create_symlink(dir.File("Chrome.dat"), dir.File(".~11111111.tmp"));
  EXPECT_EQ(MyPlatform_RemoveStrayTemps(dir.Path()), 2);
  std::vector<std::string> left = kept;
  left.push_back(".~00000000.tmp");
  left.push_back(".~11111111.tmp");
  std::sort(left.begin(), left.end());
  EXPECT_EQ(Names(dir.Path()), left);
  EXPECT_EQ(MyPlatform_RemoveStrayTemps(dir.File("missing")), 0);
}

// A save killed half-way (kill -9) leaves its temporary file: it must never
// have been readable by others, and the next start removes it.
TEST(PlatformFileIo, ASaveKilledHalfWayLeavesNothingReadable) {
  testsupport::TempDir dir;
  const std::string target = dir.File("Chrome.dat");
  std::ofstream(target) << "old results";
  ASSERT_EQ(chmod(target.c_str(), 0644), 0);
  const std::string data(32 << 20, 'r');
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Written again and again until the parent kills it half-way.
    for (;;) (void)MyPlatform_WriteFileAtomic(target, data);
  }
  // Seen while the child writes it: its bits then.
  std::string temp;
  unsigned tempMode = 0;
  for (int i = 0; i < 4000 && temp.empty(); ++i) {
    for (const std::string& name : Names(dir.Path())) {
      if (name == "Chrome.dat") continue;
      tempMode = ModeOf(dir.File(name));
      if (tempMode != 01000000) temp = name;
    }
    if (temp.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  ASSERT_FALSE(temp.empty()) << "no save was seen under way";
  EXPECT_EQ(tempMode, 0600u) << temp;
  MyPlatform_RemoveStrayTemps(dir.Path());
  EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"Chrome.dat"});
  const std::string left = Read(target);
  EXPECT_TRUE(left == "old results" || left == data) << "the target is whole";
  EXPECT_EQ(ModeOf(target), left == data ? 0600u : 0644u);
}

// Whether a folder can hold this user's data: another user's folder or link
// cannot, nor one that others can write.
TEST(PlatformFileIo, AFolderIsTrustedOnlyWhenNobodyElseCanChangeIt) {
  testsupport::TempDir dir;
  const bool root = geteuid() == 0;
  const struct {
    const char* name;
    unsigned mode;
    bool foreign;  // owned by another user (made so only when run as root)
    const char* fault;
  } cases[] = {
      {"own", 0700, false, ""},
      {"own-readable", 0755, false, ""},
      {"own-readonly", 0500, false, ""},
      {"group-writable", 0770, false, "writable by other users"},
      {"open", 0777, false, "writable by other users"},
      {"foreign", 0700, true, "owned by another user"},
      {"foreign-open", 0777, true, "owned by another user"},
  };
  for (const auto& c : cases) {
    if (c.foreign && !root) continue;
    SCOPED_TRACE(c.name);
    const std::string folder = dir.File(c.name);
    ASSERT_TRUE(fs::create_directory(folder));
    ASSERT_EQ(chmod(folder.c_str(), c.mode), 0);
    if (c.foreign) {
      ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
    }
    EXPECT_EQ(MyPlatform_FolderFault(folder), c.fault);
    EXPECT_EQ(MyPlatform_IsPrivateFolder(folder), !c.foreign && (c.mode & 077) == 0);
    EXPECT_EQ(MyPlatform_IsOwnFolder(folder), !c.foreign);
  }
  std::ofstream(dir.File("file")) << "x";
  EXPECT_EQ(MyPlatform_FolderFault(dir.File("file")), "not a folder");
  EXPECT_FALSE(MyPlatform_FolderFault(dir.File("missing")).empty());
  // This user's link leads to what it names; another user's link is not taken.
  fs::create_directory_symlink(dir.File("own"), dir.File("own-link"));
  EXPECT_EQ(MyPlatform_FolderFault(dir.File("own-link")), "");
  EXPECT_FALSE(MyPlatform_IsPrivateFolder(dir.File("own-link")));
  EXPECT_FALSE(MyPlatform_IsOwnFolder(dir.File("own-link")));
  EXPECT_FALSE(MyPlatform_IsOwnFolder(dir.File("file")));
  fs::create_directory_symlink(dir.File("open"), dir.File("link-to-open"));
  EXPECT_EQ(MyPlatform_FolderFault(dir.File("link-to-open")), "writable by other users");
  if (root) {
    fs::create_directory_symlink(dir.File("own"), dir.File("their-link"));
    ASSERT_EQ(lchown(dir.File("their-link").c_str(), 65534, 65534), 0);
    EXPECT_EQ(MyPlatform_FolderFault(dir.File("their-link")), "a link of another user");
    EXPECT_EQ(MyPlatform_FolderFault(dir.File("foreign"), true), "owned by another user");
  }
}

// Without a runtime folder the private temp folder is made under the cache
// home; what is found there in its place is never taken, nor is anything made
// in a program folder there that another user made or can change, nor in a
// cache home where others could rename that folder.
TEST(PlatformFolders, PrivateTempFolderIsNeverAnotherUsersOrALink) {
  testsupport::TempDir dir;
  testsupport::ScopedEnv runtime("XDG_RUNTIME_DIR", nullptr);
  std::ofstream(dir.File("plain")) << "nothing can be made below a file";
  ASSERT_TRUE(fs::create_directory(dir.File("elsewhere")));
  ASSERT_EQ(chmod(dir.File("elsewhere").c_str(), 0755), 0);
  enum Planted {
    kNothing,
    kOpenFolder,
    kLink,
    kForeign,
    kCannotBeMade,
    kOpenProgramFolder,   // "korvel" of this user, open to all
    kTheirProgramFolder,  // "korvel" of another user, open to all
    kTheirClosedProgramFolder,
    kOpenCacheHome,         // others may rename "korvel" there
    kStickyCacheHome,       // as /tmp: only its owner may
    kTheirStickyCacheHome,  // its owner may rename "korvel" all the same
  };
  const struct {
    Planted planted;
    bool taken;
  } cases[] = {{kNothing, true},
               {kOpenFolder, true},
               {kLink, false},
               {kForeign, false},
               {kCannotBeMade, false},
               {kOpenProgramFolder, true},
               {kTheirProgramFolder, false},
               {kTheirClosedProgramFolder, false},
               {kOpenCacheHome, false},
               {kStickyCacheHome, true},
               {kTheirStickyCacheHome, false}};
  int n = 0;
  for (const auto& c : cases) {
    const bool theirs = c.planted == kForeign || c.planted == kTheirProgramFolder ||
                        c.planted == kTheirClosedProgramFolder ||
                        c.planted == kTheirStickyCacheHome;
    // Another user's folders are made by chown, which only root may do.
    if (theirs && geteuid() != 0) continue;
    SCOPED_TRACE(n);
    const std::string cache = c.planted == kCannotBeMade ? dir.File("plain/cache")
                                                         : dir.File("cache" + std::to_string(n));
    ++n;
    const std::string program = cache + "/korvel";
    const std::string tmp = program + "/tmp";
    if (c.planted == kOpenCacheHome || c.planted == kStickyCacheHome ||
        c.planted == kTheirStickyCacheHome) {
      ASSERT_TRUE(fs::create_directory(cache));
      ASSERT_EQ(chmod(cache.c_str(), c.planted == kOpenCacheHome ? 0777 : 01777), 0);
      if (c.planted == kTheirStickyCacheHome) {
        ASSERT_EQ(chown(cache.c_str(), 65534, 65534), 0);
      }
    } else if (c.planted != kNothing && c.planted != kCannotBeMade) {
      ASSERT_TRUE(fs::create_directories(program));
    }
    if (c.planted == kOpenFolder || c.planted == kForeign) {
      ASSERT_TRUE(fs::create_directory(tmp));
      ASSERT_EQ(chmod(tmp.c_str(), 0777), 0);
    }
    if (c.planted == kForeign) {
      ASSERT_EQ(chown(tmp.c_str(), 65534, 65534), 0);
    }
    if (c.planted == kOpenProgramFolder || c.planted == kTheirProgramFolder) {
      ASSERT_EQ(chmod(program.c_str(), 0777), 0);
    }
    if (c.planted == kTheirClosedProgramFolder) {
      ASSERT_EQ(chmod(program.c_str(), 0755), 0);
    }
    if (c.planted == kTheirProgramFolder || c.planted == kTheirClosedProgramFolder) {
      ASSERT_EQ(chown(program.c_str(), 65534, 65534), 0);
    }
    if (c.planted == kLink) fs::create_directory_symlink(dir.File("elsewhere"), tmp);
    testsupport::ScopedEnv cacheHome("XDG_CACHE_HOME", cache.c_str());
    EXPECT_EQ(MyPlatform_PrivateTempFolder(), c.taken ? tmp : std::string());
    if (c.taken) {
      EXPECT_EQ(ModeOf(tmp), 0700u);
      EXPECT_EQ(ModeOf(program), 0700u);
    }
    if (c.planted == kTheirProgramFolder || c.planted == kTheirClosedProgramFolder) {
      EXPECT_TRUE(fs::is_empty(program)) << "nothing is made in their folder";
      EXPECT_EQ(ModeOf(program), c.planted == kTheirProgramFolder ? 0777u : 0755u);
    }
    if (c.planted == kOpenCacheHome || c.planted == kTheirStickyCacheHome) {
      EXPECT_TRUE(fs::is_empty(cache)) << "nothing is made there";
    }
  }
  EXPECT_EQ(ModeOf(dir.File("elsewhere")), 0755u) << "a link's target is left alone";
}

// A private folder held open reaches the folder it opened, whatever is put in
// its place later; anything but this user's own closed folder is not opened.
TEST(PlatformFolders, APrivateFolderIsOpenedOnlyWhenItIsOne) {
  testsupport::TempDir dir;
  const std::string own = dir.File("own");
  ASSERT_EQ(mkdir(own.c_str(), 0700), 0);
  ASSERT_EQ(mkdir(dir.File("open").c_str(), 0700), 0);
  ASSERT_EQ(chmod(dir.File("open").c_str(), 0777), 0);
  fs::create_directory_symlink(own, dir.File("link"));
  std::ofstream(dir.File("file")) << "x";
  for (const char* name : {"open", "link", "file", "missing"}) {
    EXPECT_EQ(MyPlatform_OpenPrivateFolder(dir.File(name)), -1) << name;
  }
  const int fd = MyPlatform_OpenPrivateFolder(own);
  ASSERT_GE(fd, 0);
  fs::rename(own, dir.File("moved"));
  ASSERT_EQ(mkdir(own.c_str(), 0700), 0);
  const int file = openat(fd, "x", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  EXPECT_GE(file, 0);
  close(file);
  close(fd);
  EXPECT_TRUE(fs::exists(dir.File("moved/x")));
  EXPECT_TRUE(fs::is_empty(own));
}

// What only this user's program can have written: anything another user could
// have made, changed or pointed at is not read. A read of this user's own file
// takes it whatever its bits, but nothing of another user's and no link.
TEST(PlatformFileIo, APrivateReadTakesOnlyThisUsersOwn0600File) {
  testsupport::TempDir dir;
  const struct {
    const char* name;
    unsigned mode;
    bool foreign;
    bool read;     // by the private read
    bool readOwn;  // by the read of this user's own file
  } cases[] = {
      {"own", 0600, false, true, true},       {"readable", 0644, false, false, true},
      {"open", 0666, false, false, true},     {"readonly", 0400, false, false, true},
      {"foreign", 0600, true, false, false},  {"foreign-open", 0666, true, false, false},
  };
  for (const auto& c : cases) {
    if (c.foreign && geteuid() != 0) continue;
    SCOPED_TRACE(c.name);
    const std::string file = dir.File(c.name);
    std::ofstream(file) << "record";
    ASSERT_EQ(chmod(file.c_str(), c.mode), 0);
    if (c.foreign) {
      ASSERT_EQ(chown(file.c_str(), 65534, 65534), 0);
    }
    std::string out;
    EXPECT_EQ(MyPlatform_ReadPrivateFile(file, out), c.read);
    EXPECT_EQ(out, c.read ? "record" : "");
    EXPECT_EQ(MyPlatform_ReadOwnFile(file, out), c.readOwn);
    EXPECT_EQ(out, c.readOwn ? "record" : "");
  }
  fs::create_symlink(dir.File("own"), dir.File("link"));
  ASSERT_EQ(mkfifo(dir.File("pipe").c_str(), 0600), 0);
  std::string out;
  EXPECT_FALSE(MyPlatform_ReadPrivateFile(dir.File("link"), out));
  EXPECT_FALSE(MyPlatform_ReadOwnFile(dir.File("link"), out));
  EXPECT_FALSE(MyPlatform_ReadOwnFile(dir.File("pipe"), out));
  EXPECT_TRUE(MyPlatform_ReadFile(dir.File("link"), out)) << "a plain read follows it";
}

TEST(PlatformFileIo, AReadUpToALimitTakesTheSizeOfTheOpenedFile) {
  testsupport::TempDir dir;
  const std::string file = dir.File("f");
  { std::ofstream(file, std::ios::binary) << "0123456789"; }
  std::string out = "stale";
  EXPECT_TRUE(MyPlatform_ReadFileUpTo(file, out, 10));
  EXPECT_EQ(out, "0123456789");
  std::string error;
  errno = 0;
  EXPECT_FALSE(MyPlatform_ReadFileUpTo(file, out, 9, &error));
  EXPECT_EQ(errno, EFBIG);
  EXPECT_TRUE(out.empty());
  EXPECT_NE(error.find(file), std::string::npos);
  // The plain read still cuts at its maximum.
  EXPECT_TRUE(MyPlatform_ReadFile(file, out, 4));
  EXPECT_EQ(out, "0123");
}

// A split read puts the first bytes aside and the rest after them, however
// short the file.
TEST(PlatformFileIo, ASplitReadPutsTheFirstBytesAside) {
  testsupport::TempDir dir;
  struct Row {
    std::string bytes;
    int64_t maxBytes;
    std::string lead, rest;
  } rows[] = {
      {"0123456789", -1, "012", "3456789"},
      {"0123456789", 5, "012", "34"},
      {"012", -1, "012", ""},
      {"01", -1, "01", ""},
      {"", -1, "", ""},
  };
  const std::string file = dir.File("f");
  for (const Row& r : rows) {
    { std::ofstream(file, std::ios::binary | std::ios::trunc) << r.bytes; }
    TMyFileSplit split(3);
    split.Rest = "stale";
    EXPECT_TRUE(MyPlatform_ReadFile(file, split, r.maxBytes)) << r.bytes;
    EXPECT_EQ(split.Lead, r.lead) << r.bytes;
    EXPECT_EQ(split.Rest, r.rest) << r.bytes;
  }
  std::filesystem::create_directory(dir.File("folder"));
  TMyFileSplit split(3);
  EXPECT_FALSE(MyPlatform_ReadFile(dir.File("folder"), split));
  EXPECT_TRUE(split.empty());
}

// Bytes handed on in pieces: the bytes a sink leaves come again in front of
// the next piece, a sink's own room is read into straight, the last piece
// says so, and a failed read starts it again.
TEST(PlatformFileIo, PiecesHandOnEveryByteOnce) {
  struct Sink final : TMyFileChunks {
    bool direct = false;  // offers room of its own and takes every byte
    std::string got;
    int pieces = 0, lasts = 0, clears = 0;
    size_t roomAt = 0;
    bool roomed = false;
    void clear() override {
      got.clear();
      ++clears;
    }
    char* Room(size_t n) override {
      if (!direct) return nullptr;
      roomAt = got.size();
      got.resize(roomAt + n);
      roomed = true;
      return got.data() + roomAt;
    }
    size_t Take(std::string_view bytes, bool last) override {
      ++pieces;
      lasts += last;
      if (roomed) {
        roomed = false;
        EXPECT_EQ(bytes.data(), got.data() + roomAt);
        got.resize(roomAt + bytes.size());
        return bytes.size();
      }
      if (direct) {
        got.append(bytes);
        return bytes.size();
      }
      // Leaves up to three bytes for the next piece, as a decoder leaves a
      // character the piece's end cut.
      const size_t taken = last ? bytes.size() : bytes.size() - std::min<size_t>(3, pieces % 4);
      got.append(bytes.substr(0, taken));
      return taken;
    }
  };
  testsupport::TempDir dir;
  const std::string file = dir.File("f");
  std::string bytes(1000003, '\0');
  for (size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<char>(k * 13 + k / 251);
  { std::ofstream(file, std::ios::binary) << bytes; }
  for (const int64_t maxBytes : {int64_t{-1}, int64_t{0}, int64_t{70000}}) {
    for (const bool direct : {false, true}) {
      Sink sink;
      sink.direct = direct;
      EXPECT_TRUE(MyPlatform_ReadFile(file, sink, maxBytes));
      EXPECT_EQ(sink.got, maxBytes < 0 ? bytes : bytes.substr(0, static_cast<size_t>(maxBytes)));
      EXPECT_EQ(sink.lasts, 1);
      EXPECT_EQ(sink.clears, 1);
      if (maxBytes < 0) {
        EXPECT_GT(sink.pieces, 1);
      }
    }
  }
  Sink sink;
  sink.got = "stale";
  EXPECT_FALSE(MyPlatform_ReadFile(dir.File("missing"), sink));
  EXPECT_TRUE(sink.got.empty());
}

// Bytes read into memory not cleared first: the same bytes, the same
// refusals, nothing left from before a failure.
TEST(PlatformFileIo, UnclearedReadsHoldWhatAStringReadHolds) {
  testsupport::TempDir dir;
  const std::string file = dir.File("f");
  std::string bytes(300000, '\0');
  for (size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<char>(k * 7);
  { std::ofstream(file, std::ios::binary) << bytes; }
  TMyFileBytes raw;
  EXPECT_TRUE(MyPlatform_ReadFile(file, raw));
  EXPECT_EQ(raw.View(), bytes);
  EXPECT_TRUE(MyPlatform_ReadFile(file, raw, 5));
  EXPECT_EQ(raw.View(), bytes.substr(0, 5));
  std::filesystem::create_directory(dir.File("folder"));
  std::string error;
  EXPECT_FALSE(MyPlatform_ReadFile(dir.File("folder"), raw, -1, &error));
  EXPECT_TRUE(raw.empty());
  EXPECT_NE(error.find("folder"), std::string::npos);
  EXPECT_TRUE(MyPlatform_ReadFile(file, raw));
  EXPECT_FALSE(MyPlatform_ReadFile(dir.File("missing"), raw));
  EXPECT_TRUE(raw.empty());
  { std::ofstream(file, std::ios::binary | std::ios::trunc); }
  EXPECT_TRUE(MyPlatform_ReadFile(file, raw));
  EXPECT_TRUE(raw.empty());
}
