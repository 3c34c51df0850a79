// Windows: the tree of toolkit windows, their flags and ids, and what the application's
// event loop and modal loops ask of them.
//
// This is the window core the loop stands on (tree walk, shells, hit testing, focus,
// shown/dirty state, graphics-layer handle). Layout, painting, frames and the data
// exchange build on it.
#pragma once

#include "toolkit/FXDrawable.h"
#include "toolkit/FXRegion.h"
#include "toolkit/FXWString.h"

class FXAccelTable;
class FXApp;
class FXDC;
class FXDCWindow;
class FXImage;
class FXCursor;
class FXVisual;

// Window flags (one table, so that they stay distinct).
enum : FXuint {
  FLAG_SHOWN = 0x00000001,
  FLAG_ENABLED = 0x00000002,
  FLAG_UPDATE = 0x00000004,
  FLAG_DROPTARGET = 0x00000008,
  FLAG_FOCUSED = 0x00000010,
  FLAG_DIRTY = 0x00000020,
  FLAG_RECALC = 0x00000040,
  FLAG_TIP = 0x00000080,
  FLAG_HELP = 0x00000100,
  FLAG_DEFAULT = 0x00000200,
  FLAG_INITIAL = 0x00000400,
  FLAG_SHELL = 0x00000800,
  FLAG_ACTIVE = 0x00001000,
  FLAG_PRESSED = 0x00002000,
  FLAG_KEY = 0x00004000,
  FLAG_CARET = 0x00008000,
  FLAG_CHANGED = 0x00010000,
  FLAG_LASTSPOT = 0x00020000,
  FLAG_GRABBED = 0x00040000,
  FLAG_DODRAG = 0x00080000,
  FLAG_TRYDRAG = 0x00100000,
  FLAG_KEEPSRETURN = 0x00200000,
  FLAG_SELECTABLE_CHILD = 0x00400000,  // may take the selection while its owner has a popup
  FLAG_POPUP_OWNER = 0x00800000,       // the shell's popup is up
  FLAG_WINDOWLESS = 0x01000000,
  FLAG_BUFFERED = 0x02000000,
  FLAG_WINDOWLESSCHILDREN = 0x04000000,
  FLAG_HIDDENBYOWNER = 0x08000000,
  FLAG_ANCESTORHIDDEN = 0x10000000,
  FLAG_CHANGES = 0x20000000,
  FLAG_RESERVED_40 = 0x40000000,
  FLAG_CREATED = 0x80000000
};

// Layout hints (the low twelve bits of a window's options, below the frame styles and the
// classes' own option bits, which start at 0x1000). A matrix reads the first two as
// FILL_COLUMN and FILL_ROW, a packer as its sides.
enum : FXuint {
  LAYOUT_NORMAL = 0,
  LAYOUT_SIDE_TOP = 0,
  LAYOUT_SIDE_BOTTOM = 0x00000001,
  LAYOUT_SIDE_LEFT = 0x00000002,
  LAYOUT_SIDE_RIGHT = LAYOUT_SIDE_LEFT | LAYOUT_SIDE_BOTTOM,
  LAYOUT_FILL_COLUMN = 0x00000001,
  LAYOUT_FILL_ROW = 0x00000002,
  LAYOUT_LEFT = 0,
  LAYOUT_RIGHT = 0x00000004,
  LAYOUT_CENTER_X = 0x00000008,
  LAYOUT_FIX_X = LAYOUT_RIGHT | LAYOUT_CENTER_X,
  LAYOUT_TOP = 0,
  LAYOUT_BOTTOM = 0x00000010,
  LAYOUT_CENTER_Y = 0x00000020,
  LAYOUT_FIX_Y = LAYOUT_BOTTOM | LAYOUT_CENTER_Y,
  LAYOUT_RESERVED_1 = 0x00000040,  // read by no layout
  LAYOUT_RESERVED_2 = 0x00000080,  // read by no layout
  LAYOUT_FIX_WIDTH = 0x00000100,
  LAYOUT_FIX_HEIGHT = 0x00000200,
  LAYOUT_FILL_X = 0x00000400,
  LAYOUT_FILL_Y = 0x00000800,
  LAYOUT_FILL = LAYOUT_FILL_X | LAYOUT_FILL_Y,
  LAYOUT_EXPLICIT = LAYOUT_FIX_X | LAYOUT_FIX_Y | LAYOUT_FIX_WIDTH | LAYOUT_FIX_HEIGHT,
  LAYOUT_MASK = 0x00000fff
};

