// Helpers of the boot-code tests: booting a disk image in qemu (whether qemu and sgabios
// are there, the boot itself with the guest's screen text read from the serial line), a
// small real-mode system file of our own that a boot loader can start, and the check
// that a committed boot-code array is what its script assembles today.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <regex>
#include <string>
#include <unistd.h>
#include <vector>

#include "tests/fixture/image.h"

namespace bootqemu {

inline bool qemu_missing()
{
    return !fixture::tool_available("qemu-system-i386") || access("/usr/share/qemu/sgabios.bin", R_OK) != 0;
}

// What the FAT templates print when they stop, and the system file's line.
constexpr const char* FatStops = "press any key\\|the system file\\|disk error\\|disk i/o error";

// Boots `img` as the machine's first disk (or, with `floppy`, its first floppy) and
// returns what the guest printed (sgabios puts the screen's text on the serial line,
// drawing each character at its place with cursor movements, which are dropped). The
// guest runs until it has printed a text that `stops` (a grep pattern, case not minded)
// matches, or 60 seconds at most.
inline std::string boot_in_qemu(const std::string& img, const std::string& dir, const std::string& stops = FatStops,
                                bool floppy = false)
{
    const std::string out = dir + "/serial.txt";
    const std::string script =
        "qemu-system-i386 -display none -no-reboot -m 16 -device sga -serial file:" + out +
        " -drive file=" + img + (floppy ? ",format=raw,if=floppy -boot a" : ",format=raw,if=ide") + " & q=$!; "
        "for i in $(seq 1 600); do sed 's/\\x1b\\[[0-9;]*[A-Za-z]//g' " + out +
        " 2>/dev/null | grep -qi " + fixture::sh_quote(stops) +
        " && break; "
        "kill -0 $q 2>/dev/null || break; sleep 0.1; done; sleep 0.2; kill $q 2>/dev/null; wait $q 2>/dev/null; true";
    fixture::run("bash -c " + fixture::sh_quote(script) + " >/dev/null 2>&1");
    return std::regex_replace(fixture::read_text(out), std::regex("\x1b\\[[0-9;]*[A-Za-z]"), "");
}

// The line the system file prints.
constexpr const char* SystemFileLine = "Hello from the system file";

// A system file of our own: real-mode code at byte `entry` that prints the
// NUL-terminated line at byte `textAt` of the file through the BIOS and halts. It finds
// the line relative to itself (its segment moved on when the line lies 64 KiB or more
// beyond), so it runs wherever it is loaded.
inline std::vector<uint8_t> system_file(uint16_t entry, uint32_t textAt, size_t size)
{
    const uint32_t fromHere = textAt - entry - 5;
    const uint16_t paragraphs = static_cast<uint16_t>(fromHere >> 4);
    std::vector<uint8_t> file = {
        0x0E, 0x1F, // push cs; pop ds
        0xE8, 0x00, 0x00, // call next
        0x5E, // next: pop si
        0x81, 0xC6, static_cast<uint8_t>(fromHere & 15), 0x00, // add si, (line - next) mod 16
        0x8C, 0xD8, // mov ax, ds
        0x05, static_cast<uint8_t>(paragraphs), static_cast<uint8_t>(paragraphs >> 8), // add ax, (line - next) / 16
        0x8E, 0xD8, // mov ds, ax
        0xAC, // print: lodsb
        0x84, 0xC0, // test al, al
        0x74, 0x09, // jz halt
        0xB4, 0x0E, // mov ah, 0x0E
        0xBB, 0x07, 0x00, // mov bx, 7
        0xCD, 0x10, // int 0x10
        0xEB, 0xF2, // jmp print
        0xFA, 0xF4, 0xEB, 0xFD, // halt: cli; hlt; jmp halt + 1
    };
    file.insert(file.begin(), entry, 0x90);
    file.resize(size, 0x90);
    const std::string line = std::string("\r\n") + SystemFileLine + "\r\n";
    std::copy(line.begin(), line.end(), file.begin() + textAt);
    file[textAt + line.size()] = 0;
    return file;
}

// The binutils tool the boot-code scripts need that is missing, or null.
inline const char* binutils_missing()
{
    for (const char* tool : {"as", "ld", "objcopy"})
        if (!fixture::tool_available(tool))
            return tool;
    return nullptr;
}

// Runs the script `script` of the source tree's resizer/ and expects its output to be
// the committed file `inc` beside it.
inline void expect_generated(const std::string& script, const std::string& inc)
{
    // ctest names the test's source directory; a binary run by hand knows where it was
    // built from.
    const char* tests = std::getenv("QV_TEST_SOURCE_DIR");
    const std::string resizer = std::string(tests ? tests : QV_TEST_SOURCE_TREE) + "/../../resizer/";
    fixture::temp_dir dir;
    const std::string made = dir.file("code.inc");
    ASSERT_TRUE(fixture::run("sh " + resizer + script + " > " + made).ok());
    EXPECT_EQ(fixture::read_text(resizer + inc), fixture::read_text(made));
}

} // namespace bootqemu
