#!/usr/bin/env python3
"""Draws the disk widgets' pictures, deterministically.

    gen_disk_widget_images.py --cpp OUT.cpp   C++ source with the pictures as embedded PNG data
    gen_disk_widget_images.py --png DIR       the pictures as PNG files (for review)

The partition list's six row icons and the drive list's icon (16 x 48: normal, shaded and
sunken states stacked), the partition blocks' background (60 x 116, enabled half above,
disabled half below), usage bar (9 x 30, halves likewise), marking strip (60 x 4), colour
strip mask (9 x 9) and frame (9 x 18), the error, cross and check marks, the drive view's
background (60 x 174 in three bands: normal, checked, disabled), its cross and check marks
and its two disk icons (32 x 96), and the follow box's hand cursor (23 x 31). The drawing
helpers and the PNG writer are those of the theme strips.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gen_skins as g  # noqa: E402
import gen_diskapp_images as d  # noqa: E402

YELLOW = (250, 220, 60)
BLUE = (110, 150, 240)
GREEN = (70, 190, 80)
GREY = (150, 150, 150)
RED = (200, 40, 36)
CHECK = (30, 140, 40)


def states3(picture):
    """Normal, shaded and sunken states of a 16 x 16 picture stacked (16 x 48)."""
    shaded = [[g.mix(p[:3], (255, 255, 255), 0.35) + (p[3],) for p in row] for row in picture]
    sunken = [[g.desaturate(p[:3], 0.9) + (p[3],) for p in row] for row in picture]
    return picture + shaded + sunken


def slab(colour, hidden=False, active=False, dashed=False):
    """A partition: a slab of its kind's colour on a disk body."""
    img = g.new(16, 16)
    g.rounded(img, 1, 4, 14, 9, 2, g.darken(colour, 0.45))
    for y in range(5, 12):
        c = g.mix(g.lighten(colour, 0.4), colour, (y - 5) / 6)
        for x in range(2, 14):
            if dashed and (x + y) % 3 == 0:
                continue
            g.put(img, x, y, c)
    if hidden:
        for y in range(5, 12):
            for x in range(2, 14):
                if (x + y) % 2 == 0:
                    g.put(img, x, y, (90, 90, 90), 150)
    if active:
        d.disc(img, 12.5, 3.5, 3, (230, 60, 40))
        d.disc(img, 12.5, 3.5, 1.4, (255, 190, 170))
    return img


def row_icons():
    """Primary, active primary, hidden primary, logical, hidden logical, free region."""
    return [states3(slab(YELLOW)), states3(slab(YELLOW, active=True)),
            states3(slab(YELLOW, hidden=True)), states3(slab(BLUE)),
            states3(slab(BLUE, hidden=True)), states3(slab(GREEN, dashed=True))]


def drive_small():
    img = g.new(16, 16)
    g.rounded(img, 1, 3, 14, 10, 2, (70, 76, 86))
    g.vgradient(img, 2, 4, 12, 8, (200, 204, 212), (130, 136, 148))
    g.fill(img, 3, 10, 4, 1, (40, 200, 60))
    g.fill(img, 9, 10, 4, 1, (70, 76, 86))
    return states3(img)


def half(w, h, top, bottom, edge):
    img = g.new(w, h)
    g.rounded(img, 0, 0, w, h, 3, (0, 0, 0))
    for y in range(h):
        c = g.mix(top, bottom, y / max(h - 1, 1))
        for x in range(w):
            if img[y][x][3]:
                border = x in (0, w - 1) or y in (0, h - 1)
                g.put(img, x, y, edge if border else c, img[y][x][3])
    return img


def block_background():
    on = half(60, 58, (255, 255, 255), (226, 232, 244), (96, 116, 150))
    off = half(60, 58, (238, 238, 238), (214, 214, 214), (150, 150, 150))
    return on + off


def usage_bar():
    on = half(9, 15, (214, 230, 255), (168, 200, 246), (110, 140, 200))
    off = half(9, 15, (226, 226, 226), (200, 200, 200), (160, 160, 160))
    return on + off


def marking_strip():
    img = g.new(60, 4)
    g.vgradient(img, 0, 0, 60, 4, (255, 170, 40), (210, 110, 10))
    return img


def strip_mask():
    img = g.new(9, 9)
    g.rounded(img, 0, 0, 9, 9, 2, (255, 255, 255))
    return img


def strip_frame():
    out = []
    for edge in ((60, 60, 60), (150, 150, 150)):
        img = g.new(9, 9)
        g.rounded(img, 0, 0, 9, 9, 2, edge)
        for y in range(1, 8):
            for x in range(1, 8):
                g.put(img, x, y, (0, 0, 0), 0)
        g.fill(img, 1, 1, 7, 1, (255, 255, 255), 110)
        out += img
    return out


def error_icon():
    img = g.new(12, 12)
    d.disc(img, 5.5, 5.5, 5.5, RED)
    d.line(img, 3.5, 3.5, 7.5, 7.5, 1.6, g.WHITE)
    d.line(img, 7.5, 3.5, 3.5, 7.5, 1.6, g.WHITE)
    return img


