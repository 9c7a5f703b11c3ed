#include "foundation/myinifiles.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <utility>

#include "foundation/myfiles.h"
#include "foundation/myiniparse.h"
#include "foundation/mytextencoding.h"
#include "foundation/mytool.h"
#include "tracing/mytrace.h"

namespace {

// A line whose first byte above the blanks is "[". The same rule finds
// sections, ends them and tidies them, so an indented header is a section
// header everywhere.
bool IsSectionLine(const std::string& line) {
  for (const char c : line) {
    if (static_cast<unsigned char>(c) >= 33) return c == '[';
  }
  return false;
}

std::string SectionName(const std::string& line) {
  const std::string t = myini::Trim(line);
  return t.size() < 2 ? std::string() : t.substr(1, t.size() - 2);
}

// The text before the first "="; false when the line has no key. Section
// lines have no key.
bool LineKey(const std::string& line, std::string_view& key) {
  if (IsSectionLine(line)) return false;
  const size_t eq = line.find('=');
  if (eq == std::string::npos || eq == 0) return false;
  key = std::string_view(line).substr(0, eq);
  return true;
}

bool Blank(const std::string& line) {
  for (const char c : line) {
    if (static_cast<unsigned char>(c) >= 33) return false;
  }
  return true;
}

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(myini::UpAscii(static_cast<unsigned char>(c)));
  return out;
}

// FNV-1a over the upper-cased bytes, its high half folded into the low bits
// that pick the slot.
uint32_t KeyHash(std::string_view key) {
  uint64_t h = 14695981039346656037ull;
  for (const char c : key) {
    h ^= myini::UpAscii(static_cast<unsigned char>(c));
    h *= 1099511628211ull;
  }
  h ^= h >> 29;
  h *= 0xBF58476D1CE4E5B9ull;
  h ^= h >> 32;
  return static_cast<uint32_t>(h);
}

}  // namespace

template <typename Same>
size_t TMyIniFile::TKeyTable::Slot(uint32_t hash, Same same) const {
  if (FSlots.empty()) return 0;
  const size_t mask = FSlots.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    const TSlot& slot = FSlots[i];
    if (slot.Where == kNone || (slot.Hash == hash && same(slot.Where))) return i;
  }
}

void TMyIniFile::TKeyTable::Put(size_t slot, uint32_t hash, int32_t where) {
  if ((FCount + 1) * 2 > FSlots.size()) {
    Grow();
    const size_t mask = FSlots.size() - 1;
    for (slot = hash & mask; FSlots[slot].Where != kNone; slot = (slot + 1) & mask) {
    }
  }
  FSlots[slot] = {hash, where};
  ++FCount;
}

void TMyIniFile::TKeyTable::Grow() {
  std::vector<TSlot> old = std::move(FSlots);
  FSlots.assign(std::max<size_t>(16, 2 * old.size()), TSlot{});
  const size_t mask = FSlots.size() - 1;
  for (const TSlot& s : old) {
    if (s.Where == kNone) continue;
    size_t i = s.Hash & mask;
    while (FSlots[i].Where != kNone) i = (i + 1) & mask;
    FSlots[i] = s;
  }
}

std::string EscapeIniValue(const std::string& value) { return myini::Escape(value); }
std::string UnescapeIniValue(const std::string& value) { return myini::Unescape(value); }

TMyIniFile::TMyIniFile(const std::string& fileName)
    : FLines(std::make_unique<TStringList>()), FFileName(fileName) {
  if (!fileName.empty()) LoadFromFile(fileName);
}

TMyIniFile::~TMyIniFile() {
  // A destructor cannot tell anyone: a caller that must know saves with
  // UpdateFile first.
  if (Modified()) (void)UpdateFile();
}

bool TMyIniFile::LoadFromFile(const std::string& fileName) {
  if (!MyFile_Exists(fileName)) return false;
  std::string bytes;
  if (!MyFile_LoadString(fileName, bytes)) {
    // Reads give their defaults as for a missing file, but a later save must
    // not replace the file with only the keys written since.
    if (fileName == FFileName) FUnreadable = true;
    return false;
  }
  if (fileName == FFileName) FUnreadable = false;
  // A UTF-16 or UTF-32 mark must reach the conversion: stripped first, the
  // file's encoding would be lost and its text garbled.
  const int32_t kind = MyTextEnc_BomKind(bytes);
  if (kind == MY_BOM_UTF8 || kind == MY_BOM_NONE) MyTextEnc_RemoveBom(bytes);
  SetText(MyTextEnc_ToUtf8(bytes));
  FSavedText = FLines->Text();
  FChanged = false;
  return true;
}

