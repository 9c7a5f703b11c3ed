/*
 * Shows one image of a linked image list in a label and keeps it current. SetImages, SetImageIndex
 * and SetAutoSize each end in ShowImage, which puts the list's pixmap for the index on the label
 * or clears it when there is no list or the index is -1. Under AutoSize, ListChanged also gives
 * the label the size of the list's images.
 */
#include "components/zkiconimage.h"

TZKIconImage::TZKIconImage(QWidget* parent) : QLabel(parent) { resize(16, 16); }

void TZKIconImage::SetImages(ImageList* images) {
  if (MyImageList_Link(FImages, images, this, [this] { ListChanged(); })) {
    // A list destroyed first leaves no index behind.
    connect(images, &QObject::destroyed, this, [this] {
      FImageIndex = -1;
      clear();
    });
  } else {
    FImageIndex = -1;
  }
  ListChanged();
}

void TZKIconImage::SetImageIndex(int index) {
  FImageIndex = index;
  ShowImage();
  update();
}

void TZKIconImage::SetAutoSize(bool on) {
  FAutoSize = on;
  FAppliedWidth = -1;
  ListChanged();
}

void TZKIconImage::ListChanged() {
  // Resetting the applied width under AutoSize makes the check below resize on every list change,
  // so a change of height alone is still followed.
  if (FAutoSize) FAppliedWidth = -1;
  if (FAutoSize && FImages && FImages->Width() != FAppliedWidth) {
    FAppliedWidth = FImages->Width();
    resize(FImages->Width(), FImages->Height());
  }
  ShowImage();
  update();
}

void TZKIconImage::ShowImage() {
  if (FImages && FImageIndex != -1) {
    setPixmap(FImages->Pixmap(FImageIndex));
  } else {
    clear();
  }
}
