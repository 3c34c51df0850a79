// The keyboard model on a hand-made layout file and on the layout file the build writes:
// repeat detection, Caps Lock on letters and digits, AltGr, dead keys, the Ctrl+Shift
// layout switch and its cancelling, held locks, the Num Lock keypad, the character-to-key
// lookup, and the rejection of malformed layout files.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "graphics/keyboard.h"
#include "graphics/keyboard_file.h"
#include "graphics/platform_emu.h"
#include "kbd_fixture.h"
#include "platform_guard.h"

using namespace grtest;

namespace {

// The device-independent keyboard with its lights kept in a variable.
class TestKeyboard : public GrSmartKeyboard {
 public:
  int leds = 0;
  // Counts the calls of setLeds, so that a test can tell lights written back with the same value
  // from lights never written.
  int ledWrites = 0;
  int getLeds() override { return leds; }
  void setLeds(int l) override
  {
    leds = l;
    ++ledWrites;
  }
  bool keyPending() override { return false; }
  int readKey(GrEvent*) override { return 0; }
  // Hands the reader a heap copy, since readLayoutImage takes its buffer by moved unique_ptr; the
  // caller's vector stays its own and can be spoiled or loaded again.
  bool load(const std::vector<uint8_t>& bytes)
  {
    std::unique_ptr<uint8_t[]> copy(new uint8_t[bytes.size()]);
    std::memcpy(copy.get(), bytes.data(), bytes.size());
    return readLayoutImage(std::move(copy), bytes.size());
  }
};

// What a test compares of one event. The text holds exactly textLength units, so a stray NUL unit
// from a dead key would make it one unit long instead of empty.
struct Ev {
  uint32_t keysym;
  std::u16string text;
  int repeat;
  uint32_t state;
  int code;
};

// Sends one key event and returns what came of it. A release is the key number with bit 0x80 set,
// so KC_A (30) goes up as 158. Held modifiers, locks and a pending dead key stay in the keyboard
// between calls, so the order of calls is part of each test.
Ev key(GrKeyboard& kb, uint8_t k, bool press = true)
{
  GrEvent e;
  kb.translateKey(&e, press ? k : uint8_t(k | 0x80));
  Ev r{e.keysym, {}, e.repeat, e.state, e.code};
  for (int i = 0; i < e.textLength; ++i) r.text.push_back(char16_t(e.text[i]));
  return r;
}
void tap(GrKeyboard& kb, uint8_t k)
{
  key(kb, k, true);
  key(kb, k, false);
}

// googletest builds a new fixture for each test, so no lock, held key or chosen layout carries
// over from one test to the next.
class KeyboardModel : public ::testing::Test {
 protected:
  void SetUp() override
  {
    gr_emulate_bell_and_halt();
    // The two layouts differ only in the Q key, which types "q" in the first and "z" in the
    // second; the tests press it to learn which layout is current.
    ASSERT_TRUE(kb.load(serialise({fixture_layout(u"one"), fixture_layout(u"two", u'z')})));
  }
  TestKeyboard kb;
};

TEST_F(KeyboardModel, HeldLetterRepeatsAfterTheFirstPress)
{
  Ev a = key(kb, KC_A);
  EXPECT_EQ(a.code, GR_KEY_PRESS);
  EXPECT_EQ(a.keysym, u'a');
  EXPECT_EQ(a.text, u"a");
  EXPECT_EQ(a.repeat, 0);
  // Another press with no release between is a repeat. The field is a flag, not a count: the third
  // press reports 1 as well.
  EXPECT_EQ(key(kb, KC_A).repeat, 1);
  EXPECT_EQ(key(kb, KC_A).repeat, 1);
  Ev up = key(kb, KC_A, false);
  EXPECT_EQ(up.code, GR_KEY_RELEASE);
  EXPECT_EQ(up.repeat, 0);
  EXPECT_EQ(key(kb, KC_A).repeat, 0);  // a new press after the release
}

TEST_F(KeyboardModel, CapsLockShiftsLettersOnly)
{
  tap(kb, KC_CAPS);
  EXPECT_TRUE(kb.modifiers() & GR_CAPS_LOCK);
  EXPECT_EQ(kb.leds, GR_LED_CAPS);
  EXPECT_EQ(key(kb, KC_1).text, u"1");  // digits have no caps flag
  // The fixture's letters carry flag 0x01, which lets Caps Lock pick their shifted character; the
  // entry of the digit has no flags.
  EXPECT_EQ(key(kb, KC_A).text, u"A");
  key(kb, KC_LSHIFT);
  EXPECT_EQ(key(kb, KC_A).text, u"a");  // Shift inverts back under Caps Lock
  EXPECT_EQ(key(kb, KC_1).text, u"!");
  key(kb, KC_LSHIFT, false);
}

TEST_F(KeyboardModel, HeldCapsLockTogglesOnce)
{
  key(kb, KC_CAPS);
  key(kb, KC_CAPS);  // auto-repeat
  key(kb, KC_CAPS);
  EXPECT_TRUE(kb.modifiers() & GR_CAPS_LOCK);
  // The lock changes on a press, so letting go leaves it as it is; the tap below is a new press
  // and turns it off.
  key(kb, KC_CAPS, false);
  EXPECT_TRUE(kb.modifiers() & GR_CAPS_LOCK);
  tap(kb, KC_CAPS);
  EXPECT_FALSE(kb.modifiers() & GR_CAPS_LOCK);
  EXPECT_EQ(kb.leds, 0);
}

TEST_F(KeyboardModel, AltGrCharacterConsumesAltGr)
{
  // Right Alt sets two modifier bits, GR_ALT and GR_ALTGR, so the checks in this test mask both.
  key(kb, KC_RALT);
  EXPECT_EQ(kb.modifiers() & (GR_ALT | GR_ALTGR), GR_ALT | GR_ALTGR);
  Ev at = key(kb, KC_Q);
  EXPECT_EQ(at.text, u"@");
  // Only the state reported with this event loses the bits. AltGr is still held in the keyboard,
  // as the next key shows.
  EXPECT_EQ(at.state & (GR_ALT | GR_ALTGR), 0u);  // the key used AltGr up
  Ev w = key(kb, KC_W);                            // no AltGr character: AltGr stays
  EXPECT_EQ(w.text, u"");
  EXPECT_EQ(w.state & (GR_ALT | GR_ALTGR), GR_ALT | GR_ALTGR);
  // Caps Lock swaps the AltGr pair only on keys flagged for it.
  tap(kb, KC_CAPS);
  // The fixture gives E the AltGr pair 0x20AC and 0x00A2 with altgrFlags 0x01, so under Caps Lock
  // the second is typed without Shift.
  EXPECT_EQ(key(kb, KC_E).text, u"\u00A2");
  key(kb, KC_RALT, false);
}

TEST_F(KeyboardModel, DeadKeyCombinesOrStandsAlone)
{
  struct Case {
    uint8_t next;
    std::u16string text;  // what the key after the dead key types
  } cases[] = {
      {KC_E, u"\u00E9"},        // a pair of the table
      {KC_SPACE, u"\u00B4"},    // the accent itself
      {KC_X, u"\u00B4x"},       // no pair: accent, then the character
  };
  // All cases share one keyboard, so each pass must release its keys and use up the dead key
  // before the next begins.
  for (const Case& c : cases) {
    Ev dead = key(kb, KC_APOS);
    EXPECT_EQ(dead.keysym, 0xFE51u);
    EXPECT_EQ(dead.text, u"") << "a dead key types nothing (no NUL unit)";
    key(kb, KC_APOS, false);
    EXPECT_EQ(key(kb, c.next).text, c.text);
    key(kb, c.next, false);
    // The accent's table has a pair for "a" (0x00E1), so a plain "a" here proves that no accent is
    // still pending.
    EXPECT_EQ(key(kb, KC_A).text, u"a") << "the dead key is spent";
    key(kb, KC_A, false);
  }
}

TEST_F(KeyboardModel, ControlShiftSwitchesLayoutOnceWithABeep)
{
  // The tests compare differences from this starting count, because the counter is not reset here.
  int beeps = gr_emulated_beeps();
  key(kb, KC_LCTRL);
  key(kb, KC_LSHIFT);
  key(kb, KC_LSHIFT, false);
  key(kb, KC_LCTRL, false);
  EXPECT_EQ(gr_emulated_beeps(), beeps + 1);
  EXPECT_EQ(key(kb, KC_Q).text, u"z");  // the second layout
  key(kb, KC_Q, false);

  // Another key in between cancels the switch.
  key(kb, KC_LCTRL);
  tap(kb, KC_A);
  key(kb, KC_LSHIFT);
  key(kb, KC_LSHIFT, false);
  key(kb, KC_LCTRL, false);
  EXPECT_EQ(gr_emulated_beeps(), beeps + 1);
  EXPECT_EQ(key(kb, KC_Q).text, u"z");
  key(kb, KC_Q, false);

  // From the last layout the switch wraps to the first.
  key(kb, KC_LSHIFT);
  // This time Shift goes down first and Control comes up first: the switch works in either order.
  key(kb, KC_LCTRL);
  key(kb, KC_LCTRL, false);
  key(kb, KC_LSHIFT, false);
  EXPECT_EQ(gr_emulated_beeps(), beeps + 2);
  EXPECT_EQ(key(kb, KC_Q).text, u"q");
}

TEST_F(KeyboardModel, NumLockKeypad)
{
  Ev home = key(kb, KC_KP7);
  EXPECT_EQ(home.keysym, 0xFF95u);
  EXPECT_EQ(home.text, u"");
  key(kb, KC_KP7, false);
  tap(kb, KC_NUMLOCK);
  EXPECT_EQ(kb.leds, GR_LED_NUM);
  // With Num Lock on, a key flagged 0x04 takes its character and keysym from the entry's AltGr
  // fields, here "7" and 0xFFB7. Shift, below, brings back the plain keysym 0xFF95 and no text.
  Ev seven = key(kb, KC_KP7);
  EXPECT_EQ(seven.keysym, 0xFFB7u);
  EXPECT_EQ(seven.text, u"7");
  key(kb, KC_KP7, false);
  key(kb, KC_LSHIFT);
  Ev shifted = key(kb, KC_KP7);
  EXPECT_EQ(shifted.keysym, 0xFF95u);
  EXPECT_EQ(shifted.text, u"");
}

TEST_F(KeyboardModel, InitTakesLocksFromTheConsoleLights)
{
  TestKeyboard k;
  k.leds = GR_LED_CAPS | GR_LED_SCROLL;
  // The qualified call runs the base class's init alone, without virtual dispatch, so this
  // keyboard needs no layout file.
  k.GrKeyboard::init();
  EXPECT_EQ(k.modifiers(), GR_CAPS_LOCK | GR_SCROLL_LOCK);
  EXPECT_EQ(k.leds, GR_LED_CAPS | GR_LED_SCROLL);
  // The lights are written once even though their value does not change.
  EXPECT_EQ(k.ledWrites, 1);
}

TEST_F(KeyboardModel, KeysymForCharacterSearchesAllLayouts)
{
  EXPECT_EQ(kb.keysymForChar(u'a'), u'a');
  // The result is the keysym of the key, not of the character: "!" is Shift+1 and gives "1", "@"
  // is AltGr+Q and gives "q". A character found in no layout gives 0.
  EXPECT_EQ(kb.keysymForChar(u'!'), u'1');
  EXPECT_EQ(kb.keysymForChar(u'@'), u'q');
  EXPECT_EQ(kb.keysymForChar(u'z'), u'z');  // only the second layout has it
  EXPECT_EQ(kb.keysymForChar(u'%'), 0u);
}

TEST_F(KeyboardModel, SelectLayoutByName)
{
  EXPECT_TRUE(kb.selectLayout(u"two"));
  EXPECT_EQ(key(kb, KC_Q).text, u"z");
  EXPECT_FALSE(kb.selectLayout(u"three"));
}

TEST(KeyboardFile, MalformedFilesAreRejected)
{
  using namespace kbdfile;
  std::vector<uint8_t> good = serialise({fixture_layout(u"one")});
  const size_t rec = header_size;
  const size_t table = header_size + layout_size;  // the one dead-key table
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> spoil;
    bool loads;
  } cases[] = {
      {"sound file", [](std::vector<uint8_t>&) {}, true},
      {"1819 bytes", [](std::vector<uint8_t>& b) { b.resize(1819); }, false},
      {"1820 bytes, one layout, no dead keys",
       [&](std::vector<uint8_t>& b) {
         // The cut removes the dead-key table from the end, so the record's count must drop to 0
         // as well, or it would still claim a table that is gone.
         b.resize(1820);
         put32(&b[rec + dead_count_offset], 0);
       },
       true},
      {"zero layouts", [](std::vector<uint8_t>& b) { put16(&b[0], 0); }, true},
      {"layout count past the end", [](std::vector<uint8_t>& b) { put16(&b[0], 0xFFFF); }, false},
      {"128 dead-key tables", [&](std::vector<uint8_t>& b) { put32(&b[rec + dead_count_offset], 128); }, false},
      {"two tables, one present", [&](std::vector<uint8_t>& b) { put32(&b[rec + dead_count_offset], 2); }, false},
      {"table offset past the end", [&](std::vector<uint8_t>& b) { put32(&b[rec + dead_first_offset], 0xFFFFFFF0u); }, false},
      {"table offset at the last byte",
       [&](std::vector<uint8_t>& b) { put32(&b[rec + dead_first_offset], uint32_t(b.size() - 1)); },
       false},
      {"huge pair count", [&](std::vector<uint8_t>& b) { put32(&b[table + 8], 0x40000000u); }, false},
      {"table length past the end", [&](std::vector<uint8_t>& b) { put32(&b[table], 0x7FFFFFFFu); }, false},
      {"table length below its pairs", [&](std::vector<uint8_t>& b) { put32(&b[table], 12); }, false},
  };
  for (const Case& c : cases) {
    // Each case spoils its own copy of the sound file, so one change alone decides whether it
    // loads.
    std::vector<uint8_t> bytes = good;
    c.spoil(bytes);
    TestKeyboard kb;
    EXPECT_EQ(kb.load(bytes), c.loads) << c.what;
    if (!c.loads) {
      EXPECT_EQ(kb.currentRecord(), nullptr) << c.what << ": nothing is kept";
    }
  }
}

