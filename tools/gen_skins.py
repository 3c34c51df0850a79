#!/usr/bin/env python3
"""Draws the XP-look theme's image strips from one palette, deterministically.

    gen_skins.py --cpp OUT.cpp      C++ source with every strip as embedded PNG data
    gen_skins.py --png DIR          the strips as PNG files (for review) and the logo

Strips are rows of equal height stacked vertically (one row a state). Only the standard
library is used: PNG is written with zlib at a fixed level, so the output never changes.
"""
import struct
import sys
import zlib

# ---- the palette -------------------------------------------------------------------
BASE = (236, 233, 216)
WHITE = (255, 255, 255)
DARK = (33, 33, 33)
TITLE_ACTIVE = ((76, 140, 240), (20, 72, 200))      # top, bottom of the title gradient
TITLE_INACTIVE = ((160, 176, 214), (120, 136, 178))
FRAME_ACTIVE = (20, 72, 200)
FRAME_INACTIVE = (120, 136, 178)
CLOSE = (224, 96, 60)
BUTTON = (96, 150, 244)
CONTROL_EDGE = (28, 81, 128)
CONTROL_FILL = (244, 244, 240)
ACCENT = (33, 161, 33)
SCROLL = (196, 214, 252)
PROGRESS = ((120, 220, 120), (40, 170, 40))