// Three-valued setDefault: MAYBE hands the default back to the shell's initial default.
enum : FXuchar { DEFAULT_FALSE = 0, DEFAULT_TRUE = 1, DEFAULT_MAYBE = 2 };

// Drag-and-drop actions: a drop window rejects or accepts; a drag copies, moves, links or
// does something of its own.
enum FXDragAction : FXuint {
  DRAG_REJECT = 0,
  DRAG_ACCEPT = 1,
  DRAG_COPY = 2,
  DRAG_MOVE = 3,
  DRAG_LINK = 4,
  DRAG_PRIVATE = 5
};

class FXWindow : public FXDrawable {
  FXDECLARE(FXWindow)
public:
  // Message ids of every window. Stock ids come first; derived classes continue after
  // ID_LAST.
  enum {
    ID_NONE = 0,
    ID_HIDE,
    ID_SHOW,
    ID_TOGGLESHOWN,
    ID_LOWER,
    ID_RAISE,
    ID_DELETE,
    ID_DISABLE,
    ID_ENABLE,
    ID_UNCHECK,
    ID_CHECK,
    ID_UNKNOWN,
    ID_UPDATE,
    ID_AUTOSCROLL,
    ID_TIPTIMER,
    ID_HSCROLLED,
    ID_VSCROLLED,
    ID_SETVALUE,
    ID_SETINTVALUE,
    ID_SETREALVALUE,
    ID_SETSTRINGVALUE,
    ID_SETICONVALUE,
    ID_SETINTRANGE,
    ID_SETREALRANGE,
    ID_GETINTVALUE,
    ID_GETREALVALUE,
    ID_GETSTRINGVALUE,
    ID_GETICONVALUE,
    ID_GETINTRANGE,
    ID_GETREALRANGE,
    ID_HELP_TOPIC = 30,
    ID_QUERY_TIP = 31,
    ID_MENU_KEY = 32,
    ID_HELP = 33,
    ID_HOTKEY = 34,
    ID_ACCEL = 35,
    ID_UNPOST = 36,
    ID_POST = 37,
    ID_MDI_TILEHORIZONTAL = 38,
    ID_MDI_TILEVERTICAL,
    ID_MDI_CASCADE,
    ID_MDI_MAXIMIZE,
    ID_MDI_MINIMIZE,
    ID_MDI_RESTORE,
    ID_MDI_CLOSE,
    ID_MDI_WINDOW,
    ID_MDI_MENUWINDOW,
    ID_MDI_MENUMINIMIZE,
    ID_MDI_MENURESTORE,
    ID_MDI_MENUCLOSE,
    ID_MDI_NEXT,
    ID_MDI_PREV = 51,
    ID_RESERVED_52,
    ID_RESERVED_53,
    ID_RESERVED_54,
    ID_OWNER_STATE = 55,
    ID_NOTIFY_CHANGES = 56,
    ID_PARENT_SHOWN = 57,
    ID_LAST
  };

  // A child window of a parent.
  FXWindow(FXWindow* parent, FXuint opts = 0, FXint x = 0, FXint y = 0, FXint w = 0, FXint h = 0);
  // A shell window of the application, owned by owner (may be null).
  FXWindow(FXApp* app, FXWindow* owner, FXuint opts, FXint x, FXint y, FXint w, FXint h);
  ~FXWindow() override;

  FXWindow* getParent() const { return parent; }
  FXWindow* getOwner() const { return owner; }
  FXWindow* getFirst() const { return first; }
  FXWindow* getLast() const { return last; }
  FXWindow* getNext() const { return next; }
  FXWindow* getPrev() const { return prev; }
  FXWindow* getShell() const;
  FXWindow* getRoot() const;
  // True when child is this window or lies inside it.
  bool containsChild(const FXWindow* child) const;
  // The windowless child under a point in this window's coordinates, or null.
  virtual FXWindow* hitTest(FXint x, FXint y);
  virtual bool doesOverrideRedirect() const { return false; }
  // Whether the screen under the window is kept while it is up (popups and tooltips).
  virtual bool doesSaveUnder() const { return false; }

  FXuint getFlags() const { return flags; }
  void setFlags(FXuint f) { flags = f; }
  FXuint getOptions() const { return options; }
  FXuint getLayoutHints() const { return options; }
  void setLayoutHints(FXuint lout);
  FXColor getBackColor() const { return backColor; }
  // A new colour repaints the whole window.
  virtual void setBackColor(FXColor c);
  bool shown() const { return (flags & FLAG_SHOWN) != 0; }
  bool isEnabled() const { return (flags & FLAG_ENABLED) != 0; }
  bool isWindowless() const { return (flags & FLAG_WINDOWLESS) != 0; }
  // Attaches the graphics-layer window (the loop finds this window through it).
  void setXid(void* handle) { xid = handle; }