TEST(KeyboardFile, ZeroLayoutsDropEveryKey)
{
  std::vector<uint8_t> bytes = serialise({fixture_layout(u"one")});
  kbdfile::put16(&bytes[0], 0);
  TestKeyboard kb;
  ASSERT_TRUE(kb.load(bytes));
  GrEvent e;
  // A file with no layouts loads, but there is no record to translate with: the call returns 0 and
  // the event keeps no keysym.
  EXPECT_EQ(kb.translateKey(&e, KC_A), 0);
  EXPECT_EQ(e.keysym, 0u);
}

TEST(KeyboardFile, LoadsThroughTheLayoutHookAndFailsWithoutAFile)
{
  layout_bytes() = serialise({fixture_layout(u"one")});
  // The hook is a static member shared by all keyboards and must be set before init, which opens
  // the file through it.
  GrSmartKeyboard::open_layout_file = open_fixture_layouts;
  TestKeyboard kb;
  layout_missing() = true;
  EXPECT_FALSE(kb.init());
  layout_missing() = false;
  // A failed init can be tried again on the same object.
  EXPECT_TRUE(kb.init());
  EXPECT_NE(kb.currentRecord(), nullptr);
  EXPECT_TRUE(kb.shutdown());
  EXPECT_EQ(kb.currentRecord(), nullptr);
}

