#!/usr/bin/env python3
"""Draws the widget library's pictures from the theme's palette, deterministically.

    gen_widget_images.py --cpp OUT.cpp   C++ source with the built-in pictures as PNG data
                                         (message-box icons, password picture, progress strip)
    gen_widget_images.py --png DIR       the pictures loaded by name (splash.png, banner.png,
                                         quorvane.png, congratulation.png) and, for review,
                                         the built-in ones

Shapes are drawn by coverage: each pixel is sampled on a 4 x 4 grid against the shape's
inside test, so edges are smooth at every screen depth. The palette, the PNG writer and the
logo come from gen_skins.py, so the pictures match the theme's strips.
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gen_skins as sk  # noqa: E402

WHITE = sk.WHITE
BASE = sk.BASE
BLUE = sk.FRAME_ACTIVE
LIGHT_BLUE = sk.TITLE_ACTIVE[0]
GREEN = sk.ACCENT
RED = (200, 40, 30)
YELLOW = (250, 200, 40)
INK = (40, 40, 48)
SS = 4  # samples per pixel side


# ---- coverage drawing -------------------------------------------------------------------
def cover(img, inside, colour, box=None, shade=None):
    """Paints colour (or shade(x, y)) over img where inside(x, y) holds, by coverage."""
    h, w = len(img), len(img[0])
    x0, y0, x1, y1 = box if box else (0, 0, w, h)
    for y in range(max(0, y0), min(h, y1)):
        for x in range(max(0, x0), min(w, x1)):
            n = 0
            for sy in range(SS):
                for sx in range(SS):
                    if inside(x + (sx + 0.5) / SS, y + (sy + 0.5) / SS):
                        n += 1
            if n:
                c = shade(x + 0.5, y + 0.5) if shade else colour
                sk.put(img, x, y, c, int(round(255 * n / (SS * SS))))


def disc(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def capsule(ax, ay, bx, by, r):
    """A thick line with round ends."""
    def inside(x, y):
        dx, dy = bx - ax, by - ay
        t = ((x - ax) * dx + (y - ay) * dy) / float(dx * dx + dy * dy or 1)
        t = max(0.0, min(1.0, t))
        px, py = ax + t * dx, ay + t * dy
        return (x - px) ** 2 + (y - py) ** 2 <= r * r
    return inside


def arc(cx, cy, r, width, a0, a1):
    """A ring sector from angle a0 to a1 (degrees, clockwise from 12 o'clock)."""
    def inside(x, y):
        d = math.hypot(x - cx, y - cy)
        if abs(d - r) > width / 2.0:
            return False
        a = math.degrees(math.atan2(x - cx, cy - y)) % 360
        return a0 <= a <= a1
    return inside


def polygon(points):
    def inside(x, y):
        c = False
        j = len(points) - 1
        for i in range(len(points)):
            xi, yi = points[i]
            xj, yj = points[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                c = not c
            j = i
        return c
    return inside


def rounded_rect(x0, y0, w, h, r):
    def inside(x, y):
        if not (x0 <= x <= x0 + w and y0 <= y <= y0 + h):
            return False
        cx = min(max(x, x0 + r), x0 + w - r)
        cy = min(max(y, y0 + r), y0 + h - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return inside


def union(*shapes):
    return lambda x, y: any(s(x, y) for s in shapes)


def minus(a, b):
    return lambda x, y: a(x, y) and not b(x, y)


def radial(cx, cy, r, inner, outer):
    """A light from the upper left: inner colour there, outer at the far edge."""
    def shade(x, y):
        d = math.hypot(x - (cx - r * 0.35), y - (cy - r * 0.35)) / (r * 1.6)
        return sk.mix(inner, outer, max(0.0, min(1.0, d)))
    return shade


def vertical(y0, y1, top, bottom):
    return lambda x, y: sk.mix(top, bottom, max(0.0, min(1.0, (y - y0) / float(y1 - y0))))


def shadow(img, inside, dx=2, dy=2, alpha=70):
    cover(img, lambda x, y: inside(x - dx, y - dy), (0, 0, 0), shade=None)
    for row in img:
        for i, p in enumerate(row):
            if p[3] and p[:3] == (0, 0, 0):
                row[i] = (0, 0, 0, p[3] * alpha // 255)


# ---- a small upright face for the pictures' titles (5 x 7 cells) -------------------------
FONT = {
    "Q": [" ### ", "#   #", "#   #", "#   #", "# # #", "#  # ", " ## #"],
    "R": ["#### ", "#   #", "#   #", "#### ", "# #  ", "#  # ", "#   #"],
    "a": ["     ", "     ", " ### ", "    #", " ####", "#   #", " ####"],
    "c": ["     ", "     ", " ### ", "#    ", "#    ", "#    ", " ### "],
    "e": ["     ", "     ", " ### ", "#   #", "#####", "#    ", " ### "],
    "n": ["     ", "     ", "#### ", "#   #", "#   #", "#   #", "#   #"],
    "o": ["     ", "     ", " ### ", "#   #", "#   #", "#   #", " ### "],
    "r": ["     ", "     ", "# ## ", "##  #", "#    ", "#    ", "#    "],
    "u": ["     ", "     ", "#   #", "#   #", "#   #", "#  ##", " ## #"],
    "v": ["     ", "     ", "#   #", "#   #", "#   #", " # # ", "  #  "],
    " ": ["   "] * 7,
}


def text_width(text, scale):
    return sum((len(FONT[ch][0]) + 1) * scale for ch in text) - scale


def text(img, x0, y0, s, scale, colour, drop=None):
    """Each cell a rounded square, so that large text keeps soft edges."""
    def cells():
        x = x0
        for ch in s:
            g = FONT[ch]
            for gy, line in enumerate(g):
                for gx, c in enumerate(line):
                    if c == "#":
                        yield x + gx * scale, y0 + gy * scale
            x += (len(g[0]) + 1) * scale
    boxes = list(cells())
    r = scale * 0.3 if scale > 2 else 0.01

    def inside(x, y):
        for bx, by in boxes:
            if bx - 0.5 <= x <= bx + scale + 0.5 and by - 0.5 <= y <= by + scale + 0.5:
                return rounded_rect(bx - 0.5, by - 0.5, scale + 1, scale + 1, r)(x, y)
        return False
    box = (x0 - 2, y0 - 2, x0 + text_width(s, scale) + 4, y0 + 7 * scale + 4)
    if drop:
        cover(img, lambda x, y: inside(x - 1, y - 1), drop, box=(box[0], box[1], box[2] + 2, box[3] + 2))
    cover(img, inside, colour, box=box)


# ---- message-box icons (60 x 60) --------------------------------------------------------
def glossy_disc(inner, outer, edge):
    img = sk.new(60, 60)
    shadow(img, disc(29, 30, 26), 2, 2, 60)
    cover(img, disc(29, 29, 26), edge)
    cover(img, disc(29, 29, 24.5), None, shade=radial(29, 29, 24.5, inner, outer))
    gloss = sk.new(60, 60)
    cover(gloss, minus(disc(29, 27, 21), disc(29, 50, 30)), WHITE)
    for y in range(60):
        for x in range(60):
            g = gloss[y][x]
            if g[3]:
                sk.put(img, x, y, WHITE, g[3] * 70 // 255)
    return img


def error_icon():
    img = glossy_disc((240, 110, 90), (170, 20, 15), (120, 10, 10))
    cross = union(capsule(19, 19, 39, 39, 4.2), capsule(39, 19, 19, 39, 4.2))
    cover(img, lambda x, y: cross(x - 1, y - 1), (110, 10, 10))
    cover(img, cross, WHITE)
    return img


def warning_icon():
    img = sk.new(60, 60)
    # a triangle with rounded corners: its core widened by 3 pixels all round
    tri = [(30, 7), (54, 51), (6, 51)]
    body = union(polygon(tri), *[capsule(tri[i][0], tri[i][1], tri[i - 1][0], tri[i - 1][1], 3.5)
                                 for i in range(3)])
    inner = [(30, 10.5), (51.2, 49.5), (8.8, 49.5)]
    shadow(img, body, 2, 2, 60)
    cover(img, body, (150, 100, 0))
    cover(img, polygon(inner), None, shade=vertical(8, 52, (255, 232, 120), (240, 170, 20)))
    bang = union(capsule(30, 20, 30, 36, 3.4), disc(30, 44, 3.6))
    cover(img, bang, INK)
    return img


def question_icon():
    img = glossy_disc((130, 180, 255), (20, 70, 190), (10, 40, 130))
    mark = union(arc(30, 24, 8, 6, 270, 360), arc(30, 24, 8, 6, 0, 140),
                 capsule(35, 30, 30.5, 34, 3), capsule(30.5, 34, 30.5, 37, 3), disc(30.5, 45, 3.6))
    cover(img, lambda x, y: mark(x - 1, y - 1), (10, 40, 130))
    cover(img, mark, WHITE)
    return img


def information_icon():
    img = glossy_disc((130, 180, 255), (20, 70, 190), (10, 40, 130))
    mark = union(disc(30, 17, 4), capsule(30, 27, 30, 43, 3.6), capsule(25, 27, 30, 27, 2.2),
                 capsule(24, 45, 36, 45, 2.2))
    cover(img, lambda x, y: mark(x - 1, y - 1), (10, 40, 130))
    cover(img, mark, WHITE)
    return img


# ---- the password picture (320 x 60) ----------------------------------------------------
def banner_band(w, h):
    img = sk.new(w, h, BASE, 255)
    cover(img, lambda x, y: True, None, shade=vertical(0, h, LIGHT_BLUE, BLUE))
    # faint rings on the right, as on the theme's desktop
    for i, r in enumerate((70, 52, 34)):
        ring = arc(w - 30, h // 2 + 8, r, 6, 0, 360)
        band = sk.new(w, h)
        cover(band, ring, WHITE)
        for y in range(h):
            for x in range(w):
                if band[y][x][3]:
                    sk.put(img, x, y, WHITE, band[y][x][3] * (24 + 8 * i) // 255)
    return img


def padlock(img, x0, y0, s=1.0):
    shackle = minus(rounded_rect(x0 + 7 * s, y0, 22 * s, 30 * s, 11 * s),
                    rounded_rect(x0 + 12 * s, y0 + 5 * s, 12 * s, 30 * s, 6 * s))
    body = rounded_rect(x0, y0 + 16 * s, 36 * s, 26 * s, 4 * s)
    shadow(img, union(shackle, body), 2, 2, 80)
    cover(img, shackle, None, shade=vertical(y0, y0 + 20 * s, (235, 235, 240), (150, 155, 170)))
    cover(img, body, (120, 80, 0))
    cover(img, rounded_rect(x0 + 1.2 * s, y0 + 17.2 * s, 33.6 * s, 23.6 * s, 3 * s), None,
          shade=vertical(y0 + 16 * s, y0 + 42 * s, (255, 220, 90), (210, 150, 20)))
    hole = union(disc(x0 + 18 * s, y0 + 26 * s, 3.5 * s), capsule(x0 + 18 * s, y0 + 26 * s, x0 + 18 * s, y0 + 34 * s, 1.6 * s))
    cover(img, hole, (90, 55, 0))


def password_picture():
    img = banner_band(320, 60)
    padlock(img, 16, 8)
    # three dots of a hidden password in a white field
    field = rounded_rect(70, 22, 150, 18, 3)
    cover(img, lambda x, y: field(x - 1, y - 1), (10, 40, 130))
    cover(img, field, WHITE)
    for i in range(6):
        cover(img, disc(84 + i * 14, 31, 3.2), INK)
    return img


# ---- the progress animation (12 frames of 32 x 32) --------------------------------------
def progress_strip():
    frames = []
    for f in range(12):
        img = sk.new(32, 32)
        for k in range(12):
            a = math.radians(k * 30)
            cx, cy = 16 + 11 * math.sin(a), 16 - 11 * math.cos(a)
            age = (f - k) % 12  # 0: the head of the turning trail
            t = age / 11.0
            colour = sk.mix(sk.mix(GREEN, WHITE, 0.15), (190, 200, 190), t)
            r = 2.7 - 1.1 * t
            cover(img, disc(cx, cy, r), colour)
        frames.append(img)
    return [sum((fr[y] for fr in frames), []) for y in range(32)]


# ---- pictures loaded by name ------------------------------------------------------------
def splash():
    w, h = 400, 240
    img = sk.new(w, h, BASE, 255)
    top = 168
    cover(img, lambda x, y: y < top, None, shade=vertical(0, top, LIGHT_BLUE, BLUE))
    for i, r in enumerate((150, 115, 80)):
        band = sk.new(w, top)
        cover(band, arc(w - 40, top - 10, r, 10, 0, 360), WHITE)
        for y in range(top):
            for x in range(w):
                if band[y][x][3]:
                    sk.put(img, x, y, WHITE, band[y][x][3] * (20 + 8 * i) // 255)
    logo = sk.logo()
    for y in range(64):
        for x in range(64):
            p = logo[y][x]
            if p[3]:
                sk.put(img, 28 + x, 50 + y, p[:3], p[3])
    text(img, 110, 58, "Quorvane", 4, WHITE, drop=(10, 40, 130))
    text(img, 112, 98, "Recover", 3, (220, 232, 255), drop=(10, 40, 130))
    # the partition map under the title: the found partitions drawn back in
    colours = [(0, 160, 230), (240, 170, 40), (60, 180, 60), (0, 160, 230)]
    x = 110
    for i, wd in enumerate((70, 40, 90, 50)):
        cover(img, rounded_rect(x, 134, wd - 3, 12, 2), colours[i])
        x += wd
    # a thin edge between the picture and the status area
    for xx in range(w):
        sk.put(img, xx, top, sk.darken(BLUE, 0.3))
        sk.put(img, xx, top + 1, sk.lighten(BASE, 0.5))
    return img


def banner():
    w, h = 132, 330
    img = sk.new(w, h, BASE, 255)
    cover(img, lambda x, y: True, None, shade=vertical(0, h, LIGHT_BLUE, BLUE))
    for i, r in enumerate((120, 90, 60)):
        band = sk.new(w, h)
        cover(band, arc(w // 2, h - 60, r, 8, 0, 360), WHITE)
        for y in range(h):
            for x in range(w):
                if band[y][x][3]:
                    sk.put(img, x, y, WHITE, band[y][x][3] * (18 + 8 * i) // 255)
    # a disk, its platter and the partitions on it
    body = rounded_rect(26, 40, 80, 100, 8)
    shadow(img, body, 3, 3, 90)
    cover(img, body, None, shade=vertical(40, 140, (240, 240, 244), (170, 175, 190)))
    cover(img, disc(66, 84, 30), None, shade=radial(66, 84, 30, (250, 250, 255), (150, 160, 180)))
    for a0, a1, c in ((0, 120, (0, 160, 230)), (120, 200, (240, 170, 40)), (200, 330, (60, 180, 60))):
        cover(img, arc(66, 84, 22, 10, a0 + 4, a1 - 4), c)
    cover(img, disc(66, 84, 6), (120, 125, 140))
    cover(img, disc(66, 84, 3), WHITE)
    cover(img, capsule(40, 128, 56, 128, 2), (60, 200, 60))
    return img


def quorvane():
    """The maker's mark: the logo and the name on a white plate, legible on any banner."""
    w, h = 150, 40
    img = sk.new(w, h)
    plate = rounded_rect(0.5, 0.5, w - 2, h - 2, 6)
    shadow(img, plate, 1, 1, 60)
    cover(img, plate, (200, 205, 220))
    cover(img, rounded_rect(1.5, 1.5, w - 4, h - 4, 5), None, shade=vertical(0, h, WHITE, (232, 236, 246)))
    logo = sk.logo()
    for y in range(32):
        for x in range(32):
            quad = [logo[y * 2 + j][x * 2 + i] for j in (0, 1) for i in (0, 1)]
            a = sum(p[3] for p in quad) // 4
            if a:
                c = tuple(sum(p[k] * p[3] for p in quad) // max(1, sum(p[3] for p in quad)) for k in range(3))
                sk.put(img, 5 + x, 4 + y, c, a)
    text(img, 45, 13, "Quorvane", 2, BLUE)
    return img


def congratulation():
    w, h = 360, 64
    img = sk.new(w, h)
    ring = disc(32, 32, 27)
    shadow(img, ring, 2, 2, 60)
    cover(img, ring, (20, 110, 20))
    cover(img, disc(32, 32, 25.5), None, shade=radial(32, 32, 25.5, (140, 230, 120), (30, 150, 30)))
    tick = union(capsule(19, 33, 28, 42, 4.2), capsule(28, 42, 45, 22, 4.2))
    cover(img, lambda x, y: tick(x - 1, y - 1), (20, 100, 20))
    cover(img, tick, WHITE)
    # the disk's partitions, restored: a bar of coloured blocks under a light rule
    colours = [(0, 160, 230), (240, 170, 40), (60, 180, 60), (0, 160, 230), (240, 170, 40)]
    x = 76
    cover(img, rounded_rect(72, 20, 282, 26, 4), (120, 130, 150))
    cover(img, rounded_rect(73, 21, 280, 24, 3), WHITE)
    for i, wd in enumerate((60, 44, 80, 52, 40)):
        cover(img, rounded_rect(x, 24, wd - 4, 18, 2), None,
              shade=vertical(24, 42, sk.lighten(colours[i], 0.35), colours[i]))
        x += wd + 1
    return img


# ---- output -----------------------------------------------------------------------------
def builtin():
    icons = [error_icon(), warning_icon(), question_icon(), information_icon()]
    return icons, password_picture(), progress_strip()


NAMED = {"splash.png": splash, "banner.png": banner, "quorvane.png": quorvane,
         "congratulation.png": congratulation}


def array(name, data):
    out = ["const unsigned char %s[] = {" % name]
    for k in range(0, len(data), 16):
        out.append("    " + ", ".join("0x%02x" % b for b in data[k:k + 16]) + ",")
    out.append("};")
    return out


def write_cpp(path):
    icons, password, strip = builtin()
    out = ["// Generated by tools/gen_widget_images.py: the widget library's built-in pictures.",
           '#include "widgets/FXQImages.h"', "", "namespace {"]
    for i, img in enumerate(icons):
        out += array("icon_%d" % i, sk.png(img))
    out += array("password", sk.png(password))
    out += array("strip", sk.png(strip))
    out += ["}  // namespace", "", "const FXQImageData fxqMessageIcons[FXQ_MESSAGE_ICONS] = {"]
    for i, img in enumerate(icons):
        out.append("    {icon_%d, sizeof(icon_%d), %d, %d}," % (i, i, len(img[0]), len(img)))
    out.append("};")
    out.append("const FXQImageData fxqPasswordPicture = {password, sizeof(password), %d, %d};"
               % (len(password[0]), len(password)))
    out.append("const FXQImageData fxqProgressStrip = {strip, sizeof(strip), %d, %d};"
               % (len(strip[0]), len(strip)))
    with open(path, "w") as f:
        f.write("\n".join(out) + "\n")


def write_pngs(folder):
    os.makedirs(folder, exist_ok=True)
    for name, draw in NAMED.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(sk.png(draw()))
    if os.environ.get("QV_IMAGES_REVIEW"):
        icons, password, strip = builtin()
        for i, img in enumerate(icons):
            with open(os.path.join(folder, "msgicon_%d.png" % i), "wb") as f:
                f.write(sk.png(img))
        with open(os.path.join(folder, "password.png"), "wb") as f:
            f.write(sk.png(password))
        with open(os.path.join(folder, "progress.png"), "wb") as f:
            f.write(sk.png(strip))


if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[1] not in ("--cpp", "--png"):
        sys.stderr.write(__doc__)
        sys.exit(2)
    (write_cpp if sys.argv[1] == "--cpp" else write_pngs)(sys.argv[2])