def cross_icon():
    img = g.new(14, 12)
    d.line(img, 2, 1.5, 11.5, 10, 2.6, RED)
    d.line(img, 11.5, 1.5, 2, 10, 2.6, RED)
    return img


def check_icon(w=13, h=13):
    img = g.new(w, h)
    d.line(img, 1.5, h * 0.55, w * 0.38, h - 2.5, 2.4, CHECK)
    d.line(img, w * 0.38, h - 2.5, w - 1.8, 1.8, 2.4, CHECK)
    return img


def drive_background():
    normal = half(60, 58, (252, 252, 250), (222, 226, 234), (110, 124, 150))
    checked = half(60, 58, (222, 236, 255), (176, 204, 246), (40, 90, 200))
    disabled = half(60, 58, (236, 236, 236), (212, 212, 212), (160, 160, 160))
    return normal + checked + disabled


def disk_icon(archive):
    img = g.new(32, 32)
    if archive:
        g.rounded(img, 4, 2, 24, 28, 3, (150, 104, 40))
        g.vgradient(img, 5, 3, 22, 26, (250, 210, 120), (210, 160, 70))
        for y in range(4, 28, 4):
            g.fill(img, 14, y, 4, 2, (90, 70, 40))
        g.fill(img, 13, 20, 6, 6, (90, 70, 40))
        g.fill(img, 14, 21, 4, 4, (240, 230, 200))
    else:
        g.rounded(img, 2, 7, 28, 18, 3, (50, 54, 62))
        g.vgradient(img, 3, 8, 26, 16, (214, 218, 226), (130, 136, 150))
        g.fill(img, 4, 19, 24, 1, (90, 96, 108))
        d.disc(img, 7, 21.5, 1.4, (40, 200, 60))
        for x in range(18, 27, 2):
            g.fill(img, x, 21, 1, 2, (70, 76, 86))
    return states3_32(img)


def states3_32(picture):
    shaded = [[g.mix(p[:3], (255, 255, 255), 0.35) + (p[3],) for p in row] for row in picture]
    sunken = [[g.desaturate(p[:3], 0.9) + (p[3],) for p in row] for row in picture]
    return picture + shaded + sunken


HAND = [
    "........##.............",
    ".......#..#............",
    ".......#..#............",
    ".......#..#............",
    ".......#..#............",
    ".......#..###..........",
    ".......#..#..##........",
    ".......#..#..#.##......",
    "....##.#..#..#..##.....",
    "...#..##.........#.....",
    "...#...#.........#.....",
    "....#............#.....",
    ".....#...........#.....",
    ".....#..........#......",
    "......#.........#......",
    "......#........#.......",
    ".......#.......#.......",
    ".......#########.......",
]


def hand_cursor():
    img = g.new(23, 31)
    rows = HAND
    # Fill inside the outline row by row, then the outline.
    for y, line in enumerate(rows):
        xs = [x for x, ch in enumerate(line) if ch == "#"]
        if len(xs) >= 2:
            for x in range(xs[0], xs[-1] + 1):
                g.put(img, x, y + 4, g.WHITE)
    for y, line in enumerate(rows):
        for x, ch in enumerate(line):
            if ch == "#":
                g.put(img, x, y + 4, (0, 0, 0))
    return img


def pictures():
    """(name, picture) in the order of the C++ table."""
    out = []
    for k, icon in enumerate(row_icons()):
        out.append(("partition_icon_%d" % k, icon))
    out += [("drive_list_icon", drive_small()), ("block_background", block_background()),
            ("usage_bar", usage_bar()), ("marking_strip", marking_strip()),
            ("strip_mask", strip_mask()), ("strip_frame", strip_frame()),
            ("error_mark", error_icon()), ("cross_mark", cross_icon()),
            ("check_mark", check_icon()), ("drive_background", drive_background()),
            ("drive_cross", cross_icon()), ("drive_check", check_icon(11, 10)),
            ("local_disk_icon", disk_icon(False)), ("archive_disk_icon", disk_icon(True)),
            ("hand_cursor", hand_cursor())]
    return out


def write_cpp(path):
    out = ["// Generated by tools/gen_disk_widget_images.py: the disk widgets' pictures as PNG data.",
           '#include "widgets/disk_widget_images.h"', "", "namespace {"]
    pics = pictures()
    for name, img in pics:
        data = g.png(img)
        out.append("const unsigned char %s[] = {" % name)
        for j in range(0, len(data), 16):
            out.append("    " + ", ".join("0x%02x" % b for b in data[j:j + 16]) + ",")
        out.append("};")
    out.append("}  // namespace")
    out.append("")
    out.append("const disk_widget_image disk_widget_images[DISK_IMAGE_COUNT] = {")
    for name, _ in pics:
        out.append("    {%s, sizeof(%s)}," % (name, name))
    out.append("};")
    with open(path, "w") as f:
        f.write("\n".join(out) + "\n")


def write_pngs(folder):
    for name, img in pictures():
        with open("%s/%s.png" % (folder, name), "wb") as f:
            f.write(g.png(img))


if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[1] not in ("--cpp", "--png"):
        sys.stderr.write(__doc__)
        sys.exit(2)
    (write_cpp if sys.argv[1] == "--cpp" else write_pngs)(sys.argv[2])
