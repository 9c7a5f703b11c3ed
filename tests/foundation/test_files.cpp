/*
 * Tests the library's file helpers through plain POSIX and std::filesystem setup: pattern lookups,
 * saves and loads with retries, copies, tree deletes, case-insensitive finds, text encodings, and
 * making a program's own folders and files safe to use. The Files fixture gives each test a fresh
 * temporary folder and routes each retry wait through RecordWait, so the number and length of
 * retries show up in the shared waits list. FileSizeLimit lowers the process file-size limit so a
 * write breaks off part-way, the way a full disk would. Names() lists the temporary folder so a
 * test can prove no temporary or planted file was left behind. TearDown clears both hooks, because
 * the yes/no lambdas capture locals of the test that installed them.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "foundation/myfiles.h"
#include "foundation/myuihooks.h"
#include "tests/support/testsupport.h"

namespace fs = std::filesystem;

namespace {

// Files written while it lives stop at 1000 bytes, which root cannot bypass.
class FileSizeLimit {
 public:
  FileSizeLimit() {
    // By default SIGXFSZ ends the process when a write passes the limit; ignoring it makes that
    // write fail with an error instead, which is what the library has to cope with.
    signal(SIGXFSZ, SIG_IGN);
    // The old limits are kept for the destructor; only the soft limit is lowered, so rlim_max is
    // unchanged and restoring it needs no privilege.
    getrlimit(RLIMIT_FSIZE, &old_);
    rlimit small = old_;
    small.rlim_cur = 1000;
    // The test goes on but is marked failed, since its later expectations would mean nothing
    // without the limit.
    if (setrlimit(RLIMIT_FSIZE, &small) != 0) ADD_FAILURE() << "cannot set a file-size limit";
  }
  // Restored when the scope closes, so Read and Names after the block see files of any size again.
  ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &old_); }
  // Copies are deleted so the old limit is restored exactly once.
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit old_{};
};

// Global because a free function is handed to the hook, and it can hold no fixture state; SetUp
// empties it for each test.
std::vector<int32_t> waits;
void RecordWait(int32_t ms) { waits.push_back(ms); }

void Write(const std::string& path, const std::string& bytes) {
  // The temporary stream is flushed and closed at the end of the statement, so the file is
  // complete on return; this builds test files without going through the library.
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // Takes every byte, NUL and CR included; a missing file gives an empty string because the stream
  // fails at once.
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class Files : public ::testing::Test {
 protected:
  void SetUp() override {
    // Cleared first, as the global outlives each test.
    waits.clear();
    MyFile_SetWaitHook(&RecordWait);
  }
  void TearDown() override {
    // Without this, a later test could call a lambda whose captured locals are gone.
    MyFile_SetWaitHook(nullptr);
    MyUiHooks_Clear();
  }
  // Nested names such as "d/a.txt" only work after the test has made the sub-folder.
  std::string P(const std::string& name) const { return dir.File(name); }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    // Only file names are kept, and they are sorted so the comparisons with fixed lists do not
    // depend on directory order.
    for (const auto& e : fs::directory_iterator(dir.Path())) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  testsupport::TempDir dir;
};

}  // namespace

TEST_F(Files, ExistsWithNamesAndPatterns) {
  fs::create_directory(P("d"));
  Write(P("d/a.txt"), "x");
  fs::create_directory(P("only"));
  fs::create_directory(P("only/b.txt"));
  fs::create_directory(P("linked"));
  fs::create_directory_symlink(P("linked"), P("only/c.txt"));
  Write(P("q?.dat"), "");
  struct Case {
    std::string name;
    bool exists;
  } cases[] = {
      {"", false},           {P("d/a.txt"), true},     {P("d"), false},  // a folder is not a file
      {P("d/*.txt"), true},  {P("d/*.TXT"), true},     {P("d/a*"), true},
      {P("d/?.txt"), false},                            // "?" alone does not make a pattern
      {P("d/*.htm"), false}, {P("only/*.txt"), false},  // a folder and a link to a folder only
      {P("q?.dat"), true},   {P("*/a.txt"), false},    {P("missing/*"), false},
  };
  // The name is streamed so a failing case can be told apart.
  for (const auto& c : cases) EXPECT_EQ(MyFile_Exists(c.name), c.exists) << c.name;
}

TEST_F(Files, SaveAndLoadRoundTrip) {
  // NUL, CR LF and 0xFF would show any text conversion or C-string cut; the length 6 is given
  // because the literal holds a NUL.
  const std::string bytes("a\0b\r\n\xFF", 6);
  EXPECT_TRUE(MyFile_SaveString(P("x.bin"), bytes, false));
  // Prefilled so the test proves LoadString replaces the content rather than appending to it.
  std::string out = "junk";
  EXPECT_TRUE(MyFile_LoadString(P("x.bin"), out));
  EXPECT_EQ(out, bytes);
  EXPECT_EQ(MyFile_ReadString(P("x.bin")), bytes);
  EXPECT_EQ(MyFile_Size(P("x.bin")), 6);
  // Empty data makes an empty file.
  EXPECT_TRUE(MyFile_SaveString(P("empty"), "", true));
  EXPECT_TRUE(MyFile_Exists(P("empty")));
  EXPECT_TRUE(MyFile_LoadString(P("empty"), out));
  EXPECT_EQ(out, "");
  // No waits means each call worked on its first try.
  EXPECT_TRUE(waits.empty());
  // Nothing but the two files is left behind.
  EXPECT_EQ(Names(), (std::vector<std::string>{"empty", "x.bin"}));
}

TEST_F(Files, LoadingAMissingFileFailsWithoutWaiting) {
  std::string out = "junk";
  // A missing file fails at once, and out is emptied rather than left as "junk".
  EXPECT_FALSE(MyFile_LoadString(P("missing"), out));
  EXPECT_EQ(out, "");
  EXPECT_TRUE(waits.empty());
  EXPECT_EQ(MyFile_ReadText(P("missing")), "");
}

TEST_F(Files, UnreadableFileIsTriedThreeTimes) {
  // A FIFO with no writer is a name that exists but cannot be read as a file.
  ASSERT_EQ(mkfifo(P("fifo").c_str(), 0600), 0);
  std::string out;
  EXPECT_FALSE(MyFile_LoadString(P("fifo"), out));
  // Three tries give two waits between them: 250 ms, then 500 ms.
  EXPECT_EQ(waits, (std::vector<int32_t>{250, 500}));
}

TEST_F(Files, FailedSaveIsTriedFourTimesAndReported) {
  fs::create_directory(P("adir"));
  Write(P("adir/keep"), "k");
  // A folder cannot be replaced by a file; four tries give the three waits 250, 500, 250, and the
  // folder's content is untouched.
  EXPECT_FALSE(MyFile_SaveString(P("adir"), "data", true));
  EXPECT_EQ(waits, (std::vector<int32_t>{250, 500, 250}));
  EXPECT_FALSE(MyFile_LastError().empty());
  EXPECT_EQ(Read(P("adir/keep")), "k");
  waits.clear();
  // A missing parent folder is retried as well, so three waits are counted again.
  EXPECT_FALSE(MyFile_SaveString(P("no/parent/x"), "data", false));
  EXPECT_EQ(waits.size(), 3u);
  EXPECT_FALSE(MyFile_SaveText("", "x", false));
}

TEST_F(Files, FailedSaveKeepsTheOldFile) {
  Write(P("settings.ini"), "old content");
  bool saved = true;
  {
    // Makes the write fail half-way, as a full disk would.
    FileSizeLimit limit;
    // 5000 bytes pass the 1000-byte limit, so the save breaks off part-way.
    saved = MyFile_SaveText(P("settings.ini"), std::string(5000, 'n'), false);
  }
  EXPECT_FALSE(saved);
  // The old file and its content are left whole after the failed save.
  EXPECT_EQ(Read(P("settings.ini")), "old content");
  EXPECT_EQ(Names(), (std::vector<std::string>{"settings.ini"}));  // no temporary left
}

TEST_F(Files, LongNamesFailInsteadOfBeingCut) {
  // 300 characters pass the 255-byte limit most Linux file systems set on one name, so the name
  // must fail with a "too long" error and no retries, rather than being shortened.
  const std::string longName = P(std::string(300, 'a'));
  EXPECT_FALSE(MyFile_SaveString(longName, "x", true));
  EXPECT_TRUE(waits.empty());
  EXPECT_NE(MyFile_LastError().find("too long"), std::string::npos);
  EXPECT_TRUE(Names().empty());
  // The longest name the file system holds still works.
  const std::string maxName = P(std::string(255, 'b'));
  // 255 is the boundary case and must still work.
  EXPECT_TRUE(MyFile_SaveString(maxName, "y", true));
  EXPECT_EQ(MyFile_ReadString(maxName), "y");
}

TEST_F(Files, ReadOnlyFilesAreReplacedAndDeleted) {
  Write(P("ro"), "old");
  MyFile_SetReadOnly(P("ro"), true);
  // SetReadOnly clears the owner's write bit.
  EXPECT_EQ(fs::status(P("ro")).permissions() & fs::perms::owner_write, fs::perms::none);
  // Saving still replaces a read-only file, and DeleteRetry then removes it.
  EXPECT_TRUE(MyFile_SaveString(P("ro"), "new", true));
  EXPECT_EQ(Read(P("ro")), "new");
  MyFile_SetReadOnly(P("ro"), true);
  EXPECT_TRUE(MyFile_DeleteRetry(P("ro"), false));
  EXPECT_FALSE(fs::exists(P("ro")));
}

TEST_F(Files, DeleteRetryAnswersDependOnAsk) {
  int asked = 0;
  TMyUiHooks hooks;
  // Counts the questions and always answers No, so any prompt would show up in asked.
  hooks.yesNo = [&](const std::string&, bool) {
    ++asked;
    return MY_IDNO;
  };
  MyUiHooks_Install(hooks);
  // A missing file counts as deleted when the second argument is false and as a failure when it is
  // true; an empty name always fails.
  EXPECT_TRUE(MyFile_DeleteRetry(P("missing"), false));
  EXPECT_FALSE(MyFile_DeleteRetry(P("missing"), true));
  EXPECT_FALSE(MyFile_DeleteRetry("", false));
  Write(P("f"), "x");
  EXPECT_TRUE(MyFile_DeleteRetry(P("f"), true));
  EXPECT_FALSE(fs::exists(P("f")));
  EXPECT_EQ(asked, 0);
  EXPECT_TRUE(waits.empty());
}

TEST_F(Files, CopyReplacesTheTargetOnlyWhenTheCopyWorks) {
  Write(P("src"), "source bytes");
  Write(P("dst"), "old target");
  // Both times are set to a fixed moment far from now, so equal modification times afterwards mean
  // the copy carried the time over.
  struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, P("src").c_str(), times, 0), 0);
  EXPECT_TRUE(MyFile_Copy(P("src"), P("dst")));
  EXPECT_EQ(Read(P("dst")), "source bytes");
  EXPECT_EQ(fs::last_write_time(P("dst")), fs::last_write_time(P("src")));

  // A source that cannot be copied leaves the old target whole.
  Write(P("dst"), "old target");
  fs::create_directory(P("srcdir"));
  // A folder source, a missing source and a missing target parent all fail; Names proves no
  // temporary copy was left.
  EXPECT_FALSE(MyFile_Copy(P("srcdir"), P("dst")));
  EXPECT_EQ(Read(P("dst")), "old target");
  EXPECT_FALSE(MyFile_Copy(P("missing"), P("dst")));
  EXPECT_FALSE(MyFile_Copy(P("src"), P("no/parent/dst")));
  EXPECT_EQ(Names(), (std::vector<std::string>{"dst", "src", "srcdir"}));
}

TEST_F(Files, CopyOfSomethingElseThanAFileFailsAtOnceWithoutAsking) {
  int asked = 0;
  TMyUiHooks hooks;
  hooks.yesNo = [&](const std::string&, bool) {
    ++asked;
    return MY_IDNO;
  };
  MyUiHooks_Install(hooks);
  // No writer ever opens the pipe: a blocking open would hang under the library lock.
  ASSERT_EQ(mkfifo(P("fifo").c_str(), 0600), 0);
  fs::create_directory(P("srcdir"));
  Write(P("dst"), "old target");
  // Each source is tried against an existing target and a new one; both fail without asking, and
  // "new" is never made.
  for (const std::string& source : {P("fifo"), P("srcdir")}) {
    EXPECT_FALSE(MyFile_Copy(source, P("dst"))) << source;
    EXPECT_FALSE(MyFile_Copy(source, P("new"))) << source;
  }
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(Read(P("dst")), "old target");
  EXPECT_EQ(Names(), (std::vector<std::string>{"dst", "fifo", "srcdir"}));
}

TEST_F(Files, CopyAsksOnlyOnTheMainThread) {
  int asked = 0;
  TMyUiHooks hooks;
  // Checks that the prompt starts with the delete error for dst (rfind at 0 is a prefix test). It
  // answers Yes the first time and No after that.
  hooks.yesNo = [&](const std::string& text, bool top) {
    ++asked;
    EXPECT_TRUE(top);
    EXPECT_EQ(text.rfind("Error: Cannot delete file " + P("dst"), 0), 0u);
    return asked < 2 ? MY_IDYES : MY_IDNO;
  };
  MyUiHooks_Install(hooks);
  // 5000 bytes is above the 1000-byte limit set below, so each copy attempt fails.
  Write(P("src"), std::string(5000, 's'));
  Write(P("dst"), "old target");
  // Atomic because the worker thread writes it.
  std::atomic<bool> workerResult{true};
  int askedByWorker = 0;
  bool mainResult = true;
  {
    // Makes every copy attempt fail half-way.
    FileSizeLimit limit;
    std::thread worker([&] { workerResult = MyFile_Copy(P("src"), P("dst")); });
    worker.join();
    // Taken after join, so it counts only the questions asked during the worker's copy.
    askedByWorker = asked;
    mainResult = MyFile_Copy(P("src"), P("dst"));
  }
  EXPECT_FALSE(workerResult);
  EXPECT_EQ(askedByWorker, 0);
  EXPECT_FALSE(mainResult);
  // Two questions on the main thread: Yes led to a second try, and No stopped it.
  EXPECT_EQ(asked, 2);  // Yes gave one more try, No ended it
  EXPECT_EQ(Read(P("dst")), "old target");
  EXPECT_EQ(Names(), (std::vector<std::string>{"dst", "src"}));
}

TEST_F(Files, DeleteTreeRemovesLinksButNeverFollowsThem) {
  // A second folder outside the tree holds the targets of the links, to prove they are never
  // followed.
  testsupport::TempDir outside;
  Write(outside.File("precious"), "keep me");
  fs::create_directories(P("tree/sub/deeper"));
  Write(P("tree/a"), "1");
  Write(P("tree/sub/b"), "2");
  Write(P("tree/sub/deeper/c"), "3");
  Write(P("tree/sub/ro"), "4");
  // A read-only file inside the tree must still be removed.
  fs::permissions(P("tree/sub/ro"), fs::perms::owner_read);
  fs::create_directory_symlink(outside.Path(), P("tree/sub/linkdir"));
  fs::create_symlink(outside.File("precious"), P("tree/linkfile"));
  fs::create_symlink(P("nowhere"), P("tree/dangling"));

  // With false the folder is emptied but kept; with true it goes as well, even with a trailing
  // slash. A missing folder counts as done, and "/" or "//" is refused.
  EXPECT_TRUE(MyDir_DeleteTree(P("tree"), false));
  EXPECT_TRUE(fs::is_directory(P("tree")));
  EXPECT_TRUE(fs::is_empty(P("tree")));
  EXPECT_EQ(Read(outside.File("precious")), "keep me");

  fs::create_directories(P("tree/x"));
  EXPECT_TRUE(MyDir_DeleteTree(P("tree") + "/", true));
  EXPECT_FALSE(fs::exists(P("tree")));
  EXPECT_TRUE(MyDir_DeleteTree(P("missing"), true));
  EXPECT_FALSE(MyDir_DeleteTree("/", false));
  EXPECT_FALSE(MyDir_DeleteTree("//", true));

  // A link given as the folder itself: removed when asked, never emptied.
  fs::create_directory_symlink(outside.Path(), P("toplink"));
  // With false the link is neither followed nor emptied; with true only the link itself goes.
  EXPECT_TRUE(MyDir_DeleteTree(P("toplink"), false));
  EXPECT_TRUE(fs::exists(outside.File("precious")));
  EXPECT_TRUE(MyDir_DeleteTree(P("toplink/"), true));
  EXPECT_FALSE(fs::is_symlink(P("toplink")));
  EXPECT_EQ(Read(outside.File("precious")), "keep me");
}

TEST_F(Files, DeleteTreeKeepsARelativeFolder) {
  fs::create_directories(P("rel/sub"));
  Write(P("rel/sub/f"), "x");
  const fs::path old = fs::current_path();
  // The working folder is put back right after the call, so a failing expectation below cannot
  // leave the process elsewhere.
  fs::current_path(dir.Path());
  const bool ok = MyDir_DeleteTree("rel", true);
  fs::current_path(old);
  EXPECT_TRUE(ok);
  // Even with true, a relative folder and its sub-folders are emptied and kept.
  EXPECT_TRUE(fs::is_directory(P("rel")));
  // Sub-folders of a relative path are relative too: emptied and kept.
  EXPECT_TRUE(fs::is_directory(P("rel/sub")));
  EXPECT_FALSE(fs::exists(P("rel/sub/f")));
}

TEST_F(Files, FindIgnoresCaseAndOneTrailingPoint) {
  fs::create_directories(P("p/a/b"));
  fs::create_directory(P("p/bookmarks.bak"));
  Write(P("p/a/b/Bookmarks"), "x");
  Write(P("p/Other.TXT"), "y");
  fs::create_directory_symlink(P("p/a"), P("p/zlink"));
  // Names match case-insensitively, and one trailing point on the asked name is dropped; FindInDir
  // does not descend and does not match folders.
  EXPECT_EQ(MyFile_FindInDir(P("p"), "other.txt"), P("p/Other.TXT"));
  EXPECT_EQ(MyFile_FindInDir(P("p"), "OTHER.TXT."), P("p/Other.TXT"));
  EXPECT_EQ(MyFile_FindInDir(P("p"), "bookmarks.bak"), "");  // a folder
  EXPECT_EQ(MyFile_FindInDir(P("p"), "Bookmarks."), "");
  // FindRecursive descends, accepts a trailing slash on the folder, and returns "" for a missing
  // folder.
  EXPECT_EQ(MyFile_FindRecursive(P("p"), "Bookmarks."), P("p/a/b/Bookmarks"));
  EXPECT_EQ(MyFile_FindRecursive(P("p") + "/", "bookmarks"), P("p/a/b/Bookmarks"));
  EXPECT_EQ(MyFile_FindRecursive(P("missing"), "bookmarks"), "");
  // A linked folder is not entered: only the real path is found.
  fs::remove_all(P("p/a"));
  fs::create_directories(P("q/real"));
  Write(P("q/real/f"), "");
  // q/a is a link to q/real; the expected result is the real path, never one through the link.
  fs::create_directory_symlink(P("q/real"), P("q/a"));
  EXPECT_EQ(MyFile_FindRecursive(P("q"), "F"), P("q/real/f"));
}

TEST_F(Files, LoadHead) {
  Write(P("h"), "0123456789");
  std::string out;
  // The count is a cap: 1000 on a 10-byte file gives all 10 bytes, and a negative count gives ""
  // but still succeeds.
  EXPECT_TRUE(MyFile_LoadHead(P("h"), out, 4));
  EXPECT_EQ(out, "0123");
  EXPECT_TRUE(MyFile_LoadHead(P("h"), out, 10));
  EXPECT_EQ(out, "0123456789");
  EXPECT_TRUE(MyFile_LoadHead(P("h"), out, 1000));
  EXPECT_EQ(out, "0123456789");
  EXPECT_TRUE(MyFile_LoadHead(P("h"), out, -3));
  EXPECT_EQ(out, "");
  // A missing file fails without any retry wait.
  EXPECT_FALSE(MyFile_LoadHead(P("missing"), out, 4));
  EXPECT_TRUE(waits.empty());
}

TEST_F(Files, DateAndDeleteIfOlder) {
  Write(P("old"), "x");
  TDateTime now = MyNow();
  // TDateTime differences are in days, so 10 days plus 60 s gives about 10.0007, well within the
  // 0.01 tolerance below.
  const time_t tenDaysAgo = time(nullptr) - 10 * 86400 - 60;
  struct timespec times[2] = {{tenDaysAgo, 0}, {tenDaysAgo, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, P("old").c_str(), times, 0), 0);
  TDateTime date = 0;
  EXPECT_TRUE(MyFile_Date(P("old"), date));
  EXPECT_NEAR(now - date, 10.0, 0.01);
  EXPECT_FALSE(MyFile_Date(P("missing"), date));
  // A failing MyFile_Date resets date to 0 rather than keeping the earlier value.
  EXPECT_EQ(date, 0);
  // The same file is kept when 10 is given and deleted when 9 is given; once it is gone, the call
  // returns false.
  EXPECT_FALSE(MyFile_DeleteIfOlder(P("old"), 10));
  EXPECT_TRUE(fs::exists(P("old")));
  EXPECT_TRUE(MyFile_DeleteIfOlder(P("old"), 9));
  EXPECT_FALSE(fs::exists(P("old")));
  EXPECT_FALSE(MyFile_DeleteIfOlder(P("old"), 0));
}

TEST_F(Files, TextLoadingDetectsEncodingAndSavingAddsTheMark) {
  // With true, SaveText puts the UTF-8 mark EF BB BF before the text, and ReadText strips it
  // again.
  EXPECT_TRUE(MyFile_SaveText(P("bom.txt"), "\xC3\xA4x", true));
  EXPECT_EQ(Read(P("bom.txt")), "\xEF\xBB\xBF\xC3\xA4x");
  EXPECT_EQ(MyFile_ReadText(P("bom.txt")), "\xC3\xA4x");
  // With false the bytes go out as given, CR LF included.
  EXPECT_TRUE(MyFile_SaveText(P("plain.txt"), "a\r\nb\r\n", false));
  EXPECT_EQ(Read(P("plain.txt")), "a\r\nb\r\n");
  // The literal is split because "a" is a hex digit and would otherwise run on into the \xFE
  // escape; the file is UTF-16LE with its mark, and loading turns it into UTF-8.
  Write(P("utf16.txt"), std::string("\xFF\xFE"
                                    "a\0\xE4\0",
                                    6));
  std::string out;
  EXPECT_TRUE(MyFile_LoadText(P("utf16.txt"), out));
  EXPECT_EQ(out, "a\xC3\xA4");
  TStringList lines;
  MyFile_LoadLines(P("plain.txt"), lines);
  // The lines are split at CR LF, and no empty item follows the last line break.
  EXPECT_EQ(lines.Items(), (std::vector<std::string>{"a", "b"}));
}

TEST_F(Files, ForceAndExistsForFolders) {
  // An empty name fails; nested folders are made in one call, and a trailing slash on an existing
  // folder is accepted. A file in the path fails, and MyDir_Exists is false for a file.
  EXPECT_FALSE(MyDir_Force(""));
  EXPECT_FALSE(MyDir_Exists(""));
  EXPECT_TRUE(MyDir_Force(P("x/y/z")));
  EXPECT_TRUE(MyDir_Exists(P("x/y/z")));
  EXPECT_TRUE(MyDir_Force(P("x/y/z/")));
  Write(P("file"), "");
  EXPECT_FALSE(MyDir_Force(P("file/sub")));
  EXPECT_FALSE(MyDir_Exists(P("file")));
}

unsigned ModeOf(const std::string& path) {
  struct stat st {};
  // lstat reports a link as itself. The mask keeps permission, setuid, setgid and sticky bits, and
  // the failure value lies outside 07777, so it never equals a real mode.
  return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 01000000;
}

// A folder the program keeps for itself (its temp folder, say): whatever
// another user put in its place goes, and what stays is this user's alone.
TEST_F(Files, AFolderOfTheProgramIsRemadeWhenItIsNotItsUsersAlone) {
  // Only root can give a folder to another uid, so that case is skipped for other users.
  const bool root = geteuid() == 0;
  ASSERT_TRUE(MyDir_Force(P("theirs")));
  // This open folder with a planted file is the target of the link case, and at the end it must
  // still be unchanged.
  ASSERT_EQ(chmod(P("theirs").c_str(), 0777), 0);
  Write(P("theirs/task.ini"), "url=planted");
  enum Planted { kNothing, kLink, kFile, kForeignFolder, kOpenFolder, kReadOnlyFolder };
  const struct {
    const char* name;
    Planted planted;
    unsigned mode;  // afterwards
    bool keepsContent;
  } cases[] = {
      {"missing", kNothing, 0700, false},
      {"link", kLink, 0700, false},
      {"file", kFile, 0700, false},
      {"foreign", kForeignFolder, 0700, false},
      {"open", kOpenFolder, 0700, true},
      // Its user made it read-only: that stays so.
      {"readonly", kReadOnlyFolder, 0500, true},
  };
  for (const auto& c : cases) {
    if (c.planted == kForeignFolder && !root) continue;
    SCOPED_TRACE(c.name);
    const std::string folder = P(c.name);
    switch (c.planted) {
      case kNothing:
        break;
      case kLink:
        fs::create_directory_symlink(P("theirs"), folder);
        break;
      case kFile:
        Write(folder, "x");
        break;
      case kForeignFolder:
      case kOpenFolder:
      case kReadOnlyFolder:
        ASSERT_TRUE(MyDir_Force(folder));
        Write(folder + "/task.ini", "kept");
        // 0555 gives the read-only case; 0777 gives the open and foreign ones.
        ASSERT_EQ(chmod(folder.c_str(), c.planted == kReadOnlyFolder ? 0555 : 0777), 0);
        if (c.planted == kForeignFolder) {
          ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
        }
        break;
    }
    // Every case must end as a real folder owned by this user, with the mode from the table.
    // Content is kept only for this user's own folders: 0777 is cut to 0700 and 0555 to 0500.
    EXPECT_TRUE(MyDir_ForceOwn(folder)) << MyFile_LastError();
    struct stat st {};
    ASSERT_EQ(lstat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_uid, geteuid());
    EXPECT_EQ(ModeOf(folder), c.mode);
    EXPECT_EQ(fs::exists(folder + "/task.ini"), c.keepsContent);
  }
  EXPECT_EQ(Read(P("theirs/task.ini")), "url=planted") << "a link's target is left alone";
  EXPECT_EQ(ModeOf(P("theirs")), 0777u);
  // A folder that cannot be made is no planted one: writes in it fail later.
  Write(P("plain"), "");
  // "plain" is a file, so plain/sub cannot be made, yet the call still succeeds; the failure shows
  // up only when writing into it.
  EXPECT_TRUE(MyDir_ForceOwn(P("plain/sub")));
  EXPECT_FALSE(MyDir_ForceOwn(""));
}

// A file the program reads from a folder of its own (its settings, say): only a
// plain file of this user is read; whatever else stands in its place goes, is
// told, and an empty file of this user is made anew. Links are judged as
// links, never by what they lead to, and a link's target is left alone.
TEST_F(Files, AFileOfTheProgramIsRemadeWhenItIsNotItsUsersOwn) {
  const bool root = geteuid() == 0;
  // The planted file is readable and writable by everyone, and at the end it must still hold these
  // bytes and this mode.
  Write(P("theirs.ini"), "[General]\r\nexe_browser_Chrome=/home/them/evil.sh\r\n");
  ASSERT_EQ(chmod(P("theirs.ini").c_str(), 0666), 0);
  enum Planted { kNothing, kOwn, kOwnUnreadable, kLink, kDanglingLink, kTheirs, kPipe, kFolder };
  const struct {
    const char* name;
    Planted planted;
    const char* replaced;  // empty: left as it was
    const char* content;   // afterwards; nullptr: still missing
  } cases[] = {
      {"missing", kNothing, "", nullptr},
      {"own", kOwn, "", "mine"},
      {"own-unreadable", kOwnUnreadable, "", "mine"},
      {"link", kLink, "a link", ""},
      {"dangling", kDanglingLink, "a link", ""},
      // Another user's file kept through a hard link of theirs.
      {"theirs", kTheirs, "a file of another user", ""},
      {"pipe", kPipe, "not a plain file", ""},
      {"folder", kFolder, "a folder (moved aside to ", ""},
  };
  for (const auto& c : cases) {
    if (c.planted == kTheirs && !root) continue;
    SCOPED_TRACE(c.name);
    const std::string file = P(c.name);
    switch (c.planted) {
      case kNothing:
        break;
      case kOwn:
      case kOwnUnreadable:
        Write(file, "mine");
        if (c.planted == kOwnUnreadable) {
          ASSERT_EQ(chmod(file.c_str(), 0200), 0);
        }
        break;
      case kLink:
        fs::create_symlink(P("theirs.ini"), file);
        break;
      case kDanglingLink:
        fs::create_symlink(P("not-there"), file);
        break;
      case kTheirs:
        // The hard link shares an inode with theirs.ini, so the chown gives both names to the
        // other uid.
        ASSERT_EQ(link(P("theirs.ini").c_str(), file.c_str()), 0);
        ASSERT_EQ(chown(file.c_str(), 65534, 65534), 0);
        break;
      case kPipe:
        ASSERT_EQ(mkfifo(file.c_str(), 0666), 0);
        break;
      case kFolder:
        ASSERT_TRUE(MyDir_Force(file + "/kept"));
        // With ".aside" taken, the folder has to be moved to ".aside.2".
        ASSERT_TRUE(MyDir_Force(file + ".aside"));  // a name taken already is passed over
        break;
    }
    // Prefilled to prove ForceOwn always sets replaced, to "" when nothing was replaced.
    std::string replaced = "not cleared";
    EXPECT_TRUE(MyFile_ForceOwn(file, replaced)) << MyFile_LastError();
    if (c.planted == kFolder) {
      EXPECT_EQ(replaced, c.replaced + file + ".aside.2)");
      EXPECT_TRUE(fs::is_directory(file + ".aside.2/kept")) << "this user's files stay";
    } else {
      EXPECT_EQ(replaced, c.replaced);
    }
    struct stat st {};
    if (c.content == nullptr) {
      // A missing file stays missing: nothing is made where nothing was.
      EXPECT_NE(lstat(file.c_str(), &st), 0) << "nothing is made where nothing was";
      continue;
    }
    ASSERT_EQ(lstat(file.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_uid, geteuid());
    if (c.replaced[0] != '\0') {
      // Only a file made anew gets mode 0600; this user's own files keep their mode.
      EXPECT_EQ(st.st_mode & 07777, 0600u);
    }
    if (c.planted == kOwnUnreadable) {
      // The kept 0200 file is made readable here only so its content can be checked.
      ASSERT_EQ(chmod(file.c_str(), 0600), 0);
    }
    EXPECT_EQ(Read(file), c.content);
  }
  EXPECT_EQ(Read(P("theirs.ini")), "[General]\r\nexe_browser_Chrome=/home/them/evil.sh\r\n");
  EXPECT_EQ(ModeOf(P("theirs.ini")), 0666u);
  std::string replaced;
  // An empty name always fails.
  EXPECT_FALSE(MyFile_ForceOwn("", replaced));
}

// Whether a folder may hold this user's data, after its looser bits are taken:
// all of the others' bits from a data folder, only their write bits from a
// program folder (others may still run the program).
TEST_F(Files, AFolderIsClaimedForItsUserOrTheCauseIsTold) {
  // A data folder loses all group and other bits (0777→0700, 0555→0500); a program folder loses
  // only their write bits (0777 and 0775→0755). An empty result means the folder was claimed.
  const struct {
    const char* name;
    unsigned mode;
    bool programFolder;
    unsigned after;
  } cases[] = {
      {"data", 0777, false, 0700},         {"data-readonly", 0555, false, 0500},
      {"program", 0777, true, 0755},       {"program-group", 0775, true, 0755},
      {"program-plain", 0755, true, 0755},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(MyDir_Force(P(c.name)));
    ASSERT_EQ(chmod(P(c.name).c_str(), c.mode), 0);
    EXPECT_EQ(MyDir_Claim(P(c.name), c.programFolder), "");
    EXPECT_EQ(ModeOf(P(c.name)), c.after);
  }
  if (geteuid() == 0) {
    ASSERT_TRUE(MyDir_Force(P("foreign")));
    ASSERT_EQ(chmod(P("foreign").c_str(), 0777), 0);
    ASSERT_EQ(chown(P("foreign").c_str(), 65534, 65534), 0);
    for (const bool programFolder : {false, true}) {
      // Another user's folder is refused with a reason and left at 0777.
      EXPECT_EQ(MyDir_Claim(P("foreign"), programFolder), "owned by another user");
      EXPECT_EQ(ModeOf(P("foreign")), 0777u) << "not this user's to change";
    }
  }
  // A missing folder gives a non-empty reason; the call leaves the second argument at its default.
  EXPECT_FALSE(MyDir_Claim(P("missing")).empty());
}

TEST(FileStreams, RoundTrip) {
  std::stringstream stream;
  stream << "previous content that must go";
  // The earlier stream content has to go, and the embedded NUL has to survive the round trip.
  MyStringToStream(stream, std::string("ab\0c", 4));
  std::string out = "x";
  MyStreamToString(out, stream);
  EXPECT_EQ(out, std::string("ab\0c", 4));
}
