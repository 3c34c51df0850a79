// Colour wells: a small sunken frame that shows a colour (the right half over a checker
// pattern, so that its alpha shows). A click, Space or Return opens the colour dialog;
// colours are dragged out of a well and dropped onto one. The well tells its target
// SEL_CHANGED while the dialog changes the colour and SEL_COMMAND when a colour is set for
// good (the colour travels as the message data).
#pragma once

#include "toolkit/FXFrame.h"
#include "toolkit/FXWString.h"

enum : FXuint {
  COLORWELL_OPAQUEONLY = 0x00080000,  // alpha is always 255
  COLORWELL_SOURCEONLY = 0x00100000,  // colours are dragged out but never dropped in
  COLORWELL_NORMAL = 0
};

class FXColorWell : public FXFrame {
  FXDECLARE(FXColorWell)
public:
  enum { ID_COLORDIALOG = FXFrame::ID_LAST, ID_COLOR, ID_LAST };

  FXColorWell(FXWindow* parent, FXColor clr = 0, FXObject* target = nullptr, FXSelector sel = 0,
              FXuint opts = COLORWELL_NORMAL, FXint x = 0, FXint y = 0, FXint w = 0,
              FXint h = 0, FXint pl = DEFAULT_PAD, FXint pr = DEFAULT_PAD,
              FXint pt = DEFAULT_PAD, FXint pb = DEFAULT_PAD);

  bool canFocus() const override { return true; }
  FXint getDefaultWidth() override;
  FXint getDefaultHeight() override;
  // The colour; with notify, a change is told to the target as SEL_COMMAND.
  void setRGBA(FXColor clr, bool notify = false);
  FXColor getRGBA() const { return rgba; }
  void setOpaqueOnly(bool on);
  bool isOpaqueOnly() const { return (options & COLORWELL_OPAQUEONLY) != 0; }
  void setSourceOnly(bool on);
  bool isSourceOnly() const { return (options & COLORWELL_SOURCEONLY) != 0; }
  void setTipText(const FXWString& t) { tip = t; }
  const FXWString& getTipText() const { return tip; }
  void setHelpText(const FXWString& t) { help = t; }
  const FXWString& getHelpText() const { return help; }
  void paint(FXDC& dc, FXint x, FXint y, FXint w, FXint h) override;

  long onLeftBtnPress(FXObject*, FXSelector, void*);
  long onLeftBtnRelease(FXObject*, FXSelector, void*);
  long onMotion(FXObject*, FXSelector, void*);
  long onUngrabbed(FXObject*, FXSelector, void*);
  long onKeyPress(FXObject*, FXSelector, void*);
  long onKeyRelease(FXObject*, FXSelector, void*);
  long onFocusChange(FXObject*, FXSelector, void*);
  long onDNDEnter(FXObject*, FXSelector, void*);
  long onDNDLeave(FXObject*, FXSelector, void*);
  long onDNDMotion(FXObject*, FXSelector, void*);
  long onDNDDrop(FXObject*, FXSelector, void*);
  long onDNDRequest(FXObject*, FXSelector, void*);
  long onCmdColorDialog(FXObject*, FXSelector, void*);
  long onChgColor(FXObject*, FXSelector, void*);
  long onCmdColor(FXObject*, FXSelector, void*);
  long onCmdSetValue(FXObject*, FXSelector, void*);
  long onCmdSetIntValue(FXObject*, FXSelector, void*);
  long onCmdGetIntValue(FXObject*, FXSelector, void*);
  long onQueryTip(FXObject*, FXSelector, void*);

  // The drag data of a colour: red, green, blue and alpha as four 16-bit values.
  static void colorToDragData(FXColor clr, FXuchar data[8]);
  static FXColor dragDataToColor(const FXuchar* data, FXuint size, bool* ok = nullptr);

protected:
  FXColorWell() = default;
  // The dialog the well opens; the colour is the well's until the dialog changes it.
  virtual void runColorDialog();
  void endDrag(bool drop);

  FXColor rgba = 0;
  FXWString tip, help;
};
