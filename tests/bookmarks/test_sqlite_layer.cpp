/*
 * Tests the SQLite wrapper. TSQLiteDatabase opens, executes and closes; TSQLiteTable prepares a
 * query on an open database, fetches rows one by one, and reads columns by index or by name. The
 * fixture writes a small table t with two rows before every case through the plain library, so the
 * wrapper is tested only against data it did not write itself. The step and sleep hooks are static
 * on TSQLiteTable, so TearDown clears them; otherwise a fake step set by one case would carry into
 * the cases after it.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "bookmarks/sqlite_layer.h"
#include "foundation/mydevtools.h"
#include "foundation/myfiles.h"
#include "foundation/mystrings.h"
#include "foundation/mytool.h"
#include "testsupport.h"

namespace {

class SqliteLayerTest : public ::testing::Test {
 protected:
  // Row 1 holds a three-byte blob that begins with a NUL byte, and row 2 holds an empty blob. The
  // column reads further down rely on these two values.
  void SetUp() override {
    path = dir.File("t.sqlite");
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(raw,
                           "CREATE TABLE t (id INTEGER PRIMARY KEY, Title TEXT, data BLOB);"
                           "INSERT INTO t VALUES (1, 'one', x'00ff41');"
                           "INSERT INTO t VALUES (2, 'zwei', x'');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(raw);
  }
  void TearDown() override {
    TSQLiteTable::SetStepHook(nullptr);
    TSQLiteTable::SetSleepHook(nullptr);
  }

  testsupport::TempDir dir;
  std::string path;
};

// A refused file leaves the object closed and without a name, just as it was before the call.
TEST_F(SqliteLayerTest, OpenRefusesFilesWithoutTheHeaderAndOpensDatabases) {
  const std::string text = dir.File("notes.txt");
  std::ofstream(text) << "just some text, long enough to be read";
  TSQLiteDatabase db;
  EXPECT_FALSE(db.Open(text));
  EXPECT_FALSE(db.IsOpen());
  EXPECT_TRUE(db.FileName().empty());

  EXPECT_TRUE(db.Open(path));
  EXPECT_TRUE(db.IsOpen());
  EXPECT_EQ(db.FileName(), path);
  db.Close();
  EXPECT_FALSE(db.IsOpen());
}

// A database that cannot be opened asks whether the development environment
// is open (on the developer machine it then raises the failure for the
// debugger); the answer is False either way, and a user's machine never looks.
TEST_F(SqliteLayerTest, AFailedOpenAsksForTheDevelopmentEnvironmentOnTheDeveloperMachine) {
  // The counter is static so that the lambda, which captures nothing, can count into it.
  static int asked = 0;
  MyDevTools_SetIdeWindowTest([] {
    ++asked;
    return true;
  });
  const bool savedDevPC = MyDevPC;
  const std::string missing = dir.File("no/such/folder/x.sqlite");
  for (const bool devPC : {false, true}) {
    SCOPED_TRACE(devPC ? "developer machine" : "user machine");
    MyDevPC = devPC;
    // The cache is reset to -1 so that each pass asks again and does not reuse the answer from the
    // pass before.
    MySetIsUnderIDECache(-1);
    asked = 0;
    TSQLiteDatabase db;
    EXPECT_FALSE(db.Open(missing));
    EXPECT_FALSE(db.IsOpen());
    EXPECT_EQ(asked, devPC ? 1 : 0);
    // The cache keeps the answer it got: 1 on the developer machine and 0 on a user machine.
    EXPECT_EQ(MyIsUnderIDECacheValue(), devPC ? 1 : 0);
    // After a failed open, the same object can still open a good file.
    EXPECT_TRUE(db.Open(path));
  }
  MyDevPC = savedDevPC;
  MyDevTools_SetIdeWindowTest(nullptr);
  MySetIsUnderIDECache(-1);
}

// The in-memory name, in any letter case, opens a database of its own in
// memory and leaves no file in the working folder.
TEST_F(SqliteLayerTest, InMemoryNameOpensADatabaseInMemory) {
  testsupport::TempDir work;
  // The working folder is restored in the destructor, so it also comes back when an ASSERT leaves
  // the test early.
  struct InFolder {
    std::filesystem::path before = std::filesystem::current_path();
    explicit InFolder(const std::string& folder) { std::filesystem::current_path(folder); }
    ~InFolder() { std::filesystem::current_path(before); }
  } inWork(work.Path());
  for (const char* name : {"file::memory:", "FILE::MEMORY:", "File::Memory:"}) {
    TSQLiteDatabase db;
    ASSERT_TRUE(db.Open(name)) << name;
    EXPECT_EQ(db.FileName(), name);
    // The library reports an empty file name for a database in memory. This is how the test knows
    // that no file on disk was opened.
    EXPECT_STREQ(sqlite3_db_filename(db.Handle(), "main"), "") << name;
    EXPECT_TRUE(db.ExecSQL("CREATE TABLE m (a TEXT);")) << name;
    EXPECT_TRUE(db.ExecSQL("INSERT INTO m VALUES ('x');"));
    TSQLiteTable q(db, "SELECT a FROM m;");
    ASSERT_TRUE(q.FetchRow());
    EXPECT_EQ(q.ColumnText(0), "x");
  }
  EXPECT_TRUE(std::filesystem::is_empty(work.Path())) << "a file appeared in the working folder";
}

TEST_F(SqliteLayerTest, ExecSqlRefusesSelectInAnyCase) {
  TSQLiteDatabase db;
  ASSERT_TRUE(db.Open(path));
  // The check ignores letter case and does not need a closing semicolon.
  for (const char* sql : {"select 1;", "SeLeCt id from t;", "SELECT 1"}) {
    try {
      db.ExecSQL(sql);
      ADD_FAILURE() << sql;
    } catch (const ESQLiteException& e) {
      EXPECT_STREQ(e.what(), "SELECT not allowed in ExecSQL");
    }
  }
  // The refusals leave the database usable for statements other than SELECT.
  EXPECT_TRUE(db.ExecSQL("INSERT INTO t (Title) VALUES ('drei');"));
}

TEST_F(SqliteLayerTest, BadStatementsRaiseWithTheLibrarysMessage) {
  TSQLiteDatabase db;
  ASSERT_TRUE(db.Open(path));
  try {
    db.ExecSQL("UPDATE nosuch SET a = 1;");
    ADD_FAILURE();
  } catch (const ESQLiteException& e) {
    // ExecSQL places its result code inside the quotes, after the SQL. A query that fails in
    // TSQLiteTable's constructor gives no result code.
    EXPECT_STREQ(e.what(),
                 "Error executing SQL \"UPDATE nosuch SET a = 1;(result=1)\" : no such table: "
                 "nosuch");
  }
  try {
    TSQLiteTable q(db, "select * from nosuch;");
    ADD_FAILURE();
  } catch (const ESQLiteException& e) {
    EXPECT_STREQ(e.what(), "Error executing SQL \"select * from nosuch;\" : no such table: nosuch");
  }
}

TEST_F(SqliteLayerTest, RowsColumnsAndBlobs) {
  TSQLiteDatabase db;
  ASSERT_TRUE(db.Open(path));
  TSQLiteTable q(db, "select * from t order by id;");
  // Column names are filled in only by the first fetched row, so before that no name can be looked
  // up.
  EXPECT_EQ(q.ColumnIndex("title"), -1) << "no names before the first row";
  ASSERT_TRUE(q.FetchRow());
  EXPECT_EQ(q.ColumnCount(), 3);
  // Names and declared types come out in lower case, and each one ends in CRLF. For example, the
  // declared Title is listed as title.
  EXPECT_EQ(q.ColumnNames().Text(), "id\r\ntitle\r\ndata\r\n");
  EXPECT_EQ(q.ColumnTypes().Text(), "integer\r\ntext\r\nblob\r\n");
  EXPECT_EQ(q.ColumnIndex("TITLE"), 1);
  EXPECT_EQ(q.ColumnTextByName("Title"), "one");
  // The blob is read as text, and all three bytes are kept, the NUL byte included. That is why the
  // expected string is built with an explicit length.
  EXPECT_EQ(q.ColumnTextByName("data"), std::string("\x00\xff"
                                                    "A",
                                                    3));
  // An index out of range gives an empty text instead of an error.
  EXPECT_EQ(q.ColumnText(-1), "");
  EXPECT_EQ(q.ColumnTextByName("missing"), "");
  ASSERT_TRUE(q.FetchRow());
  EXPECT_EQ(q.ColumnText(0), "2");
  EXPECT_EQ(q.ColumnTextByName("data"), "");
  EXPECT_FALSE(q.FetchRow());
}

// Numbers read without their text give what their text gives, every kind
// of value and the edges of the 32-bit range included.
TEST_F(SqliteLayerTest, EmptinessAndDigitsOfAColumnAreThoseOfItsText) {
  TSQLiteDatabase db;
  ASSERT_TRUE(db.Open(path));
  // Seventeen values in one column: null, empty and plain text, integers at and beyond both ends
  // of the 32-bit range, text with digits followed by letters, a number with a leading space, two
  // reals and two blobs.
  TSQLiteTable q(db,
                 "select v from (select null as v union all select '' union all select 'abc' "
                 "union all select 0 union all select 5 union all select -5 union all select "
                 "2147483647 union all select 2147483648 union all select -2147483647 union all "
                 "select -2147483648 union all select 9223372036854775807 union all select "
                 "'12abc' union all select ' -7' union all select 3.5 union all select -0.25 "
                 "union all select x'' union all select x'3432');");
  int rows = 0;
  while (q.FetchRow()) {
    ++rows;
    const std::string text = q.ColumnText(0);
    EXPECT_EQ(q.ColumnIsEmpty(0), text.empty()) << text;
    // ColumnDigits must agree with MyStrToIntDigits applied to the column's text, using the same
    // default of -99.
    EXPECT_EQ(q.ColumnDigits(0, -99), MyStrToIntDigits(text, -99)) << text;
  }
  EXPECT_EQ(rows, 17);
  EXPECT_TRUE(q.ColumnIsEmpty(-1));
  EXPECT_EQ(q.ColumnDigits(-1, -99), -99);
}

// The column lists are filled from the first row, so a query that returns no rows leaves all of
// them empty.
TEST_F(SqliteLayerTest, EmptyResultLeavesTheColumnListsEmpty) {
  TSQLiteDatabase db;
  ASSERT_TRUE(db.Open(path));
  TSQLiteTable q(db, "select * from t where id > 99;");
  EXPECT_FALSE(q.FetchRow());
  EXPECT_EQ(q.ColumnCount(), 0);
  EXPECT_TRUE(q.ColumnNames().Empty());
  EXPECT_TRUE(q.ColumnTypes().Empty());
}

TEST_F(SqliteLayerTest, BoundNumbersAreValuesNotSql) {
  TSQLiteDatabase db;
  ASSERT_TRUE(db.Open(path));
  // Parameters are numbered from 1. Reset lets the same prepared statement run again with a new
  // binding.
  TSQLiteTable q(db, "select * from t where id = ?;");
  q.BindInt64(1, 2);
  ASSERT_TRUE(q.FetchRow());
  EXPECT_EQ(q.ColumnTextByName("title"), "zwei");
  q.Reset();
  q.BindInt64(1, 1);
  ASSERT_TRUE(q.FetchRow());
  EXPECT_EQ(q.ColumnTextByName("title"), "one");
}

// Past the limit a value is neither built nor read: the row fails instead.
TEST_F(SqliteLayerTest, ValuesStopAtTheLengthLimit) {
  TSQLiteDatabase db;
  ASSERT_TRUE(db.Open(path));
  // SQLite's printf repeats the %c character as many times as the precision says. Here row 1's
  // title becomes 100 letters z.
  ASSERT_TRUE(db.ExecSQL("UPDATE t SET Title = printf('%.*c', 100, 'z') WHERE id = 1;"));
  // A limit of 100 still lets a value of exactly 100 bytes through, whether it is stored or
  // computed.
  db.LimitValueLength(100);
  {
    TSQLiteTable fits(db, "select Title, printf('%.*c', 100, 'y') from t where id = 1;");
    ASSERT_TRUE(fits.FetchRow());
    EXPECT_EQ(fits.ColumnText(0), std::string(100, 'z'));
    EXPECT_EQ(fits.ColumnText(1), std::string(100, 'y'));
  }
  TSQLiteTable built(db, "select printf('%.*c', 101, 'x');");
  // A value computed at 101 bytes fails during FetchRow, not when the query is prepared.
  EXPECT_THROW(built.FetchRow(), ESQLiteFetchRowException);
  // With the limit lowered to 99, the stored 100-letter title fails in the same way.
  db.LimitValueLength(99);
  TSQLiteTable stored(db, "select * from t order by id;");
  EXPECT_THROW(stored.FetchRow(), ESQLiteFetchRowException);
}

TEST_F(SqliteLayerTest, CloseDeletesOnlyAnEmptyJournal) {
  for (bool withContent : {false, true}) {
    TSQLiteDatabase db;
    ASSERT_TRUE(db.Open(path));
    const std::string journal = path + "-journal";
    // The journal beside the database is either empty or holds text. Close removes it only when it
    // is empty.
    std::ofstream(journal) << (withContent ? "left by a crash" : "");
    db.Close();
    EXPECT_EQ(MyFile_Exists(journal), withContent);
    // The journal is removed so that the next pass starts without one.
    MyFile_Delete(journal);
  }
}

// These are globals because the hook lambdas capture nothing and can only reach state with static
// storage.
int gSteps = 0;
std::vector<int32_t> gSleeps;

TEST_F(SqliteLayerTest, FetchRowRetriesABusyDatabaseTenTimes) {
  TSQLiteDatabase db;
  ASSERT_TRUE(db.Open(path));
  TSQLiteTable q(db, "select * from t;");
  gSteps = 0;
  gSleeps.clear();
  TSQLiteTable::SetSleepHook([](int32_t ms) { gSleeps.push_back(ms); });
  TSQLiteTable::SetStepHook([](sqlite3_stmt*) {
    ++gSteps;
    return SQLITE_BUSY;
  });
  try {
    q.FetchRow();
    ADD_FAILURE();
  } catch (const ESQLiteFetchRowException& e) {
    EXPECT_STREQ(e.what(), "Error in FetchRow (#5)");
  }
  // Each busy step is followed by a sleep of 10 ms; after ten busy answers FetchRow gives up with
  // code 5 in its message.
  EXPECT_EQ(gSteps, 10);
  EXPECT_EQ(gSleeps, std::vector<int32_t>(10, 10));

  // Busy twice, then the real step: the row comes through.
  gSteps = 0;
  TSQLiteTable::SetStepHook(
      [](sqlite3_stmt* s) { return ++gSteps <= 2 ? SQLITE_BUSY : sqlite3_step(s); });
  EXPECT_TRUE(q.FetchRow());
  EXPECT_EQ(q.ColumnTextByName("title"), "one");

  // Any other failure stops at once.
  gSteps = 0;
  TSQLiteTable::SetStepHook([](sqlite3_stmt*) {
    ++gSteps;
    return SQLITE_CORRUPT;
  });
  EXPECT_THROW(q.FetchRow(), ESQLiteFetchRowException);
  // SQLITE_CORRUPT is not retried, so the hook runs only once.
  EXPECT_EQ(gSteps, 1);
}

TEST_F(SqliteLayerTest, ResultCodeTexts) {
  const struct {
    int32_t code;
    const char* text;
  } cases[] = {
      {5, "The database file is locked"},
      {8, "Error writing to database (read-only or no permission)"},
      {10, "Some kind of disk I/O error occurred"},
      {11, "The database disk image is malformed"},
      {14, "Unable to open the database file"},
      {17, "The database schema changed"},
      {24, "Auxiliary database format error"},
      {26, "File opened that is not a database file"},
  };
  TSQLiteDatabase db;
  for (const auto& c : cases) {
    try {
      db.CheckResultCode(c.code);
      ADD_FAILURE() << c.code;
    } catch (const ESQLiteException& e) {
      EXPECT_STREQ(e.what(), c.text);
    }
  }
  // OK, generic error, row, done and constraint codes pass without throwing; only the codes listed
  // above raise their texts.
  for (int32_t quiet : {0, 1, 100, 101, 19}) EXPECT_NO_THROW(db.CheckResultCode(quiet));
}

}  // namespace