  FXint getX() const { return xpos; }
  FXint getY() const { return ypos; }
  // Geometry; a created window carries its graphics-layer window along. resize and move lay
  // out only windows at least 2 wide and 1 high, position any window at least 1 by 1.
  virtual void position(FXint x, FXint y, FXint w, FXint h);
  virtual void move(FXint x, FXint y);
  void resize(FXint w, FXint h) override;
  // Makes the graphics-layer window (unmapped: the update walk maps it after the first
  // layout) and then the children's; a windowless window is only marked created.
  void create() override;
  // Forgets the graphics-layer window without destroying it.
  void detach() override;
  // Saves the geometry, then destroys the children's and the own graphics-layer window.
  void destroy() override;
  bool isCreated() const { return (flags & FLAG_CREATED) != 0; }
  // The window's outline in its own coordinates; the base gives its rectangle.
  virtual void getShape(FXRegion& shape);
  // Drops the back buffer (the next repaint makes a new one) and marks the whole window.
  virtual void invalidate();
  // The graphics-layer context of a created window (null otherwise); FXDCWindow uses them.
  GrContext* acquireContext() override;
  void releaseContext(GrContext* context) override;
  // Moves the window under another parent (fatal for the root and top-level windows).
  virtual void reparent(FXWindow* newparent);
  // Change notifications collected from ID_NOTIFY_CHANGES, delivered by the update walk to
  // windows with FLAG_CHANGES; a composite passes them on to its children.
  virtual void applyChanges(FXuint changes);
  FXuint getPendingChanges() const { return pendingChanges; }
  // Geometry kept in the settings store under the section (empty: none kept).
  void setRegistrySection(const FXWString& s) { registrySection = s; }
  const FXWString& getRegistrySection() const { return registrySection; }
  virtual void saveGeometry();
  virtual void loadGeometry();
  // The size the window asks of its parent's layout.
  virtual FXint getDefaultWidth() { return 1; }
  virtual FXint getDefaultHeight() { return 1; }
  virtual FXint getHeightForWidth(FXint) { return getDefaultHeight(); }
  virtual FXint getWidthForHeight(FXint) { return getDefaultWidth(); }
  // Places the children; the base clears FLAG_DIRTY.
  virtual void layout() { flags &= ~FLAG_DIRTY; }
  // Marks this window and its ancestors for a new layout.
  virtual void recalc();
  virtual bool isComposite() const { return false; }
  // True when the point (in the parent's coordinates) lies inside the window.
  virtual bool contains(FXint parentx, FXint parenty) const;
  // A point of window from in this window's coordinates.
  void translateCoordinatesFrom(FXint& tx, FXint& ty, const FXWindow* from, FXint fx,
                                FXint fy) const;
  // The last shown child containing the point, or null.
  FXWindow* getChildAt(FXint x, FXint y) const;
  FXint numChildren() const;
  FXint indexOfChild(const FXWindow* child) const;
  FXWindow* childAtIndex(FXint index) const;
  // Moves this window in its parent's list, before or after a sibling.
  void linkBefore(FXWindow* sibling);
  void linkAfter(FXWindow* sibling);
  virtual void raise();
  virtual void lower();
  virtual void enable();
  virtual void disable();

  FXObject* getTarget() const { return target; }
  void setTarget(FXObject* t) { target = t; }
  FXSelector getSelector() const { return message; }
  void setSelector(FXSelector sel) { message = sel; }
  FXint getKey() const { return key; }
  void setKey(FXint k) { key = k; }
  FXint getHelpTopic() const { return helpTopic; }
  void setHelpTopic(FXint t) { helpTopic = t; }
  FXCursor* getDefaultCursor() const { return defaultCursor; }
  // A created window shows the cursor at once (the drag cursor while it holds the grab).
  void setDefaultCursor(FXCursor* c);
  FXCursor* getDragCursor() const { return dragCursor; }
  void setDragCursor(FXCursor* c);
  // The pointer grab: every pointer event goes to this window until ungrab.
  void grab();
  void ungrab();
  bool grabbed() const;
  void grabKeyboard();
  void ungrabKeyboard();
  bool grabbedKeyboard() const;
  // The primary selection and the clipboard, kept inside the application: the previous
  // owner hears it lost them, the new one that it gained them. False when not created.
  bool acquireSelection(const FXDragType* types, FXuint count);
  bool releaseSelection();
  bool hasSelection() const;
  bool acquireClipboard(const FXDragType* types, FXuint count);
  bool releaseClipboard();
  bool hasClipboard() const;
  // The exchange of the selection (0), clipboard (1) or drag (2): data of a type from its
  // owner (free with fxfree), the owner's answer, whether and which types it offers.
  bool getDNDData(FXuint origin, FXDragType type, FXuchar*& data, FXuint& size) const;
  bool setDNDData(FXuint origin, FXDragType type, FXuchar* data, FXuint size) const;
  bool offeredDNDType(FXuint origin, FXDragType type) const;
  bool inquireDNDTypes(FXuint origin, FXDragType*& types, FXuint& count) const;
  // Text forms: UTF-16 with a terminating 0 unit.
  bool getDNDData(FXuint origin, FXDragType type, FXWString& text) const;
  bool setDNDData(FXuint origin, FXDragType type, const FXWString& text) const;

