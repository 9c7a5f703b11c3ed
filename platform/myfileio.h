#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Plain POSIX file work for the foundation's file routines. Nothing here
// retries or locks; failures answer false (or an empty result) and, where a
// string is given, a short reason.

bool MyPlatform_FileExists(const std::string& path);  // exists and is not a folder
bool MyPlatform_DirExists(const std::string& path);
// Creates the folder and every missing parent, each new one 0700.
bool MyPlatform_ForceDirs(const std::string& path, std::string* error = nullptr);

// A file's bytes in memory the read fills without clearing it first, for a
// load that turns them into something else anyway (a decoded text): clearing
// a large file's room costs about half as much as reading into it.
class TMyFileBytes {
 public:
  std::string_view View() const { return {data_.get(), size_}; }
  bool empty() const { return size_ == 0; }
  // Room for n bytes, all of them counted until Keep says otherwise.
  char* Room(size_t n) {
    data_ = std::make_unique_for_overwrite<char[]>(n);
    size_ = n;
    return data_.get();
  }
  void Keep(size_t n) { size_ = n < size_ ? n : size_; }
  void clear() {
    data_.reset();
    size_ = 0;
  }

 private:
  std::unique_ptr<char[]> data_;
  size_t size_ = 0;
};

// A file's first LeadSize bytes (all of a shorter file) in Lead and the rest
// in Rest: a caller that may leave a leading mark out reads it aside, and the
// rest is never moved to close the gap.
struct TMyFileSplit {
  explicit TMyFileSplit(size_t leadSize) : LeadSize(leadSize) {}
  size_t LeadSize;
  std::string Lead, Rest;
  bool empty() const { return Lead.empty() && Rest.empty(); }
  void clear() {
    Lead.clear();
    Rest.clear();
  }
};

// A file's bytes handed on piece by piece as they are read, for a load that
// turns them into something else as they come: the file is never held whole,
// and each piece is still in the cache when it is turned.
class TMyFileChunks {
 public:
  virtual ~TMyFileChunks() = default;
  // Before a read, and after one that failed: start again.
  virtual void clear() = 0;
  // The next bytes, after those kept from the last piece: answers how many
  // it took, the rest (at most a few bytes of a character the piece's end
  // cut) coming again in front of the next piece. With `last`, the file ends
  // with these bytes, and all of them count as taken.
  virtual size_t Take(std::string_view bytes, bool last) = 0;
  // Where the next piece of at most n bytes may be read straight to, when
  // nothing is kept from the last one; nullptr for the reader's own room. A
  // piece read there must be taken whole.
  virtual char* Room(size_t) { return nullptr; }
};

// Reads at most maxBytes (all when < 0) from the start of the file.
bool MyPlatform_ReadFile(const std::string& path, std::string& out, int64_t maxBytes = -1,
                         std::string* error = nullptr);
bool MyPlatform_ReadFile(const std::string& path, TMyFileBytes& out, int64_t maxBytes = -1,
                         std::string* error = nullptr);
bool MyPlatform_ReadFile(const std::string& path, TMyFileChunks& out, int64_t maxBytes = -1,
                         std::string* error = nullptr);
bool MyPlatform_ReadFile(const std::string& path, TMyFileSplit& out, int64_t maxBytes = -1,
                         std::string* error = nullptr);
// Reads the whole file when the opened file holds at most limit bytes. The size
// is taken from the opened file, so a larger file put in its place after a
// size test by name is refused too: false, errno EFBIG, nothing read.
bool MyPlatform_ReadFileUpTo(const std::string& path, std::string& out, int64_t limit,
                             std::string* error = nullptr);
// MyPlatform_ReadFile for a file that only this user can have written: a
// regular file of this user with mode 0600, not reached through a link.
bool MyPlatform_ReadPrivateFile(const std::string& path, std::string& out, int64_t maxBytes = -1,
                                std::string* error = nullptr);
// MyPlatform_ReadFile for a regular file of this user, whatever its bits,
// not reached through a link: anything else is not read (false, errno EPERM,
// ELOOP or EINVAL).
bool MyPlatform_ReadOwnFile(const std::string& path, std::string& out, int64_t maxBytes = -1,
                            std::string* error = nullptr);

