#include "foundation/myinifiles.h"

#include <mutex>

#include "foundation/myfiles.h"
#include "foundation/myiniparse.h"
#include "foundation/mytextencoding.h"
#include "foundation/mytool.h"
#include "tracing/mytrace.h"

namespace {

// Hot: runs on every line of every look-up, so no copies.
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

// The text before the first "="; false when the line has no key.
bool LineKey(const std::string& line, std::string_view& key) {
  const size_t eq = line.find('=');
  if (eq == std::string::npos || eq == 0) return false;
  key = std::string_view(line).substr(0, eq);
  return true;
}

}  // namespace

std::string EscapeIniValue(const std::string& value) { return myini::Escape(value); }
std::string UnescapeIniValue(const std::string& value) { return myini::Unescape(value); }

TMyIniFile::TMyIniFile(const std::string& fileName)
    : FLines(std::make_unique<TStringList>()), FFileName(fileName) {
  if (!fileName.empty()) LoadFromFile(fileName);
}

TMyIniFile::~TMyIniFile() {
  if (Modified()) UpdateFile();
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
  FLines->SetText(MyTextEnc_ToUtf8(bytes));
  FSavedText = FLines->Text();
  return true;
}

int32_t TMyIniFile::FindSection(const std::string& section) const {
  for (int32_t i = 0; i < FLines->Count(); ++i) {
    const std::string& line = (*FLines)[i];
    if (IsSectionLine(line) && myini::SameText(SectionName(line), section)) return i;
  }
  return -1;
}

int32_t TMyIniFile::FindKeyInSection(int32_t sectionIndex, const std::string& key,
                                     int32_t& stop) const {
  for (int32_t i = sectionIndex + 1; i < FLines->Count(); ++i) {
    const std::string& line = (*FLines)[i];
    std::string_view lineKey;
    if (LineKey(line, lineKey) && myini::SameText(lineKey, key)) return i;
    if (!line.empty() && line[0] == '[') {
      stop = i;
      return -1;
    }
  }
  stop = FLines->Count();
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
  const int32_t i = FindKey(section, key);
  if (i < 0) return false;
  const std::string& line = (*FLines)[i];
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
  int32_t s = FindSection(section);
  if (s < 0) {
    FLines->Add("");
    s = FLines->Add("[" + section + "]");
  }
  int32_t stop = 0;
  const int32_t k = FindKeyInSection(s, key, stop);
  std::string line = key + "=" + raw;
  if (k >= 0) {
    FLines->Put(k, std::move(line));
  } else if (stop < FLines->Count()) {
    FLines->Insert(stop, std::move(line));
  } else {
    FLines->Add(std::move(line));
  }
}

void TMyIniFile::EraseSection(const std::string& section) {
  int32_t s = FindSection(section);
  if (s < 0) return;
  if (s > 0 && myini::Trim((*FLines)[s - 1]).empty()) {
    FLines->Delete(s - 1);
    --s;
  }
  FLines->Delete(s);
  while (s < FLines->Count() && !IsSectionLine((*FLines)[s])) FLines->Delete(s);
}

void TMyIniFile::Tidy() {
  for (int32_t i = FLines->Count() - 1; i >= 0; --i) {
    if (myini::Trim((*FLines)[i]).empty()) FLines->Delete(i);
  }
  for (int32_t i = FLines->Count() - 1; i >= 1; --i) {
    if (IsSectionLine((*FLines)[i])) FLines->Insert(i, "");
  }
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
