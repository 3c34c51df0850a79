// Fuzz target of the settings reader: any bytes as the settings file, read through the
// store's own file hooks. Every entry read is taken by each typed reader, and the store
// must survive a round trip: what it writes reads back as the same sections, keys and
// values. Seeds: a settings file written by the store itself with the entries the
// program keeps (colours, speeds, the font, window places, answered questions) and
// values that need every kind of escape.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/fixture/fuzz.h"
#include "toolkit/FXSettings.h"

namespace {

std::string scratch;

void write_input(const std::string& path, const uint8_t* data, size_t size)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        std::abort();
    if (size && std::fwrite(data, 1, size, f) != size)
        std::abort();
    std::fclose(f);
}

// Every marked entry of `a` is in `b` with the same value, and `b` has no other.
bool same_entries(const FXSettings& a, const FXSettings& b)
{
    int entries = 0, found = 0;
    for (FXint s = a.first(); s < a.size(); s = a.next(s)) {
        const auto* dict = static_cast<const FXStringDict*>(a.data(s));
        for (FXint e = dict->first(); e < dict->size(); e = dict->next(e)) {
            if (!dict->mark(e))
                continue;
            ++entries;
            const FXStringDict* other = b.find(a.key(s));
            const FXWString* v = other ? other->find(dict->key(e)) : nullptr;
            if (!v || *v != dict->data(e)) {
                std::fprintf(stderr, "settings round trip: [%s] %s differs\n", a.key(s).utf8().c_str(),
                             dict->key(e).utf8().c_str());
                return false;
            }
        }
    }
    for (FXint s = b.first(); s < b.size(); s = b.next(s)) {
        const auto* dict = static_cast<const FXStringDict*>(b.data(s));
        for (FXint e = dict->first(); e < dict->size(); e = dict->next(e))
            found += dict->mark(e);
    }
    return found == entries;
}

void remove_scratch() { std::filesystem::remove_all(scratch); }

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Memory-backed when there is such a place: a file system on a disk flushes a file
    // that is truncated and rewritten, every input.
    std::string base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
    std::string tmpl = base + "/qv-settings-fuzz-XXXXXX";
    if (!::mkdtemp(tmpl.data()))
        std::abort();
    scratch = tmpl;
    std::atexit(remove_scratch);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string in = scratch + "/in.ini", out = scratch + "/out.ini";
    write_input(in, data, size);
    FXSettings store;
    if (!store.parseFile(FXWString::fromUtf8(in.c_str()), true))
        std::abort();
    for (FXint s = store.first(); s < store.size(); s = store.next(s)) {
        const FXWString& section = store.key(s);
        const auto* dict = static_cast<const FXStringDict*>(store.data(s));
        for (FXint e = dict->first(); e < dict->size(); e = dict->next(e)) {
            const FXWString& key = dict->key(e);
            (void)store.readIntEntry(section, key, 1);
            (void)store.readUnsignedEntry(section, key, 1);
            (void)store.readRealEntry(section, key, 1.0);
            (void)store.readColorEntry(section, key, 1);
            (void)store.readBoolEntry(section, key, true);
        }
    }
    bool opened = false;
    if (!store.unparseFile(FXWString::fromUtf8(out.c_str()), &opened))
        std::abort();
    FXSettings again;
    if (opened && !again.parseFile(FXWString::fromUtf8(out.c_str()), true))
        std::abort();
    if (!same_entries(store, again))
        std::abort();
    return 0;
}

void fuzz::make_seeds(const std::string& dir, const std::string&)
{
    FXSettings s;
    const FXWString settings(u"SETTINGS");
    s.writeIntEntry(settings, u"COLOR_PRIMARY", FXint(0xff00ffff));
    s.writeIntEntry(settings, u"COLOR_LOGICAL", FXint(0xffffaaaa));
    s.writeIntEntry(settings, u"COLOR_UNALLOC", FXint(0xff00ff00));
    s.writeStringEntry(settings, u"normalfont", u"[quorcode] 90 700 1 0 0 0");
    s.writeUnsignedEntry(settings, u"typingspeed", 1000);
    s.writeUnsignedEntry(settings, u"blinkspeed", 500);
    s.writeIntEntry(settings, u"wheellines", -3);
    s.writeColorEntry(settings, u"basecolor", 0xffd8e9ec);
    s.writeColorEntry(settings, u"forecolor", 0xff000000);
    s.writeRealEntry(settings, u"gamma", 1.25);
    s.writeBoolEntry(settings, u"smooth", true);
    for (const char16_t* window : {u"Main Window", u"Log"}) {
        s.writeIntEntry(window, u"X", 40);
        s.writeIntEntry(window, u"Y", -12);
        s.writeIntEntry(window, u"Width", 640);
        s.writeIntEntry(window, u"Height", 480);
        s.writeIntEntry(window, u"Shown", 1);
    }
    s.writeIntEntry(u"DontShow", u"ConfirmExit", 1);
    const char16_t odd[] = {u'a', u' ', u'"', u'\\', 7, 13, 0x1f, 0x7f, 0xe9, 0x20ac, 0xd800, 0};
    s.writeStringEntry(u"Texts", u"escapes", odd);
    s.writeStringEntry(u"Texts", u"path/with:colon\\and spaces", u"C:\\Program Files\\x");
    s.writeStringEntry(u"Texts", u"empty", u"");
    if (!s.unparseFile(FXWString::fromUtf8((dir + "/settings.ini").c_str())))
        fuzz::run_or_fail("false # the settings seed could not be written");
}