// Writes data to a new 0600 file beside the target, flushes it to disk and
// renames it over the target, so the old content stays whole until the new one
// is complete. A symbolic link in the target's place is replaced, never
// followed; a folder, a pipe or a device is never replaced.
[[nodiscard]] bool MyPlatform_WriteFileAtomic(const std::string& path, const std::string& data,
                                              std::string* error = nullptr);
// Copies a regular file the same way; the copy gets the source's modification
// time and its owner's bits only (0600 at most), never the old target's.
[[nodiscard]] bool MyPlatform_CopyFileAtomic(const std::string& source, const std::string& target,
                                             std::string* error = nullptr);

// Takes the group's and others' bits (those of othersBits) from a file or
// folder; the owner's bits stay as they are. Only a file or folder of this
// user, never through a link; true when it is so afterwards.
bool MyPlatform_MakePrivate(const std::string& path, unsigned othersBits = 077);
// A real folder (not a link) of this user that nobody else can enter.
bool MyPlatform_IsPrivateFolder(const std::string& path);
// A real folder (not a link) of this user, whatever its bits.
bool MyPlatform_IsOwnFolder(const std::string& path);
// Why the folder cannot be trusted with this user's data, empty when it can:
// it must be a folder of this user (or of root, when rootToo) that nobody else
// can write, reached through a link only when the link is this user's too.
std::string MyPlatform_FolderFault(const std::string& path, bool rootToo = false);
// Why the entry cannot be read as a file of this user's own: "a link", "a
// folder", "not a plain file" or "a file of another user"; empty when it can,
// when nothing is there and when nothing can be opened there. What an open
// that follows no link finds is judged, never what a link leads to.
std::string MyPlatform_OwnFileFault(const std::string& path);
// Renames an entry within its folder to the first free name of `to`, `to` + ".2",
// `to` + ".3" and so on, never over another entry; the name taken in `taken`.
bool MyPlatform_RenameAside(const std::string& path, const std::string& to, std::string& taken,
                            std::string* error = nullptr);
// Takes the group's and others' bits from this user's own folder (only their
// write bits for a program folder, which others may still run from) and
// answers MyPlatform_FolderFault of it afterwards (root's too for a program
// folder): empty when the folder can be trusted with this user's data.
std::string MyPlatform_ClaimFolder(const std::string& path, bool programFolder = false);
// Opens a private folder (MyPlatform_IsPrivateFolder) for work relative to
// it: -1 unless the folder opened is one. A folder put in its place later
// does not change what the descriptor reaches.
int MyPlatform_OpenPrivateFolder(const std::string& path);
// Removes the temporary files that saves cut short (killed or crashed) left in
// the folder; answers how many. Only where no save of this program is running.
int32_t MyPlatform_RemoveStrayTemps(const std::string& folder);

// Whether a file can be made in the folder now: one is made and removed again.
bool MyPlatform_CanCreateIn(const std::string& folder, std::string* error = nullptr);

// Removes a file or a symbolic link, never a folder.
bool MyPlatform_DeleteFile(const std::string& path, std::string* error = nullptr);
// Removes an empty folder.
bool MyPlatform_RemoveDir(const std::string& path, std::string* error = nullptr);

// Read-only = the owner has no write bit.
bool MyPlatform_IsReadOnly(const std::string& path);
bool MyPlatform_SetReadOnly(const std::string& path, bool on);

// Last modification time in Unix seconds with fraction; false when unknown.
bool MyPlatform_FileTime(const std::string& path, double& unixSeconds);
// Size of a file; -1 when it is missing or a folder.
int64_t MyPlatform_FileSize(const std::string& path);

struct TMyPlatformDirEntry {
  std::string name;
  bool isDir = false;   // a real folder; a link to a folder is not one
  bool isLink = false;  // a symbolic link, whatever it points at
  int64_t size = 0;
};
// Every entry but "." and "..", in the order the system lists them.
bool MyPlatform_ListDir(const std::string& path, std::vector<TMyPlatformDirEntry>& entries);

// A regular file, links followed.
bool MyPlatform_IsRegularFile(const std::string& path);
// A symbolic link (not followed).
bool MyPlatform_IsLink(const std::string& path);
// The file system's root folder under any spelling ("/", "/tmp/..", a link to it).
bool MyPlatform_IsRootFolder(const std::string& path);