def mix(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


def lighten(c, f=0.08):
    return mix(c, WHITE, f)


def darken(c, f=0.10):
    return mix(c, (0, 0, 0), f)


def desaturate(c, f=0.7):
    g = (c[0] * 30 + c[1] * 59 + c[2] * 11) // 100
    return mix(c, (g, g, g), f)


# ---- images: lists of rows of (r, g, b, a) --------------------------------------------
def new(w, h, c=(0, 0, 0), a=0):
    return [[(c[0], c[1], c[2], a) for _ in range(w)] for _ in range(h)]


def put(img, x, y, c, a=255):
    if 0 <= y < len(img) and 0 <= x < len(img[0]):
        if a >= 255 or img[y][x][3] == 0:
            img[y][x] = (c[0], c[1], c[2], a)
        else:  # over what is there
            o = img[y][x]
            t = a / 255.0
            img[y][x] = mix(o, c, t) + (max(o[3], a),)


def fill(img, x0, y0, w, h, c, a=255):
    for y in range(y0, y0 + h):
        for x in range(x0, x0 + w):
            put(img, x, y, c, a)


def vgradient(img, x0, y0, w, h, top, bottom):
    for y in range(h):
        c = mix(top, bottom, y / max(h - 1, 1))
        for x in range(x0, x0 + w):
            put(img, x, y0 + y, c)


def outline(img, x0, y0, w, h, c):
    for x in range(x0, x0 + w):
        put(img, x, y0, c)
        put(img, x, y0 + h - 1, c)
    for y in range(y0, y0 + h):
        put(img, x0, y, c)
        put(img, x0 + w - 1, y, c)


def rounded(img, x0, y0, w, h, r, c, edge=None):
    """Filled rounded rectangle; corner pixels blended by coverage, an optional 1 px edge."""
    for y in range(h):
        for x in range(w):
            cov = 1.0
            for cx, cy in ((r, r), (w - 1 - r, r), (r, h - 1 - r), (w - 1 - r, h - 1 - r)):
                inx = x < r if cx == r else x > w - 1 - r
                iny = y < r if cy == r else y > h - 1 - r
                if inx and iny:
                    d = ((x - cx) ** 2 + (y - cy) ** 2) ** 0.5
                    cov = max(0.0, min(1.0, r + 0.5 - d))
            if cov <= 0:
                continue
            col = c
            if edge is not None:
                near = x == 0 or y == 0 or x == w - 1 or y == h - 1
                for cx, cy in ((r, r), (w - 1 - r, r), (r, h - 1 - r), (w - 1 - r, h - 1 - r)):
                    inx = x < r if cx == r else x > w - 1 - r
                    iny = y < r if cy == r else y > h - 1 - r
                    if inx and iny and ((x - cx) ** 2 + (y - cy) ** 2) ** 0.5 > r - 1:
                        near = True
                if near:
                    col = edge
            put(img, x0 + x, y0 + y, col, int(round(255 * cov)))


def stamp(img, x0, y0, art, c):
    for y, line in enumerate(art):
        for x, ch in enumerate(line):
            if ch == "#":
                put(img, x0 + x, y0 + y, c)


def stack(rows):
    out = []
    for r in rows:
        out.extend(r)
    return out


def states4(draw):
    """Normal, hot, pressed, disabled rows from draw(state)."""
    return [draw(s) for s in range(4)]


def tone(c, state):
    if state == 1:
        return lighten(c)
    if state == 2:
        return darken(c)
    if state == 3:
        return desaturate(c)
    return c


def fade(img, state):
    """Disabled alpha pictures drop to half their alpha."""
    if state == 3:
        return [[(p[0], p[1], p[2], p[3] // 2) for p in row] for row in img]
    return img


# ---- the strips ---------------------------------------------------------------------
def title_colour(y, h, active):
    top, bottom = TITLE_ACTIVE if active else TITLE_INACTIVE
    return mix(top, bottom, y / (h - 1))


def title_row(w, h, active, round_top):
    img = new(w, h, BASE, 255)
    for y in range(h):
        for x in range(w):
            put(img, x, y, title_colour(y, h, active))
    if round_top:  # the corners lie outside the frame's rounded shape
        for y in range(5):
            for x in range(5):
                if (x - 5) ** 2 + (y - 5) ** 2 > 25:
                    put(img, x, y, BASE)
                    put(img, w - 1 - x, y, BASE)
    return img


GLYPHS = {
    "close": ["#     #", " #   # ", "  # #  ", "   #   ", "  # #  ", " #   # ", "#     #"],
    "max": ["#######", "#######", "#     #", "#     #", "#     #", "#     #", "#######"],
    "min": ["       ", "       ", "       ", "       ", "       ", "#######", "#######"],
    "restore": ["  #####", "  #   #", "#####  ", "#   # #", "#   ###", "#   #  ", "#####  "],
}


def title_button(size, title_h, offset, glyph, colour, active, state):
    img = new(size, size, BASE, 255)
    for y in range(size):
        for x in range(size):
            put(img, x, y, title_colour(y + offset, title_h, active))
    c = colour if active else desaturate(colour, 0.6)
    rounded(img, 1, 1, size - 2, size - 2, 3, tone(c, state), edge=WHITE)
    g = GLYPHS[glyph]
    gx = (size - len(g[0])) // 2 + (1 if state == 2 else 0)
    gy = (size - len(g)) // 2 + (1 if state == 2 else 0)
    stamp(img, gx, gy, g, WHITE if state != 3 else lighten(c, 0.4))
    return img


def title_buttons(size, title_h, offset, glyph, colour):
    rows = []
    for active in (True, False):
        rows += [title_button(size, title_h, offset, glyph, colour, active, s) for s in range(4)]
    return stack(rows)


def frame_border(active):
    c = FRAME_ACTIVE if active else FRAME_INACTIVE
    img = new(11, 31, c, 255)
    for y in range(31):
        put(img, 0, y, darken(c, 0.3))
        put(img, 10, y, darken(c, 0.3))
        put(img, 1, y, lighten(c, 0.2))
    for x in range(11):
        put(img, x, 30, darken(c, 0.3))
    return img


def check_box(state, on, maybe=False):
    img = new(16, 16)
    rounded(img, 1, 1, 14, 14, 1, tone(CONTROL_FILL, state), edge=tone(CONTROL_EDGE, state))
    if on:
        stamp(img, 3, 4, ["        #", "       ##", "#     ## ", "##   ##  ", " ## ##   ",
                          "  ###    ", "   #     "], tone(ACCENT, state))
    if maybe:
        fill(img, 5, 5, 6, 6, tone(ACCENT, state))
    return fade(img, state)


def radio(state, on):
    img = new(16, 16)
    rounded(img, 1, 1, 14, 14, 6, tone(CONTROL_FILL, state), edge=tone(CONTROL_EDGE, state))
    if on:
        rounded(img, 5, 5, 6, 6, 2, tone(ACCENT, state))
    return fade(img, state)


ARROWS = {
    "up": ["    ", "   #   ", "  ###  ", " ##### ", "#######"],
    "down": ["#######", " ##### ", "  ###  ", "   #   "],
}


def arrow_glyph(direction, state):
    img = new(10, 10)
    art = ["   #   ", "  ###  ", " ##### ", "#######"]
    if direction == "down":
        art = art[::-1]
    if direction in ("left", "right"):
        art = ["".join(row[i] if i < len(row) else " " for row in art) for i in range(7)]
        if direction == "right":
            art = [row[::-1] for row in art]
    w, h = len(art[0]), len(art)
    s = 1 if state == 2 else 0
    stamp(img, (10 - w) // 2 + s, (10 - h) // 2 + s, art, tone(CONTROL_EDGE, state))
    return fade(img, state)


def scroll_button(w, h, state, variant=0):
    img = new(w, h)
    c = mix(SCROLL, WHITE, variant / 20.0)
    rounded(img, 0, 0, w, h, 2, tone(c, state), edge=tone(lighten(c, 0.5), state))
    return img


def track(w, h, vertical, state):
    img = new(w, h, BASE, 255)
    for y in range(h):
        for x in range(w):
            t = (x if vertical else y) / ((w if vertical else h) - 1)
            c = mix(lighten(BASE, 0.5), BASE, abs(t - 0.5) * 2)
            put(img, x, y, tone(c, state))
    return img


def thumb(w, h, vertical, state):
    img = scroll_button(w, h, state)
    c = tone(CONTROL_EDGE, state)
    for i in range(-2, 3, 2):
        if vertical:
            fill(img, 4, h // 2 + i, w - 8, 1, c)
        else:
            fill(img, w // 2 + i, 4, 1, h - 8, c)
    return img


def grip(state, vertical):
    img = new(8, 8)
    c = tone(CONTROL_EDGE, state)
    for i in (1, 4):
        for j in (1, 4):
            fill(img, i, j, 2, 2, c, 200 if state != 3 else 100)
    if vertical:
        img = [list(r) for r in zip(*img)]
    return img


def header(state):
    img = new(18, 18, BASE, 255)
    top, bottom = (WHITE, BASE)
    if state == 2:
        top, bottom = darken(BASE, 0.05), darken(BASE, 0.12)
    vgradient(img, 0, 0, 18, 18, tone(top, state % 4 if state != 2 else 0), tone(bottom, state if state != 4 else 3))
    fill(img, 0, 17, 18, 1, darken(BASE, 0.2))
    fill(img, 16, 3, 1, 12, darken(BASE, 0.2))
    if state in (1, 3):
        fill(img, 0, 16, 18, 1, (250, 200, 80))  # unused rows, kept distinct
    return img


def slider_head(state):
    img = new(11, 21)
    c = [BUTTON, lighten(BUTTON), darken(BUTTON), desaturate(BUTTON), darken(BUTTON, 0.2)][state]
    rounded(img, 0, 0, 11, 21, 3, lighten(c, 0.4), edge=c)
    return img


def flatten(img, bg):
    """The picture over an opaque background (strips drawn without their alpha)."""
    out = []
    for row in img:
        out.append([mix(bg, p[:3], p[3] / 255.0) + (255,) for p in row])
    return out


def placeholder(w, h):
    return new(w, h, BASE, 255)


def progress_chunk():
    img = new(10, 12, BASE, 255)
    vgradient(img, 1, 0, 8, 12, PROGRESS[0], PROGRESS[1])
    return img


def trough():
    img = new(9, 19, WHITE, 255)
    outline(img, 0, 0, 9, 19, darken(BASE, 0.35))
    outline(img, 1, 1, 7, 17, darken(BASE, 0.08))
    return img


def drag_corner():
    img = new(32, 17)
    for i in range(3):
        for j in range(3 - i):
            fill(img, 12 - 4 * j, 13 - 4 * i, 2, 2, darken(BASE, 0.4))
    return img


def slider_slot():
    img = new(7, 7, WHITE, 255)
    outline(img, 0, 0, 7, 7, darken(BASE, 0.35))
    return img


def logo():
    img = new(64, 64)
    rounded(img, 0, 0, 64, 64, 12, FRAME_ACTIVE, edge=darken(FRAME_ACTIVE, 0.3))
    rounded(img, 14, 14, 36, 36, 18, WHITE)
    rounded(img, 22, 22, 20, 20, 10, FRAME_ACTIVE)
    fill(img, 40, 40, 12, 6, WHITE)
    return img


# index: (picture, rows, options); 17 is the logo resource, not compiled in.
def strips():
    s = {}
    s[0] = (stack([frame_border(True), frame_border(False)]), 2, 0x10)
    s[1] = (stack([title_row(66, 29, a, True) for a in (True, False)]), 2, 0x10)
    s[2] = (stack([title_row(66, 29, a, False) for a in (True, False)]), 2, 0x10)
    for i, (g, c) in zip(range(3, 7), (("close", CLOSE), ("max", BUTTON), ("min", BUTTON), ("restore", BUTTON))):
        s[i] = (title_buttons(21, 29, 4, g, c), 8, 0x10)
    s[7] = (stack([radio(st, on) for on in (False, True) for st in range(4)]), 8, 0x18)
    s[8] = (stack([check_box(st, on) for on in (False, True) for st in range(4)] +
                  [check_box(st, False, True) for st in range(4)]), 12, 0x18)
    s[9] = (stack([arrow_glyph(d, st) for d in ("up", "down", "left", "right") for st in range(4)]), 16, 0x8)
    s[10] = (stack([flatten(scroll_button(17, 17, st % 4, st // 4), BASE) for st in range(16)]), 16, 0x10)
    s[11] = (stack(states4(lambda st: track(17, 17, True, st))), 4, 0x10)
    s[12] = (stack(states4(lambda st: track(17, 17, False, st))), 4, 0x10)
    s[13] = (stack(states4(lambda st: flatten(thumb(15, 22, True, st), lighten(BASE, 0.5)))), 4, 0x10)
    s[14] = (stack(states4(lambda st: flatten(thumb(22, 15, False, st), lighten(BASE, 0.5)))), 4, 0x10)
    s[15] = (stack(states4(lambda st: grip(st, False))), 4, 0x8)
    s[16] = (stack(states4(lambda st: grip(st, True))), 4, 0x8)
    s[18] = (progress_chunk(), 1, 0x18)
    s[19] = (trough(), 1, 0x18)
    s[20] = (stack([header(st) for st in range(5)]), 5, 0x0)
    filler = new(4, 17, BASE, 255)
    vgradient(filler, 0, 0, 4, 17, WHITE, BASE)
    fill(filler, 0, 16, 4, 1, darken(BASE, 0.2))
    s[21] = (filler, 1, 0x0)
    s[22] = (stack([title_row(66, 19, a, True) for a in (True, False)]), 2, 0x10)
    for i, (g, c) in zip(range(23, 26), (("close", CLOSE), ("max", BUTTON), ("min", BUTTON))):
        s[i] = (title_buttons(13, 19, 3, g, c), 8, 0x10)
    s[26] = (drag_corner(), 1, 0x18)
    s[27] = (stack(states4(lambda st: flatten(scroll_button(15, 16, st), BASE))), 4, 0x10)
    s[28] = (placeholder(22, 20), 1, 0x8)
    s[29] = (slider_slot(), 1, 0x18)
    s[30] = (placeholder(21, 55), 1, 0x18)
    s[31] = (placeholder(21, 55), 1, 0x18)
    s[32] = (stack([slider_head(st) for st in range(5)]), 5, 0x18)
    s[33] = (stack([[list(reversed(r)) for r in slider_head(st)][::-1] for st in range(5)]), 5, 0x18)
    return s


# ---- push buttons' private strips -------------------------------------------------------
def push_button(state, toolbar=False):
    """One 20 x 23 row: a rounded face with a vertical gradient; state 4 is the focused or
    default look (a blue inner ring), toolbar rows 0 and 3-5 are never drawn."""
    img = new(20, 23)
    top, bottom = WHITE, mix(BASE, CONTROL_EDGE, 0.08)
    edge = CONTROL_EDGE
    if state == 1:
        top, bottom = lighten(top), lighten(bottom, 0.15)
        edge = mix(CONTROL_EDGE, (250, 200, 80), 0.5)
    elif state == 2:
        top, bottom = darken(BASE, 0.12), darken(BASE, 0.04)
    elif state == 3:
        top, bottom, edge = BASE, BASE, desaturate(lighten(CONTROL_EDGE, 0.5))
    rounded(img, 0, 0, 20, 23, 3, WHITE, edge=edge)
    for y in range(1, 22):
        c = mix(top, bottom, (y - 1) / 20.0)
        for x in range(1, 19):
            if img[y][x][3] == 255 and img[y][x][:3] != edge:
                img[y][x] = c + (255,)
    if state == 4:
        outline(img, 1, 2, 18, 19, mix(BUTTON, WHITE, 0.3))
    if toolbar and state not in (1, 2):  # never drawn: faint faces, each row its own alpha
        img = [[p[:3] + (p[3] * 2 // (state + 4),) for p in r] for r in img]
    return img


# ---- arrow buttons' private strips --------------------------------------------------------
def arrow_button_back(state, variant):
    """One 15 x 16 row of an arrow button's face, flattened over the base colour."""
    return flatten(scroll_button(15, 16, state, variant), BASE)


def arrow_button_glyph(direction, state):
    """A small triangle: 7 x 6 rows pointing up or down, 6 x 7 rows pointing left or right;
    pressed it sits one pixel further along the button's press."""
    art = ["   #   ", "  ###  ", " ##### ", "#######"]
    if direction == "down":
        art = art[::-1]
    s = 1 if state == 2 else 0
    if direction in ("up", "down"):
        img = new(7, 6)
        stamp(img, 0, 1 + s, art, tone(CONTROL_EDGE, state))
    else:
        art = ["".join(row[i] for row in art) for i in range(7)]
        if direction == "right":
            art = [row[::-1] for row in art]
        img = new(6, 7)
        stamp(img, 1 + s, 0, art, tone(CONTROL_EDGE, state))
    return fade(img, state)


def toolbar_arrow_back(state, right):
    """One 14 x 26 row of a toolbar arrow button: flat (transparent) until hot or pressed;
    the disabled row is a faint face so that every row differs."""
    img = new(14, 26)
    if state in (1, 2):
        c = lighten(SCROLL, 0.3) if state == 1 else darken(SCROLL, 0.1)
        rounded(img, 0, 0, 14, 26, 3, c, edge=tone(lighten(SCROLL, 0.5) if right else SCROLL, state))
    elif state == 3:
        rounded(img, 0, 0, 14, 26, 3, BASE)
        img = [[p[:3] + (p[3] // 8,) for p in r] for r in img]
    return img


def arrow_strips():
    """Backgrounds and glyphs by direction (down, up, left, right), the toolbar backgrounds
    (left, right) and the theme's glyph strip. Backgrounds are opaque except the toolbar's."""
    out = []
    for v, d in enumerate(("down", "up", "left", "right")):
        out.append((stack(states4(lambda st: arrow_button_back(st, v))), 4, 0x1c))
        out.append((stack(states4(lambda st: arrow_button_glyph(d, st))), 4, 0x8))
    for right in (False, True):
        out.append((stack(states4(lambda st: toolbar_arrow_back(st, right))), 4, 0xc))
    out.append((stack([arrow_glyph(d, st) for d in ("up", "down", "left", "right") for st in range(4)]), 16, 0x8))
    return out


def private_strips():
    """Per-class strips: name: [(picture, rows, options), ...]."""
    return {
        "button": [
            (stack([push_button(st) for st in range(5)]), 5, 0x18),
            (stack([push_button(st, True) for st in range(6)]), 6, 0x18),
        ],
        "arrow": arrow_strips(),
    }


# ---- cursor pictures ----------------------------------------------------------------
# The default PNG cursors: the stock picture of their fall-back shape (read from the
# toolkit's own table, so that both stay one drawing) with a soft shadow, placed so that
# its hot spot lands on the cursor's. Key -1 is the wait cursor.
CURSORS = {  # index: (stock picture name, width, height, hot x, hot y)
    -1: ("hourglass", 20, 26, 6, 12), 0: ("arrow", 15, 22, 0, 0), 1: ("arrow", 26, 30, 6, 2),
    2: ("ibeam", 10, 25, 3, 10), 3: ("leftright", 29, 25, 13, 12), 7: ("move", 23, 26, 10, 10),
    8: ("updown", 16, 23, 6, 11), 9: ("leftright", 26, 15, 12, 8), 10: ("diag_tlbr", 21, 19, 9, 9),
    12: ("notallowed", 21, 19, 8, 8),
}
STOCK_HOT = {"arrow": (0, 0), "ibeam": (4, 7), "hourglass": (6, 11), "leftright": (10, 4),
             "move": (11, 11), "updown": (4, 10), "diag_tlbr": (7, 6), "notallowed": (10, 9)}
SHADES = {"#": (0, 0, 0), "%": (127, 127, 127), "*": (192, 192, 192), "+": (255, 255, 255)}


def stock_pictures():
    import os
    import re
    src = open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "toolkit",
                            "FXCursor.cpp")).read()
    out = {}
    for name, body in re.findall(r"const char\* const k_(\w+)\[\] = \{(.*?)\};", src, re.S):
        out[name] = re.findall(r'"([^"]*)"', body)
    return out


def cursor_picture(art, w, h, hx, hy, ahx, ahy):
    img = new(w, h)
    ox, oy = hx - ahx, hy - ahy
    for y, line in enumerate(art):  # shadow first, 2 px down and right
        for x, ch in enumerate(line):
            if ch in SHADES:
                put(img, ox + x + 2, oy + y + 2, (0, 0, 0), 70)
    for y, line in enumerate(art):
        for x, ch in enumerate(line):
            if ch in SHADES:
                put(img, ox + x, oy + y, SHADES[ch])
    return img


def cursors():
    pics = stock_pictures()
    return {i: (cursor_picture(pics[n], w, h, hx, hy, *STOCK_HOT[n]), hx, hy)
            for i, (n, w, h, hx, hy) in CURSORS.items()}


# ---- PNG ------------------------------------------------------------------------------
def png(img):
    h, w = len(img), len(img[0])
    raw = b"".join(b"\0" + bytes(v for p in row for v in p) for row in img)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def write_cpp(path):
    s = strips()
    out = ["// Generated by tools/gen_skins.py: the theme's image strips as PNG data.",
           '#include "toolkit/fxthemeimages.h"', "", "namespace {"]
    for i in sorted(s):
        data = png(s[i][0])
        out.append("const unsigned char skin_%d[] = {" % i)
        for k in range(0, len(data), 16):
            out.append("    " + ", ".join("0x%02x" % b for b in data[k:k + 16]) + ",")
        out.append("};")
    out.append("}  // namespace")
    out.append("")
    out.append("const FXThemeImageData fxthemeImages[FXTHEME_IMAGES] = {")
    for i in range(34):
        if i in s:
            img, rows, opts = s[i]
            out.append("    {skin_%d, sizeof(skin_%d), %d, %d, %d, 0x%x}," % (i, i, len(img[0]), len(img), rows, opts))
        else:
            out.append("    {nullptr, 0, 0, 0, 0, 0},  // the logo: resource \"quorvane_logo.png\"")
    out.append("};")
    out.append("")
    out.append("namespace {")
    priv = private_strips()
    for name in sorted(priv):
        for k, (img, _, _) in enumerate(priv[name]):
            data = png(img)
            out.append("const unsigned char %s_%d[] = {" % (name, k))
            for j in range(0, len(data), 16):
                out.append("    " + ", ".join("0x%02x" % b for b in data[j:j + 16]) + ",")
            out.append("};")
    out.append("}  // namespace")
    out.append("")
    for name in sorted(priv):
        out.append("const FXThemeImageData fx%sImages[%d] = {" % (name, len(priv[name])))
        for k, (img, rows, opts) in enumerate(priv[name]):
            out.append("    {%s_%d, sizeof(%s_%d), %d, %d, %d, 0x%x}," % (name, k, name, k, len(img[0]), len(img), rows, opts))
        out.append("};")
        out.append("")
    out.append("namespace {")
    cur = cursors()
    for i in sorted(cur):
        data = png(cur[i][0])
        out.append("const unsigned char cursor_%s[] = {" % ("wait" if i < 0 else str(i)))
        for k in range(0, len(data), 16):
            out.append("    " + ", ".join("0x%02x" % b for b in data[k:k + 16]) + ",")
        out.append("};")
    out.append("}  // namespace")
    out.append("")
    out.append("const FXThemeImageData fxcursorImages[FXCURSOR_IMAGES] = {")
    for i in range(-1, 22):
        if i in cur:
            img, hx, hy = cur[i]
            n = ("wait" if i < 0 else str(i))
            out.append("    {cursor_%s, sizeof(cursor_%s), %d, %d, 1, 0},  // hot spot %d, %d" % (n, n, len(img[0]), len(img), hx, hy))
        else:
            out.append("    {nullptr, 0, 0, 0, 0, 0},")
    out.append("};")
    with open(path, "w") as f:
        f.write("\n".join(out) + "\n")


def write_pngs(folder):
    for i, (img, _, _) in strips().items():
        with open("%s/skin_%02d.png" % (folder, i), "wb") as f:
            f.write(png(img))
    with open("%s/quorvane_logo.png" % folder, "wb") as f:
        f.write(png(logo()))
    for name, images in private_strips().items():
        for k, (img, _, _) in enumerate(images):
            with open("%s/%s_%d.png" % (folder, name, k), "wb") as f:
                f.write(png(img))
    for i, (img, _, _) in cursors().items():
        with open("%s/cursor_%s.png" % (folder, ("wait" if i < 0 else str(i))), "wb") as f:
            f.write(png(img))


if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[1] not in ("--cpp", "--png"):
        sys.stderr.write(__doc__)
        sys.exit(2)
    (write_cpp if sys.argv[1] == "--cpp" else write_pngs)(sys.argv[2])
