#pragma once

#include <QLabel>
#include <QPointer>
#include <string>

#include "components/zkpagecontrol.h"
#include "foundation/gui/myimagelist.h"

class TZKPanel;

// A navigation entry in a column of entries on a TZKPanel: a click selects it
// (and deselects the panel's other entries), makes its sheet the active page
// of the sheet's page control and puts its caption into a panel's header.
class TzkTabsheetLink : public QLabel {
 public:
  explicit TzkTabsheetLink(QWidget* parent = nullptr);

  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& caption);
  ImageList* Images() const { return FImages; }
  void SetImages(ImageList* images);
  int ImageIndex() const { return FImageIndex; }
  void SetImageIndex(int index);
  TZKPanel* aaa_UpdateZKPanel() const { return FUpdatePanel; }
  void Setaaa_UpdateZKPanel(TZKPanel* panel) { FUpdatePanel = panel; }
  TZKTabSheet* aaa_TabSheet() const { return FTabSheet; }
  void Setaaa_TabSheet(TZKTabSheet* sheet) { FTabSheet = sheet; }
  bool Selected() const { return FSelected; }
  bool Hot() const { return FHot; }
  // What a click does.
  void Select();
  // The width the caption needs, image and indent included.
  int NeededWidth() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void HeightRule();
  void UpdateHint();
  int Indent() const;

  std::string FCaption;
  QPointer<ImageList> FImages;
  int FImageIndex = -1;
  QPointer<TZKPanel> FUpdatePanel;
  QPointer<TZKTabSheet> FTabSheet;
  bool FHot = false;
  bool FSelected = false;
};
