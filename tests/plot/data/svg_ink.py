"""Writes the page size and the ink box of the letters of an SVG drawn by the plot library:
each glyph is a symbol of paths placed by a <use> at x, y; its box is that of its path
points (curve control points included, which only widens it). "W H X1 X2 Y1 Y2", y down.
With --each before the file: one line "X1 X2 Y1 Y2" per letter drawn, in drawing order."""
import re
import sys

each = sys.argv[1] == "--each"
svg = open(sys.argv[-1], encoding="utf-8").read()
w, h = (float(v) for v in re.search(r'viewBox="0 0 ([\d.]+) ([\d.]+)"', svg).groups())
boxes = {}
for m in re.finditer(r'<symbol[^>]*id="([^"]+)"[^>]*>(.*?)</symbol>', svg, re.S):
    nums = [float(v) for d in re.findall(r' d="([^"]*)"', m.group(2))
            for v in re.findall(r"-?\d+(?:\.\d*)?(?:e-?\d+)?", d)]
    if nums:
        boxes[m.group(1)] = (min(nums[0::2]), max(nums[0::2]), min(nums[1::2]), max(nums[1::2]))
x1 = y1 = float("inf")
x2 = y2 = float("-inf")
uses = 0
for m in re.finditer(r'<use xlink:href="#([^"]+)" x="([-\d.e]+)" y="([-\d.e]+)"', svg):
    b = boxes.get(m.group(1))
    if b is None:
        continue
    uses += 1
    x, y = float(m.group(2)), float(m.group(3))
    if each:
        print(x + b[0], x + b[1], y + b[2], y + b[3])
    x1, x2 = min(x1, x + b[0]), max(x2, x + b[1])
    y1, y2 = min(y1, y + b[2]), max(y2, y + b[3])
if uses == 0:
    sys.exit("no letters in " + sys.argv[-1])
if not each:
    print(w, h, x1, x2, y1, y2)
