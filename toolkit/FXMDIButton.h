// The small buttons of an MDI title bar: close, restore, maximise and minimise (8-pixel
// glyphs on a raised or, while pressed, sunken frame), and the window-menu button that
// shows the frame's icon and pops the window menu up. The theme sizes and paints them when
// it answers.
#pragma once

#include "toolkit/FXButton.h"
#include "toolkit/FXMenuButton.h"

class FXComposite;
class FXPopup;

// The texts of the title buttons' tips and of the window menu's entries. They are empty
// unless the application sets them before the frames and the menu are made; the menu
// leaves out an entry that has neither text nor icon.
enum {
  MDITEXT_TIP_WINDOW = 0,
  MDITEXT_TIP_MINIMIZE,
  MDITEXT_TIP_RESTORE,
  MDITEXT_TIP_MAXIMIZE,
  MDITEXT_TIP_CLOSE,
  MDITEXT_NEXT,
  MDITEXT_PREVIOUS,
  MDITEXT_RESTORE,
  MDITEXT_MINIMIZE,
  MDITEXT_MAXIMIZE,
  MDITEXT_CLOSE,
  MDITEXT_COUNT
};
void fxsetMDIText(FXint which, const FXWString& text);
const FXWString& fxgetMDIText(FXint which);

class FXMDIButton : public FXButton {
  FXDECLARE(FXMDIButton)
public:
  FXMDIButton(FXComposite* parent, FXint tipText, FXObject* target, FXSelector sel, FXuint opts,
              FXint x, FXint y, FXint w, FXint h);

  // Title buttons leave the keyboard focus where it is.
  bool canFocus() const override { return false; }
  FXint getDefaultWidth() override;
  FXint getDefaultHeight() override;
  void paint(FXDC& dc, FXint x, FXint y, FXint w, FXint h) override;
  void paintThemed(FXDC& dc, FXint x, FXint y, FXint w, FXint h) override;
  // The theme's kind (MDIBUTTON_*).
  virtual FXint kind() const = 0;

protected:
  FXMDIButton() = default;
  // The glyph at (x, y), 8 x 8.
  virtual void drawGlyph(FXDC& dc, FXint x, FXint y) = 0;
  // Background, sunken or raised frame, and the glyph's origin.
  void paintButton(FXDC& dc, FXint& gx, FXint& gy);
};

class FXMDIDeleteButton : public FXMDIButton {
  FXDECLARE(FXMDIDeleteButton)
public:
  FXMDIDeleteButton(FXComposite* parent, FXObject* target = nullptr, FXSelector sel = 0,
                    FXuint opts = FRAME_RAISED, FXint x = 0, FXint y = 0, FXint w = 0,
                    FXint h = 0);
  // The theme may size the close button; the frame sizes the others by it.
  FXint getDefaultWidth() override;
  FXint getDefaultHeight() override;
  FXint kind() const override;

protected:
  FXMDIDeleteButton() = default;
  void drawGlyph(FXDC& dc, FXint x, FXint y) override;
};

class FXMDIRestoreButton : public FXMDIButton {
  FXDECLARE(FXMDIRestoreButton)
public:
  FXMDIRestoreButton(FXComposite* parent, FXObject* target = nullptr, FXSelector sel = 0,
                     FXuint opts = FRAME_RAISED, FXint x = 0, FXint y = 0, FXint w = 0,
                     FXint h = 0);
  FXint kind() const override;

protected:
  FXMDIRestoreButton() = default;
  void drawGlyph(FXDC& dc, FXint x, FXint y) override;
};

class FXMDIMaximizeButton : public FXMDIButton {
  FXDECLARE(FXMDIMaximizeButton)
public:
  FXMDIMaximizeButton(FXComposite* parent, FXObject* target = nullptr, FXSelector sel = 0,
                      FXuint opts = FRAME_RAISED, FXint x = 0, FXint y = 0, FXint w = 0,
                      FXint h = 0);
  FXint kind() const override;

protected:
  FXMDIMaximizeButton() = default;
  void drawGlyph(FXDC& dc, FXint x, FXint y) override;
};

class FXMDIMinimizeButton : public FXMDIButton {
  FXDECLARE(FXMDIMinimizeButton)
public:
  FXMDIMinimizeButton(FXComposite* parent, FXObject* target = nullptr, FXSelector sel = 0,
                      FXuint opts = FRAME_RAISED, FXint x = 0, FXint y = 0, FXint w = 0,
                      FXint h = 0);
  FXint kind() const override;

protected:
  FXMDIMinimizeButton() = default;
  void drawGlyph(FXDC& dc, FXint x, FXint y) override;
};

// The window-menu button: the frame's icon (a small window picture without one); a press
// or ID_POST pops the window menu up below it.
class FXMDIWindowButton : public FXMenuButton {
  FXDECLARE(FXMDIWindowButton)
public:
  FXMDIWindowButton(FXComposite* parent, FXObject* target = nullptr, FXSelector sel = 0,
                    FXuint opts = 0, FXint x = 0, FXint y = 0, FXint w = 0, FXint h = 0);

  bool canFocus() const override { return false; }
  FXint getDefaultWidth() override;
  FXint getDefaultHeight() override;
  void paint(FXDC& dc, FXint x, FXint y, FXint w, FXint h) override;
  void paintThemed(FXDC& dc, FXint x, FXint y, FXint w, FXint h) override;

protected:
  FXMDIWindowButton() = default;
};
