#!/usr/bin/env python3
"""Draws the recovery wizard's pictures, in the same palette and manner as the widgets'.

    gen_recover_images.py DIR   welcome.png, attention.png, smallico.png and aboutico.png

welcome.png shows a disk's partition bar with a deleted partition found again under a
magnifier; attention.png is the warning sign; smallico.png and aboutico.png are the logo
at 32 and 64 pixels.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gen_skins as sk  # noqa: E402
import gen_widget_images as wi  # noqa: E402


def scaled_logo(size):
    logo = sk.logo()  # 64 x 64 with alpha
    step = len(logo) // size
    img = sk.new(size, size)
    for y in range(size):
        for x in range(size):
            quad = [logo[y * step + j][x * step + i] for j in range(step) for i in range(step)]
            a = sum(p[3] for p in quad) // len(quad)
            if a:
                c = tuple(sum(p[k] * p[3] for p in quad) // max(1, sum(p[3] for p in quad)) for k in range(3))
                sk.put(img, x, y, c, a)
    return img


def welcome():
    w, h = 300, 72
    img = sk.new(w, h)
    # the disk: a bar of partitions with a gap where one was deleted
    wi.cover(img, wi.rounded_rect(4, 22, 260, 30, 5), (110, 120, 140))
    wi.cover(img, wi.rounded_rect(5, 23, 258, 28, 4), wi.WHITE)
    blocks = [(8, 70, (0, 160, 230)), (80, 60, None), (142, 50, (60, 180, 60)), (194, 66, (240, 170, 40))]
    for x, wd, colour in blocks:
        if colour:
            wi.cover(img, wi.rounded_rect(x, 26, wd - 3, 22, 2), None,
                     shade=wi.vertical(26, 48, sk.lighten(colour, 0.35), colour))
        else:
            # the deleted partition, found again: drawn in outline
            wi.cover(img, wi.minus(wi.rounded_rect(x, 26, wd - 3, 22, 2), wi.rounded_rect(x + 2, 28, wd - 7, 18, 1)),
                     (0, 160, 230))
    # the magnifier over the found partition
    lens = wi.disc(110, 30, 20)
    wi.shadow(img, lens, 2, 2, 50)
    wi.cover(img, wi.minus(lens, wi.disc(110, 30, 16)), (60, 60, 80))
    wi.cover(img, wi.disc(110, 30, 16), None, shade=wi.radial(104, 24, 18, (235, 245, 255), (170, 200, 235)))
    wi.cover(img, wi.capsule(124, 44, 140, 62, 4.5), (60, 60, 80))
    return img


NAMED = {"welcome.png": welcome, "attention.png": wi.warning_icon,
         "smallico.png": lambda: scaled_logo(32), "aboutico.png": lambda: scaled_logo(64)}


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: gen_recover_images.py DIR")
    os.makedirs(sys.argv[1], exist_ok=True)
    for name, draw in NAMED.items():
        with open(os.path.join(sys.argv[1], name), "wb") as f:
            f.write(sk.png(draw()))


if __name__ == "__main__":
    main()
