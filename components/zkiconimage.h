#pragma once

#include <QLabel>
#include <QPointer>

#include "foundation/gui/myimagelist.h"

// Shows one image of an image list and follows the list's changes; with
// AutoSize it takes the size of the list's images.
class TZKIconImage : public QLabel {
 public:
  explicit TZKIconImage(QWidget* parent = nullptr);

  ImageList* Images() const { return FImages; }
  void SetImages(ImageList* images);
  int ImageIndex() const { return FImageIndex; }
  void SetImageIndex(int index);
  bool AutoSize() const { return FAutoSize; }
  void SetAutoSize(bool on);

 private:
  void ShowImage();
  void ListChanged();

  QPointer<ImageList> FImages;
  int FImageIndex = -1;
  bool FAutoSize = false;
  int FAppliedWidth = -1;
};
