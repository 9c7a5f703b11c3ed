#pragma once

#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "foundation/mystringlist.h"

// Backslash, line feed and carriage return become "\92", "\10" and "\13".
std::string EscapeIniValue(const std::string& value);
std::string UnescapeIniValue(const std::string& value);

// A file of [section] lines and key=value lines held whole in memory. Sections
// and keys compare ignoring ASCII case. Written back (tidied, UTF-8, CR LF) when
// freed, and only when the lines changed; a failed write there is told to no
// one, so a caller that must know calls UpdateFile.
class TMyIniFile {
 public:
  // An empty name: never read, never written.
  explicit TMyIniFile(const std::string& fileName);
  ~TMyIniFile();
  TMyIniFile(const TMyIniFile&) = delete;
  TMyIniFile& operator=(const TMyIniFile&) = delete;

  bool LoadFromFile(const std::string& fileName);

  std::string ReadString(const std::string& section, const std::string& key,
                         const std::string& def);
  int32_t ReadInteger(const std::string& section, const std::string& key, int32_t def);
  bool ReadBool(const std::string& section, const std::string& key, bool def);

  void WriteString(const std::string& section, const std::string& key, const std::string& value);
  void WriteInteger(const std::string& section, const std::string& key, int32_t value);
  void WriteBool(const std::string& section, const std::string& key, bool value);
  void WriteRaw(const std::string& section, const std::string& key, const std::string& raw);
  void EraseSection(const std::string& section);

  // Saves now. False with no file name or when the save failed; the saved
  // state moves on only after a save that worked. A file that exists but could
  // not be read is never written over: its content would be lost.
  [[nodiscard]] bool UpdateFile();

  // -1 when absent.
  int32_t FindSection(const std::string& section) const;
  int32_t FindKey(const std::string& section, const std::string& key) const;
  // Searches from the line after sectionIndex; on a miss stop is the index of
  // the next section line or the number of lines.
  int32_t FindKeyInSection(int32_t sectionIndex, const std::string& key, int32_t& stop) const;
  void Tidy();

  const TStringList& Lines() const {
    Flush();
    return *FLines;
  }
  // Replaces all lines, as a load would, without touching the saved state.
  void SetText(std::string_view text);
  const std::string& FileName() const { return FFileName; }
  bool Modified() const { return FChanged && Lines().Text() != FSavedText; }

 private:
  bool RawValue(const std::string& section, const std::string& key, std::string& raw) const;
  // Writes the key line of the section at sectionLine by walking the lines.
  void WriteRawAt(int32_t sectionLine, const std::string& key, std::string line);

  // Where sections and keys are, so that reads and writes need not walk the
  // lines. It answers exactly as the walk would (first section of a name,
  // first key of a section) and is kept in step with the writes; edits it
  // cannot follow cheaply drop it, and the next look-up builds it again.
  // A section's keys: for each, where its first line is: the offset from the
  // section line, or, below 0, -1 - its place in FPending. Open addressing
  // over a flat array, by a hash of the upper-cased key; the key itself is
  // read from its line when a hash matches. A node and a key string per key
  // made large files slow: every look-up and rehash went through nodes all
  // over memory.
  class TKeyTable {
   public:
    static constexpr int32_t kNone = INT32_MIN;
    // The slot of the key of `hash` for which same(where) holds, or of the
    // empty slot where it would go.
    template <typename Same>
    size_t Slot(uint32_t hash, Same same) const;
    int32_t At(size_t slot) const { return FSlots.empty() ? kNone : FSlots[slot].Where; }
    // Fills the empty slot Slot answered.
    void Put(size_t slot, uint32_t hash, int32_t where);
    void Set(size_t slot, int32_t where) { FSlots[slot].Where = where; }

   private:
    struct TSlot {
      uint32_t Hash = 0;
      int32_t Where = kNone;
    };
    void Grow();
    std::vector<TSlot> FSlots;  // a power of two in size, at most half full
    size_t FCount = 0;
  };
  struct TIniSection {
    int32_t Line = 0;  // index of the section line
    TKeyTable Keys;
  };
  struct TIniIndex {
    bool Valid = false;
    std::vector<TIniSection> Sections;  // in file order
    // Upper-cased name -> position in Sections of its first section.
    std::unordered_map<std::string, int32_t> FirstSection;
  };
  const TIniIndex& Index() const;
  // Position in the index of the section whose line is lineIndex.
  int32_t SectionAt(int32_t lineIndex) const;
  void DropIndex() { FIndex.Valid = false; }
  // Puts the pending lines in their places, in one pass.
  void Flush() const;
  // The same pass, which also tidies the lines when asked.
  void Rebuild(bool tidy) const;
  std::string& KeyLine(const TIniSection& sec, int32_t where) const;
  // The slot of `key` in the section's table (see TKeyTable::Slot).
  size_t KeySlot(const TIniSection& sec, std::string_view key, uint32_t hash) const;

  mutable TIniIndex FIndex;
  // Key lines written into the middle of the file and not yet in FLines: each
  // goes before line Before, after those pending there before it. Inserting
  // them one by one moved the rest of the file for every new key.
  struct TPendingLine {
    int32_t Before = 0;
    std::string Line;
  };
  mutable std::vector<TPendingLine> FPending;

  std::unique_ptr<TStringList> FLines;
  std::string FFileName;
  std::string FSavedText;
  bool FUnreadable = false;  // FFileName exists but could not be read
  // Whether the lines may differ from FSavedText: without an edit since the
  // load or the save, Modified need not put the whole text together.
  bool FChanged = false;
};

// One value from a file, read under MyToolLock; nothing is written.
std::string MyIni_ReadString(const std::string& fileName, const std::string& section,
                             const std::string& key, const std::string& def);
bool MyIni_ReadBool(const std::string& fileName, const std::string& section, const std::string& key,
                    bool def);