  // Drag and drop inside the application. The source calls beginDrag with the types it
  // offers, handleDrag at each pointer motion (screen coordinates) and endDrag at the
  // release; the window under the pointer hears SEL_DND_ENTER, SEL_DND_MOTION (only outside
  // the no-motion rectangle), SEL_DND_LEAVE and SEL_DND_DROP, answers with acceptDrop and
  // takes the data with getDNDData(FROM_DRAGNDROP, ...), which asks the source through
  // SEL_DND_REQUEST.
  bool beginDrag(const FXDragType* types, FXuint count);
  bool handleDrag(FXint x, FXint y, FXDragAction action = DRAG_COPY);
  bool endDrag(bool drop = true);
  bool isDragging() const;
  // The no-motion rectangle, in this window's coordinates.
  void setDragRectangle(FXint x, FXint y, FXint w, FXint h);
  void clearDragRectangle();
  // DRAG_ACCEPT takes the drag's own action.
  void acceptDrop(FXDragAction action = DRAG_ACCEPT);
  FXDragAction didAccept() const;
  FXDragAction inquireDNDAction() const;
  // Whether SEL_DND_* messages that reach the window go on to its target.
  void dropEnable() { flags |= FLAG_DROPTARGET; }
  void dropDisable() { flags &= ~FLAG_DROPTARGET; }
  bool isDropEnabled() const { return (flags & FLAG_DROPTARGET) != 0; }
  // The stock drag types, registered when the first window is created.
  static FXDragType deleteType, textType, colorType, urilistType;
  static const FXWString deleteTypeName, textTypeName, colorTypeName, urilistTypeName;

  // The accelerator table consulted when a key reaches the window unhandled (shells).
  FXAccelTable* getAccelTable() const { return accelTable; }
  void setAccelTable(FXAccelTable* table) { accelTable = table; }
  // Registers (removes) a hot key of this window in its shell's accelerator table: the
  // window hears SEL_KEYPRESS and SEL_KEYRELEASE with ID_HOTKEY. Nothing without a table.
  void addHotKey(FXHotKey code);
  void remHotKey(FXHotKey code);

  bool hasFocus() const { return (flags & FLAG_FOCUSED) != 0; }
  virtual bool canFocus() const { return false; }
  virtual void setFocus();
  virtual void killFocus();
  // The child on this window's focus chain (null when none).
  FXWindow* getFocus() const { return focus; }
  // The innermost window of the focus chain below this one.
  virtual FXWindow* getFocusedWindow() const;
  virtual void setDefault(FXuchar enable = DEFAULT_TRUE);
  bool isDefault() const { return (flags & FLAG_DEFAULT) != 0; }
  void setInitial(bool enable = true);
  bool isInitial() const { return (flags & FLAG_INITIAL) != 0; }
  // The default (initial) window at or below this one, first in tree order.
  FXWindow* findDefault() const;
  FXWindow* findInitial() const;
  virtual void show();
  virtual void hide();
  // Marks an area for repaint (painted by a later expose).
  virtual void update(FXint x, FXint y, FXint w, FXint h);
  void update() { update(0, 0, width, height); }
  // Marks a scrolled area for repaint; nothing is blitted.
  void scroll(FXint x, FXint y, FXint w, FXint h, FXint dx, FXint dy);
  // Paints an area at once, into a new context on the window.
  virtual void repaint(FXint x, FXint y, FXint w, FXint h);
  // Paints an area at once into dc (null: a new context on the window), through the back
  // buffer with FLAG_BUFFERED.
  virtual void repaint(FXDC* dc, FXint x, FXint y, FXint w, FXint h);
  // Sends SEL_UPDATE to this window and all its descendants.
  void forceRefresh();

