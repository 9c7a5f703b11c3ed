#pragma once

#include <QScrollArea>

// A scroll box that only scrolls up and down, S(100) a step, following the
// thumb while it is dragged.
class TZKScrollBox : public QScrollArea {
 public:
  explicit TZKScrollBox(QWidget* parent = nullptr);
};
