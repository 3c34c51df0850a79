// A loop device over an image file for the length of a test: attached with losetup,
// detached when the object goes. Only root can have one, and only where a loop device is
// free; `why_not` then says why there is none.
#pragma once

#include <unistd.h>

#include <string>

#include "tests/fixture/image.h"

struct attached_loop {
    attached_loop(const std::string& image, const std::string& options)
    {
        if (geteuid() != 0) {
            why_not = "loop devices cannot be set up here: the test does not run as root";
            return;
        }
        auto r = fixture::run("losetup -f --show " + options + " " + fixture::sh_quote(image) + " 2>/dev/null");
        if (!r.ok() || r.out.empty()) {
            why_not = "losetup could not attach an image (no free loop device here)";
            return;
        }
        device = r.out.substr(0, r.out.find('\n'));
    }
    ~attached_loop()
    {
        if (!device.empty())
            fixture::run("losetup -d " + fixture::sh_quote(device));
    }
    attached_loop(const attached_loop&) = delete;
    attached_loop& operator=(const attached_loop&) = delete;

    std::string device; // "/dev/loopN", or "" when none
    std::string why_not;
};
