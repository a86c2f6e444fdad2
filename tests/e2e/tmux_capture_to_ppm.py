#!/usr/bin/env python3
# Turns `tmux capture-pane -p -e` output (24-bit SGR colours and upper half
# blocks) into a PPM picture, two pixels per character cell, for checking what
# the terminal back-end drew. Usage: tmux_capture_to_ppm.py < capture > out.ppm
import re
import sys

def main():
    text = sys.stdin.read()
    rows = text.split("\n")
    if rows and rows[-1] == "":
        rows.pop()
    picture = []
    width = 0
    for line in rows:
        fg = bg = (0, 0, 0)
        top, bottom = [], []
        i = 0
        while i < len(line):
            m = re.match(r"\x1b\[([0-9;]*)m", line[i:])
            if m:
                params = [int(p) if p else 0 for p in m.group(1).split(";")]
                j = 0
                while j < len(params):
                    p = params[j]
                    if p in (38, 48) and j + 4 < len(params) + 0 and params[j + 1] == 2:
                        colour = tuple(params[j + 2:j + 5])
                        if p == 38:
                            fg = colour
                        else:
                            bg = colour
                        j += 5
                        continue
                    if p == 0:
                        fg = bg = (0, 0, 0)
                    elif p == 39:
                        fg = (0, 0, 0)
                    elif p == 49:
                        bg = (0, 0, 0)
                    j += 1
                i += len(m.group(0))
                continue
            m = re.match(r"\x1b[^a-zA-Z]*[a-zA-Z]", line[i:])
            if m:
                i += len(m.group(0))
                continue
            ch = line[i]
            if ch == "\u2580":
                top.append(fg)
                bottom.append(bg)
            elif ch == "\u2584":
                top.append(bg)
                bottom.append(fg)
            elif ch == "\u2588":
                top.append(fg)
                bottom.append(fg)
            else:
                top.append(bg)
                bottom.append(bg)
            i += 1
        picture.append(top)
        picture.append(bottom)
        width = max(width, len(top))
    out = sys.stdout.buffer
    out.write(b"P6\n%d %d\n255\n" % (max(width, 1), max(len(picture), 1)))
    for row in picture:
        row = row + [(0, 0, 0)] * (width - len(row))
        out.write(bytes(c for px in row for c in px))

main()
