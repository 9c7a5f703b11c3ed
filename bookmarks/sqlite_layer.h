#pragma once

// The system's thin layer over the SQLite 3 library: one connection class, one
// query class that steps through the rows of a SELECT, and the two exception
// classes of the layer. Only the Firefox reader uses it, on a copy of the
// browser's database. Main thread only.

#include <cstdint>
#include <stdexcept>
#include <string>

#include "foundation/mystringlist.h"

struct sqlite3;
struct sqlite3_stmt;

// Failures of opening, preparing and executing.
class ESQLiteException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Failures of stepping through rows.
class ESQLiteFetchRowException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TSQLiteDatabase {
 public:
  TSQLiteDatabase() = default;
  ~TSQLiteDatabase();
  TSQLiteDatabase(const TSQLiteDatabase&) = delete;
  TSQLiteDatabase& operator=(const TSQLiteDatabase&) = delete;

  // Never throws: a file without the SQLite header, a failed open or a failed
  // set-up statement answers false and leaves the object closed.
  bool Open(const std::string& fileName);
  // Also deletes the database's "-journal" file when it is empty.
  void Close();
  // The longest text or blob a statement may build or read on this
  // connection; a longer one fails the statement instead of being made.
  void LimitValueLength(int32_t bytes);
  // A statement that returns no rows; a SELECT is refused with an exception.
  bool ExecSQL(const std::string& sql);

  [[noreturn]] void RaiseSqlError(const std::string& message, const std::string& detail);
  // Throws for the result codes the layer names; other codes pass.
  void CheckResultCode(int32_t code);

  bool IsOpen() const { return fDB != nullptr; }
  sqlite3* Handle() const { return fDB; }
  const std::string& FileName() const { return fFileName; }

 private:
  sqlite3* fDB = nullptr;
  std::string fFileName;
  bool fInMemory = false;
};

class TSQLiteTable {
 public:
  // Prepares the statement; throws ESQLiteException when it cannot.
  TSQLiteTable(TSQLiteDatabase& db, const std::string& sql);
  ~TSQLiteTable();
  TSQLiteTable(const TSQLiteTable&) = delete;
  TSQLiteTable& operator=(const TSQLiteTable&) = delete;

  // Binds a whole number to the 1-based parameter; values never become SQL text.
  void BindInt64(int32_t parameter, int64_t value);
  // Back to before the first row, bindings kept.
  void Reset();

  // The next row; false when there is none. A busy database is tried 10 times
  // with 10 ms pauses; every other failure throws ESQLiteFetchRowException.
  bool FetchRow();
  // The value of a column of the current row; a column declared "blob" gives
  // its raw bytes. Empty for a negative index or without a statement.
  std::string ColumnText(int32_t index);
  std::string ColumnTextByName(const std::string& name);
  // The column of the current row holds NULL (ColumnText gives "" for it too).
  bool ColumnIsNull(int32_t index);
  // ColumnText(index).empty() and MyStrToIntDigits(ColumnText(index), def),
  // without making the text of a column that holds a number.
  bool ColumnIsEmpty(int32_t index);
  int32_t ColumnDigits(int32_t index, int32_t def);
  // First column of that name, case ignored; -1 when none.
  int32_t ColumnIndex(const std::string& name) const;

  int32_t ColumnCount() const { return fColCount; }
  const TStringList& ColumnNames() const { return fColNames; }
  const TStringList& ColumnTypes() const { return fColTypes; }

  // Tests replace the library's step call to play busy or failing databases;
  // null restores it.
  using TStepFunc = int (*)(sqlite3_stmt*);
  static void SetStepHook(TStepFunc step);
  // The pause between busy retries (tests record it instead of sleeping).
  using TSleepFunc = void (*)(int32_t ms);
  static void SetSleepHook(TSleepFunc sleep);

 private:
  TSQLiteDatabase& fDatabase;
  int32_t fColCount = 0;
  TStringList fColNames;
  TStringList fColTypes;
  sqlite3_stmt* fStmt = nullptr;
};
