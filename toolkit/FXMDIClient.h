// The MDI client: the window that holds MDI child frames. It keeps the children in a list
// of its own (creation order), one of them active; arranges them (tile, cascade), passes
// the frame commands of its menus to the active child, and is a scroll area whose content
// is the union of the shown children: scrolling moves the children.
#pragma once

#include "toolkit/FXScrollArea.h"

class FXMDIChild;

class FXMDIClient : public FXScrollArea {
  FXDECLARE(FXMDIClient)
  friend class FXMDIChild;

public:
  enum {
    ID_CLOSE_DOCUMENT = 52,
    ID_CLOSE_ALL_DOCUMENTS = 53,
    ID_MDI_ANY = 0xFF78,
    ID_MDI_1 = 0xFF79,
    ID_MDI_2,
    ID_MDI_3,
    ID_MDI_4,
    ID_MDI_5,
    ID_MDI_6,
    ID_MDI_7,
    ID_MDI_8,
    ID_MDI_9,
    ID_MDI_10 = 0xFF82
  };

  FXMDIClient(FXComposite* parent, FXuint opts = 0, FXint x = 0, FXint y = 0, FXint w = 0,
              FXint h = 0);
  ~FXMDIClient() override;

  // Marks the content extent stale as well.
  void recalc() override;
  // Places every shown child again in its state's rectangle and raises the active one.
  void layout() override;
  // The outline drawing over the children (the frames' drag outline) needs them included.
  GrContext* acquireContextWithChildren() override;

  // Makes child the active one (false when it already is): the old one hears
  // SEL_DESELECTED, the new one SEL_SELECTED; a plain maximised old child hands its
  // maximised state on.
  bool setActiveChild(FXMDIChild* child, bool notify = true);
  FXMDIChild* getActiveChild() const { return active; }
  FXMDIChild* getMDIChildFirst() const { return mdifirst; }
  FXMDIChild* getMDIChildLast() const { return mdilast; }
  // Sends a message to every child (to those of a target); the OR of the answers.
  long forallWindows(FXObject* sender, FXSelector sel, void* ptr);
  long forallDocuments(FXObject* sender, FXSelector sel, void* ptr);
  long forallDocWindows(FXObject* document, FXObject* sender, FXSelector sel, void* ptr);

  // The content extent, and the scroll position that moves the children.
  FXint getContentWidth() override;
  FXint getContentHeight() override;
  void moveContents(FXint x, FXint y) override;
  void setCascadeX(FXint s) { cascadex = s; }
  void setCascadeY(FXint s) { cascadey = s; }
  FXint getCascadeX() const { return cascadex; }
  FXint getCascadeY() const { return cascadey; }
  // The extent: smallest left, largest right, smallest top, largest bottom.
  void getExtent(FXint& left, FXint& right, FXint& top, FXint& bottom);

  long onDefault(FXObject*, FXSelector, void*) override;
  long onChanged(FXObject*, FXSelector, void*);
  long onCmdTileHorizontal(FXObject*, FXSelector, void*);
  long onCmdTileVertical(FXObject*, FXSelector, void*);
  long onCmdCascade(FXObject*, FXSelector, void*);
  long onUpdAnyChild(FXObject*, FXSelector, void*);
  long onCmdToActive(FXObject*, FXSelector, void*);
  long onUpdToActive(FXObject*, FXSelector, void*);
  long onCmdNext(FXObject*, FXSelector, void*);
  long onCmdPrev(FXObject*, FXSelector, void*);
  long onUpdNext(FXObject*, FXSelector, void*);
  long onUpdPrev(FXObject*, FXSelector, void*);
  long onCmdWindowSelect(FXObject*, FXSelector, void*);
  long onUpdWindowSelect(FXObject*, FXSelector, void*);
  long onUpdAny(FXObject*, FXSelector, void*);
  long onCmdCloseDocument(FXObject*, FXSelector, void*);
  long onUpdCloseDocument(FXObject*, FXSelector, void*);
  long onCmdCloseAllDocuments(FXObject*, FXSelector, void*);

protected:
  FXMDIClient() = default;
  void tile(bool horizontal);
  void computeExtent();
  // With a maximized child the content is the client itself: sets the extent to it and
  // answers true.
  bool extentIsClient();
  // The next (previous) shown child after the active one that may take input, or null.
  FXMDIChild* neighbour(bool forward) const;
  // Links and unlinks a child in the MDI list (its construction and destruction).
  void attach(FXMDIChild* child);
  void detachChild(FXMDIChild* child);

  FXint cascadex = 24, cascadey = 24;
  FXint xmin = 0, xmax = 0, ymin = 0, ymax = 0;
  FXMDIChild* mdifirst = nullptr;
  FXMDIChild* mdilast = nullptr;
  FXMDIChild* active = nullptr;
};