// ---- The layout file the build writes -------------------------------------------------

// Further Linux key numbers, named by their US legends.
const uint8_t KC_Y = 21, KC_Z = 44, KC_LBRACE = 26, KC_GRAVE = 41, KC_SEMI = 39, KC_2 = 3, KC_3 = 4;

// A file that cannot be opened yields an empty vector, which the size check in SetUp turns into a
// failure.
std::vector<uint8_t> built_file()
{
  std::ifstream in(QV_BUILT_KEYBOARD, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

class BuiltLayouts : public ::testing::Test {
 protected:
  void SetUp() override
  {
    gr_emulate_bell_and_halt();
    std::vector<uint8_t> bytes = built_file();
    // A fatal failure here makes googletest skip the test body, so the tests can read the header
    // without checking the size again.
    ASSERT_GT(bytes.size(), 1819u) << "the build writes data/keyboard.kbd";
    ASSERT_TRUE(kb.load(bytes));
  }
  // The text of one key in the named layout, with the given modifier keys held.
  std::u16string type(const char16_t* layout, std::vector<uint8_t> keys)
  {
    // Selecting a layout does not clear the locks, which lets a test set Caps Lock or Num Lock
    // before calling this.
    EXPECT_TRUE(kb.selectLayout(layout)) << "layout present";
    std::u16string out;
    // All keys go down before any comes up, so a modifier listed first is held for the ones after
    // it. A dead key adds no text of its own: {KC_GRAVE, KC_E} in "de" gives just the combined
    // letter.
    for (uint8_t k : keys) {
      Ev e = key(kb, k);
      out += e.text;
    }
    // Released last to first, so modifiers come up after the keys they acted on and nothing stays
    // held for the next case.
    for (auto it = keys.rbegin(); it != keys.rend(); ++it) key(kb, *it, false);
    return out;
  }
  TestKeyboard kb;
};

TEST_F(BuiltLayouts, HoldsTheSixLayoutsInOrder)
{
  std::vector<uint8_t> bytes = built_file();
  ASSERT_GE(kbdfile::get16(bytes.data()), 6);
  const char16_t* names[] = {u"us", u"de", u"fr", u"gb", u"es", u"it"};
  for (int i = 0; i < 6; ++i) {
    const uint8_t* rec = bytes.data() + kbdfile::header_size + i * kbdfile::layout_size;
    std::u16string name;
    // A name ends at a zero unit or after eight units, so a full-length name needs no terminator.
    for (int u = 0; u < 8 && kbdfile::get16(rec + 2 * u); ++u) name.push_back(char16_t(kbdfile::get16(rec + 2 * u)));
    EXPECT_EQ(name, names[i]);
  }
}

TEST_F(BuiltLayouts, TypesWhatEachLayoutPrints)
{
  struct Case {
    const char16_t* layout;
    std::vector<uint8_t> keys;
    std::u16string text;
  } cases[] = {
      {u"us", {KC_Y}, u"y"},
      {u"us", {KC_LSHIFT, KC_2}, u"@"},
      {u"de", {KC_Y}, u"z"},
      {u"de", {KC_Z}, u"y"},
      {u"de", {KC_LBRACE}, u"\u00FC"},
      {u"de", {KC_RALT, KC_Q}, u"@"},
      {u"de", {KC_GRAVE, KC_E}, u"\u00EA"},  // dead circumflex, then e
      {u"fr", {KC_Q}, u"a"},
      {u"fr", {KC_A}, u"q"},
      {u"fr", {KC_LBRACE, KC_E}, u"\u00EA"},  // dead circumflex, then e
      {u"fr", {KC_2}, u"\u00E9"},
      {u"gb", {KC_LSHIFT, KC_3}, u"\u00A3"},
      {u"gb", {KC_LSHIFT, KC_2}, u"\""},
      {u"es", {KC_SEMI}, u"\u00F1"},
      {u"es", {KC_APOS, KC_A}, u"\u00E1"},  // dead acute, then a
      {u"it", {KC_SEMI}, u"\u00F2"},
  };
  // The failure message shows the layout's name, narrowed from its two ASCII letters.
  for (const Case& c : cases) EXPECT_EQ(type(c.layout, c.keys), c.text) << std::string(c.layout, c.layout + 2);
}

TEST_F(BuiltLayouts, CapsAndKeypadFlagsComeFromTheKeymap)
{
  tap(kb, KC_CAPS);
  EXPECT_EQ(type(u"de", {KC_LBRACE}), u"\u00DC");  // umlaut letters follow Caps Lock
  EXPECT_EQ(type(u"de", {KC_1}), u"1");
  // Caps Lock is turned off again so that the keypad checks run with Num Lock alone.
  tap(kb, KC_CAPS);
  tap(kb, KC_NUMLOCK);
  EXPECT_EQ(type(u"us", {KC_KP7}), u"7");
  EXPECT_EQ(type(u"us", {KC_RALT}), u"");
  EXPECT_TRUE(kb.modifiers() & GR_NUM_LOCK);
}

}  // namespace
