#include "foundation/myinifiles.h"

#include <algorithm>
#include <mutex>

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

}  // namespace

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
  return true;
}

void TMyIniFile::SetText(std::string_view text) {
  FPending.clear();
  FLines->SetText(text);
  DropIndex();
}

void TMyIniFile::Flush() const {
  if (FPending.empty()) return;
  // Stable: lines pending before the same line keep the order of their writes.
  std::stable_sort(
      FPending.begin(), FPending.end(),
      [](const TPendingLine& a, const TPendingLine& b) { return a.Before < b.Before; });
  std::vector<std::string> lines = FLines->TakeItems();
  std::vector<std::string> merged;
  merged.reserve(lines.size() + FPending.size());
  size_t p = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    for (; p < FPending.size() && FPending[p].Before <= static_cast<int32_t>(i); ++p)
      merged.push_back(std::move(FPending[p].Line));
    merged.push_back(std::move(lines[i]));
  }
  for (; p < FPending.size(); ++p) merged.push_back(std::move(FPending[p].Line));
  FPending.clear();
  FLines->SetItems(std::move(merged));
  FIndex.Valid = false;  // every line after the first pending one moved
}

std::string& TMyIniFile::KeyLine(const TIniSection& sec, int32_t where) const {
  return where >= 0 ? (*FLines)[sec.Line + where] : FPending[static_cast<size_t>(-1 - where)].Line;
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
    sec.Keys.emplace(Upper(key), i - sec.Line);  // the first one stays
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
  const auto hit = sec.Keys.find(Upper(key));
  if (hit != sec.Keys.end()) return sec.Line + hit->second;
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
  const auto k = sec.Keys.find(Upper(key));
  if (k == sec.Keys.end()) return false;
  const std::string& line = KeyLine(sec, k->second);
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
  std::string upperKey = Upper(key);
  const auto k = sec.Keys.find(upperKey);
  if (k != sec.Keys.end()) {
    KeyLine(sec, k->second) = std::move(line);
    return;
  }
  // Before the next section line (after any blank lines at the section's
  // end), where it waits for the next flush; the last section's keys go at
  // the end of the file, behind every pending line.
  if (pos + 1 < FIndex.Sections.size()) {
    FPending.push_back({FIndex.Sections[pos + 1].Line, std::move(line)});
    sec.Keys.emplace(std::move(upperKey), -static_cast<int32_t>(FPending.size()));
    return;
  }
  const int32_t at = FLines->Add(std::move(line));
  sec.Keys.emplace(std::move(upperKey), at - sec.Line);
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
  // One pass into a fresh list: deleting and inserting in place moved the
  // rest of the lines for every blank line and every section.
  Flush();
  std::vector<std::string> lines = FLines->TakeItems();
  std::vector<std::string> tidy;
  tidy.reserve(lines.size() + lines.size() / 8);
  for (std::string& line : lines) {
    if (Blank(line)) continue;
    if (!tidy.empty() && IsSectionLine(line)) tidy.emplace_back();
    tidy.push_back(std::move(line));
  }
  FLines->SetItems(std::move(tidy));
  DropIndex();
}

bool TMyIniFile::UpdateFile() {
  if (FFileName.empty() || FUnreadable) return false;
  Tidy();
  const std::string text = FLines->Text();
  if (!MyFile_SaveText(FFileName, text, false)) return false;
  FSavedText = text;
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
