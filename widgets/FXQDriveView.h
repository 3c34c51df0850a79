// A small framed picture of one disk: its icon (a local disk or a disk of an archive
// computer), its number in bold beside the icon and its size under it. It refreshes from
// the engine through change notifications. With DRIVEVIEW_CHECKABLE a click or Space
// toggles it like a check box, asking the target first; the checked state shows as a
// tinted background, a cross or a check mark. All drive views are as wide as the widest.
#pragma once

#include "toolkit/FXComposite.h"
#include "toolkit/FXFrame.h"
#include "widgets/FXQDriveList.h"

class FXIcon;
class FXImage;

enum : FXuint {
  DRIVEVIEW_CHECKABLE = 0x00800000,
  DRIVEVIEW_CROSS = 0x01000000,
  DRIVEVIEW_CHECK = 0x02000000
};

// State bits in the window flags.
enum : FXuint { DRIVEVIEW_CHECKED = 0x2000, DRIVEVIEW_TICKED = 0x8000 };

class FXQDriveView : public FXFrame {
  FXDECLARE(FXQDriveView)
public:
  FXQDriveView(FXComposite* parent, FXObject* tgt = nullptr, FXSelector sel = 0, FXuint opts = 0, FXint x = 0,
               FXint y = 0, FXint w = 0, FXint h = 0);
  ~FXQDriveView() override;

  void create() override;
  void layout() override;
  void applyChanges(FXuint changes) override;
  void paint(FXDC& dc, FXint x, FXint y, FXint w, FXint h) override;
  void paintThemed(FXDC& dc, FXint x, FXint y, FXint w, FXint h) override { paint(dc, x, y, w, h); }
  FXint getDefaultWidth() override;
  FXint getDefaultHeight() override;
  bool canFocus() const override { return (options & DRIVEVIEW_CHECKABLE) != 0; }

  // Shows another disk: the next GUI update reads it from the engine.
  void setDisk(FXuint disk, bool notify);
  FXuint getDisk() const { return disk; }
  void setChecked(bool on);
  void setTicked(bool on);
  bool isChecked() const { return (flags & DRIVEVIEW_CHECKED) != 0; }
  bool isTicked() const { return (flags & DRIVEVIEW_TICKED) != 0; }
  const FXQDriveItem& getDrive() const { return drive; }
  const FXWString& getNumberLine() const { return numberLine; }
  const FXWString& getSizeLine() const { return sizeLine; }
  FXIcon* getIcon() const { return icon; }

  long onLeftBtnPress(FXObject*, FXSelector, void*);
  long onKeyPress(FXObject*, FXSelector, void*);
  long onKeyRelease(FXObject*, FXSelector, void*);
  long onFocusIn(FXObject*, FXSelector, void*);
  long onFocusOut(FXObject*, FXSelector, void*);
  long onRefreshAll(FXObject*, FXSelector, void*);

protected:
  FXQDriveView() = default;
  void measure();
  // Flips the checked state when the target agrees; whether it did.
  bool toggle();
  void setStateBit(FXuint bit, bool on);

  FXuint disk = 0;
  FXQDriveItem drive;
  FXint padding = 5;
  FXint topOffset = 0;
  FXint ownWidth = 80;
  FXIcon* icon = nullptr;
  FXWString numberLine;
  FXWString sizeLine;
  bool measureDue = true;
};
