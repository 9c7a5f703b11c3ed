/*
 * Implements a group box as a themed panel whose theme switches between a group frame and a header
 * band.
 */
#include "components/zkgroupbox.h"

#include "tracing/mytrace.h"

TZKGroupBox::TZKGroupBox(QWidget* parent) : TZKPanel(parent) { SetMyTheme(ptGroupBox); }

void TZKGroupBox::Setaaa_ThemeHeader(bool on) {
  MY_TRACE("TZKGroupBox::Setaaa_ThemeHeader");
  FThemeHeader = on;
  SetMyTheme(on ? ptHeader : ptGroupBox);
}
