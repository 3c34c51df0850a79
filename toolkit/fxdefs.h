// Basic types, selector helpers, colour macros and message types of the toolkit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unicode/umachine.h>

typedef std::uint8_t FXuchar;
typedef char FXchar;
typedef std::int16_t FXshort;
typedef std::uint16_t FXushort;
typedef std::int32_t FXint;
typedef std::uint32_t FXuint;
typedef std::int64_t FXlong;
typedef std::uint64_t FXulong;
typedef float FXfloat;
typedef double FXdouble;
typedef bool FXbool;
typedef FXuint FXSelector;
typedef FXuint FXColor;
typedef FXuint FXHotKey;
typedef FXuint FXDragType;
// One UTF-16 code unit: the character type of all toolkit text.
typedef UChar FXwchar;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
// The third state of check buttons and other three-valued settings.
#ifndef MAYBE
#define MAYBE 2
#endif

// Selectors: message type in the high 16 bits, message id in the low 16 bits.
#define MKUINT(l, h) ((static_cast<FXuint>(l) & 0xffffu) | (static_cast<FXuint>(h) << 16))
#define FXSEL(type, id) MKUINT(id, type)
#define FXSELTYPE(s) (static_cast<FXushort>((s) >> 16))
#define FXSELID(s) (static_cast<FXushort>((s) & 0xffffu))

// Colours: red in the low byte, then green, blue, alpha in the high byte.
#define FXRGBA(r, g, b, a)                                                       \
  (static_cast<FXColor>(static_cast<FXuchar>(r)) |                               \
   (static_cast<FXColor>(static_cast<FXuchar>(g)) << 8) |                        \
   (static_cast<FXColor>(static_cast<FXuchar>(b)) << 16) |                       \
   (static_cast<FXColor>(static_cast<FXuchar>(a)) << 24))
#define FXRGB(r, g, b) FXRGBA(r, g, b, 255)
#define FXREDVAL(c) (static_cast<FXuchar>((c) & 0xff))
#define FXGREENVAL(c) (static_cast<FXuchar>(((c) >> 8) & 0xff))
#define FXBLUEVAL(c) (static_cast<FXuchar>(((c) >> 16) & 0xff))
#define FXALPHAVAL(c) (static_cast<FXuchar>(((c) >> 24) & 0xff))

#define FXMIN(a, b) ((a) < (b) ? (a) : (b))
#define FXMAX(a, b) ((a) > (b) ? (a) : (b))
#define ARRAYNUMBER(a) (sizeof(a) / sizeof((a)[0]))

// A whole number (an index, a position, a check state) carried in a message's data
// pointer, and read back out of it.
inline void* fxintToData(FXint value) {
  return reinterpret_cast<void*>(static_cast<std::intptr_t>(value));
}
inline FXint fxdataToInt(const void* ptr) {
  return static_cast<FXint>(reinterpret_cast<std::intptr_t>(ptr));
}

// Modifier bits of an event's state word and of a hot key's high half.
enum {
  SHIFTMASK = 0x001,
  CAPSLOCKMASK = 0x002,
  CONTROLMASK = 0x004,
  ALTMASK = 0x008,
  METAMASK = 0x040,
  LEFTBUTTONMASK = 0x080,
  MIDDLEBUTTONMASK = 0x100,
  RIGHTBUTTONMASK = 0x200
};

// Mouse button codes of FXEvent::code.
enum { LEFTBUTTON = 1, MIDDLEBUTTON = 2, RIGHTBUTTON = 3 };

