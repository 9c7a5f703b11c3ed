#pragma once

#include <QIcon>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <functional>
#include <vector>

// A list of icons that share one nominal width and height. Controls that show
// one of its images follow `changed`, which is held back while an update runs.
class ImageList : public QObject {
  Q_OBJECT

 public:
  explicit ImageList(int width = 16, int height = 16, QObject* parent = nullptr);

  int Width() const { return width_; }
  int Height() const { return height_; }
  int Count() const { return static_cast<int>(icons_.size()); }

  void SetSize(int width, int height);
  // The new image's index.
  int Add(const QIcon& icon);
  void Clear();
  // An empty icon for an index out of range.
  QIcon Icon(int index) const;
  // The image rendered at the list's size; a null pixmap out of range.
  QPixmap Pixmap(int index) const;

  // Nested: only the outermost EndUpdate tells of changes made meanwhile.
  void BeginUpdate();
  void EndUpdate();

 signals:
  void changed();

 private:
  void Changed();

  int width_;
  int height_;
  std::vector<QIcon> icons_;
  int updating_ = 0;
  bool pending_ = false;
};

// Rebuilds `list` at MyDpi_IconSize(nominal) from the designed images kept in
// `master`; the first call fills the master from the list.
void MyImageList_Rescale(ImageList& list, ImageList& master, int nominal);

// A control's change link to its image list: moves from the list in `slot` to
// `list`, whose changes then run onChange while both live. False when no list
// is set now.
bool MyImageList_Link(QPointer<ImageList>& slot, ImageList* list, QObject* receiver,
                      const std::function<void()>& onChange);