void TMyIniFile::SetText(std::string_view text) {
  FChanged = true;
  FPending.clear();
  FLines->SetText(text);
  DropIndex();
}

void TMyIniFile::Flush() const {
  if (!FPending.empty()) Rebuild(false);
}

void TMyIniFile::Rebuild(bool tidy) const {
  // The pending lines go before the lines they name, those before the same
  // line in the order of their writes. Each line is moved once, straight to
  // its place: counted out by the line it goes before, which few of them
  // differ in, where a sort moved every line many times and a walk in the
  // sorted order jumped all over the pending lines.
  std::map<int32_t, size_t> firsts;
  for (const TPendingLine& p : FPending) ++firsts[p.Before];
  size_t at = 0;
  for (auto& [before, count] : firsts) at += std::exchange(count, at);
  std::vector<std::string> lines = FLines->TakeItems();
  const size_t n = lines.size();
  std::vector<std::string> merged(n + FPending.size());
  // A pending line is a key line: never blank, never a section line.
  std::vector<bool> keyLine(tidy ? merged.size() : 0);
  for (TPendingLine& p : FPending) {
    const size_t to = std::min(static_cast<size_t>(p.Before), n) + firsts[p.Before]++;
    merged[to] = std::move(p.Line);
    if (tidy) keyLine[to] = true;
  }
  // Each line after the pending lines that go before it or before an
  // earlier one (firsts now holds, for each line, those up to it).
  auto before = firsts.begin();
  size_t ahead = 0;
  for (size_t i = 0; i < n; ++i) {
    for (; before != firsts.end() && static_cast<size_t>(before->first) <= i; ++before)
      ahead = before->second;
    merged[i + ahead] = std::move(lines[i]);
  }
  FPending.clear();
  if (tidy) {
    std::vector<std::string> tidied;
    tidied.reserve(merged.size() + merged.size() / 8);
    for (size_t k = 0; k < merged.size(); ++k) {
      if (!keyLine[k]) {
        if (Blank(merged[k])) continue;
        if (!tidied.empty() && IsSectionLine(merged[k])) tidied.emplace_back();
      }
      tidied.push_back(std::move(merged[k]));
    }
    merged = std::move(tidied);
  }
  FLines->SetItems(std::move(merged));
  FIndex.Valid = false;  // every line after the first pending one moved
}

std::string& TMyIniFile::KeyLine(const TIniSection& sec, int32_t where) const {
  return where >= 0 ? (*FLines)[sec.Line + where] : FPending[static_cast<size_t>(-1 - where)].Line;
}

size_t TMyIniFile::KeySlot(const TIniSection& sec, std::string_view key, uint32_t hash) const {
  return sec.Keys.Slot(hash, [&](int32_t where) {
    std::string_view lineKey;
    return LineKey(KeyLine(sec, where), lineKey) && myini::SameText(lineKey, key);
  });
}

const TMyIniFile::TIniIndex& TMyIniFile::Index() const {
  if (FIndex.Valid) return FIndex;
  Flush();
  FIndex.Sections.clear();
  FIndex.FirstSection.clear();
  const int32_t n = FLines->Count();
  for (int32_t i = 0; i < n; ++i) {
    const std::string& line = (*FLines)[i];
    if (IsSectionLine(line)) {
      FIndex.FirstSection.emplace(Upper(SectionName(line)),
                                  static_cast<int32_t>(FIndex.Sections.size()));
      FIndex.Sections.push_back({i, {}});
      continue;
    }
    std::string_view key;
    if (FIndex.Sections.empty() || !LineKey(line, key)) continue;
    TIniSection& sec = FIndex.Sections.back();
    const uint32_t hash = KeyHash(key);
    const size_t slot = KeySlot(sec, key, hash);
    if (sec.Keys.At(slot) == TKeyTable::kNone)
      sec.Keys.Put(slot, hash, i - sec.Line);  // the first one stays
  }
  FIndex.Valid = true;
  return FIndex;
}

