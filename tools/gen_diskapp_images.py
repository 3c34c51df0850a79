#!/usr/bin/env python3
"""Draws the disk application's pictures, deterministically.

    gen_diskapp_images.py --cpp OUT.cpp   C++ source with the pictures as embedded PNG data
    gen_diskapp_images.py --png DIR       the pictures as PNG files (for review)

The volume-lock dialog's four button pictures, each 24 pixels wide and 72 high, RGBA:
three 24 x 24 states stacked (normal, shaded, sunken) of a sign that says what the
button does with the volume in use (close the programs, try again, go on another way,
give up). The status window's animation strip:
14 frames of 32 x 32 side by side (448 x 32), a disk whose head sweeps across its
platter. The drawing helpers and the PNG writer are those of the theme strips.
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gen_skins as g  # noqa: E402

W, H = 24, 72
STEEL = ((214, 220, 228), (120, 130, 146))
BODY = ((250, 204, 72), (196, 136, 20))
EDGE = (92, 64, 12)
RED = (208, 48, 40)
GREEN = (40, 150, 56)
BLUE = (36, 96, 200)
GREY = (110, 110, 110)


def disc(img, cx, cy, r, c, a=255):
    """A filled circle, its rim blended by coverage."""
    for y in range(int(cy - r - 1), int(cy + r + 2)):
        for x in range(int(cx - r - 1), int(cx + r + 2)):
            d = math.hypot(x - cx, y - cy)
            cov = max(0.0, min(1.0, r + 0.5 - d))
            if cov > 0:
                g.put(img, x, y, c, int(round(a * cov)))


def ring(img, cx, cy, r, width, c, start=0.0, end=360.0):
    """An arc of a ring from `start` to `end` degrees (0 = right, counter-clockwise)."""
    for y in range(int(cy - r - 2), int(cy + r + 3)):
        for x in range(int(cx - r - 2), int(cx + r + 3)):
            d = math.hypot(x - cx, y - cy)
            cov = max(0.0, min(1.0, width / 2 + 0.5 - abs(d - r)))
            if cov <= 0:
                continue
            ang = math.degrees(math.atan2(cy - y, x - cx)) % 360
            if start <= ang <= end:
                g.put(img, x, y, c, int(round(255 * cov)))


def line(img, x0, y0, x1, y1, width, c):
    n = int(max(abs(x1 - x0), abs(y1 - y0)) * 2) + 1
    for i in range(n + 1):
        t = i / n
        disc(img, x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, width / 2, c)


def window_sign(img, y0):
    """A program window struck out: close the programs that use the volume."""
    g.fill(img, 2, y0 + 4, 20, 16, g.WHITE)
    g.vgradient(img, 2, y0 + 4, 20, 4, g.TITLE_ACTIVE[0], g.TITLE_ACTIVE[1])
    g.outline(img, 2, y0 + 4, 20, 16, g.darken(g.FRAME_ACTIVE, 0.3))
    for y in (11, 14, 17):
        g.fill(img, 5, y0 + y, 14, 1, GREY)
    line(img, 6, y0 + 9, 18, y0 + 21, 3, RED)
    line(img, 18, y0 + 9, 6, y0 + 21, 3, RED)


def retry_sign(img, y0):
    """A circular arrow: try again."""
    ring(img, 12, y0 + 13, 8, 3, GREEN, 40, 340)
    # The arrow head at the arc's start, pointing along it.
    for i in range(6):
        g.fill(img, 16 + i // 2 - 3 + i, y0 + 2 + i, max(1, 6 - i), 1, GREEN)
    line(img, 20, y0 + 3, 20, y0 + 10, 2.5, GREEN)
    line(img, 13, y0 + 9, 20, y0 + 9, 2.5, GREEN)


def onward_sign(img, y0):
    """An arrow past a clock: go on another way (later or without the lock)."""
    disc(img, 9, y0 + 12, 8, g.WHITE)
    ring(img, 9, y0 + 12, 8, 2, BLUE)
    line(img, 9, y0 + 12, 9, y0 + 7, 1.6, g.DARK)
    line(img, 9, y0 + 12, 13, y0 + 14, 1.6, g.DARK)
    line(img, 13, y0 + 20, 21, y0 + 20, 2.5, BLUE)
    line(img, 18, y0 + 17, 21, y0 + 20, 2.2, BLUE)
    line(img, 18, y0 + 23, 21, y0 + 20, 2.2, BLUE)


def cancel_sign(img, y0):
    """A barred circle: leave the volume alone and give up."""
    ring(img, 12, y0 + 12, 8, 3, RED)
    line(img, 6.5, y0 + 17.5, 17.5, y0 + 6.5, 3, RED)


def icon(sign):
    """The three states the toolkit's state icons stack: normal, shaded, sunken."""
    normal = g.new(W, 24)
    sign(normal, 0)
    shaded = [[(p[0], p[1], p[2], p[3]) for p in row] for row in normal]
    for row in shaded:
        for x, p in enumerate(row):
            c = g.desaturate(p[:3], 0.8)
            row[x] = g.mix(c, g.WHITE, 0.3) + (p[3],)
    sunken = g.new(W, 24)
    sign(sunken, 1)
    sunken = [[(0, 0, 0, 0)] + row[:-1] for row in sunken]
    return normal + shaded + sunken


