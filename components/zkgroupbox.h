#pragma once

#include <string>

#include "components/zkpanel.h"

// A panel drawn as a group frame, or as a header band with aaa_ThemeHeader;
// its caption is the panel's header caption, the only caption drawn.
class TZKGroupBox : public TZKPanel {
 public:
  explicit TZKGroupBox(QWidget* parent = nullptr);

  bool aaa_ThemeHeader() const { return FThemeHeader; }
  void Setaaa_ThemeHeader(bool on);
  const std::string& Caption() const { return MyHeaderCaption(); }
  void SetCaption(const std::string& caption) { SetMyHeaderCaption(caption); }

 private:
  bool FThemeHeader = false;
};