// Message types. The numbers are fixed: widget code and the program's own classes use them.
enum FXSelType {
  SEL_NONE = 0,
  SEL_KEYPRESS = 1,
  SEL_KEYRELEASE = 2,
  SEL_LEFTBUTTONPRESS = 3,
  SEL_LEFTBUTTONRELEASE = 4,
  SEL_MIDDLEBUTTONPRESS = 5,
  SEL_MIDDLEBUTTONRELEASE = 6,
  SEL_RIGHTBUTTONPRESS = 7,
  SEL_RIGHTBUTTONRELEASE = 8,
  SEL_MOTION = 9,
  SEL_ENTER = 10,
  SEL_LEAVE = 11,
  SEL_FOCUSIN = 12,
  SEL_FOCUSOUT = 13,
  SEL_KEYMAP = 14,
  SEL_UNGRABBED = 15,
  SEL_PAINT = 16,
  SEL_DESTROY = 17,
  SEL_UNMAP = 18,
  SEL_MAP = 19,
  SEL_CONFIGURE = 20,
  SEL_SELECTION_LOST = 21,
  SEL_SELECTION_GAINED = 22,
  SEL_SELECTION_REQUEST = 23,
  SEL_RAISED = 24,
  SEL_LOWERED = 25,
  SEL_CLOSE = 26,
  SEL_CLOSEALL = 27,
  SEL_DELETE = 28,
  SEL_MINIMIZE = 29,
  SEL_RESTORE = 30,
  SEL_MAXIMIZE = 31,
  SEL_UPDATE = 32,
  SEL_COMMAND = 33,
  SEL_CLICKED = 34,
  SEL_DOUBLECLICKED = 35,
  SEL_TRIPLECLICKED = 36,
  SEL_MOUSEWHEEL = 37,
  SEL_CHANGED = 38,
  SEL_VERIFY = 39,
  SEL_DESELECTED = 40,
  SEL_SELECTED = 41,
  SEL_INSERTED = 42,
  SEL_REPLACED = 43,
  SEL_DELETED = 44,
  SEL_OPENED = 45,
  SEL_CLOSED = 46,
  SEL_EXPANDED = 47,
  SEL_COLLAPSED = 48,
  SEL_BEGINDRAG = 49,
  SEL_ENDDRAG = 50,
  SEL_DRAGGED = 51,
  SEL_LASSOED = 52,
  SEL_TIMEOUT = 53,
  SEL_SIGNAL = 54,
  SEL_CLIPBOARD_LOST = 55,
  SEL_CLIPBOARD_GAINED = 56,
  SEL_CLIPBOARD_REQUEST = 57,
  SEL_CHORE = 58,
  SEL_FOCUS_SELF = 59,
  SEL_FOCUS_RIGHT = 60,
  SEL_FOCUS_LEFT = 61,
  SEL_FOCUS_DOWN = 62,
  SEL_FOCUS_UP = 63,
  SEL_FOCUS_HOME = 64,
  SEL_FOCUS_END = 65,
  SEL_FOCUS_NEXT = 66,
  SEL_FOCUS_PREV = 67,
  SEL_DND_ENTER = 68,
  SEL_DND_LEAVE = 69,
  SEL_DND_DROP = 70,
  SEL_DND_MOTION = 71,
  SEL_DND_REQUEST = 72,
  SEL_MENU_STATE_ON = 73,
  SEL_MENU_STATE_OFF = 74,
  SEL_UNCHECK_OTHER = 75,
  SEL_UNCHECK_RADIO = 76,
  SEL_IO_READ = 77,
  SEL_IO_WRITE = 78,
  SEL_IO_EXCEPT = 79,
  SEL_PICKED = 80,
  SEL_REFRESH_ALL = 81,
  SEL_RESERVED_82 = 82,
  SEL_MODAL = 83,
  SEL_LAST
};

// Allocation helpers; a failed allocation is fatal.
void* fxmalloc(std::size_t bytes);
void* fxcalloc(std::size_t bytes);
void* fxrealloc(void* ptr, std::size_t bytes);
void fxfree(void* ptr);
#define FXMALLOC(pptr, type, n) (*(pptr) = static_cast<type*>(fxmalloc(sizeof(type) * (n))))
#define FXCALLOC(pptr, type, n) (*(pptr) = static_cast<type*>(fxcalloc(sizeof(type) * (n))))
#define FXFREE(pptr) (fxfree(*(pptr)), *(pptr) = nullptr)

struct FXPoint {
  FXshort x, y;
};
struct FXRectangle {
  FXshort x, y, w, h;
};
