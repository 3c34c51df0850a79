// The whole program, headless, for the wizard's tests: the recover executable runs on the
// emulated platform (memory framebuffer, a FIFO as the console keyboard) with image files
// as its disks and a script of waits and button presses; every wait is on the wizard's
// state (page, Next, the modal window), never on time. The halt is recorded, never run.
// Screenshots are compared with the reference pictures in screens/.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/fixture/image.h"
#include "toolkit/FXStream.h"
#include "toolkit/fxpng.h"

namespace wizard_test {

using namespace fixture;

struct wizard_run {
    run_result result;
    std::string state; // every state the wizard went through, one a line
    std::string halts; // one line per recorded halt
};

class WizardRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        kbd = dir.file("kbd");
        ASSERT_EQ(::mkfifo(kbd.c_str(), 0600), 0);
        // Held open read-write, the keyboard never blocks the program's open nor ends.
        feed = ::open(kbd.c_str(), O_RDWR);
        ASSERT_GE(feed, 0);
    }
    void TearDown() override { ::close(feed); }

    // `env` is more NAME=value words for the program's environment; a name given there
    // again wins.
    wizard_run start(const std::string& disks, const std::string& script, const std::string& env = "")
    {
        std::string script_path = dir.file("script");
        write_text_file(script_path, script);
        std::string state = dir.file("state"), halt = dir.file("halt");
        ::unlink(state.c_str());
        ::unlink(halt.c_str());
        wizard_run r;
        r.result = run("cd " + sh_quote(dir.path()) +
                       " && env -i LC_ALL=C.UTF-8 PATH=/usr/bin:/bin QV_GR_PLATFORM=emulated QV_NO_DEVICE_SCAN=1"
                       " QV_KBD_INPUT=" + sh_quote(kbd) + disks_setting(disks, env) +
                       " QV_SCRIPT=" + sh_quote(script_path) + " QV_STATE_LOG=" + sh_quote(state) +
                       " QV_HALT_RECORD=" + sh_quote(halt) + " QV_SCRIPT_TIMEOUT=60 " + env + " " +
                       sh_quote(QV_RECOVER_BINARY) + " 2>&1");
        std::ifstream s(state), h(halt);
        std::stringstream ss, hs;
        ss << s.rdbuf();
        hs << h.rdbuf();
        r.state = ss.str();
        r.halts = hs.str();
        return r;
    }
    // The disks as a direct list; none at all over a fake machine root (QV_SYSROOT), whose
    // own /sys the program then scans.
    static std::string disks_setting(const std::string& disks, const std::string& env)
    {
        if (disks.empty() && env.find("QV_SYSROOT=") != std::string::npos)
            return "";
        return " QV_DISKS=" + sh_quote(disks);
    }
    std::string sha(const std::string& path) { return run("sha256sum < " + sh_quote(path)).out; }
    // The pages the wizard showed, in order, each once per visit.
    static std::string pages(const std::string& state)
    {
        std::istringstream in(state);
        std::string line, out, last;
        while (std::getline(in, line)) {
            std::istringstream w(line);
            std::string word, page;
            w >> word >> page;
            if (word != "page")
                continue;
            if (page != last && page != "-1")
                out += (out.empty() ? "" : " ") + page;
            last = page;
        }
        return out;
    }

    temp_dir dir;
    std::string kbd;
    int feed = -1;
};

// Fills sectors [first, first + count) of an image with a byte no file system begins
// with. The search skips the holes of a sparse image at once; over data it reads every
// candidate, a bounded batch a turn of the event loop, so a script's keys between its
// finds land while it still runs, whatever the machine's speed.
inline void fill_with_data(const std::string& img, uint64_t first, uint64_t count)
{
    run_result r = run("head -c " + std::to_string(count * 512) + " /dev/zero | tr '\\0' '\\245' | dd of=" +
                       sh_quote(img) + " bs=512 seek=" + std::to_string(first) +
                       " conv=notrunc iflag=fullblock status=none 2>&1");
    ASSERT_EQ(r.status, 0) << r.out;
}

// Leaves the welcome page, keeps automatic mode, waits for the search to end and goes
// on to the commit; the finish dialog is closed and any restart question answered No.
inline const std::string to_results = R"(wait page 0
press next
wait page 2
press next
wait page 3
wait next on
press next
wait page 4
)";
inline const std::string from_results = R"(press next
wait page 5
press next
wait modal FXQFinishDialog
press button 1
)";
inline const std::string automatic_restore = to_results + from_results;

