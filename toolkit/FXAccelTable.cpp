/*
 * Maps key and modifier combinations to messages for target objects, and derives Alt hot keys from
 * '&' marks in captions. Key events arrive through the message map, are packed into the same code
 * form that entries are stored under, and are forwarded to the matching target. Caption parsing
 * depends on a file-wide keysym lookup, so it yields 0 until one is installed.
 */
#include "toolkit/FXAccelTable.h"

#include <unicode/uchar.h>

#include "toolkit/FXEvent.h"

FXDEFMAP(FXAccelTable) FXAccelTableMap[] = {
    FXMAPFUNCS(SEL_KEYPRESS, 0, 0xffff, FXAccelTable::onKeyPress),
    FXMAPFUNCS(SEL_KEYRELEASE, 0, 0xffff, FXAccelTable::onKeyRelease),
};
FXIMPLEMENT(FXAccelTable, FXObject, FXAccelTableMap, ARRAYNUMBER(FXAccelTableMap))

namespace {
FXKeysymForChar keysymLookup = nullptr;
const FXuint kModifiers = SHIFTMASK | CONTROLMASK | ALTMASK | METAMASK;
}  // namespace

void FXAccelTable::addAccel(FXHotKey hotkey, FXObject* target, FXSelector seldn, FXSelector selup) {
  // Replacing in place keeps codes unique, so the other searches can stop at their first match.
  for (Entry& e : entries) {
    if (e.code == hotkey) {
      e = Entry{hotkey, target, seldn, selup};
      return;
    }
  }
  entries.push_back(Entry{hotkey, target, seldn, selup});
}

void FXAccelTable::removeAccel(FXHotKey hotkey) {
  for (auto it = entries.begin(); it != entries.end(); ++it) {
    if (it->code == hotkey) {
      entries.erase(it);
      return;
    }
  }
}

bool FXAccelTable::hasAccel(FXHotKey hotkey) const {
  for (const Entry& e : entries)
    if (e.code == hotkey) return true;
  return false;
}

FXObject* FXAccelTable::targetOfAccel(FXHotKey hotkey) const {
  for (const Entry& e : entries)
    if (e.code == hotkey) return e.target;
  return nullptr;
}

const FXAccelTable::Entry* FXAccelTable::lookup(void* ptr) const {
  const FXEvent* ev = static_cast<const FXEvent*>(ptr);
  if (!ev || ev->code == 0) return nullptr;
  // Other state bits are masked off, since the match is exact and a stray one would defeat it.
  FXHotKey code = MKUINT(ev->code, ev->state & kModifiers);
  for (const Entry& e : entries)
    if (e.code == code) return &e;
  return nullptr;
}

long FXAccelTable::onKeyPress(FXObject* sender, FXSelector, void* ptr) {
  const Entry* e = lookup(ptr);
  if (!e) return 0;
  // Nothing reads the entry after this call, so the handler may change the table. A match without
  // target or message still returns 1.
  if (e->target && e->messagedn) e->target->handle(sender, e->messagedn, ptr);
  return 1;
}

long FXAccelTable::onKeyRelease(FXObject* sender, FXSelector, void* ptr) {
  const Entry* e = lookup(ptr);
  if (!e) return 0;
  if (e->target && e->messageup) e->target->handle(sender, e->messageup, ptr);
  return 1;
}

void fxsetKeysymLookup(FXKeysymForChar lookup) { keysymLookup = lookup; }

FXHotKey fxparseHotKey(const FXwchar* text) {
  if (!text) return 0;
  // Scanning ends at a tab or at the first single '&': "A&&B &Cut" skips the pair and takes 'c'.
  for (const FXwchar* p = text; *p && *p != '\t'; ++p) {
    if (*p != '&') continue;
    if (p[1] == '&') {
      ++p;  // a literal ampersand
      continue;
    }
    FXwchar c = p[1];
    if (!c || !u_isalnum(c) || !keysymLookup) return 0;
    FXuint sym = keysymLookup(static_cast<FXwchar>(u_tolower(c))) & 0xffff;
    // A character that no layout produces has no hot key (not Alt alone).
    return sym ? (sym | (ALTMASK << 16)) : 0;
  }
  return 0;
}
