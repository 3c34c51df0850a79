// Wizard subitems: one control on a wizard page bound to one variable of the wizard. The
// base makes an optional caption label beside the control; the simple subitems are a text
// field bound to a string, a static label, and a colour well bound to a colour variable or
// to a key of the settings section "SETTINGS". A subitem owns only its strings: its control
// belongs to the page frame and goes with it.
#pragma once

#include "toolkit/FXPacker.h"
#include "toolkit/FXWString.h"

class FXComposite;
class FXQWizardBaseItem;
class FXIcon;
class FXObject;
class FXWindow;

class FXQWizardBaseSubitem {
public:
  FXQWizardBaseSubitem(FXint id, const FXWString& caption, const FXWString& text, FXuint options,
                       void* variable);
  virtual ~FXQWizardBaseSubitem() = default;

  // The parent of the control: a frame holding the caption label, or the parent itself.
  virtual FXComposite* createLabel(FXComposite* parent);
  virtual void createControl(FXComposite* parent, FXObject* target, FXint message) = 0;
  virtual void releaseControl() {}
  // Reads the control into the variable; whether it changed.
  virtual bool readControl(void*) { return false; }
  virtual void writeControl(FXint) {}
  virtual void refresh() { writeControl(0); }
  virtual void enable();
  virtual void disable();
  virtual FXWString getText() const { return text; }

  FXint getId() const { return id; }
  void setId(FXint i) { id = i; }
  const FXWString& getCaption() const { return caption; }
  FXWindow* getControl() const { return control; }
  void forgetControl() { control = nullptr; }
  FXuint getOptions() const { return options; }
  void* getVariable() const { return variable; }
  void setVariable(void* v) { variable = v; }
  void setLabelOptions(FXuint o) { labelOptions = o; }
  void setInitialFocus(bool f = true) { focus = f; }
  bool hasInitialFocus() const { return focus; }
  FXQWizardBaseSubitem* getNext() const { return next; }
  void setNext(FXQWizardBaseSubitem* n) { next = n; }

protected:
  FXint id;
  FXWString caption;
  FXWString text;
  FXWindow* control = nullptr;
  FXuint options;
  void* variable;
  FXuint labelOptions = FXuint(PACK_UNIFORM_HEIGHT) | LAYOUT_FILL_X | LAYOUT_CENTER_X;
  bool focus = false;
  FXQWizardBaseSubitem* next = nullptr;
};

class FXQWizardTextField : public FXQWizardBaseSubitem {
public:
  FXQWizardTextField(FXWString* variable, FXint columns, const FXWString& caption, FXuint options);
  void createControl(FXComposite* parent, FXObject* target, FXint message) override;
  bool readControl(void* variable) override;
  void writeControl(FXint) override;

protected:
  FXint columns;
};

// A label of its own text and icon; colours of NO_COLOR leave the label's own.
class FXQWizardStatic : public FXQWizardBaseSubitem {
public:
  static const FXColor NO_COLOR = 0x0EFFFFFF;
  FXQWizardStatic(const FXWString& text, FXIcon* icon, FXuint options, FXColor textColor = NO_COLOR,
                  FXColor backColor = NO_COLOR);
  void createControl(FXComposite* parent, FXObject* target, FXint message) override;

protected:
  FXWString label;
  FXIcon* icon;
  FXColor textColor;
  FXColor backColor;
};

// A captioned colour well bound to a colour variable or, without one, to a key of the
// settings section "SETTINGS".
class FXQWizardSetColor : public FXQWizardBaseSubitem {
public:
  FXQWizardSetColor(FXColor* variable, const FXWString& key, FXColor defaultColor,
                    const FXWString& caption, FXuint options);
  FXComposite* createLabel(FXComposite* parent) override;
  void createControl(FXComposite* parent, FXObject* target, FXint message) override;
  bool readControl(void* variable) override;
  void writeControl(FXint) override;
  // The colour as stored: the variable's, the settings entry's, or 0.
  FXColor storedColor() const;

protected:
  FXWString key;
  FXColor defaultColor;
};

// A group box whose marked-up text follows an int variable: it shows the text of the
// subitem with that id in the source item or an item after it (the description of the
// radio chosen).
class FXQWizardDescription : public FXQWizardBaseSubitem {
public:
  FXQWizardDescription(FXQWizardBaseItem* source, FXint* variable, FXuint options);
  void createControl(FXComposite* parent, FXObject* target, FXint message) override;
  void writeControl(FXint) override;

protected:
  FXQWizardBaseItem* source;
};

// A marked-up text on a page; the text is kept, so a page rebuilt later shows the last
// text set.
class FXQWizardTextView : public FXQWizardBaseSubitem {
public:
  FXQWizardTextView(const FXWString& text, FXuint options);
  void createControl(FXComposite* parent, FXObject* target, FXint message) override;
  void setText(const FXWString& text);
  const FXWString& getMarkedText() const { return marked; }

protected:
  FXWString marked;
};
