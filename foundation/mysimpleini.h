#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/mystringlist.h"

std::string EscapeSimpleIniValue(const std::string& value);
std::string UnescapeSimpleIniValue(const std::string& value);

// A flat file of key=value lines, with at most one [section] line that is put
// in front on saving. Keys match ignoring ASCII case; leading blanks and
// control characters of every line are dropped on loading. Written only by
// SaveToFile.
class TMySimpleIni {
 public:
  explicit TMySimpleIni(const std::string& section = std::string());
  TMySimpleIni(const TMySimpleIni&) = delete;
  TMySimpleIni& operator=(const TMySimpleIni&) = delete;

  bool LoadFromFile(const std::string& fileName);
  void SetText(const std::string& text);
  std::string GetText() const;
  [[nodiscard]] bool SaveToFile(const std::string& fileName) const;

  // The default only when no line has the key; "key=" gives "".
  std::string ReadString(const std::string& key, const std::string& def) const;
  int32_t ReadInteger(const std::string& key, int32_t def) const;
  void WriteString(const std::string& key, const std::string& value);

  TStringList& Lines() { return *FLines; }

 private:
  int32_t FindKey(const std::string& key) const;

  std::string FSection;
  std::unique_ptr<TStringList> FLines;
};

std::string MySimpleIni_ReadString(const std::string& fileName, const std::string& key,
                                   const std::string& def);