int32_t TMyIniFile::SectionAt(int32_t lineIndex) const {
  const auto& secs = Index().Sections;
  const auto it =
      std::lower_bound(secs.begin(), secs.end(), lineIndex,
                       [](const TIniSection& sec, int32_t line) { return sec.Line < line; });
  return it != secs.end() && it->Line == lineIndex ? static_cast<int32_t>(it - secs.begin()) : -1;
}

int32_t TMyIniFile::FindSection(const std::string& section) const {
  Flush();
  const TIniIndex& index = Index();
  const auto it = index.FirstSection.find(Upper(section));
  return it == index.FirstSection.end() ? -1 : index.Sections[it->second].Line;
}

int32_t TMyIniFile::FindKeyInSection(int32_t sectionIndex, const std::string& key,
                                     int32_t& stop) const {
  // Callers get line indexes, which only the lines in their places have.
  Flush();
  const int32_t pos = SectionAt(sectionIndex);
  if (pos < 0) {
    // Not a section line: walk from it as far as the next one.
    for (int32_t i = sectionIndex + 1; i < FLines->Count(); ++i) {
      const std::string& line = (*FLines)[i];
      if (IsSectionLine(line)) {
        stop = i;
        return -1;
      }
      std::string_view lineKey;
      if (LineKey(line, lineKey) && myini::SameText(lineKey, key)) return i;
    }
    stop = FLines->Count();
    return -1;
  }
  const auto& secs = Index().Sections;
  const TIniSection& sec = secs[pos];
  const int32_t hit = sec.Keys.At(KeySlot(sec, key, KeyHash(key)));
  if (hit != TKeyTable::kNone) return sec.Line + hit;
  stop = static_cast<size_t>(pos) + 1 < secs.size() ? secs[pos + 1].Line : FLines->Count();
  return -1;
}

int32_t TMyIniFile::FindKey(const std::string& section, const std::string& key) const {
  const int32_t s = FindSection(section);
  if (s < 0) return -1;
  int32_t stop = 0;
  return FindKeyInSection(s, key, stop);
}

bool TMyIniFile::RawValue(const std::string& section, const std::string& key,
                          std::string& raw) const {
  const TIniIndex& index = Index();
  const auto s = index.FirstSection.find(Upper(section));
  if (s == index.FirstSection.end()) return false;
  const TIniSection& sec = index.Sections[s->second];
  const int32_t where = sec.Keys.At(KeySlot(sec, key, KeyHash(key)));
  if (where == TKeyTable::kNone) return false;
  const std::string& line = KeyLine(sec, where);
  raw = line.substr(line.find('=') + 1);
  return true;
}

std::string TMyIniFile::ReadString(const std::string& section, const std::string& key,
                                   const std::string& def) {
  std::string raw;
  if (!RawValue(section, key, raw)) return def;
  std::string value = myini::Trim(UnescapeIniValue(raw));
  return value.empty() ? def : value;
}

int32_t TMyIniFile::ReadInteger(const std::string& section, const std::string& key, int32_t def) {
  std::string raw;
  int32_t value = 0;
  if (!RawValue(section, key, raw) || !myini::ParseInt32(raw, value)) return def;
  return value;
}

bool TMyIniFile::ReadBool(const std::string& section, const std::string& key, bool def) {
  std::string raw;
  if (!RawValue(section, key, raw)) return def;
  if (raw == "0") return false;
  if (raw == "1") return true;
  return def;
}

void TMyIniFile::WriteString(const std::string& section, const std::string& key,
                             const std::string& value) {
  WriteRaw(section, key, EscapeIniValue(value));
}

void TMyIniFile::WriteInteger(const std::string& section, const std::string& key, int32_t value) {
  WriteRaw(section, key, std::to_string(value));
}

void TMyIniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
  WriteRaw(section, key, value ? "1" : "0");
}