def icons():
    """The pictures in the order of the dialog's embedded images 1 to 4."""
    return [icon(window_sign), icon(retry_sign), icon(onward_sign), icon(cancel_sign)]


FRAMES = 14
PLATTER = ((232, 236, 242), (150, 160, 176))


def disk_frame(k):
    """One 32 x 32 frame: a drive case, its platter and the head at step k."""
    img = g.new(32, 32)
    g.rounded(img, 1, 1, 30, 30, 4, (0, 0, 0))
    for y in range(1, 31):
        for x in range(1, 31):
            p = img[y][x]
            if p[3]:
                c = g.mix((120, 126, 136), (70, 76, 86), y / 30)
                edge = x in (1, 30) or y in (1, 30)
                g.put(img, x, y, (40, 44, 52) if edge else c, p[3])
    for r in range(12, 0, -1):
        disc(img, 15.5, 15.5, r, g.mix(PLATTER[1], PLATTER[0], r / 12))
    ring(img, 15.5, 15.5, 12, 1, (96, 104, 118))
    disc(img, 15.5, 15.5, 2.5, (90, 96, 108))
    # The platter turns (a reflection moves round it) while the arm swings the head
    # between the outer and the inner tracks and back.
    spin = math.radians(90 - 360 * k / FRAMES)
    for d in range(4, 11):
        disc(img, 15.5 + d * math.cos(spin), 15.5 - d * math.sin(spin), 1.2, g.WHITE, 200)
    t = k / (FRAMES - 1)
    a = math.radians(150 - 36 * math.sin(math.pi * t))
    hx, hy = 27 + 16 * math.cos(a), 27 - 16 * math.sin(a)
    line(img, 27, 27, hx, hy, 3, (60, 64, 74))
    line(img, 27, 27, hx, hy, 1.2, (200, 204, 210))
    disc(img, 27, 27, 3, (50, 54, 62))
    disc(img, hx, hy, 1.8, RED)
    return img


def animation_strip():
    frames = [disk_frame(k) for k in range(FRAMES)]
    return [sum((f[y] for f in frames), []) for y in range(32)]


def write_cpp(path):
    out = ["// Generated by tools/gen_diskapp_images.py: the disk application's pictures as PNG data.",
           '#include "diskapp/diskapp_images.h"', "", "namespace {"]
    pics = icons()
    for k, img in enumerate(pics):
        data = g.png(img)
        out.append("const unsigned char lock_icon_%d[] = {" % (k + 1))
        for j in range(0, len(data), 16):
            out.append("    " + ", ".join("0x%02x" % b for b in data[j:j + 16]) + ",")
        out.append("};")
    out.append("}  // namespace")
    out.append("")
    out.append("const diskapp_image lock_icons[LOCK_ICON_COUNT] = {")
    for k in range(len(pics)):
        out.append("    {lock_icon_%d, sizeof(lock_icon_%d)}," % (k + 1, k + 1))
    out.append("};")
    data = g.png(animation_strip())
    out.append("")
    out.append("namespace {")
    out.append("const unsigned char status_strip[] = {")
    for j in range(0, len(data), 16):
        out.append("    " + ", ".join("0x%02x" % b for b in data[j:j + 16]) + ",")
    out.append("};")
    out.append("}  // namespace")
    out.append("")
    out.append("const diskapp_image status_animation = {status_strip, sizeof(status_strip)};")
    with open(path, "w") as f:
        f.write("\n".join(out) + "\n")


def write_pngs(folder):
    for k, img in enumerate(icons()):
        with open("%s/lock_icon_%d.png" % (folder, k + 1), "wb") as f:
            f.write(g.png(img))
    with open("%s/status_animation.png" % folder, "wb") as f:
        f.write(g.png(animation_strip()))


if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[1] not in ("--cpp", "--png"):
        sys.stderr.write(__doc__)
        sys.exit(2)
    (write_cpp if sys.argv[1] == "--cpp" else write_pngs)(sys.argv[2])
