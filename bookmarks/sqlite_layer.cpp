#include "bookmarks/sqlite_layer.h"

#include <sqlite3.h>

#include <chrono>
#include <thread>

#include "foundation/mycase.h"
#include "foundation/mydevtools.h"
#include "foundation/myfiles.h"
#include "foundation/mystrings.h"
#include "tracing/mytrace.h"

namespace {

// Null means the library's own sqlite3_step is used; SetStepHook sets this for every statement at
// once.
TSQLiteTable::TStepFunc gStep = nullptr;
TSQLiteTable::TSleepFunc gSleep = nullptr;

int Step(sqlite3_stmt* stmt) { return gStep ? gStep(stmt) : sqlite3_step(stmt); }

void Pause(int32_t ms) {
  if (gSleep) {
    gSleep(ms);
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
}

// Maps SQLite primary result codes to the messages CheckResultCode throws; any other code yields
// null and is let through.
const char* ResultCodeText(int32_t code) {
  switch (code) {
    case 5:
      return "The database file is locked";
    case 8:
      return "Error writing to database (read-only or no permission)";
    case 10:
      return "Some kind of disk I/O error occurred";
    case 11:
      return "The database disk image is malformed";
    case 14:
      return "Unable to open the database file";
    case 17:
      return "The database schema changed";
    case 24:
      return "Auxiliary database format error";
    case 26:
      return "File opened that is not a database file";
    default:
      return nullptr;
  }
}

std::string Detail(const std::string& sql, int code) {
  return sql + "(result=" + std::to_string(code) + ")";
}

}  // namespace

// ---- TSQLiteDatabase -------------------------------------------------------

TSQLiteDatabase::~TSQLiteDatabase() { Close(); }

bool TSQLiteDatabase::Open(const std::string& fileName) {
  MY_TRACE("TSQLiteDatabase.Open");
  Close();
  // The name is compared case-insensitively, so "FILE::MEMORY:" also selects the in-memory
  // database and skips both the header check and the journal cleanup.
  fInMemory = MyLowerCase(fileName) == "file::memory:";
  try {
    if (!fInMemory) {
      std::string head;
      // Only the first 20 bytes are read and lowercased, and a head that lacks the SQLite
      // signature is refused without opening. When the head cannot be loaded, the open goes ahead,
      // and SQLITE_OPEN_CREATE lets it create the file.
      if (MyFile_LoadHead(fileName, head, 20) &&
          MyLowerCase(head).find("sqlite format 3") == std::string::npos) {
        return false;
      }
    }
    // No URI names: a file name is always a plain path, so the in-memory name
    // would become a file in the working folder; it opens a private database in
    // memory instead.
    const char* name = fInMemory ? ":memory:" : fileName.c_str();
    const int rc = sqlite3_open_v2(name, &fDB, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
      // Raised (and caught below) where the development environment's debugger sees it.
      if (MyIsUnderIDE()) {
        throw ESQLiteException("Failed to open database \"" + fileName +
                               "\" : " + (fDB ? sqlite3_errmsg(fDB) : "unknown error"));
      }
      // sqlite3_open_v2 can hand back a handle even when it fails, and that handle must still be
      // closed.
      if (fDB) sqlite3_close(fDB);
      fDB = nullptr;
      return false;
    }
    ExecSQL("PRAGMA SYNCHRONOUS=FULL;");
    ExecSQL("PRAGMA journal_mode=TRUNCATE;");
    ExecSQL("PRAGMA locking_mode=EXCLUSIVE;");
    ExecSQL("PRAGMA temp_store = MEMORY;");
    fFileName = fileName;
    return true;
  } catch (...) {
    if (fDB) sqlite3_close(fDB);
    fDB = nullptr;
    return false;
  }
}

void TSQLiteDatabase::LimitValueLength(int32_t bytes) {
  if (fDB) sqlite3_limit(fDB, SQLITE_LIMIT_LENGTH, bytes);
}

void TSQLiteDatabase::Close() {
  MY_TRACE("TSQLiteDatabase.Close");
  if (fDB) {
    // close_v2 defers the close until every statement is finalized.
    sqlite3_close_v2(fDB);
    fDB = nullptr;
  }
  // With journal_mode=TRUNCATE set in Open, a finished transaction leaves an empty "-journal" file
  // beside the database. This removes it when MyFile_Size reports zero or less; a nonempty journal
  // is kept.
  if (!fFileName.empty() && !fInMemory) {
    const std::string journal = fFileName + "-journal";
    if (MyFile_Size(journal) <= 0) MyFile_Delete(journal);
  }
  fFileName.clear();
}

bool TSQLiteDatabase::ExecSQL(const std::string& sql) {
  MY_TRACE("TSQLiteDatabase.ExecSQL");
  // The test looks at the first six characters only, case ignored.
  if (MyLowerCase(sql.substr(0, 6)) == "select") {
    throw ESQLiteException("SELECT not allowed in ExecSQL");
  }
  sqlite3_stmt* stmt = nullptr;
  const int rc = sqlite3_prepare_v2(fDB, sql.c_str(), static_cast<int>(sql.size()), &stmt, nullptr);
  if (rc != SQLITE_OK) {
    if (stmt) sqlite3_finalize(stmt);
    // RaiseSqlError never returns, so the next line runs only after a successful prepare. A blank
    // or comment-only text prepares to a null statement, which is reported there.
    RaiseSqlError("Error executing SQL", Detail(sql, rc));
  }
  if (!stmt) RaiseSqlError("Could not prepare SQL statement", Detail(sql, rc));
  bool ok = false;
  try {
    // Only one step is taken, and sqlite3_prepare_v2 compiles only the first statement of the
    // text, so only that statement runs.
    const int step = Step(stmt);
    CheckResultCode(step);
    // CheckResultCode sees the whole code, while the verdict uses its low byte, which is the
    // primary code inside an extended one. Any code that is not thrown and is not OK, ROW or DONE
    // answers false.
    const int low = step & 0xff;
    ok = low == SQLITE_OK || low == SQLITE_ROW || low == SQLITE_DONE;
  } catch (...) {
    // The statement is finalized on both paths before the call leaves.
    sqlite3_finalize(stmt);
    throw;
  }
  sqlite3_finalize(stmt);
  return ok;
}

void TSQLiteDatabase::RaiseSqlError(const std::string& message, const std::string& detail) {
  MY_TRACE("TSQLiteDatabase.RaiseSqlError");
  // The detail and the library's message are added only when the connection records an error;
  // otherwise only the plain message is thrown.
  if (fDB && sqlite3_errcode(fDB) != SQLITE_OK) {
    throw ESQLiteException(message + " \"" + detail + "\" : " + sqlite3_errmsg(fDB));
  }
  throw ESQLiteException(message);
}

void TSQLiteDatabase::CheckResultCode(int32_t code) {
  MY_TRACE("TSQLiteDatabase.CheckResultCode");
  if (const char* text = ResultCodeText(code)) throw ESQLiteException(text);
}

// ---- TSQLiteTable ----------------------------------------------------------

TSQLiteTable::TSQLiteTable(TSQLiteDatabase& db, const std::string& sql)
    : fDatabase(db), fColNames(false, false), fColTypes(false, false) {
  MY_TRACE("TSQLiteTable.Create");
  if (!db.Handle()) throw ESQLiteException("Database not open");
  const int rc =
      sqlite3_prepare_v2(db.Handle(), sql.c_str(), static_cast<int>(sql.size()), &fStmt, nullptr);
  if (rc != SQLITE_OK) {
    // A throwing constructor runs no destructor, so a statement left by a failed prepare is
    // finalized here.
    if (fStmt) sqlite3_finalize(fStmt);
    fStmt = nullptr;
    db.RaiseSqlError("Error executing SQL", sql);
  }
  if (!fStmt) db.RaiseSqlError("Could not prepare SQL statement", sql);
}

TSQLiteTable::~TSQLiteTable() {
  if (fStmt) sqlite3_finalize(fStmt);
}

void TSQLiteTable::SetStepHook(TStepFunc step) { gStep = step; }
void TSQLiteTable::SetSleepHook(TSleepFunc sleep) { gSleep = sleep; }

void TSQLiteTable::BindInt64(int32_t parameter, int64_t value) {
  MY_TRACE("TSQLiteTable.BindInt64");
  if (!fStmt) return;
  const int rc = sqlite3_bind_int64(fStmt, parameter, value);
  if (rc != SQLITE_OK)
    fDatabase.RaiseSqlError("Error binding parameter", std::to_string(parameter));
}

void TSQLiteTable::Reset() {
  MY_TRACE("TSQLiteTable.Reset");
  if (fStmt) sqlite3_reset(fStmt);
}

bool TSQLiteTable::FetchRow() {
  MY_TRACE("TSQLiteTable.FetchRow");
  if (!fStmt) return false;
  int rc = SQLITE_OK;
  // Up to 10 steps are taken. A busy answer pauses 10 ms and tries again, so ten busy answers in a
  // row cost 100 ms of pauses and then throw with the last code. Any other failure resets the
  // statement and throws at once.
  for (int tries = 0; tries < 10; ++tries) {
    rc = Step(fStmt);
    const int low = rc & 0xff;
    if (low == SQLITE_ROW) {
      // The columns of a prepared statement never change between rows.
      if (fColNames.Empty()) {
        fColCount = sqlite3_column_count(fStmt);
        for (int32_t i = 0; i < fColCount; ++i) {
          const char* name = sqlite3_column_name(fStmt, i);
          const char* type = sqlite3_column_decltype(fStmt, i);
          fColNames.Add(MyLowerCase(name ? name : ""));
          fColTypes.Add(MyLowerCase(type ? type : ""));
        }
      }
      return true;
    }
    if (low == SQLITE_OK || low == SQLITE_DONE) {
      // Resetting after the last row means a further FetchRow runs the query again from the start,
      // with its bindings kept.
      sqlite3_reset(fStmt);
      return false;
    }
    if (low != SQLITE_BUSY) {
      sqlite3_reset(fStmt);
      break;
    }
    Pause(10);
  }
  throw ESQLiteFetchRowException("Error in FetchRow (#" + std::to_string(rc) + ")");
}

std::string TSQLiteTable::ColumnText(int32_t index) {
  if (index < 0 || !fStmt || index >= fColCount) return {};
  // The declared type, not the type of the stored value, picks the blob path; a column with no
  // declared type always goes through the text path.
  if (fColTypes[index] == "blob") {
    const int n = sqlite3_column_bytes(fStmt, index);
    if (n <= 0) return {};
    const void* p = sqlite3_column_blob(fStmt, index);
    return p ? std::string(static_cast<const char*>(p), static_cast<size_t>(n)) : std::string();
  }
  const unsigned char* p = sqlite3_column_text(fStmt, index);
  // The size is read after sqlite3_column_text, so it is the length of the text form just made.
  const int n = sqlite3_column_bytes(fStmt, index);
  return p ? std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(n)) : std::string();
}