void TMyIniFile::WriteRaw(const std::string& section, const std::string& key,
                          const std::string& raw) {
  FChanged = true;
  std::string line = key + "=" + raw;
  // The index follows only a line that reads back as this very key; any other
  // is written into the lines as they stand.
  std::string_view lineKey;
  bool indexed = LineKey(line, lineKey) && lineKey.size() == key.size();
  if (!indexed) Flush();
  const TIniIndex& index = Index();
  const std::string upperSection = Upper(section);
  auto s = index.FirstSection.find(upperSection);
  int32_t sectionLine = s == index.FirstSection.end() ? -1 : index.Sections[s->second].Line;
  if (sectionLine < 0) {
    FLines->Add("");
    sectionLine = FLines->Add("[" + section + "]");
    // The new line is a section line, and the first of its name, unless the
    // name itself breaks the rule (leading blanks and the like).
    const std::string& header = (*FLines)[sectionLine];
    if (indexed && IsSectionLine(header) && myini::SameText(SectionName(header), section)) {
      s = FIndex.FirstSection.emplace(upperSection, static_cast<int32_t>(FIndex.Sections.size()))
              .first;
      FIndex.Sections.push_back({sectionLine, {}});
    } else if (indexed) {
      indexed = false;
      Flush();  // the pending lines all go before the new section line
      sectionLine = FLines->Count() - 1;
    }
  }
  if (!indexed) {
    WriteRawAt(sectionLine, key, std::move(line));
    return;
  }
  const size_t pos = static_cast<size_t>(s->second);
  TIniSection& sec = FIndex.Sections[pos];
  const uint32_t hash = KeyHash(key);
  const size_t slot = KeySlot(sec, key, hash);
  const int32_t where = sec.Keys.At(slot);
  if (where != TKeyTable::kNone) {
    KeyLine(sec, where) = std::move(line);
    return;
  }
  // Before the next section line (after any blank lines at the section's
  // end), where it waits for the next flush; the last section's keys go at
  // the end of the file, behind every pending line.
  if (pos + 1 < FIndex.Sections.size()) {
    FPending.push_back({FIndex.Sections[pos + 1].Line, std::move(line)});
    sec.Keys.Put(slot, hash, -static_cast<int32_t>(FPending.size()));
    return;
  }
  const int32_t at = FLines->Add(std::move(line));
  sec.Keys.Put(slot, hash, at - sec.Line);
}

void TMyIniFile::WriteRawAt(int32_t sectionLine, const std::string& key, std::string line) {
  int32_t stop = 0;
  const int32_t k = FindKeyInSection(sectionLine, key, stop);
  if (k >= 0) {
    FLines->Put(k, std::move(line));
  } else if (stop < FLines->Count()) {
    FLines->Insert(stop, std::move(line));
  } else {
    FLines->Add(std::move(line));
  }
  DropIndex();
}

void TMyIniFile::EraseSection(const std::string& section) {
  FChanged = true;
  Flush();
  int32_t s = FindSection(section);
  if (s < 0) return;
  if (s > 0 && Blank((*FLines)[s - 1])) {
    FLines->Delete(s - 1);
    --s;
  }
  int32_t end = s + 1;
  while (end < FLines->Count() && !IsSectionLine((*FLines)[end])) ++end;
  FLines->DeleteRange(s, end);
  DropIndex();
}

void TMyIniFile::Tidy() {
  // One pass into a fresh list, the pending lines merged on the way: deleting
  // and inserting in place moved the rest of the lines for every blank line
  // and every section.
  FChanged = true;
  Rebuild(true);
}

bool TMyIniFile::UpdateFile() {
  if (FFileName.empty() || FUnreadable) return false;
  Tidy();
  std::string text = FLines->Text();
  if (!MyFile_SaveText(FFileName, text, false)) return false;
  FSavedText = std::move(text);
  FChanged = false;
  return true;
}

std::string MyIni_ReadString(const std::string& fileName, const std::string& section,
                             const std::string& key, const std::string& def) {
  MY_TRACE("MyIni_ReadString");
  std::lock_guard<TMyCriticalSection> guard(MyToolLock());
  TMyIniFile ini(fileName);
  return ini.ReadString(section, key, def);
}

bool MyIni_ReadBool(const std::string& fileName, const std::string& section, const std::string& key,
                    bool def) {
  MY_TRACE("MyIni_ReadBool");
  return MyIni_ReadString(fileName, section, key, def ? "1" : "0") == "1";
}
