#!/usr/bin/env python3
"""Fails when a subsystem includes a header of a subsystem above it.

The layers are the subsystem directories in the order the root CMakeLists.txt adds
them (each builds on those before it). A source file may include headers of its own
directory and of the layers below; an include of a higher layer's header is printed
with its file and line, and the exit status is 1.

Usage: check_layers.py <source tree>
"""
import os
import re
import sys

# Headers a lower layer may include from a higher one, each with the reason. Keep this
# short: every entry is a crossing that a newcomer has to know about.
ALLOWED = set()

INCLUDE = re.compile(r'\s*#\s*include\s+"(([A-Za-z_]\w*)/[^"]+)"')


def layers(root):
    with open(os.path.join(root, "CMakeLists.txt")) as f:
        names = re.findall(r"^add_subdirectory\((\w+)\)", f.read(), re.M)
    return [n for n in names if n not in ("tools", "tests", "bench")]


def main(root):
    order = layers(root)
    rank = {name: i for i, name in enumerate(order)}
    bad = 0
    for layer in order:
        for top, _, files in os.walk(os.path.join(root, layer)):
            for name in sorted(files):
                if not name.endswith((".h", ".cpp", ".c")):
                    continue
                path = os.path.join(top, name)
                with open(path, errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m or m.group(2) not in rank or rank[m.group(2)] <= rank[layer]:
                            continue
                        if (layer, m.group(1)) in ALLOWED:
                            continue
                        print(f"{os.path.relpath(path, root)}:{number}: {layer} includes {m.group(1)} "
                              f"of the higher layer {m.group(2)}")
                        bad += 1
    if bad:
        print(f"{bad} include(s) against the layer order: {' < '.join(order)}")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "."))