bool TSQLiteTable::ColumnIsNull(int32_t index) {
  if (index < 0 || !fStmt || index >= fColCount) return false;
  return sqlite3_column_type(fStmt, index) == SQLITE_NULL;
}

bool TSQLiteTable::ColumnIsEmpty(int32_t index) {
  // An index out of range or a missing statement counts as empty, matching ColumnText's empty
  // answer.
  if (index < 0 || !fStmt || index >= fColCount) return true;
  switch (sqlite3_column_type(fStmt, index)) {
    case SQLITE_NULL:
      return true;
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
      return false;  // a number's text is never empty
    default:
      return sqlite3_column_bytes(fStmt, index) <= 0;
  }
}

int32_t TSQLiteTable::ColumnDigits(int32_t index, int32_t def) {
  if (index >= 0 && fStmt && index < fColCount &&
      sqlite3_column_type(fStmt, index) == SQLITE_INTEGER) {
    // The text of a whole number is its digits, after a minus sign for one
    // below zero: read as digits it is the number itself, where that fits.
    const sqlite3_int64 v = sqlite3_column_int64(fStmt, index);
    // The range leaves out the lowest 32-bit value; that value and any value beyond the range go
    // through the text parse instead.
    if (v >= -2147483647 && v <= 2147483647) return static_cast<int32_t>(v);
  }
  return MyStrToIntDigits(ColumnText(index), def);
}

std::string TSQLiteTable::ColumnTextByName(const std::string& name) {
  return ColumnText(ColumnIndex(name));
}

int32_t TSQLiteTable::ColumnIndex(const std::string& name) const {
  if (!fStmt) return -1;
  return fColNames.IndexOf(name);
}
