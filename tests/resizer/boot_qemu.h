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

// Skips the test (fails it in CI) when qemu or the serial-line BIOS it boots with is
// missing.
#define REQUIRE_QEMU()                                                                                       \
    do {                                                                                                     \
        REQUIRE_TOOL("qemu-system-i386");                                                                    \
        REQUIRE_INSTALLED(access("/usr/share/qemu/sgabios.bin", R_OK) == 0, "sgabios.bin (qemu-system-x86)"); \
    } while (0)

// What the FAT templates print when they stop, and the system file's line.
constexpr const char* FatStops = "press any key\\|the system file\\|disk error\\|disk i/o error";

// Boots `img` as the machine's first disk (or, with `floppy`, its first floppy) and
// returns what the guest printed (sgabios puts the screen's text on the serial line,
// drawing each character at its place with cursor movements, which are dropped). The
// guest runs until it has printed a text that `stops` (a grep pattern, case not minded)
// matches, or about three minutes at most: an emulated guest on a loaded machine walks a
// long chain slowly, and a guest that ends earlier ends the wait at once.
inline std::string boot_in_qemu(const std::string& img, const std::string& dir, const std::string& stops = FatStops,
                                bool floppy = false)
{
    const std::string out = dir + "/serial.txt";
    const std::string script =
        "qemu-system-i386 -display none -no-reboot -m 16 -device sga -serial file:" + out +
        " -drive file=" + img + (floppy ? ",format=raw,if=floppy -boot a" : ",format=raw,if=ide") + " & q=$!; "
        "for i in $(seq 1 1800); do sed 's/\\x1b\\[[0-9;]*[A-Za-z]//g' " + out +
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

// Skips the test (fails it in CI) when a binutils tool the boot-code scripts need is
// missing.
#define REQUIRE_BINUTILS()                                \
    do {                                                  \
        for (const char* tool : {"as", "ld", "objcopy"}) \
            REQUIRE_TOOL(tool);                           \
    } while (0)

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

// A master boot record that plays a BIOS without extended reads: it moves itself to
// 0:6000, hooks int 13h so that AH 41h and 42h fail (CF set, AH 1) and passes every
// other call on, reads the boot sector of the volume at sector 63 to 0:7C00 through the
// BIOS's own handler and starts it with DL the drive.
inline std::vector<uint8_t> old_bios_record()
{
    std::vector<uint8_t> mbr = {
        0xFA,                               // 6000: cli
        0x31, 0xC0,                         //       xor ax, ax
        0x8E, 0xD0,                         //       mov ss, ax
        0xBC, 0x00, 0x7C,                   //       mov sp, 7C00
        0x8E, 0xD8,                         //       mov ds, ax
        0x8E, 0xC0,                         //       mov es, ax
        0xFB,                               //       sti
        0xFC,                               //       cld
        0xBE, 0x00, 0x7C,                   //       mov si, 7C00
        0xBF, 0x00, 0x60,                   //       mov di, 6000
        0xB9, 0x00, 0x01,                   //       mov cx, 256
        0xF3, 0xA5,                         //       rep movsw
        0xEA, 0x1E, 0x60, 0x00, 0x00,       //       jmp 0:601E
        0x66, 0xA1, 0x4C, 0x00,             // 601E: mov eax, [4C] (int 13h's vector)
        0x66, 0xA3, 0x66, 0x60,             //       mov [6066], eax
        0xC7, 0x06, 0x4C, 0x00, 0x50, 0x60, //       mov word [4C], 6050
        0x8C, 0x1E, 0x4E, 0x00,             //       mov [4E], ds
        0x66, 0x6A, 0x00,                   //       push dword 0 (the packet's sector, high half)
        0x66, 0x6A, 0x3F,                   //       push dword 63
        0x6A, 0x00,                         //       push 0 (segment)
        0x68, 0x00, 0x7C,                   //       push 7C00 (offset)
        0x6A, 0x01,                         //       push 1 (sectors)
        0x6A, 0x10,                         //       push 16 (packet size)
        0x89, 0xE6,                         //       mov si, sp
        0xB4, 0x42,                         //       mov ah, 42
        0x9C,                               //       pushf
        0xFF, 0x1E, 0x66, 0x60,             //       call far [6066]
        0x83, 0xC4, 0x10,                   //       add sp, 16
        0xEA, 0x00, 0x7C, 0x00, 0x00,       //       jmp 0:7C00
        0x80, 0xFC, 0x41,                   // 6050: cmp ah, 41
        0x74, 0x0A,                         //       je 605F
        0x80, 0xFC, 0x42,                   //       cmp ah, 42
        0x74, 0x05,                         //       je 605F
        0x2E, 0xFF, 0x2E, 0x66, 0x60,       //       jmp far [cs:6066]
        0xB4, 0x01,                         // 605F: mov ah, 1
        0xFB,                               //       sti
        0xF9,                               //       stc
        0xCA, 0x02, 0x00,                   //       retf 2 (the caller gets CF)
    };                                      // 6066: the BIOS's int 13h vector
    mbr.resize(512, 0);
    mbr[510] = 0x55;
    mbr[511] = 0xAA;
    return mbr;
}

} // namespace bootqemu
