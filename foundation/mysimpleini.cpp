#include "foundation/mysimpleini.h"

#include "foundation/myfiles.h"
#include "foundation/myiniparse.h"

std::string EscapeSimpleIniValue(const std::string& value) { return myini::Escape(value); }
std::string UnescapeSimpleIniValue(const std::string& value) { return myini::Unescape(value); }

TMySimpleIni::TMySimpleIni(const std::string& section)
    : FSection(section), FLines(std::make_unique<TStringList>()) {}

bool TMySimpleIni::LoadFromFile(const std::string& fileName) {
  std::string text;
  const bool ok = MyFile_LoadText(fileName, text);
  SetText(ok ? text : std::string());
  return ok;
}

void TMySimpleIni::SetText(const std::string& text) {
  FLines->SetText(text);
  for (int32_t i = 0; i < FLines->Count(); ++i) (*FLines)[i] = myini::TrimLeft((*FLines)[i]);
}

std::string TMySimpleIni::GetText() const {
  std::string text = FLines->Text();
  if (!FSection.empty()) {
    const std::string line = "[" + FSection + "]";
    if (!myini::ContainsText(text, line)) text = line + "\r\n" + text;
  }
  return text;
}

bool TMySimpleIni::SaveToFile(const std::string& fileName) const {
  return MyFile_SaveText(fileName, GetText(), false);
}

int32_t TMySimpleIni::FindKey(const std::string& key) const {
  const std::string prefix = key + "=";
  for (int32_t i = 0; i < FLines->Count(); ++i) {
    const std::string& line = (*FLines)[i];
    if (line.size() >= prefix.size() &&
        myini::SameText(std::string_view(line).substr(0, prefix.size()), prefix))
      return i;
  }
  return -1;
}

std::string TMySimpleIni::ReadString(const std::string& key, const std::string& def) const {
  const int32_t i = FindKey(key);
  if (i < 0) return def;
  return myini::Trim(UnescapeSimpleIniValue((*FLines)[i].substr(key.size() + 1)));
}

int32_t TMySimpleIni::ReadInteger(const std::string& key, int32_t def) const {
  int32_t value = 0;
  if (!myini::ParseInt32(ReadString(key, std::to_string(def)), value)) return def;
  return value;
}

void TMySimpleIni::WriteString(const std::string& key, const std::string& value) {
  std::string line = key + "=" + EscapeSimpleIniValue(value);
  const int32_t i = FindKey(key);
  if (i >= 0) {
    FLines->Put(i, std::move(line));
  } else {
    FLines->Add(std::move(line));
  }
}

std::string MySimpleIni_ReadString(const std::string& fileName, const std::string& key,
                                   const std::string& def) {
  TMySimpleIni ini;
  ini.LoadFromFile(fileName);
  return ini.ReadString(key, def);
}
