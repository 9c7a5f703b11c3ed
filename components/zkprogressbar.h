#pragma once

#include <QWidget>

// A flat progress bar from 0 to 100.
class TZKProgressBar : public QWidget {
 public:
  explicit TZKProgressBar(QWidget* parent = nullptr);

  int Position() const { return FPosition; }
  // Limited to 0..100.
  void SetPosition(int position);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int FPosition = 0;
};
