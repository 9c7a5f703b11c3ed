#include "foundation/gui/myimagelist.h"

#include <QGuiApplication>

#include "foundation/gui/mywindows.h"
#include "tracing/mytrace.h"

namespace {

// Sizes are logical; a pixmap holds the device's pixels for them.
qreal DeviceRatio() {
  return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? qApp->devicePixelRatio()
                                                                      : 1.0;
}

}  // namespace

ImageList::ImageList(int width, int height, QObject* parent)
    : QObject(parent), width_(width), height_(height) {}

void ImageList::SetSize(int width, int height) {
  if (width == width_ && height == height_) return;
  width_ = width;
  height_ = height;
  Changed();
}

int ImageList::Add(const QIcon& icon) {
  icons_.push_back(icon);
  Changed();
  return Count() - 1;
}

void ImageList::Clear() {
  if (icons_.empty()) return;
  icons_.clear();
  Changed();
}

QIcon ImageList::Icon(int index) const {
  if (index < 0 || index >= Count()) return {};
  return icons_[static_cast<size_t>(index)];
}

QPixmap ImageList::Pixmap(int index) const {
  if (index < 0 || index >= Count()) return {};
  return icons_[static_cast<size_t>(index)].pixmap(QSize(width_, height_), DeviceRatio());
}

void ImageList::BeginUpdate() { ++updating_; }

void ImageList::EndUpdate() {
  if (updating_ == 0) return;
  if (--updating_ == 0 && pending_) {
    pending_ = false;
    emit changed();
  }
}

void ImageList::Changed() {
  if (updating_ > 0) {
    pending_ = true;
    return;
  }
  emit changed();
}

void MyImageList_Rescale(ImageList& list, ImageList& master, int nominal) {
  MY_TRACE("MyImageList_Rescale");
  if (master.Count() == 0) {
    master.SetSize(list.Width(), list.Height());
    for (int i = 0; i < list.Count(); ++i) master.Add(list.Icon(i));
  }
  const int size = MyDpi_IconSize(nominal);
  struct Release {
    ImageList& l;
    ~Release() { l.EndUpdate(); }
  } release{list};
  list.BeginUpdate();
  list.Clear();
  list.SetSize(size, size);
  // A QIcon picks its best stored resolution but never scales it up; the list
  // holds every image at the device's pixels for its size.
  const qreal ratio = DeviceRatio();
  const QSize device = QSizeF(QSizeF(size, size) * ratio).toSize();
  for (int i = 0; i < master.Count(); ++i) {
    QPixmap pm = master.Icon(i).pixmap(QSize(size, size), ratio);
    if (!pm.isNull() && pm.size() != device)
      pm = pm.scaled(device, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    pm.setDevicePixelRatio(ratio);
    list.Add(QIcon(pm));
  }
}

bool MyImageList_Link(QPointer<ImageList>& slot, ImageList* list, QObject* receiver,
                      const std::function<void()>& onChange) {
  if (slot) QObject::disconnect(slot, nullptr, receiver, nullptr);
  slot = list;
  if (!list) return false;
  QObject::connect(list, &ImageList::changed, receiver, onChange);
  return true;
}
