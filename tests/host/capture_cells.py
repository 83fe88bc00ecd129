#!/usr/bin/env python3
"""Compares two tmux pane captures (capture-pane -p -e -N) cell by cell: the character, its
background, and for a character that is not a blank its foreground and bold; reverse and
underline for every cell. A blank's foreground cannot be seen, and terminals that erase in the
current background leave it at the default, so it is not compared. tmux leaves the erased end
of a row out of a capture, so cells past the end of one capture's row are not compared.

usage: capture_cells.py CAPTURE_A CAPTURE_B     exit 0 same, 1 different (the first few listed)"""

import re
import sys

SGR = re.compile(r"\x1b\[([0-9;]*)m")


def cells(path):
    grid = []
    fg = bg = None
    bold = reverse = underline = False
    with open(path, encoding="utf-8", errors="replace") as capture:
        lines = capture.read().split("\n")
    for line in lines:
        row, i = [], 0
        while i < len(line):
            match = SGR.match(line, i)
            if not match:
                ch = line[i]
                i += 1
                blank = ch == " "
                row.append((ch, bg, None if blank else fg, None if blank else bold, reverse,
                            underline))
                continue
            i = match.end()
            params = [int(p) if p else 0 for p in match.group(1).split(";")]
            j = 0
            while j < len(params):
                p = params[j]
                if p == 0:
                    fg = bg = None
                    bold = reverse = underline = False
                elif p in (1, 22):
                    bold = p == 1
                elif p in (4, 24):
                    underline = p == 4
                elif p in (7, 27):
                    reverse = p == 7
                elif p == 39:
                    fg = None
                elif p == 49:
                    bg = None
                elif 30 <= p <= 37 or 90 <= p <= 97:
                    fg = p - 30 if p < 90 else p - 82
                elif 40 <= p <= 47 or 100 <= p <= 107:
                    bg = p - 40 if p < 100 else p - 92
                elif p in (38, 48) and j + 2 < len(params) and params[j + 1] == 5:
                    if p == 38:
                        fg = params[j + 2]
                    else:
                        bg = params[j + 2]
                    j += 2
                j += 1
        grid.append(row)
    return grid


def main():
    a, b = cells(sys.argv[1]), cells(sys.argv[2])
    differing = [(r, c, a[r][c], b[r][c]) for r in range(min(len(a), len(b)))
                 for c in range(min(len(a[r]), len(b[r]))) if a[r][c] != b[r][c]]
    if len(a) != len(b):
        print("the captures differ in their number of rows")
        return 1
    for r, c, x, y in differing[:5]:
        print(f"row {r} col {c}: {x} against {y}")
    return 1 if differing else 0


if __name__ == "__main__":
    sys.exit(main())
