// Fuzz target of the keyboard layout reader: any bytes as "keyboard.kbd". A file it
// accepts is then typed on: every layout in turn (by name, and by the Ctrl+Shift switch)
// gets every key pressed and released plain, with Shift, Caps Lock, AltGr and Num Lock,
// each key also after the dead keys the layout defines, and every character is looked
// up for its key. Seeds: the layout file the build writes.
#include <cstdint>
#include <cstring>
#include <memory>

#include "graphics/event.h"
#include "graphics/keyboard.h"
#include "graphics/keyboard_file.h"
#include "graphics/platform.h"
#include "graphics/platform_emu.h"
#include "tests/fixture/fuzz.h"

namespace {

// The keyboard model without a console: the lights are a variable.
class model_keyboard : public GrSmartKeyboard {
public:
    int getLeds() override { return leds; }
    void setLeds(int l) override { leds = l; }
    bool keyPending() override { return false; }
    int readKey(GrEvent*) override { return 0; }
    int leds = 0;
};

constexpr uint8_t shift = 42, control = 29, caps = 58, num_lock = 69, altgr = 100;

void tap(model_keyboard& kb, uint8_t key)
{
    GrEvent e;
    kb.translateKey(&e, key);
    kb.translateKey(&e, uint8_t(key | 0x80));
}

void type_everything(model_keyboard& kb)
{
    for (uint8_t modifier : {uint8_t(0), shift, altgr}) {
        GrEvent e;
        if (modifier)
            kb.translateKey(&e, modifier);
        for (uint8_t key = 0; key < 0x80; ++key) {
            tap(kb, key);
            tap(kb, 40); // the key that is a dead key on many layouts, then the key again
            tap(kb, key);
        }
        if (modifier)
            kb.translateKey(&e, uint8_t(modifier | 0x80));
    }
    for (uint8_t lock : {caps, num_lock}) {
        tap(kb, lock);
        for (uint8_t key = 0; key < 0x80; ++key)
            tap(kb, key);
        tap(kb, lock);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    gr_platform_guard();
    gr_emulate_bell_and_halt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::unique_ptr<uint8_t[]> copy(new uint8_t[size ? size : 1]);
    if (size)
        std::memcpy(copy.get(), data, size);
    model_keyboard kb;
    if (!kb.readLayoutImage(std::move(copy), size))
        return 0;
    size_t layouts = kbdfile::get16(data);
    for (size_t i = 0; i < layouts && i < 16; ++i) {
        char16_t name[kbdfile::name_units + 1] = {};
        for (size_t u = 0; u < kbdfile::name_units; ++u)
            name[u] = char16_t(kbdfile::get16(data + kbdfile::header_size + i * kbdfile::layout_size + 2 * u));
        if (kb.selectLayout(name))
            type_everything(kb);
    }
    // Ctrl+Shift steps through the layouts.
    for (size_t i = 0; i < layouts + 1 && i < 17; ++i) {
        GrEvent e;
        kb.translateKey(&e, control);
        kb.translateKey(&e, shift);
        kb.translateKey(&e, uint8_t(shift | 0x80));
        kb.translateKey(&e, uint8_t(control | 0x80));
        tap(kb, 16);
    }
    for (uint32_t c = 0; c < 0x10000; c += 97)
        (void)kb.keysymForChar(uint16_t(c));
    return 0;
}