// A binary PPM (P6) as opaque colours, row by row.
inline bool read_ppm(const std::string& path, std::vector<FXColor>& px, FXint& w, FXint& h)
{
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int max = 0;
    if (!(in >> magic >> w >> h >> max) || magic != "P6" || max != 255)
        return false;
    in.get();
    std::vector<unsigned char> rgb(size_t(w) * h * 3);
    if (!in.read(reinterpret_cast<char*>(rgb.data()), std::streamsize(rgb.size())))
        return false;
    px.resize(size_t(w) * h);
    for (size_t i = 0; i < px.size(); ++i)
        px[i] = FXRGB(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]);
    return true;
}

inline bool png_file(const std::string& path, std::vector<FXColor>& px, FXint& w, FXint& h, bool save)
{
    if (save) {
        FXMemoryStream ms;
        ms.open(FXStreamSave);
        if (!fxsavePNG(ms, px.data(), w, h))
            return false;
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(ms.data()), std::streamsize(ms.size()));
        return bool(out);
    }
    std::ifstream in(path, std::ios::binary);
    std::vector<FXuchar> bytes((std::istreambuf_iterator<char>(in)), {});
    if (bytes.empty())
        return false;
    FXMemoryStream ms;
    ms.open(FXStreamLoad, bytes.data(), bytes.size());
    FXColor* data = nullptr;
    if (!fxloadPNG(ms, data, w, h))
        return false;
    px.assign(data, data + size_t(w) * h);
    fxfree(data);
    return true;
}

// Compares a screenshot the program took with the reference screens/<name>; the shot is
// saved as <name> in the build directory, and QV_GALLERY_UPDATE=1 makes it the reference.
inline void expect_screen(const std::string& shot, const std::string& name)
{
    std::vector<FXColor> px;
    FXint w = 0, h = 0;
    ASSERT_TRUE(read_ppm(shot, px, w, h));
    ASSERT_TRUE(png_file(name, px, w, h, true));
    const char* src = std::getenv("QV_TEST_SOURCE_DIR");
    std::string ref = std::string(src ? src : QV_TEST_SOURCE_TREE) + "/screens/" + name;
    const char* update = std::getenv("QV_GALLERY_UPDATE");
    if (update && std::string(update) == "1") {
        ASSERT_TRUE(png_file(ref, px, w, h, true));
        return;
    }
    std::vector<FXColor> want;
    FXint rw = 0, rh = 0;
    ASSERT_TRUE(png_file(ref, want, rw, rh, false)) << "no reference " << ref << " (QV_GALLERY_UPDATE=1 makes it)";
    ASSERT_EQ(rw, w);
    ASSERT_EQ(rh, h);
    size_t differ = 0;
    for (size_t i = 0; i < px.size(); ++i)
        differ += (px[i] & 0xffffffu) != (want[i] & 0xffffffu);
    EXPECT_EQ(differ, 0u) << "compare " << name << " in the build directory with " << ref;
}

// The state lines of one page visit: those from the n-th time (from 1) the page is shown
// up to the next page.
inline std::string visit(const std::string& state, int page, int n)
{
    std::istringstream in(state);
    std::string line, out;
    const std::string prefix = "page " + std::to_string(page) + " ";
    bool inside = false, was = false;
    for (int seen = 0; std::getline(in, line);) {
        const bool here = line.rfind(prefix, 0) == 0;
        if (here && !was)
            ++seen;
        inside = here && seen == n;
        if (inside)
            out += line + "\n";
        was = here;
    }
    return out;
}

// The rows of the last state line that lists any, one "disk/start/state" a word.
inline std::vector<std::string> last_rows(const std::string& state)
{
    std::vector<std::string> rows;
    std::istringstream in(state);
    for (std::string line; std::getline(in, line);) {
        const size_t at = line.find(" rows "), end = line.find(" modal ");
        if (at == std::string::npos || end == std::string::npos || end <= at + 6)
            continue;
        std::istringstream words(line.substr(at + 6, end - at - 6));
        rows.clear();
        for (std::string w; words >> w;)
            rows.push_back(w);
    }
    return rows;
}

} // namespace wizard_test