  // The toolkit's paint method for the current theme (plain or themed), chosen by the
  // application when the display opens.
  typedef void (FXWindow::*PaintMethod)(FXDC& dc, FXint x, FXint y, FXint w, FXint h);
  static void setPaintMethod(PaintMethod m) { paintMethod = m; }
  static PaintMethod getPaintMethod() { return paintMethod; }
  // The plain paint fills the area with the back colour (nothing when windowless).
  virtual void paint(FXDC& dc, FXint x, FXint y, FXint w, FXint h);
  // The themed paint: classes with a theme hook override it; the base paints plainly.
  virtual void paintThemed(FXDC& dc, FXint x, FXint y, FXint w, FXint h);
  // The back buffer's valid part (empty without FLAG_BUFFERED or before the first paint).
  const FXRegion& getBackBufferValid() const { return backValid; }

  long onUpdate(FXObject*, FXSelector, void*);
  long onCmdShow(FXObject*, FXSelector, void*);
  long onCmdHide(FXObject*, FXSelector, void*);
  long onCmdToggleShown(FXObject*, FXSelector, void*);
  long onCmdEnable(FXObject*, FXSelector, void*);
  long onCmdDisable(FXObject*, FXSelector, void*);
  long onCmdRaise(FXObject*, FXSelector, void*);
  long onCmdLower(FXObject*, FXSelector, void*);
  long onCmdDelete(FXObject*, FXSelector, void*);
  long onUpdToggleShown(FXObject*, FXSelector, void*);
  long onUpdYes(FXObject*, FXSelector, void*);
  long onCmdHelpTopic(FXObject*, FXSelector, void*);
  long onCmdHelp(FXObject*, FXSelector, void*);
  // Takes the focus when the window can.
  long onFocusSelf(FXObject*, FXSelector, void*);
  long onCmdMenuKey(FXObject*, FXSelector, void*);
  long onNotifyChanges(FXObject*, FXSelector, void*);
  long onCmdParentShown(FXObject*, FXSelector, void*);
  long onRefreshAll(FXObject*, FXSelector, void*);
  // The pointer over the window: with no button or modifier held the window may show its
  // tip (FLAG_TIP) and help; leaving clears both. The target hears both when enabled.
  long onEnter(FXObject*, FXSelector, void*);
  long onLeave(FXObject*, FXSelector, void*);
  // Drag-and-drop messages go to the target of a drop-enabled window.
  long onDNDEnter(FXObject*, FXSelector, void*);
  long onDNDLeave(FXObject*, FXSelector, void*);
  long onDNDMotion(FXObject*, FXSelector, void*);
  long onDNDDrop(FXObject*, FXSelector, void*);
  long onDNDRequest(FXObject*, FXSelector, void*);

protected:
  FXWindow();
  // Narrows the context's clip to the rectangle (intersecting what it already clips to, so
  // that a parent's clip holds for the children it paints).
  static void intersectClip(FXDC& dc, FXint x, FXint y, FXint w, FXint h);
  // Answers a tip or help query (SEL_UPDATE of ID_QUERY_TIP or ID_HELP): sends `text` back
  // to the asker when it is set and `flag` (FLAG_TIP or FLAG_HELP) is up; 1 when it did.
  long answerTextQuery(FXObject* sender, const FXWString& text, FXuint flag);

  FXWindow* parent;
  FXWindow* owner;
  FXWindow* first;
  FXWindow* last;
  FXWindow* next;
  FXWindow* prev;
  FXObject* target;
  FXSelector message;
  FXint xpos, ypos;
  FXuint flags;
  FXuint options;
  FXint key;
  FXint helpTopic;
  FXCursor* defaultCursor;
  FXWindow* focus = nullptr;
  FXColor backColor = 0xffc0c0c0;
  FXCursor* dragCursor = nullptr;
  FXWString registrySection;
  FXuint pendingChanges = ~0u;
  FXImage* backBuffer = nullptr;
  FXDCWindow* backDC = nullptr;
  FXRegion backValid;
  FXAccelTable* accelTable = nullptr;

private:
  void relink(FXWindow* sibling, bool after);
  // Destroys the own graphics-layer window while the screen is open.
  void releaseLayerWindow();
  void dropBackBuffer();
  // Shows c as the pointer cursor unless a wait cursor is up.
  void showCursor(FXCursor* c);
  bool acquireExchange(FXuint kind, const FXDragType* types, FXuint count);
  bool releaseExchange(FXuint kind);
  FXWindow(FXApp* a, FXWindow* parent, FXWindow* owner, FXuint opts, FXint x, FXint y, FXint w,
           FXint h);
  void link(FXWindow* p);
  void unlink();
  static PaintMethod paintMethod;
};
